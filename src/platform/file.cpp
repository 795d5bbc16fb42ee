// Open files: the handle, its reads, writes, times and information, and the
// aligned buffers of no-buffering I/O.
#include "platform/file.h"

#include "platform/confined.h"
#include "platform/dos_attributes.h"
#include "platform/drives.h"
#include "platform/file_detail.h"
#include "platform/mount_table.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

using namespace file_detail;

namespace {

// Read ahead of a file this small there is nothing to gain.
constexpr off_t kSmallFileSize = 128 * 1024;

// A user-space file system may set times by path, beside the open handle:
// the SMB helper does, and the server then stamps the file written through
// the handle with the time of its close, over the times set before. Such
// files get their times once more after the close.
bool IsUserSpaceFileSystem(long type) {
    return type == static_cast<long>(FUSE_SUPER_MAGIC);
}
bool TimesMayNotOutliveTheHandle(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && IsUserSpaceFileSystem(static_cast<long>(fs.f_type));
}

// The SMB helper keeps whole seconds of the times it is given, and its
// volume is compared as an SMB share is, in two-second steps taken half a
// millisecond down (volume.cpp names it so). A copy's time stored on the
// step its original falls on compares equal with it at the next run.
void ToSmbShareStep(std::int64_t& seconds, std::int64_t& nanoseconds) {
    constexpr std::int64_t kTicksPerSecond = 10000000;
    constexpr std::int64_t kStep = 2 * kTicksPerSecond;
    const std::int64_t ticks = seconds * kTicksPerSecond + nanoseconds / 100 - 5001;
    if (ticks < 0) {
        return;
    }
    const std::int64_t stepped = ticks / kStep * kStep;
    seconds = stepped / kTicksPerSecond;
    nanoseconds = 0;
}

// Closes fd and then sets the times again, on the same file: it is held by
// an O_PATH reference taken before the close, which opens nothing on the
// file system and so cannot stamp it again. 0, or the errno of the close.
int CloseKeepingTimes(UniqueDescriptor fd, const std::int64_t kept[4]) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd.get());
    const UniqueDescriptor entry(::open(procPath, O_PATH | O_CLOEXEC));
    const int error = fd.close();
    if (entry.valid()) {
        const timespec times[2] = {{static_cast<time_t>(kept[0]), static_cast<long>(kept[1])},
                                   {static_cast<time_t>(kept[2]), static_cast<long>(kept[3])}};
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", entry.get());
        ::utimensat(AT_FDCWD, procPath, times, 0);
    }
    return error;
}

// The host's open flags for an open with these Windows arguments (without
// direct I/O, which the caller decides).
int HostOpenFlags(Access access, Disposition disposition, std::uint32_t flags, bool creates) {
    int openFlags = O_CLOEXEC;
    if (access == Access::Attributes && !creates) {
        openFlags |= O_PATH;
    } else if (access == Access::Write) {
        openFlags |= O_WRONLY;
    } else if (access == Access::ReadWrite) {
        openFlags |= O_RDWR;
    } else {
        openFlags |= O_RDONLY;
    }
    if (creates) {
        openFlags |= O_CREAT;
    }
    if ((flags & kFlagNoAccessTime) != 0 && access == Access::Read) {
        openFlags |= O_NOATIME;
    }
    if (disposition == Disposition::CreateNew) {
        openFlags |= O_EXCL;
    }
    if ((flags & (kFlagOpenReparsePoint | kFlagNoLinkInName)) != 0) {
        openFlags |= O_NOFOLLOW;
    }
    if ((flags & kFlagWriteThrough) != 0) {
        openFlags |= O_DSYNC;
    }
    if ((openFlags & O_PATH) == 0 && (openFlags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL)) {
        // A named pipe or a device must not hold the open up (a pipe waits
        // for a writer forever); the type is checked on the descriptor
        // (PrepareOpened). An exclusive creation only ever opens the new
        // file it made, so it needs no such care.
        openFlags |= O_NONBLOCK;
    }
    return openFlags;
}

// What a file created with kFlagOwnerOnly allows from its first moment: its
// owner (still the program until the copy's owner is set) reads and writes
// it, everybody else gets only what the final permissions give everybody,
// and its group (still the program's) only what everybody may anyway. So a
// copy never allows more than it will, and where it is made with its final
// permissions they need not be set again.
mode_t PrivateCreationMode(std::uint32_t finalPermissions) {
    const mode_t others = finalPermissions & 0007;
    const mode_t group = finalPermissions & 0070 & (others << 3);
    return 0600 | (finalPermissions & 0100) | group | others;
}

