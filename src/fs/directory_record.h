// The packed entry record of the directory trees, for the tree's own files.
//
//   offset  width  field
//   0       1      kind (bvxEntryKind)
//   1       4      file-system type
//   5       ptr    next sibling
//   +       4      attributes
//   +       ptr    name (in the name store, with its terminator)
//   +       2      flags
//   +       2      type index
//   folders: ptr   first child
//   files:   8     size, then 8 last-write time
//   kinds 2 and 4 add: ptr alias, ptr item
//
// Records are not aligned, so every field goes through memcpy.
#pragma once

#include "fs/directory.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace bvx_record {

inline constexpr std::size_t kPointer = sizeof(void*);
inline constexpr std::size_t kKind = 0;
inline constexpr std::size_t kFileSystemType = 1;
inline constexpr std::size_t kNext = 5;
inline constexpr std::size_t kAttributes = kNext + kPointer;
inline constexpr std::size_t kName = kAttributes + 4;
inline constexpr std::size_t kFlags = kName + kPointer;
inline constexpr std::size_t kTypeIndex = kFlags + 2;
inline constexpr std::size_t kBody = kTypeIndex + 2;
inline constexpr std::size_t kFirstChild = kBody;
inline constexpr std::size_t kSize = kBody;
inline constexpr std::size_t kTime = kBody + 8;
inline constexpr std::size_t kFolderSize = kBody + kPointer;
inline constexpr std::size_t kFileSize = kBody + 16;
inline constexpr std::size_t kAliasExtra = 2 * kPointer;

template <class T> inline T Get(const bvxDirRecord* record, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

template <class T> inline void Put(bvxDirRecord* record, std::size_t offset, T value) {
    std::memcpy(reinterpret_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

inline bvxEntryKind KindOf(const bvxDirRecord* r) {
    return static_cast<bvxEntryKind>(Get<std::uint8_t>(r, kKind));
}
inline bool IsFolderKind(bvxEntryKind kind) {
    return kind == bvxEntryKind::Folder || kind == bvxEntryKind::FolderWithAlias;
}
inline bool IsFileKind(bvxEntryKind kind) {
    return kind == bvxEntryKind::File || kind == bvxEntryKind::FileWithAlias;
}
inline bool HasAliasSlot(bvxEntryKind kind) {
    return kind == bvxEntryKind::FileWithAlias || kind == bvxEntryKind::FolderWithAlias;
}
inline bool IsFolder(const bvxDirRecord* r) {
    return IsFolderKind(KindOf(r));
}
inline std::size_t SizeOfKind(bvxEntryKind kind) {
    switch (kind) {
    case bvxEntryKind::File:
        return kFileSize;
    case bvxEntryKind::FileWithAlias:
        return kFileSize + kAliasExtra;
    case bvxEntryKind::Folder:
        return kFolderSize;
    case bvxEntryKind::FolderWithAlias:
        return kFolderSize + kAliasExtra;
    default:
        return 0;
    }
}
inline std::size_t AliasOffset(bvxEntryKind kind) {
    return IsFolderKind(kind) ? kFolderSize : kFileSize;
}

inline bvxDirRecord* NextOf(const bvxDirRecord* r) {
    return Get<bvxDirRecord*>(r, kNext);
}
inline void SetNext(bvxDirRecord* r, bvxDirRecord* next) {
    Put(r, kNext, next);
}
inline bvxDirRecord* FirstChildOf(const bvxDirRecord* r) {
    return IsFolder(r) ? Get<bvxDirRecord*>(r, kFirstChild) : nullptr;
}
inline void SetFirstChild(bvxDirRecord* r, bvxDirRecord* child) {
    Put(r, kFirstChild, child);
}
inline std::uint16_t FlagsOf(const bvxDirRecord* r) {
    return Get<std::uint16_t>(r, kFlags);
}
inline void SetFlags(bvxDirRecord* r, std::uint16_t flags) {
    Put(r, kFlags, flags);
}
inline std::uint32_t AttributesOf(const bvxDirRecord* r) {
    return Get<std::uint32_t>(r, kAttributes);
}
inline int FileSystemTypeOf(const bvxDirRecord* r) {
    return Get<std::int32_t>(r, kFileSystemType);
}

// Names are kept with their terminator and always 2-byte aligned (the name
// store is only asked for even sizes).
inline std::u16string_view NameOf(const bvxDirRecord* r) {
    const auto* name = Get<const char16_t*>(r, kName);
    return name ? std::u16string_view(name) : std::u16string_view();
}
inline std::u16string_view AliasOf(const bvxDirRecord* r) {
    const bvxEntryKind kind = KindOf(r);
    if (!HasAliasSlot(kind)) {
        return {};
    }
    const auto* alias = Get<const char16_t*>(r, AliasOffset(kind));
    return alias ? std::u16string_view(alias) : std::u16string_view();
}

} // namespace bvx_record
