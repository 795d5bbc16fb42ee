/*
 * Describes folder entries by mapping each path to a host path and reading its statx record, which
 * Describe turns into FindData: attributes, times, reparse tag, security fields and file identity.
 * DirectoryReader must be opened before Next is called. It then reads raw getdents64 records in
 * batches into its buffer and describes them one per Next call, skipping "." and "..". GetFindData
 * and GetExactFindData describe a single entry, KindOfEntry gives only its kind, and FolderKinds
 * lists a folder once into a sorted table that answers kind queries for its entries. Each
 * ErrorCode returned passes through Done, which also stores it as the last error.
 */
#include "platform/find.h"

#include "platform/confined.h"
#include "platform/dos_attributes.h"
#include "platform/drives.h"
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

// 256 KiB per getdents64 call; a larger folder takes several Fill calls.
constexpr std::size_t kDirectoryBufferSize = 256 * 1024;

// Layout of the records getdents64 writes. d_reclen is the distance to the next record, padding
// included, so the walks advance by it rather than by the name's length.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Stores the code as the last error and returns it, so every early return sets it as well.
ErrorCode Done(ErrorCode code) {
    SetLastError(code);
    return code;
}

FileTime FromStatx(const statx_timestamp& t) {
    return FileTimeFromUnix(static_cast<std::int64_t>(t.tv_sec), t.tv_nsec);
}

// Uses the birth time when the file system reports a nonzero one, else the earlier of modification
// and status change: mtime 100 s with ctime 90 s gives 90 s.
FileTime CreationTimeOf(const struct statx& st) {
    if ((st.stx_mask & STATX_BTIME) != 0 && st.stx_btime.tv_sec != 0) {
        return FromStatx(st.stx_btime);
    }
    const FileTime write = FromStatx(st.stx_mtime);
    const FileTime change = FromStatx(st.stx_ctime);
    return write < change ? write : change;
}

