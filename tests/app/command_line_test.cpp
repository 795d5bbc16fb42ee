/*
 * Tests the command-line parser that fills a bvxBackupProfile. A table test runs many lines and
 * checks each one's result, run mode, ordered error messages, stored text and chosen fields.
 * Separate tests cover a profile that cannot be opened, a log opened with its profile, and the
 * unregister question answered without a full parse. They also cover how JoinArguments quotes
 * shell arguments, what those joined arguments parse to, and options that are given without their
 * parameter. SetUp saves three profiles into the fixture's home folder before each test, and every
 * parse starts from a fresh profile.
 */
#include "app/command_line.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "profile/profile_test_support.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every error a parse leaves must have severity 2. The messages come back in the profile's order,
// so each case's expected list is checked for order as well as content.
std::vector<std::u16string> Messages(const bvxBackupProfile& profile) {
    std::vector<std::u16string> messages;
    for (const bvxBackupProfileError& error : profile.errors) {
        EXPECT_EQ(error.severity, 2);
        messages.push_back(error.message);
    }
    return messages;
}

// A time the user typed: local time.
platform::FileTime LocalStamp(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    // The third field, between month and day, is passed as 0. The typed local time is then turned
    // into UTC, the form the parser is expected to store. A failed conversion fails the test and
    // leaves 0.
    platform::FileTime local = 0;
    EXPECT_TRUE(platform::SystemTimeToFileTime({y, mo, 0, d, h, mi, s, ms}, local));
    platform::FileTime utc = 0;
    EXPECT_TRUE(platform::LocalFileTimeToFileTime(local, utc));
    return utc;
}

class CommandLineTest : public ::testing::Test {
protected:
    // run.bu is saved before the deletion flags are set, so it matches "my profile.bu": Verify
    // off, one item C:\Saved with all its contents, and target E:\SavedTarget. Only "deletes
    // excluded.bu" carries DeleteOn | DeleteExcluded.
    void SetUp() override {
        bvxBackupProfile saved;
        saved.applyBuiltInDefaults();
        saved.comments = u"saved profile";
        saved.backupOptions.Verify = false;
        saved.backupItems.add(u"C:\\Saved", bvxFileItem::AllContents);
        saved.setTarget(u"E:\\SavedTarget");
        // The name contains a space, so command lines must pass it through Quoted.
        profilePath = home.path(u"my profile.bu");
        ASSERT_EQ(saved.saveProfileFile(profilePath).result, kProfileOk);
        ASSERT_EQ(saved.saveProfileFile(home.path(u"run.bu")).result, kProfileOk);
        // Lets a case show that -delete:off clears deletion that a loaded profile had saved.
        saved.backupOptions.DeleteDestination =
            bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded;
        deletingProfilePath = home.path(u"deletes excluded.bu");
        ASSERT_EQ(saved.saveProfileFile(deletingProfilePath).result, kProfileOk);
    }

    // Adds double quotes around the path and escapes nothing inside it, so a path containing a
    // quote would break the line.
    std::u16string Quoted(std::u16string_view path) { return u"\"" + std::u16string(path) + u"\""; }

    HomeFolder home;
    std::u16string profilePath;
    std::u16string deletingProfilePath;
};

} // namespace

