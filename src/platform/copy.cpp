/*
 * Moves file data and times with Linux calls: a reflink through the FICLONE ioctl, loops over
 * copy_file_range, pwrite and ftruncate, nanosecond times read and set by handle or by path, and
 * mknodat for pipes and device nodes. Each exit passes its code through Done, and host errors
 * become program codes through TranslateErrno. Answers meaning the kernel does not offer an
 * operation for a pair of files become kErrorNotSupported, so the copier can fall back to reading
 * and writing. ENOSPC and EDQUOT become kErrorDiskFull.
 */
#include "platform/copy.h"

#include "platform/confined.h"
#include "platform/drives.h"
#include "platform/file_detail.h"
#include "platform/space_release.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using file_detail::Done;
using file_detail::MapPaths;
using file_detail::OnMappedEntry;

namespace {

// The answers that mean "this pair of files cannot do that here".
bool IsNotOffered(int error) {
    // These are the ways FICLONE and copy_file_range refuse a pair of files, as opposed to failing
    // on the data, so the caller takes them as a reason to use a buffered copy.
    return error == EXDEV || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL ||
           error == ENOTTY || error == ETXTBSY || error == EBADF;
}

// Only access and modification times are carried; change and birth times are left out.
ExactFileTimes FromStat(const struct stat& st) {
    ExactFileTimes times;
    times.accessSeconds = st.st_atim.tv_sec;
    times.accessNanoseconds = st.st_atim.tv_nsec;
    times.writeSeconds = st.st_mtim.tv_sec;
    times.writeNanoseconds = st.st_mtim.tv_nsec;
    return times;
}

// A quota limit is reported the same as a full volume.
bool IsFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// The entry itself (a link is not followed), reached beneath a confined root
// without passing a link on the way. 0 or errno; hostPath becomes the path
// as found.
int StatSourceEntry(std::string& hostPath, struct stat& st) {
    return WithCaseLookup(hostPath, LastComponent::LookUp, [&st](const std::string& p) {
        return AtEntry(
            p,
            [&st](int folder, const char* name) {
                // AT_SYMLINK_NOFOLLOW makes a link report its own type and times, not those of its
                // target.
                return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW);
            },
            Confines::Reading);
    });
}

} // namespace

ErrorCode CloneFileData(File& source, File& target) {
    if (!source.IsOpen() || !target.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    // FICLONE is issued on the target and given the source descriptor, and covers the whole file
    // at once.
    if (::ioctl(target.Descriptor(), FICLONE, source.Descriptor()) == 0) {
        return Done(kErrorSuccess);
    }
    const int error = errno;
    // EPERM counts as a refusal here only, not in CopyFileRange, so a clone refused this way sends
    // the caller to the slower copy instead of failing it.
    return Done(IsNotOffered(error) || error == EPERM ? kErrorNotSupported : TranslateErrno(error));
}

ErrorCode CopyFileRange(File& source, File& target, std::int64_t offset, std::int64_t length,
                        std::int64_t& copied) {
    copied = 0;
    if (!source.IsOpen() || !target.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    bool retried = false;
    // in and out are rebuilt from offset + copied on each pass, so a short transfer resumes in
    // place: with offset 4096 and length 10000, a first call that moves 6000 bytes makes the next
    // one start at 10096 for 4000.
    while (copied < length) {
        loff_t in = offset + copied;
        loff_t out = in;
        const ssize_t n = ::copy_file_range(source.Descriptor(), &in, target.Descriptor(), &out,
                                            static_cast<std::size_t>(length - copied), 0);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            // Once bytes have moved, the same answer is returned as an error, so the caller is not
            // sent back to a buffered copy of a range that is partly written.
            if (IsNotOffered(error) && copied == 0) {
                return Done(kErrorNotSupported);
            }
            // retried starts false once for the whole range, so what RetryWhenFull records in it
            // carries across passes.
            if (RetryWhenFull(error, retried)) {
                continue;
            }
            return Done(IsFull(error) ? kErrorDiskFull : TranslateErrno(error));
        }
        // Leaving the loop here still returns success, with copied below length.
        if (n == 0) {
            break; // the source ends here
        }
        copied += n;
    }
    return Done(kErrorSuccess);
}

ErrorCode GetExactTimes(const File& file, ExactFileTimes& times) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    // Times recorded when the file was opened are used when present, so no new fstat is needed.
    if (const File::StateAtOpen* state = file.KnownState()) {
        times.accessSeconds = state->accessSeconds;
        times.accessNanoseconds = state->accessNanoseconds;
        times.writeSeconds = state->writeSeconds;
        times.writeNanoseconds = state->writeNanoseconds;
        return Done(kErrorSuccess);
    }
    struct stat st;
    if (::fstat(file.Descriptor(), &st) != 0) {
        return Done(TranslateErrno(errno));
    }
    times = FromStat(st);
    return Done(kErrorSuccess);
}

