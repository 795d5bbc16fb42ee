#include "log/history/history.h"

#include "log/history/history_texts.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace {

constexpr char16_t kSection[] = u"MetaLog";
constexpr int kMaxSlots = 200;
constexpr int kMaxMaxDays = 365;
// The age bound allows a little more than whole days, so that an entry of
// exactly "MaxDays" days ago is still shown on that day.
constexpr std::int64_t kAgeSlackSeconds = 3600 + 60 + 1;

struct HistoryState {
    std::mutex mutex;
    // Held while listeners are called, so that a bvxMetaLog is never
    // destroyed while its listener runs on another thread.
    std::recursive_mutex notifying;
    std::map<int, bvxMetaLog::Listener> listeners;
    int nextListener = 1;
    bool consolidated = false;
    std::int64_t lastWrittenTime = 0;
    std::optional<int> maxEntries;
    std::optional<int> maxDays;
};

HistoryState& State() {
    static HistoryState state;
    return state;
}

std::int64_t Now() {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    platform::FileTimeToUnix(platform::CurrentFileTime(), seconds, nanoseconds);
    return seconds;
}

std::u16string SlotSection(int slot) {
    return platform::Sprintf(u"MetaLog-Entry-%03d", {slot});
}

void WriteSlot(const bvxMetaLogEntry& entry, int slot) {
    const std::u16string section = SlotSection(slot);
    platform::WriteProfileInt(section, u"TimeDate", static_cast<int>(entry.time));
    platform::WriteProfileInt(section, u"Level", entry.level);
    platform::WriteProfileString(section, u"Event", entry.event);
    platform::WriteProfileString(section, u"Profile", entry.profile);
    platform::WriteProfileString(section, u"LogFile", entry.logFile);
}

// Entries older than this are dropped: "MaxDays" (at least one) whole days
// and the slack.
std::int64_t OldestKeptTime(std::int64_t now) {
    const std::int64_t days = std::max(HistoryMaxDays(), 1);
    return now - (days * 86400 + kAgeSlackSeconds);
}

// Whether the store holds an entry that the limits no longer allow: one too
// old, or one outside the slots 1 to "MaxEntries" of the ring. Only the
// sections that exist are visited, and only their times read, through one
// open key: this runs at every recording.
bool HistoryNeedsTrimming() {
    constexpr std::u16string_view kPrefix = u"MetaLog-Entry-";
    platform::RegistryKey settings;
    std::vector<std::u16string> names;
    if (platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser,
                                    platform::ApplicationSettingsPath(), settings) != 0 ||
        settings.SubKeyNames(names) != 0) {
        return false;
    }
    const int maxEntries = HistoryMaxEntries();
    const std::int64_t oldest = OldestKeptTime(Now());
    for (const std::u16string& name : names) {
        const std::u16string_view view = name;
        if (view.size() != kPrefix.size() + 3 ||
            !platform::EqualsNoCase(view.substr(0, kPrefix.size()), kPrefix)) {
            continue;
        }
        int slot = 0;
        bool digits = true;
        for (const char16_t digit : view.substr(kPrefix.size())) {
            digits = digits && digit >= u'0' && digit <= u'9';
            slot = slot * 10 + (digit - u'0');
        }
        platform::RegistryKey section;
        std::uint32_t time = 0;
        // A slot without a time is empty, as LoadEntry reads it.
        if (!digits || settings.OpenSubKey(name, section) != 0 ||
            section.QueryDword(u"TimeDate", time) != 0 || time == 0) {
            continue;
        }
        if (slot < 1 || slot > maxEntries || static_cast<std::int64_t>(time) < oldest) {
            return true;
        }
    }
    return false;
}

void Notify(const bvxMetaLogEntry& entry) {
    std::lock_guard<std::recursive_mutex> calling(State().notifying);
    std::vector<bvxMetaLog::Listener> listeners;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        for (const auto& [id, listener] : State().listeners) {
            if (listener) {
                listeners.push_back(listener);
            }
        }
    }
    for (const bvxMetaLog::Listener& listener : listeners) {
        listener(entry);
    }
}

} // namespace

std::u16string HistoryEventText(int eventText) {
    using namespace history_texts;
    switch (eventText) {
    case kHistoryProfileCreated:
        return kTextProfileCreated;
    case kHistoryProfileSaved:
        return kTextProfileSaved;
    case kHistoryBackupStarted:
        return kTextBackupStarted;
    case kHistoryRestoreStarted:
        return kTextRestoreStarted;
    case kHistoryCommandLineStarted:
        return kTextCommandLineStarted;
    case kHistoryLogNotOpened:
        return kTextLogNotOpened;
    case kHistoryReportStarted:
        return kTextReportStarted;
    case kHistoryScrubStarted:
        return kTextScrubStarted;
    case kHistoryStoppedByUser:
        return kTextStoppedByUserRequest;
    case kHistoryStoppedByError:
        return kTextStoppedByError;
    case kHistoryTaskFinished:
        return kTextTaskFinished;
    case kHistoryParameterError:
        return kTextParameterError;
    case kHistoryAlternateLog:
        return kTextAlternateLog;
    case kHistoryTaskRefused:
        return kTextTaskRefused;
    default:
        return kTextUnknownEvent;
    }
}

void SetHistoryLimits(int maxEntries, int maxDays) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().maxEntries = maxEntries;
    State().maxDays = maxDays;
}

