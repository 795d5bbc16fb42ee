/*
 * Tests deferred closing and deleting. CloseInBackground hands descriptors over to be closed
 * later, and AwaitReleasedSpace blocks until every handed-over one is closed. DeleteFile with
 * SpaceRelease::Background must report the same errors as an immediate delete and remove the name
 * before it returns. On a small tmpfs volume, repeated large writes show that space freed by such
 * deletes is waited for.
 */
#include "platform/copy.h"
#include "platform/file.h"
#include "platform/space_release.h"
#include "platform/text.h"
#include "support/scratch_mount.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;
using testsupport::ScratchFileSystem;
using testsupport::ScratchFolder;
using testsupport::ScratchMount;

namespace {

// Writes whole 1 MiB blocks of 'x' until at least bytes are written, so 6 << 20 takes six writes
// at offsets 0 to 5 MiB. CreateNew fails if the path exists, and the first open, write or close
// error is returned.
ErrorCode WriteFileOf(const std::u16string& path, std::size_t bytes) {
    File file;
    if (ErrorCode error = file.Open(path, Access::Write, Disposition::CreateNew)) {
        return error;
    }
    const std::string block(1 << 20, 'x');
    for (std::size_t offset = 0; offset < bytes; offset += block.size()) {
        std::uint32_t written = 0;
        if (ErrorCode error = WriteAt(file, block.data(), static_cast<std::uint32_t>(block.size()),
                                      static_cast<std::int64_t>(offset), written)) {
            return error;
        }
    }
    return file.Close();
}

} // namespace

TEST(SpaceRelease, EveryHandleIsClosedBeforeTheWaitEnds) {
    // More than can wait at once, so some are closed on the spot.
    std::vector<int> readEnds;
    // Each pipe's write end goes to the background closer, and its read end stays here to watch
    // for the close.
    for (int i = 0; i < 300; ++i) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        readEnds.push_back(ends[0]);
        CloseInBackground(UniqueDescriptor(ends[1]));
    }
    AwaitReleasedSpace();
    for (const int fd : readEnds) {
        char c;
        // read returns 0, end of data, only once every write end of the pipe is closed.
        EXPECT_EQ(::read(fd, &c, 1), 0) << "a write end is still open";
        ::close(fd);
    }
    // With nothing handed over since the last wait, the wait reports false.
    EXPECT_FALSE(AwaitReleasedSpace());
}

TEST(SpaceRelease, DeletingInTheBackgroundFailsAndSucceedsAsADeleteNow) {
    ScratchFolder folder;
    folder.WriteFile("file", "data");
    folder.WriteFile("read-only", "data");
    // The read-only file and the folder must each fail with access denied, like an immediate
    // delete.
    ASSERT_EQ(SetFileAttributes(folder.Path(u"read-only"), kAttrReadOnly), 0u);
    std::filesystem::create_directory(folder.Host("folder"));
    struct Case {
        const char16_t* name;
        ErrorCode error;
    };
    for (const Case& c : std::vector<Case>{{u"missing", kErrorFileNotFound},
                                           {u"read-only", kErrorAccessDenied},
                                           {u"folder", kErrorAccessDenied},
                                           {u"file", kErrorSuccess}}) {
        EXPECT_EQ(DeleteFile(folder.Path(c.name), SpaceRelease::Background), c.error)
            << TextToUtf8(c.name);
    }
    std::uint32_t attributes = 0;
    // Releasing the space may be deferred, but the lookup must already fail with file not found.
    EXPECT_EQ(GetFileAttributes(folder.Path(u"file"), attributes), kErrorFileNotFound)
        << "the name must be gone when the delete returns";
}

TEST(SpaceRelease, AFullVolumeWaitsForTheSpaceOfFilesDeletedJustBefore) {
    ScratchMount mount;
    if (const std::string why = mount.Mount(ScratchFileSystem::Tmpfs); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Each file takes most of the 8 MiB volume: every write below fits only
    // once the one before it has really given its blocks back.
    for (int round = 0; round < 5; ++round) {
        const std::u16string path = mount.Path(u"big");
        // 6 << 20 is 6 MiB, so this write succeeds only after the previous round's background
        // delete has freed its blocks.
        ASSERT_EQ(WriteFileOf(path, 6 << 20), 0u) << "round " << round;
        ASSERT_EQ(DeleteFile(path, SpaceRelease::Background), 0u);
    }
}
