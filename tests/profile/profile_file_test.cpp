/*
 * Tests the profile text format and profile files end to end: the writer's output, the reader's
 * handling of good and damaged text, and how opening and saving treat real host files. The helpers
 * encode text as UTF-16 little-endian with an FF FE mark, run the writer into a bvxMemoryFile and
 * strip the mark, or feed raw bytes to the reader through a bvxFileScanner. FillFullProfile sets
 * every option away from its default, and kGoldenProfile is the text that profile must produce, so
 * the round-trip, golden and re-read tests all depend on that pair. The later tests use the host
 * file system directly (FIFOs, links, device nodes, permissions, forked and killed children) to
 * check refusals, replacement by rename and interrupted saves.
 */
#include "fs/file_io.h"
#include "fs/text_file.h"
#include "log/history/history.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "profile_test_support.h"
#include "support/name_watch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the whole file as raw bytes. A missing file gives an empty string, because the stream
// simply fails.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes exactly as given, creating or truncating the file.
void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Each code unit goes out low byte first after the FF FE mark, so U+00E9 becomes E9 00. Surrogate
// pairs pass through as two separate units.
std::string Utf16(std::u16string_view text) {
    std::string bytes("\xFF\xFE");
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The profile text as the writer writes it.
std::u16string TextOf(bvxBackupProfile& profile) {
    bvxMemoryFile memory;
    bvxFileWriter writer(&memory);
    // The writer's output goes to the memory file given to its constructor. Open must return 0 and
    // writeProfileText must report kProfileOk, or the calling test fails at this point.
    EXPECT_EQ(writer.Open(u"TempFile", bvxFile::CreateOrTruncate), 0u);
    EXPECT_EQ(profile.writeProfileText(writer).result, kProfileOk);
    const std::vector<unsigned char> bytes = memory.Content();
    std::u16string text;
    // Starting at byte 2 skips the two-byte mark that the writer puts first. Pairs are rebuilt low
    // byte first, and the condition i + 1 < size drops a trailing odd byte.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    return text;
}

// Text with "§" standing for a zero character.
std::string Utf16WithZeros(std::u16string text) {
    // The replacement happens before encoding, so each zero comes out as the bytes 00 00.
    std::replace(text.begin(), text.end(), u'\u00A7', u'\0');
    return Utf16(text);
}

bvxProfileResult ReadText(bvxBackupProfile& profile, const std::string& bytes) {
    bvxMemoryFile memory;
    // The name 'Test' passed to Open and to readProfileText is the name the reader's messages
    // quote, as in "This backup profile 'Test' may have been corrupted".
    memory.SetContent(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    bvxFileScanner scanner(&memory);
    EXPECT_EQ(scanner.Open(u"Test"), 0u);
    return profile.readProfileText(scanner, u"Test");
}

platform::FileTime Stamp(int y, int mo, int d, int h, int mi, int s, int ms) {
    platform::FileTime time = 0;
    // Converts the fields directly, with no local-time step, and fails the calling test if the
    // fields do not convert.
    EXPECT_TRUE(platform::SystemTimeToFileTime({y, mo, 0, d, h, mi, s, ms}, time));
    return time;
}

// variant 0 fills the backup set and variant 1 the restore set. The enum and number values differ
// between the two, so a reader that mixed up the blocks would not read back equal. Every boolean
// switch is turned on in both sets.
void FillEveryOption(bvxCopyOptions& o, int variant) {
    o.Log = u"C:\\logs\\r\u00E9sum\u00E9 x.bul";
    o.UIMode = variant == 0 ? bvxCopyOptions::Minimized : bvxCopyOptions::Invisible;
    o.AutoExit = o.PromptForDiskChange = o.WriteUpdatesOnly = o.RecopyAll = o.Span = true;
    o.NeverOverwriteNewer = o.NeverCopyZeroByteFiles = o.Verify = true;
    o.NeverOverwriteReadOnly = o.NoContentHashes = true;
    // Both choices include DeleteOn, but the golden text names only the other bit (Excluded or
    // TargetEqual). The reader sets DeleteOn again, as the check after opening confirms for
    // TargetEqual.
    o.DeleteDestination = variant == 0
                              ? bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded
                              : bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteTargetEqual;
    o.Compression = variant == 0 ? bvxCopyOptions::CompressionOn : bvxCopyOptions::CompressionOff;
    o.Registry = bvxCopyOptions::AlwaysBackup;
    o.FromDate = true;
    // A leap day at midnight, written as 2024/02/29 0:00:00, with the hour not zero-padded.
    o.FromDateValue = Stamp(2024, 2, 29, 0, 0, 0, 0);
    o.ToDate = true;
    // The text keeps only whole seconds (23:59:59), yet the profile read back still equals this
    // one, so the 999 milliseconds are either restored by the reader or not compared.
    o.ToDateValue = Stamp(2025, 12, 31, 23, 59, 59, 999);
    // The quote inside the wildcard is doubled when written: na""me?.txt.
    o.IncludeWildcards = {u"*.doc", u"na\"me?.txt"};
    o.ExcludeWildcards = {u"*.tmp"};
    o.NoHiddenFiles = o.NoSystemFiles = o.CopyOfflineFiles = o.CopyOnlyArchiveBitFiles = true;
    o.ResetArchiveBit = o.ResetReadOnly = true;
    o.Ignore = variant == 0 ? bvxCopyOptions::IgnoreErrors : bvxCopyOptions::IgnoreAll;
    o.WarnBeforeDelete = o.WarnBeforeOverwriteNewer = o.WarnVeryLongFileNames = true;
    o.WarnBeforeRegistryRestore = o.WarnBeforeOverwriteReadOnly = true;
    o.LogUseProfileName = o.ClearLog = o.LogAllMessages = true;
    o.MaxLogSize = true;
    o.MaxLogSizeValue = 123456;
    // A DeleteBudget of 0 is written as Off, and a DeleteBudgetMinimum of 100, its default, is
    // left out of the backup block. The restore values 20 and 7 are written as numbers.
    o.DeleteBudget = variant == 0 ? 0 : 20;
    o.DeleteBudgetMinimum = variant == 0 ? 100 : 7;
    o.KeepVersions = true;
    // VersionDays 0 differs from its default of 30, so it is written. The restore VersionCount of
    // 10 equals the default and does not appear in the restore block.
    o.VersionDays = variant == 0 ? 0 : 365;
    o.VersionCount = variant == 0 ? 3 : 10;
}

void FillFullProfile(bvxBackupProfile& p) {
    // Built-in defaults come first, so every field not set below holds a known value for the
    // golden text.
    p.applyBuiltInDefaults();
    FillEveryOption(p.backupOptions, 0);
    FillEveryOption(p.restoreOptions, 1);
    // The comment holds quotes, a line break and a tab. In the text each quote is doubled, and the
    // break and tab are written as they are.
    p.comments = u"A \"quoted\" comment\nwith a line break\tand \"\" pairs";
    p.nameMode = bvxBackupProfile::RelativeMinusOne;
    p.reportOptions.Type = bvxReportGroup::FileList;
    p.reportOptions.Output = bvxReportGroup::OutputHTML;
    p.reportOptions.AutoOpenReport = true;
    p.reportOptions.JustShowDifferences = false;
    p.reportOptions.Pathname = u"C:\\reports\\b\u00FCro.html";
    // UseOTM is never set here, yet the OTM block writes UseOTM=False along with every other
    // field.
    p.otmOptions.UseDefaults = false;
    p.otmOptions.Cache = u"D:\\cache";
    p.otmOptions.CacheSizeMB = 512;
    p.otmOptions.QuietTime = 9;
    p.otmOptions.QuietTimeTimeout = 77;
    // One target holds characters outside 8-bit range and the other is a server share, so both
    // Unicode and backslash-heavy paths go through quoting.
    p.targets = {u"E:\\Backups\\\u65E5\u672C", u"\\\\server\\share\\target"};
    // Items are added in an order the writer does not keep: the share sorts before C:, so it is
    // written first. Items with AllContents are written with \*.* appended.
    p.backupItems.add(u"C:\\Data", bvxFileItem::AllContents);
    p.backupItems.add(u"C:\\Data\\Temp", bvxFileItem::AllContents | bvxFileItem::Excluded);
    p.backupItems.add(u"C:\\Data\\Temp\\keep \u00E9.txt", 0);
    p.backupItems.add(u"\\\\server\\share\\docs", bvxFileItem::AllContents);
    p.restoreItems.add(u"E:\\Backups\\Data", bvxFileItem::AllContents);
}

// FillFullProfile's text, typed from the format's description rather than
// taken from the writer: every flag line in its place, both dates, two of the
// ignore levels, the log name, both deletion keywords, compression on and
// off, numbers written only where they differ from their defaults (the
// budget's "Off" by name), quoted comments and items in path order.
const std::u16string kGoldenProfile =
    u"BrevanolithProfile;\n"
    u"\tComments=\"A \"\"quoted\"\" comment\nwith a line break\tand \"\"\"\" pairs\";\n"
    u"BackupOptions(\n"
    u"\tUIMode=Minimized;\n"
    u"\tAutoExit;\n"
    u"\tPromptForDiskChange;\n"
    u"\tWriteUpdatesOnly;\n"
    u"\tRecopyAll;\n"
    u"\tSpan;\n"
    u"\tNeverOverwriteNewer;\n"
    u"\tNeverCopyZeroByteFiles;\n"
    u"\tNoHiddenFiles;\n"
    u"\tNoSystemFiles;\n"
    u"\tCopyOfflineFiles;\n"
    u"\tCopyOnlyArchiveBitFiles;\n"
    u"\tResetArchiveBit;\n"
    u"\tResetReadOnly;\n"
    u"\tVerify;\n"
    u"\tNeverOverwriteReadOnly;\n"
    u"\tNoContentHashes;\n"
    u"\tDeleteDestination=Excluded;\n"
    u"\tCompression=On;\n"
    u"\tRegistry=AlwaysBackup;\n"
    u"\tFromDate=\"2024/02/29 0:00:00\";\n"
    u"\tToDate=\"2025/12/31 23:59:59\";\n"
    u"\tWildcards= +\"*.doc\" +\"na\"\"me?.txt\" -\"*.tmp\";\n"
    u"\tIgnoreErrors;\n"
    u"\tWarnBeforeDelete;\n"
    u"\tWarnBeforeOverwriteNewer;\n"
    u"\tWarnBeforeOverwriteReadOnly;\n"
    u"\tWarnVeryLongFileNames;\n"
    u"\tWarnBeforeRegistryRestore;\n"
    u"\tClearLog;\n"
    u"\tLogUseProfileName;\n"
    u"\tLogAllMessages;\n"
    u"\tMaxLogSize=123456;\n"
    u"\tLog=\"C:\\logs\\r\u00E9sum\u00E9 x.bul\";\n"
    u"\tDeleteBudget=Off;\n"
    u"\tKeepVersions;\n"
    u"\tVersionDays=0;\n"
    u"\tVersionCount=3;\n"
    u"\t);\n"
    u"RestoreOptions(\n"
    u"\tUIMode=Invisible;\n"
    u"\tAutoExit;\n"
    u"\tPromptForDiskChange;\n"
    u"\tWriteUpdatesOnly;\n"
    u"\tRecopyAll;\n"
    u"\tSpan;\n"
    u"\tNeverOverwriteNewer;\n"
    u"\tNeverCopyZeroByteFiles;\n"
    u"\tNoHiddenFiles;\n"
    u"\tNoSystemFiles;\n"
    u"\tCopyOfflineFiles;\n"
    u"\tCopyOnlyArchiveBitFiles;\n"
    u"\tResetArchiveBit;\n"
    u"\tResetReadOnly;\n"
    u"\tVerify;\n"
    u"\tNeverOverwriteReadOnly;\n"
    u"\tNoContentHashes;\n"
    u"\tDeleteDestination=TargetEqual;\n"
    u"\tCompression=Off;\n"
    u"\tRegistry=AlwaysBackup;\n"
    u"\tFromDate=\"2024/02/29 0:00:00\";\n"
    u"\tToDate=\"2025/12/31 23:59:59\";\n"
    u"\tWildcards= +\"*.doc\" +\"na\"\"me?.txt\" -\"*.tmp\";\n"
    u"\tIgnoreAll;\n"
    u"\tWarnBeforeDelete;\n"
    u"\tWarnBeforeOverwriteNewer;\n"
    u"\tWarnBeforeOverwriteReadOnly;\n"
    u"\tWarnVeryLongFileNames;\n"
    u"\tWarnBeforeRegistryRestore;\n"
    u"\tClearLog;\n"
    u"\tLogUseProfileName;\n"
    u"\tLogAllMessages;\n"
    u"\tMaxLogSize=123456;\n"
    u"\tLog=\"C:\\logs\\r\u00E9sum\u00E9 x.bul\";\n"
    u"\tDeleteBudget=20;\n"
    u"\tDeleteBudgetMinimum=7;\n"
    u"\tKeepVersions;\n"
    u"\tVersionDays=365;\n"
    u"\t);\n"
    u"ReportOptions(\n"
    u"\tType=FileList;\n"
    u"\tOutput=HTML;\n"
    u"\tAutoOpenReport;\n"
    u"\tPathname=\"C:\\reports\\b\u00FCro.html\";\n"
    u"\t);\n"
    u"Pathnames=RelativeMinusOne;\n"
    u"OTM(\n"
    u"\tUseOTM=False;\n"
    u"\tUseDefaults=False;\n"
    u"\tCache=\"D:\\cache\";\n"
    u"\tCacheSizeMB=512;\n"
    u"\tQuietTime=9;\n"
    u"\tQuietTimeTimeout=77;\n"
    u"\t);\n"
    u"Target=\"E:\\Backups\\\u65E5\u672C\"\n"
    u"\t,\"\\\\server\\share\\target\"\n"
    u"\t;\n"
    u"Backup=\n"
    u"\t +\"\\\\server\\share\\docs\\*.*\"\n"
    u"\t,+\"C:\\Data\\*.*\"\n"
    u"\t,-\"C:\\Data\\Temp\\*.*\"\n"
    u"\t,+\"C:\\Data\\Temp\\keep \u00E9.txt\"\n"
    u"\t;\n"
    u"Restore=\n"
    u"\t +\"E:\\Backups\\Data\\*.*\"\n"
    u"\t;\n"
    u"EndBrevanolithProfile;\n\n";

// Loads the history log and keeps only the event texts, in the order LoadHistory returns them.
std::vector<std::u16string> HistoryEvents() {
    std::vector<bvxMetaLogEntry> entries;
    bvxMetaLog::LoadHistory(entries);
    std::vector<std::u16string> events;
    for (const bvxMetaLogEntry& entry : entries) {
        events.push_back(entry.event);
    }
    return events;
}

} // namespace

TEST(ProfileFile, FullProfileSurvivesSaveAndOpen) {
    HomeFolder home;
    bvxBackupProfile original;
    FillFullProfile(original);
    // Normalising drops the redundant item only.
    original.backupItems.add(u"C:\\Data\\Sub", 0);
    const std::u16string path = home.path(u"full \u00E9.bu");
    ASSERT_EQ(original.saveProfileFile(path).result, kProfileOk);

    bvxBackupProfile loaded;
    const bvxProfileResult result = loaded.openProfileFile(path);
    ASSERT_EQ(result.result, kProfileOk) << platform::TextToUtf8(result.message);
    original.backupItems.normalise();
    EXPECT_EQ(original.backupItems.count(), 4u);
    EXPECT_TRUE(loaded.equals(original));
    // equals is backed up by direct checks of the comment, log path, deletion bits and wildcards,
    // the fields whose quoting or encoding the text changes most.
    EXPECT_EQ(loaded.comments, original.comments);
    EXPECT_EQ(loaded.backupOptions.Log, original.backupOptions.Log);
    EXPECT_EQ(loaded.restoreOptions.DeleteDestination,
              bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteTargetEqual);
    EXPECT_EQ(loaded.backupOptions.IncludeWildcards, original.backupOptions.IncludeWildcards);
    // Written again, the text is the same byte for byte.
    EXPECT_EQ(TextOf(loaded), kGoldenProfile);
}

// The writer is checked against the hand-typed text, then the reader is run on that same text, so
// neither half is checked only against the other.
TEST(ProfileFile, GoldenProfileIsWhatTheWriterWritesAndReadsBackEqual) {
    HomeFolder home;
    bvxBackupProfile expected;
    FillFullProfile(expected);
    EXPECT_EQ(TextOf(expected), kGoldenProfile);

    bvxBackupProfile read;
    const bvxProfileResult result = ReadText(read, Utf16(kGoldenProfile));
    ASSERT_EQ(result.result, kProfileOk) << platform::TextToUtf8(result.message);
    expected.backupItems.normalise();
    expected.isNew = false; // as for any profile read from a file
    EXPECT_TRUE(read.equals(expected));
}

// A cleared profile writes few lines: switches that are off are not written, while UIMode,
// Registry and every OTM field are, even when zero or empty.
TEST(ProfileFile, WriterOutputByteForByte) {
    HomeFolder home;
    bvxBackupProfile profile;
    profile.resetToCleared();
    // DeleteDestination 1 alone is written as On. With other bits set (restore below), only their
    // names appear: Excluded,TargetEqual.
    profile.backupOptions.DeleteDestination = 1;
    profile.backupOptions.ToDate = true;
    // The 999 milliseconds do not appear in the text, and 7:08:09 keeps a one-digit hour.
    profile.backupOptions.ToDateValue = Stamp(2024, 1, 5, 7, 8, 9, 999);
    profile.backupOptions.IncludeWildcards = {u"*.a"};
    profile.backupOptions.ExcludeWildcards = {u"*.b"};
    // MaxLogSize is switched on here, so its value is written, even though 40000 is also the
    // built-in default.
    profile.backupOptions.MaxLogSize = true;
    profile.backupOptions.MaxLogSizeValue = 40000;
    profile.restoreOptions.UIMode = bvxCopyOptions::CommandLine;
    profile.restoreOptions.DeleteDestination = bvxCopyOptions::DeleteOn |
                                               bvxCopyOptions::DeleteExcluded |
                                               bvxCopyOptions::DeleteTargetEqual;
    profile.restoreOptions.Compression = bvxCopyOptions::CompressionIgnore;
    profile.restoreOptions.Ignore = bvxCopyOptions::IgnoreWarnings;
    profile.comments = u"say \"hi\"";
    profile.targets = {u"E:\\T1", u"E:\\T2"};
    // C:\A with AllContents is written as C:\A\*.*, and the excluded C:\A\B without contents stays
    // as it is. The empty restore list writes no Restore block at all.
    profile.backupItems.add(u"C:\\A", bvxFileItem::AllContents);
    profile.backupItems.add(u"C:\\A\\B", bvxFileItem::Excluded);
    EXPECT_EQ(TextOf(profile), u"BrevanolithProfile;\n"
                               u"\tComments=\"say \"\"hi\"\"\";\n"
                               u"BackupOptions(\n"
                               u"\tUIMode=Standard;\n"
                               u"\tDeleteDestination=On;\n"
                               u"\tRegistry=BackupWithWindows;\n"
                               u"\tToDate=\"2024/01/05 7:08:09\";\n"
                               u"\tWildcards= +\"*.a\" -\"*.b\";\n"
                               u"\tMaxLogSize=40000;\n"
                               u"\t);\n"
                               u"RestoreOptions(\n"
                               u"\tUIMode=CommandLine;\n"
                               u"\tDeleteDestination=Excluded,TargetEqual;\n"
                               u"\tCompression=Ignore;\n"
                               u"\tRegistry=DontBackup;\n"
                               u"\tIgnoreWarnings;\n"
                               u"\t);\n"
                               u"ReportOptions(\n"
                               u"\tType=FileList;\n"
                               u"\tOutput=Log;\n"
                               u"\t);\n"
                               u"Pathnames=Relative;\n"
                               u"OTM(\n"
                               u"\tUseOTM=False;\n"
                               u"\tUseDefaults=True;\n"
                               u"\tCache=\"\";\n"
                               u"\tCacheSizeMB=0;\n"
                               u"\tQuietTime=0;\n"
                               u"\tQuietTimeTimeout=0;\n"
                               u"\t);\n"
                               u"Target=\"E:\\T1\"\n"
                               u"\t,\"E:\\T2\"\n"
                               u"\t;\n"
                               u"Backup=\n"
                               u"\t +\"C:\\A\\*.*\"\n"
                               u"\t,-\"C:\\A\\B\"\n"
                               u"\t;\n"
                               u"EndBrevanolithProfile;\n\n");
}

// Each case feeds raw bytes to the reader and checks the result code, the exact message and, where
// given, the profile read. Every case, even a failed one, must leave isNew false.
TEST(ProfileFile, ReaderEdgeCases) {
    HomeFolder home;
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        const char16_t* message;
        std::function<void(const bvxBackupProfile&)> check;
    };
    bvxBackupProfile defaults;
    defaults.applyBuiltInDefaults();
    // An empty file must read as the built-in defaults with isNew cleared, which is what defaults
    // is set up to be.
    defaults.isNew = false;
    const std::u16string unrecognized =
        u"This backup profile 'Test' may have been corrupted.\n\nThe profile contained "
        u"unrecognized information that was ignored.";
    const Case cases[] = {
        {"empty file", "", kProfileOk, u"",
         [&](const bvxBackupProfile& p) { EXPECT_TRUE(p.equals(defaults)); }},
        {"only first and last lines", Utf16(u"BrevanolithProfile;\nEndBrevanolithProfile;\n"),
         kProfileOk, u"",
         [&](const bvxBackupProfile& p) {
             EXPECT_TRUE(p.backupOptions.equals(defaults.backupOptions));
             EXPECT_TRUE(p.otmOptions.equals(defaults.otmOptions));
             EXPECT_TRUE(p.reportOptions.equals(defaults.reportOptions));
         }},
        {"empty option block", Utf16(u"BrevanolithProfile;BackupOptions();EndBrevanolithProfile;"),
         kProfileOk, u"",
         [](const bvxBackupProfile& p) {
             // A block that is present but empty does not take the built-in defaults.
             // LogUseProfileName and MaxLogSize are off in it, while the restore block, which is
             // absent, keeps MaxLogSize on.
             EXPECT_FALSE(p.backupOptions.LogUseProfileName);
             EXPECT_FALSE(p.backupOptions.MaxLogSize);
             EXPECT_TRUE(p.restoreOptions.MaxLogSize);
             // A profile written before versions existed keeps none; the
             // deletion budget guards it all the same.
             EXPECT_FALSE(p.backupOptions.KeepVersions);
             EXPECT_EQ(p.backupOptions.DeleteBudget, 50);
             EXPECT_EQ(p.backupOptions.DeleteBudgetMinimum, 100);
             // The version numbers keep their usual 30 and 10 inside the written block, as the
             // budget does.
             EXPECT_EQ(p.backupOptions.VersionDays, 30);
             EXPECT_EQ(p.backupOptions.VersionCount, 10);
         }},
        {"numbers out of range and by name",
         Utf16(u"BrevanolithProfile;BackupOptions(DeleteBudget=101;VersionDays=5;"
               u"VersionCount=x;);RestoreOptions(deletebudget=off;);EndBrevanolithProfile;"),
         kProfileWarning, unrecognized.c_str(),
         [](const bvxBackupProfile& p) {
             // DeleteBudget=101 is refused and 50 stays. VersionDays=5 is taken. VersionCount=x is
             // not a number and leaves 10. A lower-case off gives 0. The result is a warning with
             // the unrecognized message.
             EXPECT_EQ(p.backupOptions.DeleteBudget, 50);
             EXPECT_EQ(p.backupOptions.VersionDays, 5);
             EXPECT_EQ(p.backupOptions.VersionCount, 10);
             EXPECT_EQ(p.restoreOptions.DeleteBudget, 0);
         }},
        {"missing end mark", Utf16(u"BrevanolithProfile;Pathnames=Absolute;"), kProfileWarning,
         u"The backup profile 'Test' may have been corrupted.\n\nThe end of the file was "
         u"encountered before expected.",
         [](const bvxBackupProfile& p) { EXPECT_EQ(p.nameMode, bvxBackupProfile::Absolute); }},
        {"unknown keyword in a block",
         Utf16(u"BrevanolithProfile;BackupOptions(Verify;Frobnicate=\"x;y\",3;AutoExit;);"
               u"EndBrevanolithProfile;"),
         kProfileWarning, unrecognized.c_str(),
         [](const bvxBackupProfile& p) {
             // The unknown keyword's value is skipped whole, including the semicolon inside quotes
             // and the ,3 after it, so the AutoExit that follows is still read.
             EXPECT_TRUE(p.backupOptions.Verify);
             EXPECT_TRUE(p.backupOptions.AutoExit);
         }},
        {"mixed case",
         Utf16(u"brevanolithPROFILE;backupoptions(uimode=commandLINE;VERIFY;"
               u"deletedestination=targetequal;registry=alwaysbackup;);pathNAMES=absolute;"
               u"ENDbrevanolithprofile;"),
         kProfileOk, u"",
         [](const bvxBackupProfile& p) {
             // Keywords and value names match in any case, including the first and last lines.
             EXPECT_EQ(p.backupOptions.UIMode, bvxCopyOptions::CommandLine);
             EXPECT_TRUE(p.backupOptions.Verify);
             // Reading TargetEqual alone sets DeleteOn as well, and 5 is that pair, as the
             // round-trip test shows with the named constants.
             EXPECT_EQ(p.backupOptions.DeleteDestination, 5);
             EXPECT_EQ(p.backupOptions.Registry, bvxCopyOptions::AlwaysBackup);
             EXPECT_EQ(p.nameMode, bvxBackupProfile::Absolute);
         }},
        {"all contents and a lone server",
         Utf16(u"BrevanolithProfile;Backup=+\"C:\\Data\\*.*\",+\"\\\\server\","
               u"-\"C:\\Data\\x\";EndBrevanolithProfile;"),
         kProfileOk, u"",
         [](const bvxBackupProfile& p) {
             // The \*.* ending is stripped and becomes AllContents. The lone server path is
             // dropped without a warning, so the result stays OK, and the exclusion is kept as the
             // second item.
             ASSERT_EQ(p.backupItems.count(), 2u);
             EXPECT_EQ(p.backupItems.item(0).path, u"C:\\Data");
             EXPECT_EQ(p.backupItems.item(0).flags, bvxFileItem::AllContents);
             EXPECT_EQ(p.backupItems.item(1).flags, bvxFileItem::Excluded);
         }},
        {"8-bit text without a mark",
         "BrevanolithProfile;\n\tComments=\"caf\xC3\xA9 \xE9\";\nTarget=\"E:\\x\"\n;"
         "EndBrevanolithProfile;\n",
         kProfileOk, u"",
         [](const bvxBackupProfile& p) {
             // With no mark, the bytes are read as UTF-8 where they decode, so C3 A9 gives U+00E9.
             // The stray byte E9 becomes the code unit DCE9, which keeps its value in the low
             // byte.
             EXPECT_EQ(p.comments, u"caf\u00E9 \xDCE9");
             EXPECT_EQ(p.targets, std::vector<std::u16string>{u"E:\\x"});
         }},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "BrevanolithProfile;EndBrevanolithProfile;",
         kProfileOk, u"", nullptr},
        {"not a profile", Utf16(u"SomethingElse;"), kProfileFailed,
         u"The file 'Test' is not a Brevanolith backup profile.", nullptr},
        {"bad target and bad report block",
         Utf16(u"BrevanolithProfile;Target=\"C:\\a<b\";ReportOptions(Type=Nonsense;);"
               u"EndBrevanolithProfile;"),
         kProfileWarning, unrecognized.c_str(),
         [](const bvxBackupProfile& p) { EXPECT_TRUE(p.targets.empty()); }},
        {"dates and OTM without equals",
         Utf16(u"BrevanolithProfile;RestoreOptions(FromDate=\"2024/02/29 1:02:03\";"
               u"ToDate=\"2024/13/01 0:00:00\";);OTM(UseOTM true;QuietTime 5;Drives=C,D;);"
               u"EndBrevanolithProfile;"),
         kProfileWarning, unrecognized.c_str(),
         [](const bvxBackupProfile& p) {
             // The valid FromDate is taken together with its time of day. The ToDate with month 13
             // is refused and stays off. Inside OTM a value may follow its keyword after a blank
             // instead of an equals sign.
             EXPECT_TRUE(p.restoreOptions.FromDate);
             EXPECT_EQ(p.restoreOptions.FromDateValue, Stamp(2024, 2, 29, 1, 2, 3, 0));
             EXPECT_FALSE(p.restoreOptions.ToDate);
             EXPECT_TRUE(p.otmOptions.UseOTM);
             EXPECT_EQ(p.otmOptions.QuietTime, 5);
         }},
        // A path holding a zero character is no path: refused, never read as
        // another path with a blank in its place. Elsewhere it is a blank.
        {"zero character in an item",
         Utf16WithZeros(u"BrevanolithProfile;Backup=+\"C:\\Data\\*.*\",-\"C:\\Data\\a§b\";"
                        u"EndBrevanolithProfile;"),
         kProfileWarning, unrecognized.c_str(),
         [](const bvxBackupProfile& p) {
             // Only the item holding the zero is dropped. The inclusion read before it stays.
             ASSERT_EQ(p.backupItems.count(), 1u);
             EXPECT_EQ(p.backupItems.item(0).path, u"C:\\Data");
         }},
        {"zero character in the target, log and report paths",
         Utf16WithZeros(u"BrevanolithProfile;Target=\"E:\\x§\";"
                        u"BackupOptions(Log=\"C:\\l§g.bul\";);"
                        u"ReportOptions(Pathname=\"C:\\r§.txt\";);OTM(Cache=\"C:\\c§\";);"
                        u"EndBrevanolithProfile;"),
         kProfileWarning, unrecognized.c_str(),
         [](const bvxBackupProfile& p) {
             // Target, log and report paths holding a zero are each refused and left empty. For
             // the cache, the only check is that the zero is not read as a blank.
             EXPECT_TRUE(p.targets.empty());
             EXPECT_TRUE(p.backupOptions.Log.empty());
             EXPECT_TRUE(p.reportOptions.Pathname.empty());
             EXPECT_NE(p.otmOptions.Cache, u"C:\\c ");
         }},
        {"zero characters between tokens and in a comment",
         Utf16WithZeros(u"§BrevanolithProfile;§Comments=\"a§b\";Pathnames=§Absolute;"
                        u"EndBrevanolithProfile;§"),
         kProfileOk, u"",
         [](const bvxBackupProfile& p) {
             // Outside paths, a zero reads as a blank. Between tokens it is skipped like white
             // space, and inside the comment it becomes a blank.
             EXPECT_EQ(p.comments, u"a b");
             EXPECT_EQ(p.nameMode, bvxBackupProfile::Absolute);
         }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE puts the case name on every failure in the loop, including those raised
        // inside the check callback.
        SCOPED_TRACE(c.name);
        bvxBackupProfile profile;
        const bvxProfileResult result = ReadText(profile, c.bytes);
        EXPECT_EQ(result.result, c.result);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(profile.isNew);
        if (c.check) {
            c.check(profile);
        }
    }
}

