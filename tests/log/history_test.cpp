/*
 * Tests the history log, which is kept in profile sections named MetaLog-Entry-NNN plus a MetaLog
 * section. Its LastSaved value is expected to name the slot of the newest entry. The fixture
 * points BREVANOLITH_HOME at a fresh temporary folder for each test, so the store starts empty,
 * and TearDown restores the limits of 20 entries and 31 days before removing the folder. Tests
 * record events, read them back through LoadHistory or LoadEntry, and check ring order, trimming
 * by age and count, consolidation, listener calls and two forked processes recording at once.
 */
#include "log/history/history.h"
#include "platform/format.h"
#include "platform/registry/registry.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class MetaLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/bv-history-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv("BREVANOLITH_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        // The limits are reset so that a test which lowered them does not leave them lowered for
        // the next test.
        SetHistoryLimits(20, 31);
        ::unsetenv("BREVANOLITH_HOME");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

// Profiles keeps the order LoadHistory returns, which the tests compare against slot order.
std::vector<std::u16string> Profiles() {
    std::vector<bvxMetaLogEntry> entries;
    bvxMetaLog::LoadHistory(entries);
    std::vector<std::u16string> profiles;
    for (const bvxMetaLogEntry& entry : entries) {
        profiles.push_back(entry.profile);
    }
    return profiles;
}

std::u16string Name(int i) {
    return platform::Sprintf(u"p%d", {i});
}

} // namespace

TEST_F(MetaLogTest, RecordingFillsTheRingAndTellsListeners) {
    SetHistoryLimits(20, 31);
    std::vector<bvxMetaLogEntry> heard;
    bvxMetaLog log([&](const bvxMetaLogEntry& entry) { heard.push_back(entry); });
    // Recordings 1 to 20 fill slots 1 to 20, then 21 to 25 wrap into slots 1 to 5. Read in slot
    // order, that gives p21 to p25 followed by p6 to p20, with LastSaved at 5.
    for (int i = 1; i <= 25; ++i) {
        RecordHistoryEvent(kHistoryWarning, kHistoryBackupStarted, Name(i), u"C:\\log.bul");
    }
    // Slots 1 to 5 hold the five newest, 6 to 20 the older ones.
    const std::vector<std::u16string> profiles = Profiles();
    ASSERT_EQ(profiles.size(), 20u);
    EXPECT_EQ(profiles[0], u"p21");
    EXPECT_EQ(profiles[4], u"p25");
    EXPECT_EQ(profiles[5], u"p6");
    EXPECT_EQ(platform::GetProfileInt(u"MetaLog", u"LastSaved", 0), 5);

    // The listener hears every recording, including the five that overwrote older slots.
    ASSERT_EQ(heard.size(), 25u);
    EXPECT_EQ(heard[0].event, u"Backup from profile started.");
    EXPECT_EQ(heard[0].level, kHistoryWarning);
    EXPECT_EQ(heard[0].logFile, u"C:\\log.bul");
    // Times within one second are made one second apart.
    EXPECT_EQ(heard[1].time, heard[0].time + 1);

    // An unknown event number yields a placeholder text instead of failing.
    EXPECT_EQ(HistoryEventText(0), u"< Unknown Event >");
    EXPECT_EQ(HistoryEventText(2477), u"Error in parameters.");

    bvxMetaLogEntry entry;
    // Slot 1 holds the 21st recording, heard[20]; slot 21 lies beyond the limit of 20 and loads
    // nothing.
    ASSERT_TRUE(bvxMetaLog::LoadEntry(entry, 1));
    EXPECT_EQ(entry.time, heard[20].time);
    EXPECT_FALSE(bvxMetaLog::LoadEntry(entry, 21));

    // Lowering the limit keeps the five newest in slots 1 to 5.
    SetHistoryLimits(5, 31);
    bvxMetaLog::ConsolidateHistory();
    EXPECT_EQ(Profiles(), (std::vector<std::u16string>{u"p21", u"p22", u"p23", u"p24", u"p25"}));
    // Slots above the new limit of 5 are deleted from the store, not just hidden.
    EXPECT_FALSE(platform::ProfileSectionExists(u"MetaLog-Entry-006"));
    EXPECT_EQ(platform::GetProfileInt(u"MetaLog", u"LastSaved", 0), 5);

    // With no entries kept, the history is empty.
    SetHistoryLimits(0, 31);
    bvxMetaLog::ConsolidateHistory();
    EXPECT_TRUE(Profiles().empty());
    EXPECT_FALSE(platform::ProfileSectionExists(u"MetaLog-Entry-001"));

    // true records a new profile and false a modified one, and the profile path is passed through
    // to the entry.
    RecordProfileSave(u"C:\\new.bu", true);
    RecordProfileSave(u"C:\\new.bu", false);
    ASSERT_EQ(heard.size(), 27u);
    EXPECT_EQ(heard[25].event, u"Profile created.");
    EXPECT_EQ(heard[26].event, u"Profile modified and saved.");
    EXPECT_EQ(heard[26].profile, u"C:\\new.bu");
}

