// Volumes: what a file system is called and what it offers.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// File-system flags, with their Windows values.
inline constexpr std::uint32_t kFsCaseSensitiveSearch = 0x1;
inline constexpr std::uint32_t kFsCasePreservedNames = 0x2;
inline constexpr std::uint32_t kFsUnicodeOnDisk = 0x4;
inline constexpr std::uint32_t kFsPersistentAcls = 0x8;
inline constexpr std::uint32_t kFsFileCompression = 0x10;
inline constexpr std::uint32_t kFsVolumeQuotas = 0x20;
inline constexpr std::uint32_t kFsSupportsSparseFiles = 0x40;
inline constexpr std::uint32_t kFsSupportsReparsePoints = 0x80;
inline constexpr std::uint32_t kFsVolumeIsCompressed = 0x8000;
inline constexpr std::uint32_t kFsSupportsObjectIds = 0x10000;
inline constexpr std::uint32_t kFsSupportsEncryption = 0x20000;
inline constexpr std::uint32_t kFsNamedStreams = 0x40000;
inline constexpr std::uint32_t kFsReadOnlyVolume = 0x80000;
inline constexpr std::uint32_t kFsSupportsHardLinks = 0x400000;
inline constexpr std::uint32_t kFsSupportsExtendedAttributes = 0x800000;

struct VolumeInformation {
    std::u16string volumeName;
    std::uint32_t serialNumber = 0;
    std::uint32_t maximumComponentLength = 255;
    std::uint32_t flags = 0;
    // The name the file-system table knows ("NTFS", "FAT32", "FAT", "exFAT",
    // "Samba", "CDFS", "UDF", "XFS", ...), else the host's own name.
    std::u16string fileSystemName;
};

enum class DriveType {
    Unknown = 0,
    NoRootDirectory = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// For the volume that holds the path (any path on it, not only its root).
// fails: 2, 3, 21, 53
ErrorCode GetVolumeInformation(std::u16string_view path, VolumeInformation& info);
ErrorCode GetDiskFreeSpace(std::u16string_view path, std::uint64_t& availableToCaller,
                           std::uint64_t& totalBytes, std::uint64_t& totalFreeBytes);
ErrorCode GetSectorSize(std::u16string_view path, std::uint32_t& bytesPerSector);
DriveType GetDriveType(std::u16string_view path);

// The folder on which the file system holding path is mounted, as a program
// path (a drive root such as "C:\" or "D:\", a share root, or a folder such
// as "C:\mnt\usb").
// fails: 2, 3, 53
ErrorCode GetVolumeMountPoint(std::u16string_view path, std::u16string& mountPoint);

// The host's own name of the file system holding path ("ext4",
// "fuse.fusefat", ...), for messages and tests.
ErrorCode GetHostFileSystemName(std::u16string_view path, std::string& name);

} // namespace platform
