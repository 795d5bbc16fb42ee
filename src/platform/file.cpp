#include "platform/file.h"

#include "platform/confined.h"
#include "platform/dos_attributes.h"
#include "platform/drives.h"
#include "platform/find.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

ErrorCode Done(ErrorCode code) {
    SetLastError(code);
    return code;
}

FileTime FromStatx(const statx_timestamp& t) {
    return FileTimeFromUnix(static_cast<std::int64_t>(t.tv_sec), t.tv_nsec);
}

timespec ToTimespec(const FileTime* time) {
    timespec stamp{};
    // Windows leaves a time alone for a null pointer and for the value 0.
    if (time == nullptr || *time == 0) {
        stamp.tv_nsec = UTIME_OMIT;
        return stamp;
    }
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    FileTimeToUnix(*time, seconds, nanoseconds);
    stamp.tv_sec = static_cast<time_t>(seconds);
    stamp.tv_nsec = static_cast<long>(nanoseconds);
    return stamp;
}

// Some file systems (FUSE ones among them) ignore a change of one time when
// the other is left alone, so a time left alone is passed as it is now.
void KeepUnchangedTime(timespec times[2], const struct stat& st) {
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec != UTIME_OMIT) {
        times[0] = st.st_atim;
    } else if (times[1].tv_nsec == UTIME_OMIT && times[0].tv_nsec != UTIME_OMIT) {
        times[1] = st.st_mtim;
    }
}

// The creation time: the birth time where the file system keeps one, else
// the earlier of the write and change times.
FileTime CreationTimeOf(const struct statx& st) {
    if ((st.stx_mask & STATX_BTIME) != 0 && st.stx_btime.tv_sec != 0) {
        return FromStatx(st.stx_btime);
    }
    const FileTime write = FromStatx(st.stx_mtime);
    const FileTime change = FromStatx(st.stx_ctime);
    return write < change ? write : change;
}

std::string ParentOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

// ENOENT means 2 when the folder exists and 3 when a folder on the way is
// missing, as Windows tells the two apart.
ErrorCode TranslateMissing(int error, const std::string& hostPath) {
    if (error == ENOENT) {
        struct stat st;
        if (::stat(ParentOf(hostPath).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return kErrorPathNotFound;
        }
        return kErrorFileNotFound;
    }
    return TranslateErrno(error);
}

// Read ahead of a file this small there is nothing to gain.
constexpr off_t kSmallFileSize = 128 * 1024;

bool IsReadOnlyFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

} // namespace

File::~File() {
    Close();
}

File::File(File&& other) noexcept
    : fd_(other.fd_), directIo_(other.directIo_),
      noBufferingRequested_(other.noBufferingRequested_), stateKnown_(other.stateKnown_),
      atStart_(other.atStart_), createdByOpen_(other.createdByOpen_), state_(other.state_),
      hostPath_(std::move(other.hostPath_)) {
    other.fd_ = -1;
    other.stateKnown_ = false;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        directIo_ = other.directIo_;
        noBufferingRequested_ = other.noBufferingRequested_;
        stateKnown_ = other.stateKnown_;
        atStart_ = other.atStart_;
        createdByOpen_ = other.createdByOpen_;
        state_ = other.state_;
        hostPath_ = std::move(other.hostPath_);
        other.fd_ = -1;
        other.stateKnown_ = false;
    }
    return *this;
}

