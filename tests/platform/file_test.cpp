/*
 * Exercises the File handle and the free file functions on a scratch folder. Program paths go in
 * through folder.Path, and outcomes are checked with stat, utimensat, chmod and std::filesystem on
 * the matching host path. Cases cover open dispositions and the error codes of bad paths, then
 * reads, writes, seeks and direct I/O with aligned buffers. They also cover 100 ns file times,
 * attribute bits mapped onto host state, folder operations and moves, and putting a complete file
 * in place of another. The last cases test sparse ranges, symbolic links, compression and
 * exclusive opens.
 */
#include "platform/file.h"
#include "platform/find.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using testsupport::ReadHostFile;
using testsupport::ScratchFolder;

namespace {

// Narrows the size to the 32-bit count Write takes; the largest text here is one 1 MiB block. Only
// the error code is returned, and the byte count is dropped.
ErrorCode WriteAll(File& file, std::string_view text) {
    std::uint32_t written = 0;
    return file.Write(text.data(), static_cast<std::uint32_t>(text.size()), written);
}

// Returns whatever GetFileAttributes left in attributes; a failure only marks the test as failed.
// For a missing file that value is kInvalidAttributes, as tested below.
std::uint32_t AttributesOf(const std::u16string& path) {
    std::uint32_t attributes = 0;
    EXPECT_EQ(GetFileAttributes(path, attributes), 0u);
    return attributes;
}

} // namespace

TEST(FileOpen, DispositionsFollowTheCreationRules) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        bool exists;
        Disposition disposition;
        Access access;
        ErrorCode error;
        const char* contentAfter; // nullptr: the file must not exist
    };
    // CreateNew refuses an existing file and leaves its content. CreateAlways and TruncateExisting
    // empty the file, while OpenExisting and OpenAlways keep it. The two that need an existing
    // file create nothing when it is missing. TruncateExisting with read access alone is refused
    // with invalid-parameter, and the content stays.
    const Case cases[] = {
        {"new-missing", false, Disposition::CreateNew, Access::Write, 0, ""},
        {"new-existing", true, Disposition::CreateNew, Access::Write, kErrorFileExists, "old"},
        {"always-missing", false, Disposition::CreateAlways, Access::Write, 0, ""},
        {"always-existing", true, Disposition::CreateAlways, Access::Write, 0, ""},
        {"open-missing", false, Disposition::OpenExisting, Access::Read, kErrorFileNotFound,
         nullptr},
        {"open-existing", true, Disposition::OpenExisting, Access::ReadWrite, 0, "old"},
        {"openalways-missing", false, Disposition::OpenAlways, Access::Write, 0, ""},
        {"openalways-existing", true, Disposition::OpenAlways, Access::Write, 0, "old"},
        {"truncate-missing", false, Disposition::TruncateExisting, Access::Write,
         kErrorFileNotFound, nullptr},
        {"truncate-existing", true, Disposition::TruncateExisting, Access::Write, 0, ""},
        {"truncate-readonly", true, Disposition::TruncateExisting, Access::Read,
         kErrorInvalidParameter, "old"},
    };
    for (const Case& c : cases) {
        if (c.exists) {
            folder.WriteFile(c.name, "old");
        }
        File file;
        EXPECT_EQ(file.Open(folder.Path(HostToText(c.name)), c.access, c.disposition), c.error)
            << c.name;
        EXPECT_EQ(file.IsOpen(), c.error == 0) << c.name;
        // Close is also called on a handle that never opened, which must be harmless, and the
        // content is read only after it.
        file.Close();
        if (c.contentAfter == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(folder.Host(c.name))) << c.name;
        } else {
            EXPECT_EQ(ReadHostFile(folder.Host(c.name)), c.contentAfter) << c.name;
        }
    }
}

