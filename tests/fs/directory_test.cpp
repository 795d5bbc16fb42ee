/*
 * Exercises bvxDirectory, a tree of folder and file entries, against a scratch folder on disk and
 * against paths made up inside the tree. Tests add paths with AddPath, Mark or InsertChild, fill
 * folders with ListFolder or ScanTree, and then walk the result with bvxDirectoryEntry cursors
 * (Down, NextSibling, Next, Up, FindPath) to check names, order, flags, sizes and paths.
 * DirectoryTest gives each test a fresh ScratchFolder. The tests that configure shares clear them
 * again at the end, because the configuration is set through a platform call rather than held in a
 * tree.
 */
#include "fs/directory.h"
#include "fs/file_selector.h"
#include "fs/file_utilities.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Converts names to UTF-8 for comparison with std::string lists and for failure messages.
std::string Utf8(std::u16string_view text) {
    return platform::TextToUtf8(text);
}

// The names of a folder's children, in list order.
std::vector<std::string> ChildNames(bvxDirectoryEntry folder) {
    std::vector<std::string> names;
    for (bool more = folder.Down(); more; more = folder.NextSibling()) {
        names.push_back(Utf8(folder.Name()));
    }
    return names;
}

// Gives each test its own scratch folder. Host names a place in it with '/' separators, and Path
// gives the tree's form with backslashes.
class DirectoryTest : public ::testing::Test {
protected:
    // create_directories also makes any missing parents, so "tree/f0/deep/deeper" works in one
    // call.
    void MakeFolder(const std::string& name) {
        std::filesystem::create_directories(scratch_.Host(name));
    }
    // The default content is one byte; tests that check sizes pass their own content.
    void MakeFile(const std::string& name, std::string_view content = "x") {
        scratch_.WriteFile(name, content);
    }

    testsupport::ScratchFolder scratch_;
};

} // namespace

// Three folders and five files are made in mixed order, one of them with a name that is not valid
// UTF-8, to check the order a listing produces.
TEST_F(DirectoryTest, ListingOrderFoldersFirstThenNamesWithoutCase) {
    MakeFile("b.txt");
    MakeFolder("A");
    MakeFile("a.txt");
    MakeFolder("B");
    MakeFile("Readme");
    MakeFile("README");
    MakeFolder("c");
    MakeFile(std::string("\xff") + "bad.bin"); // not UTF-8

    bvxDirectory tree;
    // kAddFolder adds the scratch folder itself as a folder entry; ListFolder then returns 0 on
    // success.
    bvxDirectoryEntry root = tree.AddPath(scratch_.Path(), bvxDirectory::kAddFolder);
    ASSERT_TRUE(root.IsValid()) << tree.LastError();
    ASSERT_EQ(tree.ListFolder(root), 0u);
    // Folders A, B and c come first, then the files without regard to case, with README before
    // Readme. The name that is not valid UTF-8 comes back with other bytes in place of the bad one
    // and sorts last.
    EXPECT_EQ(ChildNames(root),
              (std::vector<std::string>{"A", "B", "c", "a.txt", "b.txt", "README", "Readme",
                                        "\xEF\xBF\xBD"
                                        "bad.bin"}));
    EXPECT_TRUE(root.Flags() & bvxEntryFlag::Listed);
    // Listing sets both Listed and NoChildTypes on the folder it read.
    EXPECT_TRUE(root.Flags() & bvxEntryFlag::NoChildTypes);

    // Every listed entry is present, no longer new, and its path leads back
    // to the file on disk, whatever its name's bytes.
    bvxDirectoryEntry child = root;
    for (bool more = child.Down(); more; more = child.NextSibling()) {
        EXPECT_EQ(child.Flags() & (bvxEntryFlag::Present | bvxEntryFlag::New),
                  bvxEntryFlag::Present);
        std::uint32_t attributes = 0;
        // GetFileAttributes returns 0 on success; the entry's folder bit must agree with what disk
        // reports for the same path.
        EXPECT_EQ(platform::GetFileAttributes(child.Path(), attributes), 0u) << Utf8(child.Path());
        EXPECT_EQ(child.IsFolder(), (attributes & platform::kAttrDirectory) != 0);
    }
    // A folder is listed once.
    MakeFile("late.txt");
    EXPECT_EQ(tree.ListFolder(root), 0u);
    EXPECT_EQ(ChildNames(root).size(), 8u);
    // Only folders can be listed.
    bvxDirectoryEntry file = tree.FindPath(scratch_.Path(u"a.txt"));
    ASSERT_TRUE(file.IsFile());
    // ListFolder on a file entry answers 1 instead of 0.
    EXPECT_EQ(tree.ListFolder(file), 1u);
}

// Listings are sorted on the first characters before whole names are
// compared: the order must be the one the comparison without case gives,
// for names that share long beginnings, differ only in case or length, or
// hold letters beyond ASCII and characters between the two cases of ASCII.
TEST_F(DirectoryTest, ListingOrderAgreesWithTheComparisonWithoutCase) {
    // Names with long shared beginnings, case twins, non-ASCII letters, and _ [ ~ beside letters
    // and digits.
    const std::vector<std::string> names = {"f100005",
                                            "f10005",
                                            "F1000",
                                            "f1000",
                                            "f100",
                                            "f1",
                                            "f",
                                            "file_a",
                                            "fileZ",
                                            "file[",
                                            "file",
                                            "Fil",
                                            "ab",
                                            "aB",
                                            "Ab",
                                            "AB",
                                            "a",
                                            "\xC3\xA4rger",
                                            "\xC3\x84rger",
                                            "\xC3\x84RGER",
                                            "zebra",
                                            "\xC3\xA9t\xC3\xA9",
                                            "Ete",
                                            "~tilde",
                                            "_under",
                                            "0",
                                            "00",
                                            "0a"};
    for (const std::string& name : names) {
        MakeFile(name);
    }
    MakeFolder("g1");
    MakeFolder("G2");

    bvxDirectory tree;
    bvxDirectoryEntry root = tree.AddPath(scratch_.Path(), bvxDirectory::kAddFolder);
    ASSERT_EQ(tree.ListFolder(root), 0u);

    std::vector<std::u16string> expected;
    for (const std::string& name : names) {
        expected.push_back(platform::Utf8ToText(name));
    }
    // The expected order is the comparison without case, with code units breaking ties, the same
    // rule InListOrder checks.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        const int noCase = platform::CompareNoCase(a, b);
        return noCase != 0 ? noCase < 0 : a < b;
    });
    // Folders come before any file, and g1 sorts before G2 without case, so they go in front in
    // that order.
    expected.insert(expected.begin(), {u"g1", u"G2"});
    std::vector<std::string> wanted;
    for (const std::u16string& name : expected) {
        wanted.push_back(Utf8(name));
    }
    EXPECT_EQ(ChildNames(root), wanted);
}

