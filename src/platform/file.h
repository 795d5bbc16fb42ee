// Files, folders and their attributes, with Windows meanings.
//
// Paths are the program's Windows paths (with or without the "\\?\" forms);
// they are mapped to host paths through drives.h. Every operation returns a
// Windows error code and leaves it as the thread's last error.
#pragma once

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/space_release.h"
#include "platform/unique_descriptor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// File attributes, with their Windows values.
inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrDevice = 0x40;
inline constexpr std::uint32_t kAttrNormal = 0x80;
inline constexpr std::uint32_t kAttrTemporary = 0x100;
inline constexpr std::uint32_t kAttrSparseFile = 0x200;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;
inline constexpr std::uint32_t kAttrCompressed = 0x800;
inline constexpr std::uint32_t kAttrOffline = 0x1000;
inline constexpr std::uint32_t kAttrNotContentIndexed = 0x2000;
inline constexpr std::uint32_t kAttrEncrypted = 0x4000;
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFF;

// Reparse tags of the entries that are links.
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

// Creation dispositions.
enum class Disposition : std::uint32_t {
    CreateNew = 1,        // fails with 80 when the file exists
    CreateAlways = 2,     // creates or truncates
    OpenExisting = 3,     // fails with 2 when missing
    OpenAlways = 4,       // opens or creates
    TruncateExisting = 5, // fails with 2 when missing
};

enum class Access : std::uint32_t {
    Read = 1,
    Write = 2,
    ReadWrite = 3,
    // Only the entry itself, for times and attributes (no data access).
    Attributes = 4,
};

// Open flags, with their Windows values.
inline constexpr std::uint32_t kFlagWriteThrough = 0x80000000;
inline constexpr std::uint32_t kFlagNoBuffering = 0x20000000;
inline constexpr std::uint32_t kFlagSequentialScan = 0x08000000;
inline constexpr std::uint32_t kFlagBackupSemantics = 0x02000000;  // folders may be opened
inline constexpr std::uint32_t kFlagOpenReparsePoint = 0x00200000; // do not follow links
// Our own bit for what Windows says with a share mode of 0: while the file is
// open so, a second open with this flag (by any process) fails with 32. It is
// checked before a creating open truncates, so a writer never destroys the
// file another one is writing.
inline constexpr std::uint32_t kFlagExclusive = 0x00040000;
// Our own bits for the files the program keeps for itself (logs, profiles,
// reports), whose paths come from users and may point anywhere, and for the
// sources a run reads. With kFlagNoLinkInName a symbolic link as the last
// component fails with 681 instead of being followed, so nothing is written
// or read through it; beneath a confined root (confined.h) a link on the
// way fails the same. With
// kFlagRegularFileOnly anything but a regular file (a device, a FIFO, a
// socket) fails with 222, which says so, rather than with 50.
inline constexpr std::uint32_t kFlagNoLinkInName = 0x00020000;
inline constexpr std::uint32_t kFlagRegularFileOnly = 0x00010000;
// With kFlagOwnedByCaller an existing file that belongs to another user fails
// with 288 and stays as it is: a file the program writes for its user is
// never one that another user put in its place.
inline constexpr std::uint32_t kFlagOwnedByCaller = 0x00008000;
inline constexpr std::uint32_t kFlagsOwnFile =
    kFlagNoLinkInName | kFlagRegularFileOnly | kFlagOwnedByCaller;
// Our own bit: a file this open creates is readable and writable by its
// owner, and allows others no more than the permissions the caller will give
// it (Open's finalPermissions, owner-only by default) allow everybody. A copy
// of a private file is never readable by others, not even for a moment.
inline constexpr std::uint32_t kFlagOwnerOnly = 0x00080000;
// Our own bit: reading the file leaves its access time as it was, where the
// program may (it owns the file, or has the right to act as its owner). A
// backup that reads every file moves no access time, and spares the volume
// a write for each file it reads.
inline constexpr std::uint32_t kFlagNoAccessTime = 0x00100000;
// Our own bit: a file a CreateNew open makes carries the partial mark
// (MarkAsPartial) from the moment it has a name, so that no end of the
// program can leave it under its name unmarked. Where the file system
// cannot make a file without a name first, it is marked right after.
inline constexpr std::uint32_t kFlagMarkedPartial = 0x00008000;

