/*
 * Tests the directory listing and single-entry lookup that turn host files into FindData records,
 * and the FolderKinds cache that answers entry kinds from one listing. ListFolder drives a
 * DirectoryReader until it runs out and keys each record by name, so each test can compare
 * attributes, sizes, times and reparse tags in a scratch folder built with std::filesystem. The
 * tests also check several other cases. A name whose host bytes are not UTF-8 must survive
 * listing, opening, lookup and renaming. Each kind of bad path must give its own error code. A
 * tmpfs mount point must read as a folder with a mount-point reparse tag.
 */
#include "platform/confined.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::ScratchFolder;

namespace {

// Reads until Next returns nonzero, then expects the last error to be kErrorNoMoreFiles, so a
// listing that stops on any other error fails the calling test; a repeated name would overwrite
// the earlier record in the map.
std::map<std::u16string, FindData> ListFolder(const std::u16string& path) {
    std::map<std::u16string, FindData> entries;
    DirectoryReader reader;
    // EXPECT rather than ASSERT because gtest's ASSERT macros cannot return from a function with a
    // non-void result; after a failed open the loop still runs.
    EXPECT_EQ(reader.Open(path), 0u);
    FindData data;
    while (reader.Next(data) == 0) {
        entries[data.name] = data;
    }
    EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
    return entries;
}

} // namespace

// Five entries are made: a regular file, a dot-file, a folder, a link to that folder and a link
// whose target does not exist; the size check also means the listing must not report . or ..
// entries.
TEST(DirectoryReader, ListsEveryEntryWithItsFindData) {
    ScratchFolder folder;
    folder.WriteFile("file.txt", "12345");
    folder.WriteFile(".hidden", "");
    std::filesystem::create_directory(folder.Host("sub"));
    std::filesystem::create_directory_symlink(folder.Host("sub"), folder.Host("sublink"));
    std::filesystem::create_symlink("dangling-target", folder.Host("dangling"));
    // 1500000000 seconds plus 5000 in the second unit FileTimeFromUnix takes; the write time set
    // through SetFileTimes must come back unchanged from both the listing and GetFindData.
    const FileTime write = FileTimeFromUnix(1500000000, 5000);
    ASSERT_EQ(SetFileTimes(folder.Path(u"file.txt"), nullptr, nullptr, &write), 0u);

    auto entries = ListFolder(folder.Path());
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[u"file.txt"].attributes, kAttrArchive);
    EXPECT_EQ(entries[u"file.txt"].size, 5);
    EXPECT_EQ(entries[u"file.txt"].lastWriteTime, write);
    EXPECT_EQ(entries[u"file.txt"].reparseTag, 0u);
    // A leading dot is expected to add kAttrHidden on top of kAttrArchive.
    EXPECT_EQ(entries[u".hidden"].attributes, kAttrHidden | kAttrArchive);
    EXPECT_EQ(entries[u"sub"].attributes, kAttrDirectory);
    EXPECT_EQ(entries[u"sub"].size, 0);
    // The link is reported as a directory plus a reparse point, with the symlink tag, rather than
    // as its target's plain record.
    EXPECT_EQ(entries[u"sublink"].attributes, kAttrDirectory | kAttrReparsePoint);
    EXPECT_EQ(entries[u"sublink"].reparseTag, kReparseTagSymlink);
    // A dangling link has no target to call a directory, so only kAttrReparsePoint is expected.
    EXPECT_EQ(entries[u"dangling"].attributes, kAttrReparsePoint);

    // A lookup of one path must agree with the listing's record for name, write time and size.
    FindData single;
    ASSERT_EQ(GetFindData(folder.Path(u"file.txt"), single), 0u);
    EXPECT_EQ(single.name, u"file.txt");
    EXPECT_EQ(single.lastWriteTime, write);
    EXPECT_EQ(single.size, 5);
}