TEST_F(DirectoryTest, MarksSurviveTheListing) {
    MakeFolder("Data");
    MakeFile("Data/X", "12345");
    MakeFile("Data/Y");
    ::chmod(scratch_.Host("Data/X").c_str(), 0640);

    bvxDirectory tree;
    int item = 42;
    // An entry made before without room for the data gets it when marked.
    tree.AddPath(scratch_.Path(u"Data\\X"), 0);
    bvxDirectoryEntry marked = tree.Mark(scratch_.Path(u"Data\\X"), 0, &item);
    ASSERT_TRUE(marked.IsValid());
    EXPECT_FALSE(marked.Flags() & bvxEntryFlag::Present); // only a path so far
    EXPECT_FALSE(marked.SecurityKnown());

    bvxDirectoryEntry data = tree.FindPath(scratch_.Path(u"Data"));
    ASSERT_TRUE(data.IsFolder());
    // Listing Data must merge the marked X with the X on disk rather than add a second one.
    ASSERT_EQ(tree.ListFolder(data), 0u);
    EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"X", "Y"}));

    bvxDirectoryEntry x = tree.FindPath(scratch_.Path(u"Data\\X"));
    ASSERT_TRUE(x.IsFile());
    EXPECT_EQ(x.Record(), marked.Record()); // the same entry, not a copy
    // The merged entry keeps Marked, gains Present, and is not New.
    EXPECT_EQ(x.Flags() & (bvxEntryFlag::Marked | bvxEntryFlag::Present | bvxEntryFlag::New),
              bvxEntryFlag::Marked | bvxEntryFlag::Present);
    EXPECT_EQ(x.Item(), &item);
    EXPECT_EQ(x.Size(), 5);
    platform::FileTime written = 0;
    // The fourth argument receives the time last written, which the listing must have copied to
    // the entry.
    ASSERT_EQ(platform::GetFileTimes(x.Path(), nullptr, nullptr, &written), 0u);
    EXPECT_EQ(x.Time(), written);
    // What a run compares the security by, in the merged entry and a fresh one.
    for (const char* name : {"Data/X", "Data/Y"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::lstat(scratch_.Host(name).c_str(), &st), 0);
        // FromHostPath turns the host path into the tree's form, so the lookup uses the same file
        // that lstat read.
        const bvxDirectoryEntry entry = tree.FindPath(platform::FromHostPath(scratch_.Host(name)));
        ASSERT_TRUE(entry.SecurityKnown());
        EXPECT_EQ(entry.Mode(), st.st_mode);
        EXPECT_EQ(entry.Owner(), st.st_uid);
        EXPECT_EQ(entry.Group(), st.st_gid);
        EXPECT_EQ(entry.ChangeTime(),
                  platform::FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec));
    }
    // Only the permission bits are compared; these are the 0640 set by chmod above.
    EXPECT_EQ(x.Mode() & 07777, 0640u);
    // The duplicate was given back.
    EXPECT_EQ(tree.RecordsMade() - tree.RecordsFreed(), 2u + data.Depth() + 1u);
    // Mark had already turned the first record into the kind that holds an alias, and the merge
    // kept that record.
    EXPECT_EQ(marked.Kind(), bvxEntryKind::FileWithAlias);
}

// Links are listed as the links they are and never followed; another disk
// mounted inside the tree is left out.
TEST_F(DirectoryTest, LinksAreListedButNotFollowedAndJunctionsNotListed) {
    MakeFolder("top/inner");
    MakeFile("top/file.txt");
    MakeFolder("elsewhere");
    MakeFile("elsewhere/secret.txt");
    // One link to a folder outside top and one to a file inside it, so that following either would
    // show up in the tree.
    std::filesystem::create_directory_symlink(scratch_.Host("elsewhere"),
                                              scratch_.Host("top/link-to-folder"));
    std::filesystem::create_symlink(scratch_.Host("top/file.txt"),
                                    scratch_.Host("top/link-to-file"));
    bool mounted = false;
    MakeFolder("top/mounted");
    // Mounting is tried only as root. If it fails, mounted stays false, and the mount point is
    // expected as a plain empty folder.
    if (::geteuid() == 0 &&
        ::mount("tmpfs", scratch_.Host("top/mounted").c_str(), "tmpfs", 0, "size=1m") == 0) {
        mounted = true;
        MakeFile("top/mounted/on-another-disk.txt");
    }

    bvxDirectory tree;
    bvxDirectoryEntry top = tree.AddPath(scratch_.Path(u"top"), bvxDirectory::kAddFolder);
    ASSERT_EQ(tree.ScanTree(top), 0u);
    // Folders come first, and the links sort among the files; mounted goes right after inner only
    // when nothing was mounted there.
    std::vector<std::string> expected = {"inner", "file.txt", "link-to-file", "link-to-folder"};
    if (!mounted) {
        expected.insert(expected.begin() + 1, "mounted");
    }
    EXPECT_EQ(ChildNames(top), expected);
    // Each link is a file entry with the reparse bit and without the directory bit.
    for (const char16_t* link : {u"top\\link-to-file", u"top\\link-to-folder"}) {
        bvxDirectoryEntry entry = tree.FindPath(scratch_.Path(link));
        ASSERT_TRUE(entry.IsFile());
        EXPECT_TRUE(entry.Attributes() & platform::kAttrReparsePoint);
        EXPECT_FALSE(entry.Attributes() & platform::kAttrDirectory);
    }

    // No path leads through a link to a folder, neither on disk nor in the tree.
    EXPECT_FALSE(tree.AddPath(scratch_.Path(u"top\\link-to-folder\\secret.txt"), 0).IsValid());
    EXPECT_FALSE(tree.FindPath(scratch_.Path(u"top\\link-to-folder\\secret.txt"), true).IsValid());

    // A folder with the attributes of a compatibility junction is not read.
    bvxDirectoryEntry inner = tree.AddPath(scratch_.Path(u"elsewhere"), bvxDirectory::kAddFolder);
    inner.SetAttributes(platform::kAttrDirectory | platform::kAttrHidden | platform::kAttrSystem |
                        platform::kAttrReparsePoint);
    // The listing reports success but adds no children, although secret.txt is on disk.
    EXPECT_EQ(tree.ListFolder(inner), 0u);
    EXPECT_TRUE(ChildNames(inner).empty());

    if (mounted) {
        ::umount(scratch_.Host("top/mounted").c_str());
    } else {
        // The skip comes after all other checks, so they still count; only the mount check is
        // missing from the result.
        GTEST_SKIP() << "mounting a tmpfs is refused here; links were checked, mount points not";
    }
}