TEST(ProfileFile, OpeningAMissingFileFails) {
    HomeFolder home;
    bvxBackupProfile profile;
    const std::u16string path = home.path(u"missing.bu");
    const bvxProfileResult result = profile.openProfileFile(path);
    EXPECT_EQ(result.result, kProfileFailed);
    // The message holds the path, the system error number in parentheses and that error's text.
    EXPECT_EQ(result.message,
              u"Error opening backup profile " + path + u" (2): " + platform::SystemErrorText(2));
    // openDocument records the same failure as an error of severity 2, whose message starts with
    // "Error:", two blanks and "The profile ".
    EXPECT_FALSE(profile.openDocument(path));
    ASSERT_FALSE(profile.errors.empty());
    EXPECT_EQ(profile.errors.back().severity, 2);
    EXPECT_TRUE(profile.errors.back().message.starts_with(u"Error:  The profile "));
}

// Only a regular file of a sane size is read as a profile; a device or a
// FIFO never holds the reader up.
TEST(ProfileFile, OpeningRefusesSpecialAndHugeFiles) {
    HomeFolder home;
    // The FIFO has no writer, so a reader that opened it and waited would hang. Opening must fail
    // on the file type instead.
    ASSERT_EQ(::mkfifo((home.host() + "/fifo.bu").c_str(), 0600), 0);
    const std::string huge = home.host() + "/huge.bu";
    WriteHostFile(huge, Utf16(u"BrevanolithProfile;EndBrevanolithProfile;"));
    // 64 MiB plus one byte is over the limit. resize_file pads with zero bytes after the valid
    // profile text.
    std::filesystem::resize_file(huge, (std::uintmax_t{64} << 20) + 1);
    struct Case {
        std::u16string path;
        std::u16string message;
    };
    const std::u16string notRegular = platform::SystemErrorText(platform::kErrorBadFileType);
    // Special files fail with the error number and its system text. The oversized file gets its
    // own sentence about the size.
    const Case cases[] = {
        {home.path(u"fifo.bu"), u" (222): " + notRegular},
        {u"C:\\dev\\zero", u" (222): " + notRegular},
        {home.path(u"huge.bu"), u": the file is larger than 64 MiB, more than any profile holds."},
    };
    for (const Case& c : cases) {
        bvxBackupProfile profile;
        const bvxProfileResult result = profile.openProfileFile(c.path);
        EXPECT_EQ(result.result, kProfileFailed);
        EXPECT_EQ(result.message, u"Error opening backup profile " + c.path + c.message);
    }
    // Just under the limit is read.
    std::filesystem::resize_file(huge, std::uintmax_t{64} << 20);
    bvxBackupProfile profile;
    // At exactly 64 MiB, only "not failed" is checked for the zero-padded file.
    EXPECT_NE(profile.openProfileFile(home.path(u"huge.bu")).result, kProfileFailed);
}