// Alignment that no-buffering reads and their buffers must keep.
inline constexpr std::uint32_t kDirectIoAlignment = 4096;

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

struct FileInformation {
    std::uint32_t attributes = 0;
    FileTime creationTime = 0;
    FileTime lastAccessTime = 0;
    FileTime lastWriteTime = 0;
    FileTime changeTime = 0; // inode change time
    std::int64_t size = 0;
    std::uint32_t numberOfLinks = 0;
    std::uint64_t volumeSerial = 0;
    std::uint64_t fileIndex = 0;
    std::uint32_t reparseTag = 0;
};

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // fails: 2, 3, 5, 32, 80, 87, 123, 206, 222, 267, 288, 681
    ErrorCode Open(std::u16string_view path, Access access, Disposition disposition,
                   std::uint32_t flags = 0, std::uint32_t finalPermissions = 0600);
    bool IsOpen() const { return fd_.valid(); }
    ErrorCode Close();

    // With kFlagNoBuffering the buffer, count and position must be multiples of
    // kDirectIoAlignment, except that the last read of a file may be short.
    // Where the file system refuses direct I/O the file falls back to buffered
    // I/O without the caller noticing (IsDirectIo tells which one is in use).
    ErrorCode Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead);
    ErrorCode Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten);
    ErrorCode Seek(std::int64_t offset, SeekOrigin origin, std::int64_t* newPosition = nullptr);
    std::int64_t Position() const; // -1 on failure
    ErrorCode GetSize(std::int64_t& size) const;
    ErrorCode SetEnd(); // the current position becomes the end of the file
    ErrorCode Flush();  // to the disk (fsync)
    bool IsDirectIo() const { return open_.directIo; }

    // Null pointers leave a time as it is.
    ErrorCode GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) const;
    ErrorCode SetTimes(const FileTime* creation, const FileTime* lastAccess,
                       const FileTime* lastWrite);
    ErrorCode GetInformation(FileInformation& info) const;
    // Which file is open: its volumeSerial and fileIndex as GetInformation
    // and a listing (FindData) tell them, without asking the system again
    // for a file opened for reading.
    // fails: 6
    ErrorCode GetIdentity(std::uint64_t& volumeSerial, std::uint64_t& fileIndex) const;

    // The host path the file was opened with.
    const std::string& HostPath() const { return hostPath_; }
    // Whether the file lies on an SMB share mounted in user space, whose
    // helper must not be asked for a listing of attributes.
    bool OnUserSpaceSmbShare() const;
    // For other platform modules only.
    int Descriptor() const { return fd_.get(); }

    // What a file opened for reading was like when it was opened, so that
    // asking again costs no call. Only its times and permissions can change
    // through such a handle, and what changes them forgets this. For other
    // platform modules only; null when not known.
    struct StateAtOpen {
        std::uint32_t mode = 0; // type and permission bits
        std::uint32_t owner = 0;
        std::uint32_t group = 0;
        std::int64_t size = 0;
        std::int64_t accessSeconds = 0;
        std::int64_t accessNanoseconds = 0;
        std::int64_t writeSeconds = 0;
        std::int64_t writeNanoseconds = 0;
        std::uint64_t volumeSerial = 0;
        std::uint64_t fileIndex = 0;
    };
    const StateAtOpen* KnownState() const { return open_.stateKnown ? &open_.state : nullptr; }
    void ForgetState() {
        open_.stateKnown = false;
        open_.namesListed = false;
    }
    // The names of the file's extended attributes, each ended by a zero,
    // listed once for every open: a copy looks there both for the access
    // list and for the user's attributes. Null when they cannot be listed,
    // with the errno in error. For other platform modules only.
    const std::string* AttributeNames(int& error) const;
    // Whether the open made the file (a new one, created exclusively).
    bool CreatedByOpen() const { return open_.createdByOpen; }
    // Sets both times (seconds and nanoseconds since 1970) through the handle
    // and keeps them past the close. For other platform modules only.
    // fails: 5, 6
    ErrorCode SetHostTimes(std::int64_t accessSeconds, std::int64_t accessNanoseconds,
                           std::int64_t writeSeconds, std::int64_t writeNanoseconds);

