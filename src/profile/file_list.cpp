#include "profile/file_list.h"

#include "fs/paths.h"
#include "platform/text.h"

#include <algorithm>

namespace {

// The backslash sorts below every other character so that a folder comes
// right before its contents ("A\B" < "A B").
std::uint32_t OrderKey(char16_t c) {
    if (c == u'\\') {
        return 0;
    }
    return static_cast<std::uint32_t>(platform::ToUpper(c)) + 1;
}

// Whether text begins with prefix, names told apart as the host does.
bool StartsWithPath(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           ComparePathOrder(text.substr(0, prefix.size()), prefix) == 0;
}

// An item's path as a group root: a folder with all its contents ends in a
// backslash so that only what lies inside it starts with it.
std::u16string RootKey(std::u16string_view path, bool allContents) {
    std::u16string key(path);
    if (allContents && (key.empty() || key.back() != u'\\')) {
        key += u'\\';
    }
    return key;
}

} // namespace

// Names below the volume that differ only in case are two files here: such
// twins are never equal, and each name's case decides between them before
// anything below it, so that each twin's contents follow it directly.
int ComparePathOrder(std::u16string_view a, std::u16string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    // Paths of one list share long heads: what is the same unit for unit
    // orders nothing and holds no case difference.
    std::size_t same = 0;
    while (same < common && a[same] == b[same]) {
        ++same;
    }
    std::size_t volume = std::u16string_view::npos; // measured when first needed
    int caseOrder = 0; // of the first case difference in the current name
    for (std::size_t i = same; i < common; ++i) {
        const std::uint32_t ka = OrderKey(a[i]);
        const std::uint32_t kb = OrderKey(b[i]);
        if (ka != kb) {
            return ka < kb ? -1 : 1;
        }
        if (a[i] == u'\\') {
            if (caseOrder != 0) {
                return caseOrder;
            }
        } else if (caseOrder == 0 && a[i] != b[i]) {
            if (volume == std::u16string_view::npos) {
                volume = VolumePartLength(a);
            }
            if (i >= volume) {
                caseOrder = a[i] < b[i] ? -1 : 1;
            }
        }
    }
    if (a.size() == b.size()) {
        return caseOrder;
    }
    // Where the longer path goes on below its name, the two names were whole
    // and their case decides; where it goes on within the name, that name
    // is the longer one.
    const std::u16string_view longer = a.size() > b.size() ? a : b;
    if (longer[common] == u'\\' && caseOrder != 0) {
        return caseOrder;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool IsPathPrefix(std::u16string_view prefix, std::u16string_view path) {
    while (!prefix.empty() && prefix.back() == u'\\') {
        prefix.remove_suffix(1);
    }
    if (prefix.empty() || !StartsWithPath(path, prefix)) {
        return false;
    }
    return path.size() == prefix.size() || path[prefix.size()] == u'\\';
}

bool bvxFileItem::equals(const bvxFileItem& other) const {
    return flags == other.flags && SameHostPath(path, other.path) &&
           SameHostPath(secondPath, other.secondPath) && SameHostPath(thirdPath, other.thirdPath);
}

std::size_t bvxFileList::add(std::u16string_view path, std::uint32_t flags,
                             const EngineFields& engine) {
    if (!sorted_) {
        sortByPath();
    }
    // Items mostly come in path order: after the last one, no search.
    auto position = !items_.empty() && ComparePathOrder(items_.back().path, path) < 0
                        ? items_.end()
                        : std::lower_bound(items_.begin(), items_.end(), path,
                                           [](const bvxFileItem& item, std::u16string_view p) {
                                               return ComparePathOrder(item.path, p) < 0;
                                           });
    if (position != items_.end() && ComparePathOrder(position->path, path) == 0) {
        position->secondPath = engine.secondPath;
        position->flags = flags;
        position->targetType = position->secondPath.empty() ? 0 : engine.targetType;
        return static_cast<std::size_t>(position - items_.begin());
    }
    bvxFileItem item;
    item.flags = flags;
    item.path = path;
    item.secondPath = engine.secondPath;
    item.thirdPath = engine.thirdPath;
    item.thirdPathAllContents = engine.thirdPathAllContents;
    item.sourceType = item.path.empty() ? 0 : engine.sourceType;
    item.targetType = item.secondPath.empty() ? 0 : engine.targetType;
    position = items_.insert(position, std::move(item));
    return static_cast<std::size_t>(position - items_.begin());
}

void bvxFileList::addChecked(std::u16string_view path, bool checked, bool withAllContents) {
    std::uint32_t flags = 0;
    if (withAllContents) {
        flags |= bvxFileItem::AllContents;
    }
    if (!checked) {
        flags |= bvxFileItem::Excluded;
    }
    add(path, flags);
    normalise();
}

void bvxFileList::removeInside(std::u16string_view folder) {
    std::erase_if(items_, [folder](const bvxFileItem& item) {
        return item.path.size() > folder.size() && IsPathPrefix(folder, item.path);
    });
}

void bvxFileList::append(bvxFileItem item) {
    if (!items_.empty() && ComparePathOrder(items_.back().path, item.path) >= 0) {
        sorted_ = false;
    }
    items_.push_back(std::move(item));
}

void bvxFileList::removeAt(std::size_t index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void bvxFileList::clear() {
    items_.clear();
    sorted_ = true;
}

void bvxFileList::sortByPath() {
    std::stable_sort(items_.begin(), items_.end(), [](const bvxFileItem& a, const bvxFileItem& b) {
        return ComparePathOrder(a.path, b.path) < 0;
    });
    sorted_ = true;
}

void bvxFileList::addAll(std::vector<std::pair<std::u16string, std::uint32_t>> items) {
    if (!sorted_) {
        sortByPath();
    }
    // Stable, so that of two equal paths the later one's flags win, as when
    // each is added in turn.
    const auto before = [](const auto& a, const auto& b) {
        return ComparePathOrder(a.first, b.first) < 0;
    };
    // A list written by the program comes in path order already.
    if (!std::is_sorted(items.begin(), items.end(), before)) {
        std::stable_sort(items.begin(), items.end(), before);
    }
    std::vector<bvxFileItem> merged;
    merged.reserve(items_.size() + items.size());
    std::size_t old = 0;
    for (auto& [path, flags] : items) {
        while (old < items_.size() && ComparePathOrder(items_[old].path, path) < 0) {
            merged.push_back(std::move(items_[old++]));
        }
        if (old < items_.size() && ComparePathOrder(items_[old].path, path) == 0) {
            merged.push_back(std::move(items_[old++]));
        } else if (merged.empty() || ComparePathOrder(merged.back().path, path) != 0) {
            bvxFileItem item;
            item.path = std::move(path);
            merged.push_back(std::move(item));
        }
        // An item already there keeps its spelling and takes the new flags.
        merged.back().flags = flags;
        merged.back().secondPath.clear();
        merged.back().targetType = 0;
    }
    for (; old < items_.size(); ++old) {
        merged.push_back(std::move(items_[old]));
    }
    items_ = std::move(merged);
}

std::size_t bvxFileList::normalise() {
    if (!sorted_) {
        sortByPath();
    }
    // The items kept move up in place: a long list is not copied for the
    // few that go.
    std::size_t kept = 0;
    // The kept folders with all their contents whose root holds the current
    // item, outermost first. Path order puts everything inside a folder
    // right after it, so a folder the order has left holds no later item.
    struct OpenFolder {
        std::size_t index; // of the kept item
        std::u16string root;
    };
    std::vector<OpenFolder> open;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        bvxFileItem& item = items_[i];
        while (!open.empty() && !StartsWithPath(item.path, open.back().root)) {
            open.pop_back();
        }
        // The nearest earlier item that covers this one decides: repeating
        // its mark adds nothing, and an exclusion outside every inclusion
        // excludes nothing. (A folder does not cover itself.)
        const bvxFileItem* cover = nullptr;
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (item.path.size() > items_[it->index].path.size()) {
                cover = &items_[it->index];
                break;
            }
        }
        const bool redundant =
            cover != nullptr ? cover->excluded() == item.excluded() : item.excluded();
        if (!redundant) {
            if (kept != i) {
                items_[kept] = std::move(item);
            }
            if (items_[kept].allContents()) {
                open.push_back({kept, RootKey(items_[kept].path, true)});
            }
            ++kept;
        }
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
    return items_.size();
}

std::size_t bvxFileList::group() {
    if (!sorted_) {
        sortByPath();
    }
    std::u16string rootKey;
    std::u16string rootPath;
    bool rootAllContents = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        bvxFileItem& item = items_[i];
        const std::u16string key = RootKey(item.path, item.allContents());
        if (i == 0 || !StartsWithPath(key, rootKey)) {
            item.flags |= bvxFileItem::GroupStart;
            if (!item.thirdPath.empty()) {
                rootPath = item.thirdPath;
                rootAllContents = item.thirdPathAllContents;
            } else {
                rootPath = item.path;
                rootAllContents = item.allContents();
            }
            rootKey = RootKey(rootPath, rootAllContents);
        } else {
            item.flags &= ~bvxFileItem::GroupStart;
        }
        item.thirdPath = rootPath;
        item.thirdPathAllContents = rootAllContents;
    }
    // An excluded group of its own excludes nothing. The items kept move
    // up in place: a long list is not copied for the few that go.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        bvxFileItem& item = items_[i];
        const bool lastOrNextStarts = i + 1 == items_.size() || items_[i + 1].startsGroup();
        if (item.startsGroup() && item.excluded() && lastOrNextStarts) {
            continue;
        }
        if (kept != i) {
            items_[kept] = std::move(item);
        }
        ++kept;
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
    return static_cast<std::size_t>(std::count_if(
        items_.begin(), items_.end(), [](const bvxFileItem& item) { return item.startsGroup(); }));
}

bool bvxFileList::equals(const bvxFileList& other) const {
    if (items_.size() != other.items_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].equals(other.items_[i])) {
            return false;
        }
    }
    return true;
}