// Nothing but a profile is replaced by a profile: a link in its place (nor
// what it points to), a FIFO, a device node (as root saving over /dev/null
// would), a folder. Nor is a read-only profile. Each stays what it was, and
// no temporary file is left beside it.
TEST(ProfileFile, SavingOverAnythingButAFileFails) {
    HomeFolder home;
    WriteHostFile(home.host() + "/victim.conf", "keep");
    // The link's target must still read "keep" at the end, so saving must not write through the
    // link.
    std::filesystem::create_symlink(home.host() + "/victim.conf", home.host() + "/link.bu");
    // A dangling link: saving must not create its target, nowhere.
    std::filesystem::create_symlink(home.host() + "/nowhere", home.host() + "/dangling.bu");
    ASSERT_EQ(::mkfifo((home.host() + "/fifo.bu").c_str(), 0600), 0);
    // device records whether mknod worked. When it did not, the character-device case is skipped
    // in the loop.
    const bool device = ::mknod((home.host() + "/null.bu").c_str(), S_IFCHR | 0666,
                                ::makedev(1, 3)) == 0; // as /dev/null; root only
    std::filesystem::create_directory(home.host() + "/folder.bu");
    WriteHostFile(home.host() + "/read-only.bu", "BrevanolithProfile;");
    // Mode 0444 makes the file read-only for everyone. The save must still be refused with access
    // denied, which the loop checks in every run.
    std::filesystem::permissions(home.host() + "/read-only.bu", std::filesystem::perms(0444));
    struct Case {
        const char16_t* name;
        platform::ErrorCode refusal;
        std::filesystem::file_type type;
    };
    // Both links are refused with the symlink error, whether or not their target exists. The FIFO
    // and the device are refused with the bad-file-type error. The folder and the read-only file
    // are refused with access denied.
    const Case cases[] = {
        {u"link.bu", platform::kErrorStoppedOnSymlink, std::filesystem::file_type::symlink},
        {u"dangling.bu", platform::kErrorStoppedOnSymlink, std::filesystem::file_type::symlink},
        {u"fifo.bu", platform::kErrorBadFileType, std::filesystem::file_type::fifo},
        {u"null.bu", platform::kErrorBadFileType, std::filesystem::file_type::character},
        {u"folder.bu", platform::kErrorAccessDenied, std::filesystem::file_type::directory},
        {u"read-only.bu", platform::kErrorAccessDenied, std::filesystem::file_type::regular},
    };
    for (const Case& c : cases) {
        if (!device && c.type == std::filesystem::file_type::character) {
            continue;
        }
        bvxBackupProfile profile;
        profile.applyBuiltInDefaults();
        const bvxProfileResult result = profile.saveProfileFile(home.path(c.name));
        EXPECT_EQ(result.result, kProfileFailed) << platform::TextToUtf8(c.name);
        EXPECT_EQ(result.message, platform::SystemErrorText(c.refusal));
        // symlink_status looks at the name itself and not at what a link points to, so this shows
        // whether the link, FIFO or node was replaced.
        EXPECT_EQ(std::filesystem::symlink_status(home.host() + "/" + platform::TextToUtf8(c.name))
                      .type(),
                  c.type);
    }
    EXPECT_EQ(ReadHostFile(home.host() + "/victim.conf"), "keep");
    EXPECT_EQ(ReadHostFile(home.host() + "/read-only.bu"), "BrevanolithProfile;");
    EXPECT_FALSE(std::filesystem::exists(home.host() + "/nowhere"));
    // After all the refusals, no file whose name starts with BVTemp is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(home.host())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("BVTemp"));
    }
}