ErrorCode File::Open(std::u16string_view path, Access access, Disposition disposition,
                     std::uint32_t flags) {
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
    if (disposition == Disposition::CreateNew) {
        openFlags |= O_EXCL;
    }
    if ((flags & (kFlagOpenReparsePoint | kFlagNoLinkInName)) != 0) {
        openFlags |= O_NOFOLLOW;
    }
    if ((flags & kFlagWriteThrough) != 0) {
        openFlags |= O_DSYNC;
    }
    if ((openFlags & O_PATH) == 0) {
        // A named pipe or a device must not hold the open up (a pipe waits
        // for a writer forever); the type is checked on the descriptor below.
        openFlags |= O_NONBLOCK;
    }
    noBufferingRequested_ = (flags & kFlagNoBuffering) != 0 && (openFlags & O_PATH) == 0;
    if (noBufferingRequested_) {
        openFlags |= O_DIRECT;
    }
    const LastComponent last = creates ? LastComponent::AsWritten : LastComponent::LookUp;
    // Writing beneath a confined root never follows a link (confined.h).
    const bool confines = creates || writes || truncates;
    const mode_t creationMode = (flags & kFlagOwnerOnly) != 0 ? 0600 : 0666;
    int fd = -1;
    bool createdNew = false;
    auto openAt = [&](int folder, const char* name, bool confined) {
        const int here = openFlags | (confined ? O_NOFOLLOW : 0);
        fd = ::openat(folder, name, here, creationMode);
        if (bool retried = false; fd < 0 && creates && RetryWhenFull(errno, retried)) {
            fd = ::openat(folder, name, here, creationMode); // an inode may have come free
        }
        createdNew = fd >= 0 && (openFlags & O_EXCL) != 0;
        if (fd < 0 && errno == EINVAL && (openFlags & O_DIRECT) != 0) {
            // The file system does not do direct I/O: fall back to the cache.
            openFlags &= ~O_DIRECT;
            fd = ::openat(folder, name, here & ~O_DIRECT, creationMode);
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
        return AtEntry(hostPath,
                       [&](int at, const char* name) { return openAt(at, name, at != AT_FDCWD); });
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
    struct stat st;
    if (createdNew) {
        // A file this open made: empty, writable and nobody else's yet.
        st = {};
        st.st_mode = S_IFREG | S_IWUSR;
    } else if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return Done(TranslateErrno(error));
    }
    // Folders open only for backup semantics; read-only files never for
    // writing, not even for the superuser, as on Windows.
    if ((S_ISDIR(st.st_mode) && (flags & kFlagBackupSemantics) == 0) ||
        ((writes || truncates) && IsReadOnlyFile(st))) {
        ::close(fd);
        return Done(kErrorAccessDenied);
    }
    if ((openFlags & O_NONBLOCK) != 0) {
        // The program's own files are regular files, and say so when not.
        if ((flags & kFlagRegularFileOnly) != 0 && !S_ISREG(st.st_mode)) {
            ::close(fd);
            return Done(kErrorBadFileType);
        }
        // Only files, folders and links themselves are opened here.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            ::close(fd);
            return Done(kErrorNotSupported);
        }
        if (S_ISREG(st.st_mode)) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if ((flags & kFlagExclusive) != 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return Done(error == EWOULDBLOCK ? kErrorSharingViolation : TranslateErrno(error));
    }
    if (truncates && S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return Done(TranslateErrno(error));
    }
    if ((flags & kFlagSequentialScan) != 0 && S_ISREG(st.st_mode) && st.st_size > kSmallFileSize) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    stateKnown_ = access == Access::Read;
    if (stateKnown_) {
        state_.mode = st.st_mode;
        state_.owner = st.st_uid;
        state_.group = st.st_gid;
        state_.size = st.st_size;
        state_.accessSeconds = st.st_atim.tv_sec;
        state_.accessNanoseconds = st.st_atim.tv_nsec;
        state_.writeSeconds = st.st_mtim.tv_sec;
        state_.writeNanoseconds = st.st_mtim.tv_nsec;
    }
    atStart_ = true;
    createdByOpen_ = createdNew;
    fd_ = fd;
    directIo_ = (openFlags & O_DIRECT) != 0 && (::fcntl(fd, F_GETFL) & O_DIRECT) != 0;
    return Done(kErrorSuccess);
}

ErrorCode File::Close() {
    if (fd_ < 0) {
        return kErrorSuccess;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    directIo_ = false;
    stateKnown_ = false;
    atStart_ = false;
    createdByOpen_ = false;
    return Done(result == 0 || errno == EINTR ? kErrorSuccess : TranslateErrno(errno));
}

ErrorCode File::Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) {
    bytesRead = 0;
    if (fd_ < 0) {
        return Done(kErrorInvalidHandle);
    }
    auto* out = static_cast<unsigned char*>(buffer);
    while (bytesRead < count) {
        const ssize_t n = ::read(fd_, out + bytesRead, count - bytesRead);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EINVAL && directIo_) {
                // Refused for this file system or this buffer: go on through the cache.
                FallBackToCache();
                continue;
            }
            return Done(errno == EISDIR ? kErrorAccessDenied : TranslateErrno(errno));
        }
        if (n == 0) {
            break;
        }
        const bool shortRead = static_cast<std::uint32_t>(n) < count - bytesRead;
        bytesRead += static_cast<std::uint32_t>(n);
        if (shortRead && directIo_) {
            // A short direct read ends at the end of the file; reading on
            // from the unaligned position would be refused.
            break;
        }
        if (shortRead && atStart_ && stateKnown_ && S_ISREG(state_.mode) && state_.size > 0 &&
            bytesRead == state_.size) {
            // Exactly the file as it was at the open, and a short read of a
            // file ends at its end: asking once more would only answer 0.
            // Files that claim no size but have contents (some virtual file
            // systems) and files that grew are read to the end as always.
            break;
        }
    }
    atStart_ = false;
    return Done(kErrorSuccess);
}

