#include "engine/nested_items.h"

#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// An item is nested when a folder above it is the path of another item.
// Each path's folders are hashed as the path is read, and only a folder that
// hashes like an item's path is compared as text: a large expanded list
// costs a pass over its paths. Paths in a list mostly share their folders
// with the path before them: what was found for those folders is taken up
// where the two paths part instead of being found again.
std::unordered_set<std::u16string>
FindNestedPaths(std::size_t count,
                const std::function<const std::u16string&(std::size_t)>& pathOf) {
    std::unordered_set<std::u16string> nested;
    // Whether a and b begin with the same n units.
    const auto sameHead = [](std::u16string_view a, std::u16string_view b, std::size_t n) {
        return n <= a.size() && n <= b.size() &&
               std::memcmp(a.data(), b.data(), n * sizeof(char16_t)) == 0;
    };
    std::vector<std::uint64_t> hashes;
    hashes.reserve(count);
    {
        // The hash of the previous path up to its last backslash.
        std::u16string_view previous;
        std::size_t folderEnd = 0;
        std::uint64_t folderHash = platform::kNoCaseHashStart;
        for (std::size_t i = 0; i < count; ++i) {
            const std::u16string& path = pathOf(i);
            if (path.empty()) {
                continue;
            }
            std::size_t at = 0;
            std::uint64_t hash = platform::kNoCaseHashStart;
            if (folderEnd != 0 && sameHead(previous, path, folderEnd)) {
                at = folderEnd;
                hash = folderHash;
            } else {
                folderEnd = 0;
            }
            for (; at < path.size(); ++at) {
                hash = platform::NoCaseHashStep(hash, path[at]);
                if (path[at] == u'\\') {
                    folderEnd = at + 1;
                    folderHash = hash;
                }
            }
            previous = path;
            hashes.push_back(hash);
        }
    }
    std::sort(hashes.begin(), hashes.end());
    // The folders of the previous path that were looked at and are no
    // item: where each ends (its backslash) and the hash past it.
    struct Folder {
        std::size_t end;
        std::uint64_t hash;
    };
    std::vector<Folder> folders;
    std::u16string_view previous;
    std::unordered_set<std::u16string> all; // made at the first folder that may be an item
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string& path = pathOf(i);
        while (!folders.empty() && !sameHead(previous, path, folders.back().end + 1)) {
            folders.pop_back();
        }
        std::size_t at = folders.empty() ? 0 : folders.back().end + 1;
        std::uint64_t hash = folders.empty() ? platform::kNoCaseHashStart : folders.back().hash;
        previous = path;
        for (; at < path.size(); ++at) {
            if (path[at] == u'\\' && at > 0) {
                if (std::binary_search(hashes.begin(), hashes.end(), hash)) {
                    if (all.empty()) {
                        for (std::size_t j = 0; j < count; ++j) {
                            const std::u16string& other = pathOf(j);
                            if (!other.empty()) {
                                all.insert(platform::ToUpper(other));
                            }
                        }
                    }
                    if (all.count(platform::ToUpper(std::u16string_view(path).substr(0, at))) !=
                        0) {
                        nested.insert(platform::ToUpper(path));
                        break;
                    }
                }
                folders.push_back({at, platform::NoCaseHashStep(hash, path[at])});
            }
            hash = platform::NoCaseHashStep(hash, path[at]);
        }
    }
    return nested;
}