TEST_F(DirectoryTest, PathErrors) {
    MakeFolder("d");
    MakeFile("d/file.txt");
    bvxDirectory tree;
    // The file is put in first, so the first three rows meet an entry that already exists.
    ASSERT_TRUE(tree.AddPath(scratch_.Path(u"d\\file.txt"), 0).IsValid());

    struct Case {
        std::u16string path;
        std::uint32_t flags;
        platform::ErrorCode error;
    };
    // Rows that meet an existing entry of the wrong kind give 267, and malformed paths (relative,
    // doubled backslash, empty) give 123.
    const Case cases[] = {
        {scratch_.Path(u"d\\file.txt\\x"), 0, 267},                     // through a file
        {scratch_.Path(u"d\\file.txt"), bvxDirectory::kAddFolder, 267}, // other kind
        {scratch_.Path(u"d"), 0, 267},                                  // a folder as file
        {u"relative\\path", 0, 123},
        {u"C:\\a\\\\b", 0, 123},
        {u"", 0, 123},
    };
    for (const Case& c : cases) {
        // Reset before each row, so an error left by an earlier row cannot pass for this one.
        tree.SetLastError(0);
        EXPECT_FALSE(tree.AddPath(c.path, c.flags).IsValid()) << Utf8(c.path);
        EXPECT_EQ(tree.LastError(), c.error) << Utf8(c.path);
    }
    // The same path again finds the same entry; another case finds it too
    // when nothing matches exactly.
    const bvxDirectoryEntry first = tree.AddPath(scratch_.Path(u"d\\file.txt"), 0);
    // Adding the same path again gives an equal entry, and adding it in another case reaches the
    // same record.
    EXPECT_EQ(tree.AddPath(scratch_.Path(u"d\\file.txt"), 0), first);
    EXPECT_EQ(tree.AddPath(scratch_.Path(u"D\\FILE.TXT"), 0).Record(), first.Record());
    // A long-name prefix names the same entry.
    EXPECT_EQ(tree.AddPath(u"\\\\?\\" + scratch_.Path(u"d\\file.txt"), 0).Record(), first.Record());
    // So do forward slashes, and a backslash after a folder's name.
    std::u16string slashed = scratch_.Path(u"d\\file.txt");
    // Only the separators change; the scratch root in front gets slashes too.
    std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
    EXPECT_EQ(tree.FindPath(slashed).Record(), first.Record());
    const bvxDirectoryEntry folder = tree.FindPath(scratch_.Path(u"d"));
    ASSERT_TRUE(folder.IsValid());
    // A trailing backslash after a folder name finds the folder itself.
    EXPECT_EQ(tree.FindPath(scratch_.Path(u"d\\")).Record(), folder.Record());
}

TEST(Directory, InsertChildKeepsOrderAndCaseTwins) {
    bvxDirectory tree;
    // A root named like a drive is flagged Drive, and Q: is also flagged Unavailable.
    bvxDirectoryEntry root = tree.InsertChild(nullptr, u"Q:", 0, platform::kAttrDirectory);
    ASSERT_TRUE(root.IsValid());
    EXPECT_TRUE(root.Flags() & bvxEntryFlag::Drive);
    EXPECT_TRUE(root.Flags() & bvxEntryFlag::Unavailable); // Q: is not mapped
    // Case twins b and B are both kept as separate children.
    for (const char16_t* name : {u"b", u"B", u"a", u"Z"}) {
        tree.InsertChild(&root, name, 0, 0);
    }
    tree.InsertChild(&root, u"sub", 0, platform::kAttrDirectory);
    // Inserting a again yields the existing a: the list below still holds five names, with sub
    // first as the only folder.
    const bvxDirectoryEntry again = tree.InsertChild(&root, u"a", 0, 0);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"sub", "a", "B", "b", "Z"}));
    EXPECT_EQ(again.Name(), u"a");
    EXPECT_EQ(again.Path(), u"Q:\\a");
    // A file cannot have children.
    EXPECT_FALSE(tree.InsertChild(&again, u"x", 0, 0).IsValid());
    EXPECT_EQ(tree.LastError(), 267u);
}

// A path added again, in any case, meets the entries made the first time,
// in a short child list and in one long enough for an index of its names.
TEST(Directory, AddingAPathAgainMeetsTheEntriesItMade) {
    // 3 children stay a short list, while 100 are enough for the name index the test comment
    // describes; both must behave the same.
    for (const int count : {3, 100}) {
        bvxDirectory tree;
        const auto name = [](int i) { return u"n" + platform::Utf8ToText(std::to_string(i)); };
        std::vector<const void*> records;
        // Adding from the highest number down makes the tree sort each insert. The reverse
        // afterwards makes records[i] belong to n<i>.
        for (int i = count - 1; i >= 0; --i) {
            records.push_back(tree.AddPath(u"Q:\\f\\" + name(i) + u"\\inner.txt", 0).Record());
        }
        std::reverse(records.begin(), records.end());
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(tree.AddPath(u"Q:\\f\\" + name(i) + u"\\inner.txt", 0).Record(), records[i])
                << count << ": " << i;
            // The same path in capitals: F for f, N for n and INNER.TXT must lead to the records
            // made the first time.
            EXPECT_EQ(tree.AddPath(u"Q:\\F\\N" + name(i).substr(1) + u"\\INNER.TXT", 0).Record(),
                      records[i])
                << count << ": " << i;
        }
        // The folders on the way were made once: f holds exactly count children, and n1 holds only
        // inner.txt.
        bvxDirectoryEntry folder = tree.FindPath(u"Q:\\f", true);
        EXPECT_EQ(ChildNames(folder).size(), static_cast<std::size_t>(count));
        bvxDirectoryEntry inner = tree.FindPath(u"Q:\\f\\n1", true);
        EXPECT_EQ(ChildNames(inner), std::vector<std::string>{"inner.txt"});
        // A file met on the way is no folder to put something in.
        EXPECT_FALSE(tree.AddPath(u"Q:\\f\\n1\\inner.txt\\x", 0).IsValid());
        EXPECT_EQ(tree.LastError(), 267u);
    }
}