void File::FallBackToCache() {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_DIRECT);
    directIo_ = false;
}

ErrorCode File::Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (fd_ < 0) {
        return Done(kErrorInvalidHandle);
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    bool retried = false;
    while (bytesWritten < count) {
        const ssize_t n = ::write(fd_, in + bytesWritten, count - bytesWritten);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR || RetryWhenFull(error, retried)) {
                continue;
            }
            if (error == EINVAL && directIo_) {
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
    if (fd_ < 0) {
        return Done(kErrorInvalidHandle);
    }
    atStart_ = false;
    const int whence = origin == SeekOrigin::Begin
                           ? SEEK_SET
                           : (origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END);
    const off_t position = ::lseek(fd_, offset, whence);
    if (position < 0) {
        return Done(errno == EINVAL ? kErrorSeek : TranslateErrno(errno));
    }
    if (newPosition != nullptr) {
        *newPosition = position;
    }
    return Done(kErrorSuccess);
}

std::int64_t File::Position() const {
    if (fd_ < 0) {
        SetLastError(kErrorInvalidHandle);
        return -1;
    }
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    SetLastError(position < 0 ? TranslateErrno(errno) : kErrorSuccess);
    return position;
}

ErrorCode File::GetSize(std::int64_t& size) const {
    size = 0;
    struct stat st;
    if (fd_ < 0) {
        return Done(kErrorInvalidHandle);
    }
    if (::fstat(fd_, &st) != 0) {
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
    if (::ftruncate(fd_, position) != 0) {
        return Done(TranslateErrno(errno));
    }
    return Done(kErrorSuccess);
}

ErrorCode File::Flush() {
    if (fd_ < 0) {
        return Done(kErrorInvalidHandle);
    }
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EBADF) {
        return Done(TranslateErrno(errno));
    }
    return Done(kErrorSuccess);
}

ErrorCode File::GetTimes(FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) const {
    if (fd_ < 0) {
        return Done(kErrorInvalidHandle);
    }
    struct statx st;
    if (const int error = StatEntry(fd_, "", false, st)) {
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
    if (fd_ < 0) {
        return Done(kErrorInvalidHandle);
    }
    timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) {
        return Done(kErrorSuccess);
    }
    ForgetState();
    struct stat st;
    if (::fstat(fd_, &st) == 0) {
        KeepUnchangedTime(times, st);
    }
    if (::futimens(fd_, times) == 0) {
        return Done(kErrorSuccess);
    }
    if (errno == EBADF) {
        // Opened for attributes only: go through the descriptor's own entry.
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_);
        if (::utimensat(AT_FDCWD, procPath, times, 0) == 0) {
            return Done(kErrorSuccess);
        }
    }
    return Done(TranslateErrno(errno));
}

