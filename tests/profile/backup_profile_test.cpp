/*
 * Tests the backup profile object in memory: its built-in defaults, the date range computed for a
 * cleared profile, tracking of changes against a snapshot, importing from another profile, saved
 * defaults, log and report paths, and tree clicks on the backup and restore item lists. Tests that
 * touch stored defaults or history first create a HomeFolder and hold it for the whole test. The
 * click test drives checkBackupItem and checkRestoreItem and reads the lists back through Marks,
 * which writes each item as its path with a + or - sign, so that order and inclusion are compared
 * together.
 */
#include "platform/registry/registry.h"
#include "profile/backup_profile.h"
#include "profile_test_support.h"

#include <gtest/gtest.h>

// The loop checks the values the two copy option sets share. Compression and registry are checked
// after it because the backup and restore sets get different values there.
TEST(BackupProfile, BuiltInDefaults) {
    HomeFolder home;
    bvxBackupProfile profile;
    profile.applyBuiltInDefaults();
    for (const bvxCopyOptions* options : {&profile.backupOptions, &profile.restoreOptions}) {
        EXPECT_TRUE(options->LogUseProfileName);
        EXPECT_TRUE(options->MaxLogSize);
        EXPECT_EQ(options->MaxLogSizeValue, 40000);
        EXPECT_TRUE(options->WarnBeforeRegistryRestore);
        // Only a non-empty log name is required, so the default name itself is not pinned down
        // here.
        EXPECT_FALSE(options->Log.empty());
        EXPECT_EQ(options->UIMode, bvxCopyOptions::Standard);
        EXPECT_TRUE(options->KeepVersions);
        EXPECT_EQ(options->VersionDays, 30);
        EXPECT_EQ(options->VersionCount, 10);
        EXPECT_EQ(options->DeleteBudget, 50);
        EXPECT_EQ(options->DeleteBudgetMinimum, 100);
    }
    EXPECT_EQ(profile.backupOptions.Compression, bvxCopyOptions::CompressionSame);
    EXPECT_EQ(profile.restoreOptions.Compression, bvxCopyOptions::CompressionIgnore);
    EXPECT_EQ(profile.backupOptions.Registry, bvxCopyOptions::BackupWithWindows);
    EXPECT_EQ(profile.restoreOptions.Registry, bvxCopyOptions::DontBackup);
    // By default the report is a comparison that lists only the differences.
    EXPECT_EQ(profile.reportOptions.Type, bvxReportGroup::Compare);
    EXPECT_TRUE(profile.reportOptions.JustShowDifferences);
    EXPECT_EQ(profile.otmOptions.QuietTime, 3);
    EXPECT_EQ(profile.otmOptions.QuietTimeTimeout, 30);
}

// ClearedDateLimits turns a given today into a from and to pair. From is local midnight one month
// back, pulled to the last day of that month when the month is shorter. To is the last millisecond
// of today. Worked through the cases: 31 March 2024 gives 29 February 2024 (a leap year), 30 March
// 2023 gives 28 February 2023, 15 January 2025 crosses back to 15 December 2024, and 31 July 2025
// gives 30 June 2025.
TEST(BackupProfile, ClearedFromDateFallsBackToTheLastDayOfAShortMonth) {
    struct Case {
        platform::SystemTime today;
        int fromYear, fromMonth, fromDay;
    };
    // The SystemTime fields run year, month, a third field left at 0, then day, hour, minute,
    // second and millisecond, as Stamp in the file tests builds them. Every today is set at 10:00.
    const Case cases[] = {
        {{2024, 3, 0, 31, 10, 0, 0, 0}, 2024, 2, 29},
        {{2023, 3, 0, 30, 10, 0, 0, 0}, 2023, 2, 28},
        {{2025, 1, 0, 15, 10, 0, 0, 0}, 2024, 12, 15},
        {{2025, 7, 0, 31, 10, 0, 0, 0}, 2025, 6, 30},
    };
    for (const Case& c : cases) {
        platform::FileTime from = 0;
        platform::FileTime to = 0;
        // Both limits are returned as file times. Each is converted to local time before being
        // split into fields, so the checks compare local calendar days.
        ClearedDateLimits(c.today, from, to);
        platform::FileTime localFrom = 0;
        ASSERT_TRUE(platform::FileTimeToLocalFileTime(from, localFrom));
        platform::SystemTime fields;
        ASSERT_TRUE(platform::FileTimeToSystemTime(localFrom, fields));
        EXPECT_EQ(fields.year, c.fromYear);
        EXPECT_EQ(fields.month, c.fromMonth);
        EXPECT_EQ(fields.day, c.fromDay);
        EXPECT_EQ(fields.hour, 0);
        platform::FileTime localTo = 0;
        ASSERT_TRUE(platform::FileTimeToLocalFileTime(to, localTo));
        ASSERT_TRUE(platform::FileTimeToSystemTime(localTo, fields));
        // The to limit keeps today's day and ends at hour 23 and millisecond 999, so all of today
        // falls inside the range.
        EXPECT_EQ(fields.day, c.today.day);
        EXPECT_EQ(fields.hour, 23);
        EXPECT_EQ(fields.milliseconds, 999);
    }
}