ErrorCode SetExactTimes(File& file, const ExactFileTimes& times) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    return file.SetHostTimes(times.accessSeconds, times.accessNanoseconds, times.writeSeconds,
                             times.writeNanoseconds);
}

// The by-path calls try the path as written first: a look without regard to
// case costs a walk of each folder, and most paths exist as written.
ErrorCode GetExactTimes(std::u16string_view path, ExactFileTimes& times) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    struct stat st;
    if (const int error = StatSourceEntry(hostPath, st)) {
        return Done(TranslateErrno(error));
    }
    times = FromStat(st);
    return Done(kErrorSuccess);
}

ErrorCode SetExactTimes(std::u16string_view path, const ExactFileTimes& times) {
    // utimensat takes the access time first and the modification time second.
    const timespec stamps[2] = {{static_cast<time_t>(times.accessSeconds), times.accessNanoseconds},
                                {static_cast<time_t>(times.writeSeconds), times.writeNanoseconds}};
    std::string hostPath;
    int error = 0;
    if (const ErrorCode mapError = OnMappedEntry(
            path, LastComponent::LookUp, hostPath, error, [&stamps](int folder, const char* name) {
                // The times land on a link itself, never on what it points to.
                return ::utimensat(folder, name, stamps, AT_SYMLINK_NOFOLLOW);
            })) {
        return Done(mapError);
    }
    // A failure to map or reach the path wins over the error from utimensat.
    return Done(error != 0 ? TranslateErrno(error) : kErrorSuccess);
}

ErrorCode CreateSpecialLike(std::u16string_view source, std::u16string_view target) {
    std::string sourcePath;
    std::string targetPath;
    if (const ErrorCode error = MapPaths(source, sourcePath, target, targetPath)) {
        return Done(error);
    }
    struct stat st;
    if (const int error = StatSourceEntry(sourcePath, st)) {
        return Done(TranslateErrno(error));
    }
    const mode_t type = st.st_mode & S_IFMT;
    // Regular files, folders, links and sockets all end here.
    if (type != S_IFIFO && type != S_IFCHR && type != S_IFBLK) {
        return Done(kErrorNotSupported);
    }
    // Private until the caller gives it the source's security.
    const mode_t mode = type | 0600;
    // A pipe has no device number; character and block devices copy the source's.
    const dev_t device = type == S_IFIFO ? 0 : st.st_rdev;
    ErrorCode result = kErrorSuccess;
    // A return of -1 leaves errno for the translation after AtEntry returns; failures while
    // replacing go into result instead, and the callback reports 0.
    const int failed = AtEntry(targetPath, [&](int folder, const char* name) {
        if (::mknodat(folder, name, mode, device) == 0) {
            return 0;
        }
        if (errno != EEXIST) {
            return -1;
        }
        // The copy of something else before: replaced, as a file would be.
        if (::unlinkat(folder, name, 0) != 0 || ::mknodat(folder, name, mode, device) != 0) {
            result = TranslateErrno(errno);
        }
        return 0;
    });
    return Done(failed != 0 ? TranslateErrno(errno) : result);
}

ErrorCode WriteAt(File& file, const void* buffer, std::uint32_t count, std::int64_t offset,
                  std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    bool retried = false;
    // pwrite may write less than asked, so the loop goes on from offset + bytesWritten until count
    // bytes are in.
    while (bytesWritten < count) {
        const ssize_t n = ::pwrite(file.Descriptor(), in + bytesWritten, count - bytesWritten,
                                   offset + bytesWritten);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR || RetryWhenFull(error, retried)) {
                continue;
            }
            return Done(IsFull(error) ? kErrorDiskFull : TranslateErrno(error));
        }
        // n is at most count - bytesWritten here, so the cast cannot overflow.
        bytesWritten += static_cast<std::uint32_t>(n);
    }
    return Done(kErrorSuccess);
}

ErrorCode SetFileSize(File& file, std::int64_t size) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    bool retried = false;
    // EINTR and a full volume that RetryWhenFull accepts both try the same size again.
    while (::ftruncate(file.Descriptor(), size) != 0) {
        const int error = errno;
        if (error == EINTR || RetryWhenFull(error, retried)) {
            continue;
        }
        return Done(IsFull(error) ? kErrorDiskFull : TranslateErrno(error));
    }
    return Done(kErrorSuccess);
}

} // namespace platform
