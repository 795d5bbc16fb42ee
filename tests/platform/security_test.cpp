/*
 * These tests check how the security layer carries access lists, user extended attributes and
 * owners between files on the host file system. ScratchFolder gives each path in two forms: Path
 * for the program's calls, and Host for the direct system calls used to set up and check results.
 * The tests skip themselves when the file system keeps no access lists or user attributes, or when
 * ownership cannot be given away without the superuser.
 */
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
#include <vector>

using namespace platform;
using testsupport::ScratchFolder;

namespace {

// A list in the kernel's extended-attribute form: version 2, then
// (tag, permissions, id) entries.
std::string AccessListWithUser(std::uint32_t user) {
    // Each entry is appended as the raw bytes of Item, so the list is in host byte order. The
    // given user id fills only the second entry; the others carry 0xFFFFFFFF.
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
    // A zero size asks only for the value's length. A result of zero or more means the file has an
    // access list, while -1 means it has none or the file system keeps none.
    return ::getxattr(hostPath.c_str(), "system.posix_acl_access", probe, 0) >= 0;
}

} // namespace

TEST(Security, NewCopiesKeepNoListTheirFolderWouldHandDown) {
    ScratchFolder folder;
    const std::string inheriting = folder.Host("inheriting");
    std::filesystem::create_directory(inheriting);
    std::filesystem::create_directory(folder.Host("plain"));
    const std::string list = AccessListWithUser(4321);
    // A default list on the folder is one that newly created files inside it would inherit.
    if (::setxattr(inheriting.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) !=
        0) {
        GTEST_SKIP() << "this file system keeps no access lists (errno " << errno << ")";
    }
    SecurityDescriptor wanted;
    // The test's own effective owner and group are used, so WriteSecurity needs no privilege to
    // set them.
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
        // Even in the inheriting folder, the written file ends up with no access list and with
        // exactly mode 0640.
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

// One listing of a file's attribute names serves both its access list and
// its user attributes: whichever of them the file has, in whatever order its
// file system lists them, both are found through one open.
TEST(Security, AccessListAndUserAttributesFoundThroughOneOpen) {
    ScratchFolder folder;
    const std::string list = AccessListWithUser(4321);
    // The four cases cover each mix of having an access list and having user attributes.
    struct Case {
        const char* name;
        bool accessList;
        std::vector<std::string> userAttributes;
    };
    const Case cases[] = {
        {"nothing", false, {}},
        {"list-only", true, {}},
        {"user-only", false, {"user.one"}},
        {"both", true, {"user.alpha", "user.omega"}},
    };
    for (const Case& c : cases) {
        const std::string source = folder.Host(std::string("src-") + c.name);
        folder.WriteFile(std::string("src-") + c.name, "data");
        if (c.accessList && ::setxattr(source.c_str(), "system.posix_acl_access", list.data(),
                                       list.size(), 0) != 0) {
            GTEST_SKIP() << "this file system keeps no access lists (errno " << errno << ")";
        }
        for (const std::string& attribute : c.userAttributes) {
            if (::setxattr(source.c_str(), attribute.c_str(), "v", 1, 0) != 0) {
                GTEST_SKIP() << "this file system keeps no user attributes (errno " << errno << ")";
            }
        }
        File in;
        ASSERT_EQ(in.Open(folder.Path(platform::Utf8ToText(std::string("src-") + c.name)),
                          Access::Read, Disposition::OpenExisting),
                  0u);
        SecurityDescriptor read;
        ASSERT_EQ(ReadSecurity(in, read), 0u) << c.name;
        // The access list read back must equal the bytes written, or be empty when none was set.
        EXPECT_EQ(read.accessList, c.accessList ? list : std::string()) << c.name;
        File out;
        ASSERT_EQ(out.Open(folder.Path(platform::Utf8ToText(std::string("dst-") + c.name)),
                           Access::Write, Disposition::CreateNew),
                  0u);
        ASSERT_EQ(CopyUserAttributes(in, out), 0u) << c.name;
        out.Close();
        const std::string target = folder.Host(std::string("dst-") + c.name);
        for (const std::string& attribute : c.userAttributes) {
            // Each copied attribute held the one-byte value "v", so reading it back returns length
            // 1.
            char value[4];
            EXPECT_EQ(::getxattr(target.c_str(), attribute.c_str(), value, sizeof value), 1)
                << c.name << " " << attribute;
        }
    }
}

// An owner is changed on the entry named, never through it: a link given
// another user's ownership leaves the private file of root's it points to as
// it was, whichever way the owner is set.
TEST(Security, AnOwnerIsGivenToALinkNotToWhatItPointsTo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser gives files away";
    }
    ScratchFolder folder;
    folder.WriteFile("secret", "root's own");
    ::chmod(folder.Host("secret").c_str(), 0600);
    folder.WriteFile("theirs", "another user's");
    // Only the superuser can give a file to user 4321, which is why the test first checks the
    // effective user.
    ASSERT_EQ(::chown(folder.Host("theirs").c_str(), 4321, 4321), 0);
    SecurityDescriptor theirs;
    // Reading the security of "theirs" captures the 4321 owner, which the second way writes onto
    // the link.
    ASSERT_EQ(ReadSecurity(folder.Path(u"theirs"), theirs), 0u);
    const struct {
        const char* what;
        ErrorCode (*give)(const std::u16string& link, const ScratchFolder& folder,
                          const SecurityDescriptor& theirs);
    } ways[] = {
        {"as a copy of another entry's",
         [](const std::u16string& link, const ScratchFolder& f, const SecurityDescriptor&) {
             return CopySecurity(f.Path(u"theirs"), link);
         }},
        {"from a security descriptor",
         [](const std::u16string& link, const ScratchFolder&, const SecurityDescriptor& d) {
             return WriteSecurity(link, d);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // The link is made fresh for each way, so both start from a link still owned by root.
        std::filesystem::remove(folder.Host("link"));
        ASSERT_EQ(::symlink(folder.Host("secret").c_str(), folder.Host("link").c_str()), 0);
        EXPECT_EQ(way.give(folder.Path(u"link"), folder, theirs), 0u);
        struct stat st {};
        // lstat reads the link itself and must show the new owner. stat then follows the link to
        // "secret", whose owner, group and mode must be unchanged.
        ASSERT_EQ(::lstat(folder.Host("link").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        ASSERT_EQ(::stat(folder.Host("secret").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "the file the link points to was given away";
        EXPECT_EQ(st.st_gid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}
