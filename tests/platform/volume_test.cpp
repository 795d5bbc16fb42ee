/*
 * Checks volume queries against the host root and against scratch mounts of FAT through FUSE,
 * btrfs and tmpfs, skipping each test whose mount cannot be made. Paths use the drive-letter form,
 * with the host root under C:. Facts about the host file system come back as the volume names,
 * flags, file attributes and drive types the rest of the code uses.
 */
#include "platform/file.h"
#include "platform/find.h"
#include "platform/text.h"
#include "platform/volume.h"
#include "support/scratch_mount.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::ScratchFileSystem;
using testsupport::ScratchMount;

TEST(Volumes, TheHostRootFileSystem) {
    testsupport::ScratchFolder folder;
    VolumeInformation info;
    // A path that does not exist yet still resolves to the volume it would be on.
    ASSERT_EQ(GetVolumeInformation(folder.Path(u"not\\there\\yet"), info), 0u);
    EXPECT_FALSE(info.fileSystemName.empty());
    EXPECT_NE(info.serialNumber, 0u);
    EXPECT_EQ(info.maximumComponentLength, 255u);
    std::uint64_t available = 0, total = 0, free = 0;
    ASSERT_EQ(GetDiskFreeSpace(folder.Path(), available, total, free), 0u);
    EXPECT_GT(total, 0u);
    // Space available to this caller never exceeds the free space.
    EXPECT_LE(available, free);
    std::uint32_t sector = 0;
    ASSERT_EQ(GetSectorSize(folder.Path(), sector), 0u);
    EXPECT_GE(sector, 512u);
    // No drive Q: exists here, so the lookup fails with path not found and the drive type is
    // NoRootDirectory.
    EXPECT_EQ(GetVolumeInformation(u"Q:\\", info), kErrorPathNotFound);
    EXPECT_EQ(GetDriveType(u"Q:\\"), DriveType::NoRootDirectory);
    std::u16string mountPoint;
    ASSERT_EQ(GetVolumeMountPoint(folder.Path(), mountPoint), 0u);
    // Folders on the host root are reported under the C: drive.
    EXPECT_EQ(mountPoint.substr(0, 3), u"C:\\");
}

TEST(Volumes, FatThroughFuseIsNamedByItsSubtype) {
    ScratchMount fat;
    if (const std::string why = fat.Mount(ScratchFileSystem::FatThroughFuse); !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::string hostName;
    // The host name keeps the FUSE type with its subtype, while the volume name reported is plain
    // FAT.
    ASSERT_EQ(GetHostFileSystemName(fat.Path(), hostName), 0u);
    EXPECT_EQ(hostName, "fuse.fusefat");
    VolumeInformation info;
    ASSERT_EQ(GetVolumeInformation(fat.Path(), info), 0u);
    EXPECT_EQ(info.fileSystemName, u"FAT");
    // FAT shows none of these features: case-sensitive search, reparse points, sparse files, hard
    // links or persistent ACLs.
    EXPECT_EQ(info.flags & (kFsCaseSensitiveSearch | kFsSupportsReparsePoints |
                            kFsSupportsSparseFiles | kFsSupportsHardLinks | kFsPersistentAcls),
              0u);
    std::u16string mountPoint;
    ASSERT_EQ(GetVolumeMountPoint(fat.Path(u"sub\\file"), mountPoint), 0u);
    // A path two levels inside the mount maps back to the mount's own root.
    EXPECT_EQ(mountPoint, fat.Path());

    // Files work; bits that need a place to be kept are refused clearly.
    File file;
    ASSERT_EQ(file.Open(fat.Path(u"data.txt"), Access::Write, Disposition::CreateNew), 0u);
    std::uint32_t written = 0;
    ASSERT_EQ(file.Write("fat", 3, written), 0u);
    file.Close();
    std::uint32_t attributes = 0;
    ASSERT_EQ(GetFileAttributes(fat.Path(u"data.txt"), attributes), 0u);
    // Read-only is left out of the comparison; apart from it, only the archive bit is set on a new
    // file.
    EXPECT_EQ(attributes & ~kAttrReadOnly, kAttrArchive);
    // FAT has no place to keep the system bit, so setting it fails with not supported instead of
    // being dropped.
    EXPECT_EQ(SetFileAttributes(fat.Path(u"data.txt"), kAttrSystem), kErrorNotSupported);
    EXPECT_EQ(SetFileAttributes(fat.Path(u"data.txt"), 0), 0u); // archive stays set: safe
    // FUSE may refuse direct I/O; the read still returns the data.
    ASSERT_EQ(
        file.Open(fat.Path(u"data.txt"), Access::Read, Disposition::OpenExisting, kFlagNoBuffering),
        0u);
    // Unbuffered reads take a buffer and length of kDirectIoAlignment; one aligned block holds the
    // three bytes.
    AlignedBuffer buffer(kDirectIoAlignment);
    std::uint32_t read = 0;
    ASSERT_EQ(file.Read(buffer.data(), kDirectIoAlignment, read), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), read), "fat");
    file.Close();
    DirectoryReader reader;
    ASSERT_EQ(reader.Open(fat.Path()), 0u);
    FindData data;
    ASSERT_EQ(reader.Next(data), 0u);
    EXPECT_EQ(data.name, u"data.txt");
    // The directory listing returns the new file with its three-byte size.
    EXPECT_EQ(data.size, 3);
}

