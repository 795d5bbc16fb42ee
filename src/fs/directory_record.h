// The packed entry record of the directory trees, for the tree's own files and
// the cursors' inline reads.
//
//   offset  width  field
//   0       1      kind (bvxEntryKind)
//   1       4      file-system type
//   5       4      next sibling (reference)
//   9       4      attributes
//   13      4      name (reference into the name store, with its terminator)
//   17      2      flags
//   19      2      type index
//   folders: 21 4  first child (reference)                -> 25 bytes
//   files:   21 8  size, 29 8 last-write time, 37 4 owner, 41 4 group,
//            45 2 mode (type and permission bits, 0 unknown),
//            47 8 change time, 55 8 volume serial, 63 8 file index
//            (which file it is, 0 unknown)                -> 71 bytes
//   kinds 2 and 4 add: 4 alias (reference), pointer item   -> 37 / 83 bytes
//
// Records are not aligned, so every field goes through memcpy.
#pragma once

#include "fs/directory.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace bvx_record {

// Links inside a record are 32-bit references into the tree's stores
// (bvxMemoryBlock::Ref, 0 for none), so a record is as small on a 64-bit
// system as on a 32-bit one; only the caller's item is a full pointer.
using Ref = bvxMemoryBlock::Ref;
inline constexpr std::size_t kRef = sizeof(Ref);
inline constexpr std::size_t kPointer = sizeof(void*);
inline constexpr std::size_t kKind = 0;
inline constexpr std::size_t kFileSystemType = 1;
inline constexpr std::size_t kNext = 5;
inline constexpr std::size_t kAttributes = kNext + kRef;
inline constexpr std::size_t kName = kAttributes + 4;
inline constexpr std::size_t kFlags = kName + kRef;
inline constexpr std::size_t kTypeIndex = kFlags + 2;
inline constexpr std::size_t kBody = kTypeIndex + 2;
inline constexpr std::size_t kFirstChild = kBody;
inline constexpr std::size_t kSize = kBody;
inline constexpr std::size_t kTime = kBody + 8;
inline constexpr std::size_t kOwner = kBody + 16;
inline constexpr std::size_t kGroup = kOwner + 4;
inline constexpr std::size_t kMode = kGroup + 4;
inline constexpr std::size_t kChangeTime = kMode + 2;
inline constexpr std::size_t kVolumeSerial = kChangeTime + 8;
inline constexpr std::size_t kFileIndex = kVolumeSerial + 8;
inline constexpr std::size_t kFolderSize = kBody + kRef;
inline constexpr std::size_t kFileSize = kFileIndex + 8;
inline constexpr std::size_t kAliasExtra = kRef + kPointer; // alias, then item

template <class T> inline T Get(const bvxDirRecord* record, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

template <class T> inline void Put(bvxDirRecord* record, std::size_t offset, T value) {
    std::memcpy(reinterpret_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

// A mode that does not fit, or none, is kept as 0: unknown.
inline void PutSecurity(bvxDirRecord* r, std::uint32_t owner, std::uint32_t group,
                        std::uint32_t mode, std::int64_t changeTime) {
    Put(r, kOwner, owner);
    Put(r, kGroup, group);
    Put<std::uint16_t>(r, kMode, mode > 0xFFFF ? 0 : static_cast<std::uint16_t>(mode));
    Put(r, kChangeTime, changeTime);
}

inline void PutIdentity(bvxDirRecord* r, std::uint64_t volumeSerial, std::uint64_t fileIndex) {
    Put(r, kVolumeSerial, volumeSerial);
    Put(r, kFileIndex, fileIndex);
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
inline std::size_t ItemOffset(bvxEntryKind kind) {
    return AliasOffset(kind) + kRef;
}

inline Ref NextRef(const bvxDirRecord* r) {
    return Get<Ref>(r, kNext);
}
inline Ref FirstChildRef(const bvxDirRecord* r) {
    return IsFolder(r) ? Get<Ref>(r, kFirstChild) : 0;
}
inline Ref NameRef(const bvxDirRecord* r) {
    return Get<Ref>(r, kName);
}
inline Ref AliasRef(const bvxDirRecord* r) {
    const bvxEntryKind kind = KindOf(r);
    return HasAliasSlot(kind) ? Get<Ref>(r, AliasOffset(kind)) : 0;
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

} // namespace bvx_record
