// The entries the program keeps for itself inside a backup's target folder:
// the folder of earlier versions and the index of the copies. They belong to
// no source: a scan never selects them, on either side, so they are never
// copied, never taken for orphans, never listed in a report or a tree.
//
// This is the one list of those names; whoever adds an entry of the program's
// own to a target adds its name here.
#pragma once

#include "platform/content_index.h"

#include <algorithm>
#include <iterator>
#include <string_view>

// The folder of earlier versions: <target>\.brevanolith-versions\<run time>\<path>.
inline constexpr std::u16string_view kVersionAreaName = u".brevanolith-versions";

namespace own_target_entries_detail {
inline constexpr std::u16string_view kPrefix = u".brevanolith-";
inline constexpr std::u16string_view kNames[] = {kVersionAreaName, platform::kContentIndexName,
                                                 platform::kContentIndexJournalName};
} // namespace own_target_entries_detail

// A name (not a path) of one of the program's own entries. Names are
// compared exactly, as the host tells names apart.
inline bool IsProgramOwnTargetEntry(std::u16string_view name) {
    using namespace own_target_entries_detail;
    // Every name starts alike, so that the test of an ordinary name, made for
    // every entry a scan lists, stops at its first characters.
    if (!name.starts_with(kPrefix)) {
        return false;
    }
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}