TEST(FileOpen, BadPathsFailWithClearCodes) {
    ScratchFolder folder;
    folder.WriteFile("file", "content");
    std::filesystem::create_directory(folder.Host("dir"));
    struct Case {
        std::u16string path;
        Disposition disposition;
        std::uint32_t flags;
        ErrorCode error;
    };
    // A path through a regular file gives path-not-found, just like one through a missing folder,
    // for both creating and opening. A folder opened without kFlagBackupSemantics gives
    // access-denied; with that flag the open succeeds below.
    const Case cases[] = {
        {folder.Path(u"missing\\x"), Disposition::CreateAlways, 0, kErrorPathNotFound},
        {folder.Path(u"file\\x"), Disposition::CreateAlways, 0, kErrorPathNotFound},
        {folder.Path(u"file\\x"), Disposition::OpenExisting, 0, kErrorPathNotFound},
        {folder.Path(u"dir"), Disposition::OpenExisting, 0, kErrorAccessDenied},
        {u"Q:\\nothing", Disposition::CreateAlways, 0, kErrorPathNotFound},
        {u"C:\\bad<name", Disposition::CreateAlways, 0, kErrorInvalidName},
        {u"no\\drive", Disposition::CreateAlways, 0, kErrorBadPathname},
    };
    for (const Case& c : cases) {
        File file;
        EXPECT_EQ(file.Open(c.path, Access::ReadWrite, c.disposition, c.flags), c.error)
            << TextToUtf8(c.path);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadHostFile(folder.Host("file")), "content");
    File folderHandle;
    EXPECT_EQ(folderHandle.Open(folder.Path(u"dir"), Access::Read, Disposition::OpenExisting,
                                kFlagBackupSemantics),
              0u);
}

TEST(FileIo, ReadWriteSeekAndSetEnd) {
    ScratchFolder folder;
    File file;
    ASSERT_EQ(file.Open(folder.Path(u"data.bin"), Access::ReadWrite, Disposition::CreateNew), 0u);
    ASSERT_EQ(WriteAll(file, "0123456789"), 0u);
    std::int64_t position = 0;
    // Worked example: ten bytes are written, then Seek to 4 and SetEnd leave 0123. Seek(-2, End)
    // lands at 2, so a read into the 16-byte buffer gives 23 without error and ends at position 4.
    ASSERT_EQ(file.Seek(4, SeekOrigin::Begin, &position), 0u);
    EXPECT_EQ(position, 4);
    ASSERT_EQ(file.SetEnd(), 0u);
    std::int64_t size = 0;
    ASSERT_EQ(file.GetSize(size), 0u);
    EXPECT_EQ(size, 4);
    ASSERT_EQ(file.Seek(-2, SeekOrigin::End), 0u);
    char buffer[16] = {};
    std::uint32_t read = 0;
    ASSERT_EQ(file.Read(buffer, sizeof buffer, read), 0u);
    EXPECT_EQ(std::string(buffer, read), "23");
    EXPECT_EQ(file.Position(), 4);
    EXPECT_EQ(file.Seek(-1, SeekOrigin::Begin), kErrorSeek);
    ASSERT_EQ(file.Flush(), 0u);
}