TEST(Directory, NextMarkedSkipsTheSubtreeOfAMarkedFolder) {
    bvxDirectory tree;
    // Q:\a is marked as a folder, and entries inside it are marked too, including deeper\x as a
    // folder.
    tree.Mark(u"Q:\\a", bvxDirectory::kAddFolder, nullptr);
    tree.Mark(u"Q:\\a\\inner.txt", 0, nullptr);
    tree.Mark(u"Q:\\a\\deeper\\x", bvxDirectory::kAddFolder, nullptr);
    // unmarked.txt sits beside c.txt, so the marked walk must pass over it.
    tree.AddPath(u"Q:\\b\\unmarked.txt", 0);
    tree.Mark(u"Q:\\b\\c.txt", 0, nullptr);
    tree.Mark(u"R:\\z", 0, nullptr);

    bvxDirectoryEntry cursor(&tree);
    std::vector<std::string> marked;
    // The marked walk yields Q:\a but nothing inside it, skips unmarked.txt, and reaches R:\z in
    // the second root.
    for (bool more = cursor.FirstMarked(); more; more = cursor.NextMarked()) {
        marked.push_back(Utf8(cursor.Path()));
    }
    EXPECT_EQ(marked, (std::vector<std::string>{"Q:\\a", "Q:\\b\\c.txt", "R:\\z"}));

    std::vector<std::string> all;
    // First and Next walk every entry in preorder. Folders come before files within a folder, so
    // deeper is visited before inner.txt.
    for (bool more = cursor.First(); more; more = cursor.Next()) {
        all.push_back(Utf8(cursor.Path()));
    }
    EXPECT_EQ(all, (std::vector<std::string>{"Q:", "Q:\\a", "Q:\\a\\deeper", "Q:\\a\\deeper\\x",
                                             "Q:\\a\\inner.txt", "Q:\\b", "Q:\\b\\c.txt",
                                             "Q:\\b\\unmarked.txt", "R:", "R:\\z"}));
}

// A walk keeps the path of the folder it is in and only appends names, so
// every kind of step is checked against the whole path, virtual roots
// included (they are no part of a path).
TEST(Directory, PathsStayRightThroughEveryStep) {
    bvxDirectory tree;
    // One kVirtualMarker before the name makes the My Computer root, and two make the Network
    // root.
    bvxDirectoryEntry myComputer =
        tree.AddPath(std::u16string(1, bvxDirectory::kVirtualMarker) + u"My Computer", 0);
    bvxDirectoryEntry network =
        tree.AddPath(std::u16string(2, bvxDirectory::kVirtualMarker) + u"Network", 0);
    const bvxDirectoryEntry q = tree.InsertChild(&myComputer, u"Q:", 0, platform::kAttrDirectory);
    const bvxDirectoryEntry a = tree.InsertChild(&q, u"a", 0, platform::kAttrDirectory);
    tree.InsertChild(&a, u"b.txt", 0, 0);
    tree.InsertChild(&q, u"c.txt", 0, 0);
    const bvxDirectoryEntry group =
        tree.InsertChild(&network, u"WORKGROUP", 0, platform::kAttrDirectory);
    const bvxDirectoryEntry server =
        tree.InsertChild(&group, u"\\\\srv", 0, platform::kAttrDirectory);
    const bvxDirectoryEntry share =
        tree.InsertChild(&server, u"share", 0, platform::kAttrDirectory);
    tree.InsertChild(&share, u"f.txt", 0, 0);

    bvxDirectoryEntry cursor(&tree);
    std::vector<std::string> preorder;
    for (bool more = cursor.First(); more; more = cursor.Next()) {
        preorder.push_back(Utf8(cursor.Path()));
    }
    // Virtual roots and WORKGROUP give empty paths, and the server's path starts at \\srv, so only
    // real path parts reach a share's files.
    EXPECT_EQ(preorder,
              (std::vector<std::string>{"", "Q:", "Q:\\a", "Q:\\a\\b.txt", "Q:\\c.txt", "", "",
                                        "\\\\srv", "\\\\srv\\share", "\\\\srv\\share\\f.txt"}));

    // Up from the deepest file, reading the path at every level.
    cursor = tree.FindPath(u"\\\\srv\\share\\f.txt", true);
    ASSERT_TRUE(cursor.IsValid());
    std::vector<std::string> upwards{Utf8(cursor.Path())};
    // Up gives false at a root, so the last two paths are the group and the network root, both
    // empty.
    while (cursor.Up()) {
        upwards.push_back(Utf8(cursor.Path()));
    }
    EXPECT_EQ(upwards, (std::vector<std::string>{"\\\\srv\\share\\f.txt", "\\\\srv\\share",
                                                 "\\\\srv", "", ""}));

    // Down, past the last child (the parent's path with its backslash), up
    // again and on to a sibling; a copy walks on its own.
    cursor = q;
    ASSERT_TRUE(cursor.Down());
    EXPECT_EQ(Utf8(cursor.Path()), "Q:\\a");
    bvxDirectoryEntry copy = cursor;
    ASSERT_TRUE(cursor.Down());
    EXPECT_EQ(Utf8(cursor.Path()), "Q:\\a\\b.txt");
    // NextSibling fails at b.txt and leaves the cursor at the parent path with a trailing
    // backslash; Up then recovers Q:\a.
    EXPECT_FALSE(cursor.NextSibling());
    EXPECT_EQ(Utf8(cursor.Path()), "Q:\\a\\");
    ASSERT_TRUE(cursor.Up());
    ASSERT_TRUE(cursor.NextSibling());
    EXPECT_EQ(Utf8(cursor.Path()), "Q:\\c.txt");
    // copy was taken at Q:\a and did not move when cursor did, so its own NextSibling reaches
    // c.txt.
    ASSERT_TRUE(copy.NextSibling());
    EXPECT_EQ(Utf8(copy.Path()), "Q:\\c.txt");
    // c.txt is a file, so Down fails.
    EXPECT_FALSE(copy.Down());
    ASSERT_TRUE(copy.Up());
    EXPECT_EQ(Utf8(copy.Path()), "Q:");
}