ErrorCode File::GetInformation(FileInformation& info) const {
    info = FileInformation{};
    if (fd_ < 0) {
        return Done(kErrorInvalidHandle);
    }
    struct statx st;
    if (const int error = StatEntry(fd_, "", false, st)) {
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

ErrorCode GetFileAttributes(std::u16string_view path, std::uint32_t& attributes) {
    attributes = kInvalidAttributes;
    FindData data;
    if (ErrorCode error = GetFindData(path, data)) {
        return Done(error);
    }
    attributes = data.attributes;
    return Done(kErrorSuccess);
}

ErrorCode GetExactFileAttributes(std::u16string_view path, std::uint32_t& attributes) {
    attributes = kInvalidAttributes;
    FindData data;
    if (ErrorCode error = GetExactFindData(path, data)) {
        return Done(error);
    }
    attributes = data.attributes;
    return Done(kErrorSuccess);
}

ErrorCode SetFileAttributes(std::u16string_view path, std::uint32_t attributes) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    struct stat st;
    if (const int error =
            WithCaseLookup(hostPath, LastComponent::LookUp,
                           [&st](const std::string& p) { return ::lstat(p.c_str(), &st); })) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(StoreAttributes(hostPath, attributes));
}

ErrorCode GetFileTimes(std::u16string_view path, FileTime* creation, FileTime* lastAccess,
                       FileTime* lastWrite) {
    FindData data;
    if (ErrorCode error = GetFindData(path, data)) {
        return Done(error);
    }
    if (creation != nullptr) {
        *creation = data.creationTime;
    }
    if (lastAccess != nullptr) {
        *lastAccess = data.lastAccessTime;
    }
    if (lastWrite != nullptr) {
        *lastWrite = data.lastWriteTime;
    }
    return Done(kErrorSuccess);
}

ErrorCode SetFileTimes(std::u16string_view path, const FileTime* /*creation*/,
                       const FileTime* lastAccess, const FileTime* lastWrite) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    if (const int error =
            WithCaseLookup(hostPath, LastComponent::LookUp, [&times](const std::string& p) {
                return AtEntry(p, [&times](int folder, const char* name) {
                    struct stat st;
                    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                        return -1;
                    }
                    KeepUnchangedTime(times, st);
                    return ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
                });
            })) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(kErrorSuccess);
}

ErrorCode CreateDirectory(std::u16string_view path) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    const int error = WithCaseLookup(hostPath, LastComponent::AsWritten, [](const std::string& p) {
        return AtEntry(p,
                       [](int folder, const char* name) { return ::mkdirat(folder, name, 0777); });
    });
    if (error == 0) {
        return Done(kErrorSuccess);
    }
    if (error == EEXIST) {
        return Done(kErrorAlreadyExists);
    }
    return Done(error == ENOENT ? kErrorPathNotFound : TranslateErrno(error));
}

ErrorCode RemoveDirectory(std::u16string_view path) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    ForgetKeptFolder(); // the folder may be the one kept
    ErrorCode result = kErrorSuccess;
    const int error = WithCaseLookup(hostPath, LastComponent::LookUp, [&](const std::string& p) {
        return AtEntry(p, [&](int folder, const char* name) {
            struct stat st;
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return -1;
            }
            if (S_ISLNK(st.st_mode)) {
                // A link to a folder goes like a folder; the folder it
                // points to stays.
                struct stat target;
                if (::fstatat(folder, name, &target, 0) != 0 || !S_ISDIR(target.st_mode)) {
                    result = kErrorDirectory;
                    return 0;
                }
                result = ::unlinkat(folder, name, 0) == 0 ? kErrorSuccess : TranslateErrno(errno);
                return 0;
            }
            if (!S_ISDIR(st.st_mode)) {
                result = kErrorDirectory;
                return 0;
            }
            if (::unlinkat(folder, name, AT_REMOVEDIR) != 0) {
                result = TranslateErrno(errno, ErrnoContext::Folder);
            }
            return 0;
        });
    });
    if (error != 0) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(result);
}

