/*
 * Answers a run's questions about the volume each path lies on, remembering every answer so the
 * disk is asked as little as possible. Entry finds or makes a path's record: it first tries the
 * entry after each of two cursors' last hits, then a hash index over `asked_`, and only a new path
 * is classified on disk through KindOf. Files and missing names share their folder's answers
 * through AskedPath, and RootOf and FileSystemTypeOf cache each answer on the entry and again per
 * asked path. `asked_` grows only at its end and the maps keep their nodes in place, so returned
 * pointers and root strings stay valid.
 */
#include "engine/volume_lookups.h"

#include "engine/run_preparation.h"
#include "fs/file_utilities.h"
#include "platform/find.h"

#include <algorithm>
#include <bit>

bvxVolumeLookups::Asked* bvxVolumeLookups::Entry(std::u16string_view path) {
    // Example: "C:\a" gives slash 2 and the part before it, "C:", holds no backslash, so it is a
    // root and gets no entry; "C:\a\b" goes on. A trailing backslash also gets no entry.
    const std::size_t slash = path.find_last_of(u'\\');
    // A drive or share root has no folder above it that would do.
    if (slash == std::u16string_view::npos || slash + 1 >= path.size() ||
        path.substr(0, slash).find(u'\\') == std::u16string_view::npos) {
        return nullptr;
    }
    // Each cursor holds the place of the entry expected next, so a list asked about again in the
    // same order matches here without hashing.
    for (std::size_t c = 0; c < cursors_.size(); ++c) {
        const std::size_t at = cursors_[c];
        if (at < asked_.size() && asked_[at].path == path) {
            cursors_[c] = at + 1;
            lastCursor_ = c;
            return &asked_[at];
        }
    }
    // Computed once and used both to search and, for a new path, to index it.
    const std::size_t hash = Hash()(path);
    std::size_t at = Find(path, hash);
    if (at == asked_.size()) {
        // Only a path seen for the first time is classified; the kind is fixed from then on.
        const platform::EntryKind kind = KindOf(path, path.substr(0, slash));
        Asked& entry = asked_.emplace_back();
        entry.path = path;
        entry.byFolder = kind == platform::EntryKind::File || kind == platform::EntryKind::Missing;
        // Find returned `asked_.size()` before the emplace, so `at` is now the new entry's place.
        Index(at, hash);
    }
    // The other cursor is the one that lost its place.
    lastCursor_ = 1 - lastCursor_;
    // The entry after this one is what this cursor tries first next time.
    cursors_[lastCursor_] = at + 1;
    return &asked_[at];
}

std::size_t bvxVolumeLookups::Find(std::u16string_view path, std::size_t hash) const {
    if (slots_.empty()) {
        return asked_.size();
    }
    const std::size_t mask = slots_.size() - 1;
    // Probing ends at a free slot (0), and Index keeps at least half the slots free, so the loop
    // always ends. Slots hold place plus one so that 0 can mean free.
    for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const std::size_t at = slots_[slot] - 1;
        if (hashes_[at] == hash && asked_[at].path == path) {
            return at;
        }
    }
    return asked_.size();
}

void bvxVolumeLookups::Index(std::size_t at, std::size_t hash) {
    // Pushed before placing, so `hashes_[i]` always matches `asked_[i]` and a rebuild can re-place
    // every entry without hashing paths again.
    hashes_.push_back(hash);
    const auto place = [this](std::size_t entry) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hashes_[entry] & mask;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = static_cast<std::uint32_t>(entry + 1);
    };
    // Grows once more than half the slots would be taken. Example: the 33rd entry with 64 slots
    // gives 66 > 64, so 256 slots are made and all 33 entries, the new one included, are placed
    // again.
    if (2 * hashes_.size() > slots_.size()) {
        slots_.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * hashes_.size())), 0);
        for (std::size_t entry = 0; entry < hashes_.size(); ++entry) {
            place(entry);
        }
        return;
    }
    place(at);
}

std::u16string_view bvxVolumeLookups::AskedPath(std::u16string_view path, const Asked* entry) {
    if (entry == nullptr || !entry->byFolder) {
        return path;
    }
    // Example: "C:\a\b.txt" shares the answers of "C:\a".
    return path.substr(0, path.find_last_of(u'\\'));
}

platform::EntryKind bvxVolumeLookups::KindOf(std::u16string_view path, std::u16string_view folder) {
    // `lastFolder_` points into a map node, which stays put when other folders are added.
    if (lastFolder_ == nullptr || lastFolderPath_ != folder) {
        auto found = folders_.find(folder);
        if (found == folders_.end()) {
            found = folders_.emplace(folder, Folder()).first;
        }
        lastFolder_ = &found->second;
        lastFolderPath_ = folder;
    }
    Folder& known = *lastFolder_;
    // The folder is listed on its 65th ask; a failed listing sets `unlisted` so it is never tried
    // again.
    if (!known.listed && !known.unlisted && ++known.asked > kListAfter) {
        known.listed = known.kinds.Read(folder);
        known.unlisted = !known.listed;
    }
    platform::EntryKind kind = platform::EntryKind::Missing;
    // A path the listing does not know falls through to a look at the path itself.
    if (known.listed && known.kinds.KindOf(path, kind)) {
        return kind;
    }
    return platform::KindOfEntry(path);
}

const std::u16string& bvxVolumeLookups::RootOf(std::u16string_view path) {
    Asked* entry = Entry(path);
    if (entry != nullptr && entry->root != nullptr) {
        return *entry->root;
    }
    // Root paths, which have no entry, are looked up in `roots_` each time.
    const std::u16string& root = RootOfAsked(AskedPath(path, entry));
    if (entry != nullptr) {
        entry->root = &root;
    }
    return root;
}

const std::u16string& bvxVolumeLookups::RootOfAsked(std::u16string_view asked) {
    auto known = roots_.find(asked);
    if (known == roots_.end()) {
        known = roots_.emplace(asked, VolumeRootForPath(asked)).first;
    }
    return known->second;
}

int bvxVolumeLookups::FileSystemTypeOf(std::u16string_view path, bvxFileUtilities& utilities) {
    Asked* entry = Entry(path);
    if (entry != nullptr && entry->typed) {
        return entry->type;
    }
    const int type = TypeOfAsked(AskedPath(path, entry), utilities);
    if (entry != nullptr) {
        entry->type = type;
        entry->typed = true;
    }
    return type;
}

int bvxVolumeLookups::TypeOfAsked(std::u16string_view asked, bvxFileUtilities& utilities) {
    auto known = types_.find(asked);
    if (known == types_.end()) {
        // The error is dropped; whatever type comes back, even for an unreadable volume, is cached
        // and not asked again.
        platform::ErrorCode ignored = 0;
        known = types_.emplace(asked, utilities.GetFileSystemType(asked, ignored)).first;
    }
    return known->second;
}