// The host name holds bytes that are not valid UTF-8; the test takes whatever UTF-16 name the
// listing gives and expects open, read, HostPath, GetFindData and MoveFile to map it back to the
// same host bytes.
TEST(DirectoryReader, ANameThatIsNotUtf8IsFoundOpenedAndListed) {
    ScratchFolder folder;
    const std::string hostName = "caf\xE9 \xFF:odd"; // Latin-1 bytes and a colon
    folder.WriteFile(hostName, "latin");
    auto entries = ListFolder(folder.Path());
    ASSERT_EQ(entries.size(), 1u);
    const std::u16string name = entries.begin()->first;
    File file;
    ASSERT_EQ(file.Open(folder.Path(name), Access::Read, Disposition::OpenExisting), 0u);
    char buffer[8];
    std::uint32_t read = 0;
    ASSERT_EQ(file.Read(buffer, sizeof buffer, read), 0u);
    EXPECT_EQ(std::string(buffer, read), "latin");
    // HostPath must give the very same bytes as the name written, not a re-encoding of them.
    EXPECT_EQ(file.HostPath(), folder.Host(hostName));
    FindData data;
    ASSERT_EQ(GetFindData(folder.Path(name), data), 0u);
    EXPECT_EQ(data.name, name);
    // Written back, the name is the same bytes.
    ASSERT_EQ(MoveFile(folder.Path(name), folder.Path(name + u"2")), 0u);
    // Appending u"2" to the UTF-16 name must land on the host as the original bytes followed by
    // "2".
    EXPECT_TRUE(std::filesystem::exists(folder.Host(hostName + "2")));
}

// Opening must tell apart a missing folder, a path that is a file, and the drive path Q:\;
// GetFindData separates a missing last component (file not found) from a missing parent (path not
// found).
TEST(DirectoryReader, OpenFailsClearly) {
    ScratchFolder folder;
    folder.WriteFile("file", "x");
    DirectoryReader reader;
    EXPECT_EQ(reader.Open(folder.Path(u"missing")), kErrorPathNotFound);
    EXPECT_EQ(reader.Open(folder.Path(u"file")), kErrorDirectory);
    EXPECT_EQ(reader.Open(u"Q:\\"), kErrorPathNotFound);
    FindData data;
    EXPECT_EQ(GetFindData(folder.Path(u"missing"), data), kErrorFileNotFound);
    EXPECT_EQ(GetFindData(folder.Path(u"missing\\deeper"), data), kErrorPathNotFound);
}

// Mounting needs privileges a run may lack, so a failed mount skips the test instead of failing
// it.
TEST(DirectoryReader, AMountPointIsAFolderWithAReparsePoint) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Host("mnt"));
    if (::mount("bvtest", folder.Host("mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount tmpfs here: " << std::strerror(errno);
    }
    // The listing is taken while the tmpfs is still mounted; MNT_DETACH then detaches it even if
    // it is still busy.
    auto entries = ListFolder(folder.Path());
    ::umount2(folder.Host("mnt").c_str(), MNT_DETACH);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[u"mnt"].attributes, kAttrDirectory | kAttrReparsePoint);
    EXPECT_EQ(entries[u"mnt"].reparseTag, kReparseTagMountPoint);
}

