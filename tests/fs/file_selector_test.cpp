/*
 * Tests the matching and selection rules behind backups: wildcard and path patterns, a map keyed
 * by file paths, and `bvxFileSelector`, which answers 1 (take) or 0 (leave) for a path and its
 * find record. Each selector test builds `FindData` records with `Entry` and then calls
 * `Configure`, followed by `Select`, `SelectSource` or `SelectTarget`. User omitted paths are
 * global and are read at `Configure`, so they must be set before it. The selector keeps its own
 * copy: clearing them right after `Configure` leaves that selector's list unchanged.
 */
#include "fs/file_selector.h"
#include "fs/omitted_paths.h"
#include "platform/file.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

// Only the name, attributes and last write time are filled in. `lastWrite` defaults to 0 for cases
// where no date rule applies.
platform::FindData Entry(std::u16string name, std::uint32_t attributes,
                         platform::FileTime lastWrite = 0) {
    platform::FindData data;
    data.name = std::move(name);
    data.attributes = attributes;
    data.lastWriteTime = lastWrite;
    return data;
}

// The archive attribute alone stands for an ordinary file, and the directory attribute for a
// folder.
constexpr std::uint32_t kFile = platform::kAttrArchive;
constexpr std::uint32_t kFolder = platform::kAttrDirectory;

} // namespace

// `?` takes exactly one character and `*` takes any run, including an empty one. Matching ignores
// case beyond ASCII, as in Ärger versus ä*.DOC. `*.*` needs a dot, so readme fails. `*abd` must
// backtrack past the first "ab" of abcabd, and a doubled star acts as one.
TEST(MatchWildcard, Cases) {
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool match;
    };
    const Case cases[] = {
        {u"abc", u"a?c", true},      {u"ac", u"a?c", false},      {u"", u"*", true},
        {u"", u"?", false},          {u"txt", u"*.txt", false},   {u"a.txt", u"*.txt", true},
        {u"A.TXT", u"*.txt", true},  {u"readme", u"*.*", false},  {u"read.me", u"*.*", true},
        {u"abcabd", u"*abd", true},  {u"abcab", u"a**b", true},   {u"ab", u"ab?", false},
        {u"aXbXc", u"a*b*c", true},  {u"aXbXd", u"a*b*c", false}, {u"Ärger.doc", u"ä*.DOC", true},
        {u"x\xDC80y", u"x?y", true}, // an escaped byte of a name that is not UTF-8
        {u"[a]", u"[a]", true},      // no character classes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match)
            << "text '" << platform::TextToUtf8(c.text) << "' pattern '"
            << platform::TextToUtf8(c.pattern) << "'";
    }
}

// The whole path must match, since a pattern is no prefix of its contents. `*` stays within one
// path component: `\\*\*\RECYCLER` misses a share path with an extra data folder. Spaces around
// both path and pattern are ignored, and so is case.
TEST(MatchPath, Cases) {
    struct Case {
        const char16_t* path;
        const char16_t* pattern;
        bool match;
    };
    const Case cases[] = {
        {u"C:\\RECYCLER", u"*:\\RECYCLER", true},
        {u"C:\\RECYCLER\\x", u"*:\\RECYCLER", false}, // never the contents
        {u"\\\\srv\\share\\RECYCLER", u"\\\\*\\*\\RECYCLER", true},
        {u"\\\\srv\\share\\data\\RECYCLER", u"\\\\*\\*\\RECYCLER", false},
        {u"\\\\srv\\share\\data\\RECYCLER", u"\\\\*\\*\\*\\RECYCLER", true},
        {u"D:\\win\\Win386.swp", u"?:\\*\\Win386.swp", true},
        {u"D:\\Win386.swp", u"?:\\*\\Win386.swp", false},
        {u"  c:\\pagefile.sys ", u" ?:\\pagefile.sys", true},
        {u"C:\\Users\\All Users", u"?:\\users\\all users", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchPath(c.path, c.pattern), c.match)
            << platform::TextToUtf8(c.path) << " / " << platform::TextToUtf8(c.pattern);
    }
}

// The drive letter is one name in any case; the names below it are the
// host's, so a case twin is a key of its own.
TEST(FileNameMap, KeysAreTheHostsNames) {
    // Keys ignore case only in the drive letter and in the server and share names. Trace: three
    // `Set` calls give 3 keys, and `Remove` with a lowercase drive deletes the first one, leaving
    // 2. A lookup of a parent folder finds nothing, because keys are whole paths.
    bvxFileNameMap map;
    map.Set(u"C:\\Data\\Readme", 7);
    std::uint32_t value = 0;
    EXPECT_TRUE(map.Lookup(u"c:\\Data\\Readme", value));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(map.Lookup(u"C:\\DATA\\readme", value));
    EXPECT_FALSE(map.Lookup(u"C:\\Data", value));
    map.Set(u"C:\\Data\\README", 9);
    EXPECT_EQ(map.Count(), 2u);
    map.Set(u"\\\\SRV\\Share\\x", 1);
    EXPECT_TRUE(map.Contains(u"\\\\srv\\SHARE\\x"));
    EXPECT_FALSE(map.Contains(u"\\\\srv\\SHARE\\X"));
    map.Remove(u"c:\\Data\\Readme");
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_TRUE(map.Contains(u"C:\\Data\\README"));
}

