/*
 * Checks that bvxRunTargetNames::RootOf, which finds a source path's root through hashes, returns
 * the same root as a plain scan over every root. Each list of items becomes a bvxFileList, is
 * built into target names under a fixed backup folder in relative mode, and is probed with paths
 * taken from the items: in other case, with a child or extra characters added, and with the last
 * name cut off. Fixed cases cover known layouts of overlapping, case-differing, shared and
 * repeated paths, and a seeded generator draws 200 more lists.
 */
#include "engine/run_preparation.h"
#include "fs/paths.h"
#include "profile/file_list.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// The plain way of finding a path's root: every root tried in turn, as
// grouping measures an item against its group's root. The look-up by hashes
// must always agree with it.
const bvxRunTargetNames::Root* RootByTryingEvery(const bvxRunTargetNames& names,
                                                 std::u16string_view sourcePath) {
    // A root without AllContents matches by plain prefix, so C:\f also holds C:\fg and C:\f.txt;
    // an AllContents root gets a trailing backslash first, so C:\Data holds C:\Data\x but not
    // C:\Database.
    const bvxRunTargetNames::Root* found = nullptr;
    for (const bvxRunTargetNames::Root& root : names.Roots()) {
        std::u16string key = root.path;
        if (root.allContents && (key.empty() || key.back() != u'\\')) {
            key += u'\\';
        }
        const bool holds = (sourcePath.size() >= key.size() &&
                            ComparePathOrder(sourcePath.substr(0, key.size()), key) == 0) ||
                           (root.allContents && SameHostPath(sourcePath, root.path));
        // The longest root path wins; on equal lengths the earlier root in Roots() is kept because
        // the size test is strict.
        if (holds && (found == nullptr || root.path.size() > found->path.size())) {
            found = &root;
        }
    }
    return found;
}

struct Item {
    Item(std::u16string p, std::uint32_t f = 0, std::u16string third = {}, bool thirdAll = false)
        : path(std::move(p)), flags(f), thirdPath(std::move(third)),
          thirdPathAllContents(thirdAll) {}

    std::u16string path;
    // Defaults to 0, an item without AllContents.
    std::uint32_t flags;
    std::u16string thirdPath; // a root of the item's own, as a restore's items carry
    bool thirdPathAllContents;
};

// The paths worth asking about: each item's path as it is, in other case,
// with something after it, within its last name and without its last name.
std::vector<std::u16string> Probes(const std::vector<Item>& items) {
    // Fixed probes cover the empty path, a bare drive, a drive root and a path on a drive no item
    // uses.
    std::vector<std::u16string> probes = {u"", u"C:", u"C:\\", u"Z:\\elsewhere"};
    for (const Item& item : items) {
        for (const std::u16string& path : {item.path, item.thirdPath}) {
            std::u16string upper;
            std::u16string lower;
            for (char16_t c : path) {
                // Case is flipped for ASCII letters only, by the 32 that separates the two ranges;
                // other characters stay as they are.
                upper += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
                lower += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
            }
            for (const std::u16string& spelling : {path, upper, lower}) {
                probes.push_back(spelling);
                probes.push_back(spelling + u"\\x");
                probes.push_back(spelling + u"\\");
                probes.push_back(spelling + u"x");
            }
            // The parent probe uses the original spelling only; a path with no backslash, such as
            // an empty thirdPath, adds none.
            const std::size_t slash = path.rfind(u'\\');
            if (slash != std::u16string::npos) {
                probes.push_back(path.substr(0, slash));
            }
        }
    }
    return probes;
}

void ExpectSameRootsAsTryingEvery(const std::vector<Item>& items, const std::string& label) {
    bvxFileList list;
    for (const Item& item : items) {
        bvxFileItem entry;
        entry.path = item.path;
        entry.flags = item.flags;
        entry.thirdPath = item.thirdPath;
        entry.thirdPathAllContents = item.thirdPathAllContents;
        list.append(std::move(entry));
    }
    // Built once per list; every probe is then checked against the same names.
    const bvxRunTargetNames names(list, u"T:\\backup", bvxNameMode::Relative);
    for (const std::u16string& probe : Probes(items)) {
        const bvxRunTargetNames::Root* expected = RootByTryingEvery(names, probe);
        const bvxRunTargetNames::Root* found = names.RootOf(probe);
        // Pointers are compared, so both look-ups must return the very same Root entry and not
        // merely one with an equal path; with repeated roots this ties both to the same choice.
        EXPECT_EQ(found, expected)
            << label << ": " << std::string(probe.begin(), probe.end()) << " found "
            << (found ? std::string(found->path.begin(), found->path.end()) : "none");
    }
}

} // namespace