private:
    void FallBackToCache();
    // Access and write time, seconds and nanoseconds each.
    void KeepTimesPastClose(const std::int64_t times[4]);

    // What is known of the open file, and what it still owes: all of it
    // goes with the close, and moves with the descriptor.
    struct OpenState {
        bool directIo = false;
        bool atStart = false; // nothing read and no seek since the open
        bool createdByOpen = false;
        bool nonBlocking = false; // left on a file opened only for reading
        bool stateKnown = false;
        StateAtOpen state;
        // Times to set once more after the close (access and write, seconds
        // and nanoseconds), where the close itself would stamp the file.
        bool timesAfterClose = false;
        std::int64_t timesToKeep[4] = {};
        // The file system of a file this open created, where its folder told.
        bool fileSystemTypeKnown = false;
        long fileSystemType = 0;
        bool deviceKnown = false;
        std::uint64_t device = 0; // the file system's device, where the open looked
        // AttributeNames, listed once.
        mutable bool namesListed = false;
        mutable int namesError = 0;
        mutable std::string names;
    };

    UniqueDescriptor fd_;
    OpenState open_;
    std::string hostPath_;
};

// Aligned memory for no-buffering I/O.
class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t size);
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    // false when memory is short.
    bool Allocate(std::size_t size);
    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A file the program writes on its user's behalf (a log, a report): an
// existing one must be a regular file of this user (kFlagsOwnFile) and is
// opened as it is, emptied when truncate is set; a missing one is made with
// exactly these permission bits. created tells which happened.
// fails: those of File::Open
ErrorCode OpenOwnOutputFile(File& file, std::u16string_view path, bool truncate,
                            std::uint32_t flags, std::uint32_t permissions,
                            bool* created = nullptr);

// Attributes. A failed read yields kInvalidAttributes and the error.
// fails: 2, 3, 5, 123
ErrorCode GetFileAttributes(std::u16string_view path, std::uint32_t& attributes);
// The same for the entry of exactly this name: "dir" is not found in a folder
// that holds only "Dir", since both may be there.
ErrorCode GetExactFileAttributes(std::u16string_view path, std::uint32_t& attributes);
// Sets read-only, hidden, system, archive, temporary, offline and
// not-indexed; the others are ignored as on Windows.
ErrorCode SetFileAttributes(std::u16string_view path, std::uint32_t attributes);

// Times by path (links are not followed). Null pointers leave a time alone.
ErrorCode GetFileTimes(std::u16string_view path, FileTime* creation, FileTime* lastAccess,
                       FileTime* lastWrite);
ErrorCode SetFileTimes(std::u16string_view path, const FileTime* creation,
                       const FileTime* lastAccess, const FileTime* lastWrite);

// Folders. CreateDirectory fails with 183 when the folder exists.
ErrorCode CreateDirectory(std::u16string_view path);
ErrorCode RemoveDirectory(std::u16string_view path);
// With SpaceRelease::Background the name goes at once and the blocks a
// little later (see space_release.h).
ErrorCode DeleteFile(std::u16string_view path, SpaceRelease release = SpaceRelease::Now);

