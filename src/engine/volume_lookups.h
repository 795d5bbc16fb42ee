// What a run asks about the volumes its items' paths lie on, each folder
// asked once.
//
// A plain file, and a name that does not exist yet, lie on the volume of the
// folder that holds them: a list of many files in one folder asks about that
// folder alone, once for the whole run. A folder or a link is asked about
// itself, since anything may be mounted on it or lie behind it. Nothing here
// changes what the answers are, only how often the disk is asked: a folder
// many paths are asked about is listed once instead of looking at each.
#pragma once

#include "platform/find.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class bvxFileUtilities;

class bvxVolumeLookups {
public:
    bvxVolumeLookups() = default;
    bvxVolumeLookups(const bvxVolumeLookups&) = delete;
    bvxVolumeLookups& operator=(const bvxVolumeLookups&) = delete;

    // VolumeRootForPath of the path; the string stays as long as these
    // look-ups do, so that callers can tell two answers apart by address.
    const std::u16string& RootOf(std::u16string_view path);
    // The file-system type of the path's volume (0 when it cannot be read).
    int FileSystemTypeOf(std::u16string_view path, bvxFileUtilities& utilities);
    // Whether the path was a plain file, or nothing, when it was asked about.
    bool IsPlainFileOrMissing(std::u16string_view path) {
        const Asked* entry = Entry(path);
        return entry != nullptr && entry->byFolder;
    }

private:
    // What is known of one path asked about.
    struct Asked {
        std::u16string path;
        bool byFolder = false; // its folder answers for it
        const std::u16string* root = nullptr;
        int type = 0;
        bool typed = false;
    };
    // The path's entry, none for a drive or share root (it answers itself).
    Asked* Entry(std::u16string_view path);
    // The path whose answers the path shares: the path or its folder, a
    // part of `path` itself.
    static std::u16string_view AskedPath(std::u16string_view path, const Asked* entry);
    const std::u16string& RootOfAsked(std::u16string_view asked);
    int TypeOfAsked(std::u16string_view asked, bvxFileUtilities& utilities);

    // Paths are looked up as they come, without a string made for each.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const {
            return std::hash<std::string_view>()(std::string_view(
                reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
        }
    };
    struct Same {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
    };
    template <typename T> using ByPath = std::unordered_map<std::u16string, T, Hash, Same>;

    // What the path in the folder is, from the folder's listing once the
    // folder has been asked about often enough.
    platform::EntryKind KindOf(std::u16string_view path, std::u16string_view folder);

    struct Folder {
        std::size_t asked = 0;
        bool listed = false;
        bool unlisted = false; // the listing failed: each path is looked at
        platform::FolderKinds kinds;
    };
    // Paths asked one by one before their folder is listed.
    static constexpr std::size_t kListAfter = 64;

    // The paths asked about, in the order they first came, and where each
    // is. A run asks about its list a few times over in the list's order,
    // its sources and its targets in turn: the entry after the one each of
    // the two cursors found last is tried before the paths' index.
    std::deque<Asked> asked_;
    // Open addressing over one block: each slot holds an entry's place
    // plus one, 0 when free; at most half of them are taken.
    // The entry of the path, or asked_.size() when there is none.
    std::size_t Find(std::u16string_view path, std::size_t hash) const;
    // Indexes the entry just added at `at`.
    void Index(std::size_t at, std::size_t hash);
    std::vector<std::uint32_t> slots_;
    std::vector<std::size_t> hashes_; // of each entry, for growing
    std::array<std::size_t, 2> cursors_{};
    std::size_t lastCursor_ = 0;
    ByPath<Folder> folders_;
    // The folder of the path asked about last (lists are in path order).
    std::u16string lastFolderPath_;
    Folder* lastFolder_ = nullptr;
    ByPath<std::u16string> roots_;
    ByPath<int> types_;
};