const bvxFileItem* bvxFileList::findBySecondPath(std::u16string_view path) const {
    for (const bvxFileItem& item : items_) {
        if (IsPathPrefix(item.secondPath, path)) {
            return &item;
        }
    }
    return nullptr;
}

const bvxFileItem* bvxFileList::findGroupBySecondPath(std::u16string_view path) const {
    for (const bvxFileItem& item : items_) {
        if (item.startsGroup() && IsPathPrefix(item.secondPath, path)) {
            return &item;
        }
    }
    return nullptr;
}

const bvxFileItem* bvxFileList::findGroupByThirdPath(std::u16string_view path) const {
    for (const bvxFileItem& item : items_) {
        if (item.startsGroup() && IsPathPrefix(item.thirdPath, path)) {
            return &item;
        }
    }
    return nullptr;
}

bool bvxFileList::isWindowsFolderSelected(std::u16string_view windowsFolder) const {
    const std::u16string wanted = platform::ToUpper(windowsFolder);
    for (const bvxFileItem& item : items_) {
        const std::u16string upper = platform::ToUpper(item.path);
        if (upper == wanted && !item.excluded() &&
            (upper.find(u"WINDOWS") != std::u16string::npos ||
             upper.find(u"WINNT") != std::u16string::npos)) {
            return true;
        }
    }
    return false;
}
