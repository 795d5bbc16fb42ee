/*
 * Maps a volume's file-system name and flags to a row of one fixed table of time-stamp granularity
 * and rounding, and compares two modification times through that table. FileSystemTypeOf picks the
 * row: a few host file-system names fold onto existing rows, and NTFS is split into variants by
 * flag masks. CompareFileTimes then moves only the time from the finer file system onto the
 * coarser granularity before comparing. FileSystemTypeInfo is the bounds-checked way into the
 * table.
 */
#include "fs/file_system_types.h"

#include "platform/text.h"
#include "platform/volume.h"

namespace {

// One second in FileTime ticks. Most rows use this or twice this as their granularity, and
// CompareFileTimes uses it as the one-second allowance for the flag-chosen NTFS rows.
constexpr std::int64_t kSecond = 10000000;

// Rows 27, 76, 77 and 79 are never matched by name.
constexpr bvFileSystemTypeInfo kTable[kFileSystemTypeCount] = {
    {u"UNKNOWN", kSecond, 9999},
    {u"Undetermined", 2 * kSecond, 19999999},
    {u"NTFS", 1, 0},
    {u"FAT32", 2 * kSecond, 19999999},
    {u"FAT", 2 * kSecond, 0},
    {u"CDFS", kSecond, 0},
    {u"CDUDF", kSecond, 0},
    {u"UDF", 10, 0},
    {u"UDF1.50", kSecond, 0},
    {u"UDF2.00", 10, 0},
    {u"CDUDFRW", kSecond, 0},
    {u"UDFFS", kSecond, 0},
    {u"OTHER", kSecond, 9999},
    {u"WebDrive", 1, 0},
    {u"Host Filesytem", kSecond, 0},
    {u"FS_UDF", kSecond, 0},
    {u"UDFS", kSecond, 0},
    {u"INCDFS", kSecond, 0},
    {u"MAXFS", kSecond, 0},
    {u"BwbFS", 1, 19999999},
    {u"NWCompat", 2 * kSecond, 19999999},
    {u"NWFS", 2 * kSecond, 19999999},
    {u"Samba", 2 * kSecond, -5001},
    {u"UDFRDR", kSecond, 0},
    {u"REV UDF", kSecond, 0},
    {u"GroupDrive", kSecond, 0},
    {u"BVOSpecial", 2 * kSecond, 0},
    {u"NonNTFS_1", kSecond, 0},
    {u"ADFS", kSecond, 4999999},
    {u"AFFS", kSecond, 0},
    {u"AFS", kSecond, 0},
    {u"BFS", kSecond, 0},
    {u"BSD", kSecond, 0},
    {u"BeFS", kSecond, 0},
    {u"Coherent", kSecond, 0},
    {u"DTFS", kSecond, 0},
    {u"EAFS", kSecond, 0},
    {u"EFS", kSecond, 0},
    {u"EXT2", kSecond, 9999},
    {u"EXT3", kSecond, 9999},
    {u"FFS", kSecond, 0},
    {u"FreeBSD", kSecond, 0},
    {u"GPFS", kSecond, 0},
    {u"HFS", kSecond, 0},
    {u"HTFS", kSecond, 0},
    {u"JFS", kSecond, 0},
    {u"LFS", kSecond, 0},
    {u"MFS", kSecond, 0},
    {u"Minix", kSecond, 0},
    {u"NSS", kSecond, 0},
    {u"NWFS 286", kSecond, 0},
    {u"NWFS 386", kSecond, 0},
    {u"NetBSD", kSecond, 0},
    {u"ODS", kSecond, 0},
    {u"OpenBSD", kSecond, 0},
    {u"QNX", kSecond, 0},
    {u"ReiserFS", kSecond, 0},
    {u"ReiserFS3", kSecond, 0},
    {u"ReiserFS4", kSecond, 0},
    {u"RomFS", kSecond, 0},
    {u"S5", kSecond, 0},
    {u"S51K", kSecond, 0},
    {u"SFS", kSecond, 0},
    {u"Spiralog", kSecond, 0},
    {u"System V", kSecond, 0},
    {u"Text", kSecond, 0},
    {u"UFS", kSecond, 0},
    {u"V7", kSecond, 0},
    {u"Version 7", kSecond, 0},
    {u"VxFS", kSecond, 0},
    {u"VxTools", kSecond, 0},
    {u"XFS", kSecond, 0},
    {u"Xenix FS", kSecond, 0},
    {u"Xia FS", kSecond, 0},
    {u"RFSD", kSecond, 0},
    {u"USIUDF", kSecond, 0},
    {u"NonNTFS_b", kSecond, 4999999},
    {u"NonNTFS_2b", kSecond, 4951000},
    {u"exFAT", 2 * kSecond, 19999999},
    {u"NonNTFS_27", kSecond, 4951000},
};

// True only when every bit of mask is set: flags 0x2F holds mask 0xB but not mask 0x700FF.
bool HasAll(std::uint32_t flags, std::uint32_t mask) {
    return (flags & mask) == mask;
}

} // namespace