ErrorCode DeleteFile(std::u16string_view path, SpaceRelease release) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    ErrorCode result = kErrorSuccess;
    const int error = WithCaseLookup(hostPath, LastComponent::LookUp, [&](const std::string& p) {
        return AtEntry(p, [&](int folder, const char* name) {
            struct stat st;
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return -1;
            }
            if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) {
                result = kErrorAccessDenied;
                return 0;
            }
            // A handle without data access keeps the file's blocks after
            // the name is gone; closing it later frees them. Only the
            // last name frees anything.
            const int holder = release == SpaceRelease::Background && S_ISREG(st.st_mode) &&
                                       st.st_nlink == 1 && st.st_size > 0
                                   ? ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC)
                                   : -1;
            if (::unlinkat(folder, name, 0) != 0) {
                result = TranslateErrno(errno);
                if (holder >= 0) {
                    ::close(holder);
                }
                return 0;
            }
            CloseInBackground(holder);
            return 0;
        });
    });
    if (error != 0) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(result);
}

ErrorCode FlushFolderOf(std::u16string_view path) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    const std::size_t slash = hostPath.find_last_of('/');
    const std::string folder =
        slash == 0 || slash == std::string::npos ? std::string("/") : hostPath.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Done(TranslateErrno(errno, ErrnoContext::Folder));
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename stands all the same.
    return Done(result == 0 || error == EINVAL || error == EROFS ? kErrorSuccess
                                                                 : TranslateErrno(error));
}

ErrorCode MoveFile(std::u16string_view from, std::u16string_view to, MoveMode mode) {
    std::string hostFrom;
    std::string hostTo;
    if (ErrorCode error = MapPath(from, hostFrom)) {
        return Done(error);
    }
    if (ErrorCode error = MapPath(to, hostTo)) {
        return Done(error);
    }
    struct stat st;
    if (const int error =
            WithCaseLookup(hostFrom, LastComponent::LookUp, [&st](const std::string& p) {
                return AtEntry(p, [&st](int folder, const char* name) {
                    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW);
                });
            })) {
        return Done(TranslateMissing(error, hostFrom));
    }
    EntryFolder fromFolder;
    if (const int error = fromFolder.Open(hostFrom)) {
        return Done(TranslateErrno(error));
    }
    const unsigned renameFlags = mode == MoveMode::FailIfExists ? RENAME_NOREPLACE : 0;
    ErrorCode result = kErrorSuccess;
    const int error = WithCaseLookup(hostTo, LastComponent::AsWritten, [&](const std::string& p) {
        return AtEntry(p, [&](int folder, const char* name) {
            struct stat target;
            if (p != hostFrom && ::fstatat(folder, name, &target, AT_SYMLINK_NOFOLLOW) == 0) {
                if (mode == MoveMode::FailIfExists) {
                    result = kErrorAlreadyExists;
                    return 0;
                }
                if (S_ISDIR(target.st_mode) || IsReadOnlyFile(target)) {
                    result = kErrorAccessDenied;
                    return 0;
                }
            }
            if (::renameat2(fromFolder.Descriptor(), fromFolder.Name(), folder, name,
                            renameFlags) == 0) {
                return 0;
            }
            if (errno == EINVAL && renameFlags != 0) {
                // A file system without no-replace renames: the check above stands.
                return ::renameat(fromFolder.Descriptor(), fromFolder.Name(), folder, name);
            }
            return -1;
        });
    });
    if (error == 0) {
        return Done(result);
    }
    if (error == EEXIST) {
        return Done(kErrorAlreadyExists);
    }
    return Done(error == ENOENT ? kErrorPathNotFound : TranslateErrno(error));
}

ErrorCode SetSparse(File& file) {
    return Done(file.IsOpen() ? kErrorSuccess : kErrorInvalidHandle);
}

ErrorCode ZeroRange(File& file, std::int64_t offset, std::int64_t length) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    if (offset < 0 || length < 0) {
        return Done(kErrorInvalidParameter);
    }
    if (length == 0) {
        return Done(kErrorSuccess);
    }
    if (::fallocate(file.Descriptor(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset,
                    length) == 0) {
        return Done(kErrorSuccess);
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return Done(TranslateErrno(errno));
    }
    // No holes here: zeros are written over the part that lies inside the file.
    struct stat st;
    if (::fstat(file.Descriptor(), &st) != 0) {
        return Done(TranslateErrno(errno));
    }
    static const unsigned char zeros[65536] = {};
    std::int64_t position = offset;
    const std::int64_t end = std::min<std::int64_t>(offset + length, st.st_size);
    while (position < end) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::int64_t>(end - position, sizeof zeros));
        const ssize_t n = ::pwrite(file.Descriptor(), zeros, chunk, position);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Done(TranslateErrno(errno));
        }
        position += n;
    }
    return Done(kErrorSuccess);
}

