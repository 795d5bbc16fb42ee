#include "engine/volume_lookups.h"

#include "engine/run_preparation.h"
#include "fs/file_utilities.h"
#include "platform/find.h"

std::u16string_view bvxVolumeLookups::AskedPath(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'\\');
    // A drive or share root has no folder above it that would do.
    if (slash == std::u16string_view::npos || slash + 1 >= path.size() ||
        path.substr(0, slash).find(u'\\') == std::u16string_view::npos) {
        return path;
    }
    auto known = byFolder_.find(path);
    if (known == byFolder_.end()) {
        const platform::EntryKind kind = platform::KindOfEntry(path);
        known = byFolder_
                    .emplace(path, kind == platform::EntryKind::File ||
                                       kind == platform::EntryKind::Missing)
                    .first;
    }
    return known->second ? path.substr(0, slash) : path;
}

const std::u16string& bvxVolumeLookups::RootOf(std::u16string_view path) {
    const std::u16string_view asked = AskedPath(path);
    auto known = roots_.find(asked);
    if (known == roots_.end()) {
        known = roots_.emplace(asked, VolumeRootForPath(asked)).first;
    }
    return known->second;
}

int bvxVolumeLookups::FileSystemTypeOf(std::u16string_view path, bvxFileUtilities& utilities) {
    const std::u16string_view asked = AskedPath(path);
    auto known = types_.find(asked);
    if (known == types_.end()) {
        platform::ErrorCode ignored = 0;
        known = types_.emplace(asked, utilities.GetFileSystemType(asked, ignored)).first;
    }
    return known->second;
}
