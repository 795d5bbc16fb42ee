/*
 * Answers volume questions about a program path from the host: file system name, serial number,
 * name length, feature flags, label, free space, sector size, drive type, mount point and raw file
 * system type. Each public call first runs FindVolume, which stats the path, or the nearest
 * existing folder above it, and looks up its mount entry. The remaining facts come from statfs or
 * statvfs, extended-attribute probes, udev's label links and sysfs. Each call that returns an
 * ErrorCode also leaves it as the last error through Done.
 */
#include "platform/volume.h"

#include "platform/dos_attributes.h"
#include "platform/drives.h"
#include "platform/mount_table.h"
#include "platform/network/network.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

ErrorCode Done(ErrorCode code) {
    SetLastError(code);
    return code;
}

struct VolumeFacts {
    std::string hostPath; // an existing entry on the volume
    // Filled by statx for hostPath, including the mount id when the kernel reports one.
    struct statx st {};
    // Left with mount point / and default fields when no table entry matches.
    MountEntry mount;
};

// Finds the volume of a program path: the path itself or, for a name that
// does not exist yet, the nearest folder above it that does.
ErrorCode FindVolume(std::u16string_view path, VolumeFacts& facts) {
    std::size_t rootLength = 0;
    if (ErrorCode error = MapPath(path, facts.hostPath, &rootLength)) {
        return error;
    }
    // AT_NO_AUTOMOUNT keeps the probe from mounting an automount point.
    if (::statx(AT_FDCWD, facts.hostPath.c_str(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID,
                &facts.st) != 0) {
        ResolveCase(facts.hostPath, LastComponent::LookUp);
        for (;;) {
            if (::statx(AT_FDCWD, facts.hostPath.c_str(), AT_NO_AUTOMOUNT,
                        STATX_BASIC_STATS | STATX_MNT_ID, &facts.st) == 0) {
                break;
            }
            // Only a missing component justifies walking up; other errors, such as denied access,
            // end the search.
            if (errno != ENOENT && errno != ENOTDIR) {
                return TranslateErrno(errno, ErrnoContext::Folder);
            }
            // Walks up one component at a time: /home/u/new/file becomes /home/u/new and then
            // /home/u, while /x becomes /. The walk stops with path not found once the path is no
            // longer than its root.
            const std::size_t slash = facts.hostPath.rfind('/');
            if (facts.hostPath.size() <= rootLength || slash == std::string::npos) {
                return kErrorPathNotFound;
            }
            facts.hostPath.resize(slash == 0 ? 1 : slash);
        }
    }
    const auto table = CurrentMountTable();
    const int mountId =
        (facts.st.stx_mask & STATX_MNT_ID) != 0 ? static_cast<int>(facts.st.stx_mnt_id) : 0;
    // The mount's id names it; only without one is the path resolved and
    // measured against the mount points.
    const MountEntry* entry = mountId > 0 ? FindMount(*table, mountId, std::string()) : nullptr;
    if (entry == nullptr) {
        char resolved[PATH_MAX];
        // realpath resolves symbolic links so that the path can be matched against the mount
        // points; if it fails, the unresolved path is used.
        const std::string real =
            ::realpath(facts.hostPath.c_str(), resolved) != nullptr ? resolved : facts.hostPath;
        entry = FindMount(*table, mountId, real);
    }
    if (entry != nullptr) {
        facts.mount = *entry;
    } else {
        facts.mount.mountPoint = "/";
    }
    return kErrorSuccess;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool HasOption(const std::string& options, const char* option) {
    std::size_t start = 0;
    const std::size_t length = std::strlen(option);
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos) {
            end = options.size();
        }
        // Matches whole comma-separated items only: in rw,usrquota the option quota matches
        // nothing, because usrquota is longer.
        if (options.compare(start, end - start, option, length) == 0 && end - start == length) {
            return true;
        }
        // After the last item, start goes past the size and ends the loop.
        start = end + 1;
    }
    return false;
}

// A FUSE mount is named by its subtype ("fuse.fusefat" is fusefat).
std::string EffectiveType(const std::string& type) {
    if (StartsWith(type, "fuse.")) {
        return type.substr(5);
    }
    return type;
}

bool IsFatFamily(const std::string& type) {
    return type == "vfat" || type == "msdos" || type == "fat" || type == "fusefat" ||
           type == "exfat" || type == "fuse-exfat" || type == "exfat-fuse";
}

