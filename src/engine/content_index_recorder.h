// What a backup run keeps in its target's index of copies
// (platform/content_index.h): the hash, size and time of every file it
// writes, and no entry for a file it deletes. The run's thread hands each
// change over and goes on; a thread of the recorder's own writes them into
// the index in the order they came and commits them a batch at a time, so
// that the index's work never holds up the copying. A run killed between
// two commits loses the entries of one batch and of the changes still
// waiting for the recorder's thread (no more than a batch), whose files
// then have no hash until their next copy or a scrub.
//
// An index that cannot be used costs the run its hashes, never a file: the
// run says so once in its log and goes on without one.
#pragma once

#include "engine/file_copier_run.h"
#include "platform/content_index.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class bvxRunLog;

class bvxContentIndexRecorder {
public:
    // The index of the target folder, opened with the first change (the
    // folder may not exist before the run's first copy), created where there
    // is none and started anew where it is damaged.
    bvxContentIndexRecorder(std::u16string_view targetFolder, bvxRunLog& log);
    ~bvxContentIndexRecorder(); // commits what is pending
    bvxContentIndexRecorder(const bvxContentIndexRecorder&) = delete;
    bvxContentIndexRecorder& operator=(const bvxContentIndexRecorder&) = delete;

    // Paths are program paths inside the target folder; others are ignored.
    // The run's thread alone calls these.
    void Record(const bvxHashedCopy& copy);
    void Forget(std::u16string_view targetPath);
    // Returns once every change handed over is committed.
    void Commit();

    // The path below targetFolder as the index keeps it ("a/b.txt", the
    // host's bytes of each name); false for a path not below it.
    static bool RelativePath(std::u16string_view targetFolder, std::u16string_view path,
                             std::string& relative);

    // For tests only: called after each change is added to a batch, with
    // the changes the batch holds now, so that a test can end the process
    // in the middle of one. While it is set, changes are written on the
    // run's thread as they are handed over.
    static inline void (*afterChange)(std::int64_t pendingInBatch) = nullptr;
    // For tests only: called before each change is written, on the thread
    // that writes it.
    static inline void (*whileWriting)() = nullptr;
    // A batch is committed once it holds this many changes, or once it is
    // this old.
    static inline std::int64_t batchChanges = 4096;
    static constexpr std::chrono::seconds kBatchAge{2};

private:
    struct Change {
        bool forget = false;
        std::u16string targetPath;
        std::int64_t size = 0;
        platform::FileTime time = 0;
        platform::ContentHash hash;
    };

    // The run's thread: hands next_ over, waiting while a batch's worth is
    // still waiting; without a thread, writes it at once.
    void HandOver();
    // The run's thread: logs what the recorder's thread met meanwhile.
    void LogWhatHappened();
    // The recorder's thread.
    void Work();
    void Apply(const Change& change);
    // Whether the index can take a change, opened on the first.
    bool Usable();
    void AfterChange(platform::ErrorCode code);
    void CommitPending();
    void GiveUp(platform::ErrorCode code);

    std::u16string targetFolder_;
    bvxRunLog& log_;
    // The recorder's thread's alone (the run's when there is no thread).
    std::unique_ptr<platform::ContentIndex> index_;
    bool givenUp_ = false;
    std::chrono::steady_clock::time_point batchStart_;
    std::string relative_; // kept for its memory
    platform::ContentIndex::Entry entry_;

    // The run's thread's alone.
    Change next_; // kept for its memory
    bool withoutThread_ = false;

    // The thread is woken once this many changes wait (or a batch's worth,
    // when batches are smaller).
    static constexpr std::size_t kWakeBatch = 64;
    static constexpr std::size_t kSpareChanges = 256;

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_; // a change or a commit is asked for, or quit
    std::condition_variable done_;    // the thread took changes or committed
    std::deque<Change> waiting_;
    std::vector<Change> spare_; // taken changes, their strings kept
    bool working_ = false;      // the thread is applying changes it took
    std::uint64_t commitsAsked_ = 0;
    std::uint64_t commitsDone_ = 0;
    bool quit_ = false;
    bool unusable_ = false; // the index was given up: no more changes are handed over
    // Met by the thread, logged by the run's thread.
    platform::ErrorCode unusableCode_ = 0;
    bool unusableToLog_ = false;
    bool renewedToLog_ = false;
    std::atomic<bool> toLog_ = false; // one of the two is set
    std::thread thread_;
};
