// The user's general preferences: held in memory, loaded from the settings at
// start-up and saved at exit.
//
// Layers below the application cannot reach this object, so the values they
// need are handed down whenever the preferences are loaded or changed
// (applyToLowerLayers): the omitted paths to fs/omitted_paths.h, the
// local-time choice to the formatting (fs/formatting.h), the history limits
// to log/history/history.h, and the "Drives" and "Shares" sections to the
// platform's path mapping. Everything else is read here by the application
// and the windows.
//
// Settings layout (below the application's key, see platform/registry/registry.h):
//   "Drives"  entry = drive letter ("D"), value = host folder ("/mnt/data")
//   "Shares"  entry = "\\server\share", value = host folder of its mount
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A target folder used before, for the recent-destination list.
struct bvRecentDestination {
    std::u16string path;
    // Shown instead of the path for drive and share roots; empty otherwise.
    std::u16string displayName;
    int iconIndex = -1; // the shell's icon, filled in by the windows
};

class bvPreferences {
public:
    static constexpr int kLogColorCount = 7;
    static constexpr int kMaxRecentFiles = 32;

    bvPreferences();

    // Every entry of the settings, each read with the current value as its
    // default; then the values are handed down.
    void load();
    // Every entry but "HelpFile".
    void save() const;
    // Only the "Drives" and "Shares" sections, at once: runs started by the
    // scheduler are other processes and must see a changed mapping.
    void saveMappings() const;
    // The built-in defaults; no omitted paths, no recent destinations.
    void resetToDefaults();
    // Hands the values that lower layers read down to them.
    void applyToLowerLayers() const;

    // The first recent destination whose path or display name equals the text
    // (taken as a path when it is one) without regard to case; none for empty.
    const bvRecentDestination* findDestination(std::u16string_view text) const;
    // Puts the path at the head of the list (moving it when it is there
    // already) and drops the oldest beyond "Maximum"; none for an empty path.
    const bvRecentDestination* rememberDestination(std::u16string_view path);
    const std::list<bvRecentDestination>& destinations() const { return destinations_; }

    // The dialog's General page stores at most 32 recent files.
    void setRecentFilesMaximum(int maximum);
    // The History page bounds its numbers to 0..200 and 0..365.
    void setHistoryLimits(int maxEntries, int maxDays);

    // "General"
    int showSplash = 0;
    int ignoreBadDLLs = 0;
    std::u16string helpFile;
    // "RecentFiles"
    int recentFilesMaximum = 16;
    // "MainWindow"
    int showDetails = 1;
    int showSummary = 0;
    int showBoth = 0;
    int showTreeLines = 1;
    int showTreeBoxes = 1;
    int localFileTime = 1;
    // "Scheduler"
    std::u16string schedulerLastPath;
    int schedulerLastMode = 1;
    // "Destinations"
    int destinationsMaximum = 16;
    // "OmittedFiles": the user's omitted paths.
    std::vector<std::u16string> omittedFiles;
    // "LogColors": 0x00BBGGRR for information, error, warning, new, matching,
    // updated and deleted.
    std::array<std::uint32_t, kLogColorCount> logColors{};
    // "MetaLog"
    int metaLogMaxEntries = 20;
    int metaLogMaxDays = 31;
    int warnBeforeRestore = 1;
    int warnBeforeMajorDelete = 1;
    int warnOpenFileNetworkCopy = 1;
    std::u16string lastDefaultSetting;
    // "Drives" and "Shares": (letter or \\server\share, host folder).
    std::vector<std::pair<std::u16string, std::u16string>> drives;
    std::vector<std::pair<std::u16string, std::u16string>> shares;

private:
    std::list<bvRecentDestination> destinations_;
};

// The process's preferences.
bvPreferences& thePreferences();

// The built-in log colours and their names' texts.
std::uint32_t DefaultLogColor(int index);
std::u16string LogColorName(int index);

// The program's file version, "%d.%02d.%04d.%d".
std::u16string ProgramFileVersionText();

// Opens the user's settings store, as the start-up does before anything reads
// the settings: a damaged store is kept aside and a fresh one made (see
// SettingsRecoveryNotices). A store that cannot be opened at all is an
// error, with its message for the user: nothing may run without settings
// and then lose what it would have recorded. So is a settings folder that
// another user owns or can change (the message names it).
// fails: 5 (such a folder), the store's error (1011, 1015, ...)
std::uint32_t OpenSettingsStore(std::u16string& message);

// One line for each damaged settings store kept aside since the program
// started, to tell the user once: on standard error for a terminal command,
// in a message box where windows are shown. A run says it in a warning entry
// of its log instead, which a run on the terminal also prints unless it is
// invisible.
std::vector<std::u16string> SettingsRecoveryNotices();
// Puts them on standard error, one line each.
void PrintSettingsRecoveryNotices();

// Deletes every section below the application's key (the saved profile
// defaults, recent lists, placements, history), except the path mappings
// "Drives" and "Shares", which are this computer's set-up rather than
// preferences.
void resetAllSettings();