// Each case gives a line, whether parseCommandLine must succeed, the run mode, the exact error
// list and an optional check of other fields.
TEST_F(CommandLineTest, Table) {
    using Check = std::function<void(const bvxBackupProfile&)>;
    const std::u16string p = Quoted(profilePath);
    struct Case {
        std::u16string line;
        bool ok;
        std::int32_t runMode;
        std::vector<std::u16string> errors;
        Check check;
    };
    // The message expected when -b and -r are both given.
    const std::u16string alreadySpecified =
        u"Backup or restore or open profile already specified on command line.";
    // "off" wins over every keyword beside it, before or after.
    const Check deletionOff = [](const bvxBackupProfile& profile) {
        // Compared with 0, so neither the keyword's own flag nor DeleteOn may remain.
        EXPECT_EQ(profile.backupOptions.DeleteDestination, 0);
    };
    // Cases without a check (nullptr) test only the result, mode, errors and stored text. An
    // example is "-ops:q -s: -logsize:x", which must leave three errors in order, so the parse
    // keeps going after a bad option.
    const Case cases[] = {
        {u"",
         true,
         bvxBackupProfile::RunNone,
         {},
         [](const bvxBackupProfile& profile) {
             // An empty line succeeds with RunNone, and the profile is not marked as started from
             // the command line.
             EXPECT_FALSE(profile.startedFromCommandLine);
             EXPECT_TRUE(profile.backupOptions.LogUseProfileName); // the defaults
         }},
        {u"-s:\"C:\\Data\\*.*\" -d:\"E:\\Backup\\\" -run:min",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // A source and target alone give RunCopy, and -run:min gives the Minimized UI mode.
             EXPECT_TRUE(profile.startedFromCommandLine);
             ASSERT_EQ(profile.backupItems.count(), 1u);
             // "C:\Data\*.*" is stored as the folder C:\Data with the AllContents flag, not as a
             // wildcard.
             EXPECT_EQ(profile.backupItems.item(0).path, u"C:\\Data");
             EXPECT_EQ(profile.backupItems.item(0).flags, bvxFileItem::AllContents);
             // The quoted target was written as "E:\Backup\"; the stored target has no trailing
             // backslash.
             EXPECT_EQ(profile.targets, std::vector<std::u16string>{u"E:\\Backup"});
             EXPECT_EQ(profile.backupOptions.UIMode, bvxCopyOptions::Minimized);
             // Cleared, not the saved defaults.
             EXPECT_FALSE(profile.backupOptions.LogUseProfileName);
             EXPECT_FALSE(profile.backupOptions.MaxLogSize);
         }},
        {u"-s:C:\\Data -d:E:\\Backup -run:console",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // The console keyword maps to the CommandLine UI mode.
             EXPECT_EQ(profile.backupOptions.UIMode, bvxCopyOptions::CommandLine);
         }},
        {u"-ops:nz-v-k",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // Each letter turns its option on until a '-' turns the next letter off. In "nz-v-k",
             // n and z are on; v is off, so Verify is false; k is off, which sets NoContentHashes.
             EXPECT_TRUE(profile.backupOptions.NeverOverwriteNewer);
             EXPECT_TRUE(profile.backupOptions.NeverCopyZeroByteFiles);
             EXPECT_FALSE(profile.backupOptions.Verify);
             EXPECT_TRUE(profile.backupOptions.NoContentHashes);
         }},
        {u"-a:-h -ops:v",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // The same '-' rule applies to -a: "-h" sets NoHiddenFiles. A line of options with no
             // task still gives RunCopy.
             EXPECT_TRUE(profile.backupOptions.NoHiddenFiles);
             EXPECT_TRUE(profile.backupOptions.Verify);
         }},
        {u"-a:h",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // A bare "h" leaves hidden files in.
             EXPECT_FALSE(profile.backupOptions.NoHiddenFiles);
         }},
        {u"-delete:minor off", true, bvxBackupProfile::RunCopy, {}, deletionOff},
        {u"-delete:major off", true, bvxBackupProfile::RunCopy, {}, deletionOff},
        {u"-delete:excluded off", true, bvxBackupProfile::RunCopy, {}, deletionOff},
        {u"-delete:off major", true, bvxBackupProfile::RunCopy, {}, deletionOff},
        {u"-b:" + Quoted(deletingProfilePath) + u" -delete:off",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // The comments show the saved profile was loaded, and its stored DeleteOn |
             // DeleteExcluded is cleared by the -delete:off that follows.
             EXPECT_EQ(profile.comments, u"saved profile");
             EXPECT_EQ(profile.backupOptions.DeleteDestination, 0);
         }},
        {u"-delete:major",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             EXPECT_EQ(profile.backupOptions.DeleteDestination, 5);
         }},
        {u"-s:C:\\Data\\*.*",
         false,
         bvxBackupProfile::RunCopy,
         {u"Invalid file name: *", u"Unknown command line option: ."},
         nullptr},
        {u"-to 12/31/2024",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // A space may stand in place of the colon. "12/31/2024" is read month first, and
             // FromDate stays unset.
             EXPECT_TRUE(profile.backupOptions.ToDate);
             // A day without a time ends the range at the end of that day.
             EXPECT_EQ(profile.backupOptions.ToDateValue,
                       LocalStamp(2024, 12, 31, 23, 59, 59, 999));
             EXPECT_FALSE(profile.backupOptions.FromDate);
         }},
        {u"-from:1/2/2020 10:30 -to:",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // "1/2/2020 10:30" is read as January 2, 10:30:00 local time. The empty "-to:" leaves
             // ToDate unset.
             EXPECT_TRUE(profile.backupOptions.FromDate);
             EXPECT_EQ(profile.backupOptions.FromDateValue, LocalStamp(2020, 1, 2, 10, 30, 0));
             EXPECT_FALSE(profile.backupOptions.ToDate);
         }},
        {u"-from 2/30/2020",
         false,
         bvxBackupProfile::RunCopy,
         {u"Invalid date and time on command line: 2/30/2020."},
         nullptr},
        {u"-ops:v -b:" + p,
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // -ops:v comes before -b, yet Verify ends true even though the saved profile has it
             // off. Options are applied after the profile loads, and -b keeps the backup
             // direction.
             EXPECT_EQ(profile.comments, u"saved profile");
             EXPECT_TRUE(profile.backupOptions.Verify);
             EXPECT_FALSE(profile.restoreDirection);
             EXPECT_TRUE(profile.startedFromCommandLine);
         }},
        {u"-b " + p + u" -ops:v",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) { EXPECT_TRUE(profile.backupOptions.Verify); }},
        {u"-r:" + p + u" -wild:\"*.txt\",\"*.doc\" -wild-:\"*.tmp\"",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // -r loads the same file in the restore direction. The quoted, comma-separated lists
             // go to the restore options only, and the backup lists stay empty.
             EXPECT_TRUE(profile.restoreDirection);
             EXPECT_EQ(profile.restoreOptions.IncludeWildcards,
                       (std::vector<std::u16string>{u"*.txt", u"*.doc"}));
             EXPECT_EQ(profile.restoreOptions.ExcludeWildcards,
                       std::vector<std::u16string>{u"*.tmp"});
             EXPECT_TRUE(profile.backupOptions.IncludeWildcards.empty());
         }},
        // A saved profile reported on, whichever comes first.
        {u"-report:differences,text -o:" + p + u" -reportname:CON",
         true,
         bvxBackupProfile::RunReport,
         {},
         [](const bvxBackupProfile& profile) {
             // "differences" gives the Compare type with JustShowDifferences set. The -o that
             // follows -report still loads the saved profile, as the comments show, and the mode
             // stays RunReport.
             EXPECT_EQ(profile.reportOptions.Type, bvxReportGroup::Compare);
             EXPECT_TRUE(profile.reportOptions.JustShowDifferences);
             EXPECT_EQ(profile.reportOptions.Output, bvxReportGroup::OutputText);
             EXPECT_EQ(profile.reportOptions.Pathname, u"CON");
             EXPECT_EQ(profile.comments, u"saved profile");
         }},
        {u"-b:" + p + u" -report:list",
         false,
         bvxBackupProfile::RunReport,
         {u"Backup or restore task already specified on command line."},
         nullptr},
        {u"-o:" + p,
         true,
         bvxBackupProfile::RunNone,
         {},
         [&](const bvxBackupProfile& profile) { EXPECT_EQ(profile.pathName, profilePath); }},
        // A profile of options alone may be reported on too.
        {u"-report:html",
         true,
         bvxBackupProfile::RunReport,
         {},
         [](const bvxBackupProfile& profile) {
             // A report needs no profile file; -report:html alone gives RunReport with HTML
             // output.
             EXPECT_EQ(profile.reportOptions.Output, bvxReportGroup::OutputHTML);
         }},
        {u"-name: -run: -openfile: -delete:minor,excluded",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // Empty values are accepted here: -name: gives Relative, -run: gives Standard, and
             // -openfile: turns the open-file option on. "minor,excluded" combines into DeleteOn |
             // DeleteExcluded.
             EXPECT_EQ(profile.nameMode, bvxBackupProfile::Relative);
             EXPECT_EQ(profile.backupOptions.UIMode, bvxCopyOptions::Standard);
             EXPECT_TRUE(profile.otmOptions.UseOTM);
             EXPECT_EQ(profile.backupOptions.DeleteDestination,
                       bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded);
         }},
        {u"--delete:minor --bogus",
         false,
         bvxBackupProfile::RunCopy,
         {u"Invalid command line option: '--bogus'."},
         [](const bvxBackupProfile& profile) {
             // The double-dash form is accepted. The parse fails on --bogus, but the -delete
             // before it has already been applied.
             EXPECT_EQ(profile.backupOptions.DeleteDestination, bvxCopyOptions::DeleteOn);
         }},
        {u"-b:" + p + u" -r:" + p, false, bvxBackupProfile::RunCopy, {alreadySpecified}, nullptr},
        {u"--scrub \"/backups/me\" --repair -run:console",
         true,
         bvxBackupProfile::RunScrub,
         {},
         [](const bvxBackupProfile& profile) {
             // The Unix-style path "/backups/me" is stored as C:\backups\me and becomes the
             // scrub's target. --repair sets scrubRepair, and no sources are added.
             EXPECT_EQ(profile.targets, std::vector<std::u16string>{u"C:\\backups\\me"});
             EXPECT_TRUE(profile.scrubRepair);
             EXPECT_TRUE(profile.backupItems.empty());
         }},
        {u"-scrub:\"/backups/me\" -s:\"/home/me\"",
         false,
         bvxBackupProfile::RunScrub,
         {u"-scrub verifies a backup and does nothing else: it does not go with a backup, a "
          u"restore, a report or sources."},
         nullptr},
        {u"-s:\"/home/me\" -d:\"/backups\" -repair",
         false,
         bvxBackupProfile::RunCopy,
         {u"-repair goes with -scrub only."},
         nullptr},
        {u"-nope",
         false,
         bvxBackupProfile::RunNone,
         {u"Invalid command line option: '-nope'."},
         nullptr},
        {u"stray -ops:x",
         false,
         bvxBackupProfile::RunCopy,
         {u"Unknown command line option: stray"},
         nullptr},
        {u"-run:min maybe",
         false,
         bvxBackupProfile::RunCopy,
         {u"Unknown command line option: maybe"},
         nullptr},
        {u"-ops:q -s: -logsize:x",
         false,
         bvxBackupProfile::RunCopy,
         {u"The '-ops' command doesn't have an 'q' option.",
          u"The command line option '-s' expects a parameter.",
          u"Unknown command line option: logsize:x"},
         nullptr},
        {u"-s:\"/home/me/docs\" -d:\"//srv/share\"",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // "/home/me/docs" becomes C:\home\me\docs, and "//srv/share" becomes the network path
             // \\srv\share.
             ASSERT_EQ(profile.backupItems.count(), 1u);
             EXPECT_EQ(profile.backupItems.item(0).path, u"C:\\home\\me\\docs");
             EXPECT_EQ(profile.targets, std::vector<std::u16string>{u"\\\\srv\\share"});
         }},
        {u"-logsize:500 -log:a+c-s",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // -logsize:500 turns the limit on with the value 500. In "a+c-s", a and c are on,
             // which gives LogAllMessages and ClearLog.
             EXPECT_TRUE(profile.backupOptions.MaxLogSize);
             EXPECT_EQ(profile.backupOptions.MaxLogSizeValue, 500);
             EXPECT_TRUE(profile.backupOptions.LogAllMessages); // -s: not summary only
             EXPECT_TRUE(profile.backupOptions.ClearLog);
         }},
        {u"-reg:w-rb -ignore:we",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // b before w: the active (backup) set ends with BackupWithWindows.
             EXPECT_EQ(profile.backupOptions.Registry, bvxCopyOptions::BackupWithWindows);
             EXPECT_EQ(profile.restoreOptions.Registry, bvxCopyOptions::DontBackup);
             // "we" is expected to give IgnoreErrors.
             EXPECT_EQ(profile.backupOptions.Ignore, bvxCopyOptions::IgnoreErrors);
         }},
        {u"-s:\"C:\\A\\*.*\",\"C:\\A\\B\" -s-:\"C:\\A\\T\\*.*\" -name:a -compression:ignore",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             ASSERT_EQ(profile.backupItems.count(), 2u); // C:\A\B is covered by C:\A
             // The second item is the exclusion of C:\A\T with all its contents. C:\A\B is dropped
             // because C:\A already covers it.
             EXPECT_EQ(profile.backupItems.item(1).flags,
                       bvxFileItem::Excluded | bvxFileItem::AllContents);
             // -name:a gives Absolute naming.
             EXPECT_EQ(profile.nameMode, bvxBackupProfile::Absolute);
             EXPECT_EQ(profile.backupOptions.Compression, bvxCopyOptions::CompressionIgnore);
         }},
        {u"-openfile:off -opencache:\"D:\\c\" -opencachesize:64 -openwait:2 -opentimeout:",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // -openfile:off turns the option off while the cache, its size and the wait are still
             // stored. The empty -opentimeout: gives 0.
             EXPECT_FALSE(profile.otmOptions.UseOTM);
             EXPECT_EQ(profile.otmOptions.Cache, u"D:\\c");
             EXPECT_EQ(profile.otmOptions.CacheSizeMB, 64);
             EXPECT_EQ(profile.otmOptions.QuietTime, 2);
             EXPECT_EQ(profile.otmOptions.QuietTimeTimeout, 0);
         }},
        {u"-delete-budget:off -ops:o",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // "off" sets the budget to 0 but leaves the minimum at 100. -ops:o turns KeepVersions
             // on.
             EXPECT_EQ(profile.backupOptions.DeleteBudget, 0);
             EXPECT_EQ(profile.backupOptions.DeleteBudgetMinimum, 100);
             EXPECT_TRUE(profile.backupOptions.KeepVersions);
         }},
        {u"-s:C:\\Data -d:E:\\Backup",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // A run of the command line alone keeps no versions unless asked,
             // but never runs without a deletion budget.
             EXPECT_FALSE(profile.backupOptions.KeepVersions);
             EXPECT_EQ(profile.backupOptions.DeleteBudget, 50);
         }},
        {u"-delete-budget:20,5 -delete:minor",
         true,
         bvxBackupProfile::RunCopy,
         {},
         [](const bvxBackupProfile& profile) {
             // "20,5" is read as a 20 percent share that applies from 5 files.
             EXPECT_EQ(profile.backupOptions.DeleteBudget, 20);
             EXPECT_EQ(profile.backupOptions.DeleteBudgetMinimum, 5);
         }},
        {u"-delete-budget:0",
         false,
         bvxBackupProfile::RunCopy,
         {u"The deletion budget must be 'off', a share of the target's files in percent (1 to "
          u"100), or a share and the fewest files it applies to, as in -delete-budget:50,100: 0"},
         [](const bvxBackupProfile& profile) {
             // A share of 0 is refused: the parse fails, the message ends with the rejected text,
             // and the budget stays at 50.
             EXPECT_EQ(profile.backupOptions.DeleteBudget, 50);
         }},
        {u"-delete-budget:101",
         false,
         bvxBackupProfile::RunCopy,
         {u"The deletion budget must be 'off', a share of the target's files in percent (1 to "
          u"100), or a share and the fewest files it applies to, as in -delete-budget:50,100: 101"},
         nullptr},
        {u"-delete-budget:off,5",
         false,
         bvxBackupProfile::RunCopy,
         {u"The deletion budget must be 'off', a share of the target's files in percent (1 to "
          u"100), or a share and the fewest files it applies to, as in -delete-budget:50,100: "
          u"off,5"},
         nullptr},
        {u"-maintenance:unregdde", false, bvxBackupProfile::RunCopy, {}, nullptr},
    };
    for (const Case& c : cases) {
        // A failing case reports its line in UTF-8.
        SCOPED_TRACE(platform::TextToUtf8(c.line));
        // Each case parses into a fresh profile, so nothing carries over between lines.
        bvxBackupProfile profile;
        EXPECT_EQ(parseCommandLine(profile, c.line), c.ok);
        EXPECT_EQ(profile.runMode, c.runMode);
        EXPECT_EQ(Messages(profile), c.errors);
        // The line is kept exactly as given, whether the parse succeeds or not.
        EXPECT_EQ(profile.commandLineText, c.line);
        // The reading flag must be cleared after every parse, including failed ones.
        EXPECT_FALSE(profile.readingCommandLine);
        if (c.check) {
            c.check(profile);
        }
    }
}

