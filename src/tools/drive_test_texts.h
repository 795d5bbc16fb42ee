// The texts of the drive time-stamp test report.
#pragma once

// These texts use printf-style %s and %d rather than the numbered inserts of the report texts.
// This one takes the root, the error code and the error's text, in that order.
inline constexpr char16_t kDriveTestVolumeError[] =
    u"While getting volume information on %s encountered error %d:\n %s\n";
inline constexpr char16_t kDriveTestLocation[] = u"Test location: %s\n";
inline constexpr char16_t kDriveTestWindowsFileSystem[] = u"Windows File System: %s\n";
inline constexpr char16_t kDriveTestOtherFileSystem[] = u"non-Windows NTFS File System: %s\n";
// %x prints the volume's flag bits in hexadecimal. kDriveTestFlagTexts spells out the same bits
// further down.
inline constexpr char16_t kDriveTestFlags[] = u"Flags: %x\n\n";
inline constexpr char16_t kDriveTestCantWrite[] =
    u"\nCan't write \"%s\" to the drive to learn the TimeStamp granules.\n(%d):%s";
// %6.3f receives ticks divided by 10,000,000, and %d the same value in ticks. For example,
// 20,000,000 ticks prints "2.000 seconds (20000000 ...)".
inline constexpr char16_t kDriveTestGranularity[] =
    u"Date granularity: %6.3f seconds (%d 100-nanosecond ticks)\n";
inline constexpr char16_t kDriveTestRounding[] =
    u"Date rounding: %6.3f seconds (%d 100-nanosecond ticks)\n";
inline constexpr char16_t kDriveTestFailed[] =
    u"Test Directory: %s\nCouldn't figure out the granularity and rounding!\n\n";
inline constexpr char16_t kDriveTestFlagsHeading[] = u"\nFile Flags Supported:\n";
// TestDrive writes this file in the volume root, or in the tested folder when the root refuses
// access. It deletes the file once the test is done.
inline constexpr char16_t kDriveTestScratchName[] = u"DriveTst.tmp";

// Each entry pairs one flag bit with the line printed when the volume's flags contain it.
struct bvDriveTestFlagText {
    unsigned flag;
    const char16_t* text;
};

// TestDrive walks this table in order and appends the text of each bit that is set. Bits that are
// not listed print nothing.
inline constexpr bvDriveTestFlagText kDriveTestFlagTexts[] = {
    {0x00000001, u" 0x00000001 = FILE_CASE_SENSITIVE_SEARCH\n"},
    {0x00000002, u" 0x00000002 = FILE_CASE_PRESERVED_NAMES\n"},
    {0x00000004, u" 0x00000004 = FILE_UNICODE_ON_DISK\n"},
    {0x00000008, u" 0x00000008 = FILE_PERSISTENT_ACLS\n"},
    {0x00000010, u" 0x00000010 = FILE_FILE_COMPRESSION\n"},
    {0x00000020, u" 0x00000020 = FILE_VOLUME_QUOTAS\n"},
    {0x00000040, u" 0x00000040 = FILE_SUPPORTS_SPARSE_FILES\n"},
    {0x00000080, u" 0x00000080 = FILE_SUPPORTS_REPARSE_POINTS\n"},
    {0x00000100, u" 0x00000100 = FILE_SUPPORTS_REMOTE_STORAGE\n"},
    {0x00008000, u" 0x00008000 = FILE_VOLUME_IS_COMPRESSED\n"},
    {0x00010000, u" 0x00010000 = FILE_SUPPORTS_OBJECT_IDS\n"},
    {0x00020000, u" 0x00020000 = FILE_SUPPORTS_ENCRYPTION\n"},
    {0x00040000, u" 0x00040000 = FILE_NAMED_STREAMS\n"},
    {0x00080000, u" 0x00080000 = FILE_READ_ONLY_VOLUME\n"},
    {0x00100000, u" 0x00100000 = FILE_SEQUENTIAL_WRITE_ONCE\n"},
    {0x00200000, u" 0x00200000 = FILE_SUPPORTS_TRANSACTIONS\n"},
    {0x00400000, u" 0x00400000 = FILE_SUPPORTS_HARD_LINKS\n"},
    {0x00800000, u" 0x00800000 = FILE_SUPPORTS_EXTENDED_ATTRIBUTES\n"},
    {0x01000000, u" 0x01000000 = FILE_SUPPORTS_OPEN_BY_FILE_ID\n"},
    {0x02000000, u" 0x02000000 = FILE_SUPPORTS_USN_JOURNAL\n"},
};
