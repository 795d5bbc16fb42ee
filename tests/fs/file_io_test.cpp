#include "fs/file_io.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "support/name_watch.h"
#include "support/scratch_folder.h"
#include "support/scratch_mount.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Whatever a save left beside the file under a name of its own.
std::size_t Leftovers(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        count += entry.path().filename().string().ends_with(".bvsave~");
    }
    return count;
}

// A file saved whole takes the old one's place in one rename, with the old
// one's owner and permissions; what is no file of its own is refused and
// stays as it was.
TEST(ReplaceWholeFile, ReplacesAFileInOneRenameAndNothingElse) {
    testsupport::ScratchFolder folder;
    folder.WriteFile("victim", "keep");
    struct Case {
        const char* name;
        platform::ErrorCode code;
        mode_t mode; // of the file afterwards, 0 when it is no file
        bool otherOwner;
    };
    const Case cases[] = {
        {"shared", 0, 0640, false},
        {"theirs", 0, 0604, true},
        {"new", 0, 0600, false},
        {"read-only", platform::kErrorAccessDenied, 0444, false},
        {"link", platform::kErrorStoppedOnSymlink, 0, false},
        {"fifo", platform::kErrorBadFileType, 0, false},
        {"folder", platform::kErrorAccessDenied, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const std::string host = folder.Host(name);
        if (name == "link") {
            fs::create_symlink(folder.Host("victim"), host);
        } else if (name == "fifo") {
            ASSERT_EQ(::mkfifo(host.c_str(), 0600), 0);
        } else if (name == "folder") {
            fs::create_directory(host);
        } else if (name != "new") {
            folder.WriteFile(name, "old");
            ASSERT_EQ(::chmod(host.c_str(), c.mode), 0);
            if (c.otherOwner && (::geteuid() != 0 || ::chown(host.c_str(), 65534, 65534) != 0)) {
                continue;
            }
        }
        struct stat before {};
        ::lstat(host.c_str(), &before);
        testsupport::NameWatch watch(folder.Host(), name);
        ASSERT_TRUE(watch.Watching());
        EXPECT_EQ(ReplaceWholeFile(folder.Path(platform::Utf8ToText(name)), "new text"), c.code);
        struct stat after {};
        ASSERT_EQ(::lstat(host.c_str(), &after), 0);
        if (c.code == 0) {
            EXPECT_EQ(testsupport::ReadHostFile(host), "new text");
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            if (name != "new") {
                EXPECT_TRUE(watch.OnlyReplacedByRenames()) << watch.Story();
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(after.st_gid, before.st_gid);
            }
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_FALSE(watch.OnlyReplacedByRenames()) << watch.Story();
        }
        EXPECT_EQ(Leftovers(folder.Host()), 0u);
    }
    EXPECT_EQ(testsupport::ReadHostFile(folder.Host("read-only")), "old");
    EXPECT_EQ(testsupport::ReadHostFile(folder.Host("victim")), "keep");
}

// A save that cannot be written whole (the volume is full) leaves the old
// file as it was, and nothing beside it.
TEST(ReplaceWholeFile, AFullVolumeLeavesTheOldFileWhole) {
    testsupport::ScratchMount volume;
    if (const std::string why = volume.Mount(testsupport::ScratchFileSystem::Tmpfs); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string old(4096, 'o');
    { std::ofstream(volume.Host("list"), std::ios::binary) << old; }
    const std::string larger(16 << 20, 'n'); // twice the volume
    EXPECT_EQ(ReplaceWholeFile(volume.Path(u"list"), larger), platform::kErrorDiskFull);
    EXPECT_EQ(testsupport::ReadHostFile(volume.Host("list")), old);
    EXPECT_EQ(Leftovers(volume.MountPoint()), 0u);
}

} // namespace