ErrorCode QueryAllocatedRanges(File& file,
                               std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    ranges.clear();
    std::int64_t size = 0;
    if (ErrorCode error = file.GetSize(size)) {
        return Done(error);
    }
    const int fd = file.Descriptor();
    std::int64_t position = 0;
    while (position < size) {
        const off_t data = ::lseek(fd, position, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {
                break; // only a hole is left
            }
            if (errno == EINVAL || errno == EOPNOTSUPP) {
                ranges.clear();
                ranges.emplace_back(0, size); // the file system does not say
                return Done(kErrorSuccess);
            }
            return Done(TranslateErrno(errno));
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            hole = size;
        }
        ranges.emplace_back(data, hole - data);
        position = hole;
    }
    return Done(kErrorSuccess);
}

ErrorCode SetCompression(File& file, bool compressed) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    int inodeFlags = 0;
    if (::ioctl(file.Descriptor(), FS_IOC_GETFLAGS, &inodeFlags) != 0) {
        if (errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL) {
            // Nothing to undo where there is no compression at all.
            return Done(compressed ? kErrorNotSupported : kErrorSuccess);
        }
        return Done(TranslateErrno(errno));
    }
    const int wanted =
        compressed ? ((inodeFlags | FS_COMPR_FL) & ~FS_NOCOMP_FL) : (inodeFlags & ~FS_COMPR_FL);
    if (wanted == inodeFlags) {
        return Done(kErrorSuccess);
    }
    if (::ioctl(file.Descriptor(), FS_IOC_SETFLAGS, &wanted) != 0) {
        return Done(errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL
                        ? kErrorNotSupported
                        : TranslateErrno(errno));
    }
    // A file system that accepts the call but ignores the flag offers no compression.
    int check = 0;
    if (::ioctl(file.Descriptor(), FS_IOC_GETFLAGS, &check) == 0 &&
        ((check & FS_COMPR_FL) != 0) != compressed) {
        return Done(kErrorNotSupported);
    }
    return Done(kErrorSuccess);
}

ErrorCode GetCompression(File& file, bool& compressed) {
    compressed = false;
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    int inodeFlags = 0;
    if (::ioctl(file.Descriptor(), FS_IOC_GETFLAGS, &inodeFlags) != 0) {
        if (errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL) {
            return Done(kErrorSuccess); // never compressed where there is no compression
        }
        return Done(TranslateErrno(errno));
    }
    compressed = (inodeFlags & FS_COMPR_FL) != 0;
    return Done(kErrorSuccess);
}

ErrorCode ReadSymbolicLink(std::u16string_view path, std::string& hostTarget) {
    hostTarget.clear();
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    std::string buffer(4096, '\0');
    ssize_t length = -1;
    const int error = WithCaseLookup(hostPath, LastComponent::LookUp, [&](const std::string& p) {
        length = ::readlink(p.c_str(), buffer.data(), buffer.size());
        return length < 0 ? -1 : 0;
    });
    if (error == EINVAL) {
        return Done(kErrorNotAReparsePoint);
    }
    if (error != 0) {
        return Done(TranslateMissing(error, hostPath));
    }
    buffer.resize(static_cast<std::size_t>(length));
    hostTarget = std::move(buffer);
    return Done(kErrorSuccess);
}