// Refuses what the open may not have opened, and readies what it may: the
// blocking mode, the exclusive lock, the truncation and the read-ahead. The
// caller closes fd when this fails.
ErrorCode PrepareOpened(int fd, const struct stat& st, std::uint32_t flags, int openFlags,
                        bool writes, bool truncates) {
    // Folders open only for backup semantics; read-only files never for
    // writing, not even for the superuser, as on Windows.
    if ((S_ISDIR(st.st_mode) && (flags & kFlagBackupSemantics) == 0) ||
        (writes && IsReadOnlyFile(st))) {
        return kErrorAccessDenied;
    }
    if ((openFlags & O_NONBLOCK) != 0) {
        // The program's own files are regular files, and say so when not.
        if ((flags & kFlagRegularFileOnly) != 0 && !S_ISREG(st.st_mode)) {
            return kErrorBadFileType;
        }
        // Only files, folders and links themselves are opened here.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            return kErrorNotSupported;
        }
        if (S_ISREG(st.st_mode) && writes) {
            // Of the flags F_SETFL sets, the open asked only for these. A
            // file opened only for reading keeps the flag, which reads of
            // regular files ignore, and sheds it on the first read that
            // minds it (File::Read): one call less for every file copied.
            ::fcntl(fd, F_SETFL, openFlags & (O_APPEND | O_DIRECT | O_NOATIME));
        }
    }
    if ((flags & kFlagExclusive) != 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        return error == EWOULDBLOCK ? kErrorSharingViolation : TranslateErrno(error);
    }
    if (truncates && S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        return TranslateErrno(errno);
    }
    if ((flags & kFlagSequentialScan) != 0 && S_ISREG(st.st_mode) && st.st_size > kSmallFileSize) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return kErrorSuccess;
}

// A new file that carries the partial mark from the moment it has a name:
// made without one in the folder, marked, then linked under its name (which
// fails with EEXIST where anything is, as an exclusive creation does).
// Returns the descriptor, or -1 with errno; ENOTSUP where the file system
// cannot do it so.
int CreateMarkedFile(int folder, const char* name, int openFlags, mode_t mode) {
    std::string parent;
    const char* where = ".";
    if (folder == AT_FDCWD) {
        parent = ParentOf(name);
        where = parent.c_str();
    }
    const int flags = (openFlags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK)) | O_TMPFILE;
    UniqueDescriptor fd(::openat(folder, where, flags, mode));
    if (!fd.valid()) {
        if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) {
            errno = ENOTSUP;
        }
        return -1;
    }
    if (::fsetxattr(fd.get(), kPartialMarkName, "1", 1, 0) != 0) {
        errno = ENOTSUP;
        return -1;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd.get());
    int linked = ::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        linked = ::linkat(fd.get(), "", folder, name, AT_EMPTY_PATH);
    }
    if (linked != 0) {
        return -1;
    }
    return fd.release();
}

File::StateAtOpen StateOf(const struct stat& st) {
    File::StateAtOpen state;
    state.volumeSerial = (static_cast<std::uint64_t>(major(st.st_dev)) << 32) | minor(st.st_dev);
    state.fileIndex = st.st_ino;
    state.mode = st.st_mode;
    state.owner = st.st_uid;
    state.group = st.st_gid;
    state.size = st.st_size;
    state.accessSeconds = st.st_atim.tv_sec;
    state.accessNanoseconds = st.st_atim.tv_nsec;
    state.writeSeconds = st.st_mtim.tv_sec;
    state.writeNanoseconds = st.st_mtim.tv_nsec;
    return state;
}

} // namespace

File::~File() {
    Close();
}

File::File(File&& other) noexcept
    : fd_(std::move(other.fd_)), open_(std::exchange(other.open_, {})),
      hostPath_(std::move(other.hostPath_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close(); // with the times it still owes
        fd_ = std::move(other.fd_);
        open_ = std::exchange(other.open_, {});
        hostPath_ = std::move(other.hostPath_);
    }
    return *this;
}