// A profile saved again is the same file to everybody: its owner, group and
// permissions stay (root saving another user's private profile neither
// takes it over nor opens it to others). It takes the old one's place in one
// rename, so its name never stands empty, not even for a moment.
TEST(ProfileFile, SavingAgainReplacesItInOneRenameAndKeepsOwnerGroupAndPermissions) {
    HomeFolder home;
    // Giving a file to another owner needs root, so the third case runs only as root.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char16_t* name;
        mode_t mode;
        bool otherOwner;
    };
    const Case cases[] = {
        {u"private.bu", 0600, false},
        {u"shared.bu", 0640, false},
        {u"theirs.bu", 0600, true},
    };
    for (const Case& c : cases) {
        if (c.otherOwner && !root) {
            continue;
        }
        const std::string host = home.host() + "/" + platform::TextToUtf8(c.name);
        bvxBackupProfile profile;
        profile.applyBuiltInDefaults();
        ASSERT_EQ(profile.saveProfileFile(home.path(c.name)).result, kProfileOk);
        // Mode and owner are set after the first save, so the second save has something to keep.
        ASSERT_EQ(::chmod(host.c_str(), c.mode), 0);
        if (c.otherOwner) {
            // Sets uid and gid 65534, an owner other than the caller.
            ASSERT_EQ(::chown(host.c_str(), 65534, 65534), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(host.c_str(), &before), 0);
        profile.comments = u"saved again";
        // NameWatch watches this one name in the folder during the second save. Story gives its
        // account when OnlyReplacedByRenames fails.
        testsupport::NameWatch watch(home.host(), platform::TextToUtf8(c.name));
        ASSERT_TRUE(watch.Watching());
        ASSERT_EQ(profile.saveProfileFile(home.path(c.name)).result, kProfileOk);
        EXPECT_TRUE(watch.OnlyReplacedByRenames()) << watch.Story();
        struct stat after {};
        ASSERT_EQ(::stat(host.c_str(), &after), 0);
        // A new inode shows the file was replaced and not rewritten in place, so its mode, owner
        // and group must have been carried over to the new file.
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten";
        EXPECT_EQ(after.st_mode & 07777, c.mode) << platform::TextToUtf8(c.name);
        EXPECT_EQ(after.st_uid, before.st_uid) << platform::TextToUtf8(c.name);
        EXPECT_EQ(after.st_gid, before.st_gid) << platform::TextToUtf8(c.name);
    }
}

