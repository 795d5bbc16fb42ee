// The file-system types: one fixed table of time-stamp granularity and
// rounding, indexed by a small integer, and the comparison of two
// modification times that may live on different file systems.
#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <string_view>

inline constexpr int kFileSystemTypeCount = 80;

// Types with a meaning of their own.
inline constexpr int kFsTypeUnknown = 0;
inline constexpr int kFsTypeNtfs = 2;
inline constexpr int kFsTypeFat32 = 3;
inline constexpr int kFsTypeFat = 4;
inline constexpr int kFsTypeSamba = 22;
inline constexpr int kFsTypeNonNtfs1 = 27;
inline constexpr int kFsTypeNonNtfsB = 76;
inline constexpr int kFsTypeNonNtfs2B = 77;
inline constexpr int kFsTypeExFat = 78;
inline constexpr int kFsTypeNonNtfs27 = 79;

struct bvFileSystemTypeInfo {
    const char16_t* name;
    std::int64_t granularity; // ticks between two storable times
    std::int64_t rounding;    // ticks added before cutting down to the granularity
};

// The row of a type; type 0 for an index outside the table.
const bvFileSystemTypeInfo& FileSystemTypeInfo(int type);

// The type of a volume from its file-system name and flags: the first row
// whose name matches without case, NTFS refined by the flags; 0 when none.
int FileSystemTypeOf(std::u16string_view fileSystemName, std::uint32_t flags);

// NTFS, FAT32, FAT and exFAT: the file systems of Windows itself.
bool IsWindowsFileSystemType(int type);
// The NTFS rows that are chosen by flags, not by name.
bool IsNonWindowsNtfsType(int type);

// -1, 0 or 1 as t1 is earlier than, equal to or later than t2, each time
// taken at the granularity of the coarser of the two file systems.
int CompareFileTimes(platform::FileTime t1, int type1, platform::FileTime t2, int type2);