ErrorCode File::Open(std::u16string_view path, Access access, Disposition disposition,
                     std::uint32_t flags, std::uint32_t finalPermissions) {
    Close();
    if (ErrorCode error = MapPath(path, hostPath_)) {
        return Done(error);
    }
    const bool creates = disposition == Disposition::CreateNew ||
                         disposition == Disposition::CreateAlways ||
                         disposition == Disposition::OpenAlways;
    const bool truncates =
        disposition == Disposition::CreateAlways || disposition == Disposition::TruncateExisting;
    const bool writes = access == Access::Write || access == Access::ReadWrite;
    if (disposition < Disposition::CreateNew || disposition > Disposition::TruncateExisting ||
        (disposition == Disposition::TruncateExisting && !writes)) {
        return Done(kErrorInvalidParameter);
    }
    int openFlags = HostOpenFlags(access, disposition, flags, creates);
    if ((flags & kFlagNoBuffering) != 0 && (openFlags & O_PATH) == 0) {
        openFlags |= O_DIRECT;
    }
    const LastComponent last = creates ? LastComponent::AsWritten : LastComponent::LookUp;
    // Writing beneath a confined root never follows a link (confined.h), nor
    // does reading that asks for no link in the name.
    const bool confines = creates || writes || truncates || (flags & kFlagNoLinkInName) != 0;
    const mode_t creationMode =
        (flags & kFlagOwnerOnly) != 0 ? PrivateCreationMode(finalPermissions) : 0666;
    int fd = -1;
    bool createdNew = false;
    bool folderTypeKnown = false;
    long folderType = 0;
    const bool marked =
        (flags & kFlagMarkedPartial) != 0 && disposition == Disposition::CreateNew && writes;
    auto openFile = [&](int folder, const char* name, int how) {
        if (marked) {
            const int made = CreateMarkedFile(folder, name, how, creationMode);
            if (made >= 0 || errno != ENOTSUP) {
                return made;
            }
        }
        const int opened = ::openat(folder, name, how, creationMode);
        if (marked && opened >= 0) {
            // Marked the moment after: the best this file system allows.
            ::fsetxattr(opened, kPartialMarkName, "1", 1, 0);
        }
        return opened;
    };
    auto openAt = [&](int folder, const char* name, bool confined) {
        const int here = openFlags | (confined ? O_NOFOLLOW : 0);
        fd = openFile(folder, name, here);
        if (fd < 0 && errno == EPERM && (openFlags & O_NOATIME) != 0) {
            // Somebody else's file: read it the ordinary way.
            openFlags &= ~O_NOATIME;
            fd = ::openat(folder, name, here & ~O_NOATIME, creationMode);
        }
        if (bool retried = false; fd < 0 && creates && RetryWhenFull(errno, retried)) {
            fd = openFile(folder, name, here); // an inode may have come free
        }
        createdNew = fd >= 0 && (openFlags & O_EXCL) != 0;
        // The folder's file system is the new file's: one look serves every
        // file a run creates in a folder.
        folderTypeKnown = createdNew && confined && KeptFolderFileSystemType(folder, folderType);
        if (fd < 0 && errno == EINVAL && (openFlags & O_DIRECT) != 0) {
            // The file system does not do direct I/O: fall back to the cache.
            openFlags &= ~O_DIRECT;
            fd = openFile(folder, name, here & ~O_DIRECT);
        }
        if (fd < 0 && errno == ELOOP && (flags & kFlagOpenReparsePoint) != 0) {
            // The entry is a link and the link itself is wanted.
            fd = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0 && errno == EISDIR && (flags & kFlagBackupSemantics) != 0) {
            fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        return fd < 0 ? -1 : 0;
    };
    auto openOnce = [&](const std::string& hostPath) {
        if (!confines) {
            return openAt(AT_FDCWD, hostPath.c_str(), false);
        }
        return AtEntry(
            hostPath, [&](int at, const char* name) { return openAt(at, name, at != AT_FDCWD); },
            creates || writes || truncates ? Confines::Writing : Confines::Reading);
    };
    if (const int error = WithCaseLookup(hostPath_, last, openOnce)) {
        if (error == EEXIST) {
            return Done(kErrorFileExists);
        }
        if (error == EISDIR) {
            return Done(kErrorAccessDenied);
        }
        if (error == ELOOP && (flags & kFlagNoLinkInName) != 0) {
            return Done(kErrorStoppedOnSymlink);
        }
        return Done(TranslateMissing(error, hostPath_));
    }
    UniqueDescriptor opened(fd);
    struct stat st;
    if (createdNew) {
        // A file this open made: empty, writable and nobody else's yet.
        st = {};
        st.st_mode = S_IFREG | S_IWUSR;
    } else if (::fstat(fd, &st) != 0) {
        return Done(TranslateErrno(errno));
    }
    if ((flags & kFlagOwnedByCaller) != 0 && !createdNew && st.st_uid != ::geteuid()) {
        return Done(kErrorNotOwner);
    }
    if (ErrorCode error = PrepareOpened(fd, st, flags, openFlags, writes || truncates, truncates)) {
        return Done(error);
    }
    fd_ = std::move(opened);
    open_.stateKnown = access == Access::Read;
    if (open_.stateKnown) {
        open_.state = StateOf(st);
    }
    open_.atStart = true;
    open_.createdByOpen = createdNew;
    open_.fileSystemTypeKnown = createdNew && folderTypeKnown;
    open_.fileSystemType = folderType;
    open_.deviceKnown = !createdNew;
    open_.device = createdNew ? 0 : static_cast<std::uint64_t>(st.st_dev);
    open_.nonBlocking = (openFlags & O_NONBLOCK) != 0 && !(writes || truncates);
    open_.directIo = (openFlags & O_DIRECT) != 0 && (::fcntl(fd, F_GETFL) & O_DIRECT) != 0;
    return Done(kErrorSuccess);
}

ErrorCode File::Close() {
    if (!fd_.valid()) {
        return kErrorSuccess;
    }
    const int error =
        open_.timesAfterClose ? CloseKeepingTimes(std::move(fd_), open_.timesToKeep) : fd_.close();
    open_ = {};
    return Done(error == 0 ? kErrorSuccess : TranslateErrno(error));
}

ErrorCode File::Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) {
    bytesRead = 0;
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    auto* out = static_cast<unsigned char*>(buffer);
    while (bytesRead < count) {
        const ssize_t n = ::read(fd_.get(), out + bytesRead, count - bytesRead);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EINVAL && open_.directIo) {
                // Refused for this file system or this buffer: go on through the cache.
                FallBackToCache();
                continue;
            }
            if (errno == EAGAIN && open_.nonBlocking) {
                // A file system that minds the flag on a regular file: wait
                // for the data like everywhere else.
                open_.nonBlocking = false;
                if (::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK) == 0) {
                    continue;
                }
            }
            return Done(errno == EISDIR ? kErrorAccessDenied : TranslateErrno(errno));
        }
        if (n == 0) {
            break;
        }
        const bool shortRead = static_cast<std::uint32_t>(n) < count - bytesRead;
        bytesRead += static_cast<std::uint32_t>(n);
        if (shortRead && open_.directIo) {
            // A short direct read ends at the end of the file; reading on
            // from the unaligned position would be refused.
            break;
        }
        if (shortRead && open_.atStart && open_.stateKnown && S_ISREG(open_.state.mode) &&
            open_.state.size > 0 && bytesRead == open_.state.size) {
            // Exactly the file as it was at the open, and a short read of a
            // file ends at its end: asking once more would only answer 0.
            // Files that claim no size but have contents (some virtual file
            // systems) and files that grew are read to the end as always.
            break;
        }
    }
    open_.atStart = false;
    return Done(kErrorSuccess);
}

