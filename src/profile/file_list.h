// The selected items of one direction of a profile, kept in path order.
//
// Path order compares upper-cased paths with the backslash below every other
// character, so a folder sorts right before everything inside it. Names that
// differ only in case are two files on this host: they never merge, and the
// list keeps both (the volume part, a drive letter or a share, is one name in
// any case). A profile fills only the path and the flags; the engine's run
// lists use the other fields. Nothing here touches the file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class bvxFileItem {
public:
    // Flags.
    static constexpr std::uint32_t AllContents = 0x1; // the folder with everything below it
    static constexpr std::uint32_t Excluded = 0x4;    // excluded rather than included
    static constexpr std::uint32_t GroupStart = 0x8;  // first item of a group (set by group())

    bvxFileItem() = default;
    bvxFileItem(const bvxFileItem&) = default;
    bvxFileItem(bvxFileItem&&) = default;
    bvxFileItem& operator=(const bvxFileItem&) = default;
    bvxFileItem& operator=(bvxFileItem&&) = default;
    virtual ~bvxFileItem() = default;

    bool allContents() const { return (flags & AllContents) != 0; }
    bool excluded() const { return (flags & Excluded) != 0; }
    bool startsGroup() const { return (flags & GroupStart) != 0; }
    // Flags equal and the three paths the same (SameHostPath).
    bool equals(const bvxFileItem& other) const;

    std::uint32_t flags = 0;
    std::u16string path;
    std::u16string secondPath; // the engine's target path
    std::u16string thirdPath;  // the engine's group root
    bool thirdPathAllContents = false;
    std::int32_t sourceType = 0; // file-system type of the source volume (0 when path is empty)
    std::int32_t targetType = 0; // of the target volume (0 when the second path is empty)
    std::uint32_t missingFeatures = 0;
    std::uint32_t droppedAttributes = 0;
};

// <0, 0, >0 in path order (upper case, backslash lowest, prefix first; of two
// names that differ only in case, the one with the lower code unit first).
int ComparePathOrder(std::u16string_view a, std::u16string_view b);

// Extra fields of the engine's run lists.
struct bvxFileItemEngineFields {
    std::u16string secondPath;
    std::u16string thirdPath;
    bool thirdPathAllContents = false;
    std::int32_t sourceType = 0;
    std::int32_t targetType = 0;
};

class bvxFileList {
public:
    using EngineFields = bvxFileItemEngineFields;

    // Inserts in path order; an item with an equal path gets the new second
    // path and flags instead of a duplicate. Returns the item's index.
    std::size_t add(std::u16string_view path, std::uint32_t flags,
                    const EngineFields& engine = EngineFields());
    // add() of each (path, flags) in turn, in n log n for a whole list.
    void addAll(std::vector<std::pair<std::u16string, std::uint32_t>> items);
    // add() with AllContents / Excluded from the marks, then normalise().
    void addChecked(std::u16string_view path, bool checked, bool withAllContents);
    // Drops every item inside the folder (the folder's own item stays).
    void removeInside(std::u16string_view folder);
    // Sorts if needed and removes redundant items; returns the count left.
    std::size_t normalise();
    // Marks group starts and group roots; returns the number of groups.
    std::size_t group();

    std::size_t count() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bvxFileItem& item(std::size_t index) { return items_[index]; }
    const bvxFileItem& item(std::size_t index) const { return items_[index]; }
    const std::vector<bvxFileItem>& items() const { return items_; }
    // Appends without ordering (the engine builds run lists this way); the
    // list is then sorted again on the next normalise().
    void append(bvxFileItem item);
    void removeAt(std::size_t index);
    void clear();
    // Room for this many items in all, for a list about to be filled.
    void reserve(std::size_t count) { items_.reserve(count); }
    bool isSorted() const { return sorted_; }
    bool equals(const bvxFileList& other) const;

    // Engine look-ups. A prefix always ends at a component boundary, so that
    // C:\ab never stands for C:\abc.
    // The item whose second path covers the given path.
    const bvxFileItem* findBySecondPath(std::u16string_view path) const;
    // Over group-start items only (call group() first).
    const bvxFileItem* findGroupBySecondPath(std::u16string_view path) const;
    const bvxFileItem* findGroupByThirdPath(std::u16string_view path) const;
    // Whether a Windows folder (a path containing "WINDOWS" or "WINNT") is
    // selected by an item equal to it that is not excluded.
    bool isWindowsFolderSelected(std::u16string_view windowsFolder) const;

private:
    void sortByPath();

    std::vector<bvxFileItem> items_;
    bool sorted_ = true;
};

// Whether `prefix` is `path` or a folder above it (names as the host tells
// them apart).
bool IsPathPrefix(std::u16string_view prefix, std::u16string_view path);