TEST_F(CommandLineTest, AProfileThatCannotBeOpenedLeavesItsErrorAndNoPath) {
    // The missing profile fails the parse, but the mode is still RunCopy and no path is kept.
    // There is a single error whose message begins with "Error:  " (two spaces) and the path, and
    // the -ops:v after it is still applied.
    bvxBackupProfile profile;
    const std::u16string missing = home.path(u"missing.bu");
    EXPECT_FALSE(parseCommandLine(profile, u"-b:\"" + missing + u"\" -ops:v"));
    EXPECT_EQ(profile.runMode, bvxBackupProfile::RunCopy);
    EXPECT_TRUE(profile.pathName.empty());
    ASSERT_EQ(profile.errors.size(), 1u);
    EXPECT_TRUE(profile.errors[0].message.starts_with(u"Error:  The profile " + missing));
    EXPECT_TRUE(profile.backupOptions.Verify);
}

TEST_F(CommandLineTest, OpeningALogOpensItAndItsProfile) {
    // The callback is handed the path of each log the line opens.
    std::vector<std::u16string> opened;
    bvxBackupProfile profile;
    const std::u16string log = home.path(u"run.bul");
    // Opening run.bul loads run.bu from the same folder and gives RunNone. The saved Verify-off
    // setting survives, which shows -ops:v was ignored.
    EXPECT_TRUE(parseCommandLine(profile, u"-o:\"" + log + u"\" -ops:v",
                                 [&](std::u16string_view path) { opened.emplace_back(path); }));
    EXPECT_EQ(opened, std::vector<std::u16string>{log});
    EXPECT_EQ(profile.runMode, bvxBackupProfile::RunNone);
    EXPECT_EQ(profile.pathName, home.path(u"run.bu"));
    EXPECT_FALSE(profile.backupOptions.Verify); // nothing else is applied

    // Without a profile of its name the log opens alone, without an error.
    bvxBackupProfile alone;
    // No other.bu exists, so the parse still succeeds with no error and no profile path.
    EXPECT_TRUE(parseCommandLine(alone, u"-o:\"" + home.path(u"other.bul") + u"\""));
    EXPECT_TRUE(alone.errors.empty());
    EXPECT_TRUE(alone.pathName.empty());
}