TEST_F(MetaLogTest, ConsolidationDropsOldEntriesAndSortsByTime) {
    const std::int64_t now = std::time(nullptr);
    struct Stored {
        int slot;
        std::int64_t age; // seconds before now
        const char16_t* profile;
    };
    // The slots are unordered and include 0 and 150, outside the usual 1 to 20. Consolidation must
    // therefore both move entries and sort them.
    const std::vector<Stored> stored = {
        {7, 40 * 86400, u"forty days"}, {3, 2 * 86400, u"two days"},
        {0, 3600, u"an hour, slot 0"},  {9, 12 * 3600, u"half a day"},
        {150, 10 * 86400, u"ten days"},
    };
    auto store = [&] {
        for (const Stored& s : stored) {
            bvxMetaLogEntry entry;
            entry.time = now - s.age;
            entry.profile = s.profile;
            entry.event = u"e";
            const std::u16string section = platform::Sprintf(u"MetaLog-Entry-%03d", {s.slot});
            // The time is stored as an int of seconds in TimeDate, the key consolidation reads
            // back.
            platform::WriteProfileInt(section, u"TimeDate", static_cast<int>(entry.time));
            platform::WriteProfileString(section, u"Profile", entry.profile);
        }
    };
    store();
    SetHistoryLimits(200, 31);
    bvxMetaLog::ConsolidateHistory();
    // With a 31-day limit, only the forty-day entry is dropped; the rest land oldest first, and
    // slots 0 and 150 are emptied.
    EXPECT_EQ(Profiles(), (std::vector<std::u16string>{u"ten days", u"two days", u"half a day",
                                                       u"an hour, slot 0"}));
    EXPECT_FALSE(platform::ProfileSectionExists(u"MetaLog-Entry-000"));
    EXPECT_FALSE(platform::ProfileSectionExists(u"MetaLog-Entry-150"));

    // "MaxDays" 0 counts as one day.
    platform::DeleteAllProfileSections();
    store();
    // A MaxDays of 0 acts as one day, so the ten-day and two-day entries go as well.
    SetHistoryLimits(200, 0);
    bvxMetaLog::ConsolidateHistory();
    EXPECT_EQ(Profiles(), (std::vector<std::u16string>{u"half a day", u"an hour, slot 0"}));
}

