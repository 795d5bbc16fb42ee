#include "profile/file_list.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

std::vector<std::u16string> Paths(const bvxFileList& list) {
    std::vector<std::u16string> paths;
    for (const bvxFileItem& item : list.items()) {
        paths.push_back(item.path);
    }
    return paths;
}

} // namespace

TEST(PathOrder, FolderSortsRightBeforeItsContents) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    const Case cases[] = {
        {u"C:\\A", u"C:\\A\\B", -1},   // prefix first
        {u"C:\\A\\Z", u"C:\\A B", -1}, // backslash below blank
        {u"C:\\A\\Z", u"C:\\A!", -1},  // and below every other character
        {u"c:\\data", u"C:\\data", 0}, // the drive letter in any case
        {u"C:\\b", u"C:\\A", 1},
        {u"", u"C:", -1},
        {u"\\\\srv\\Share\\x", u"\\\\SRV\\share\\x", 0}, // the share in any case
        // Below the volume, names differing only in case are two names, and
        // each one's contents follow it before its twin comes.
        {u"C:\\Doc", u"C:\\doc", -1},
        {u"C:\\doc", u"C:\\Doc\\b", 1},
        {u"C:\\Doc\\z", u"C:\\doc", -1},
        {u"C:\\Doc", u"C:\\docs", -1}, // a longer name is still longer
        {u"C:\\Db", u"C:\\da", 1},     // case only breaks ties
        // The same after a long common head, in the share and below it.
        {u"\\\\srv\\Share\\x", u"\\\\srv\\share\\x", 0},
        {u"\\\\srv\\Share\\Doc", u"\\\\srv\\share\\doc", -1},
        {u"C:\\Data\\Doc\\z", u"C:\\Data\\doc", -1},
        {u"C:\\Data\\doc", u"C:\\Data\\Doc\\b", 1},
    };
    for (const Case& c : cases) {
        const int result = ComparePathOrder(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.expected);
        const int reverse = ComparePathOrder(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.expected);
    }
}

TEST(FileList, AddKeepsPathOrderAndReplacesAnEqualPath) {
    bvxFileList list;
    list.add(u"C:\\A B", 0);
    list.add(u"C:\\A\\Z", 0);
    list.add(u"C:\\A", bvxFileItem::AllContents);
    list.add(u"c:\\A", bvxFileItem::Excluded);
    EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"C:\\A", u"C:\\A\\Z", u"C:\\A B"}));
    EXPECT_EQ(list.item(0).flags, bvxFileItem::Excluded);
}

// A whole list at once gives what adding its items one by one gives: path
// order, the first spelling of a path, the last flags given for it.
TEST(FileList, AddingAllAtOnceEqualsAddingInTurn) {
    const std::vector<std::pair<std::u16string, std::uint32_t>> items = {
        {u"C:\\A B", 0},
        {u"C:\\A\\Z", bvxFileItem::Excluded},
        {u"C:\\A", bvxFileItem::AllContents},
        {u"c:\\A", bvxFileItem::Excluded},
        {u"C:\\a", bvxFileItem::AllContents},
        {u"D:\\x", 0},
        {u"C:\\A", bvxFileItem::AllContents},
        {u"C:\\0", 0},
    };
    for (bool startFilled : {false, true}) {
        bvxFileList inTurn;
        bvxFileList atOnce;
        if (startFilled) {
            for (bvxFileList* list : {&inTurn, &atOnce}) {
                list->add(u"C:\\a\\z", 0);
                list->add(u"B:\\", bvxFileItem::AllContents);
                list->add(u"E:\\", 0);
            }
        }
        for (const auto& [path, flags] : items) {
            inTurn.add(path, flags);
        }
        atOnce.addAll(items);
        ASSERT_EQ(Paths(atOnce), Paths(inTurn)) << startFilled;
        for (std::size_t i = 0; i < inTurn.count(); ++i) {
            EXPECT_EQ(atOnce.item(i).flags, inTurn.item(i).flags) << i;
        }
    }
    // The same items handed over in path order already, equal paths in the
    // order given.
    std::vector<std::pair<std::u16string, std::uint32_t>> ordered = items;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return ComparePathOrder(a.first, b.first) < 0;
    });
    bvxFileList inTurn;
    bvxFileList atOnce;
    for (const auto& [path, flags] : ordered) {
        inTurn.add(path, flags);
    }
    atOnce.addAll(ordered);
    ASSERT_EQ(Paths(atOnce), Paths(inTurn));
    for (std::size_t i = 0; i < inTurn.count(); ++i) {
        EXPECT_EQ(atOnce.item(i).flags, inTurn.item(i).flags) << i;
    }
}

TEST(FileList, NormalisingKeepsAlternatingInclusionsAndExclusions) {
    bvxFileList list;
    list.addChecked(u"C:\\A", true, true);
    list.addChecked(u"C:\\A\\T", false, true);
    list.addChecked(u"C:\\A\\T\\K", true, false);
    EXPECT_EQ(list.count(), 3u);
    // Covered by A: adds nothing.
    list.addChecked(u"C:\\A\\S", true, false);
    EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"C:\\A", u"C:\\A\\T", u"C:\\A\\T\\K"}));
    // An exclusion under no inclusion excludes nothing.
    list.addChecked(u"D:\\X", false, true);
    EXPECT_EQ(list.count(), 3u);
    // A\TT is not inside A\T although its name starts with it.
    list.addChecked(u"C:\\A\\TT", false, false);
    EXPECT_EQ(list.count(), 4u);
    // Back out of A\T, the cover is A again; out of A, nothing covers.
    list.addChecked(u"C:\\A\\U", true, false);
    list.addChecked(u"C:\\AB", false, false);
    list.addChecked(u"C:\\A\\T\\K\\L", true, false);
    EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"C:\\A", u"C:\\A\\T", u"C:\\A\\T\\K",
                                                        u"C:\\A\\T\\K\\L", u"C:\\A\\TT"}));
}