TEST_F(DirectoryTest, VirtualRootsAndTheNetworkBranch) {
    MakeFolder("share");
    // Configures one share, srv\share, backed by a scratch folder on the host, for the UNC lookup
    // below.
    platform::SetConfiguredShares({{u"srv", u"share", scratch_.Host("share"), ""}});
    bvxDirectory tree;
    const bvxDirectoryEntry myComputer =
        tree.AddPath(std::u16string(1, bvxDirectory::kVirtualMarker) + u"My Computer", 0);
    const bvxDirectoryEntry network =
        tree.AddPath(std::u16string(2, bvxDirectory::kVirtualMarker) + u"Network", 0);
    ASSERT_TRUE(myComputer.Flags() & bvxEntryFlag::MyComputer);
    ASSERT_TRUE(network.Flags() & bvxEntryFlag::Network);
    EXPECT_TRUE(myComputer.Flags() & bvxEntryFlag::Virtual);
    EXPECT_EQ(myComputer.Path(), u"");

    // My Computer lists the mapped drives, C: first.
    bvxDirectoryEntry drives = myComputer;
    // Listing My Computer gives the drives, and C: comes first.
    ASSERT_EQ(tree.ListFolder(drives), 0u);
    bvxDirectoryEntry c = drives;
    ASSERT_TRUE(c.Down());
    EXPECT_EQ(c.Name(), u"C:");
    EXPECT_EQ(c.Path(), u"C:");
    EXPECT_EQ(c.TypeIndex(), bvxShellType::LocalDrive);
    EXPECT_TRUE(c.Flags() & bvxEntryFlag::Drive);
    // A local path goes below My Computer.
    const bvxDirectoryEntry underC = tree.AddPath(u"C:\\tmp\\x", 0);
    EXPECT_EQ(Utf8(underC.Path()), "C:\\tmp\\x");
    EXPECT_FALSE(underC.Flags() & bvxEntryFlag::Unavailable);
    // A lowercase drive letter reaches the same tmp. Its depth of 2 counts My Computer at 0, C: at
    // 1 and tmp at 2.
    EXPECT_EQ(tree.AddPath(u"c:\\tmp", bvxDirectory::kAddFolder).Depth(), 2u);

    // Neither the network root nor a group is part of a path.
    const bvxDirectoryEntry group =
        tree.InsertChild(&network, u"WORKGROUP", 0, platform::kAttrDirectory);
    EXPECT_EQ(group.Flags() & (bvxEntryFlag::NetworkGroup | bvxEntryFlag::Virtual),
              bvxEntryFlag::NetworkGroup | bvxEntryFlag::Virtual);
    EXPECT_EQ(group.TypeIndex(), bvxShellType::NetworkGroup);
    const bvxDirectoryEntry server =
        tree.InsertChild(&group, u"\\\\srv", 0, platform::kAttrDirectory);
    EXPECT_TRUE(server.Flags() & bvxEntryFlag::Computer);
    const bvxDirectoryEntry share =
        tree.InsertChild(&server, u"share", 0, platform::kAttrDirectory);
    EXPECT_TRUE(share.Flags() & bvxEntryFlag::Share);
    EXPECT_EQ(share.TypeIndex(), bvxShellType::NetworkShare);
    EXPECT_EQ(Utf8(share.Path()), "\\\\srv\\share");
    // A UNC path finds the computer below its group.
    const bvxDirectoryEntry file = tree.AddPath(u"\\\\SRV\\share\\dir\\f.txt", 0);
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(Utf8(file.Path()), "\\\\srv\\share\\dir\\f.txt");
    // The depth is 5: Network 0, WORKGROUP 1, \\srv 2, share 3, dir 4, f.txt 5.
    EXPECT_EQ(file.Depth(), 5u);
    // An unknown computer goes straight below the network root; a share
    // that cannot be reached is an error, not an empty folder.
    EXPECT_FALSE(tree.AddPath(u"\\\\other\\s\\f", 0).IsValid());
    EXPECT_EQ(tree.LastError(), 53u);
    EXPECT_EQ(tree.FindPath(u"\\\\other", true).Depth(), 1u);
    // The share configuration is outside the tree, so it is cleared for the tests that follow.
    platform::SetConfiguredShares({});
}

TEST_F(DirectoryTest, RootsHoldWholePathsWithoutVirtualRoots) {
    platform::SetConfiguredShares({{u"srv", u"share", scratch_.Host(), ""}});
    bvxDirectory tree;
    // A root may hold several path parts at once, and it is still flagged Drive.
    const bvxDirectoryEntry folderRoot =
        tree.InsertChild(nullptr, u"Q:\\Data\\Docs", 0, platform::kAttrDirectory);
    EXPECT_TRUE(folderRoot.Flags() & bvxEntryFlag::Drive);
    // The depth is 2: the root holding Q:\Data\Docs is 0, a is 1 and b.txt is 2, and the full path
    // is still rebuilt.
    const bvxDirectoryEntry inside = tree.AddPath(u"Q:\\Data\\Docs\\a\\b.txt", 0);
    EXPECT_EQ(inside.Depth(), 2u); // below the root that holds the path
    EXPECT_EQ(Utf8(inside.Path()), "Q:\\Data\\Docs\\a\\b.txt");
    // With no virtual roots, x lands one level below a root, and its path still starts with
    // \\srv\share.
    const bvxDirectoryEntry share = tree.AddPath(u"\\\\srv\\share\\x", 0);
    EXPECT_EQ(share.Depth(), 1u);
    EXPECT_EQ(Utf8(share.Path()), "\\\\srv\\share\\x");
    const bvxDirectoryEntry computer = tree.AddPath(u"\\\\srv", bvxDirectory::kAddFolder);
    EXPECT_TRUE(computer.Flags() & bvxEntryFlag::Computer);
    // An unknown computer gives 53 here too.
    EXPECT_FALSE(tree.AddPath(u"\\\\nowhere\\s\\x", 0).IsValid());
    EXPECT_EQ(tree.LastError(), 53u);
    platform::SetConfiguredShares({});
}

TEST_F(DirectoryTest, ScanTreeWithFilterProgressAndDelete) {
    // Each of the five folders gets deep/deeper and seven files. The odd-numbered ones (1, 3, 5)
    // end in .doc and the rest in .tmp, and deeper holds one more .doc.
    for (int folder = 0; folder < 5; ++folder) {
        const std::string name = "tree/f" + std::to_string(folder);
        MakeFolder(name + "/deep/deeper");
        for (int file = 0; file < 7; ++file) {
            MakeFile(name + "/file" + std::to_string(file) + (file % 2 ? ".doc" : ".tmp"));
        }
        MakeFile(name + "/deep/deeper/last.doc");
    }
    // A sixth folder directly under tree and with no files, counted among the folders below.
    MakeFolder("tree/$RECYCLE.BIN");

    bvxFileSelector selector;
    bvxSelectionOptions options;
    options.ExcludeWildcards = {u"*.tmp"};
    selector.Configure(options);

    struct Progress {
        int files = 0;
        int folders = 0;
        int stopAfter = -1;
    } progress;
    bvxDirectory tree;
    // The selector's filter leaves out *.tmp, so each of the five folders keeps 3 + 1 = 4 files:
    // 20 in all.
    tree.SetFilterHook(&selector, &bvxFileSelector::SourceFilterHook);
    tree.SetProgressHook(&progress,
                         [](void* context, std::u16string_view, bool isFile, int, std::int64_t) {
                             auto* p = static_cast<Progress*>(context);
                             (isFile ? p->files : p->folders)++;
                             return p->stopAfter >= 0 && p->files >= p->stopAfter ? 1 : 0;
                         });
    bvxDirectoryEntry top = tree.AddPath(scratch_.Path(u"tree"), bvxDirectory::kAddFolder);
    ASSERT_EQ(tree.ScanTree(top), 0u);
    EXPECT_EQ(progress.files, 5 * 4);       // each file once, *.tmp left out
    // 1 for $RECYCLE.BIN plus f, deep and deeper for each of the five folders gives 16.
    EXPECT_EQ(progress.folders, 1 + 5 * 3); // every folder below the start

    int files = 0;
    int folders = 0;
    bvxDirectoryEntry walk = top;
    const std::size_t depth = walk.Depth();
    // Next walks in preorder past the subtree, so the loop ends when the depth falls back to
    // top's.
    for (bool more = walk.Down(); more && walk.Depth() > depth; more = walk.Next()) {
        (walk.IsFile() ? files : folders)++;
        if (walk.IsFolder()) {
            EXPECT_TRUE(walk.Flags() & bvxEntryFlag::Listed) << Utf8(walk.Path());
        }
    }
    EXPECT_EQ(files, 20);
    EXPECT_EQ(folders, 1 + 15);

    // Deleting gives every record back.
    const std::uint32_t made = tree.RecordsMade();
    tree.DeleteSubtree(top);
    // Every record below top is freed, top included; only top.Depth() records for the folders
    // above it stay.
    EXPECT_EQ(tree.RecordsFreed(), made - top.Depth());
    // Clear brings the counters and the memory in use back to zero.
    tree.Clear();
    EXPECT_EQ(tree.RecordsMade(), 0u);
    EXPECT_EQ(tree.MemoryInUse(), 0u);

    // A progress hook that answers non-zero stops the scan.
    progress = {0, 0, 3};
    top = tree.AddPath(scratch_.Path(u"tree"), bvxDirectory::kAddFolder);
    tree.ScanTree(top);
    EXPECT_EQ(progress.files, 3);
}