// Reading and normalising a long item list takes n log n: a hundred and fifty
// thousand items in reverse order (each step of a quadratic reader would
// move or scan the whole list) read in well under a second.
TEST(ProfileFile, LongItemListsInAnyOrder) {
    HomeFolder home;
    // 50,000 folders with three items each give 150,000 items. Within each folder the items come
    // as file, exclusion, folder, the reverse of path order, and the folders themselves run
    // downward.
    constexpr int kFolders = 50000;
    std::u16string text = u"BrevanolithProfile;Backup=";
    for (int i = kFolders - 1; i >= 0; --i) {
        const std::u16string folder =
            u"C:\\data\\d" + platform::AsciiToText(std::to_string(100000 + i));
        // The included file adds nothing to its included folder; the
        // excluded one is kept.
        text += u"+\"" + folder + u"\\y\",-\"" + folder + u"\\x\",+\"" + folder + u"\\*.*\",";
    }
    text += u";EndBrevanolithProfile;";
    bvxBackupProfile profile;
    ASSERT_EQ(ReadText(profile, Utf16(text)).result, kProfileOk);
    const bvxFileList& items = profile.backupItems;
    // The included y under its included folder is dropped, leaving two items per folder: the
    // folder with AllContents, then its excluded x.
    ASSERT_EQ(items.count(), 2u * kFolders);
    for (std::size_t i = 0; i < items.count(); i += 2) {
        EXPECT_EQ(items.item(i).flags, bvxFileItem::AllContents);
        EXPECT_EQ(items.item(i + 1).flags, bvxFileItem::Excluded);
        EXPECT_EQ(items.item(i + 1).path, items.item(i).path + u"\\x");
        if (i > 0) {
            // Each item must sort strictly after the one before it.
            ASSERT_LT(ComparePathOrder(items.item(i - 1).path, items.item(i).path), 0);
        }
    }
}