int HistoryMaxEntries() {
    std::optional<int> pushed;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        pushed = State().maxEntries;
    }
    const int value = pushed ? *pushed : platform::GetProfileInt(kSection, u"MaxEntries", 20);
    // Slots above 200 would never be read back.
    return std::clamp(value, 0, kMaxSlots);
}

int HistoryMaxDays() {
    std::optional<int> pushed;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        pushed = State().maxDays;
    }
    const int value = pushed ? *pushed : platform::GetProfileInt(kSection, u"MaxDays", 31);
    return std::clamp(value, 0, kMaxMaxDays);
}

void RecordHistoryEvent(std::int32_t level, int eventText, std::u16string_view profile,
                        std::u16string_view logFile) {
    bvxMetaLogEntry entry;
    entry.time = Now();
    entry.level = level;
    entry.event = HistoryEventText(eventText);
    entry.profile = std::u16string(profile);
    entry.logFile = std::u16string(logFile);
    {
        // Reading "LastSaved" and writing the slot after it is one step for
        // every process and thread, so no two recordings take the same slot.
        platform::RegistryTransaction transaction(platform::RegistryRoot::CurrentUser);
        int slot = platform::GetProfileInt(kSection, u"LastSaved", 0) + 1;
        if (slot > HistoryMaxEntries() || slot < 1) {
            slot = 1;
        }
        bvxMetaLog::SaveEntry(entry, slot);
        platform::WriteProfileInt(kSection, u"LastSaved", slot);
        // The limits hold for those who never open the history window too
        // (runs from the command line or the scheduler). The ring is small,
        // and it is only rewritten when something must go.
        if (HistoryNeedsTrimming()) {
            bvxMetaLog::ConsolidateHistory();
        }
        transaction.Commit();
    }
    Notify(entry);
}

void RecordProfileSave(std::u16string_view profilePath, bool firstSave) {
    RecordHistoryEvent(kHistoryInformation,
                       firstSave ? kHistoryProfileCreated : kHistoryProfileSaved, profilePath);
}

bvxMetaLog::bvxMetaLog(Listener listener) {
    bool consolidate = false;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        id_ = State().nextListener++;
        State().listeners[id_] = std::move(listener);
        consolidate = !State().consolidated;
        State().consolidated = true;
    }
    if (consolidate) {
        ConsolidateHistory();
    }
}

bvxMetaLog::~bvxMetaLog() {
    std::lock_guard<std::recursive_mutex> calling(State().notifying);
    std::lock_guard<std::mutex> lock(State().mutex);
    State().listeners.erase(id_);
}

void bvxMetaLog::ConsolidateHistory() {
    platform::RegistryTransaction transaction(platform::RegistryRoot::CurrentUser);
    std::vector<bvxMetaLogEntry> entries;
    for (int slot = 0; slot <= kMaxSlots; ++slot) {
        bvxMetaLogEntry entry;
        if (LoadEntry(entry, slot)) {
            entries.push_back(std::move(entry));
        }
    }
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const bvxMetaLogEntry& a, const bvxMetaLogEntry& b) { return a.time < b.time; });
    const std::size_t keep = static_cast<std::size_t>(HistoryMaxEntries());
    if (entries.size() > keep) {
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - keep));
    }
    const std::int64_t oldest = OldestKeptTime(Now());
    const auto young = std::find_if(entries.begin(), entries.end(),
                                    [&](const bvxMetaLogEntry& e) { return e.time >= oldest; });
    entries.erase(entries.begin(), young);

    int slot = 0;
    for (const bvxMetaLogEntry& entry : entries) {
        WriteSlot(entry, ++slot);
    }
    platform::WriteProfileInt(kSection, u"LastSaved", slot);
    // Slot 0 is never written, but an entry found there has just been moved.
    platform::DeleteProfileSection(SlotSection(0));
    for (int higher = slot + 1; higher <= kMaxSlots; ++higher) {
        platform::DeleteProfileSection(SlotSection(higher));
    }
    transaction.Commit();
}

void bvxMetaLog::LoadHistory(std::vector<bvxMetaLogEntry>& entries) {
    entries.clear();
    const int maxEntries = HistoryMaxEntries();
    for (int slot = 1; slot <= maxEntries; ++slot) {
        bvxMetaLogEntry entry;
        if (LoadEntry(entry, slot)) {
            entries.push_back(std::move(entry));
        }
    }
}

void bvxMetaLog::SaveEntry(bvxMetaLogEntry& entry, int slot) {
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        entry.time = std::max<std::int64_t>(entry.time, 1);
        // Later than anything written before, so that entries of one process
        // stay unique and in order even when several fall in one second.
        if (entry.time <= State().lastWrittenTime) {
            entry.time = State().lastWrittenTime + 1;
        }
        State().lastWrittenTime = entry.time;
    }
    WriteSlot(entry, slot);
}

bool bvxMetaLog::LoadEntry(bvxMetaLogEntry& entry, int slot) {
    const std::u16string section = SlotSection(slot);
    const int time = platform::GetProfileInt(section, u"TimeDate", 0);
    if (time == 0) {
        return false;
    }
    entry.time = static_cast<std::uint32_t>(time);
    entry.level = platform::GetProfileInt(section, u"Level", 0);
    entry.event = platform::GetProfileString(section, u"Event");
    entry.profile = platform::GetProfileString(section, u"Profile");
    entry.logFile = platform::GetProfileString(section, u"LogFile");
    if (entry.event.empty()) {
        entry.event = history_texts::kTextUnknownEvent;
    }
    return true;
}