// isModified compares the current settings with the snapshot taken by newDocument, not with a
// history of edits, so undoing a change by hand makes the profile unmodified again.
TEST(BackupProfile, ModifiedTracksTheSnapshot) {
    HomeFolder home;
    bvxBackupProfile profile;
    profile.newDocument();
    EXPECT_FALSE(profile.isModified());
    profile.backupOptions.IncludeWildcards.push_back(u"*.txt");
    EXPECT_TRUE(profile.isModified());
    // Pushing to the vector cannot set modifiedFlag itself, so the flag is set by the isModified
    // check that found the change.
    EXPECT_TRUE(profile.modifiedFlag);
    profile.backupOptions.IncludeWildcards.clear();
    EXPECT_FALSE(profile.isModified());
    // Dates count only when used.
    profile.backupOptions.FromDateValue += 1;
    // A changed FromDateValue does not count while FromDate is off. Switching FromDate on brings
    // the value into the comparison.
    EXPECT_FALSE(profile.isModified());
    profile.backupOptions.FromDate = true;
    EXPECT_TRUE(profile.isModified());
}

TEST(BackupProfile, ImportKeepsSourcesAndTargets) {
    HomeFolder home;
    bvxBackupProfile other;
    other.applyBuiltInDefaults();
    other.backupOptions.Verify = true;
    other.comments = u"from elsewhere";
    other.setTarget(u"E:\\Other");
    other.backupItems.add(u"C:\\Other", 0);
    other.addError(2, 2, u"an error");

    bvxBackupProfile profile;
    profile.applyBuiltInDefaults();
    profile.setTarget(u"E:\\Mine");
    profile.backupItems.add(u"C:\\Mine", 0);
    // copySettingsFrom takes the options and comments of other but keeps this profile's own target
    // and backup items, and it marks the profile modified.
    profile.copySettingsFrom(other);
    EXPECT_TRUE(profile.backupOptions.Verify);
    EXPECT_EQ(profile.comments, u"from elsewhere");
    EXPECT_EQ(profile.targets, std::vector<std::u16string>{u"E:\\Mine"});
    EXPECT_EQ(profile.backupItems.item(0).path, u"C:\\Mine");
    EXPECT_EQ(profile.errors.size(), 1u);
    EXPECT_TRUE(profile.modifiedFlag);

    bvxBackupProfile copy;
    // copyAllFrom, unlike copySettingsFrom, gives a profile that equals the source, so targets and
    // items come across as well.
    copy.copyAllFrom(other);
    EXPECT_TRUE(copy.equals(other));
}

TEST(BackupProfile, SavedDefaultsLeaveSourcesOutAndFallBackOnUnknownKeywords) {
    HomeFolder home;
    bvxBackupProfile profile;
    profile.applyBuiltInDefaults();
    profile.backupOptions.Verify = true;
    profile.restoreOptions.ExcludeWildcards = {u"*.tmp"};
    profile.comments = u"line one\nline \"two\"";
    profile.setTarget(u"E:\\Target");
    profile.backupItems.add(u"C:\\Data", bvxFileItem::AllContents);
    ASSERT_EQ(profile.saveAsDefaults(), kProfileOk);

    bvxBackupProfile loaded;
    EXPECT_EQ(loaded.loadSavedDefaults(), kProfileOk);
    EXPECT_TRUE(loaded.backupOptions.Verify);
    EXPECT_EQ(loaded.restoreOptions.ExcludeWildcards, std::vector<std::u16string>{u"*.tmp"});
    // The saved defaults lose the comment's line break, so 'line one' and 'line "two"' are joined,
    // while the quotes survive the store.
    EXPECT_EQ(loaded.comments, u"line oneline \"two\"");
    EXPECT_TRUE(loaded.targets.empty());
    EXPECT_TRUE(loaded.backupItems.empty());

    // Defaults written by another program version with a keyword we do not know.
    ASSERT_TRUE(platform::WriteProfileString(
        kProfileDefaultsSection, kProfileDefaultsEntry,
        u"\uFEFFBrevanolithProfile;BackupOptions(UIMode=Minimized;Teleport;);"
        u"EndBrevanolithProfile;"));
    // The stored text has a keyword the reader does not know, so loading reports a warning. The
    // UIMode=Minimized in the same block is not kept either: the options fall back to built-in
    // defaults (Standard mode, Verify off), not to the defaults saved earlier.
    EXPECT_EQ(loaded.loadSavedDefaults(), kProfileWarning);
    EXPECT_EQ(loaded.backupOptions.UIMode, bvxCopyOptions::Standard);
    EXPECT_FALSE(loaded.backupOptions.Verify);
}

