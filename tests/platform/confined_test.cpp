#include "platform/confined.h"
#include "platform/copy.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/security.h"
#include "support/scratch_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::ReadHostFile;
using testsupport::ScratchFolder;

namespace {

namespace fs = std::filesystem;

// Everything in a folder: names, contents and permission bits.
std::string Snapshot(const std::string& folder) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        text += entry.path().lexically_relative(folder).string() + " " +
                std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
                (entry.is_regular_file() ? ReadHostFile(entry.path().string()) : "") + "\n";
    }
    return text;
}

} // namespace

// Beneath a confined root no writing operation passes through a link, on
// the way or in the last component; the root itself may be a link.
TEST(ConfinedRoot, WritesNeverPassThroughALinkBeneathTheRoot) {
    ScratchFolder folder;
    fs::create_directories(folder.Host("victim/sub"));
    fs::create_directories(folder.Host("real"));
    folder.WriteFile("victim/file", "victim's");
    folder.WriteFile("real/a", "a");
    fs::create_directory_symlink(folder.Host("real"), folder.Host("root"));
    fs::create_directory_symlink(folder.Host("victim"), folder.Host("real/link"));
    fs::create_symlink(folder.Host("victim/file"), folder.Host("real/file-link"));
    const std::string before = Snapshot(folder.Host("victim"));
    const std::u16string root = folder.Path(u"root");
    auto path = [&root](const char16_t* name) { return root + u"\\" + name; };
    const FileTime time = 130000000000000000;

    ConfinedRoot confined(root);
    struct Case {
        const char* what;
        std::function<ErrorCode()> operation;
    };
    const std::vector<Case> cases = {
        {"create",
         [&] {
             File file;
             return file.Open(path(u"link\\new"), Access::Write, Disposition::CreateNew);
         }},
        {"truncate",
         [&] {
             File file;
             return file.Open(path(u"link\\file"), Access::Write, Disposition::CreateAlways);
         }},
        {"open a link for writing",
         [&] {
             File file;
             return file.Open(path(u"file-link"), Access::Write, Disposition::OpenExisting);
         }},
        {"make folder", [&] { return CreateDirectory(path(u"link\\made")); }},
        {"delete", [&] { return DeleteFile(path(u"link\\file")); }},
        {"remove folder", [&] { return RemoveDirectory(path(u"link\\sub")); }},
        {"rename into", [&] { return MoveFile(path(u"a"), path(u"link\\a")); }},
        {"rename out of", [&] { return MoveFile(path(u"link\\file"), path(u"taken")); }},
        {"attributes", [&] { return SetFileAttributes(path(u"link\\file"), kAttrHidden); }},
        {"times", [&] { return SetFileTimes(path(u"link\\file"), nullptr, &time, &time); }},
        {"exact times",
         [&] {
             return SetExactTimes(path(u"link\\file"), ExactFileTimes{1, 0, 1, 0});
         }},
        {"permissions", [&] { return WritePermissions(path(u"link\\file"), 0777); }},
        {"security",
         [&] {
             SecurityDescriptor descriptor;
             descriptor.mode = 0777;
             return WriteSecurity(path(u"link\\file"), descriptor);
         }},
        {"make link", [&] { return CreateSymbolicLink(path(u"link\\new-link"), "/"); }},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.operation(), kErrorSuccess) << c.what;
        EXPECT_EQ(Snapshot(folder.Host("victim")), before) << c.what;
    }
    // The link in the last component is itself changed, never what it leads to.
    EXPECT_EQ(WritePermissions(path(u"file-link"), 0777), kErrorSuccess);
    EXPECT_EQ(SetExactTimes(path(u"file-link"), ExactFileTimes{1, 0, 1, 0}), kErrorSuccess);
    EXPECT_EQ(DeleteFile(path(u"file-link")), kErrorSuccess);
    EXPECT_EQ(Snapshot(folder.Host("victim")), before);

    // Beneath the root as the user named it (through its link), all works.
    File file;
    ASSERT_EQ(CreateDirectory(path(u"made")), kErrorSuccess);
    ASSERT_EQ(file.Open(path(u"made\\new"), Access::Write, Disposition::CreateNew), 0);
    file.Close();
    EXPECT_EQ(MoveFile(path(u"made\\new"), path(u"moved")), kErrorSuccess);
    EXPECT_EQ(SetFileTimes(path(u"moved"), nullptr, &time, &time), kErrorSuccess);
    EXPECT_EQ(DeleteFile(path(u"moved")), kErrorSuccess);
    EXPECT_EQ(RemoveDirectory(path(u"made")), kErrorSuccess);
    // A folder removed and made again under the same name is the new one.
    ASSERT_EQ(CreateDirectory(path(u"made")), kErrorSuccess);
    ASSERT_EQ(file.Open(path(u"made\\again"), Access::Write, Disposition::CreateNew), 0);
    EXPECT_TRUE(fs::exists(folder.Host("real/made/again")));
}

