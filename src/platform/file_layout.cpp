// The layout of an open file's data: holes, allocated ranges, compression.
#include "platform/file.h"
#include "platform/file_detail.h"

#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

using namespace file_detail;

// ZeroRange punches holes without any earlier step, so marking a file sparse here only checks that
// the handle is open and sets nothing on the file.
ErrorCode SetSparse(File& file) {
    return Done(file.IsOpen() ? kErrorSuccess : kErrorInvalidHandle);
}

// Zeroes the bytes from offset up to offset+length without changing the file's size. A zero length
// succeeds at once, before any system call.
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
    // FALLOC_FL_KEEP_SIZE means a range that reaches past the end neither grows the file nor
    // allocates anything there.
    if (::fallocate(file.Descriptor(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset,
                    length) == 0) {
        return Done(kErrorSuccess);
    }
    // Only a file system that cannot punch holes falls back to writing zeros; any other failure of
    // the punch is returned as it is.
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return Done(TranslateErrno(errno));
    }
    // No holes here: zeros are written over the part that lies inside the file.
    struct stat st;
    if (::fstat(file.Descriptor(), &st) != 0) {
        return Done(TranslateErrno(errno));
    }
    // One static block of 64 KiB of zeros serves every chunk, so the loop allocates nothing.
    static const unsigned char zeros[65536] = {};
    std::int64_t position = offset;
    // The end is clamped to the current size, just as the punch keeps the size. Example: offset
    // 100 and length 1000 in a 600-byte file write zeros over bytes 100 to 599 only.
    const std::int64_t end = std::min<std::int64_t>(offset + length, st.st_size);
    while (position < end) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::int64_t>(end - position, sizeof zeros));
        const ssize_t n = ::pwrite(file.Descriptor(), zeros, chunk, position);
        if (n < 0) {
            if (errno == EINTR) {
                // An interrupted write is tried again at the same position.
                continue;
            }
            return Done(TranslateErrno(errno));
        }
        // A short write advances the position by the bytes written, and the loop goes on from
        // there.
        position += n;
    }
    return Done(kErrorSuccess);
}

// Fills ranges with (offset, length) pairs of the file's data in ascending order. SEEK_DATA finds
// where data starts and SEEK_HOLE where it ends, up to the size from GetSize. The lseek calls also
// move the descriptor's file offset.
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
            // ENXIO means there is no data at or after position.
            if (errno == ENXIO) {
                break; // only a hole is left
            }
            // A file system that cannot report holes gets the whole file as one range; for
            // example, a 5000-byte file yields (0, 5000).
            if (errno == EINVAL || errno == EOPNOTSUPP) {
                ranges.clear();
                ranges.emplace_back(0, size); // the file system does not say
                return Done(kErrorSuccess);
            }
            return Done(TranslateErrno(errno));
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            // If the end of the data cannot be found, the data is taken to run to the size.
            hole = size;
        }
        ranges.emplace_back(data, hole - data);
        // The next search starts at the hole, so each range is reported once and the loop always
        // moves forward.
        position = hole;
    }
    return Done(kErrorSuccess);
}

// Reads the inode flags, then sets or clears FS_COMPR_FL, then reads the flags back to see whether
// the change held.
ErrorCode SetCompression(File& file, bool compressed) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    int inodeFlags = 0;
    if (::ioctl(file.Descriptor(), FS_IOC_GETFLAGS, &inodeFlags) != 0) {
        // These errnos mean the file system has no inode flags at all.
        if (errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL) {
            // Nothing to undo where there is no compression at all.
            return Done(compressed ? kErrorNotSupported : kErrorSuccess);
        }
        return Done(TranslateErrno(errno));
    }
    // Turning compression on also clears FS_NOCOMP_FL, since that flag asks for no compression.
    // Turning it off clears only FS_COMPR_FL.
    const int wanted =
        compressed ? ((inodeFlags | FS_COMPR_FL) & ~FS_NOCOMP_FL) : (inodeFlags & ~FS_COMPR_FL);
    // When the flags already match, FS_IOC_SETFLAGS is not called, so a no-op succeeds even where
    // setting flags is refused.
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
    // If reading the flags back fails, the earlier success stands.
    if (::ioctl(file.Descriptor(), FS_IOC_GETFLAGS, &check) == 0 &&
        ((check & FS_COMPR_FL) != 0) != compressed) {
        return Done(kErrorNotSupported);
    }
    return Done(kErrorSuccess);
}

// compressed is set to false first, so it reads false after every failure.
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

} // namespace platform