void File::FallBackToCache() {
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_DIRECT);
    open_.directIo = false;
}

ErrorCode File::Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    bool retried = false;
    while (bytesWritten < count) {
        const ssize_t n = ::write(fd_.get(), in + bytesWritten, count - bytesWritten);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR || RetryWhenFull(error, retried)) {
                continue;
            }
            if (error == EINVAL && open_.directIo) {
                // Refused for this file system or this buffer: go on through the cache.
                FallBackToCache();
                continue;
            }
            return Done(TranslateErrno(error));
        }
        bytesWritten += static_cast<std::uint32_t>(n);
    }
    return Done(kErrorSuccess);
}

ErrorCode File::Seek(std::int64_t offset, SeekOrigin origin, std::int64_t* newPosition) {
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    open_.atStart = false;
    const int whence = origin == SeekOrigin::Begin
                           ? SEEK_SET
                           : (origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END);
    const off_t position = ::lseek(fd_.get(), offset, whence);
    if (position < 0) {
        return Done(errno == EINVAL ? kErrorSeek : TranslateErrno(errno));
    }
    if (newPosition != nullptr) {
        *newPosition = position;
    }
    return Done(kErrorSuccess);
}

std::int64_t File::Position() const {
    if (!fd_.valid()) {
        SetLastError(kErrorInvalidHandle);
        return -1;
    }
    const off_t position = ::lseek(fd_.get(), 0, SEEK_CUR);
    SetLastError(position < 0 ? TranslateErrno(errno) : kErrorSuccess);
    return position;
}