// With LogUseProfileName off, logFilePath is the Log option as given. With it on, the path is
// derived from pathName: daily.v2.bu gives daily.v2.bul, and the inner .v2 is left alone.
TEST(BackupProfile, LogAndReportPaths) {
    bvxBackupProfile profile;
    profile.backupOptions.Log = u"C:\\logs\\run.bul";
    EXPECT_EQ(profile.logFilePath(), u"C:\\logs\\run.bul");
    profile.pathName = u"C:\\profiles\\daily.v2.bu";
    profile.backupOptions.LogUseProfileName = true;
    EXPECT_EQ(profile.logFilePath(), u"C:\\profiles\\daily.v2.bul");
    // With HTML output the report goes to its own Pathname. With Log output it goes to the log
    // file, here the one named after the profile.
    profile.reportOptions.Output = bvxReportGroup::OutputHTML;
    profile.reportOptions.Pathname = u"C:\\r.html";
    EXPECT_EQ(profile.reportFilePath(), u"C:\\r.html");
    profile.reportOptions.Output = bvxReportGroup::OutputLog;
    EXPECT_EQ(profile.reportFilePath(), u"C:\\profiles\\daily.v2.bul");
}

namespace {

// "+path" / "-path" for each item.
std::vector<std::u16string> Marks(const bvxFileList& list) {
    std::vector<std::u16string> marks;
    for (const bvxFileItem& item : list.items()) {
        marks.push_back((item.excluded() ? u"-" : u"+") + item.path);
    }
    return marks;
}

} // namespace

// A click decides a folder with everything inside it, as the tree shows it;
// a backup click is repeated in the restore list, a restore click is not.
TEST(BackupProfile, ClicksDecideEverythingInsideTheFolder) {
    using Marks_ = std::vector<std::u16string>;
    bvxBackupProfile profile;
    // Include A, exclude T inside it, include K inside T: the three alternate, so none is
    // redundant. Each backup click is repeated in the restore list, so both lists end up the same.
    profile.checkBackupItem(u"C:\\A", true, true);
    profile.checkBackupItem(u"C:\\A\\T", false, true);
    profile.checkBackupItem(u"C:\\A\\T\\K", true, true);
    const Marks_ three = {u"+C:\\A", u"-C:\\A\\T", u"+C:\\A\\T\\K"};
    EXPECT_EQ(Marks(profile.backupItems), three);
    EXPECT_EQ(Marks(profile.restoreItems), three);

    // Unchecked in the restore tree only: the backup keeps it.
    profile.checkRestoreItem(u"C:\\A\\T\\K", false, true);
    // K is dropped from the restore list because T above it already excludes it. The backup list
    // is untouched.
    EXPECT_EQ(Marks(profile.restoreItems), (Marks_{u"+C:\\A", u"-C:\\A\\T"}));
    EXPECT_EQ(Marks(profile.backupItems), three);
    // Everything unchecked, then a file inside the folder the backup left
    // out checked: the backup's exclusion above it is what keeps it an item.
    profile.checkRestoreItem(u"C:\\A", false, true);
    // Unchecking A leaves no inclusion, and the exclusion T under it excludes nothing, so the
    // whole list empties.
    EXPECT_TRUE(profile.restoreItems.empty());
    profile.checkRestoreItem(u"C:\\A", true, true);
    // The file is clicked without all contents. Afterwards the restore list holds the backup's
    // exclusion of T between A and the file, and that exclusion lets the file stand as an item of
    // its own.
    profile.checkRestoreItem(u"C:\\A\\T\\K\\k.txt", true, false);
    EXPECT_EQ(Marks(profile.restoreItems),
              (Marks_{u"+C:\\A", u"-C:\\A\\T", u"+C:\\A\\T\\K\\k.txt"}));

    // Checking the drive that holds it all leaves nothing inside it.
    profile.checkBackupItem(u"C:", true, true);
    EXPECT_EQ(Marks(profile.backupItems), Marks_{u"+C:"});
    EXPECT_EQ(Marks(profile.restoreItems), Marks_{u"+C:"});
}
