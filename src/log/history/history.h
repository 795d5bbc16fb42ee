// The history: a short record, kept in the settings, of what the program was
// asked to do (profiles created and saved, runs started and how they ended,
// trouble with log files).
//
// It is a library of its own beside the log, below the profiles, so that
// every layer that has something to record (profile saving, the log writer,
// the engine) can reach it; it uses the platform's settings store only.
// Entries are slots of a ring in the sections "MetaLog-Entry-%03d"; "MetaLog" /
// "LastSaved" names the slot written last. Each recording and each
// consolidation is one settings transaction, so runs and windows of several
// processes recording at once never overwrite each other's entries.
// Failures to write are not reported: the history never stops the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct bvxMetaLogEntry {
    std::int64_t time = 0;  // seconds since 1970
    std::int32_t level = 0; // 0 Information, 1 Warning, 2 Error
    std::u16string event;
    std::u16string profile; // the profile's name or path, or the run's parameters
    std::u16string logFile; // the log file, the report file, or a detail text
};

// The levels an entry takes.
inline constexpr std::int32_t kHistoryInformation = 0;
inline constexpr std::int32_t kHistoryWarning = 1;
inline constexpr std::int32_t kHistoryError = 2;

// The events' text numbers.
inline constexpr int kHistoryProfileCreated = 2465;
inline constexpr int kHistoryProfileSaved = 2466;
inline constexpr int kHistoryBackupStarted = 2467;
inline constexpr int kHistoryRestoreStarted = 2468;
inline constexpr int kHistoryCommandLineStarted = 2469;
inline constexpr int kHistoryLogNotOpened = 2471;
inline constexpr int kHistoryUnknownEvent = 2472;
inline constexpr int kHistoryReportStarted = 2473;
inline constexpr int kHistoryStoppedByUser = 2474;
inline constexpr int kHistoryStoppedByError = 2475;
inline constexpr int kHistoryTaskFinished = 2476;
inline constexpr int kHistoryParameterError = 2477;
inline constexpr int kHistoryAlternateLog = 2478;
inline constexpr int kHistoryScrubStarted = 2965;
// A scheduled task that was not started (or not created): another user can
// change its profile.
inline constexpr int kHistoryTaskRefused = 2470;

// The text of an event number; "< Unknown Event >" for 0 and numbers that
// are not events.
std::u16string HistoryEventText(int eventText);

// Records one entry: now, the level, the event's text, the profile and the
// log file (may be empty). Then every open bvxMetaLog's listener hears of it,
// on the recording thread (a window hands it over to its own thread).
void RecordHistoryEvent(std::int32_t level, int eventText, std::u16string_view profile,
                        std::u16string_view logFile = {});

// What saving a profile records: "Profile created." the first time a profile
// is saved, "Profile modified and saved." after that, with its path.
void RecordProfileSave(std::u16string_view profilePath, bool firstSave);

// The limits come from the settings ("MetaLog" / "MaxEntries", default 20,
// and "MaxDays", default 31) unless the preferences have handed theirs down.
void SetHistoryLimits(int maxEntries, int maxDays);
int HistoryMaxEntries();
int HistoryMaxDays();

// The store and the link from it to an open history window.
class bvxMetaLog {
public:
    using Listener = std::function<void(const bvxMetaLogEntry&)>;

    // Enters the listener (may be empty) in the list of those told about new
    // entries; consolidates the store the first time one is made in this
    // process. The destructor waits for a listener call in progress, so a
    // listener must hand the entry over (post it), never wait for the thread
    // that destroys its bvxMetaLog.
    explicit bvxMetaLog(Listener listener = {});
    ~bvxMetaLog();
    bvxMetaLog(const bvxMetaLog&) = delete;
    bvxMetaLog& operator=(const bvxMetaLog&) = delete;

    // Sorts the entries by time, keeps the newest "MaxEntries" (0 to 200)
    // that are not older than "MaxDays" (1 to 365) days, writes them to slots
    // 1, 2, ... (oldest first) and deletes every higher slot.
    static void ConsolidateHistory();
    // The entries of slots 1 to "MaxEntries", in slot order.
    static void LoadHistory(std::vector<bvxMetaLogEntry>& entries);
    // Writes one entry's section; the time is made at least 1 and later than
    // any this process wrote before.
    static void SaveEntry(bvxMetaLogEntry& entry, int slot);
    // False when the slot's section is missing or its time is 0.
    static bool LoadEntry(bvxMetaLogEntry& entry, int slot);

private:
    int id_ = 0;
};