// Folders are read ahead of the scan on another thread: every listing must
// still end up in its own folder, whatever the depth, the size of the folder
// (a very large one is read by the scan itself), the folders the filter
// leaves out and a folder that is gone by the time it is read.
TEST_F(DirectoryTest, ScanTreeGivesEveryFolderItsOwnListing) {
    std::vector<std::string> expected;
    // Every file is made with the next size, so each size names one file, and a listing filed in
    // the wrong folder changes some "name size" line.
    auto file = [&](const std::string& name, std::size_t size) {
        MakeFile("tree/" + name, std::string(size, 'x'));
        expected.push_back(name + " " + std::to_string(size));
    };
    auto folder = [&](const std::string& name) {
        MakeFolder("tree/" + name);
        expected.push_back(name + "/");
    };
    std::size_t size = 1;
    for (int top = 0; top < 12; ++top) {
        const std::string a = "a" + std::to_string(top);
        folder(a);
        file(a + "/one", size++);
        for (int middle = 0; middle < 3; ++middle) {
            const std::string b = a + "/b" + std::to_string(middle);
            folder(b);
            // (top + middle) % 4 gives from 0 to 3 files, so some b folders stay empty.
            for (int leaf = 0; leaf < (top + middle) % 4; ++leaf) {
                file(b + "/f" + std::to_string(leaf), size++);
            }
            // Only the middle b folder gets a third level, c with one file.
            if (middle == 1) {
                folder(b + "/c");
                file(b + "/c/deep", size++);
            }
        }
    }
    folder("big");
    // 17000 entries make the very large folder the test comment names, with sizes 0 to 2.
    for (int i = 0; i < 17000; ++i) {
        file("big/n" + std::to_string(i), i % 3);
    }
    folder("empty");
    MakeFolder("tree/a3/skip/inner"); // left out by the filter
    MakeFolder("tree/a7/gone");       // removed once its parent is read
    // gone is still expected as a folder entry, because it was seen in its parent's listing before
    // it was removed.
    expected.push_back("a7/gone/");

    struct Filter {
        std::string gone;
    } filter{scratch_.Host("tree/a7/gone")};
    bvxDirectory tree;
    tree.SetFilterHook(&filter,
                       [](void* context, std::u16string_view path, const platform::FindData& data) {
                           // Answering 0 for skip leaves that folder out, and its subtree is never
                           // read.
                           if (data.name == u"skip") {
                               return 0;
                           }
                           if (data.name == u"gone") {
                               // gone is removed from disk as soon as it is seen in a7's listing,
                               // before it is read.
                               std::filesystem::remove(static_cast<Filter*>(context)->gone);
                           }
                           (void)path;
                           return 1;
                       });
    bvxDirectoryEntry top = tree.AddPath(scratch_.Path(u"tree"), bvxDirectory::kAddFolder);
    // Reading gone fails, so the scan answers non-zero while everything else is still filed.
    EXPECT_NE(tree.ScanTree(top), 0u); // the folder that is gone

    std::vector<std::string> scanned;
    // The + 1 also drops the backslash after top's path.
    const std::size_t prefix = Utf8(top.Path()).size() + 1;
    bvxDirectoryEntry walk = top;
    const std::size_t depth = walk.Depth();
    for (bool more = walk.Down(); more && walk.Depth() > depth; more = walk.Next()) {
        std::string name = Utf8(walk.Path()).substr(prefix);
        std::replace(name.begin(), name.end(), '\\', '/');
        if (walk.IsFolder()) {
            scanned.push_back(name + "/");
            // Only a7/gone carries Unavailable.
            EXPECT_EQ(name == "a7/gone", (walk.Flags() & bvxEntryFlag::Unavailable) != 0) << name;
        } else {
            scanned.push_back(name + " " + std::to_string(walk.Size()));
        }
    }
    // Both lists are sorted, so only what was filed where is compared, not the order of the walk.
    std::sort(expected.begin(), expected.end());
    std::sort(scanned.begin(), scanned.end());
    EXPECT_EQ(scanned, expected);
}

TEST_F(DirectoryTest, UnreadableFolderIsUnavailableAndReported) {
    bvxDirectory tree;
    struct Seen {
        platform::ErrorCode code = 0;
        int action = 0;
    } seen;
    // The hook stores the code and the action it was given and answers 4.
    tree.SetErrorHook(&seen, [](void* context, std::uint32_t, platform::ErrorCode code, int action,
                                std::u16string_view, std::u16string_view) {
        static_cast<Seen*>(context)->code = code;
        static_cast<Seen*>(context)->action = action;
        return 4;
    });
    bvxDirectoryEntry missing = tree.AddPath(scratch_.Path(u"not-there"), bvxDirectory::kAddFolder);
    // The missing folder gives error 3, which is returned, kept as LastError, and passed to the
    // hook with action 2415.
    EXPECT_EQ(tree.ListFolder(missing), 3u);
    EXPECT_TRUE(missing.Flags() & bvxEntryFlag::Unavailable);
    EXPECT_EQ(tree.LastError(), 3u);
    EXPECT_EQ(seen.code, 3u);
    EXPECT_EQ(seen.action, 2415);
    EXPECT_EQ(tree.ListFolder(missing), 0u); // not tried again
}

