// File and folder operations with Windows meanings, for one user at a time.
//
// Each user (a tree, the engine, a copier, a report) owns its own instance.
// Every path goes through LongPathName first; every operation answers with a
// Windows error code (0 for success) and never throws.
#pragma once

#include "platform/file.h"
#include "platform/volume.h"

#include <cstdint>
#include <string>
#include <string_view>

// What the shell would show for an entry; here always the built-in names.
struct bvShellInformation {
    int smallIconIndex = 0;
    int selectedIconIndex = 0;
    int openIconIndex = 0;
    bool sharedOverlay = false;
    std::u16string typeName;
    std::u16string displayName;
};

enum class bvSpecialFolder { MyComputer, Network };

// Display types of network resources.
enum class bvNetworkDisplayType {
    Generic = 0,
    Domain = 1,
    Server = 2,
    Share = 3,
    File = 4,
    Group = 5,
    Network = 6,
    Root = 7,
    ShareAdmin = 8,
    Directory = 9,
    Tree = 10,
    NdsContainer = 11,
};

class bvxFileUtilities {
public:
    bvxFileUtilities() = default;
    virtual ~bvxFileUtilities() = default;
    bvxFileUtilities(const bvxFileUtilities&) = delete;
    bvxFileUtilities& operator=(const bvxFileUtilities&) = delete;

    // fails: 3, 5, 123, 206 (183 counts as success)
    platform::ErrorCode CreateFolder(std::u16string_view path);
    // The folder after a template (its security) when templatePath is not
    // empty, then the wanted attributes (read-only last) and compression.
    // fails: 3, 5, 50 (compression wanted where there is none), 123
    platform::ErrorCode CreateFolderLike(std::u16string_view path, std::u16string_view templatePath,
                                         std::uint32_t attributes);

    // fails: 2, 3, 5, 32, 123
    platform::ErrorCode OpenForReading(std::u16string_view path, platform::File& file,
                                       std::uint32_t flags = 0);
    // Read and write access with the disposition (default: create always).
    // fails: 3, 5, 32, 80, 123
    platform::ErrorCode
    OpenForWriting(std::u16string_view path, platform::File& file,
                   platform::Disposition disposition = platform::Disposition::CreateAlways,
                   std::uint32_t flags = 0);

    platform::ErrorCode GetFileTimes(std::u16string_view path, platform::FileTime* creation,
                                     platform::FileTime* lastAccess, platform::FileTime* lastWrite);
    platform::ErrorCode GetFileTimes(const platform::File& file, platform::FileTime* creation,
                                     platform::FileTime* lastAccess, platform::FileTime* lastWrite);
    platform::ErrorCode SetFileTimes(std::u16string_view path, const platform::FileTime* creation,
                                     const platform::FileTime* lastAccess,
                                     const platform::FileTime* lastWrite);
    platform::ErrorCode SetFileTimes(platform::File& file, const platform::FileTime* creation,
                                     const platform::FileTime* lastAccess,
                                     const platform::FileTime* lastWrite);
    // The three times of templatePath onto path (created when missing).
    platform::ErrorCode SetFileTimesLike(std::u16string_view templatePath,
                                         std::u16string_view path);

    // A failed read yields attributes 0 and the error. fails: 2, 3, 5, 123
    platform::ErrorCode GetAttributes(std::u16string_view path, std::uint32_t& attributes);
    platform::ErrorCode SetAttributes(std::u16string_view path, std::uint32_t attributes);

    // Orphans and replaced copies go with SpaceRelease::Background.
    platform::ErrorCode DeleteFile(std::u16string_view path,
                                   platform::SpaceRelease release = platform::SpaceRelease::Now);
    platform::ErrorCode RemoveFolder(std::u16string_view path);
    // fails: 2, 3, 5, 17, 183
    platform::ErrorCode MoveFile(std::u16string_view from, std::u16string_view to,
                                 platform::MoveMode mode = platform::MoveMode::FailIfExists);

    // fails: 120 (no encryption on this host)
    platform::ErrorCode Encrypt(std::u16string_view path);
    platform::ErrorCode Decrypt(std::u16string_view path);
    platform::ErrorCode SetEncryption(std::u16string_view path, bool encrypted);
    // fails: 50 (the file system has no compression)
    platform::ErrorCode SetCompression(platform::File& file, bool compressed);
    platform::ErrorCode SetSparse(platform::File& file);

    // True for a folder that is a mount point or a symbolic link.
    bool IsMountPointOrSymlink(std::u16string_view path, std::uint32_t attributes);
    // The link of source (opened with kFlagOpenReparsePoint) onto target.
    // fails: 14, 4390 (source is no link)
    platform::ErrorCode CopyReparsePoint(platform::File& source, platform::File& target);
    // Writes buffer, leaving runs of more than 256 zero bytes as holes; skipped
    // bytes count as written. A count of -1 ends a sparse copy: the file is
    // extended to the current position when holes were left at its end.
    platform::ErrorCode WriteSparse(platform::File& file, const void* buffer, std::int64_t count,
                                    std::uint32_t& written);

    platform::ErrorCode GetFileSize(const platform::File& file, std::int64_t& size);
    std::int64_t GetFilePosition(const platform::File& file); // -1 on failure
    platform::ErrorCode SetFilePosition(platform::File& file, std::int64_t position);

    // False when nothing is there or the entry is hidden, system and reparse
    // point at once; attributes (when given) receives the entry's attributes.
    bool EntryExists(std::u16string_view path, std::uint32_t* attributes = nullptr);

    // For the volume that holds path (on this host a drive letter may span
    // several file systems, so the path itself is asked, not its drive root).
    platform::ErrorCode GetFreeSpace(std::u16string_view path, std::uint64_t& bytes);
    platform::ErrorCode GetVolumeInfo(std::u16string_view path, platform::VolumeInformation& info);
    // 0 on failure, with the error in error (0 is reported as 21).
    int GetFileSystemType(std::u16string_view path, platform::ErrorCode& error);

    // Shell display information with the built-in fallbacks.
    const bvShellInformation& DisplayInformation(std::u16string_view path,
                                                 std::uint32_t attributes);
    const bvShellInformation& SpecialFolderInformation(bvSpecialFolder folder);
    // fails: 67 (a display type without a name)
    platform::ErrorCode NetworkTypeName(bvNetworkDisplayType type, std::u16string& typeName,
                                        std::u16string* name = nullptr);

    // Drive verbs of the shell. fails: 50 (UNC path), 22 (no such verb here)
    platform::ErrorCode EjectDrive(std::u16string_view path);
    platform::ErrorCode FormatDrive(std::u16string_view path);
    bool CanFormatDrive(std::u16string_view path);

private:
    std::u16string_view Long(std::u16string_view path, int slot);

    std::u16string scratch_[6];
    bvShellInformation shellInformation_;
};
