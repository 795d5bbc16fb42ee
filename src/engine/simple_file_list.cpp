/*
 * Keeps a vector of paths either in ComparePathOrder order, searched by halves, or in the order
 * they were added, searched one by one. In both modes Add overwrites an entry that
 * ComparePathOrder calls equal rather than adding a second one, so the count only grows for new
 * paths.
 */
#include "engine/simple_file_list.h"

#include "profile/file_list.h"

#include <algorithm>

void bvxSimpleFileList::Add(std::u16string_view path) {
    // In an unsorted list, the linear Find decides between overwriting in place and appending, so
    // the order of adding holds.
    if (!sorted_) {
        std::ptrdiff_t found = Find(path);
        if (found >= 0) {
            paths_[static_cast<std::size_t>(found)] = path;
        } else {
            paths_.emplace_back(path);
        }
        return;
    }
    // Paths mostly come in path order: after the last one, no search.
    if (paths_.empty() || ComparePathOrder(paths_.back(), path) < 0) {
        paths_.emplace_back(path);
        return;
    }
    auto place = std::lower_bound(paths_.begin(), paths_.end(), path,
                                  [](const std::u16string& entry, std::u16string_view wanted) {
                                      return ComparePathOrder(entry, wanted) < 0;
                                  });
    // lower_bound gives the first entry not before the path; it is a duplicate only when the
    // comparison is exactly 0.
    if (place != paths_.end() && ComparePathOrder(*place, path) == 0) {
        *place = path;
    } else {
        paths_.emplace(place, path);
    }
}

std::ptrdiff_t bvxSimpleFileList::Find(std::u16string_view path) const {
    if (sorted_) {
        // A path after the last entry cannot be in the list, so the search is skipped.
        if (paths_.empty() || ComparePathOrder(paths_.back(), path) < 0) {
            return -1;
        }
        auto place = std::lower_bound(paths_.begin(), paths_.end(), path,
                                      [](const std::u16string& entry, std::u16string_view wanted) {
                                          return ComparePathOrder(entry, wanted) < 0;
                                      });
        if (place != paths_.end() && ComparePathOrder(*place, path) == 0) {
            return place - paths_.begin();
        }
        return -1;
    }
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        if (ComparePathOrder(paths_[i], path) == 0) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

// Every entry is tried with IsPathPrefix in both modes, a linear scan that the sorted order does
// not shorten.
bool bvxSimpleFileList::CoversPath(std::u16string_view path) const {
    return std::any_of(paths_.begin(), paths_.end(),
                       [path](const std::u16string& entry) { return IsPathPrefix(entry, path); });
}
