/*
 * Exercises bvxFileUtilities against real files in a scratch folder: sparse writes, copying
 * symbolic links, creating folders after a template, existence checks with wildcards, volume
 * queries, copying times, and the shell and encryption fallbacks. The utilities are given
 * backslash-separated UTF-16 paths from folder.Path. The checks on the host side use folder.Host
 * with POSIX or std::filesystem calls, so each test confirms what actually happened on disk and
 * not only the return code. Tests that need a FUSE or tmpfs volume skip when ScratchMount cannot
 * mount one.
 */
#include "fs/file_system_types.h"
#include "fs/file_utilities.h"
#include "platform/text.h"
#include "support/scratch_folder.h"
#include "support/scratch_mount.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::ReadHostFile;
using testsupport::ScratchFileSystem;
using testsupport::ScratchFolder;
using testsupport::ScratchMount;

TEST(FileUtilities, WriteSparseLeavesRealHoles) {
    ScratchFolder folder;
    bvxFileUtilities utilities;
    File file;
    ASSERT_EQ(utilities.OpenForWriting(folder.Path(u"sparse"), file), 0u);
    ASSERT_EQ(utilities.SetSparse(file), 0u);
    // data, 2 MiB of zeros, data, a short zero run, data, then 1 MiB of zeros at the end
    std::string content = "head";
    // 2 << 20 is 2 MiB of zeros, long enough to span whole blocks, so a hole is expected there.
    content += std::string(2 << 20, '\0');
    content += "middle";
    // A run of only 200 zeros must still read back exactly, whether or not it ends up as a hole.
    content += std::string(200, '\0');
    content += "tail";
    content += std::string(1 << 20, '\0');
    std::uint32_t written = 0;
    ASSERT_EQ(utilities.WriteSparse(file, content.data(), static_cast<std::int64_t>(content.size()),
                                    written),
              0u);
    EXPECT_EQ(written, content.size());
    // A null buffer with length -1 finishes the write; the size check below expects the file to
    // reach its full length, trailing 1 MiB of zeros included.
    ASSERT_EQ(utilities.WriteSparse(file, nullptr, -1, written), 0u);
    file.Close();
    EXPECT_EQ(ReadHostFile(folder.Host("sparse")), content);
    struct stat st;
    ASSERT_EQ(::stat(folder.Host("sparse").c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), content.size());
    // st_blocks counts 512-byte units, so about 3 MiB of content stored in under 256 KiB shows
    // that the long zero runs were left as holes.
    EXPECT_LT(st.st_blocks * 512, 256 * 1024);
}

TEST(FileUtilities, CopyReparsePointCarriesSymbolicLinks) {
    ScratchFolder folder;
    // The link text is relative and points nowhere; only that text is copied, so the target never
    // has to exist.
    std::filesystem::create_symlink("../elsewhere/target", folder.Host("link"));
    std::filesystem::create_directory(folder.Host("copy-dir"));
    folder.WriteFile("copy-file", "");
    bvxFileUtilities utilities;
    // The same link is copied onto a folder and onto a file, and both are opened with backup
    // semantics.
    for (const char16_t* name : {u"copy-dir", u"copy-file"}) {
        File source;
        // kFlagOpenReparsePoint opens the link itself rather than what it points to.
        ASSERT_EQ(source.Open(folder.Path(u"link"), Access::Read, Disposition::OpenExisting,
                              kFlagOpenReparsePoint | kFlagBackupSemantics),
                  0u);
        File target;
        ASSERT_EQ(target.Open(folder.Path(name), Access::Read, Disposition::OpenExisting,
                              kFlagBackupSemantics),
                  0u);
        ASSERT_EQ(utilities.CopyReparsePoint(source, target), 0u);
        // CopyReparsePoint turns the target into a link, yet the handle passed to it must still be
        // open afterwards.
        EXPECT_TRUE(target.IsOpen());
        // read_symlink on the copy must give back the exact relative text.
        EXPECT_EQ(std::filesystem::read_symlink(folder.Host(TextToHost(name))).string(),
                  "../elsewhere/target");
    }
    File plain;
    folder.WriteFile("plain", "x");
    ASSERT_EQ(plain.Open(folder.Path(u"plain"), Access::Read, Disposition::OpenExisting,
                         kFlagOpenReparsePoint),
              0u);
    File target;
    folder.WriteFile("t", "keep");
    ASSERT_EQ(target.Open(folder.Path(u"t"), Access::Read, Disposition::OpenExisting), 0u);
    // A plain file has no reparse data, so the copy is refused and the target keeps its content.
    EXPECT_EQ(utilities.CopyReparsePoint(plain, target), kErrorNotAReparsePoint);
    EXPECT_EQ(ReadHostFile(folder.Host("t")), "keep");
}

