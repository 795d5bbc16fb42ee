// The log viewer's reader: a worker thread that reads a log file record by
// record into a compact store while the window shows the rows read so far.
//
// A record costs the store a fixed 48 bytes plus its three texts as host
// bytes in 1 MiB chunks, so a log of a million records stays far below
// 300 bytes a record, and no growing array ever holds the texts twice.
// Nothing here knows about windows: the view is told through a callback that
// it hands over to its own thread.
#pragma once

#include "engine/thread.h"
#include "log/log_file.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One record as the viewer keeps it.
struct bvLogViewRecord {
    platform::FileTime time = 0;
    platform::FileTime sourceTime = 0;
    platform::FileTime targetTime = 0;
    std::uint32_t chunk = 0;  // the text chunk holding the three texts
    std::uint32_t offset = 0; // where they start in it
    std::uint32_t messageBytes = 0;
    std::uint32_t sourceBytes = 0;
    std::uint32_t targetBytes = 0;
    std::uint8_t level = 0;
    std::uint8_t type = 0;
    std::uint8_t mark = 0; // set on the selected records while they are sorted
};

// The records of one load, guarded by a recursive lock: the view takes it for
// a row, a sort, a search, a copy and a poll, and may nest them.
class bvxLogViewWorkerData {
public:
    std::recursive_mutex lock;

    void Clear();
    void Reserve(std::size_t records);
    void Append(const bvxLogEntry& entry);
    // Lets the store give back what a load reserved and did not use.
    void Trim();
    std::size_t Count() const { return records_.size(); }
    bvLogViewRecord& Record(std::size_t index) { return records_[index]; }
    std::vector<bvLogViewRecord>& Records() { return records_; }

    std::u16string Message(const bvLogViewRecord& record) const;
    std::u16string SourcePath(const bvLogViewRecord& record) const;
    std::u16string TargetPath(const bvLogViewRecord& record) const;
    // The texts as the store keeps them (host bytes), for comparisons.
    std::string_view MessageBytes(const bvLogViewRecord& record) const;
    std::string_view SourceBytes(const bvLogViewRecord& record) const;
    std::string_view TargetBytes(const bvLogViewRecord& record) const;
    std::size_t MemoryUsed() const;

private:
    std::vector<bvLogViewRecord> records_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::uint32_t> chunkSizes_;
    std::uint32_t chunkFill_ = 0;
};

class bvxLogViewWorker : public bvThread {
public:
    static constexpr std::uint32_t kLoadMessage = 1414;
    static constexpr std::uint32_t kClearMessage = 1416;
    static constexpr std::uint32_t kSortMessage = 1417;
    enum Busy { Idle = 0, Loading = 1, Clearing = 2, Sorting = 3 };
    // An order of the records: the column and whether it ascends.
    using Order = std::pair<int, bool>;
    // <0, 0, >0 as the first record comes before the second by a column.
    using Compare = std::function<int(const bvLogViewRecord&, const bvLogViewRecord&)>;

    // Called on the worker's thread when rows have arrived: after the first
    // hundred, then at most every 100 ms, and at the end of a load.
    using RowsArrived = std::function<void()>;
    explicit bvxLogViewWorker(RowsArrived rowsArrived);
    ~bvxLogViewWorker() override;

    // Refused (false) while the worker is busy.
    bool Load(std::u16string_view path, bool errorsOnly);
    bool Clear();
    // Puts the records, which stand in the order from, in the order wanted,
    // on the worker's thread; the window keeps reading them in their old
    // order meanwhile, and the records change places in one step under the
    // store's lock. done is called on the worker's thread when the sort was
    // applied or given up (a stop, a clear).
    bool Sort(Order wanted, Order from, Compare compare, std::function<void()> done);
    // What the last sort did: whether it was applied, the order it gave, and
    // for each record's place before it the place after it.
    bool sortApplied = false;
    Order sortedOrder{0, true};
    std::vector<std::uint32_t> sortMoves;
    // Ends a sort under way without applying it (stopRequested ends a load).
    std::atomic<bool> sortStopRequested{false};
    // Tests: called on the worker's thread just before a sort is applied.
    inline static std::function<void(bvxLogViewWorker&)> beforeSortApplied;

    std::atomic<int> busy{Idle};
    std::atomic<bool> loaded{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> errorsOnly{false};
    std::atomic<std::uint32_t> recordsRead{0};
    std::atomic<std::uint32_t> recordsTotal{0};
    std::atomic<platform::ErrorCode> error{0};
    // Of the file as the last load opened it.
    std::atomic<std::int64_t> fileSize{0};
    std::atomic<platform::FileTime> lastWriteTime{0};

    bvxLogViewWorkerData data;

protected:
    void OnThreadMessage(const bvThreadMessage& message) override;

private:
    void ReadLog();
    void SortRecords();

    RowsArrived rowsArrived_;
    std::mutex pathLock_;
    std::u16string path_;
    Order sortWanted_{0, true};
    Order sortFrom_{0, true};
    Compare sortCompare_;
    std::function<void()> sortDone_;
};

// The file's size and last-write time now, to tell whether it changed since
// it was loaded. False when it cannot be read.
bool LogFileStamp(std::u16string_view path, std::int64_t& size, platform::FileTime& lastWrite);