// One listing of a folder answers for its entries as looking at each one
// does: links are not followed, a name in another case is another name,
// a folder beneath a confined root is not reached through a link, and a
// path outside the folder is left to the look at it.
TEST(FolderKinds, AnswersAsKindOfEntryDoes) {
    // The fixture holds a file, a Latin-1 name, a folder, links to a folder and to a file, a
    // dangling link and a named pipe in "in", plus root/linked, a link to "in" placed under the
    // folder that will be confined.
    ScratchFolder folder;
    std::filesystem::create_directories(folder.Host("in/sub"));
    folder.WriteFile("in/file.txt", "1");
    folder.WriteFile("in/caf\xE9", "latin");
    folder.WriteFile("in/sub/inner", "2");
    std::filesystem::create_directory_symlink(folder.Host("in/sub"), folder.Host("in/sublink"));
    std::filesystem::create_symlink(folder.Host("in/file.txt"), folder.Host("in/filelink"));
    std::filesystem::create_symlink("nowhere", folder.Host("in/dangling"));
    ASSERT_EQ(::mkfifo(folder.Host("in/pipe").c_str(), 0600), 0);
    std::filesystem::create_directories(folder.Host("root"));
    std::filesystem::create_directory_symlink(folder.Host("in"), folder.Host("root/linked"));
    // The Latin-1 name is known only after the listing turns it into UTF-16, so it is picked out
    // by its ASCII prefix.
    std::u16string latin;
    for (const auto& [name, data] : ListFolder(folder.Path(u"in"))) {
        if (name.starts_with(u"caf")) {
            latin = name;
        }
    }
    ASSERT_FALSE(latin.empty());

    struct Case {
        const char* why;
        std::u16string folder;
        std::u16string name;
        bool answered; // by the listing
    };
    // Every name directly in "in" is expected to be answered, whether present, missing or in
    // another case; a path one level deeper and a folder reached through the link under root are
    // not.
    const Case cases[] = {
        {"a file", u"in", u"file.txt", true},
        {"a name that is not UTF-8", u"in", latin, true},
        {"a folder", u"in", u"sub", true},
        {"a link to a folder", u"in", u"sublink", true},
        {"a link to a file", u"in", u"filelink", true},
        {"a dangling link", u"in", u"dangling", true},
        {"a pipe", u"in", u"pipe", true},
        {"no such name", u"in", u"missing", true},
        {"another case", u"in", u"FILE.TXT", true},
        {"below the folder", u"in", u"sub\\inner", false},
        {"through a link beneath a confined root", u"root\\linked", u"file.txt", false},
    };
    // The ConfinedRoot lives to the end of the test, so every lookup below runs while root is
    // confined for reading.
    ConfinedRoot confined(folder.Path(u"root"), Confines::Reading);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh FolderKinds for each case, so no case can see another case's listing.
        FolderKinds kinds;
        const std::u16string path = folder.Path(c.folder) + u"\\" + c.name;
        EntryKind kind = EntryKind::Missing;
        // KindOf is asked only once Read succeeds; whenever it answers, its kind must equal
        // KindOfEntry's direct look at the same path.
        const bool answered = kinds.Read(folder.Path(c.folder)) && kinds.KindOf(path, kind);
        EXPECT_EQ(answered, c.answered);
        if (answered) {
            EXPECT_EQ(kind, KindOfEntry(path));
        }
    }
    // One listing asked about its entries in any order answers the same.
    FolderKinds shared;
    // One listing is asked twice, forward then backward, to show that earlier lookups leave no
    // state that changes later answers; only answered cases in "in" are asked.
    ASSERT_TRUE(shared.Read(folder.Path(u"in")));
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // With 11 cases, round 0 takes index i as it is, while round 1 maps i=0 to index 10
            // and i=10 to index 0.
            const Case& c = cases[round == 0 ? i : std::size(cases) - 1 - i];
            SCOPED_TRACE(c.why);
            const std::u16string path = folder.Path(c.folder) + u"\\" + c.name;
            EntryKind kind = EntryKind::Missing;
            if (c.folder == u"in" && c.answered) {
                ASSERT_TRUE(shared.KindOf(path, kind));
                EXPECT_EQ(kind, KindOfEntry(path));
            }
        }
    }
    // Another folder's paths are not the listing's to answer.
    FolderKinds kinds;
    // A listing of in\sub must refuse a path in its parent but answer for its own entry inner, a
    // regular file.
    ASSERT_TRUE(kinds.Read(folder.Path(u"in\\sub")));
    EntryKind kind = EntryKind::Missing;
    EXPECT_FALSE(kinds.KindOf(folder.Path(u"in\\file.txt"), kind));
    EXPECT_TRUE(kinds.KindOf(folder.Path(u"in\\sub\\inner"), kind));
    EXPECT_EQ(kind, EntryKind::File);
}