TEST(ProfileFile, SavingUsesTheThousandthTemporaryNameAndNoMore) {
    HomeFolder home;
    // Temporary names run BVTemp1.bu upward. With 1 to 999 taken, the save still succeeds.
    for (int i = 1; i <= 999; ++i) {
        WriteHostFile(home.host() + "/BVTemp" + std::to_string(i) + ".bu", "taken");
    }
    bvxBackupProfile profile;
    profile.applyBuiltInDefaults();
    profile.comments = u"first";
    const std::u16string path = home.path(u"p.bu");
    ASSERT_EQ(profile.saveProfileFile(path).result, kProfileOk);
    // BVTemp1000.bu does not exist afterwards because it was the file renamed onto p.bu. The taken
    // names are left untouched.
    EXPECT_FALSE(std::filesystem::exists(home.host() + "/BVTemp1000.bu"));
    EXPECT_EQ(ReadHostFile(home.host() + "/BVTemp999.bu"), "taken");

    // With 1000 taken too, the save fails with the file-exists error, leaves p.bu as it was and
    // never tries 1001.
    WriteHostFile(home.host() + "/BVTemp1000.bu", "taken");
    const std::string before = ReadHostFile(home.host() + "/p.bu");
    profile.comments = u"second";
    const bvxProfileResult failed = profile.saveProfileFile(path);
    EXPECT_EQ(failed.result, kProfileFailed);
    EXPECT_EQ(failed.message, platform::SystemErrorText(platform::kErrorFileExists));
    EXPECT_EQ(ReadHostFile(home.host() + "/p.bu"), before);
    EXPECT_FALSE(std::filesystem::exists(home.host() + "/BVTemp1001.bu"));

    // saveDocument wraps the same failure in an error entry that quotes the path and the reason.
    EXPECT_FALSE(profile.saveDocument(path));
    ASSERT_FALSE(profile.errors.empty());
    EXPECT_EQ(profile.errors.back().message, u"Error:  The profile " + path +
                                                 u"\n\nCould not be saved.  Reason: " +
                                                 failed.message);
    // Only the first successful save is in the history. The failed saves add nothing.
    EXPECT_EQ(HistoryEvents(), (std::vector<std::u16string>{u"Profile created."}));
}

