/*
 * Reads a log file on a worker thread into a compact in-memory store, and sorts that store there
 * on request. Each record is a fixed-size entry in one vector. Its message, source and target
 * texts sit back to back in large byte chunks, and the record points into them by chunk index and
 * offset. Load, Clear and Sort each claim the worker by moving busy from Idle to their own state,
 * then post a message. OnThreadMessage runs the job on the worker thread and sets busy back to
 * Idle. The window reads the store under its recursive lock; the reader releases that lock now and
 * then and calls rowsArrived_ so the rows can be drawn.
 */
#include "ui/log_view_worker.h"

#include "platform/file.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <numeric>

namespace {

// Each text chunk holds at least this many bytes; an entry whose texts are larger gets a chunk of
// exactly its own size.
constexpr std::uint32_t kChunkBytes = 1u << 20;
// Records with invalid data are skipped; this many end the load.
constexpr int kInvalidRecordsEnd = 10;
constexpr platform::ErrorCode kInvalidData = 13;
constexpr platform::ErrorCode kEndOfFile = 38;
constexpr std::uint32_t kFirstRows = 100;
constexpr auto kRowsInterval = std::chrono::milliseconds(100);
// Records appended under one taking of the lock: the view's rows wait for
// the lock at most this long.
constexpr int kRecordsPerLock = 256;

} // namespace

// Swapping with an empty vector frees the record array's memory, which clear alone would keep.
void bvxLogViewWorkerData::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::vector<bvLogViewRecord>().swap(records_);
    chunks_.clear();
    chunkSizes_.clear();
    chunkFill_ = 0;
}

void bvxLogViewWorkerData::Reserve(std::size_t records) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    records_.reserve(records);
}

void bvxLogViewWorkerData::Append(const bvxLogEntry& entry) {
    // The texts are converted before the lock is taken, so the window waits only for the copy.
    const std::string message = platform::TextToHost(entry.message);
    const std::string source = platform::TextToHost(entry.sourcePath);
    const std::string target = platform::TextToHost(entry.targetPath);
    const std::size_t need = message.size() + source.size() + target.size();
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A new chunk starts when the current one cannot hold all three texts. For example, with
    // 1048000 bytes filled and 1000 needed, 1049000 exceeds 1048576, so the record goes to a fresh
    // chunk and the last 576 bytes stay unused. A record's texts are never split across chunks,
    // which the accessors below rely on.
    if (chunks_.empty() || chunkFill_ + need > chunkSizes_.back()) {
        const std::uint32_t size =
            std::max<std::uint32_t>(kChunkBytes, static_cast<std::uint32_t>(need));
        chunks_.push_back(std::make_unique<char[]>(size));
        chunkSizes_.push_back(size);
        chunkFill_ = 0;
    }
    bvLogViewRecord record;
    record.time = entry.time;
    record.sourceTime = entry.sourceTime;
    record.targetTime = entry.targetTime;
    record.level = static_cast<std::uint8_t>(entry.level);
    record.type = static_cast<std::uint8_t>(entry.type);
    record.chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
    record.offset = chunkFill_;
    record.messageBytes = static_cast<std::uint32_t>(message.size());
    record.sourceBytes = static_cast<std::uint32_t>(source.size());
    record.targetBytes = static_cast<std::uint32_t>(target.size());
    char* at = chunks_.back().get() + chunkFill_;
    std::memcpy(at, message.data(), message.size());
    std::memcpy(at + message.size(), source.data(), source.size());
    std::memcpy(at + message.size() + source.size(), target.data(), target.size());
    chunkFill_ += static_cast<std::uint32_t>(need);
    // For example, at 10000 records the capacity grows by 5000; below 1000 records it grows by
    // 500.
    if (records_.size() == records_.capacity()) {
        // A header that counts too few records (its writer died) would grow
        // the array a few entries at a time: grow by half instead.
        records_.reserve(records_.size() + std::max<std::size_t>(500, records_.size() / 2));
    }
    records_.push_back(record);
}

void bvxLogViewWorkerData::Trim() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Spare room is given back only past 4096 unused slots, as when the header counted more
    // records than were read or kept.
    if (records_.capacity() - records_.size() > 4096) {
        records_.shrink_to_fit();
    }
}

