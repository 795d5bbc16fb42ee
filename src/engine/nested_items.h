// Items of a list that lie below another item of the list.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>

// The paths, of count given by pathOf, that have a folder above them which is
// itself one of the paths (compared without case), in upper case. Empty paths
// take no part.
std::unordered_set<std::u16string>
FindNestedPaths(std::size_t count, const std::function<const std::u16string&(std::size_t)>& pathOf);