ErrorCode File::GetSize(std::int64_t& size) const {
    size = 0;
    struct stat st;
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    if (::fstat(fd_.get(), &st) != 0) {
        return Done(TranslateErrno(errno));
    }
    size = st.st_size;
    return Done(kErrorSuccess);
}

ErrorCode File::SetEnd() {
    const std::int64_t position = Position();
    if (position < 0) {
        return GetLastError();
    }
    if (::ftruncate(fd_.get(), position) != 0) {
        return Done(TranslateErrno(errno));
    }
    return Done(kErrorSuccess);
}

ErrorCode File::Flush() {
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    if (::fsync(fd_.get()) != 0 && errno != EINVAL && errno != EBADF) {
        return Done(TranslateErrno(errno));
    }
    return Done(kErrorSuccess);
}

ErrorCode File::GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) const {
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    struct statx st;
    if (const int error = StatEntry(fd_.get(), "", false, st)) {
        return Done(TranslateErrno(error));
    }
    if (creation != nullptr) {
        *creation = CreationTimeOf(st);
    }
    if (lastAccess != nullptr) {
        *lastAccess = FromStatx(st.stx_atime);
    }
    if (lastWrite != nullptr) {
        *lastWrite = FromStatx(st.stx_mtime);
    }
    return Done(kErrorSuccess);
}

ErrorCode File::SetTimes(const FileTime* /*creation: the host keeps no settable one*/,
                         const FileTime* lastAccess, const FileTime* lastWrite) {
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) {
        return Done(kErrorSuccess);
    }
    ForgetState();
    struct stat st;
    if (::fstat(fd_.get(), &st) == 0) {
        KeepUnchangedTime(times, st);
    }
    if (::futimens(fd_.get(), times) == 0) {
        const std::int64_t kept[4] = {times[0].tv_sec, times[0].tv_nsec, times[1].tv_sec,
                                      times[1].tv_nsec};
        KeepTimesPastClose(kept);
        return Done(kErrorSuccess);
    }
    if (errno == EBADF) {
        // Opened for attributes only: go through the descriptor's own entry.
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_.get());
        if (::utimensat(AT_FDCWD, procPath, times, 0) == 0) {
            return Done(kErrorSuccess);
        }
    }
    return Done(TranslateErrno(errno));
}

ErrorCode File::SetHostTimes(std::int64_t accessSeconds, std::int64_t accessNanoseconds,
                             std::int64_t writeSeconds, std::int64_t writeNanoseconds) {
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    const timespec times[2] = {
        {static_cast<time_t>(accessSeconds), static_cast<long>(accessNanoseconds)},
        {static_cast<time_t>(writeSeconds), static_cast<long>(writeNanoseconds)}};
    ForgetState();
    if (::futimens(fd_.get(), times) != 0) {
        return Done(TranslateErrno(errno));
    }
    const std::int64_t kept[4] = {accessSeconds, accessNanoseconds, writeSeconds, writeNanoseconds};
    KeepTimesPastClose(kept);
    return Done(kErrorSuccess);
}

void File::KeepTimesPastClose(const std::int64_t times[4]) {
    // Times left as they are (UTIME_NOW, UTIME_OMIT) are not kept: the
    // close does to them what it would do anyway.
    if (times[1] >= 1000000000L || times[3] >= 1000000000L) {
        return;
    }
    if (open_.fileSystemTypeKnown ? !IsUserSpaceFileSystem(open_.fileSystemType)
                                  : !TimesMayNotOutliveTheHandle(fd_.get())) {
        return;
    }
    open_.timesAfterClose = true;
    std::copy(times, times + 4, open_.timesToKeep);
    if (file_detail::OnUserSpaceSmbMount(hostPath_)) {
        ToSmbShareStep(open_.timesToKeep[2], open_.timesToKeep[3]);
    }
}

