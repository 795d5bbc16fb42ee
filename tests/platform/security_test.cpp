#include "platform/file.h"
#include "platform/security.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;
using testsupport::ScratchFolder;

namespace {

// A list in the kernel's extended-attribute form: version 2, then
// (tag, permissions, id) entries.
std::string AccessListWithUser(std::uint32_t user) {
    std::string list;
    auto put = [&list](const void* data, std::size_t size) {
        list.append(static_cast<const char*>(data), size);
    };
    const std::uint32_t version = 2;
    put(&version, 4);
    struct Item {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    for (const Item& item :
         {Item{0x01, 6, 0xFFFFFFFF}, Item{0x02, 6, user}, Item{0x04, 4, 0xFFFFFFFF},
          Item{0x10, 6, 0xFFFFFFFF}, Item{0x20, 4, 0xFFFFFFFF}}) {
        put(&item, sizeof item);
    }
    return list;
}

bool HasAccessList(const std::string& hostPath) {
    char probe[1];
    return ::getxattr(hostPath.c_str(), "system.posix_acl_access", probe, 0) >= 0;
}

} // namespace

TEST(Security, NewCopiesKeepNoListTheirFolderWouldHandDown) {
    ScratchFolder folder;
    const std::string inheriting = folder.Host("inheriting");
    std::filesystem::create_directory(inheriting);
    std::filesystem::create_directory(folder.Host("plain"));
    const std::string list = AccessListWithUser(4321);
    if (::setxattr(inheriting.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) !=
        0) {
        GTEST_SKIP() << "this file system keeps no access lists (errno " << errno << ")";
    }
    SecurityDescriptor wanted;
    wanted.owner = ::geteuid();
    wanted.group = ::getegid();
    wanted.mode = 0640;
    // Files come folder by folder, from one folder to the other and back.
    for (const char* name : {"inheriting/a", "inheriting/b", "plain/c", "inheriting/d"}) {
        File file;
        ASSERT_EQ(file.Open(folder.Path(platform::Utf8ToText(name)), Access::Write,
                            Disposition::CreateNew),
                  0u);
        ASSERT_EQ(WriteSecurity(file, wanted), 0u) << name;
        file.Close();
        EXPECT_FALSE(HasAccessList(folder.Host(name))) << name;
        struct stat st;
        ASSERT_EQ(::stat(folder.Host(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    }
    // The list is still carried where the original has one.
    wanted.accessList = list;
    File file;
    ASSERT_EQ(file.Open(folder.Path(u"plain\\e"), Access::Write, Disposition::CreateNew), 0u);
    ASSERT_EQ(WriteSecurity(file, wanted), 0u);
    file.Close();
    EXPECT_TRUE(HasAccessList(folder.Host("plain/e")));
}