// The name the file-system table knows for a host file system type.
std::u16string TableName(const std::string& hostType, const struct statfs& fs) {
    const std::string type = EffectiveType(hostType);
    // With f_blocks of 100000 the name is FAT32; with 4000 it is FAT.
    if (type == "vfat" || type == "msdos" || type == "fat" || type == "fusefat") {
        // The FAT type follows from the number of clusters alone.
        return fs.f_blocks >= 65525 ? u"FAT32" : u"FAT";
    }
    if (type == "smbnetfs") {
        // A share mounted in user space is an SMB share as a kernel mount
        // is; the times of its copies are stored in its two-second steps
        // (file.cpp), since the helper keeps no more than whole seconds.
        return u"Samba";
    }
    struct Known {
        const char* host;
        const char16_t* name;
    };
    static const Known kKnown[] = {
        {"exfat", u"exFAT"},  {"fuse-exfat", u"exFAT"}, {"exfat-fuse", u"exFAT"},
        {"ntfs", u"NTFS"},    {"ntfs3", u"NTFS"},       {"ntfs-3g", u"NTFS"},
        {"cifs", u"Samba"},   {"smb3", u"Samba"},       {"smbfs", u"Samba"},
        {"iso9660", u"CDFS"}, {"udf", u"UDF"},          {"xfs", u"XFS"},
        {"ext2", u"EXT2"},    {"ext3", u"EXT3"},        {"reiserfs", u"ReiserFS"},
        {"jfs", u"JFS"},      {"hfs", u"HFS"},          {"hfsplus", u"HFS"},
        {"minix", u"Minix"},  {"ufs", u"UFS"},          {"befs", u"BeFS"},
        {"affs", u"AFFS"},    {"adfs", u"ADFS"},        {"bfs", u"BFS"},
        {"efs", u"EFS"},      {"romfs", u"RomFS"},      {"sysv", u"System V"},
        {"qnx4", u"QNX"},     {"qnx6", u"QNX"},         {"gpfs", u"GPFS"},
        {"vxfs", u"VxFS"},    {"afs", u"AFS"},          {"xiafs", u"Xia FS"},
    };
    for (const Known& known : kKnown) {
        if (type == known.host) {
            return known.name;
        }
    }
    // An unknown type keeps the host's own name, including any fuse. prefix.
    return HostToText(hostType);
}

// Whether the file system keeps an extended attribute namespace: probed on
// an existing entry, since the mount options do not say.
bool ProbeAttribute(const std::string& hostPath, const char* name) {
    char value[8];
    // lgetxattr does not follow a final symbolic link. ENODATA means only that the attribute is
    // absent, and ERANGE that its value is larger than the 8-byte buffer; both show the namespace
    // works, while errors such as ENOTSUP do not.
    return ::lgetxattr(hostPath.c_str(), name, value, sizeof value) >= 0 || errno == ENODATA ||
           errno == ERANGE;
}

std::uint32_t FlagsOf(const VolumeFacts& facts, const struct statfs& fs) {
    const std::string type = EffectiveType(facts.mount.fileSystem);
    const bool fat = IsFatFamily(type);
    const bool iso = type == "iso9660" || type == "udf";
    std::uint32_t flags = kFsCasePreservedNames | kFsUnicodeOnDisk;
    // Together with the next test, every type except the FAT family, cifs and smb3 gets
    // case-sensitive search; the NTFS types get it as well.
    if (!fat && type != "cifs" && type != "smb3" && type != "ntfs" && type != "ntfs3" &&
        type != "ntfs-3g") {
        flags |= kFsCaseSensitiveSearch;
    }
    if (type == "ntfs" || type == "ntfs3" || type == "ntfs-3g") {
        flags |= kFsCaseSensitiveSearch;
    }
    if (!fat && ProbeAttribute(facts.hostPath, "system.posix_acl_access")) {
        flags |= kFsPersistentAcls;
    }
    if (type == "btrfs" || type == "f2fs") {
        flags |= kFsFileCompression;
    }
    const std::string& options = facts.mount.superOptions;
    // Quota support is read from the superblock options.
    if (HasOption(options, "quota") || HasOption(options, "usrquota") ||
        HasOption(options, "grpquota") || HasOption(options, "prjquota")) {
        flags |= kFsVolumeQuotas;
    }
    // fileSystem is tested unmodified here, so every FUSE mount goes without sparse files.
    if (!fat && !iso && !StartsWith(facts.mount.fileSystem, "fuse")) {
        flags |= kFsSupportsSparseFiles;
    }
    if (!fat && !StartsWith(facts.mount.fileSystem, "fuse.fusefat")) {
        flags |= kFsSupportsReparsePoints | kFsSupportsHardLinks;
    }
    // ST_RDONLY in the f_flags of statfs marks a read-only mount.
    if ((fs.f_flags & ST_RDONLY) != 0) {
        flags |= kFsReadOnlyVolume;
    }
    if (ProbeAttribute(facts.hostPath, kDosAttributeName)) {
        flags |= kFsSupportsExtendedAttributes;
    }
    return flags;
}

