// A small list of paths kept in path order: the run's temporary files, the
// sources that could not be scanned, the copier's bookkeeping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class bvxSimpleFileList {
public:
    // An unsorted list keeps paths in the order they were added (and still
    // replaces an equal path instead of adding it twice).
    explicit bvxSimpleFileList(bool sorted = true) : sorted_(sorted) {}

    // Inserts at its place in path order; an equal path (without regard to
    // case) is replaced.
    void Add(std::u16string_view path);
    // The index of an equal path, or -1.
    std::ptrdiff_t Find(std::u16string_view path) const;
    std::size_t Count() const { return paths_.size(); }
    const std::u16string& Get(std::size_t index) const { return paths_[index]; }
    void RemoveAll() { paths_.clear(); }
    // Whether a path of the list is the given path or a folder above it.
    bool CoversPath(std::u16string_view path) const;

private:
    bool sorted_;
    std::vector<std::u16string> paths_;
};