// The question is answered without reading the profile, and the answer is
// the one a whole parse gives, whether the profile opens or not.
TEST_F(CommandLineTest, UnregisteringIsAskedForWhateverTheProfile) {
    // The missing profile file shows the answer does not depend on the profile being readable.
    const std::u16string missing = Quoted(home.path(u"missing.bu"));
    const std::u16string log = Quoted(home.path(u"run.bul"));
    // Each case is a line and whether CommandLineAsksToUnregister must answer yes.
    const struct {
        std::u16string line;
        bool asks;
    } cases[] = {
        {u"-maintenance:unregdde", true},
        {u"-b:" + Quoted(profilePath) + u" -maintenance:unregdde", true},
        {u"-b:" + missing + u" -maintenance:unregdde", true},
        {u"-o:" + Quoted(profilePath) + u" -maintenance:unregdde", true},
        {u"-b:" + Quoted(profilePath) + u" -ops:v", false},
        {u"-b:" + missing, false},
        // Opening a log ends the parse before any other option.
        {u"-o:" + log + u" -maintenance:unregdde", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::TextToUtf8(c.line));
        // The same line in the table test, "-maintenance:unregdde", fails the parse with no
        // message, but here it must still be recognised as asking.
        EXPECT_EQ(CommandLineAsksToUnregister(c.line), c.asks);
    }
}