// Read with kFlagNoAccessTime, a file keeps its access time (which a plain
// read moves here, being older than the file's modification); a file of
// somebody else's, which the reader may not keep the time of, still reads.
TEST(FileIo, ReadingCanLeaveTheAccessTimeAlone) {
    ScratchFolder folder;
    const std::u16string path = folder.Path(u"read.bin");
    const std::string host = folder.Host("read.bin");
    {
        File file;
        ASSERT_EQ(file.Open(path, Access::Write, Disposition::CreateNew), 0u);
        ASSERT_EQ(WriteAll(file, "some data"), 0u);
    }
    // Sets the access time to second 1000 and leaves the modification time alone through
    // UTIME_OMIT, so the access time is older than the modification time.
    const timespec oldAccess[2] = {{1000, 0}, {0, UTIME_OMIT}};
    // Puts the old access time back before every read, reads the whole file and returns the access
    // seconds that stat sees afterwards. Each flag value is therefore measured from the same
    // start.
    auto accessAfterRead = [&](std::uint32_t flags) {
        EXPECT_EQ(::utimensat(AT_FDCWD, host.c_str(), oldAccess, 0), 0);
        File file;
        EXPECT_EQ(file.Open(path, Access::Read, Disposition::OpenExisting, flags), 0u);
        char buffer[16];
        std::uint32_t read = 0;
        EXPECT_EQ(file.Read(buffer, sizeof buffer, read), 0u);
        EXPECT_EQ(std::string(buffer, read), "some data");
        struct stat st {};
        EXPECT_EQ(::stat(host.c_str(), &st), 0);
        return st.st_atim.tv_sec;
    };
    // If a plain read leaves the time at 1000, the flag cannot be told apart from no flag, so the
    // test stops here.
    if (accessAfterRead(0) == 1000) {
        GTEST_SKIP() << "this volume does not move access times on reading";
    }
    EXPECT_EQ(accessAfterRead(kFlagNoAccessTime), 1000);

    if (::geteuid() != 0) {
        return; // the file is the reader's own: the other owner needs root
    }
    // The folder must be searchable and the file readable by others; otherwise the child below,
    // running as another user, could not open it at all.
    ASSERT_EQ(::chmod(folder.Host().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
    // The user change happens in a forked child so the test process keeps its identity. The child
    // ends with _exit, so its copy of the test framework runs no exit handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 2 marks that switching to the other user failed, kept apart from 1 for a
        // failed open or read.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        File file;
        char buffer[16];
        std::uint32_t read = 0;
        // The open must succeed although this user may not keep the access time of a file it does
        // not own. The read must return all 9 bytes of some data.
        const bool ok =
            file.Open(path, Access::Read, Disposition::OpenExisting, kFlagNoAccessTime) == 0 &&
            file.Read(buffer, sizeof buffer, read) == 0 && read == 9;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(FileIo, NoBufferingReadsTheWholeFileWithAlignedBuffers) {
    ScratchFolder folder;
    // Three alignment units plus 123 bytes make the last read partial. Each byte is the low 8 bits
    // of i*7, so a block read from the wrong place shows as different content.
    std::string content(3 * kDirectIoAlignment + 123, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 7);
    }
    folder.WriteFile("big", content);
    File file;
    ASSERT_EQ(file.Open(folder.Path(u"big"), Access::Read, Disposition::OpenExisting,
                        kFlagNoBuffering | kFlagSequentialScan),
              0u);
    AlignedBuffer buffer(2 * kDirectIoAlignment);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % kDirectIoAlignment, 0u);
    std::string readBack;
    // Worked example with A = kDirectIoAlignment: the first read fills 2A bytes, and the second
    // returns A + 123. That is less than 2A, which ends the loop. A file of a whole number of
    // chunks would instead end on a read of 0.
    for (;;) {
        std::uint32_t read = 0;
        ASSERT_EQ(file.Read(buffer.data(), 2 * kDirectIoAlignment, read), 0u);
        readBack.append(reinterpret_cast<char*>(buffer.data()), read);
        if (read < 2 * kDirectIoAlignment) {
            break;
        }
    }
    EXPECT_EQ(readBack, content);
}

TEST(FileTimes, TicksRoundTripAtFullPrecision) {
    ScratchFolder folder;
    folder.WriteFile("t", "x");
    // 2021-06-01 12:34:56.1234567 UTC, to the 100 ns tick.
    const FileTime write = FileTimeFromUnix(1622550896, 123456700);
    // 900 ns is nine whole ticks, so this access time comes back exactly.
    const FileTime access = FileTimeFromUnix(1600000000, 900);
    ASSERT_EQ(SetFileTimes(folder.Path(u"t"), nullptr, &access, &write), 0u);
    FileTime creation = 0, readAccess = 0, readWrite = 0;
    ASSERT_EQ(GetFileTimes(folder.Path(u"t"), &creation, &readAccess, &readWrite), 0u);
    EXPECT_EQ(readWrite, write);
    EXPECT_EQ(readAccess, FileTimeFromUnix(1600000000, 900));
    // Creation was passed as nullptr, so the value read must be the file's own. Both times set
    // above are earlier than FileTimeFromUnix(1700000000, 0), so neither of them can pass this
    // check.
    EXPECT_GT(creation, FileTimeFromUnix(1700000000, 0)); // the birth time stays
    // Through a handle, and a null pointer leaves its time alone.
    File file;
    ASSERT_EQ(file.Open(folder.Path(u"t"), Access::Attributes, Disposition::OpenExisting), 0u);
    const FileTime later = write + kTicksPerSecond;
    ASSERT_EQ(file.SetTimes(nullptr, nullptr, &later), 0u);
    ASSERT_EQ(file.GetTimes(nullptr, &readAccess, &readWrite), 0u);
    EXPECT_EQ(readWrite, later);
    EXPECT_EQ(readAccess, access);
}

TEST(FileAttributes, SettableBitsRoundTripOnARealFile) {
    ScratchFolder folder;
    folder.WriteFile("f", "x");
    const std::u16string path = folder.Path(u"f");
    EXPECT_EQ(AttributesOf(path), kAttrArchive); // a new file is to be backed up
    const std::uint32_t combinations[] = {
        kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive,
        kAttrHidden,
        kAttrSystem | kAttrArchive,
        kAttrReadOnly,
        kAttrTemporary | kAttrOffline | kAttrNotContentIndexed,
        kAttrArchive,
    };
    // Each combination, including ones without kAttrArchive, must read back exactly as set; a
    // value of 0 would read back as kAttrNormal.
    for (std::uint32_t wanted : combinations) {
        ASSERT_EQ(SetFileAttributes(path, wanted), 0u) << wanted;
        EXPECT_EQ(AttributesOf(path), wanted == 0 ? kAttrNormal : wanted) << std::hex << wanted;
    }
    ASSERT_EQ(SetFileAttributes(path, kAttrReadOnly), 0u);
    struct stat st;
    ASSERT_EQ(::stat(folder.Host("f").c_str(), &st), 0);
    // Read-only is carried to the host as a cleared owner-write bit.
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    ASSERT_EQ(SetFileAttributes(path, 0), 0u);
    EXPECT_EQ(AttributesOf(path), kAttrNormal);
}

TEST(FileAttributes, ArchiveBitComesBackAfterAnyChange) {
    ScratchFolder folder;
    folder.WriteFile("f", "x");
    const std::u16string path = folder.Path(u"f");
    // With every bit cleared, an append of one byte must bring kAttrArchive back.
    ASSERT_EQ(SetFileAttributes(path, 0), 0u);
    EXPECT_EQ(AttributesOf(path) & kAttrArchive, 0u);
    {
        File file;
        ASSERT_EQ(file.Open(path, Access::Write, Disposition::OpenExisting), 0u);
        ASSERT_EQ(file.Seek(0, SeekOrigin::End), 0u);
        ASSERT_EQ(WriteAll(file, "y"), 0u);
    }
    EXPECT_NE(AttributesOf(path) & kAttrArchive, 0u);

    // A rewrite of the same size whose time is put back to the nanosecond
    // (touch -r, cp -p) is still a change: only the change time tells.
    ASSERT_EQ(SetFileAttributes(path, kAttrHidden), 0u);
    EXPECT_EQ(AttributesOf(path), kAttrHidden);
    struct stat before;
    ASSERT_EQ(::stat(folder.Host("f").c_str(), &before), 0);
    ::usleep(150000);
    folder.WriteFile("f", "xz");
    // Puts back the exact access and modification times. The size is still 2 bytes (xy, then xz),
    // so only the change time, which utimensat also moves, shows the rewrite.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.Host("f").c_str(), times, 0), 0);
    struct stat after;
    ASSERT_EQ(::stat(folder.Host("f").c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(AttributesOf(path), kAttrHidden | kAttrArchive);
}

TEST(FileAttributes, DotNamesAndFoldersAndLinks) {
    ScratchFolder folder;
    folder.WriteFile(".profile", "x");
    std::filesystem::create_directory(folder.Host("dir"));
    std::filesystem::create_directory_symlink(folder.Host("dir"), folder.Host("dirlink"));
    std::filesystem::create_symlink(folder.Host(".profile"), folder.Host("filelink"));
    // A leading dot reads as hidden. A link to a folder reads as folder and reparse point, and a
    // link to a file as a reparse point alone, without archive.
    EXPECT_EQ(AttributesOf(folder.Path(u".profile")), kAttrHidden | kAttrArchive);
    EXPECT_EQ(AttributesOf(folder.Path(u"dir")), kAttrDirectory);
    EXPECT_EQ(AttributesOf(folder.Path(u"dirlink")), kAttrDirectory | kAttrReparsePoint);
    EXPECT_EQ(AttributesOf(folder.Path(u"filelink")), kAttrReparsePoint);
    // Read-only on a folder is remembered, not made a permission.
    ASSERT_EQ(SetFileAttributes(folder.Path(u"dir"), kAttrReadOnly | kAttrSystem), 0u);
    EXPECT_EQ(AttributesOf(folder.Path(u"dir")), kAttrDirectory | kAttrReadOnly | kAttrSystem);
    // The write inside the read-only folder must succeed, which shows no permission bit was
    // removed.
    folder.WriteFile("dir/inside", "still writable");
    std::uint32_t attributes = 0;
    // A missing name gives file-not-found and sets attributes to kInvalidAttributes; a missing
    // folder above it gives path-not-found.
    EXPECT_EQ(GetFileAttributes(folder.Path(u"missing"), attributes), kErrorFileNotFound);
    EXPECT_EQ(attributes, kInvalidAttributes);
    EXPECT_EQ(GetFileAttributes(folder.Path(u"missing\\x"), attributes), kErrorPathNotFound);
}

TEST(FileAttributes, ReadOnlyFilesResistChangesEvenForTheSuperuser) {
    ScratchFolder folder;
    folder.WriteFile("ro", "keep");
    folder.WriteFile("other", "other");
    const std::u16string path = folder.Path(u"ro");
    ASSERT_EQ(SetFileAttributes(path, kAttrReadOnly), 0u);
    File file;
    // Opening for writing, recreating, deleting, and moving another file over it are all refused
    // with access-denied. Neither file's content changes, even when the test runs as the
    // superuser, and reading is still allowed.
    EXPECT_EQ(file.Open(path, Access::Write, Disposition::OpenExisting), kErrorAccessDenied);
    EXPECT_EQ(file.Open(path, Access::ReadWrite, Disposition::CreateAlways), kErrorAccessDenied);
    EXPECT_EQ(DeleteFile(path), kErrorAccessDenied);
    EXPECT_EQ(MoveFile(folder.Path(u"other"), path, MoveMode::ReplaceExisting), kErrorAccessDenied);
    EXPECT_EQ(ReadHostFile(folder.Host("ro")), "keep");
    EXPECT_EQ(ReadHostFile(folder.Host("other")), "other");
    EXPECT_EQ(file.Open(path, Access::Read, Disposition::OpenExisting), 0u);
}

TEST(Folders, CreateRemoveDeleteAndMove) {
    ScratchFolder folder;
    const std::u16string dir = folder.Path(u"d");
    EXPECT_EQ(CreateDirectory(dir), 0u);
    // A second create gives already-exists, and one under a missing folder gives path-not-found. A
    // non-empty folder cannot be removed, a file cannot be removed as a folder, and a folder
    // cannot be deleted as a file.
    EXPECT_EQ(CreateDirectory(dir), kErrorAlreadyExists);
    EXPECT_EQ(CreateDirectory(folder.Path(u"x\\y")), kErrorPathNotFound);
    folder.WriteFile("d/f", "1");
    folder.WriteFile("g", "2");
    EXPECT_EQ(RemoveDirectory(dir), kErrorDirNotEmpty);
    EXPECT_EQ(RemoveDirectory(folder.Path(u"g")), kErrorDirectory);
    EXPECT_EQ(DeleteFile(dir), kErrorAccessDenied);
    // Without ReplaceExisting, MoveFile refuses an existing target and leaves it as it was; with
    // it, d\f holds g's content.
    EXPECT_EQ(MoveFile(folder.Path(u"g"), folder.Path(u"d\\f")), kErrorAlreadyExists);
    EXPECT_EQ(ReadHostFile(folder.Host("d/f")), "1");
    EXPECT_EQ(MoveFile(folder.Path(u"g"), folder.Path(u"d\\f"), MoveMode::ReplaceExisting), 0u);
    EXPECT_EQ(ReadHostFile(folder.Host("d/f")), "2");
    EXPECT_EQ(MoveFile(folder.Path(u"missing"), folder.Path(u"h")), kErrorFileNotFound);
    EXPECT_EQ(DeleteFile(folder.Path(u"d\\f")), 0u);
    EXPECT_EQ(DeleteFile(folder.Path(u"d\\f")), kErrorFileNotFound);
    EXPECT_EQ(RemoveDirectory(dir), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.Host("d")));
}

TEST(Folders, CreatingANameNeverReusesOneThatDiffersInCase) {
    ScratchFolder folder;
    folder.WriteFile("Report.txt", "first");
    File file;
    // CreateAlways with a name that differs only in case makes a new REPORT.TXT instead of
    // truncating Report.txt, so both contents remain.
    ASSERT_EQ(file.Open(folder.Path(u"REPORT.TXT"), Access::Write, Disposition::CreateAlways), 0u);
    ASSERT_EQ(WriteAll(file, "second"), 0u);
    file.Close();
    EXPECT_EQ(ReadHostFile(folder.Host("Report.txt")), "first");
    EXPECT_EQ(ReadHostFile(folder.Host("REPORT.TXT")), "second");
    // Opening an existing file finds it in another case.
    ASSERT_EQ(file.Open(folder.Path(u"report.txt"), Access::Read, Disposition::OpenExisting), 0u);
}

// A complete file put in place of another: whatever stood at the name
// (nothing, a file, a file in another case) is replaced by it alone; what
// may not be replaced stays, and so does the complete file.
TEST(Folders, ReplaceFilePutsTheCompleteFileInPlace) {
    struct Case {
        const char* name;
        const char* before; // what stands at "dir/" before: "" nothing
        ErrorCode error;
        const char* left; // the entries of "dir" after, in order
    };
    // Worked example for over another case: F is removed and .part becomes f, leaving only f=new.
    // Where the target is a folder or read-only, both .part and the target stay as they were.
    const Case cases[] = {
        {"over a file", "f", 0, "f=new"},
        {"where nothing is", "", 0, "f=new"},
        {"over another case", "F", 0, "f=new"},
        {"not over a folder", "f/", kErrorAccessDenied, ".part=new f/"},
        {"not over a read-only file", "f-ro", kErrorAccessDenied, ".part=new f=old"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        std::filesystem::create_directory(folder.Host("dir"));
        folder.WriteFile("dir/.part", "new");
        const std::string before = c.before;
        // f/ and f-ro are markers for the setup, not names. They stand for a folder named f, or a
        // file f with mode 0444 set straight on the host, so that read-only is known from
        // permission bits alone.
        if (before == "f/") {
            std::filesystem::create_directory(folder.Host("dir/f"));
        } else if (before == "f-ro") {
            folder.WriteFile("dir/f", "old");
            ::chmod(folder.Host("dir/f").c_str(), 0444);
        } else if (!before.empty()) {
            folder.WriteFile("dir/" + before, "old");
        }
        EXPECT_EQ(ReplaceFile(folder.Path(u"dir\\.part"), folder.Path(u"dir\\f")), c.error)
            << c.name;
        std::string left;
        std::vector<std::string> names;
        // Lists dir sorted by name, with a folder as name/ and a file as name=content, joined by
        // blanks.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Host("dir"))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string host = folder.Host("dir/" + name);
            left += (left.empty() ? "" : " ") + name +
                    (std::filesystem::is_directory(host) ? "/" : "=" + ReadHostFile(host));
        }
        EXPECT_EQ(left, c.left) << c.name;
    }
}

// Whether a folder of exactly this name is there: "dir" beside "Dir" is a
// folder of its own still to be made, although a folder above may be written
// in another case.
TEST(Folders, AnExactLookUpDoesNotTakeANameOfAnotherCase) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.Host("Top/Dir"));
    std::uint32_t attributes = 0;
    EXPECT_EQ(GetFileAttributes(folder.Path(u"Top\\dir"), attributes), 0u);
    // GetFileAttributes finds Top\Dir when given Top\dir. GetExactFileAttributes refuses that same
    // path and sets attributes to kInvalidAttributes.
    EXPECT_EQ(GetExactFileAttributes(folder.Path(u"Top\\dir"), attributes), kErrorFileNotFound);
    EXPECT_EQ(attributes, kInvalidAttributes);
    EXPECT_EQ(GetExactFileAttributes(folder.Path(u"TOP\\Dir"), attributes), 0u);
    EXPECT_NE(attributes & kAttrDirectory, 0u);
}