ErrorCode CreateSymbolicLink(std::u16string_view path, std::string_view hostTarget) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    const std::string target(hostTarget);
    ErrorCode result = kErrorSuccess;
    const int error = WithCaseLookup(hostPath, LastComponent::AsWritten, [&](const std::string& p) {
        return AtEntry(p, [&](int folder, const char* name) {
            if (::symlinkat(target.c_str(), folder, name) == 0) {
                return 0;
            }
            if (errno != EEXIST) {
                return -1;
            }
            // Replace in one step, so the name never points nowhere.
            struct stat st;
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                result = kErrorAlreadyExists;
                return 0;
            }
            const std::string temporary =
                std::string(name) + ".bvlink-" + std::to_string(::getpid());
            if (::symlinkat(target.c_str(), folder, temporary.c_str()) != 0) {
                result = TranslateErrno(errno);
                return 0;
            }
            if (::renameat(folder, temporary.c_str(), folder, name) != 0) {
                result = TranslateErrno(errno);
                ::unlinkat(folder, temporary.c_str(), 0);
            }
            return 0;
        });
    });
    if (error != 0) {
        return Done(error == ENOENT ? kErrorPathNotFound : TranslateErrno(error));
    }
    return Done(result);
}

ErrorCode ReadSymbolicLink(const File& link, std::string& hostTarget) {
    hostTarget.clear();
    if (!link.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlinkat(link.Descriptor(), "", buffer.data(), buffer.size());
    if (length < 0) {
        return Done(errno == ENOENT || errno == EINVAL ? kErrorNotAReparsePoint
                                                       : TranslateErrno(errno));
    }
    buffer.resize(static_cast<std::size_t>(length));
    hostTarget = std::move(buffer);
    return Done(kErrorSuccess);
}

ErrorCode ReplaceBySymbolicLink(File& file, std::string_view hostTarget) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    const std::string hostPath = file.HostPath();
    struct stat st;
    if (::fstat(file.Descriptor(), &st) != 0) {
        return Done(TranslateErrno(errno));
    }
    const std::string target(hostTarget);
    ErrorCode result = kErrorSuccess;
    const int error = AtEntry(hostPath, [&](int folder, const char* name) {
        const std::string temporary = std::string(name) + ".bvlink-" + std::to_string(::getpid());
        if (::symlinkat(target.c_str(), folder, temporary.c_str()) != 0) {
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            // Only an empty folder gives way; rmdir refuses any other.
            if (::unlinkat(folder, name, AT_REMOVEDIR) != 0) {
                result = TranslateErrno(errno, ErrnoContext::Folder);
                ::unlinkat(folder, temporary.c_str(), 0);
                return 0;
            }
        }
        if (::renameat(folder, temporary.c_str(), folder, name) != 0) {
            result = TranslateErrno(errno);
            ::unlinkat(folder, temporary.c_str(), 0);
        }
        return 0;
    });
    if (error != 0 || result != kErrorSuccess) {
        return Done(error != 0 ? TranslateErrno(errno) : result);
    }
    file.Close();
    File link;
    const ErrorCode openError = link.Open(FromHostPath(hostPath), Access::Attributes,
                                          Disposition::OpenExisting, kFlagOpenReparsePoint);
    if (openError == kErrorSuccess) {
        file = std::move(link);
    }
    return Done(openError);
}

ErrorCode SetEncryption(std::u16string_view path, bool encrypted) {
    std::uint32_t attributes = 0;
    if (ErrorCode error = GetFileAttributes(path, attributes)) {
        return Done(error);
    }
    if (((attributes & kAttrEncrypted) != 0) == encrypted) {
        return Done(kErrorSuccess);
    }
    return Done(kErrorCallNotImplemented);
}