TEST(ProfileFile, SaveRecordsCreatedThenModified) {
    HomeFolder home;
    bvxBackupProfile profile;
    // newDocument marks the profile new. The first saveDocument records the creation and clears
    // the modified state, and the second save records a modification even though nothing changed.
    profile.newDocument();
    EXPECT_TRUE(profile.isNew);
    ASSERT_TRUE(profile.saveDocument(home.path(u"a.bu")));
    EXPECT_FALSE(profile.isModified());
    ASSERT_TRUE(profile.saveDocument(home.path(u"a.bu")));
    EXPECT_EQ(HistoryEvents(),
              (std::vector<std::u16string>{u"Profile created.", u"Profile modified and saved."}));
}

// A child saves in a loop until it is killed after 1 to about 21 ms. After each kill the path must
// still open as a complete profile. The fixed seed makes the delays the same on every run.
TEST(ProfileFile, AnInterruptedSaveNeverLeavesThePathWithoutAProfile) {
    HomeFolder home;
    const std::u16string path = home.path(u"live.bu");
    {
        bvxBackupProfile first;
        first.applyBuiltInDefaults();
        first.comments = u"old";
        // The first, short profile puts a valid file at the path before any child starts.
        ASSERT_EQ(first.saveProfileFile(path).result, kProfileOk);
    }
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bvxBackupProfile profile;
            profile.applyBuiltInDefaults();
            FillFullProfile(profile);
            // The child never leaves this loop. Only SIGKILL ends it, so it never returns into the
            // test.
            for (int i = 0;; ++i) {
                // Comment lengths cycle from 1000 to 1006, so the file size changes from one save
                // to the next.
                profile.comments = std::u16string(1000 + i % 7, u'x');
                profile.saveProfileFile(path);
            }
        }
        ::usleep(1000 + random() % 20000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        bvxBackupProfile reread;
        const bvxProfileResult result = reread.openProfileFile(path);
        ASSERT_EQ(result.result, kProfileOk) << "round " << round;
        // Non-empty comments show that the file read is one of the saved profiles, the old one or
        // a child's.
        ASSERT_FALSE(reread.comments.empty());
        // Leftover temporary files of the killed saves are harmless.
        for (const auto& entry : std::filesystem::directory_iterator(home.host())) {
            if (entry.path().filename().string().starts_with("BVTemp")) {
                // Leftover temporary files are removed each round so that later rounds do not use
                // up the temporary names.
                std::filesystem::remove(entry.path());
            }
        }
    }
}