ErrorCode File::GetIdentity(std::uint64_t& volumeSerial, std::uint64_t& fileIndex) const {
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    StateAtOpen state;
    if (open_.stateKnown) {
        state = open_.state;
    } else {
        struct stat st;
        if (::fstat(fd_.get(), &st) != 0) {
            return Done(TranslateErrno(errno));
        }
        state = StateOf(st);
    }
    volumeSerial = state.volumeSerial;
    fileIndex = state.fileIndex;
    return Done(kErrorSuccess);
}

ErrorCode File::GetInformation(FileInformation& info) const {
    info = FileInformation{};
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    struct statx st;
    if (const int error = StatEntry(fd_.get(), "", false, st)) {
        return Done(TranslateErrno(error));
    }
    const std::string_view name = std::string_view(hostPath_).substr(hostPath_.rfind('/') + 1);
    info.attributes =
        ComposeAttributes(st, name, ReadStoredAttributes(AT_FDCWD, hostPath_.c_str()));
    if ((st.stx_mode & S_IFMT) == S_IFLNK) {
        info.reparseTag = kReparseTagSymlink;
    }
    info.creationTime = CreationTimeOf(st);
    info.lastAccessTime = FromStatx(st.stx_atime);
    info.lastWriteTime = FromStatx(st.stx_mtime);
    info.changeTime = FromStatx(st.stx_ctime);
    info.size = static_cast<std::int64_t>(st.stx_size);
    info.numberOfLinks = st.stx_nlink;
    info.volumeSerial = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    info.fileIndex = st.stx_ino;
    return Done(kErrorSuccess);
}

AlignedBuffer::AlignedBuffer(std::size_t size) {
    Allocate(size);
}

AlignedBuffer::~AlignedBuffer() {
    std::free(data_);
}

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

bool AlignedBuffer::Allocate(std::size_t size) {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    const std::size_t rounded =
        (size + kDirectIoAlignment - 1) / kDirectIoAlignment * kDirectIoAlignment;
    void* memory = nullptr;
    if (::posix_memalign(&memory, kDirectIoAlignment,
                         rounded == 0 ? kDirectIoAlignment : rounded) != 0) {
        return false;
    }
    data_ = static_cast<unsigned char*>(memory);
    size_ = size;
    return true;
}

bool File::OnUserSpaceSmbShare() const {
    // The SMB helper is a FUSE file system, whose devices have no major
    // number: a file on a disk's file system is known not to be there without
    // a look at the mount table, which every copied file would otherwise pay.
    if (open_.deviceKnown && major(static_cast<dev_t>(open_.device)) != 0) {
        return false;
    }
    return file_detail::OnUserSpaceSmbMount(hostPath_);
}

ErrorCode OpenOwnOutputFile(File& file, std::u16string_view path, bool truncate,
                            std::uint32_t flags, std::uint32_t permissions, bool* created) {
    flags |= kFlagsOwnFile;
    permissions &= 0777;
    if (created != nullptr) {
        *created = false;
    }
    // A file that goes between the two opens is made again; one that comes
    // is opened as any existing file is.
    ErrorCode error = kErrorFileNotFound;
    for (int attempt = 0; attempt < 3 && error == kErrorFileNotFound; ++attempt) {
        error = file.Open(path, Access::ReadWrite, Disposition::CreateNew, flags | kFlagOwnerOnly,
                          permissions);
        if (error == kErrorSuccess) {
            // Made without regard to the umask, as the caller asked.
            if (::fchmod(file.Descriptor(), permissions) != 0) {
                const int failed = errno;
                file.Close();
                return Done(TranslateErrno(failed));
            }
            if (created != nullptr) {
                *created = true;
            }
            return Done(kErrorSuccess);
        }
        if (error != kErrorFileExists && error != kErrorAlreadyExists) {
            return error;
        }
        error =
            file.Open(path, Access::ReadWrite,
                      truncate ? Disposition::TruncateExisting : Disposition::OpenExisting, flags);
    }
    return error;
}

namespace file_detail {

bool OnUserSpaceSmbMount(const std::string& hostPath) {
    const auto table = CurrentMountTable();
    const MountEntry* mount = FindMount(*table, 0, hostPath);
    return mount != nullptr && mount->fileSystem == "fuse.smbnetfs";
}

} // namespace file_detail

} // namespace platform