enum class MoveMode { FailIfExists, ReplaceExisting };
// Renames in one step; fails with 17 across volumes.
ErrorCode MoveFile(std::u16string_view from, std::u16string_view to,
                   MoveMode mode = MoveMode::FailIfExists);
// Puts the complete file in place of path with one rename over the old
// file, so that whatever ends the program, path holds the old file or the
// complete one. An old file whose name differs only in case is replaced
// under its own name, which then becomes the one given. A folder or a
// read-only file at path stays, and so does the complete file (5). Each path
// is mapped once.
// fails: 2, 3, 5, 17
ErrorCode ReplaceFile(std::u16string_view complete, std::u16string_view path);
// A second name for an existing file, on the same volume; the name must be
// free. The link is never followed, neither at the file nor on the way.
// fails: 2, 3, 5, 17 (across volumes), 50 (no such links here), 183
ErrorCode CreateHardLink(std::u16string_view existing, std::u16string_view path);
// For tests only: called before each change ReplaceFile makes to the names
// of a folder, so that a test can end the process between two of them.
inline void (*beforeReplaceStep)() = nullptr;
// Makes the entries of the folder that holds path durable (a rename done
// before it survives a crash of the machine).
// fails: 2, 3, 5
ErrorCode FlushFolderOf(std::u16string_view path);

// Sparse files: marking is remembered only as the sparse attribute, which a
// file has whenever it has holes. ZeroRange punches a hole (or writes zeros
// where the file system cannot punch one).
ErrorCode SetSparse(File& file);
ErrorCode ZeroRange(File& file, std::int64_t offset, std::int64_t length);
// The data ranges of a file, as (offset, length) pairs.
ErrorCode QueryAllocatedRanges(File& file,
                               std::vector<std::pair<std::int64_t, std::int64_t>>& ranges);

// Compression where the file system offers it (FS_COMPR_FL); 50 elsewhere.
ErrorCode SetCompression(File& file, bool compressed);
ErrorCode GetCompression(File& file, bool& compressed);

// Symbolic links (the reparse points of this platform).
ErrorCode ReadSymbolicLink(std::u16string_view path, std::string& hostTarget);
// Creates or replaces path by a link to hostTarget (taken as written).
ErrorCode CreateSymbolicLink(std::u16string_view path, std::string_view hostTarget);
// The link target of a file opened with kFlagOpenReparsePoint.
// fails: 4390 (not a link)
ErrorCode ReadSymbolicLink(const File& link, std::string& hostTarget);
// Puts a link to hostTarget in place of the entry that file was opened on
// (an empty folder or a file), and leaves file open on the link.
ErrorCode ReplaceBySymbolicLink(File& file, std::string_view hostTarget);

// Encryption: the host has no per-file encryption of its own that works
// without keys set up outside the program; encrypted files (fscrypt) show
// the encrypted attribute. fails: 120
ErrorCode SetEncryption(std::u16string_view path, bool encrypted);

// Owner, group, permissions and access lists of a template entry, applied
// to another (ownership only where the process may change it).
ErrorCode CopySecurity(std::u16string_view templatePath, std::u16string_view path);

// The mark the program puts on a file it writes under a passing name until
// the file is complete, so that what a killed run left is told apart from a
// user's file of a like name. Where the file system keeps no user attributes
// there is no mark (50), and nothing is ever taken for such a leftover.
ErrorCode MarkAsPartial(File& file);
ErrorCode UnmarkPartial(File& file);
// The same by path, once the file has its own name (links are not
// followed).
ErrorCode UnmarkPartial(std::u16string_view path);
bool IsMarkedPartial(std::u16string_view path);

// The user's own extended attributes (user.*, but not the ones the program
// keeps itself) of source, given to target. Nothing is copied, and nothing
// fails, where the target's file system keeps none.
// fails: 5, 112, 6
ErrorCode CopyUserAttributes(const File& source, File& target);

} // namespace platform
