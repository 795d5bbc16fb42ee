/*
 * Checks FindNestedPaths, which takes a count and an index-to-path accessor and returns the listed
 * paths that lie inside another listed path. Each case gives input paths and the expected nested
 * ones in upper case, so the match ignores case and the returned paths come back upper-cased;
 * empty paths and a repeated path must not make anything nested.
 */
#include "engine/nested_items.h"
#include "platform/text.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Collects the result into a set of UTF-8 strings, so the comparison ignores the order in which
// paths are returned and any repeats.
std::set<std::string> Nested(const std::vector<std::u16string>& paths) {
    std::set<std::string> found;
    for (const std::u16string& path : FindNestedPaths(
             paths.size(), [&](std::size_t i) -> const std::u16string& { return paths[i]; })) {
        found.insert(platform::TextToUtf8(path));
    }
    return found;
}

} // namespace

TEST(NestedItems, FoldersAboveThatAreItemsThemselves) {
    struct Case {
        const char* what;
        std::vector<std::u16string> paths;
        std::set<std::string> nested;
    };
    // C:\a\bc is nested in the first case because it lies inside C:\a, yet C:\a\bc\x is not inside
    // C:\a\b in the second: a listed path counts as a folder above only when a backslash follows
    // it.
    const std::vector<Case> cases = {
        {"children and a grandchild",
         {u"C:\\a", u"C:\\a\\b", u"C:\\a\\bc", u"C:\\a\\b\\c"},
         {"C:\\A\\B", "C:\\A\\BC", "C:\\A\\B\\C"}},
        {"a sibling's name is no folder above",
         {u"C:\\a\\b", u"C:\\a\\bc\\x", u"C:\\a\\b.txt", u"C:\\a\\b-"},
         {}},
        {"the folder before parts inside a name",
         {u"C:\\p\\b\\x", u"C:\\p\\bc", u"C:\\p\\bc\\sub", u"C:\\p\\bcd", u"C:\\p\\bcd\\e\\f"},
         {"C:\\P\\BC\\SUB", "C:\\P\\BCD\\E\\F"}},
        {"the folder after a nested path",
         {u"C:\\a", u"C:\\a\\x\\y", u"C:\\b\\x", u"C:\\b\\x\\y", u"C:\\b\\xy\\z"},
         {"C:\\A\\X\\Y", "C:\\B\\X\\Y"}},
        {"out of order and in other case",
         {u"c:\\P\\BC\\sub", u"C:\\p\\b\\x", u"C:\\a\\b\\c\\d", u"C:\\p\\bc", u"c:\\A"},
         {"C:\\P\\BC\\SUB", "C:\\A\\B\\C\\D"}},
        {"empty paths and the same path twice",
         {u"", u"C:\\a", u"", u"C:\\a", u"", u"C:\\a\\b"},
         {"C:\\A\\B"}},
        {"shares",
         {u"\\\\srv\\share\\d", u"\\\\srv\\share", u"\\\\srv\\sharex\\d"},
         {"\\\\SRV\\SHARE\\D"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Nested(c.paths), c.nested) << c.what;
    }
}