TEST(Directory, SetNameAndAlias) {
    bvxDirectory tree;
    bvxDirectoryEntry computer = tree.InsertChild(nullptr, u"\\\\srv", 0, platform::kAttrDirectory);
    tree.InsertChild(&computer, u"share", 0, platform::kAttrDirectory);
    ASSERT_EQ(tree.SetName(computer, u"\\\\newname\\ ", u""), 0u);
    EXPECT_EQ(computer.Name(), u"\\\\newname");
    EXPECT_EQ(computer.Alias(), u"\\\\srv");
    EXPECT_EQ(ChildNames(computer), (std::vector<std::string>{"share"}));
    EXPECT_EQ(computer.TypeIndex(), bvxShellType::Computer);

    bvxDirectoryEntry file = tree.AddPath(u"Q:\\d\\file.txt", 0);
    // Surrounding spaces are cut from the alias. The name is unchanged, so the entry is still
    // found by its path.
    ASSERT_EQ(tree.SetAlias(file, u" Shown name "), 0u);
    EXPECT_EQ(file.Name(), u"file.txt");
    EXPECT_EQ(file.Alias(), u"Shown name");
    EXPECT_EQ(tree.FindPath(u"Q:\\d\\file.txt", true).Record(), file.Record());
}

TEST(Directory, AttributeLetters) {
    // No bits give an empty string; the letters come out in the function's own order, not in the
    // order the bits are written.
    EXPECT_EQ(bvxDirectory::AttributeLetters(0), u"");
    EXPECT_EQ(bvxDirectory::AttributeLetters(0x1 | 0x2 | 0x4 | 0x20), u"RHSA");
    EXPECT_EQ(bvxDirectory::AttributeLetters(0x800 | 0x4000 | 0x10 | 0x2000 | 0x1000 | 0x400 |
                                             0x200 | 0x100 | 0x10000 | 0x40),
              u"CEDIOLPTVd");
}

TEST(Directory, PackedRecordSizesAndTheTreeList) {
    const std::size_t pointer = sizeof(void*);
    // Folder and file records have fixed packed sizes. The alias kinds add 4 bytes and a pointer:
    // 37 and 83 with 8-byte pointers.
    EXPECT_EQ(bvxDirectory::RecordSize(bvxEntryKind::Folder), 25u);
    EXPECT_EQ(bvxDirectory::RecordSize(bvxEntryKind::File), 71u);
    EXPECT_EQ(bvxDirectory::RecordSize(bvxEntryKind::FolderWithAlias), 29 + pointer);
    EXPECT_EQ(bvxDirectory::RecordSize(bvxEntryKind::FileWithAlias), 75 + pointer);

    // Trees register when built and leave the list when destroyed, so the count rises by 2 inside
    // the block and returns afterwards.
    const std::size_t before = bvxDirectory::TreeCount();
    {
        bvxDirectory one;
        bvxDirectory two(bvxDirectory::kOptionAliasRecords);
        EXPECT_EQ(bvxDirectory::TreeCount(), before + 2);
        int seen = 0;
        // ForEachTree visits the second tree exactly once.
        bvxDirectory::ForEachTree([&](bvxDirectory& tree) { seen += &tree == &two; });
        EXPECT_EQ(seen, 1);
    }
    EXPECT_EQ(bvxDirectory::TreeCount(), before);
    EXPECT_EQ(bvxShellTypeTable::TypeName(bvxShellType::NetworkDrive), u"Network Drive");
    // A type name not in the table gets an index of at least 7, and asking again gives the same
    // index rather than a new one.
    const std::uint16_t extra = bvxShellTypeTable::IndexOf(u"Text Document", {3, 3, 3});
    EXPECT_GE(extra, 7);
    EXPECT_EQ(bvxShellTypeTable::IndexOf(u"Text Document", {3, 3, 3}), extra);
}