TEST(RunTargetNames, RootsFoundByHashAreTheRootsFoundByTryingEvery) {
    constexpr std::uint32_t all = bvxFileItem::AllContents;
    constexpr std::uint32_t excluded = bvxFileItem::Excluded;
    const std::vector<std::pair<std::string, std::vector<Item>>> cases = {
        {"overlapping folders",
         {{u"C:\\Data", all},
          {u"C:\\Data\\Sub", all},
          {u"C:\\Database", all},
          {u"C:\\Data\\Sub\\f.txt"},
          {u"C:\\Dat", all}}},
        {"files inside checked folders and exclusions",
         {{u"C:\\A", all},
          {u"C:\\A\\T", all | excluded},
          {u"C:\\A\\T\\K", all},
          {u"C:\\A\\f.txt"},
          {u"C:\\B\\f.txt"},
          {u"C:\\B\\g.txt"}}},
        {"names that differ only in case",
         {{u"C:\\Case", all}, {u"C:\\case", all}, {u"c:\\CASE\\x"}, {u"C:\\cAse\\y", all}}},
        {"files as roots", {{u"C:\\f"}, {u"C:\\fg"}, {u"C:\\f.txt"}, {u"C:\\dir\\f"}}},
        {"shares and computers",
         {{u"\\\\server\\share\\dir", all},
          {u"\\\\SERVER\\SHARE\\other", all},
          {u"\\\\server", all},
          {u"\\\\?\\UNC\\srv\\s\\d", all}}},
        {"whole drives", {{u"C:\\", all}, {u"D:", all}, {u"C:\\x\\y"}}},
        {"roots of their own, two alike",
         {{u"C:\\A\\x", 0, u"C:\\R", true},
          {u"C:\\B\\y", 0, u"C:\\R", true},
          {u"C:\\R\\z", all, u"C:\\R\\z", true},
          {u"C:\\S", 0, u"C:\\S", false},
          {u"C:\\T", all, u"", false}}},
        {"the same item twice", {{u"C:\\A", all}, {u"C:\\A", all}, {u"c:\\A\\f"}, {u"C:\\A\\f"}}},
    };
    for (const auto& [label, items] : cases) {
        ExpectSameRootsAsTryingEvery(items, label);
    }
}

// Lists drawn from a few short names in either case, with roots of their own
// now and then: the corners nobody thought of.
TEST(RunTargetNames, RootsOfDrawnListsAreTheRootsFoundByTryingEvery) {
    // A fixed seed draws the same 200 lists on every run, so a failing round can be repeated by
    // its number.
    std::mt19937 draw(38);
    const std::u16string names[] = {u"a", u"A", u"ab", u"aB", u"b", u"a.b", u""};
    auto drawPath = [&] {
        // One path in eight starts at a share instead of drive C:, and a depth of 0 to 3 keeps
        // paths short so they often overlap; the empty name can put two backslashes in a row.
        std::u16string path = (draw() % 8 == 0) ? u"\\\\s\\h" : u"C:";
        const int depth = static_cast<int>(draw() % 4);
        for (int i = 0; i < depth; ++i) {
            path += u"\\" + names[draw() % std::size(names)];
        }
        return path;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<Item> items;
        const int count = 1 + static_cast<int>(draw() % 12);
        for (int i = 0; i < count; ++i) {
            Item item{drawPath(), static_cast<std::uint32_t>(draw() % 2 == 0 ? 0 : 1)};
            // One item in five gets a root of its own, drawn the same way as the paths.
            if (draw() % 5 == 0) {
                item.thirdPath = drawPath();
                item.thirdPathAllContents = draw() % 2 == 0;
            }
            items.push_back(std::move(item));
        }
        ExpectSameRootsAsTryingEvery(items, "round " + std::to_string(round));
        // Stops after the first round with a failure so the output shows only that round's
        // mismatches.
        if (HasFailure()) {
            break;
        }
    }
}
