// What the files of the directory trees share: the order of a child list
// and what a listing counts as a link to a folder. Only those files include
// this.
#pragma once

#include "platform/file.h"
#include "platform/find.h"
#include "platform/text.h"

#include <cstdint>
#include <string_view>

namespace bvx_directory {

// The order of every child list: folders first, then names without regard to
// case, then names exactly, so that two names differing only in case are two
// neighbours in a fixed order on every side of a comparison.
inline int CompareNames(std::u16string_view a, std::u16string_view b) {
    const int noCase = platform::CompareNoCase(a, b);
    if (noCase != 0) {
        return noCase;
    }
    const int exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

// The first four characters of a name in upper case, packed so that
// comparing two keys orders names as CompareNames does as far as the keys
// reach (a shorter name is padded with zeros, which sort first as the end of
// a name does).
inline std::uint64_t SortPrefix(std::u16string_view name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        key <<= 16;
        if (i < name.size()) {
            key |= platform::ToUpper(name[i]);
        }
    }
    return key;
}

// Compatibility junctions carry all four of these.
inline constexpr std::uint32_t kJunctionAttributes = platform::kAttrDirectory |
                                                     platform::kAttrHidden | platform::kAttrSystem |
                                                     platform::kAttrReparsePoint;

inline bool IsLinkToFolder(const platform::FindData& data) {
    const std::uint32_t both = platform::kAttrDirectory | platform::kAttrReparsePoint;
    return (data.attributes & both) == both &&
           (data.reparseTag == platform::kReparseTagMountPoint ||
            data.reparseTag == platform::kReparseTagSymlink);
}

} // namespace bvx_directory