// A user who never opens the history window still has its limits kept: each
// recording drops what is too old or beyond the number of entries.
TEST_F(MetaLogTest, RecordingTrimsByAgeAndCount) {
    const std::int64_t now = std::time(nullptr);
    const struct {
        const char* name;
        int maxEntries;
        std::vector<std::int64_t> ages; // days before now, in slots 1, 2, ...
        std::vector<std::u16string> kept;
    } cases[] = {
        {"older than MaxDays", 20, {400, 2}, {u"2 days", u"new"}},
        {"slots beyond MaxEntries", 3, {5, 4, 3, 2, 1}, {u"2 days", u"1 days", u"new"}},
        {"nothing to trim", 20, {3, 2}, {u"3 days", u"2 days", u"new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeleteAllProfileSections();
        int slot = 0;
        for (const std::int64_t age : c.ages) {
            const std::u16string section = platform::Sprintf(u"MetaLog-Entry-%03d", {++slot});
            platform::WriteProfileInt(section, u"TimeDate", static_cast<int>(now - age * 86400));
            platform::WriteProfileString(section, u"Profile",
                                         platform::Sprintf(u"%d days", {static_cast<int>(age)}));
        }
        // LastSaved is set as a run of recordings would have left it, never above the entry limit.
        platform::WriteProfileInt(u"MetaLog", u"LastSaved", std::min(slot, c.maxEntries));
        SetHistoryLimits(c.maxEntries, 31);
        RecordHistoryEvent(kHistoryInformation, kHistoryTaskFinished, u"new");
        std::vector<bvxMetaLogEntry> entries;
        // Slots 0 to 200 are read directly rather than through LoadHistory, so any section left
        // behind is counted; sorting by time then removes the dependence on slot order.
        for (int i = 0; i <= 200; ++i) {
            bvxMetaLogEntry entry;
            if (bvxMetaLog::LoadEntry(entry, i)) {
                entries.push_back(entry);
            }
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
        std::vector<std::u16string> kept;
        for (const bvxMetaLogEntry& entry : entries) {
            kept.push_back(entry.profile);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

// Two processes recording at once keep every entry: no slot is taken twice.
TEST_F(MetaLogTest, TwoProcessesRecordingKeepEverything) {
    constexpr int kEach = 100;
    SetHistoryLimits(200, 31);
    bvxMetaLog log; // the parent has consolidated and holds the store open
    pid_t children[2];
    // Both start at the same moment, so that their recordings interleave.
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (int child = 0; child < 2; ++child) {
        // Each child records 100 events and leaves through _exit, skipping the test framework's
        // exit handling in the copy of the process.
        children[child] = ::fork();
        if (children[child] == 0) {
            std::this_thread::sleep_until(start);
            for (int i = 0; i < kEach; ++i) {
                RecordHistoryEvent(kHistoryInformation, kHistoryTaskFinished,
                                   platform::Sprintf(u"child%d-%d", {child, i}));
            }
            ::_exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::u16string> profiles = Profiles();
    // All 200 profile names differ, so a set of size 200 proves that no entry overwrote another.
    EXPECT_EQ(std::set<std::u16string>(profiles.begin(), profiles.end()).size(), 2u * kEach);
    EXPECT_EQ(platform::GetProfileInt(u"MetaLog", u"LastSaved", 0), 2 * kEach);
}

// The history holds exactly its number of entries, the newest, whether it
// was just recorded into, consolidated, or its limit was lowered since.
TEST_F(MetaLogTest, TheHistoryHoldsExactlyItsNumberOfEntries) {
    const struct {
        int limit;
        // With a limit of 500, only 200 entries are held, so the store caps the limit at 200.
        int held; // what the limit allows
    } cases[] = {{1, 1}, {5, 5}, {500, 200}};
    // Every entry in the store, wherever the ring put it.
    auto stored = [] {
        std::set<std::u16string> profiles;
        // Slots up to 1000 are scanned so that entries left outside the ring's limit would still
        // be found.
        for (int slot = 0; slot <= 1000; ++slot) {
            bvxMetaLogEntry entry;
            if (bvxMetaLog::LoadEntry(entry, slot)) {
                profiles.insert(entry.profile);
            }
        }
        return profiles;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        platform::DeleteAllProfileSections();
        SetHistoryLimits(c.limit, 31);
        // Three more recordings than the ring holds force it to wrap.
        const int recorded = c.held + 3;
        for (int i = 1; i <= recorded; ++i) {
            RecordHistoryEvent(kHistoryInformation, kHistoryTaskFinished, Name(i));
        }
        std::set<std::u16string> newest;
        for (int i = recorded - c.held + 1; i <= recorded; ++i) {
            newest.insert(Name(i));
        }
        const std::vector<std::u16string> shown = Profiles();
        EXPECT_EQ(std::set<std::u16string>(shown.begin(), shown.end()), newest);
        EXPECT_EQ(shown.size(), newest.size());
        EXPECT_EQ(stored(), newest);
        bvxMetaLog::ConsolidateHistory();
        EXPECT_EQ(Profiles().size(), newest.size());
        EXPECT_EQ(stored(), newest);

        // A lower limit holds at once, before anything is consolidated.
        SetHistoryLimits(c.held - 1, 31);
        EXPECT_EQ(Profiles().size(), static_cast<std::size_t>(c.held - 1));
        RecordHistoryEvent(kHistoryInformation, kHistoryTaskFinished, u"last");
        EXPECT_EQ(stored().size(), static_cast<std::size_t>(c.held - 1));
        EXPECT_EQ(Profiles().size(), static_cast<std::size_t>(c.held - 1));
    }
}
