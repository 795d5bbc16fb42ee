#include "engine/copy_ahead.h"

#include "platform/text.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace {

// Finished entries kept for their strings' memory.
constexpr std::size_t kSpareEntries = 64;

// A worker that ran out of jobs is woken only once this many wait. Waking
// it for every job costs more than the copy: the woken thread mostly takes
// the processor of the thread that woke it, and the two then take turns on
// one processor while the other one idles.
constexpr std::size_t kWakeBatch = 8;

// How far past the oldest waiting job a thread looks for one in a folder no
// other thread is writing to.
constexpr std::size_t kFolderLookAhead = 512;

} // namespace

bvxCopyAhead::bvxCopyAhead(int workers, Copy copyJob) : copy(std::move(copyJob)) {
    busy.assign(static_cast<std::size_t>(std::max(workers, 0)) + 1, nullptr);
    for (int slot = 1; slot <= workers; ++slot) {
        try {
            threads.emplace_back([this, slot] { Work(slot); });
        } catch (const std::system_error&) {
            // No more threads to be had: the run's thread copies the rest.
            break;
        }
    }
}

bvxCopyAhead::~bvxCopyAhead() {
    {
        const std::lock_guard lock(mutex);
        quit = true;
    }
    workArrived.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

bvxCopyJob& bvxCopyAhead::Next() {
    if (!prepared) {
        if (spare.empty()) {
            prepared = std::make_unique<Entry>();
        } else {
            prepared = std::move(spare.back());
            spare.pop_back();
        }
    }
    prepared->done = false;
    prepared->taken = false;
    prepared->job.folder = 0;
    prepared->job.leavesFolder = false;
    prepared->job.targetExisted = false;
    prepared->job.attempted = false;
    prepared->job.copied = false;
    prepared->job.hashed = false;
    return prepared->job;
}

std::size_t bvxCopyAhead::TargetBucket(std::u16string_view target) {
    return static_cast<std::size_t>(platform::NoCaseHash(target) % kTargetBuckets);
}

void bvxCopyAhead::Submit() {
    prepared->targetBucket = TargetBucket(prepared->job.target);
    ++pendingTargets[prepared->targetBucket];
    bool wake = false;
    {
        const std::lock_guard lock(mutex);
        queue.push_back(std::move(prepared));
        ++untaken;
        wake = idleWorkers > wakesPending && untaken >= kWakeBatch;
        wakesPending += wake ? 1 : 0;
    }
    ++outstanding;
    if (wake) {
        workArrived.notify_one();
    }
    if (afterSubmit != nullptr) {
        afterSubmit(outstanding);
    }
}

void bvxCopyAhead::CopyNextLocked(std::unique_lock<std::mutex>& lock, int slot) {
    // Adding a name to a folder locks the folder: two threads creating files
    // in one folder mostly wait for each other. A job of another folder is
    // taken first where there is one.
    std::size_t pick = started;
    const std::size_t end = std::min(queue.size(), started + kFolderLookAhead);
    for (std::size_t i = started; i < end; ++i) {
        const Entry& candidate = *queue[i];
        if (!candidate.taken && !AnotherThreadWritesIn(candidate.job, slot)) {
            pick = i;
            break;
        }
    }
    Entry& entry = *queue[pick];
    entry.taken = true;
    --untaken;
    while (started < queue.size() && queue[started]->taken) {
        ++started;
    }
    if (entry.job.leavesFolder) {
        entry.done = true;
        return;
    }
    entry.job.attempted = true;
    const auto mine = static_cast<std::size_t>(slot);
    busy[mine] = &entry.job;
    lock.unlock();
    bool copied = false;
    try {
        copied = copy(entry.job, slot);
    } catch (const std::bad_alloc&) {
        // Handed back: the run's thread copies it again, where running out
        // of memory is met as everywhere else in the run.
    }
    lock.lock();
    busy[mine] = nullptr;
    entry.job.copied = copied;
    entry.done = true;
}

bool bvxCopyAhead::AnotherThreadWritesIn(const bvxCopyJob& job, int slot) const {
    if (job.leavesFolder || job.folder == 0) {
        return false;
    }
    for (std::size_t other = 0; other < busy.size(); ++other) {
        if (other != static_cast<std::size_t>(slot) && busy[other] != nullptr &&
            busy[other]->folder == job.folder) {
            return true;
        }
    }
    return false;
}

void bvxCopyAhead::Work(int slot) {
    std::unique_lock lock(mutex);
    for (;;) {
        while (!quit && untaken == 0) {
            ++idleWorkers;
            workArrived.wait(lock);
            --idleWorkers;
            // Counted on every wake, also one that finds the jobs taken by
            // the run's thread meanwhile: a wake still counted as on its
            // way would keep this worker from ever being woken again.
            wakesPending -= wakesPending > 0 ? 1 : 0;
        }
        if (quit) {
            return;
        }
        CopyNextLocked(lock, slot);
        if (runThreadWaits) {
            jobDone.notify_one();
        }
    }
}

void bvxCopyAhead::Pump(const Finish& finish, std::size_t waiting, std::size_t unfinished) {
    std::unique_lock lock(mutex);
    for (;;) {
        while (!queue.empty() && queue.front()->done) {
            std::unique_ptr<Entry> entry = std::move(queue.front());
            queue.pop_front();
            --started;
            lock.unlock();
            --outstanding;
            --pendingTargets[entry->targetBucket];
            finish(entry->job);
            if (spare.size() < kSpareEntries) {
                spare.push_back(std::move(entry));
            }
            lock.lock();
        }
        const std::size_t unstarted = untaken;
        if (unstarted > 1 && idleWorkers > wakesPending &&
            (unstarted > waiting || queue.size() > unfinished)) {
            // Fewer than a batch, but the run's thread would copy or wait
            // alone: an idle worker takes its share.
            ++wakesPending;
            workArrived.notify_one();
        }
        if (unstarted > waiting) {
            CopyNextLocked(lock, 0);
            continue;
        }
        if (queue.size() <= unfinished) {
            return;
        }
        if (unstarted > 0) {
            CopyNextLocked(lock, 0);
            continue;
        }
        runThreadWaits = true;
        jobDone.wait(lock);
        runThreadWaits = false;
    }
}

void bvxCopyAhead::Drain(const Finish& finish, bool discard) {
    if (outstanding == 0) {
        return;
    }
    if (discard) {
        const std::lock_guard lock(mutex);
        for (; started < queue.size(); ++started) {
            if (!queue[started]->taken) {
                queue[started]->taken = true;
                queue[started]->done = true;
            }
        }
        untaken = 0;
    }
    Pump(finish, 0, 0);
}

bool bvxCopyAhead::Writes(std::u16string_view target) const {
    if (outstanding == 0 || pendingTargets[TargetBucket(target)] == 0) {
        return false;
    }
    // Without regard to case: on a volume that ignores it, two names that
    // differ only in case are one file. The targets mostly share a long
    // folder path, so their ends are compared first.
    constexpr std::size_t kEnd = 16;
    const std::size_t end = std::min(target.size(), kEnd);
    const std::u16string_view targetEnd = target.substr(target.size() - end);
    const std::lock_guard lock(mutex);
    for (const std::unique_ptr<Entry>& entry : queue) {
        const std::u16string_view queued = entry->job.target;
        if (queued.size() == target.size() &&
            platform::EqualsNoCase(queued.substr(queued.size() - end), targetEnd) &&
            platform::EqualsNoCase(queued, target)) {
            return true;
        }
    }
    return false;
}