// A type below 0, or at or above kFileSystemTypeCount, falls back to row 0 instead of reading
// outside the table.
const bvFileSystemTypeInfo& FileSystemTypeInfo(int type) {
    return kTable[type >= 0 && type < kFileSystemTypeCount ? type : 0];
}

bool IsNonWindowsNtfsType(int type) {
    return type == kFsTypeNonNtfs1 || type == kFsTypeNonNtfsB || type == kFsTypeNonNtfs2B ||
           type == kFsTypeNonNtfs27;
}

bool IsWindowsFileSystemType(int type) {
    return type == kFsTypeNtfs || type == kFsTypeFat32 || type == kFsTypeFat ||
           type == kFsTypeExFat;
}

namespace {

// This host's own local file systems, which the table has no row of its own
// for. They are well known here, so a run must not warn about each of them as
// unrecognized; each takes a row with the same time rules an unknown file
// system gets (one second, rounded by 9999 ticks), so no comparison changes.
struct HostFileSystemAlias {
    std::u16string_view hostName;
    int type;
};
// Row positions of EXT3 and OTHER in kTable; they must move with the table.
constexpr int kFsTypeExt3 = 39;
constexpr int kFsTypeOther = 12;
constexpr HostFileSystemAlias kHostFileSystemAliases[] = {
    {u"ext4", kFsTypeExt3},     {u"btrfs", kFsTypeOther}, {u"tmpfs", kFsTypeOther},
    {u"f2fs", kFsTypeOther},    {u"zfs", kFsTypeOther},   {u"bcachefs", kFsTypeOther},
    {u"overlay", kFsTypeOther}, {u"ramfs", kFsTypeOther}, {u"nilfs2", kFsTypeOther},
};

} // namespace

int FileSystemTypeOf(std::u16string_view fileSystemName, std::uint32_t flags) {
    int type = 0;
    // The scan skips the flag-chosen NTFS rows, so a volume that reports the name NonNTFS_1 gets
    // 0, not row 27; the first matching row wins.
    for (int i = 0; i < kFileSystemTypeCount; ++i) {
        if (!IsNonWindowsNtfsType(i) && platform::EqualsNoCase(fileSystemName, kTable[i].name)) {
            type = i;
            break;
        }
    }
    // Alias types are never NTFS, so returning at once skips nothing the flag refinement would
    // change.
    if (type == kFsTypeUnknown) {
        for (const HostFileSystemAlias& alias : kHostFileSystemAliases) {
            if (platform::EqualsNoCase(fileSystemName, alias.hostName)) {
                return alias.type;
            }
        }
    }
    if (type != kFsTypeNtfs) {
        return type;
    }
    // Masks are tried from the fullest down: a flag word holding 0x2F also holds 0x2B and 0xB, so
    // a smaller mask tried first would claim it. An NTFS name that meets none of the masks gets
    // type 0.
    if (HasAll(flags, 0x700FF)) {
        return kFsTypeNtfs;
    }
    if (HasAll(flags, 0x2F)) {
        return kFsTypeNonNtfs1;
    }
    if (HasAll(flags, 0x2B)) {
        return kFsTypeNonNtfs2B;
    }
    if (HasAll(flags, 0x27)) {
        return kFsTypeNonNtfs27;
    }
    if (HasAll(flags, 0xB)) {
        return kFsTypeNonNtfsB;
    }
    return kFsTypeUnknown;
}

int CompareFileTimes(platform::FileTime t1, int type1, platform::FileTime t2, int type2) {
    // Equal raw times return 0 before any rounding.
    if (t1 == t2) {
        return 0;
    }
    const bvFileSystemTypeInfo& info1 = FileSystemTypeInfo(type1);
    const bvFileSystemTypeInfo& info2 = FileSystemTypeInfo(type2);
    // Only the finer time is moved, using the coarser system's rounding. For example, t1 =
    // 20000001 on NTFS (granularity 1) against FAT32 (granularity 20000000, rounding 19999999)
    // becomes (20000001 + 19999999) / 20000000 * 20000000 = 40000000.
    if (info1.granularity < info2.granularity) {
        t1 = (t1 + info2.rounding) / info2.granularity * info2.granularity;
    } else if (info1.granularity > info2.granularity) {
        t2 = (t2 + info1.rounding) / info1.granularity * info1.granularity;
    }
    // After rounding, a time on a flag-chosen NTFS type that is exactly one second earlier than
    // the other counts as equal; one second later does not.
    if (IsNonWindowsNtfsType(type2) && t1 - t2 == kSecond) {
        t1 = t2;
    } else if (IsNonWindowsNtfsType(type1) && t2 - t1 == kSecond) {
        t2 = t1;
    }
    return t1 < t2 ? -1 : (t1 > t2 ? 1 : 0);
}
