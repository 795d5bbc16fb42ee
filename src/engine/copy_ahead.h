// New files copied on more threads than the run's own.
//
// The walk hands each plain new file over as a job and goes on. Worker
// threads copy the jobs side by side, and so does the run's thread whenever
// it is far enough ahead. The run's thread alone finishes them, strictly in
// the order they came, so that the log and the counts read as if the files
// had been copied one after the other. A copy made elsewhere asks nothing:
// a job that met anything to report comes back uncopied, and the run's
// thread copies it again the ordinary way, where it may ask.
//
// A folder the walk leaves is queued too, as a job no thread copies: its
// times are set when its turn comes, after everything written into it.
// Whatever else must follow a file's copy waits for Drain.
#pragma once

#include "engine/file_copier_routines.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct bvxCopyJob {
    // A folder left, finished in its turn on the run's thread (source and
    // target are the folder's); no thread copies it.
    bool leavesFolder = false;
    bool targetExisted = false; // the folder's target was there when the walk came
    // The target folder the job writes to, as a number the walk gives each
    // folder it is in (0: not known); no two threads copy into one folder
    // at once while there are jobs for another.
    std::uint64_t folder = 0;
    bvxCopyEntry source;
    std::u16string target;
    int targetType = 0;
    int sourceType = 0;
    // The run's settings and options as they stood when the job was made
    // (an option's bit is 1 << its value).
    bvxCopierSettings settings;
    std::uint32_t options = 0;
    bool attempted = false; // a thread took it
    bool copied = false;    // and copied it with nothing to report
    // The copy's hash, when it was hashed (bvxCopierSettings::hashContents),
    // recorded when the job is finished; its targetPath is not kept.
    bool hashed = false;
    bvxHashedCopy hashedCopy;
};

class bvxCopyAhead {
public:
    // Copies a job on thread number slot (0 the run's own, 1 and up the
    // workers); true when the file was copied with nothing to report.
    using Copy = std::function<bool(bvxCopyJob& job, int slot)>;
    // Finishes a job on the run's thread.
    using Finish = std::function<void(bvxCopyJob& job)>;

    bvxCopyAhead(int workers, Copy copy);
    // Waits for the copies in progress; jobs not finished by then are dropped.
    ~bvxCopyAhead();
    bvxCopyAhead(const bvxCopyAhead&) = delete;
    bvxCopyAhead& operator=(const bvxCopyAhead&) = delete;

    // The job to fill in before Submit.
    bvxCopyJob& Next();
    void Submit();
    // Tests: called on the run's thread after each job handed over, with the
    // number of jobs not finished yet.
    static inline void (*afterSubmit)(std::size_t unfinished) = nullptr;

    // Finishes the jobs at the front that are done. While more than waiting
    // jobs wait for a thread, the run's thread copies the oldest of them
    // itself; while more than unfinished are left, it also waits for them.
    void Pump(const Finish& finish, std::size_t waiting, std::size_t unfinished);
    // Finishes every job. With discard, the jobs no thread has taken yet
    // are finished unattempted (a run that stops).
    void Drain(const Finish& finish, bool discard);

    // Nothing submitted is left unfinished (the run's thread only).
    bool Idle() const { return outstanding == 0; }
    // Whether an unfinished job writes to target, or to a name that differs
    // from it only in case (the run's thread only).
    bool Writes(std::u16string_view target) const;

private:
    struct Entry {
        bvxCopyJob job;
        bool taken = false; // by a thread
        bool done = false;
        std::size_t targetBucket = 0; // in pendingTargets
    };

    // The unfinished jobs counted by a hash of their targets without regard
    // to case (the run's thread only): a target whose count is 0 is written
    // by none, which spares most files a look through the queue.
    static constexpr std::size_t kTargetBuckets = 4096;
    static std::size_t TargetBucket(std::u16string_view target);

    void Work(int slot);
    // Copies a job not yet taken with the lock held on entry and exit: the
    // oldest whose folder no other thread is copying into, else the oldest.
    void CopyNextLocked(std::unique_lock<std::mutex>& lock, int slot);
    bool AnotherThreadWritesIn(const bvxCopyJob& job, int slot) const;

    Copy copy;
    mutable std::mutex mutex;
    std::condition_variable workArrived;
    std::condition_variable jobDone;
    std::deque<std::unique_ptr<Entry>> queue; // in the order submitted
    std::size_t started = 0;                  // queue[0, started) were taken
    std::size_t untaken = 0;                  // jobs in the queue no thread took yet
    std::vector<const bvxCopyJob*> busy;      // what each thread copies, by slot
    std::size_t idleWorkers = 0;
    std::size_t wakesPending = 0; // idle workers woken that have not run yet
    bool runThreadWaits = false;
    bool quit = false;
    std::unique_ptr<Entry> prepared;
    std::vector<std::unique_ptr<Entry>> spare; // finished entries, their strings kept
    std::size_t outstanding = 0;
    std::vector<std::uint32_t> pendingTargets = std::vector<std::uint32_t>(kTargetBuckets);
    std::vector<std::thread> threads;
};
