/*
 * Checks bvxFileNameMangler, which maps source paths under a root into a target folder and back
 * again, and the two checks that refuse a set of source roots before copying. Each mapping row is
 * run forward and then backward with the same setup, so every row also shows that the mapping can
 * be reversed. The modes differ in how much of the root is kept: Relative keeps the root's last
 * folder, RelativeMinusOne drops it, and Absolute keeps the whole path with the drive letter or
 * server as a folder.
 */
#include "fs/name_mangler.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {
// Comparing as UTF-8 makes failures print readably.
std::string Utf8(std::u16string_view text) {
    return platform::TextToUtf8(text);
}
} // namespace

TEST(FileNameMangler, BothDirections) {
    struct Case {
        const char* what;
        bvxNameMode mode;
        const char16_t* target;
        const char16_t* root;
        bool allContents;
        const char16_t* source;
        const char16_t* mapped;
    };
    // A drive root such as C: has no folder name, so its drive letter C is used instead. A share
    // root keeps only the share name under Relative but both server and share under Absolute. Lone
    // surrogates such as \xDCFF pass through unchanged both ways.
    const Case cases[] = {
        {"relative keeps the folder name", bvxNameMode::Relative, u"E:\\Backup", u"C:\\Data\\Docs",
         true, u"C:\\Data\\Docs\\a\\b.txt", u"E:\\Backup\\Docs\\a\\b.txt"},
        {"relative, drive root", bvxNameMode::Relative, u"E:\\Backup", u"C:", true, u"C:\\x\\y",
         u"E:\\Backup\\C\\x\\y"},
        {"relative, root with backslash", bvxNameMode::Relative, u"E:\\Backup\\", u"C:\\", true,
         u"C:\\x", u"E:\\Backup\\C\\x"},
        {"relative, share", bvxNameMode::Relative, u"E:\\Backup", u"\\\\srv\\share", true,
         u"\\\\srv\\share\\d\\f", u"E:\\Backup\\share\\d\\f"},
        {"relative minus one", bvxNameMode::RelativeMinusOne, u"E:\\Backup", u"C:\\Data\\Docs",
         true, u"C:\\Data\\Docs\\a\\b.txt", u"E:\\Backup\\a\\b.txt"},
        {"relative minus one, single file", bvxNameMode::RelativeMinusOne, u"E:\\Backup",
         u"C:\\Data\\f.txt", false, u"C:\\Data\\f.txt", u"E:\\Backup\\f.txt"},
        {"absolute", bvxNameMode::Absolute, u"E:\\Backup", u"C:\\Data", true, u"C:\\Data\\x",
         u"E:\\Backup\\C\\Data\\x"},
        {"absolute, share", bvxNameMode::Absolute, u"E:\\Backup", u"\\\\srv\\share", true,
         u"\\\\srv\\share\\x", u"E:\\Backup\\srv\\share\\x"},
        {"target with backslashes", bvxNameMode::Relative, u"E:\\Backup\\\\", u"C:\\Data\\Docs",
         true, u"C:\\Data\\Docs\\f", u"E:\\Backup\\Docs\\f"},
        // A trailing dot or blank is part of a name here: it is kept, so that
        // the path is refused rather than taken for another folder.
        {"target with a dot and a blank", bvxNameMode::Relative, u"E:\\Backup. \\",
         u"C:\\Data\\Docs", true, u"C:\\Data\\Docs\\f", u"E:\\Backup. \\Docs\\f"},
        {"names kept exactly", bvxNameMode::Relative, u"E:\\B", u"C:\\Data", true,
         u"C:\\Data\\Readme\\README", u"E:\\B\\Data\\Readme\\README"},
        {"names that are not UTF-8", bvxNameMode::Relative, u"E:\\B", u"C:\\D\xDCFF", true,
         u"C:\\D\xDCFF\\\xDC80x", u"E:\\B\\D\xDCFF\\\xDC80x"},
    };
    // Each row gets fresh manglers; the last argument of Setup selects the backward direction,
    // which maps a target path back to its source.
    for (const Case& c : cases) {
        bvxFileNameMangler forward;
        forward.Setup(c.target, c.root, c.allContents, c.mode, false);
        EXPECT_EQ(Utf8(forward.Map(c.source)), Utf8(c.mapped)) << c.what;

        bvxFileNameMangler backward;
        backward.Setup(c.target, c.root, c.allContents, c.mode, true);
        EXPECT_EQ(Utf8(backward.Map(c.mapped)), Utf8(c.source)) << c.what << " (back)";
    }
}

TEST(FileNameMangler, SameTargetForTwoRootsIsRefused) {
    // Under Relative, C:\Work\Docs and D:\Docs both map to E:\Backup\Docs, so the message names
    // those two roots; C:\Other maps elsewhere and is not mentioned.
    const std::vector<bvxSourceRoot> roots = {
        {u"C:\\Work\\Docs", true, false},
        {u"D:\\Docs", true, false},
        {u"C:\\Other", true, false},
    };
    const std::u16string text = FindTargetCollision(roots, u"E:\\Backup", bvxNameMode::Relative);
    EXPECT_EQ(Utf8(text),
              "Can't copy because the sources C:\\Work\\Docs and D:\\Docs will both copy to the "
              "same target name: E:\\Backup\\Docs.\n\nTry setting the file name option to "
              "'Absolute' or 'Relative Keeping Containing Folder.'");
    // Absolute keeps each full path, so the same roots no longer collide.
    EXPECT_TRUE(FindTargetCollision(roots, u"E:\\Backup", bvxNameMode::Absolute).empty());

    // A root the user unchecked does not count.
    const std::vector<bvxSourceRoot> oneChecked = {
        {u"C:\\Work\\Docs", true, false},
        {u"D:\\docs", true, true},
    };
    // The third field marks D:\docs as unchecked, which leaves only one root to consider.
    EXPECT_TRUE(FindTargetCollision(oneChecked, u"E:\\Backup", bvxNameMode::Relative).empty());
}

TEST(FileNameMangler, RelativeMinusOneRestoreNeedsOneRoot) {
    // RelativeMinusOne drops each root's own folder name, so with two roots both contents land
    // directly in E:\Backup. The message lists every source and target pair.
    const std::vector<bvxSourceRoot> roots = {
        {u"C:\\A", true, false},
        {u"C:\\B", true, false},
    };
    EXPECT_EQ(Utf8(CheckRelativeRestoreRoots(roots, u"E:\\Backup", bvxNameMode::RelativeMinusOne)),
              "Can't copy.  When the relative file names option is used, and more than one root "
              "directory is selected, the contents of the folders can't be restored.\n\nSource "
              "root 1: C:\\A\nTarget root 1: E:\\Backup\n\nSource root 2: C:\\B\nTarget root 2: "
              "E:\\Backup");
    // A single root, or the Relative mode, raises no objection.
    EXPECT_TRUE(CheckRelativeRestoreRoots({roots[0]}, u"E:\\Backup", bvxNameMode::RelativeMinusOne)
                    .empty());
    EXPECT_TRUE(CheckRelativeRestoreRoots(roots, u"E:\\Backup", bvxNameMode::Relative).empty());
}
