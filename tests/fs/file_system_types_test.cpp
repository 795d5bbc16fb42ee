/*
 * Checks the file system type table and name lookup, how a volume named NTFS is assigned a type
 * from its flag word, and how CompareFileTimes compares two timestamps when each side comes from a
 * volume with its own time resolution. Each test walks a table of cases and prints the offending
 * input on failure.
 */
#include "fs/file_system_types.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {
// A FileTime counts ten million ticks per second, so the offsets below are written as multiples or
// fractions of this.
constexpr platform::FileTime kSecond = 10000000;
}

TEST(FileSystemTypes, TableRowsAndNameLookup) {
    EXPECT_EQ(std::u16string(FileSystemTypeInfo(71).name), u"XFS");
    EXPECT_EQ(std::u16string(FileSystemTypeInfo(75).name), u"USIUDF");
    EXPECT_EQ(std::u16string(FileSystemTypeInfo(79).name), u"NonNTFS_27");
    // An index past the last row gives the same name as row 0.
    EXPECT_EQ(FileSystemTypeInfo(80).name, FileSystemTypeInfo(0).name);
    // Lookup matches names in any case, so fat32, EXT3 and ext4 are all found. Several host names
    // share one type, and fuse.sshfs, which has no row, gives kFsTypeUnknown.
    const std::pair<std::u16string, int> names[] = {
        {u"fat32", kFsTypeFat32}, {u"FAT", kFsTypeFat}, {u"exFAT", kFsTypeExFat},
        {u"Samba", kFsTypeSamba}, {u"EXT3", 39},        {u"ext4", 39},
        {u"btrfs", 12},           {u"tmpfs", 12},       {u"fuse.sshfs", kFsTypeUnknown},
        {u"NonNTFS_1", 0},        {u"cdfs", 5},
    };
    for (const auto& [name, type] : names) {
        // The flags are 0 here, so only the name decides.
        EXPECT_EQ(FileSystemTypeOf(name, 0), type) << platform::TextToUtf8(name);
    }
}

TEST(FileSystemTypes, NtfsVariantsFollowTheFlags) {
    // The same name NTFS maps to different types depending on the flag word; 0x700FF and 0x7FFFF
    // both count as plain NTFS, while 0x3 gives kFsTypeUnknown.
    const std::pair<std::uint32_t, int> cases[] = {
        {0x700FF, kFsTypeNtfs},   {0x7FFFF, kFsTypeNtfs},   {0x2F, kFsTypeNonNtfs1},
        {0x2B, kFsTypeNonNtfs2B}, {0x27, kFsTypeNonNtfs27}, {0xB, kFsTypeNonNtfsB},
        {0x3, kFsTypeUnknown},
    };
    for (const auto& [flags, type] : cases) {
        EXPECT_EQ(FileSystemTypeOf(u"NTFS", flags), type) << std::hex << flags;
    }
}

TEST(CompareFileTimes, CoarserSideDecides) {
    const platform::FileTime even = 13000000000 * kSecond; // an even second
    struct Case {
        platform::FileTime t1;
        int type1;
        platform::FileTime t2;
        int type2;
        int expected;
    };
    // Each row holds both times with their volume types and the expected sign: 0 when the times
    // are equal at the coarser resolution, 1 when the first is later, -1 when it is earlier.
    const Case cases[] = {
        {even, kFsTypeNtfs, even, kFsTypeNtfs, 0},
        {even + 1, kFsTypeNtfs, even, kFsTypeNtfs, 1},
        // FAT truncates: 1.9 s past an even second is that even second.
        {even + 19 * kSecond / 10, kFsTypeNtfs, even, kFsTypeFat, 0},
        {even, kFsTypeFat, even + 19 * kSecond / 10, kFsTypeNtfs, 0},
        // FAT32 rounds up: the NTFS time becomes the next even second.
        {even + kSecond / 10, kFsTypeNtfs, even + 2 * kSecond, kFsTypeFat32, 0},
        {even + kSecond / 10, kFsTypeNtfs, even, kFsTypeFat32, 1},
        {even, kFsTypeNtfs, even, kFsTypeFat32, 0},
        // Non-Windows NTFS: one second later on the source side is equal.
        {even + kSecond, kFsTypeNtfs, even, kFsTypeNonNtfs27, 0},
        {even - kSecond, kFsTypeNtfs, even, kFsTypeNonNtfs27, -1},
        {even, kFsTypeNonNtfs27, even + kSecond, kFsTypeNtfs, 0},
        {even + 2 * kSecond, kFsTypeNtfs, even, kFsTypeNonNtfs27, 1},
        {even, kFsTypeNtfs, even + 1, kFsTypeNtfs, -1},
    };
    for (const Case& c : cases) {
        // Times are printed as offsets from even so that a failing row is easy to find.
        EXPECT_EQ(CompareFileTimes(c.t1, c.type1, c.t2, c.type2), c.expected)
            << c.t1 - even << " " << c.type1 << " " << c.t2 - even << " " << c.type2;
    }
}