TEST(Volumes, CompressionRoundTripsOnBtrfs) {
    ScratchMount btrfs;
    if (const std::string why = btrfs.Mount(ScratchFileSystem::Btrfs); !why.empty()) {
        GTEST_SKIP() << why;
    }
    VolumeInformation info;
    ASSERT_EQ(GetVolumeInformation(btrfs.Path(), info), 0u);
    EXPECT_EQ(info.fileSystemName, u"btrfs");
    // The btrfs volume reports both compression and sparse-file support.
    EXPECT_NE(info.flags & kFsFileCompression, 0u);
    EXPECT_NE(info.flags & kFsSupportsSparseFiles, 0u);

    File file;
    ASSERT_EQ(file.Open(btrfs.Path(u"packed"), Access::ReadWrite, Disposition::CreateNew), 0u);
    ASSERT_EQ(SetCompression(file, true), 0u);
    bool compressed = false;
    ASSERT_EQ(GetCompression(file, compressed), 0u);
    EXPECT_TRUE(compressed);
    const std::string text(1 << 20, 'z');
    std::uint32_t written = 0;
    ASSERT_EQ(file.Write(text.data(), static_cast<std::uint32_t>(text.size()), written), 0u);
    // Flushed so the written data is on disk before the attributes are read.
    file.Flush();
    std::uint32_t attributes = 0;
    ASSERT_EQ(GetFileAttributes(btrfs.Path(u"packed"), attributes), 0u);
    EXPECT_NE(attributes & kAttrCompressed, 0u);
    EXPECT_EQ(attributes & kAttrSparseFile, 0u); // fewer blocks from compression are no holes
    // Turning compression off clears both the file's setting and its compressed attribute.
    ASSERT_EQ(SetCompression(file, false), 0u);
    ASSERT_EQ(GetCompression(file, compressed), 0u);
    EXPECT_FALSE(compressed);
    ASSERT_EQ(GetFileAttributes(btrfs.Path(u"packed"), attributes), 0u);
    EXPECT_EQ(attributes & kAttrCompressed, 0u);
}

TEST(Volumes, DriveTypes) {
    ScratchMount tmpfs;
    if (const std::string why = tmpfs.Mount(ScratchFileSystem::Tmpfs); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // A tmpfs mount is reported as a RAM disk and named tmpfs.
    EXPECT_EQ(GetDriveType(tmpfs.Path()), DriveType::RamDisk);
    VolumeInformation info;
    ASSERT_EQ(GetVolumeInformation(tmpfs.Path(), info), 0u);
    EXPECT_EQ(info.fileSystemName, u"tmpfs");
}