// Configuring with empty options copies the whole built-in table, 42 entries.
TEST(FileSelector, BuiltInOmittedPathsAreTheFullTable) {
    EXPECT_EQ(bvxFileSelector::BuiltInOmittedPaths().size(), 42u);
    bvxFileSelector selector;
    selector.Configure({});
    EXPECT_EQ(selector.OmittedPaths().size(), 42u);
    // Offline files are left out unless asked for.
    EXPECT_EQ(selector.ExcludedAttributes(), platform::kAttrOffline);
}

TEST(FileSelector, RulesInOrder) {
    // The window runs from day 100 to day 110, and both ends are selected.
    const platform::FileTime day = 864000000000LL;
    const platform::FileTime from = 100 * day;
    const platform::FileTime to = 110 * day;

    bvxSelectionOptions dates;
    dates.FromDate = true;
    dates.FromDateValue = from;
    dates.ToDate = true;
    dates.ToDateValue = to;
    dates.IncludeWildcards = {u"*.doc"};
    dates.ExcludeWildcards = {u"~*"};

    bvxSelectionOptions wildcards;
    wildcards.IncludeWildcards = {u"*.doc", u"*.xls"};
    wildcards.NoHiddenFiles = true;
    wildcards.NoSystemFiles = true;

    bvxSelectionOptions offline;
    offline.CopyOfflineFiles = true;

    struct Case {
        const char* what;
        const bvxSelectionOptions* options;
        const char16_t* path;
        platform::FindData data;
        int selected;
    };
    // Order of the rules: exclude wildcards come first (~a.doc at `from` gives 0), then the date
    // window, which overrides the include list (a.txt inside the window gives 1). Folders skip
    // wildcards but not attribute rules. Offline files are dropped unless `CopyOfflineFiles` is
    // set. A folder that is hidden, system and reparse point is dropped even then, while
    // `kInvalidAttributes` is not taken for it. Built-in omitted paths match at one level only, on
    // drives and shares alike.
    const Case cases[] = {
        {"date window beats the include list", &dates, u"C:\\d\\a.txt",
         Entry(u"a.txt", kFile, from + day), 1},
        {"from date is inclusive", &dates, u"C:\\d\\a.txt", Entry(u"a.txt", kFile, from), 1},
        {"to date is inclusive", &dates, u"C:\\d\\a.txt", Entry(u"a.txt", kFile, to), 1},
        {"too old", &dates, u"C:\\d\\a.doc", Entry(u"a.doc", kFile, from - 1), 0},
        {"too new", &dates, u"C:\\d\\a.doc", Entry(u"a.doc", kFile, to + 1), 0},
        {"exclude before dates", &dates, u"C:\\d\\~a.doc", Entry(u"~a.doc", kFile, from), 0},
        {"folders ignore wildcards", &dates, u"C:\\d\\~old", Entry(u"~old", kFolder), 1},
        {"include list", &wildcards, u"C:\\d\\b.XLS", Entry(u"b.XLS", kFile), 1},
        {"not in include list", &wildcards, u"C:\\d\\b.txt", Entry(u"b.txt", kFile), 0},
        {"hidden folder with NoHiddenFiles", &wildcards, u"C:\\d\\.cache",
         Entry(u".cache", kFolder | platform::kAttrHidden), 0},
        {"system file with NoSystemFiles", &wildcards, u"C:\\d\\x.doc",
         Entry(u"x.doc", kFile | platform::kAttrSystem), 0},
        {"offline by default", &wildcards, u"C:\\d\\x.doc",
         Entry(u"x.doc", kFile | platform::kAttrOffline), 0},
        {"offline when asked", &offline, u"C:\\d\\x.doc",
         Entry(u"x.doc", kFile | platform::kAttrOffline), 1},
        {"compatibility junction", &offline, u"C:\\Documents and Settings",
         Entry(u"Documents and Settings", kFolder | platform::kAttrHidden | platform::kAttrSystem |
                                              platform::kAttrReparsePoint),
         0},
        {"unknown attributes are not the junction", &offline, u"C:\\d\\x",
         Entry(u"x", platform::kInvalidAttributes), 1},
        {"omitted path", &offline, u"E:\\$Recycle.Bin", Entry(u"$Recycle.Bin", kFolder), 0},
        {"omitted path only at its level", &offline, u"E:\\d\\$Recycle.Bin",
         Entry(u"$Recycle.Bin", kFolder), 1},
        {"omitted share path", &offline, u"\\\\srv\\share\\pagefile.sys",
         Entry(u"pagefile.sys", kFile), 0},
    };
    // A fresh selector for each case keeps anything remembered from an earlier case from carrying
    // over.
    for (const Case& c : cases) {
        bvxFileSelector selector;
        selector.Configure(*c.options);
        EXPECT_EQ(selector.Select(c.path, c.data), c.selected) << c.what;
    }
}