// Twins that differ only in case are two folders of the host: every way into
// the list (one by one, a whole list, tree clicks) keeps both, and neither
// covers what lies inside the other.
TEST(FileList, CaseTwinsStayTwoItems) {
    const std::vector<std::pair<std::u16string, std::uint32_t>> items = {
        {u"C:\\data\\Doc", bvxFileItem::AllContents},
        {u"C:\\data\\doc", bvxFileItem::AllContents},
        {u"C:\\data\\doc\\b", bvxFileItem::Excluded},
        {u"C:\\data\\Doc\\b", bvxFileItem::AllContents | bvxFileItem::Excluded},
        {u"C:\\data\\Doc\\b\\k", 0},
        {u"C:\\data\\doc", bvxFileItem::AllContents}, // an exact twin merges
    };
    const std::vector<std::u16string> expected = {u"C:\\data\\Doc", u"C:\\data\\Doc\\b",
                                                  u"C:\\data\\Doc\\b\\k", u"C:\\data\\doc",
                                                  u"C:\\data\\doc\\b"};
    bvxFileList inTurn;
    bvxFileList atOnce;
    bvxFileList clicked;
    for (const auto& [path, flags] : items) {
        inTurn.add(path, flags);
        clicked.addChecked(path, (flags & bvxFileItem::Excluded) == 0,
                           (flags & bvxFileItem::AllContents) != 0);
    }
    atOnce.addAll(items);
    for (bvxFileList* list : {&inTurn, &atOnce, &clicked}) {
        list->normalise();
        EXPECT_EQ(Paths(*list), expected);
    }
    // Unchecking one twin leaves the other as it was.
    clicked.addChecked(u"C:\\data\\doc", false, true);
    EXPECT_EQ(Paths(clicked), (std::vector<std::u16string>{u"C:\\data\\Doc", u"C:\\data\\Doc\\b",
                                                           u"C:\\data\\Doc\\b\\k"}));
    // Look-ups and grouping see the twin as another folder.
    EXPECT_FALSE(IsPathPrefix(u"C:\\data\\Doc", u"C:\\data\\doc\\b"));
    EXPECT_TRUE(IsPathPrefix(u"c:\\data\\Doc", u"C:\\data\\Doc\\b"));
    bvxFileList twins;
    twins.add(u"C:\\data\\Doc", bvxFileItem::AllContents);
    twins.add(u"C:\\data\\doc", bvxFileItem::AllContents);
    EXPECT_EQ(twins.group(), 2u);
    bvxFileList other;
    other.add(u"C:\\data\\DOC", bvxFileItem::AllContents);
    other.add(u"C:\\data\\doc", bvxFileItem::AllContents);
    EXPECT_FALSE(twins.equals(other));
}

TEST(FileList, UnsortedItemsAreSortedBeforeNormalising) {
    bvxFileList list;
    bvxFileItem inner;
    inner.path = u"C:\\A\\B";
    bvxFileItem outer;
    outer.path = u"C:\\A";
    outer.flags = bvxFileItem::AllContents;
    list.append(inner);
    list.append(outer);
    EXPECT_FALSE(list.isSorted());
    EXPECT_EQ(list.normalise(), 1u);
    EXPECT_EQ(list.item(0).path, u"C:\\A");
}

TEST(FileList, GroupingMarksCommonRootsAndDropsLoneExclusions) {
    bvxFileList list;
    list.add(u"C:\\A", bvxFileItem::AllContents);
    list.add(u"C:\\A\\T", bvxFileItem::AllContents | bvxFileItem::Excluded);
    list.add(u"C:\\AB", 0);
    list.add(u"D:\\X", bvxFileItem::Excluded);
    EXPECT_EQ(list.group(), 2u);
    ASSERT_EQ(list.count(), 3u);
    EXPECT_TRUE(list.item(0).startsGroup());
    EXPECT_FALSE(list.item(1).startsGroup());
    EXPECT_EQ(list.item(1).thirdPath, u"C:\\A");
    EXPECT_TRUE(list.item(1).thirdPathAllContents);
    EXPECT_TRUE(list.item(2).startsGroup()); // C:\AB is not inside C:\A
    EXPECT_EQ(list.item(2).thirdPath, u"C:\\AB");
}

TEST(FileList, EngineLookupsStopAtComponentBoundaries) {
    bvxFileList list;
    bvxFileList::EngineFields fields;
    fields.secondPath = u"E:\\Backup\\Data";
    list.add(u"C:\\Data", bvxFileItem::AllContents, fields);
    list.add(u"C:\\Windows", 0);
    list.group();
    EXPECT_NE(list.findBySecondPath(u"e:\\Backup\\Data\\x.txt"), nullptr);
    EXPECT_EQ(list.findBySecondPath(u"E:\\Backup\\DataX"), nullptr);
    EXPECT_NE(list.findGroupByThirdPath(u"C:\\Data\\sub"), nullptr);
    EXPECT_TRUE(list.isWindowsFolderSelected(u"c:\\windows"));
    EXPECT_FALSE(list.isWindowsFolderSelected(u"C:\\Data"));
}