// The texts lie as message, source, target from record.offset, so each view starts after the
// lengths of those before it. The views point into chunk arrays that stay in place until Clear.
std::string_view bvxLogViewWorkerData::MessageBytes(const bvLogViewRecord& record) const {
    return {chunks_[record.chunk].get() + record.offset, record.messageBytes};
}
std::string_view bvxLogViewWorkerData::SourceBytes(const bvLogViewRecord& record) const {
    return {chunks_[record.chunk].get() + record.offset + record.messageBytes, record.sourceBytes};
}
std::string_view bvxLogViewWorkerData::TargetBytes(const bvLogViewRecord& record) const {
    return {chunks_[record.chunk].get() + record.offset + record.messageBytes + record.sourceBytes,
            record.targetBytes};
}
std::u16string bvxLogViewWorkerData::Message(const bvLogViewRecord& record) const {
    return platform::HostToText(MessageBytes(record));
}
std::u16string bvxLogViewWorkerData::SourcePath(const bvLogViewRecord& record) const {
    return platform::HostToText(SourceBytes(record));
}
std::u16string bvxLogViewWorkerData::TargetPath(const bvLogViewRecord& record) const {
    return platform::HostToText(TargetBytes(record));
}

// Counts reserved capacity and whole chunks, including their unused tails.
std::size_t bvxLogViewWorkerData::MemoryUsed() const {
    std::size_t bytes = records_.capacity() * sizeof(bvLogViewRecord);
    for (std::uint32_t size : chunkSizes_) {
        bytes += size;
    }
    return bytes;
}

bvxLogViewWorker::bvxLogViewWorker(RowsArrived rowsArrived)
    : rowsArrived_(std::move(rowsArrived)) {}

// Sets the flag the read loop checks, so a running read ends at its next record.
bvxLogViewWorker::~bvxLogViewWorker() {
    stopRequested = true;
}

// The compare-exchange lets one job run at a time: calling Load while loading, clearing or sorting
// returns false and changes nothing. The counters are reset before posting, so the window does not
// see the previous load's numbers.
bool bvxLogViewWorker::Load(std::u16string_view path, bool onlyErrors) {
    int expected = Idle;
    if (!busy.compare_exchange_strong(expected, Loading)) {
        return false;
    }
    recordsRead = 0;
    recordsTotal = 0;
    loaded = false;
    stopRequested = false;
    error = 0;
    errorsOnly = onlyErrors;
    {
        std::lock_guard<std::mutex> guard(pathLock_);
        path_ = path;
    }
    PostThreadMessage(kLoadMessage);
    return true;
}

bool bvxLogViewWorker::Clear() {
    int expected = Idle;
    if (!busy.compare_exchange_strong(expected, Clearing)) {
        return false;
    }
    PostThreadMessage(kClearMessage);
    return true;
}

// from is the order the records are in now; wanted is the order to reach.
bool bvxLogViewWorker::Sort(Order wanted, Order from, Compare compare, std::function<void()> done) {
    int expected = Idle;
    if (!busy.compare_exchange_strong(expected, Sorting)) {
        return false;
    }
    sortStopRequested = false;
    sortWanted_ = wanted;
    sortFrom_ = from;
    sortCompare_ = std::move(compare);
    sortDone_ = std::move(done);
    PostThreadMessage(kSortMessage);
    return true;
}

namespace {

// Thrown by a comparison when the sort is to end unapplied.
struct SortStopped {};

} // namespace

// Only this thread changes the records, so the sort reads them without the
// lock, while the window reads them under it; they change places under it.
void bvxLogViewWorker::SortRecords() {
    // sortApplied stays false when the sort is stopped or runs short of memory, so done can tell
    // whether the records moved.
    sortApplied = false;
    std::vector<bvLogViewRecord>& records = data.Records();
    std::vector<std::uint32_t> order(records.size());
    std::iota(order.begin(), order.end(), 0u);
    const auto [column, ascending] = sortWanted_;
    try {
        // Asking for the same column in the other direction only reverses the order, with no
        // comparisons. The same column in the same direction keeps the identity order.
        if (column != sortFrom_.first) {
            std::uint32_t compared = 0;
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                // stable_sort cannot be asked to stop, so the comparison throws. The flag is
                // checked only every 4096th comparison.
                if (++compared % 4096 == 0 && sortStopRequested) {
                    throw SortStopped();
                }
                const int result = sortCompare_(records[a], records[b]);
                // Descending uses result > 0 instead of negating, so equal records keep their
                // current relative order in either direction.
                return ascending ? result < 0 : result > 0;
            });
        } else if (ascending != sortFrom_.second) {
            std::reverse(order.begin(), order.end());
        }
        std::vector<bvLogViewRecord> sorted;
        sorted.reserve(records.size());
        for (const std::uint32_t from : order) {
            sorted.push_back(records[from]);
        }
        // sortMoves maps each old index to its new one. For example, order {2,0,1} gives sortMoves
        // {1,2,0}: the record that was at 0 is now at 1.
        sortMoves.assign(order.size(), 0);
        for (std::uint32_t to = 0; to < order.size(); ++to) {
            sortMoves[order[to]] = to;
        }
        // The hook runs after the new order is built, before the stop check and the swap.
        if (beforeSortApplied) {
            beforeSortApplied(*this);
        }
        if (sortStopRequested) {
            return;
        }
        // Only the swap happens under the lock, so the window sees either the whole old order or
        // the whole new one.
        std::lock_guard<std::recursive_mutex> guard(data.lock);
        records.swap(sorted);
        sortedOrder = sortWanted_;
        sortApplied = true;
    } catch (const SortStopped&) {
    } catch (const std::bad_alloc&) {
        // Memory too short for a second copy: the records stay as they are.
    }
}

