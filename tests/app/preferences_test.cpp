/*
 * Tests of bvPreferences, each run against a fresh temporary folder set as BREVANOLITH_HOME, so
 * that load and save read and write the settings found there. The tests check the defaults a first
 * save writes, that saved values load back and are handed to the lower layers (omitted paths, UTC
 * times, drive mappings), what a reset clears, and the recent destinations list: its spelling of
 * paths, its order with the most recent first, its limit and its lookup.
 */
#include "app/preferences.h"
#include "fs/formatting.h"
#include "fs/omitted_paths.h"
#include "platform/drives.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using platform::GetProfileInt;
using platform::GetProfileString;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/bv-preferences-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv("BREVANOLITH_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        // The freshly built object hands its default values down, so omitted paths, the UTC
        // setting and drive mappings loaded by one test do not leak into the next.
        bvPreferences().applyToLowerLayers(); // leave the defaults behind
        ::unsetenv("BREVANOLITH_HOME");
        // Runs after the variable is unset, so nothing in this test reads the folder once it is
        // gone.
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

// Keeps the order destinations() returns, so the comparisons below check order as well as
// contents.
std::vector<std::u16string> Paths(const bvPreferences& preferences) {
    std::vector<std::u16string> paths;
    for (const bvRecentDestination& destination : preferences.destinations()) {
        paths.push_back(destination.path);
    }
    return paths;
}

} // namespace

TEST_F(PreferencesTest, FirstStartGivesTheDefaultsAndSaveWritesThem) {
    bvPreferences preferences;
    // With an empty home folder, load finds nothing and keeps the defaults, which save then writes
    // out for the table to read back.
    preferences.load();
    preferences.save();

    struct Entry {
        const char16_t* section;
        const char16_t* entry;
        int value;
    };
    const std::vector<Entry> table = {
        {u"General", u"ShowSplash", 0},
        {u"General", u"IgnoreBadDLLs", 0},
        {u"RecentFiles", u"Maximum", 16},
        {u"MainWindow", u"ShowDetails", 1},
        {u"MainWindow", u"ShowSummary", 0},
        {u"MainWindow", u"ShowBoth", 0},
        {u"MainWindow", u"ShowTreeLines", 1},
        {u"MainWindow", u"ShowTreeBoxes", 1},
        {u"MainWindow", u"LocalFileTime", 1},
        {u"Scheduler", u"LastMode", 1},
        {u"Destinations", u"Maximum", 16},
        {u"Destinations", u"Saved", 0},
        {u"OmittedFiles", u"Saved", 0},
        {u"LogColors", u"Color0", 0xff0000},
        {u"LogColors", u"Color1", 0xff},
        {u"LogColors", u"Color2", 0x80ff},
        {u"LogColors", u"Color3", 0x8000},
        {u"LogColors", u"Color4", 0xff0000},
        {u"LogColors", u"Color5", 0x4080},
        {u"LogColors", u"Color6", 0xff},
        {u"MetaLog", u"MaxEntries", 20},
        {u"MetaLog", u"MaxDays", 31},
        {u"MetaLog", u"WarnBeforeRestore", 1},
        {u"MetaLog", u"WarnBeforeMajorDelete", 1},
        {u"MetaLog", u"WarnOpenFileNetworkCopy", 1},
    };
    for (const Entry& entry : table) {
        // The fallback -99 is no value in the table, so a missing entry fails here instead of
        // passing as a saved 0 or 1.
        EXPECT_EQ(GetProfileInt(entry.section, entry.entry, -99), entry.value)
            << platform::TextToUtf8(entry.section) << "/" << platform::TextToUtf8(entry.entry);
    }
    EXPECT_EQ(GetProfileString(u"Scheduler", u"LastPath", u"missing"), u"");
    EXPECT_EQ(GetProfileString(u"MetaLog", u"LastDefaultSetting"), ProgramFileVersionText());
    // The help file is read, never written.
    EXPECT_EQ(GetProfileString(u"General", u"HelpFile", u"missing"), u"missing");
    // The help file path still has a value after load, though save never wrote one.
    EXPECT_TRUE(preferences.helpFile.ends_with(u"\\Brevanolith_7.chm"));
    EXPECT_EQ(LogColorName(3), u"New Files");
}