TEST(SparseFiles, ZeroRangeLeavesHolesThatStatShows) {
    ScratchFolder folder;
    File file;
    ASSERT_EQ(file.Open(folder.Path(u"sparse"), Access::ReadWrite, Disposition::CreateNew), 0u);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(WriteAll(file, block), 0u);
    }
    ASSERT_EQ(SetSparse(file), 0u);
    // Worked example: four 1 MiB blocks are written, then a range starting at 1 MiB and 2 MiB long
    // is zeroed. The size stays 4 MiB and at most 2 MiB stays allocated. The ranges come back as
    // offset and length: (0, 1 MiB) and (3 MiB, 1 MiB).
    ASSERT_EQ(ZeroRange(file, 1 << 20, 2 << 20), 0u);
    file.Flush();
    struct stat st;
    ASSERT_EQ(::stat(folder.Host("sparse").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4 << 20);
    EXPECT_LE(st.st_blocks * 512, 2 << 20);
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    ASSERT_EQ(QueryAllocatedRanges(file, ranges), 0u);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (std::pair<std::int64_t, std::int64_t>(0, 1 << 20)));
    EXPECT_EQ(ranges[1], (std::pair<std::int64_t, std::int64_t>(3 << 20, 1 << 20)));
    EXPECT_NE(AttributesOf(folder.Path(u"sparse")) & kAttrSparseFile, 0u);
}