// Major in the high 32 bits, minor in the low ones: major 8, minor 1 gives 0x800000001. device_
// and volumeSerial are both built this way, so they compare directly.
std::uint64_t DeviceOf(const struct statx& st) {
    return (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
}

// Whether the file system keeps a file's number for as long as the file
// lives. A user-space file system and an SMB mount may number a file anew
// whenever the kernel has forgotten it.
bool KeepsFileNumbers(int fd) {
    constexpr long kSmbMagic = 0xFF534D42;
    constexpr long kSmb2Magic = 0xFE534D42;
    struct statfs fs {};
    // When fstatfs fails, numbers are taken not to last, so the listing leaves identity at 0.
    if (::fstatfs(fd, &fs) != 0) {
        return false;
    }
    const long type = static_cast<long>(fs.f_type);
    return type != static_cast<long>(FUSE_SUPER_MAGIC) && type != kSmbMagic && type != kSmb2Magic;
}

// Fills data from the entry's statx record. isMountPoint: another file
// system is mounted on this folder. identity: the entry's number lasts.
void Describe(const struct statx& st, std::string_view hostName, const StoredAttributes& stored,
              bool isMountPoint, bool linkToFolder, bool identity, FindData& data) {
    data.attributes = ComposeAttributes(st, hostName, stored);
    data.reparseTag = 0;
    const unsigned type = st.stx_mode & S_IFMT;
    if (type == S_IFLNK) {
        data.reparseTag = kReparseTagSymlink;
        // Only the directory bit shows where the link points; the link itself is still what is
        // described.
        if (linkToFolder) {
            data.attributes |= kAttrDirectory;
        }
    } else if (isMountPoint && type == S_IFDIR) {
        data.reparseTag = kReparseTagMountPoint;
        data.attributes |= kAttrReparsePoint;
    }
    data.creationTime = CreationTimeOf(st);
    data.lastAccessTime = FromStatx(st.stx_atime);
    data.lastWriteTime = FromStatx(st.stx_mtime);
    // Folders, links and other kinds report size 0.
    data.size = type == S_IFREG ? static_cast<std::int64_t>(st.stx_size) : 0;
    constexpr unsigned kSecurityMask =
        STATX_UID | STATX_GID | STATX_MODE | STATX_TYPE | STATX_CTIME;
    // Owner, group, mode and change time are all set or all zeroed, so a partly filled record
    // never gives a mixed set; mode 0 then means unknown.
    const bool securityKnown = (st.stx_mask & kSecurityMask) == kSecurityMask;
    data.owner = securityKnown ? st.stx_uid : 0;
    data.group = securityKnown ? st.stx_gid : 0;
    data.mode = securityKnown ? st.stx_mode : 0;
    data.changeTime = securityKnown ? FromStatx(st.stx_ctime) : 0;
    // Identity needs both the caller's word that numbers last and an inode number in the record.
    const bool identityKnown = identity && (st.stx_mask & STATX_INO) != 0;
    data.volumeSerial = identityKnown ? DeviceOf(st) : 0;
    data.fileIndex = identityKnown ? st.stx_ino : 0;
}

bool PointsToFolder(int dirfd, const char* name) {
    struct stat st;
    // Flags 0 follow the link, so a broken link or a link to a file gives false.
    return ::fstatat(dirfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Opens a folder to list it; beneath a confined root a link in its place is
// not followed.
int OpenFolderToList(const std::string& hostPath, int& fd) {
    return AtEntry(
        hostPath,
        [&fd](int parent, const char* name) {
            // AtEntry passes AT_FDCWD when no confined root applies. Otherwise O_NOFOLLOW makes a
            // link standing in the folder's place fail to open.
            const bool confined = parent != AT_FDCWD;
            fd = ::openat(parent, name,
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (confined ? O_NOFOLLOW : 0));
            // On failure this returns -1 with errno left by openat.
            return fd < 0 ? -1 : 0;
        },
        Confines::Reading);
}

} // namespace

DirectoryReader::~DirectoryReader() {
    Close();
}

void DirectoryReader::Close() {
    // Buffer and host path are kept, so reopening reuses the allocation.
    fd_.reset();
    filled_ = 0;
    position_ = 0;
    atEnd_ = false;
}

ErrorCode DirectoryReader::Open(std::u16string_view folderPath) {
    // A failed Open leaves the reader closed; Next then returns kErrorInvalidHandle.
    Close();
    if (ErrorCode error = MapPath(folderPath, hostPath_)) {
        return Done(error);
    }
    int fd = -1;
    const int openError =
        WithCaseLookup(hostPath_, LastComponent::LookUp,
                       [&fd](const std::string& p) { return OpenFolderToList(p, fd); });
    if (openError != 0) {
        const int error = openError;
        struct stat st;
        // ENOTDIR while a following stat still finds the path means the path itself names a file.
        // Otherwise a component above it is missing or is not a folder.
        if (error == ENOTDIR && ::stat(hostPath_.c_str(), &st) == 0) {
            return Done(kErrorDirectory); // the path names a file
        }
        return Done(error == ENOENT || error == ENOTDIR ? kErrorPathNotFound
                                                        : TranslateErrno(error));
    }
    UniqueDescriptor opened(fd);
    struct statx st;
    // The record from StatEntry on fd with an empty name supplies device_, which Next compares
    // against each sub-folder to spot mount points.
    if (const int error = StatEntry(fd, "", false, st)) {
        return Done(TranslateErrno(error));
    }
    fd_ = std::move(opened);
    device_ = DeviceOf(st);
    keepsFileNumbers_ = KeepsFileNumbers(fd);
    if (!buffer_) {
        buffer_ = std::make_unique<char[]>(kDirectoryBufferSize);
    }
    // Reset on each Open, since the new folder may lie on a file system that keeps stored
    // attributes.
    storedAttributesSupported_ = true;
    return Done(kErrorSuccess);
}

bool DirectoryReader::Fill() {
    for (;;) {
        // Each call continues where the previous one stopped on this descriptor; interrupted calls
        // are retried.
        const long n = ::syscall(SYS_getdents64, fd_.get(), buffer_.get(), kDirectoryBufferSize);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Both the end (0) and an error end the listing; Next reports either as no more files.
        if (n <= 0) {
            atEnd_ = true;
            filled_ = position_ = 0;
            return false;
        }
        filled_ = static_cast<std::size_t>(n);
        position_ = 0;
        return true;
    }
}

ErrorCode DirectoryReader::Next(FindData& data) {
    if (!fd_.valid()) {
        return Done(kErrorInvalidHandle);
    }
    for (;;) {
        // Refills only once the buffer is used up; after the end no further system call is made.
        if (position_ >= filled_ && (atEnd_ || !Fill())) {
            return Done(kErrorNoMoreFiles);
        }
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer_.get() + position_);
        // Advancing before any skip keeps the walk moving past dot entries and vanished ones.
        position_ += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        struct statx st;
        if (StatEntry(fd_.get(), name, false, st) != 0) {
            continue; // gone since the folder was read
        }
        const unsigned type = st.stx_mode & S_IFMT;
        StoredAttributes stored;
        if (storedAttributesSupported_ && (type == S_IFREG || type == S_IFDIR)) {
            // errno is cleared first so a stale value is not misread. The first ENOTSUP or
            // EOPNOTSUPP stops attribute reads for the rest of this listing.
            errno = 0;
            stored = ReadStoredAttributes(fd_.get(), name);
            if (!stored.present && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
                storedAttributesSupported_ = false; // the file system has none
            }
        }
        // A sub-folder is a mount point when its device differs from the listed folder's, or when
        // statx both supports and sets the mount root attribute.
        const bool isMountPoint =
            type == S_IFDIR &&
            (DeviceOf(st) != device_ || ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                                         (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0));
        const std::string_view hostName(name);
        Describe(st, hostName, stored, isMountPoint,
                 type == S_IFLNK && PointsToFolder(fd_.get(), name), keepsFileNumbers_, data);
        data.name = HostNameToText(hostName);
        return Done(kErrorSuccess);
    }
}

namespace {

ErrorCode FindDataOf(std::u16string_view path, FindData& data, LastComponent last) {
    // Reset so that a failure leaves an empty record.
    data = FindData{};
    std::string hostPath;
    std::size_t rootLength = 0;
    // rootLength is the length of the confined root within hostPath; a path no longer than it
    // names the root itself.
    if (ErrorCode error = MapPath(path, hostPath, &rootLength)) {
        return Done(error);
    }
    // Beneath a confined root the entry is looked at from the root without
    // following a link on the way: a folder swapped for a link since the
    // scan lends nobody else's attributes.
    struct statx st;
    StoredAttributes stored;
    bool linkToFolder = false;
    const int error = WithCaseLookup(hostPath, last, [&](const std::string& p) {
        return AtEntry(
            p,
            [&](int folder, const char* name) {
                if (const int statError = StatEntry(folder, name, false, st)) {
                    // StatEntry returns its error; it is moved into errno with -1 returned, as the
                    // other AtEntry callbacks do.
                    errno = statError;
                    return -1;
                }
                const unsigned type = st.stx_mode & S_IFMT;
                if (type == S_IFREG || type == S_IFDIR) {
                    stored = ReadStoredAttributes(folder, name);
                }
                linkToFolder = type == S_IFLNK && PointsToFolder(folder, name);
                return 0;
            },
            Confines::Reading);
    });
    if (error != 0) {
        // Tells a missing entry from a missing folder: for "/a/b/c", an existing folder "/a/b"
        // gives FileNotFound, otherwise PathNotFound. A slash at 0 means the parent is "/".
        if (error == ENOENT) {
            struct stat parent;
            const std::size_t slash = hostPath.rfind('/');
            const std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
            return Done(::stat(folder.c_str(), &parent) == 0 && S_ISDIR(parent.st_mode)
                            ? kErrorFileNotFound
                            : kErrorPathNotFound);
        }
        return Done(error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error));
    }
    const unsigned type = st.stx_mode & S_IFMT;
    // The root gets an empty name and never counts as a mount point.
    const bool isRoot = hostPath.size() <= rootLength;
    const std::string_view hostName =
        isRoot ? std::string_view() : std::string_view(hostPath).substr(hostPath.rfind('/') + 1);
    // Unlike the listing, there is no parent device to compare, so only the statx mount root
    // attribute counts.
    const bool isMountPoint = !isRoot && type == S_IFDIR &&
                              (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                              (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // One look at one entry cannot tell whether its number lasts.
    Describe(st, hostName, stored, isMountPoint, linkToFolder, false, data);
    data.name = HostNameToText(hostName);
    return Done(kErrorSuccess);
}

} // namespace

EntryKind KindOfEntry(std::u16string_view path) {
    std::string hostPath;
    // A path that cannot be mapped counts as Missing.
    if (MapPath(path, hostPath) != kErrorSuccess) {
        return EntryKind::Missing;
    }
    struct statx st;
    // No case lookup is done, so only the exact name is found.
    const int error = AtEntry(
        hostPath,
        [&](int folder, const char* name) {
            if (const int statError = StatEntry(folder, name, false, st)) {
                errno = statError;
                return -1;
            }
            return 0;
        },
        Confines::Reading);
    if (error != 0) {
        return EntryKind::Missing;
    }
    switch (st.stx_mode & S_IFMT) {
    case S_IFREG:
        return EntryKind::File;
    case S_IFDIR:
        return EntryKind::Folder;
    default:
        return EntryKind::Other;
    }
}

namespace {

EntryKind KindOfMode(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return EntryKind::File;
    case S_IFDIR:
        return EntryKind::Folder;
    default:
        return EntryKind::Other;
    }
}

} // namespace

// The folder is opened the way KindOfEntry reaches the folder of an entry
// in it: beneath a confined root, without following a link.
bool FolderKinds::Read(std::u16string_view folder) {
    // Cleared first, so after a failed Read KindOf answers false.
    kinds_.clear();
    hostFolder_.clear();
    std::string hostFolder;
    // An empty host folder, or one ending in '/', is refused, since KindOf expects the folder
    // followed by exactly one '/'.
    if (MapPath(folder, hostFolder) != kErrorSuccess || hostFolder.empty() ||
        hostFolder.back() == '/') {
        return false;
    }
    int fd = -1;
    if (OpenFolderToList(hostFolder, fd) != 0) {
        return false;
    }
    UniqueDescriptor opened(fd);
    auto buffer = std::make_unique<char[]>(kDirectoryBufferSize);
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer.get(), kDirectoryBufferSize);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // A read error drops the partial listing: answers come only from a whole one.
            kinds_.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.get() + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            EntryKind kind = EntryKind::Other;
            // The kernel's d_type is used directly, and only DT_UNKNOWN costs a statx. Links and
            // devices become Other, as KindOfEntry, which does not follow links, would say.
            if (entry->d_type == DT_REG) {
                kind = EntryKind::File;
            } else if (entry->d_type == DT_DIR) {
                kind = EntryKind::Folder;
            } else if (entry->d_type == DT_UNKNOWN) {
                struct statx st;
                if (StatEntry(fd, name, false, st) != 0) {
                    continue; // gone since the folder was read
                }
                kind = KindOfMode(st.stx_mode);
            }
            kinds_.emplace_back(name, kind);
        }
    }
    // Pairs sort by name first, and names are unique within a folder, so lower_bound can search by
    // name.
    std::sort(kinds_.begin(), kinds_.end());
    next_ = 0;
    hostFolder_ = std::move(hostFolder);
    return true;
}