TEST_F(PreferencesTest, SavedPreferencesLoadBackAndResetClearsThem) {
    bvPreferences preferences;
    preferences.showSplash = 1;
    preferences.showBoth = 1;
    preferences.localFileTime = 0;
    preferences.schedulerLastPath = u"C:\\Tasks";
    preferences.schedulerLastMode = 2;
    preferences.logColors[4] = 0x123456;
    // The checks below show these come out as 200 and 0, and the 50 below comes out as 32.
    preferences.setHistoryLimits(300, -4);
    preferences.setRecentFilesMaximum(50);
    preferences.omittedFiles = {u"C:\\tmp\\*", u"*.swp"};
    preferences.rememberDestination(u"C:\\Backups\\Old");
    preferences.rememberDestination(u"C:\\Backups\\New");
    // Maps drive D to the temporary folder, so that D:\inside later converts to a path inside it.
    preferences.drives = {{u"D", platform::HostToText(folder_)}};
    EXPECT_EQ(preferences.recentFilesMaximum, 32);
    EXPECT_EQ(preferences.metaLogMaxEntries, 200);
    EXPECT_EQ(preferences.metaLogMaxDays, 0);
    preferences.save();
    // Written after save, so the reset below is shown removing a section that save does not write.
    platform::WriteProfileString(u"Profile Defaults", u"Default", u"saved defaults");

    bvPreferences loaded;
    // Written before load, so load reads a help file that save itself never writes.
    platform::WriteProfileString(u"General", u"HelpFile", u"C:\\help.chm");
    loaded.load();
    EXPECT_EQ(loaded.showSplash, 1);
    EXPECT_EQ(loaded.showBoth, 1);
    EXPECT_EQ(loaded.localFileTime, 0);
    EXPECT_EQ(loaded.schedulerLastPath, u"C:\\Tasks");
    EXPECT_EQ(loaded.schedulerLastMode, 2);
    EXPECT_EQ(loaded.logColors[4], 0x123456u);
    EXPECT_EQ(loaded.recentFilesMaximum, 32);
    EXPECT_EQ(loaded.metaLogMaxEntries, 200);
    EXPECT_EQ(loaded.helpFile, u"C:\\help.chm");
    EXPECT_EQ(loaded.omittedFiles, preferences.omittedFiles);
    // The most recent destination stays at the head across a restart.
    EXPECT_EQ(Paths(loaded),
              (std::vector<std::u16string>{u"C:\\Backups\\New", u"C:\\Backups\\Old"}));

    // Loading handed the values down to the layers that read them.
    EXPECT_EQ(UserOmittedPaths(), preferences.omittedFiles);
    // localFileTime was saved as 0, and loading passed it down as times shown in UTC.
    EXPECT_TRUE(ShowTimesInUtc());
    std::string host;
    ASSERT_EQ(platform::ToHostPath(u"D:\\inside", host), 0u);
    EXPECT_EQ(host, folder_ + "/inside");

    // Resetting deletes the saved profile defaults and every other section
    // except this computer's path mappings.
    resetAllSettings();
    // resetAllSettings changes the stored sections; this call resets the fields of the object in
    // memory.
    loaded.resetToDefaults();
    EXPECT_FALSE(platform::ProfileSectionExists(u"Profile Defaults"));
    EXPECT_FALSE(platform::ProfileSectionExists(u"MainWindow"));
    EXPECT_TRUE(platform::ProfileSectionExists(u"Drives"));
    EXPECT_TRUE(loaded.omittedFiles.empty());
    EXPECT_TRUE(loaded.destinations().empty());
    EXPECT_EQ(loaded.showBoth, 0);
    EXPECT_EQ(loaded.logColors[4], DefaultLogColor(4));
}

TEST_F(PreferencesTest, RecentDestinations) {
    bvPreferences preferences;
    preferences.destinationsMaximum = 3;
    // A path of only spaces is not remembered, and the result is nullptr.
    EXPECT_EQ(preferences.rememberDestination(u"   "), nullptr);
    preferences.rememberDestination(u"C:\\one");
    // Stored as C:\two: the drive letter is upper case, slashes become backslashes and trailing
    // separators go.
    preferences.rememberDestination(u"c:/two//");
    preferences.rememberDestination(u"\\\\server\\share\\three\\");
    EXPECT_EQ(Paths(preferences),
              (std::vector<std::u16string>{u"\\\\server\\share\\three", u"C:\\two", u"C:\\one"}));
    // A fourth drops the oldest.
    preferences.rememberDestination(u"C:\\four");
    EXPECT_EQ(Paths(preferences),
              (std::vector<std::u16string>{u"C:\\four", u"\\\\server\\share\\three", u"C:\\two"}));
    // One that is there already moves to the head, without a second entry.
    const bvRecentDestination* moved = preferences.rememberDestination(u"C:\\TWO");
    // The entry already there is returned, and it keeps its first spelling rather than the new
    // C:\TWO.
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->path, u"C:\\two");
    EXPECT_EQ(Paths(preferences),
              (std::vector<std::u16string>{u"C:\\two", u"C:\\four", u"\\\\server\\share\\three"}));

    // Found by path without regard to case, in any spelling of it.
    ASSERT_NE(preferences.findDestination(u"c:\\FOUR\\"), nullptr);
    // A path with no drive letter finds C:\four here.
    EXPECT_EQ(preferences.findDestination(u"/four")->path, u"C:\\four");
    EXPECT_EQ(preferences.findDestination(u"C:\\five"), nullptr);
    EXPECT_EQ(preferences.findDestination(u""), nullptr);

    // Roots of drives and shares are shown by name and can be found by it;
    // other folders are shown by their path.
    preferences.rememberDestination(u"\\\\srv\\docs");
    const bvRecentDestination* root = preferences.rememberDestination(u"C:\\");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->path, u"C:\\");
    // A drive root is shown by a name that ends with the drive in parentheses.
    EXPECT_TRUE(root->displayName.ends_with(u" (C:)"));
    EXPECT_EQ(preferences.findDestination(root->displayName), root);
    // A share root is found by the display name "docs on srv".
    EXPECT_EQ(preferences.findDestination(u"docs on srv")->path, u"\\\\srv\\docs");
    EXPECT_EQ(preferences.findDestination(u"C:\\four"), nullptr); // dropped by now
}