// Beneath a root a run reads from, what it does to its sources (listing a
// folder, opening a file with no link in its name, looking at an entry's
// attributes, times or security, reading a link, resetting an archive bit)
// passes through no link on the way, and the file opened is the one listed.
TEST(ConfinedRoot, ReadsThatAskForItPassThroughNoLinkBeneathTheRoot) {
    ScratchFolder folder;
    fs::create_directories(folder.Host("victim/sub"));
    fs::create_directories(folder.Host("root/real"));
    folder.WriteFile("victim/file", "victim's");
    folder.WriteFile("root/real/file", "own");
    fs::create_symlink("elsewhere", folder.Host("victim/a-link"));
    fs::create_directory_symlink(folder.Host("victim"), folder.Host("root/link"));
    fs::create_symlink(folder.Host("victim/file"), folder.Host("root/file-link"));
    const std::string before = Snapshot(folder.Host("victim"));
    const std::u16string root = folder.Path(u"root");
    auto path = [&root](const char16_t* name) { return root + u"\\" + name; };
    const auto openFile = [](const std::u16string& p, File& file) {
        return file.Open(p, Access::Read, Disposition::OpenExisting, kFlagNoLinkInName);
    };

    ConfinedRoot confined(root, Confines::Reading);
    DirectoryReader reader;
    File file;
    FindData data;
    SecurityDescriptor descriptor;
    ExactFileTimes times;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
    bool same = false;
    std::string linkTarget;
    struct Case {
        const char* what;
        std::function<ErrorCode()> operation;
    };
    const std::vector<Case> cases = {
        {"list a linked folder", [&] { return reader.Open(path(u"link")); }},
        {"list a folder in it", [&] { return reader.Open(path(u"link\\sub")); }},
        {"open in a linked folder", [&] { return openFile(path(u"link\\file"), file); }},
        {"open a link", [&] { return openFile(path(u"file-link"), file); }},
        {"read a link in it", [&] { return ReadSymbolicLink(path(u"link\\a-link"), linkTarget); }},
        {"find data", [&] { return GetFindData(path(u"link\\sub"), data); }},
        {"security", [&] { return ReadSecurity(path(u"link\\sub"), descriptor); }},
        {"ownership", [&] { return ReadOwnership(path(u"link\\file"), owner, group, mode); }},
        {"access lists",
         [&] { return SameAccessLists(path(u"link\\sub"), path(u"real"), true, same); }},
        {"times", [&] { return GetExactTimes(path(u"link\\file"), times); }},
        {"archive bit", [&] { return SetFileAttributes(path(u"link\\file"), kAttrNormal); }},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.operation(), kErrorSuccess) << c.what;
        EXPECT_EQ(Snapshot(folder.Host("victim")), before) << c.what;
    }

    // What lies in the root itself is read, and is the file its listing saw.
    ASSERT_EQ(reader.Open(path(u"real")), kErrorSuccess);
    FindData listed;
    ASSERT_EQ(reader.Next(listed), kErrorSuccess);
    ASSERT_EQ(openFile(path(u"real\\file"), file), kErrorSuccess);
    std::uint64_t volumeSerial = 0;
    std::uint64_t fileIndex = 0;
    ASSERT_EQ(file.GetIdentity(volumeSerial, fileIndex), kErrorSuccess);
    EXPECT_NE(listed.fileIndex, 0u);
    EXPECT_EQ(listed.fileIndex, fileIndex);
    EXPECT_EQ(listed.volumeSerial, volumeSerial);
    EXPECT_EQ(GetFindData(path(u"real\\file"), data), kErrorSuccess);
    EXPECT_EQ(ReadSecurity(path(u"real"), descriptor), kErrorSuccess);
    EXPECT_EQ(GetExactTimes(path(u"real\\file"), times), kErrorSuccess);
    EXPECT_EQ(SetFileAttributes(path(u"real\\file"), kAttrNormal), kErrorSuccess);
}

// A file made private from the start is never readable by others, whatever
// the process's file mode mask.
TEST(ConfinedRoot, OwnerOnlyFilesAreCreatedPrivate) {
    ScratchFolder folder;
    const mode_t mask = ::umask(0);
    // With the permissions the file will have, it allows nobody more from
    // its first moment: the group (still the creator's) only what everybody
    // may, nothing of the special bits.
    struct Case {
        const char16_t* name;
        std::uint32_t flags;
        std::uint32_t finalPermissions;
        mode_t mode;
    };
    for (const Case& c : {
             Case{u"private", kFlagOwnerOnly, 0600, 0600},
             Case{u"plain", 0, 0600, 0666},
             Case{u"readable", kFlagOwnerOnly, 0644, 0644},
             Case{u"group only", kFlagOwnerOnly, 0640, 0600},
             Case{u"program", kFlagOwnerOnly, 04755, 0755},
             Case{u"others only", kFlagOwnerOnly, 0604, 0604},
             Case{u"read-only", kFlagOwnerOnly, 0444, 0644},
         }) {
        File file;
        ASSERT_EQ(file.Open(folder.Path(c.name), Access::Write, Disposition::CreateNew, c.flags,
                            c.finalPermissions),
                  0);
        struct stat st {};
        ::fstat(file.Descriptor(), &st);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.finalPermissions;
    }
    ::umask(mask);
}