bool FolderKinds::KindOf(std::u16string_view path, EntryKind& kind) {
    if (hostFolder_.empty()) {
        return false;
    }
    std::string hostPath;
    // Only hostFolder_ + "/" + one name passes: for "/x/d", "/x/d/f" is accepted, while "/x/d/",
    // "/x/d" and "/x/d/e/f" are refused.
    if (MapPath(path, hostPath) != kErrorSuccess || hostPath.size() <= hostFolder_.size() + 1 ||
        hostPath.compare(0, hostFolder_.size(), hostFolder_) != 0 ||
        hostPath[hostFolder_.size()] != '/' ||
        hostPath.find('/', hostFolder_.size() + 1) != std::string::npos) {
        return false;
    }
    const std::string_view name = std::string_view(hostPath).substr(hostFolder_.size() + 1);
    if (name == "." || name == "..") {
        return false;
    }
    // At next_ == size this is end(); the check below short-circuits before dereferencing it.
    auto found = kinds_.begin() + static_cast<std::ptrdiff_t>(next_);
    if (next_ >= kinds_.size() || found->first != name) {
        found = std::lower_bound(
            kinds_.begin(), kinds_.end(), name,
            [](const std::pair<std::string, EntryKind>& entry, std::string_view wanted) {
                return std::string_view(entry.first) < wanted;
            });
    }
    // The folder was read whole, so a name it lacked is Missing rather than unknown.
    if (found == kinds_.end() || found->first != name) {
        kind = EntryKind::Missing;
        return true;
    }
    // The next query is tried first at the entry just after this one.
    next_ = static_cast<std::size_t>(found - kinds_.begin()) + 1;
    kind = found->second;
    return true;
}

ErrorCode GetFindData(std::u16string_view path, FindData& data) {
    return FindDataOf(path, data, LastComponent::LookUp);
}

ErrorCode GetExactFindData(std::u16string_view path, FindData& data) {
    return FindDataOf(path, data, LastComponent::AsWritten);
}

} // namespace platform