TEST_F(DirectoryTest, MarksMeetTheirFileByExactNameFirst) {
    struct Case {
        const char* what;
        std::vector<std::string> onDisk;
        std::u16string marked;
        std::vector<std::string> listed;
        bool markedPresent;
    };
    // The mark meets a disk name only if it is the exact name, or the only other spelling. With
    // two other spellings it stays separate, and a folder of that name does not take a file mark.
    const std::vector<Case> cases = {
        {"exact name among case twins",
         {"Readme", "README"},
         u"Readme",
         {"README", "Readme"},
         true},
        {"the only spelling on disk", {"README"}, u"readme", {"readme"}, true},
        {"two other spellings: none is taken",
         {"README", "ReadMe"},
         u"readme",
         {"README", "ReadMe", "readme"},
         false},
        {"a folder of the marked file's name", {"Doc/"}, u"Doc", {"Doc"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = "case" + std::to_string(n++);
        MakeFolder(folder);
        for (const std::string& name : c.onDisk) {
            // A trailing slash in onDisk makes a folder instead of a file.
            if (name.ends_with('/')) {
                MakeFolder(folder + "/" + name);
            } else {
                MakeFile(folder + "/" + name);
            }
        }
        bvxDirectory tree;
        const std::u16string folderPath = scratch_.Path(platform::AsciiToText(folder));
        // Marked before the listing, so the listing has to merge the disk names with the mark.
        tree.Mark(folderPath + u"\\" + c.marked, 0, nullptr);
        bvxDirectoryEntry listed = tree.FindPath(folderPath);
        ASSERT_EQ(tree.ListFolder(listed), 0u) << c.what;
        EXPECT_EQ(ChildNames(listed), c.listed) << c.what;
        const bvxDirectoryEntry mark = tree.FindPath(folderPath + u"\\" + c.marked, true);
        ASSERT_TRUE(mark.IsValid()) << c.what;
        EXPECT_TRUE(mark.Flags() & bvxEntryFlag::Marked) << c.what;
        EXPECT_EQ((mark.Flags() & bvxEntryFlag::Present) != 0, c.markedPresent) << c.what;
    }
}

TEST_F(DirectoryTest, AFolderPutInByPathAsksItsOwnVolume) {
    MakeFolder("item/sub");
    MakeFile("item/sub/f.txt");
    bvxDirectory tree;
    bvxDirectoryEntry item = tree.AddPath(scratch_.Path(u"item"), bvxDirectory::kAddFolder);
    // Whatever the folders above it say (another volume may be mounted in
    // between), the item's own volume counts.
    item.SetFileSystemType(55);
    item.AddFlags(bvxEntryFlag::Present);
    ASSERT_EQ(tree.ScanTree(item), 0u);
    bvxFileUtilities utilities;
    platform::ErrorCode error = 0;
    const int actual = utilities.GetFileSystemType(scratch_.Path(), error);
    ASSERT_EQ(error, 0u);
    ASSERT_NE(actual, 55);
    // The scan replaces 55 with the item's own volume type, and the file below gets the same type.
    EXPECT_EQ(item.FileSystemType(), actual);
    const bvxDirectoryEntry file = tree.FindPath(scratch_.Path(u"item\\sub\\f.txt"));
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(file.FileSystemType(), actual);
}

TEST_F(DirectoryTest, TheNetworkRootListsTheReachableComputersAndShares) {
    MakeFolder("share/inside");
    platform::SetConfiguredShares({{u"srv", u"docs", scratch_.Host("share"), ""}});
    bvxDirectory tree;
    bvxDirectoryEntry network =
        tree.AddPath(std::u16string(2, bvxDirectory::kVirtualMarker) + u"Network", 0);
    // Listing the network root gives the computers reachable through the configured shares.
    ASSERT_EQ(tree.ListFolder(network), 0u);
    // Mounted shares of the host may stand beside it.
    bvxDirectoryEntry computer = network;
    // Other computers may come before \\srv, so the loop walks the siblings until it finds that
    // name or runs out.
    for (bool more = computer.Down(); more && computer.Name() != u"\\\\srv";) {
        more = computer.NextSibling();
    }
    ASSERT_TRUE(computer.IsValid());
    EXPECT_TRUE(computer.Flags() & bvxEntryFlag::Computer);
    ASSERT_EQ(tree.ListFolder(computer), 0u);
    // The computer lists exactly its one configured share, and the share lists the folder on disk
    // behind it.
    EXPECT_EQ(ChildNames(computer), (std::vector<std::string>{"docs"}));
    bvxDirectoryEntry share = computer;
    ASSERT_TRUE(share.Down());
    EXPECT_EQ(Utf8(share.Path()), "\\\\srv\\docs");
    ASSERT_EQ(tree.ListFolder(share), 0u);
    EXPECT_EQ(ChildNames(share), (std::vector<std::string>{"inside"}));
    platform::SetConfiguredShares({});
}

namespace {

// What looking a name up in a folder must give, read off the child list
// itself: the exact name, else the first that differs only in case.
std::string ExpectedChild(const std::vector<std::string>& children, const std::string& name) {
    for (const std::string& child : children) {
        if (child == name) {
            return child;
        }
    }
    for (const std::string& child : children) {
        if (platform::EqualsNoCase(platform::Utf8ToText(child), platform::Utf8ToText(name))) {
            return child;
        }
    }
    return "";
}

// Folders first, then names without regard to case, then with it.
bool InListOrder(const bvxDirectoryEntry& folder) {
    bvxDirectoryEntry previous = folder;
    bvxDirectoryEntry child = folder;
    bool first = true;
    for (bool more = child.Down(); more; more = child.NextSibling()) {
        if (!first) {
            const int noCase = platform::CompareNoCase(previous.Name(), child.Name());
            // A change between folder and file is in order only if the folder comes first. Within
            // one kind, names go by comparison without case, with code units breaking ties.
            const bool ordered =
                previous.IsFolder() != child.IsFolder()
                    ? previous.IsFolder()
                    : (noCase < 0 || (noCase == 0 && previous.Name() < child.Name()));
            if (!ordered) {
                return false;
            }
        }
        previous = child;
        first = false;
    }
    return true;
}

} // namespace

// A folder with many children is searched through an index of its names;
// every way children come and go keeps what a search finds, and the order of
// the list, as they are without one.
TEST_F(DirectoryTest, ALongChildListFindsWhatItsListHolds) {
    MakeFolder("long");
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        names.push_back("n" + std::to_string(i));
    }
    // Twin, TWIN and twin are three case twins, and Solo has none, so it becomes one when a child
    // is renamed to solo later.
    names.insert(names.end(), {"Twin", "TWIN", "twin", "Solo"});
    // A third of them on disk too, for the listing to merge with.
    for (std::size_t i = 0; i < names.size(); i += 3) {
        MakeFile("long/" + names[i]);
    }
    MakeFile("long/onlyOnDisk");
    MakeFolder("long/SubOnDisk");

    const std::u16string folderPath = scratch_.Path(u"long");
    const auto path = [&](const std::string& name) {
        return folderPath + u"\\" + platform::Utf8ToText(name);
    };
    // The probes cover exact names, other cases, names not in the list (n150, nope, n, sub),
    // folders made on the way, and a name only on disk.
    const std::vector<std::string> probes = {"n7",   "N7",   "n149", "n150", "twin", "TWin",
                                             "Twin", "SOLO", "solo", "sub",  "n0",   "onlyondisk",
                                             "N99",  "nope", "d3",   "D3",   "n"};
    bvxDirectory tree;
    const auto expectFindsWhatTheListHolds = [&](const char* step) {
        // Each check reads the child list afresh and derives from it the expected answer for every
        // probe, so it holds after any change.
        const bvxDirectoryEntry folder = tree.FindPath(folderPath, true);
        ASSERT_TRUE(folder.IsValid()) << step;
        EXPECT_TRUE(InListOrder(folder)) << step;
        const std::vector<std::string> children = ChildNames(folder);
        for (const std::string& probe : probes) {
            const bvxDirectoryEntry found = tree.FindPath(path(probe), true);
            EXPECT_EQ(found.IsValid() ? Utf8(found.Name()) : "", ExpectedChild(children, probe))
                << step << ": " << probe;
        }
    };

    // Added out of order, some twice, with folders among them.
    std::vector<std::string> shuffled = names;
    // Reversing and rotating by 40 scatters the adds, so the list has to sort them on insert.
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 40, shuffled.end());
    for (const std::string& name : shuffled) {
        ASSERT_TRUE(tree.AddPath(path(name), 0).IsValid()) << name;
    }
    for (int i = 0; i < 5; ++i) {
        // Folders d0 to d4 are made on the way to inner, so folders must move in front of the 154
        // files.
        tree.AddPath(path("d" + std::to_string(i)) + u"\\inner", 0);
    }
    // n7 is added a second time and must stay a single child.
    tree.AddPath(path("n7"), 0);
    expectFindsWhatTheListHolds("added");

    // Deletes one case twin, one folder and the twice-added n7, and lookups must then fall to the
    // remaining spellings or find nothing.
    bvxDirectoryEntry gone = tree.FindPath(path("TWIN"), true);
    tree.DeleteSubtree(gone);
    gone = tree.FindPath(path("d3"), true);
    tree.DeleteSubtree(gone);
    gone = tree.FindPath(path("n7"), true);
    tree.DeleteSubtree(gone);
    expectFindsWhatTheListHolds("deleted");

    bvxDirectoryEntry renamed = tree.FindPath(path("n149"), true);
    // Renaming n149 to solo gives Solo a case twin and removes n149. N7 is added back in another
    // case.
    ASSERT_EQ(tree.SetName(renamed, u"solo", u""), 0u);
    tree.AddPath(path("N7"), 0);
    expectFindsWhatTheListHolds("renamed and added again");

    bvxDirectoryEntry folder = tree.FindPath(folderPath, true);
    // The listing merges the third of the names already on disk and adds onlyOnDisk and SubOnDisk,
    // a new folder among many files.
    ASSERT_EQ(tree.ListFolder(folder), 0u);
    EXPECT_TRUE(tree.FindPath(path("onlyOnDisk"), true).IsValid());
    expectFindsWhatTheListHolds("listed");
}
