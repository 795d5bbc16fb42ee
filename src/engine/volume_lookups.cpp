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
        const platform::EntryKind kind = KindOf(path, path.substr(0, slash));
        known = byFolder_
                    .emplace(path, kind == platform::EntryKind::File ||
                                       kind == platform::EntryKind::Missing)
                    .first;
    }
    return known->second ? path.substr(0, slash) : path;
}

platform::EntryKind bvxVolumeLookups::KindOf(std::u16string_view path, std::u16string_view folder) {
    if (lastFolder_ == nullptr || lastFolderPath_ != folder) {
        auto found = folders_.find(folder);
        if (found == folders_.end()) {
            found = folders_.emplace(folder, Folder()).first;
        }
        lastFolder_ = &found->second;
        lastFolderPath_ = folder;
    }
    Folder& known = *lastFolder_;
    if (!known.listed && !known.unlisted && ++known.asked > kListAfter) {
        known.listed = known.kinds.Read(folder);
        known.unlisted = !known.listed;
    }
    platform::EntryKind kind = platform::EntryKind::Missing;
    if (known.listed && known.kinds.KindOf(path, kind)) {
        return kind;
    }
    return platform::KindOfEntry(path);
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