// busy returns to Idle before each callback, so a callback can start the next job at once.
void bvxLogViewWorker::OnThreadMessage(const bvThreadMessage& message) {
    if (message.message == kLoadMessage) {
        ReadLog();
        loaded = true;
        busy = Idle;
        if (rowsArrived_) {
            rowsArrived_();
        }
    } else if (message.message == kClearMessage) {
        data.Clear();
        busy = Idle;
    } else if (message.message == kSortMessage) {
        SortRecords();
        sortCompare_ = nullptr;
        // done is taken out of the member before busy goes Idle, so a Sort started from done can
        // store its own callback without having it cleared.
        std::function<void()> done = std::exchange(sortDone_, nullptr);
        busy = Idle;
        if (done) {
            done();
        }
    }
}

void bvxLogViewWorker::ReadLog() {
    data.Clear();
    std::u16string path;
    {
        // Load writes path_ from another thread, so the path is copied under its own lock.
        std::lock_guard<std::mutex> guard(pathLock_);
        path = path_;
    }
    if (path.empty()) {
        return;
    }
    bvxLogFile file;
    error = file.OpenForReading(path);
    if (error != 0) {
        return;
    }
    fileSize = file.FileSize();
    lastWriteTime = file.LastWriteTime();
    recordsTotal = file.RecordCount();
    if (!stopRequested) {
        data.Reserve(file.RecordCount());
    }
    // The filter is read once, so changing it mid-load does not mix kept and dropped levels.
    const bool onlyErrors = errorsOnly;
    int invalid = 0;
    bool firstRowsTold = false;
    auto lastTold = std::chrono::steady_clock::now();
    bvxLogEntry entry;
    // The lock is held while reading. The counter counts loop turns, skipped invalid records
    // included, and the lock is released every kRecordsPerLock turns.
    std::unique_lock<std::recursive_mutex> guard(data.lock);
    int underLock = 0;
    while (!stopRequested) {
        // Release the lock now and then so that the window can draw its rows.
        if (++underLock == kRecordsPerLock) {
            guard.unlock();
            underLock = 0;
            const auto now = std::chrono::steady_clock::now();
            // During the loop, rowsArrived_ is called at most once per kRowsInterval.
            if (rowsArrived_ && (now - lastTold >= kRowsInterval)) {
                lastTold = now;
                rowsArrived_();
            }
            guard.lock();
        }
        const platform::ErrorCode code = file.ReadNext(entry);
        // Invalid records are counted over the whole load, not in a row. The tenth ends the load
        // without setting error.
        if (code == kInvalidData) {
            if (++invalid == kInvalidRecordsEnd) {
                break;
            }
            continue;
        }
        if (code == kEndOfFile) {
            break;
        }
        if (code != 0) {
            error = code;
            break;
        }
        ++recordsRead;
        // recordsRead counts every valid record, kept or not. With the filter on, only records
        // with a level above 0 are stored.
        if (!onlyErrors || entry.level > 0) {
            data.Append(entry);
            // The first kFirstRows kept records are announced at once instead of after the
            // interval, so the table fills quickly.
            if (!firstRowsTold && data.Count() >= kFirstRows) {
                firstRowsTold = true;
                guard.unlock();
                if (rowsArrived_) {
                    rowsArrived_();
                }
                lastTold = std::chrono::steady_clock::now();
                guard.lock();
            }
        }
    }
    guard.unlock();
    // A header that counts too few records is raised to what was read, so recordsRead never ends
    // above recordsTotal.
    if (recordsTotal < recordsRead) {
        recordsTotal = recordsRead.load();
    }
    data.Trim();
    file.Close();
}

// Reads the size and last write time without reading any records. It returns false if the open or
// the query fails, and then leaves both outputs unchanged.
bool LogFileStamp(std::u16string_view path, std::int64_t& size, platform::FileTime& lastWrite) {
    platform::File file;
    if (file.Open(path, platform::Access::Read, platform::Disposition::OpenExisting) != 0) {
        return false;
    }
    platform::FileInformation info;
    if (file.GetInformation(info) != 0) {
        return false;
    }
    size = info.size;
    lastWrite = info.lastWriteTime;
    return true;
}
