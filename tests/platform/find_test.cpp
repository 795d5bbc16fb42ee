#include "platform/file.h"
#include "platform/find.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <unistd.h>

using namespace platform;
using testsupport::ScratchFolder;

namespace {

std::map<std::u16string, FindData> ListFolder(const std::u16string& path) {
    std::map<std::u16string, FindData> entries;
    DirectoryReader reader;
    EXPECT_EQ(reader.Open(path), 0u);
    FindData data;
    while (reader.Next(data) == 0) {
        entries[data.name] = data;
    }
    EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
    return entries;
}

} // namespace

TEST(DirectoryReader, ListsEveryEntryWithItsFindData) {
    ScratchFolder folder;
    folder.WriteFile("file.txt", "12345");
    folder.WriteFile(".hidden", "");
    std::filesystem::create_directory(folder.Host("sub"));
    std::filesystem::create_directory_symlink(folder.Host("sub"), folder.Host("sublink"));
    std::filesystem::create_symlink("dangling-target", folder.Host("dangling"));
    const FileTime write = FileTimeFromUnix(1500000000, 5000);
    ASSERT_EQ(SetFileTimes(folder.Path(u"file.txt"), nullptr, nullptr, &write), 0u);

    auto entries = ListFolder(folder.Path());
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[u"file.txt"].attributes, kAttrArchive);
    EXPECT_EQ(entries[u"file.txt"].size, 5);
    EXPECT_EQ(entries[u"file.txt"].lastWriteTime, write);
    EXPECT_EQ(entries[u"file.txt"].reparseTag, 0u);
    EXPECT_EQ(entries[u".hidden"].attributes, kAttrHidden | kAttrArchive);
    EXPECT_EQ(entries[u"sub"].attributes, kAttrDirectory);
    EXPECT_EQ(entries[u"sub"].size, 0);
    EXPECT_EQ(entries[u"sublink"].attributes, kAttrDirectory | kAttrReparsePoint);
    EXPECT_EQ(entries[u"sublink"].reparseTag, kReparseTagSymlink);
    EXPECT_EQ(entries[u"dangling"].attributes, kAttrReparsePoint);

    FindData single;
    ASSERT_EQ(GetFindData(folder.Path(u"file.txt"), single), 0u);
    EXPECT_EQ(single.name, u"file.txt");
    EXPECT_EQ(single.lastWriteTime, write);
    EXPECT_EQ(single.size, 5);
}

TEST(DirectoryReader, ANameThatIsNotUtf8IsFoundOpenedAndListed) {
    ScratchFolder folder;
    const std::string hostName = "caf\xE9 \xFF:odd"; // Latin-1 bytes and a colon
    folder.WriteFile(hostName, "latin");
    auto entries = ListFolder(folder.Path());
    ASSERT_EQ(entries.size(), 1u);
    const std::u16string name = entries.begin()->first;
    File file;
    ASSERT_EQ(file.Open(folder.Path(name), Access::Read, Disposition::OpenExisting), 0u);
    char buffer[8];
    std::uint32_t read = 0;
    ASSERT_EQ(file.Read(buffer, sizeof buffer, read), 0u);
    EXPECT_EQ(std::string(buffer, read), "latin");
    EXPECT_EQ(file.HostPath(), folder.Host(hostName));
    FindData data;
    ASSERT_EQ(GetFindData(folder.Path(name), data), 0u);
    EXPECT_EQ(data.name, name);
    // Written back, the name is the same bytes.
    ASSERT_EQ(MoveFile(folder.Path(name), folder.Path(name + u"2")), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder.Host(hostName + "2")));
}

TEST(DirectoryReader, OpenFailsClearly) {
    ScratchFolder folder;
    folder.WriteFile("file", "x");
    DirectoryReader reader;
    EXPECT_EQ(reader.Open(folder.Path(u"missing")), kErrorPathNotFound);
    EXPECT_EQ(reader.Open(folder.Path(u"file")), kErrorDirectory);
    EXPECT_EQ(reader.Open(u"Q:\\"), kErrorPathNotFound);
    FindData data;
    EXPECT_EQ(GetFindData(folder.Path(u"missing"), data), kErrorFileNotFound);
    EXPECT_EQ(GetFindData(folder.Path(u"missing\\deeper"), data), kErrorPathNotFound);
}

TEST(DirectoryReader, AMountPointIsAFolderWithAReparsePoint) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Host("mnt"));
    if (::mount("bvtest", folder.Host("mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount tmpfs here: " << std::strerror(errno);
    }
    auto entries = ListFolder(folder.Path());
    ::umount2(folder.Host("mnt").c_str(), MNT_DETACH);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[u"mnt"].attributes, kAttrDirectory | kAttrReparsePoint);
    EXPECT_EQ(entries[u"mnt"].reparseTag, kReparseTagMountPoint);
}
