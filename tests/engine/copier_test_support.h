// A run for the copy routines without an engine: options, settings and
// counters in plain fields, every reported event recorded, and answers
// given by a function of the event.
#pragma once

#include "engine/file_copier_routines.h"
#include "platform/find.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace copiertest {

// Totals for one counter, built up by Count across calls.
struct Counter {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
};

class FakeRun : public bvxCopierRun {
public:
    // Every event's number and message are recorded, even when no answer is given. The answer
    // function is asked only when it is set and askOverride is not 2; otherwise the answer is 0.
    // An answer of kAnswerCancelCopy also sets stopping, so IsStopping is true afterwards.
    std::uint32_t Report(const bvxCopierEvent& event) override {
        events.push_back(event.number);
        messages.push_back(event.message);
        if (answer && askOverride != 2) {
            const std::uint32_t given = answer(event);
            if (given == kAnswerCancelCopy) {
                stopping = true;
            }
            return given;
        }
        return 0;
    }
    // Returns the mode it replaces, so a caller can restore it.
    int SetAskOverride(int mode) override {
        const int previous = askOverride;
        askOverride = mode;
        return previous;
    }
    void SetAskModeIgnoreAll() override { ignoreAll = true; }
    bool KeepsRoutineEvents() const override { return keepsRoutineEvents; }
    bool Option(bvxCopierOption option) const override { return options.count(option) != 0; }
    bvxCopierSettings& Settings() override { return settings; }
    bvxDiskBuffer& DiskBuffer() override { return buffer; }
    // The map creates a zeroed Counter the first time a counter is used. onCount receives only
    // this call's bytes, not the running total.
    void Count(bvxCopyCounter counter, std::int64_t files, std::int64_t bytes) override {
        counters[counter].files += files;
        counters[counter].bytes += bytes;
        if (onCount) {
            onCount(counter, bytes);
        }
    }
    bool IsStopping() const override { return stopping; }
    // Stores the code and also sets stopping, so IsStopping reports true after a finish.
    void Finish(platform::ErrorCode code) override {
        finished = code;
        stopping = true;
    }
    // Only code 1223 is treated as fatal; every other code is not.
    bool IsFatalError(platform::ErrorCode code) const override { return code == 1223; }
    int Phase() const override { return phase; }
    void SetPhase(int value) override { phase = value; }
    // Every path gets type 2, which IsNtfsType accepts, so all targets look alike.
    int FileSystemTypeOf(std::u16string_view) override { return 2; }
    bool IsNtfsType(int type) const override { return type == 2; }
    // The two int arguments are ignored and the times are compared directly, so times 5 and 9 give
    // -1.
    int CompareFileTimes(platform::FileTime first, int, platform::FileTime second,
                         int) const override {
        return first < second ? -1 : (first > second ? 1 : 0);
    }
    void RecordHashedCopy(const bvxHashedCopy& copy) override {
        hashed.push_back({std::u16string(copy.targetPath), copy.size, copy.time, copy.hash});
    }

    // Counts the recorded events that have this number. For example, events {3, 5, 3} with text 3
    // give 2.
    int Count(int text) const {
        int n = 0;
        for (int e : events) {
            n += e == text ? 1 : 0;
        }
        return n;
    }

    std::vector<int> events;
    std::vector<std::u16string> messages;
    std::function<std::uint32_t(const bvxCopierEvent&)> answer;
    std::function<void(bvxCopyCounter, std::int64_t)> onCount;
    std::set<bvxCopierOption> options;
    // Like a log with every message kept: each event is recorded.
    bool keepsRoutineEvents = true;
    bvxCopierSettings settings;
    bvxDiskBuffer buffer;
    std::map<bvxCopyCounter, Counter> counters;
    bool stopping = false;
    bool ignoreAll = false;
    int askOverride = 0;
    int phase = 14;
    platform::ErrorCode finished = 0;
    struct Hashed {
        std::u16string targetPath;
        std::int64_t size = 0;
        platform::FileTime time = 0;
        platform::ContentHash hash;
    };
    std::vector<Hashed> hashed;
};

// An entry as a scan would describe it.
inline bvxCopyEntry EntryOf(const std::u16string& path) {
    bvxCopyEntry entry;
    entry.path = path;
    platform::FindData data;
    // The fields are filled only when GetFindData returns 0. Otherwise the entry keeps its type's
    // defaults apart from the path.
    if (platform::GetFindData(path, data) == 0) {
        entry.exists = true;
        entry.attributes = data.attributes;
        entry.size = data.size;
        entry.time = data.lastWriteTime;
        // Type 2 matches what FileSystemTypeOf reports.
        entry.fileSystemType = 2;
    }
    return entry;
}

} // namespace copiertest