TEST(FileSelector, SourceExclusionsAndUserOmittedPaths) {
    // 44 is the 42 built-in entries plus these 2 user ones, still present after the global list is
    // cleared.
    SetUserOmittedPaths({u"?:\\scratch", u"C:\\home\\*\\.cache"});
    bvxFileSelector selector;
    selector.Configure({});
    SetUserOmittedPaths({});
    EXPECT_EQ(selector.OmittedPaths().size(), 44u);

    // An excluded source path ignores case only in the drive letter, so "private" is still
    // selected. It affects only the source side, and the static hooks give the same answers as
    // `SelectSource` and `SelectTarget`.
    selector.ExcludeSourcePath(u"C:\\Data\\Private");
    const platform::FindData folder = Entry(u"Private", kFolder);
    EXPECT_EQ(selector.SelectSource(u"c:\\Data\\Private", folder), 0);
    EXPECT_EQ(selector.SelectSource(u"C:\\Data\\private", Entry(u"private", kFolder)), 1);
    EXPECT_EQ(selector.SelectTarget(u"c:\\Data\\Private", folder), 1);
    EXPECT_EQ(bvxFileSelector::SourceFilterHook(&selector, u"C:\\Data\\Private", folder), 0);
    EXPECT_EQ(bvxFileSelector::TargetFilterHook(&selector, u"C:\\Data\\Private", folder), 1);

    // `?:` matches any drive letter, and `*` matches one folder name under home.
    EXPECT_EQ(selector.Select(u"D:\\scratch", Entry(u"scratch", kFolder)), 0);
    EXPECT_EQ(selector.Select(u"C:\\home\\me\\.cache", Entry(u".cache", kFolder)), 0);
    EXPECT_EQ(selector.Select(u"C:\\home\\me\\cache", Entry(u"cache", kFolder)), 1);
}

// The check returns a message or `nullptr`. "*.DOC" gets `nullptr` against "*.doc", so the
// duplicate check compares exactly, unlike `MatchWildcard`. An empty wildcard gets an empty
// message, not `nullptr`.
TEST(FileSelector, NewWildcardChecks) {
    const std::vector<std::u16string> include = {u"*.doc"};
    const std::vector<std::u16string> exclude = {u"*.tmp"};
    auto check = [&](const char16_t* wildcard) {
        const char16_t* text = bvxFileSelector::CheckNewWildcard(wildcard, include, exclude);
        return text ? platform::TextToUtf8(text) : std::string("(none)");
    };
    EXPECT_EQ(check(u"*.*"), "This wildcard is not valid in the include or exclude list.");
    EXPECT_EQ(check(u"*.doc"), "This wildcard is already in the include list.");
    EXPECT_EQ(check(u"*.tmp"), "This wildcard is already in the exclude list.");
    EXPECT_EQ(check(u""), "");
    EXPECT_EQ(bvxFileSelector::CheckNewWildcard(u"*.DOC", include, exclude), nullptr);
}

// Omitted paths are matched folder by folder with what was found for the
// folder before: the answer must still belong to the path, the selector and
// the rules of the moment.
TEST(FileSelector, OmittedPathsFollowFolderSelectorAndRules) {
    // Two selectors are built, one with the user rule and one without, so results from one must
    // not show up in the other.
    SetUserOmittedPaths({u"C:\\home\\*\\.cache"});
    bvxFileSelector withRule;
    withRule.Configure({});
    SetUserOmittedPaths({});
    bvxFileSelector without;
    without.Configure({});

    struct Case {
        const bvxFileSelector* selector;
        const char16_t* path;
        int selected;
    };
    // The same path is asked of both selectors in turn. `.CACHE` and a path with surrounding
    // spaces still match the rule, while a deeper folder or a bare `home\.cache` does not.
    // pagefile.sys comes from the built-in table.
    const Case cases[] = {
        {&withRule, u"C:\\home\\me\\.cache", 0},    {&withRule, u"C:\\home\\me\\cached", 1},
        {&without, u"C:\\home\\me\\.cache", 1},     {&withRule, u"C:\\home\\me\\.CACHE", 0},
        {&withRule, u"C:\\home\\you\\.cache", 0},   {&withRule, u"C:\\home\\.cache", 1},
        {&withRule, u"C:\\home\\me\\x\\.cache", 1}, {&withRule, u" C:\\home\\me\\.cache ", 0},
        {&withRule, u"D:\\pagefile.sys", 0},        {&withRule, u"D:\\pagefile.sys2", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.selector->Select(c.path, Entry(u"name", kFile)), c.selected)
            << platform::TextToUtf8(c.path);
    }
    // New rules of the same selector replace what was found before.
    withRule.Configure({});
    // Reconfiguring without the rule must drop whatever was remembered for this folder, so the
    // path is now selected.
    EXPECT_EQ(withRule.Select(u"C:\\home\\me\\.cache", Entry(u".cache", kFile)), 1);
}