TEST(SymbolicLinks, CreateReadAndReplace) {
    ScratchFolder folder;
    ASSERT_EQ(CreateSymbolicLink(folder.Path(u"link"), "target-one"), 0u);
    std::string target;
    ASSERT_EQ(ReadSymbolicLink(folder.Path(u"link"), target), 0u);
    EXPECT_EQ(target, "target-one");
    // A second CreateSymbolicLink at the same name replaces the link, and the target is kept as
    // given, with the relative ../ path left unresolved. ReadSymbolicLink on a plain file gives
    // not-a-reparse-point.
    ASSERT_EQ(CreateSymbolicLink(folder.Path(u"link"), "../target-two"), 0u);
    ASSERT_EQ(ReadSymbolicLink(folder.Path(u"link"), target), 0u);
    EXPECT_EQ(target, "../target-two");
    folder.WriteFile("plain", "x");
    EXPECT_EQ(ReadSymbolicLink(folder.Path(u"plain"), target), kErrorNotAReparsePoint);
}

TEST(Compression, RefusedWhereTheFileSystemHasNone) {
    ScratchFolder folder;
    File file;
    ASSERT_EQ(file.Open(folder.Path(u"c"), Access::ReadWrite, Disposition::CreateNew), 0u);
    // The result of SetCompression is judged only together with what GetCompression reports
    // afterwards.
    const ErrorCode error = SetCompression(file, true);
    bool compressed = false;
    ASSERT_EQ(GetCompression(file, compressed), 0u);
    // ext4, xfs and tmpfs have no compression; where it is accepted it shows.
    EXPECT_TRUE((error == kErrorNotSupported && !compressed) || (error == 0 && compressed));
}

TEST(FileExclusive, ASecondExclusiveOpenFailsWithoutTruncatingTheFirstWritersFile) {
    ScratchFolder folder;
    const std::u16string path = folder.Path(u"run.bul");
    File first;
    // The first exclusive open writes 4 bytes. A second exclusive CreateAlways fails with a
    // sharing violation, and the first file still measures 4 bytes, so it was not truncated before
    // the failure. Once the first handle is closed, the second handle can open the file.
    ASSERT_EQ(first.Open(path, Access::ReadWrite, Disposition::CreateAlways, kFlagExclusive), 0u);
    std::uint32_t written = 0;
    ASSERT_EQ(first.Write("data", 4, written), 0u);
    File second;
    EXPECT_EQ(second.Open(path, Access::ReadWrite, Disposition::CreateAlways, kFlagExclusive),
              kErrorSharingViolation);
    std::int64_t size = 0;
    ASSERT_EQ(first.GetSize(size), 0u);
    EXPECT_EQ(size, 4);
    first.Close();
    EXPECT_EQ(second.Open(path, Access::ReadWrite, Disposition::OpenAlways, kFlagExclusive), 0u);
}