TEST(CommandLineArguments, ShellArgumentsAreQuotedWhereTheTextNeedsIt) {
    const char* argv[] = {"brevanolith", "-b",    "/home/me/p.bu", "-s:C:\\My Files\\*.*",
                          "-ops:nz-v",   "-from", "1/2/2020",      "/d:E:\\x",
                          "-wild:a b"};
    // Index 1 skips argv[0]. The quotes go around a value, not around the option name: "-wild:a b"
    // becomes -wild:"a b", and "/d:E:\x" becomes /d:"E:\x". "-ops:nz-v" and "1/2/2020" pass
    // through unquoted, while the bare "/home/me/p.bu" is quoted.
    EXPECT_EQ(JoinArguments(9, const_cast<char**>(argv), 1),
              u"-b \"/home/me/p.bu\" -s:\"C:\\My Files\\*.*\" -ops:nz-v -from 1/2/2020 "
              u"/d:\"E:\\x\" -wild:\"a b\"");
}

// What the shell hands over reaches the profile as the user meant it: lists
// split at their commas, relative paths taken from the working folder, a
// date and time in one argument.
TEST_F(CommandLineTest, ShellArgumentsBecomeTheValuesTheUserMeant) {
    // Relative paths resolve against the working folder, so it is moved to the home folder here
    // and restored at the end. An ASSERT inside a check returns only from that lambda, so the
    // restore is still reached.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(home.host());
    // Expected paths are built from the working folder as the process reports it, converted to the
    // form the profile stores.
    const std::string cwd = std::filesystem::current_path().string();
    const std::u16string folder = platform::FromHostPath(cwd);
    struct Case {
        std::vector<std::string> arguments;
        std::function<void(const bvxBackupProfile&)> check;
    };
    const Case cases[] = {
        {{"-wild:*.txt,*.doc", "-wild-:*.tmp"},
         [](const bvxBackupProfile& profile) {
             // An unquoted list in one argument is split at its commas.
             EXPECT_EQ(profile.backupOptions.IncludeWildcards,
                       (std::vector<std::u16string>{u"*.txt", u"*.doc"}));
         }},
        {{"-s:/a/*.*,/b/x", "-s-:/a/t/*.*"},
         [](const bvxBackupProfile& profile) {
             // Items come back in path order: C:\a, then the exclusion C:\a\t, then C:\b\x. C:\b\x
             // has flags 0 because it had no trailing \*.*, so it gets no AllContents.
             ASSERT_EQ(profile.backupItems.count(), 3u);
             EXPECT_EQ(profile.backupItems.item(0).path, u"C:\\a");
             EXPECT_EQ(profile.backupItems.item(1).path, u"C:\\a\\t");
             EXPECT_EQ(profile.backupItems.item(2).path, u"C:\\b\\x");
             EXPECT_EQ(profile.backupItems.item(2).flags, 0u);
         }},
        {{"-s:\"C:\\a b\\*.*\",\"C:\\c,d\\*.*\""},
         [](const bvxBackupProfile& profile) {
             // A comma or space inside quotes stays part of the path.
             ASSERT_EQ(profile.backupItems.count(), 2u);
             EXPECT_EQ(profile.backupItems.item(0).path, u"C:\\a b");
             EXPECT_EQ(profile.backupItems.item(1).path, u"C:\\c,d");
         }},
        {{"-s:src/*.*", "-d:./backup"},
         [&](const bvxBackupProfile& profile) {
             ASSERT_EQ(profile.backupItems.count(), 1u);
             EXPECT_EQ(profile.backupItems.item(0).path, folder + u"\\src");
             EXPECT_EQ(profile.backupItems.item(0).flags, bvxFileItem::AllContents);
             EXPECT_EQ(profile.targets, std::vector<std::u16string>{folder + u"\\backup"});
         }},
        {{"-d", "../up", "-logname:logs/run.bul"},
         [&](const bvxBackupProfile& profile) {
             // The option and its value may be separate arguments. ".." resolves to the working
             // folder's parent, and the relative log name is taken from the working folder.
             EXPECT_EQ(profile.targets,
                       std::vector<std::u16string>{platform::FromHostPath(
                           std::filesystem::path(cwd).parent_path().string() + "/up")});
             EXPECT_EQ(profile.backupOptions.Log, folder + u"\\logs\\run.bul");
         }},
        {{"-b:run.bu", "-to:12/31/2023 23:59:59", "-from", "1/2/2020", "10:30"},
         [](const bvxBackupProfile& profile) {
             // run.bu is found by its relative name in the home folder. A date and time arrive
             // either as one argument or as three separate ones ("-from", "1/2/2020", "10:30");
             // both forms are read as a date plus a time.
             EXPECT_EQ(profile.comments, u"saved profile");
             EXPECT_EQ(profile.backupOptions.ToDateValue, LocalStamp(2023, 12, 31, 23, 59, 59));
             EXPECT_EQ(profile.backupOptions.FromDateValue, LocalStamp(2020, 1, 2, 10, 30, 0));
         }},
    };
    for (const Case& c : cases) {
        // A placeholder program name, which index 1 skips.
        std::vector<const char*> argv = {"brevanolith"};
        for (const std::string& argument : c.arguments) {
            // The pointers stay valid because c.arguments outlives the joined line.
            argv.push_back(argument.c_str());
        }
        const std::u16string line =
            JoinArguments(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), 1);
        SCOPED_TRACE(platform::TextToUtf8(line));
        bvxBackupProfile profile;
        EXPECT_TRUE(parseCommandLine(profile, line));
        // Every one of these lines must parse with no error at all.
        EXPECT_EQ(Messages(profile), std::vector<std::u16string>{});
        c.check(profile);
    }
    // Puts back the working folder so later tests do not resolve paths against the home folder.
    std::filesystem::current_path(previous);
}

// Options of letters or keywords given without any would change nothing,
// and a user who typed "-delete" would believe orphans go. (-name:, -run: and
// -openfile: alone have a meaning of their own.)
TEST_F(CommandLineTest, OptionsOfLettersOrKeywordsNeedOne) {
    for (const char16_t* option :
         {u"-delete", u"--delete", u"-compression:", u"-ops:", u"-log", u"-reset:", u"-ignore:",
          u"-warn:", u"-reg:", u"-a:", u"-maintenance:"}) {
        std::u16string name = option;
        // The colon is dropped so each option is tested bare, and the error names it without the
        // colon (for example "-ops").
        if (name.back() == u':') {
            name.pop_back();
        }
        bvxBackupProfile profile;
        // The valid options before it still leave the parse failed, with exactly one error for the
        // bare option at the end.
        EXPECT_FALSE(parseCommandLine(profile, u"-delete:minor -s:\"C:\\x\" " + name));
        EXPECT_EQ(Messages(profile), std::vector<std::u16string>{u"The command line option '" +
                                                                 name + u"' expects a parameter."});
    }
}