// The label from /dev/disk/by-label, when the device has one.
std::u16string LabelOf(const MountEntry& mount) {
    // Only a source given as an absolute path can be matched against the label links.
    if (mount.source.empty() || mount.source[0] != '/') {
        return {};
    }
    char device[PATH_MAX];
    if (::realpath(mount.source.c_str(), device) == nullptr) {
        return {};
    }
    DIR* dir = ::opendir("/dev/disk/by-label");
    if (dir == nullptr) {
        return {};
    }
    std::u16string label;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string link = std::string("/dev/disk/by-label/") + entry->d_name;
        char target[PATH_MAX];
        // Each link is resolved and compared with the resolved device; the first match wins, and
        // no match leaves the label empty.
        if (::realpath(link.c_str(), target) != nullptr && std::strcmp(target, device) == 0) {
            // udev writes unusual bytes as \xNN.
            std::string name;
            for (const char* p = entry->d_name; *p; ++p) {
                unsigned value = 0;
                // For example, My\x20Disk gives My Disk: p moves three characters here and the
                // loop's ++p moves a fourth, past the escape.
                if (p[0] == '\\' && p[1] == 'x' && std::sscanf(p + 2, "%2x", &value) == 1) {
                    name.push_back(static_cast<char>(value));
                    p += 3;
                } else {
                    name.push_back(*p);
                }
            }
            label = HostToText(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

std::string ReadSysfs(const std::string& path) {
    // Only the first line is read; a missing file gives an empty string.
    std::ifstream in(path);
    std::string value;
    std::getline(in, value);
    return value;
}

// The sysfs folder of a block device, or of the whole disk for a partition.
std::string DiskFolderOf(unsigned major, unsigned minor, const char* file) {
    const std::string base =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // Tries the device's own MAJOR:MINOR folder first and then its parent, the whole disk for a
    // partition; the result is empty when neither folder has the file readable.
    if (::access((base + "/" + file).c_str(), R_OK) == 0) {
        return base;
    }
    if (::access((base + "/../" + file).c_str(), R_OK) == 0) {
        return base + "/..";
    }
    return {};
}

} // namespace

ErrorCode GetVolumeInformation(std::u16string_view path, VolumeInformation& info) {
    // Reset first, so a failure leaves the defaults.
    info = VolumeInformation{};
    VolumeFacts facts;
    if (ErrorCode error = FindVolume(path, facts)) {
        return Done(error);
    }
    struct statfs fs;
    if (::statfs(facts.hostPath.c_str(), &fs) != 0) {
        return Done(TranslateErrno(errno, ErrnoContext::Folder));
    }
    info.fileSystemName = TableName(facts.mount.fileSystem, fs);
    int fsid[2];
    // f_fsid is copied as two ints and folded by XOR: {0x1234, 0x10} gives 0x1224.
    std::memcpy(fsid, &fs.f_fsid, sizeof fsid);
    info.serialNumber = static_cast<std::uint32_t>(fsid[0]) ^ static_cast<std::uint32_t>(fsid[1]);
    if (info.serialNumber == 0) {
        // A zero result falls back on the device numbers: major 8 and minor 1 give 0x800001.
        info.serialNumber = (facts.mount.major << 20) | facts.mount.minor;
    }
    // A file system that reports no positive name length is given 255.
    info.maximumComponentLength = fs.f_namelen > 0 ? static_cast<std::uint32_t>(fs.f_namelen) : 255;
    info.flags = FlagsOf(facts, fs);
    info.volumeName = LabelOf(facts.mount);
    return Done(kErrorSuccess);
}

ErrorCode GetDiskFreeSpace(std::u16string_view path, std::uint64_t& availableToCaller,
                           std::uint64_t& totalBytes, std::uint64_t& totalFreeBytes) {
    // Zeroed first, so every failure returns zeros.
    availableToCaller = totalBytes = totalFreeBytes = 0;
    VolumeFacts facts;
    if (ErrorCode error = FindVolume(path, facts)) {
        return Done(error);
    }
    struct statvfs fs;
    if (::statvfs(facts.hostPath.c_str(), &fs) != 0) {
        return Done(TranslateErrno(errno, ErrnoContext::Folder));
    }
    // A mount that reports no blocks at all is asked through SpaceOfConnectedShare; if that fails,
    // the statvfs figures are used as they are.
    if (fs.f_blocks == 0 && SpaceOfConnectedShare(facts.hostPath, availableToCaller, totalBytes,
                                                  totalFreeBytes) == kErrorSuccess) {
        return Done(kErrorSuccess);
    }
    // f_frsize is the unit of the block counts, with f_bsize standing in when it is 0: 1000
    // available blocks of 4096 bytes give 4,096,000.
    const std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    // f_bavail counts the blocks open to unprivileged callers, while f_bfree counts all free
    // blocks, the reserve included.
    availableToCaller = fs.f_bavail * unit;
    totalBytes = fs.f_blocks * unit;
    totalFreeBytes = fs.f_bfree * unit;
    return Done(kErrorSuccess);
}

ErrorCode GetSectorSize(std::u16string_view path, std::uint32_t& bytesPerSector) {
    // 512 is kept when sysfs has no size or one outside 512..65536; the call still succeeds.
    bytesPerSector = 512;
    VolumeFacts facts;
    if (ErrorCode error = FindVolume(path, facts)) {
        return Done(error);
    }
    const std::string folder =
        DiskFolderOf(facts.st.stx_dev_major, facts.st.stx_dev_minor, "queue/logical_block_size");
    if (!folder.empty()) {
        const unsigned long size =
            std::strtoul(ReadSysfs(folder + "/queue/logical_block_size").c_str(), nullptr, 10);
        if (size >= 512 && size <= 65536) {
            bytesPerSector = static_cast<std::uint32_t>(size);
        }
    }
    return Done(kErrorSuccess);
}

DriveType GetDriveType(std::u16string_view path) {
    VolumeFacts facts;
    // Any failure to find the volume is reported as path not found.
    if (FindVolume(path, facts) != kErrorSuccess) {
        SetLastError(kErrorPathNotFound);
        return DriveType::NoRootDirectory;
    }
    SetLastError(kErrorSuccess);
    const std::string type = EffectiveType(facts.mount.fileSystem);
    // Network types are tested first; the prefix test covers nfs4 as well as nfs.
    if (type == "cifs" || type == "smb3" || type == "smbfs" || StartsWith(type, "nfs") ||
        type == "sshfs" || type == "davfs" || type == "9p" || type == "ceph" ||
        type == "glusterfs") {
        return DriveType::Remote;
    }
    if (type == "tmpfs" || type == "ramfs") {
        return DriveType::RamDisk;
    }
    if (type == "iso9660" || type == "udf") {
        return DriveType::CdRom;
    }
    const std::string folder =
        DiskFolderOf(facts.st.stx_dev_major, facts.st.stx_dev_minor, "removable");
    // Only a first line of exactly 1 marks a removable disk; a missing attribute gives Fixed.
    if (!folder.empty() && ReadSysfs(folder + "/removable") == "1") {
        return DriveType::Removable;
    }
    return DriveType::Fixed;
}

ErrorCode GetVolumeMountPoint(std::u16string_view path, std::u16string& mountPoint) {
    mountPoint.clear();
    VolumeFacts facts;
    if (ErrorCode error = FindVolume(path, facts)) {
        return Done(error);
    }
    // A drive or share whose root lies inside the file system starts the
    // volume there, as the program sees it.
    std::u16string root = FromHostPath(facts.mount.mountPoint);
    std::string mapped;
    for (const DriveMapping& drive : ListDrives()) {
        // A drive other than C whose host root lies between the mount point and the found path
        // wins when its root is longer than any found so far. For example, mount / with D at
        // /media/data and path /media/data/x gives D:\.
        if (drive.letter != u'C' && IsHostPathPrefix(facts.mount.mountPoint, drive.hostRoot) &&
            IsHostPathPrefix(drive.hostRoot, facts.hostPath) &&
            drive.hostRoot.size() > mapped.size()) {
            mapped = drive.hostRoot;
            root = std::u16string(1, drive.letter) + u":\\";
        }
    }
    // So does a share mounted as a folder of a helper's mount (our own
    // connections, GVfs): its user knows it by its name, never by the
    // helper's folder.
    for (const ShareMapping& share : ListShares()) {
        std::string shareRoot = share.hostRoot;
        // Trailing slashes are trimmed so that roots compare with paths; a bare / root is never
        // taken.
        while (shareRoot.size() > 1 && shareRoot.back() == '/') {
            shareRoot.pop_back();
        }
        if (shareRoot != "/" && IsHostPathPrefix(facts.mount.mountPoint, shareRoot) &&
            IsHostPathPrefix(shareRoot, facts.hostPath) && shareRoot.size() > mapped.size()) {
            mapped = shareRoot;
            // For example, server srv and share data give \\srv\data\.
            root = u"\\\\" + share.server + u"\\" + share.share + u"\\";
        }
    }
    mountPoint = root;
    return Done(kErrorSuccess);
}

ErrorCode GetHostFileSystemName(std::u16string_view path, std::string& name) {
    name.clear();
    VolumeFacts facts;
    if (ErrorCode error = FindVolume(path, facts)) {
        return Done(error);
    }
    // The raw type, with any fuse. prefix kept.
    name = facts.mount.fileSystem;
    return Done(kErrorSuccess);
}

} // namespace platform