ErrorCode CopySecurity(std::u16string_view templatePath, std::u16string_view path) {
    std::string hostTemplate;
    std::string hostPath;
    if (ErrorCode error = MapPath(templatePath, hostTemplate)) {
        return Done(error);
    }
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    ResolveCase(hostTemplate, LastComponent::LookUp);
    ResolveCase(hostPath, LastComponent::LookUp);
    struct stat source;
    if (::stat(hostTemplate.c_str(), &source) != 0) {
        return Done(TranslateMissing(errno, hostTemplate));
    }
    ErrorCode result = kErrorSuccess;
    const int error = AtEntry(hostPath, [&](int folder, const char* name) {
        struct stat st;
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return -1;
        }
        // Ownership needs privileges the process may lack; that is not an error.
        if (::fchownat(folder, name, source.st_uid, source.st_gid, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno != EPERM) {
            result = TranslateErrno(errno);
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            return 0; // a link has no permissions of its own
        }
        if (::fchmodat(folder, name, source.st_mode & 07777,
                       folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
            result = TranslateErrno(errno);
            return 0;
        }
        for (const char* list : {"system.posix_acl_access", "system.posix_acl_default"}) {
            char value[4096];
            const ssize_t length = ::getxattr(hostTemplate.c_str(), list, value, sizeof value);
            if (length >= 0) {
                SetAttributeAt(folder, name, list, value, static_cast<std::size_t>(length));
            }
        }
        return 0;
    });
    if (error != 0) {
        return Done(TranslateMissing(errno, hostPath));
    }
    if (result != kErrorSuccess) {
        return Done(result);
    }
    return Done(kErrorSuccess);
}

namespace {

constexpr char kPartialMarkName[] = "user.brevanolith.partial";

bool IsNoAttributeSupport(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

// Names the program keeps for itself: they describe the copy, not the file.
bool IsProgramAttribute(std::string_view name) {
    return name == kDosAttributeName || name.starts_with("user.brevanolith.");
}

} // namespace

ErrorCode MarkAsPartial(File& file) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    if (::fsetxattr(file.Descriptor(), kPartialMarkName, "1", 1, 0) != 0) {
        return Done(IsNoAttributeSupport(errno) ? kErrorNotSupported : TranslateErrno(errno));
    }
    return Done(kErrorSuccess);
}

ErrorCode UnmarkPartial(File& file) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    if (::fremovexattr(file.Descriptor(), kPartialMarkName) != 0 && errno != ENODATA) {
        return Done(TranslateErrno(errno));
    }
    return Done(kErrorSuccess);
}

bool IsMarkedPartial(std::u16string_view path) {
    std::string hostPath;
    if (MapPath(path, hostPath) != kErrorSuccess) {
        return false;
    }
    char value[8];
    return ::lgetxattr(hostPath.c_str(), kPartialMarkName, value, sizeof value) >= 0;
}

ErrorCode CopyUserAttributes(const File& source, File& target) {
    if (!source.IsOpen() || !target.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    std::string names(1024, '\0');
    ssize_t length = ::flistxattr(source.Descriptor(), names.data(), names.size());
    while (length < 0 && errno == ERANGE) {
        length = ::flistxattr(source.Descriptor(), nullptr, 0);
        if (length >= 0) {
            names.resize(static_cast<std::size_t>(length));
            length = ::flistxattr(source.Descriptor(), names.data(), names.size());
        }
    }
    if (length <= 0) {
        // Nothing to copy, or a source that keeps none.
        return Done(length == 0 || IsNoAttributeSupport(errno) ? kErrorSuccess
                                                               : TranslateErrno(errno));
    }
    names.resize(static_cast<std::size_t>(length));
    std::string value;
    for (std::size_t start = 0; start < names.size();) {
        const char* name = names.c_str() + start;
        const std::string_view view(name);
        start += view.size() + 1;
        if (!view.starts_with("user.") || IsProgramAttribute(view)) {
            continue;
        }
        value.resize(256);
        ssize_t size = ::fgetxattr(source.Descriptor(), name, value.data(), value.size());
        while (size < 0 && errno == ERANGE) {
            size = ::fgetxattr(source.Descriptor(), name, nullptr, 0);
            if (size >= 0) {
                value.resize(static_cast<std::size_t>(size));
                size = ::fgetxattr(source.Descriptor(), name, value.data(), value.size());
            }
        }
        if (size < 0) {
            continue; // gone meanwhile
        }
        if (::fsetxattr(target.Descriptor(), name, value.data(), static_cast<std::size_t>(size),
                        0) != 0) {
            if (IsNoAttributeSupport(errno)) {
                return Done(kErrorSuccess); // the target's file system keeps none
            }
            return Done(errno == ENOSPC || errno == E2BIG ? kErrorDiskFull : TranslateErrno(errno));
        }
    }
    return Done(kErrorSuccess);
}

} // namespace platform
