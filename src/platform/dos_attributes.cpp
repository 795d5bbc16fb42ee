/*
 * Translates between the host's file state and Windows-style attribute bits. ComposeAttributes
 * derives bits from statx (type, the owner's write bit, a dot name, sparse allocation,
 * compression, encryption), adding bits kept as hex text in the kDosAttributeName extended
 * attribute. A cleared archive bit is believed only while a stamp in kArchiveStampName, holding
 * the write time, size and change time taken when it was cleared, still matches the file.
 * StoreAttributesAt goes the other way: it sets a file's owner write bit around StoreBits, which
 * records only what the host cannot say by itself and removes both records when nothing is needed.
 */
#include "platform/dos_attributes.h"

#include "platform/confined.h"
#include "platform/file.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// Bits kept in user.DOSATTRIB.
constexpr std::uint32_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive | kAttrTemporary |
                                      kAttrOffline | kAttrNotContentIndexed;

// Our own change of the extended attributes moves the change time too; the
// record is taken just before it, and a change time more than this much later
// is somebody else's change. Writing the record is retried until it fits.
constexpr std::int64_t kChangeTimeSlackNs = 100'000'000;

// For example, 2 s and 5 ns give 2000000005.
std::int64_t Nanoseconds(const statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// ".profile" counts, while ".", ".." and the empty name do not.
bool IsDotName(std::string_view name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// With a recorded change time of 1000000000 ns, a current one of 1050000000 still matches, but
// 1200000000 fails and the archive bit reads as set.
bool ArchiveRecordMatches(const struct statx& st, const StoredAttributes& stored) {
    return stored.stampPresent && stored.stampWriteTime == Nanoseconds(st.stx_mtime) &&
           stored.stampSize == static_cast<std::int64_t>(st.stx_size) &&
           Nanoseconds(st.stx_ctime) <= stored.stampChangeTime + kChangeTimeSlackNs;
}

ErrorCode RemoveStored(int folder, const char* name) {
    // ENODATA (no such record) and ENOTSUP (no extended attributes here) both count as already
    // removed.
    for (const char* attribute : {kDosAttributeName, kArchiveStampName}) {
        if (RemoveAttributeAt(folder, name, attribute) != 0 && errno != ENODATA &&
            errno != ENOTSUP) {
            return TranslateErrno(errno);
        }
    }
    return kErrorSuccess;
}

} // namespace

int StatEntry(int dirfd, const char* name, bool followLinks, struct statx& st) {
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE |
                          STATX_BLOCKS | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME |
                          STATX_MNT_ID | STATX_UID | STATX_GID;
    // An empty name with AT_EMPTY_PATH makes statx describe dirfd itself.
    const int flags = (followLinks ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT |
                      (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    // The result is 0 or an errno value, never -1.
    return ::statx(dirfd, name, flags, mask, &st) == 0 ? 0 : errno;
}

StoredAttributes ReadStoredAttributes(int dirfd, const char* name) {
    StoredAttributes stored;
    char buffer[256];
    // One byte is kept back for the terminator written below.
    const std::ptrdiff_t length =
        GetAttributeAt(dirfd, name, kDosAttributeName, buffer, sizeof buffer - 1);
    // A failed read (negative length) or a value not starting with "0x" or "0X" reads as no
    // record; "0x22" gives bits 0x22, and a bare "0x" gives 0.
    if (length < 2 || buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X')) {
        return stored;
    }
    buffer[length] = '\0';
    stored.present = true;
    stored.bits = static_cast<std::uint32_t>(std::strtoul(buffer + 2, nullptr, 16));
    // The stamp is read only when the stored archive bit is clear, the only case that needs it.
    if ((stored.bits & kAttrArchive) == 0) {
        const std::ptrdiff_t stampLength =
            GetAttributeAt(dirfd, name, kArchiveStampName, buffer, sizeof buffer - 1);
        if (stampLength > 0) {
            buffer[stampLength] = '\0';
            long long writeTime = 0;
            long long size = 0;
            long long changeTime = 0;
            // Anything but "1" followed by three integers leaves stampPresent false, and the
            // archive bit then reads as set.
            if (std::sscanf(buffer, "1 %lld %lld %lld", &writeTime, &size, &changeTime) == 3) {
                stored.stampPresent = true;
                stored.stampWriteTime = writeTime;
                stored.stampSize = size;
                stored.stampChangeTime = changeTime;
            }
        }
    }
    return stored;
}

std::uint32_t ComposeAttributes(const struct statx& st, std::string_view name,
                                const StoredAttributes& stored) {
    std::uint32_t attributes = 0;
    const unsigned type = st.stx_mode & S_IFMT;
    // A folder's read-only bit comes from its record, since StoreAttributesAt never changes a
    // folder's mode.
    if (type == S_IFDIR) {
        attributes |= kAttrDirectory;
        if (stored.present) {
            attributes |= stored.bits & (kStoredBits | kAttrReadOnly);
        }
    } else if (type == S_IFLNK) {
        // A link takes no stored bits; only the bits checked after this branch can be added.
        attributes |= kAttrReparsePoint;
    } else {
        // Pipes, device nodes and sockets all read as devices.
        if (type != S_IFREG) {
            attributes |= kAttrDevice;
        }
        // For files, read-only follows the owner's write bit, never the record.
        if ((st.stx_mode & S_IWUSR) == 0) {
            attributes |= kAttrReadOnly;
        }
        if (stored.present) {
            attributes |= stored.bits & kStoredBits;
        }
        // The archive bit stays clear only when a record clears it and its stamp still fits the
        // file.
        if (!stored.present || (stored.bits & kAttrArchive) != 0 ||
            !ArchiveRecordMatches(st, stored)) {
            attributes |= kAttrArchive;
        }
        // Fewer allocated 512-byte blocks than bytes means holes: 1 MiB in 100 blocks (51200
        // bytes) is sparse. Compressed files are left out because compression also shrinks the
        // allocation.
        if (type == S_IFREG && (st.stx_mask & STATX_BLOCKS) != 0 && st.stx_size > 0 &&
            st.stx_blocks * 512 < st.stx_size && (st.stx_attributes & STATX_ATTR_COMPRESSED) == 0) {
            attributes |= kAttrSparseFile;
        }
    }
    if (IsDotName(name)) {
        attributes |= kAttrHidden;
    }
    if ((st.stx_attributes_mask & STATX_ATTR_COMPRESSED) != 0 &&
        (st.stx_attributes & STATX_ATTR_COMPRESSED) != 0) {
        attributes |= kAttrCompressed;
    }
    if ((st.stx_attributes_mask & STATX_ATTR_ENCRYPTED) != 0 &&
        (st.stx_attributes & STATX_ATTR_ENCRYPTED) != 0) {
        attributes |= kAttrEncrypted;
    }
    // An entry with no bit at all reads as kAttrNormal.
    if (attributes == 0) {
        attributes = kAttrNormal;
    }
    return attributes;
}

namespace {

// The entry is name in folder (as for the *at calls).
ErrorCode StoreBits(int folder, const char* entry, std::uint32_t attributes, bool isFolder) {
    std::uint32_t bits = attributes & (kStoredBits | (isFolder ? kAttrReadOnly : 0));
    const std::string_view path(entry);
    // entry may hold "/"; when it does not, rfind gives npos and npos + 1 wraps to 0, the whole
    // string.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    // What the host says by itself needs no record: a dot name is hidden, and
    // a file without a record has its archive bit.
    std::uint32_t needed = bits;
    if (IsDotName(name)) {
        needed &= ~kAttrHidden;
    }
    if (!isFolder) {
        // A set archive bit leaves needed without it, while a cleared one adds it, so a cleared
        // bit alone keeps the record.
        needed ^= kAttrArchive; // a cleared archive bit is what needs the record
    }
    // Nothing differs from what the host implies, so both records are removed.
    if (needed == 0) {
        return RemoveStored(folder, entry);
    }
    char value[32];
    const int valueLength = std::snprintf(value, sizeof value, "0x%x", bits);
    const bool stamp = !isFolder && (bits & kAttrArchive) == 0;
    // before is taken just ahead of each write, so the stamp describes the file as it was when the
    // bit was cleared.
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct statx before;
        if (const int error = StatEntry(folder, entry, false, before)) {
            return TranslateErrno(error);
        }
        if (SetAttributeAt(folder, entry, kDosAttributeName, value,
                           static_cast<std::size_t>(valueLength)) != 0) {
            const int error = errno;
            if (error == ENOTSUP || error == EPERM) {
                // No place for the bits: only a cleared archive bit may be
                // lost, since it then reads as set and nothing is missed.
                return (needed & ~kAttrArchive) == 0 ? kErrorSuccess : kErrorNotSupported;
            }
            return TranslateErrno(error);
        }
        // With the archive bit set, an old stamp is removed so it cannot match later.
        if (!stamp) {
            if (RemoveAttributeAt(folder, entry, kArchiveStampName) != 0 && errno != ENODATA) {
                return TranslateErrno(errno);
            }
            return kErrorSuccess;
        }
        char record[96];
        const int recordLength =
            std::snprintf(record, sizeof record, "1 %" PRId64 " %" PRId64 " %" PRId64,
                          Nanoseconds(before.stx_mtime), static_cast<std::int64_t>(before.stx_size),
                          Nanoseconds(before.stx_ctime));
        if (SetAttributeAt(folder, entry, kArchiveStampName, record,
                           static_cast<std::size_t>(recordLength)) != 0) {
            return TranslateErrno(errno);
        }
        struct statx after;
        if (const int error = StatEntry(folder, entry, false, after)) {
            return TranslateErrno(error);
        }
        // Writing the records moves the change time, hence the slack; any other change to the
        // write time or size means someone else wrote meanwhile, and the loop stamps again.
        if (Nanoseconds(after.stx_ctime) <= Nanoseconds(before.stx_ctime) + kChangeTimeSlackNs &&
            Nanoseconds(after.stx_mtime) == Nanoseconds(before.stx_mtime) &&
            after.stx_size == before.stx_size) {
            return kErrorSuccess;
        }
    }
    // The file keeps changing under us: leave the archive bit set.
    return kErrorSuccess;
}

} // namespace

int StoreAttributesAt(int folder, const char* name, std::uint32_t attributes, ErrorCode& result) {
    result = kErrorSuccess;
    struct statx st;
    // Only a failed stat returns -1 with errno; every later failure returns 0 with result set.
    if (const int statError = StatEntry(folder, name, false, st)) {
        errno = statError;
        return -1;
    }
    const unsigned type = st.stx_mode & S_IFMT;
    if (type == S_IFLNK) {
        return 0; // a link has no attributes of its own here
    }
    const bool isFolder = type == S_IFDIR;
    // With a real folder descriptor the mode change does not follow a link; with AT_FDCWD no flag
    // is passed.
    const int modeFlags = folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW;
    // The owner needs write permission to change extended attributes, so
    // read-only is cleared before them and set after them.
    const mode_t mode = st.stx_mode & 07777;
    const bool readOnly = (attributes & kAttrReadOnly) != 0;
    // Read-only removes every write bit, while writable adds only the owner's: 0644 becomes 0444,
    // and 0444 becomes 0644.
    const mode_t wanted = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    // A folder's mode is never changed; its read-only bit goes into the record.
    const bool changeMode = !isFolder && wanted != mode;
    // Write permission is added before the records are written, so StoreBits has the access it
    // needs.
    if (changeMode && !readOnly && ::fchmodat(folder, name, wanted, modeFlags) != 0) {
        result = TranslateErrno(errno);
        return 0;
    }
    if ((result = StoreBits(folder, name, attributes, isFolder)) != kErrorSuccess) {
        return 0;
    }
    // Write permission is removed only after the records are written, since they cannot be changed
    // once it is gone.
    if (changeMode && readOnly && ::fchmodat(folder, name, wanted, modeFlags) != 0) {
        result = TranslateErrno(errno);
    }
    return 0;
}

} // namespace platform