TEST(FileUtilities, FoldersAfterATemplateWithAttributes) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Host("template"));
    ::chmod(folder.Host("template").c_str(), 0750);
    bvxFileUtilities utilities;
    EXPECT_EQ(utilities.CreateFolder(folder.Path(u"plain")), 0u);
    EXPECT_EQ(utilities.CreateFolder(folder.Path(u"plain")), 0u); // already there is fine
    // A missing parent is not created along the way, so the call fails with kErrorPathNotFound.
    EXPECT_EQ(utilities.CreateFolder(folder.Path(u"missing\\x")), kErrorPathNotFound);
    // The new folder takes its permission bits, 0750, from the template, and the attributes passed
    // in are set on it and read back unchanged.
    ASSERT_EQ(utilities.CreateFolderLike(folder.Path(u"made"), folder.Path(u"template"),
                                         kAttrDirectory | kAttrReadOnly | kAttrHidden),
              0u);
    struct stat st;
    ASSERT_EQ(::stat(folder.Host("made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    std::uint32_t attributes = 0;
    ASSERT_EQ(utilities.GetAttributes(folder.Path(u"made"), attributes), 0u);
    EXPECT_EQ(attributes, kAttrDirectory | kAttrReadOnly | kAttrHidden);
    // Compression on ext4 or tmpfs is not there: the code says so.
    const ErrorCode error =
        utilities.CreateFolderLike(folder.Path(u"packed"), u"", kAttrDirectory | kAttrCompressed);
    // The template path is empty here, and the test accepts either success or kErrorNotSupported,
    // depending on the host volume.
    EXPECT_TRUE(error == 0 || error == kErrorNotSupported) << error;
    // A failed lookup also sets attributes to 0, so the value left by the previous call does not
    // survive.
    EXPECT_EQ(utilities.GetAttributes(folder.Path(u"nothing"), attributes), kErrorFileNotFound);
    EXPECT_EQ(attributes, 0u);
}

TEST(FileUtilities, EntryExistsWithWildcardsAndHiddenLinks) {
    ScratchFolder folder;
    folder.WriteFile("report.TXT", "x");
    bvxFileUtilities utilities;
    std::uint32_t attributes = 0;
    EXPECT_TRUE(utilities.EntryExists(folder.Path(u"report.TXT"), &attributes));
    // A plain file written here reports only kAttrArchive.
    EXPECT_EQ(attributes, kAttrArchive);
    // Wildcards match in any case, so *.txt finds report.TXT, and ? stands for one character.
    EXPECT_TRUE(utilities.EntryExists(folder.Path(u"*.txt")));
    EXPECT_TRUE(utilities.EntryExists(folder.Path(u"rep?rt.*")));
    EXPECT_FALSE(utilities.EntryExists(folder.Path(u"*.doc")));
    EXPECT_FALSE(utilities.EntryExists(folder.Path(u"missing")));
    std::filesystem::create_directory(folder.Host("dir"));
    std::filesystem::create_directory_symlink(folder.Host("dir"), folder.Host(".link"));
    // A hidden link is not yet hidden+system+reparse; system makes it so.
    EXPECT_TRUE(utilities.EntryExists(folder.Path(u".link")));
    // A directory symlink carrying the reparse and directory attributes counts as a link, while a
    // plain directory does not.
    EXPECT_TRUE(
        utilities.IsMountPointOrSymlink(folder.Path(u".link"), kAttrDirectory | kAttrReparsePoint));
    EXPECT_FALSE(utilities.IsMountPointOrSymlink(folder.Path(u"dir"), kAttrDirectory));
}

TEST(FileUtilities, VolumeQueriesOnTheHostFileSystem) {
    ScratchFolder folder;
    bvxFileUtilities utilities;
    // error starts out non-zero so the test shows that GetFileSystemType clears it on success.
    ErrorCode error = 1;
    EXPECT_NE(utilities.GetFileSystemType(folder.Path(), error), kFsTypeUnknown);
    EXPECT_EQ(error, 0u);
    VolumeInformation info;
    ASSERT_EQ(utilities.GetVolumeInfo(folder.Path(), info), 0u);
    EXPECT_FALSE(info.fileSystemName.empty());
    EXPECT_NE(info.flags & platform::kFsCasePreservedNames, 0u);
    std::uint64_t free = 0;
    // Free space is reported even for a path that does not exist yet.
    EXPECT_EQ(utilities.GetFreeSpace(folder.Path(u"not-yet-there"), free), 0u);
    EXPECT_GT(free, 0u);
    // A bare server name without a share is a bad pathname, and an unknown drive letter gives
    // kErrorPathNotFound; both return type 0.
    EXPECT_EQ(utilities.GetFileSystemType(u"\\\\server", error), 0);
    EXPECT_EQ(error, kErrorBadPathname);
    EXPECT_EQ(utilities.GetFileSystemType(u"Q:\\", error), 0);
    EXPECT_EQ(error, kErrorPathNotFound);
}

// The type decides how times compare (FAT keeps even seconds), so it is
// checked on real volumes, also below their roots and for a path that does
// not exist yet.
TEST(FileUtilities, FileSystemTypesOfRealVolumes) {
    const std::pair<ScratchFileSystem, int> cases[] = {
        {ScratchFileSystem::FatThroughFuse, kFsTypeFat},
        {ScratchFileSystem::Tmpfs, 12}, // "OTHER": whole seconds, as for any host file system
    };
    for (const auto& [kind, expected] : cases) {
        ScratchMount volume;
        // Mount returns an empty string on success and otherwise the reason it failed, which
        // becomes the skip message.
        if (const std::string why = volume.Mount(kind); !why.empty()) {
            GTEST_SKIP() << why;
        }
        bvxFileUtilities utilities;
        for (const std::u16string& path : {volume.Path(), volume.Path(u"not\\there")}) {
            ErrorCode error = 1;
            EXPECT_EQ(utilities.GetFileSystemType(path, error), expected)
                << platform::TextToUtf8(path);
            EXPECT_EQ(error, 0u);
        }
    }
}

TEST(FileUtilities, TimesLikeATemplate) {
    ScratchFolder folder;
    folder.WriteFile("template", "t");
    const FileTime write = FileTimeFromUnix(1400000000, 1234500);
    ASSERT_EQ(SetFileTimes(folder.Path(u"template"), nullptr, &write, &write), 0u);
    bvxFileUtilities utilities;
    // new does not exist beforehand; reading its times back succeeding shows the call created it,
    // and its write time must match the template exactly.
    ASSERT_EQ(utilities.SetFileTimesLike(folder.Path(u"template"), folder.Path(u"new")), 0u);
    FileTime readBack = 0;
    ASSERT_EQ(utilities.GetFileTimes(folder.Path(u"new"), nullptr, nullptr, &readBack), 0u);
    EXPECT_EQ(readBack, write);
    // A missing template fails with kErrorFileNotFound, and nothing is created at the target.
    EXPECT_EQ(utilities.SetFileTimesLike(folder.Path(u"missing"), folder.Path(u"other")),
              kErrorFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(folder.Host("other")));
}

TEST(FileUtilities, ShellFallbacksAndEncryption) {
    bvxFileUtilities utilities;
    // Drive letters are upper-cased for display, and folders get a type name from the shape of
    // their path: drive root, computer, share or plain folder.
    EXPECT_EQ(utilities.DisplayInformation(u"c:\\", kAttrDirectory).displayName, u"C:\\");
    EXPECT_EQ(utilities.DisplayInformation(u"c:\\", kAttrDirectory).typeName, u"Local Drive");
    EXPECT_EQ(utilities.DisplayInformation(u"\\\\srv", kAttrDirectory).typeName, u"Computer");
    EXPECT_EQ(utilities.DisplayInformation(u"\\\\srv\\sh", kAttrDirectory).typeName,
              u"Network Share");
    EXPECT_EQ(utilities.DisplayInformation(u"C:\\a\\b.txt", 0).displayName, u"b.txt");
    EXPECT_EQ(utilities.DisplayInformation(u"C:\\a\\b", kAttrDirectory).typeName, u"Folder");
    std::u16string typeName;
    std::u16string name = u"SERVER";
    // When a name is passed, NetworkTypeName also recases it, so SERVER becomes Server.
    EXPECT_EQ(utilities.NetworkTypeName(bvNetworkDisplayType::Server, typeName, &name), 0u);
    EXPECT_EQ(typeName, u"Network Server");
    EXPECT_EQ(name, u"Server");
    // The File display type has no network type name, so the call gives kErrorBadNetName.
    EXPECT_EQ(utilities.NetworkTypeName(bvNetworkDisplayType::File, typeName), kErrorBadNetName);
    EXPECT_EQ(utilities.EjectDrive(u"\\\\srv\\share"), kErrorNotSupported);

    ScratchFolder folder;
    folder.WriteFile("f", "x");
    // Encrypt is not implemented here, while Decrypt of a file that was never encrypted succeeds.
    EXPECT_EQ(utilities.Encrypt(folder.Path(u"f")), kErrorCallNotImplemented);
    EXPECT_EQ(utilities.Decrypt(folder.Path(u"f")), 0u);
}
