/*
 * Keeps a target folder's content index (size, time and hash per file) in step with a run's copies
 * and deletions. Record and Forget fill next_, and HandOver queues it for a thread started on
 * first use. That thread writes the changes through Apply and commits them in batches, by count or
 * by age; Commit waits until everything handed over before it is committed. The index is opened
 * lazily, a corrupt one is replaced, and any failure gives up on it for the rest of the run. Notes
 * for the log are set under the mutex and written by the callers of LogWhatHappened.
 */
#include "engine/content_index_recorder.h"

#include "engine/run_log.h"
#include "platform/drives.h"
#include "profile/file_list.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

// A separator is added only when missing, so "E:\B" and "E:\B\" lead to the same index file.
std::u16string IndexPath(std::u16string_view targetFolder) {
    std::u16string path(targetFolder);
    if (path.empty() || path.back() != u'\\') {
        path += u'\\';
    }
    return path + std::u16string(platform::kContentIndexName);
}

} // namespace

bvxContentIndexRecorder::bvxContentIndexRecorder(std::u16string_view targetFolder, bvxRunLog& log)
    : targetFolder_(targetFolder), log_(log) {}

// The first call opens the index; later calls only report that outcome, and an index once given up
// is never retried.
bool bvxContentIndexRecorder::Usable() {
    if (index_ || givenUp_) {
        return !givenUp_;
    }
    using platform::ContentIndex;
    platform::ErrorCode code =
        ContentIndex::Open(targetFolder_, ContentIndex::Creation::CreateIfMissing, index_);
    if (code == platform::kErrorFileCorrupt) {
        // The hashes it held are lost either way; a new index keeps the
        // ones of this run and those after it.
        code = ContentIndex::Discard(targetFolder_);
        if (code == 0) {
            code =
                ContentIndex::Open(targetFolder_, ContentIndex::Creation::CreateIfMissing, index_);
        }
        // The renewal is only noted here, because this may run on the writing thread;
        // LogWhatHappened logs it later.
        if (code == 0) {
            const std::lock_guard lock(mutex_);
            renewedToLog_ = true;
            toLog_ = true;
        }
    }
    if (code != 0) {
        GiveUp(code);
    }
    return !givenUp_;
}

bvxContentIndexRecorder::~bvxContentIndexRecorder() {
    // Commits before stopping the thread, so every change handed over is in the index before the
    // join; the notes gathered on the way are logged last.
    Commit();
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }
    LogWhatHappened();
}

// Makes the index's key: names joined by '/' in the host's encoding, so folder "E:\B\" and path
// "E:\B\x\y.txt" give "x/y.txt". The result is false for the folder itself, for a path outside it,
// and for an empty name such as the one from doubled backslashes.
bool bvxContentIndexRecorder::RelativePath(std::u16string_view targetFolder,
                                           std::u16string_view path, std::string& relative) {
    while (!targetFolder.empty() && targetFolder.back() == u'\\') {
        targetFolder.remove_suffix(1);
    }
    if (path.size() <= targetFolder.size() + 1 || !IsPathPrefix(targetFolder, path)) {
        return false;
    }
    relative.clear();
    std::u16string_view rest = path.substr(targetFolder.size() + 1);
    while (!rest.empty()) {
        const std::size_t separator = rest.find(u'\\');
        const std::u16string_view name = rest.substr(0, separator);
        if (name.empty()) {
            return false;
        }
        if (!relative.empty()) {
            relative += '/';
        }
        relative += platform::TextToHostName(name);
        rest = separator == std::u16string_view::npos ? std::u16string_view()
                                                      : rest.substr(separator + 1);
    }
    return !relative.empty();
}

void bvxContentIndexRecorder::Record(const bvxHashedCopy& copy) {
    next_.forget = false;
    next_.targetPath.assign(copy.targetPath);
    next_.size = copy.size;
    next_.time = copy.time;
    next_.hash = copy.hash;
    HandOver();
}

void bvxContentIndexRecorder::Forget(std::u16string_view targetPath) {
    // Size, time and hash keep the values of an earlier change; Apply does not read them for a
    // forget.
    next_.forget = true;
    next_.targetPath.assign(targetPath);
    HandOver();
}

void bvxContentIndexRecorder::HandOver() {
    if (!thread_.joinable() && !withoutThread_) {
        // A test that ends the process in the middle of a batch finds every
        // file copied until then either committed or in that batch.
        withoutThread_ = afterChange != nullptr;
    }
    if (!thread_.joinable() && !withoutThread_) {
        try {
            thread_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            withoutThread_ = true; // no thread to be had: the run's thread writes them
        }
    }
    if (withoutThread_) {
        Apply(next_);
        LogWhatHappened();
        return;
    }
    // A batch's worth may wait: a run killed now loses no more than that
    // besides the batch not yet committed.
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(batchChanges, 1));
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        // The run's thread blocks here while the queue is full, until Work empties it.
        done_.wait(lock, [&] { return waiting_.size() < limit; });
        // After giving up, changes are dropped and next_ is simply overwritten by the next Record
        // or Forget.
        if (!unusable_) {
            waiting_.push_back(std::move(next_));
            // A spare Change brings string capacity along; without one, next_ stays moved-from
            // until it is assigned over.
            if (!spare_.empty()) {
                next_ = std::move(spare_.back());
                spare_.pop_back();
            }
            // Woken for every change, the thread would take the processor
            // from the run's thread once per file.
            wake = waiting_.size() >= std::min(limit, kWakeBatch);
        }
    }
    if (wake) {
        changed_.notify_one();
    }
    LogWhatHappened();
}

void bvxContentIndexRecorder::Commit() {
    if (!thread_.joinable()) {
        CommitPending();
    } else {
        std::unique_lock lock(mutex_);
        // Each request gets a number. commitsDone_ reaching that number means a commit ran after
        // all changes queued before the request.
        const std::uint64_t asked = ++commitsAsked_;
        changed_.notify_one();
        done_.wait(lock, [&] { return commitsDone_ >= asked; });
    }
    LogWhatHappened();
}

// Takes the whole queue under the lock and applies it without the lock, so the run's thread can
// keep queueing. Waiting changes are handled before a commit or a quit, so quitting drops nothing
// handed over.
void bvxContentIndexRecorder::Work() {
    std::vector<Change> taken;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock,
                      [&] { return quit_ || !waiting_.empty() || commitsAsked_ != commitsDone_; });
        if (!waiting_.empty()) {
            for (Change& change : waiting_) {
                taken.push_back(std::move(change));
            }
            waiting_.clear();
            lock.unlock();
            done_.notify_all(); // room for the run's thread
            for (const Change& change : taken) {
                Apply(change);
            }
            lock.lock();
            for (Change& change : taken) {
                // At most kSpareChanges applied changes are kept for HandOver to reuse.
                if (spare_.size() < kSpareChanges) {
                    spare_.push_back(std::move(change));
                }
            }
            taken.clear();
            continue;
        }
        if (commitsAsked_ != commitsDone_) {
            // Every change handed over before the commit was asked for is
            // written by now.
            const std::uint64_t asked = commitsAsked_;
            lock.unlock();
            CommitPending();
            lock.lock();
            // The value read before committing is stored, so a request made during the commit is
            // served on the next turn.
            commitsDone_ = asked;
            done_.notify_all();
            continue;
        }
        if (quit_) {
            return;
        }
    }
}

void bvxContentIndexRecorder::Apply(const Change& change) {
    if (whileWriting != nullptr) {
        whileWriting();
    }
    // Paths outside the target folder are ignored, and once the index is given up every change
    // does nothing.
    if (!RelativePath(targetFolder_, change.targetPath, entry_.path) || !Usable()) {
        return;
    }
    if (change.forget) {
        AfterChange(index_->Forget(entry_.path));
        return;
    }
    entry_.size = change.size;
    entry_.time = change.time;
    entry_.hash = change.hash;
    AfterChange(index_->Put(entry_));
}

void bvxContentIndexRecorder::AfterChange(platform::ErrorCode code) {
    if (code != 0) {
        GiveUp(code);
        return;
    }
    // The first uncommitted change starts the clock, so kBatchAge counts from the oldest pending
    // change; with batchChanges at 100, the hundredth pending change commits.
    const std::int64_t pending = index_->Pending();
    if (pending == 1) {
        batchStart_ = std::chrono::steady_clock::now();
    }
    if (afterChange != nullptr) {
        afterChange(pending);
    }
    if (pending >= batchChanges || std::chrono::steady_clock::now() - batchStart_ >= kBatchAge) {
        CommitPending();
    }
}

void bvxContentIndexRecorder::CommitPending() {
    if (index_) {
        if (const platform::ErrorCode code = index_->Commit()) {
            GiveUp(code);
        }
    }
}

void bvxContentIndexRecorder::GiveUp(platform::ErrorCode code) {
    // The entries committed so far stay true; the files after them have no
    // hash until their next copy or a scrub.
    givenUp_ = true;
    // With the index released, later calls to Usable report failure and CommitPending finds
    // nothing to commit.
    index_.reset();
    const std::lock_guard lock(mutex_);
    unusable_ = true;
    unusableCode_ = code;
    unusableToLog_ = true;
    toLog_ = true;
}

void bvxContentIndexRecorder::LogWhatHappened() {
    bool renewed = false;
    bool unusable = false;
    platform::ErrorCode code = 0;
    // Most calls have nothing to log and return before taking the lock; each flag is taken and
    // cleared under the lock, so each note is logged once.
    if (!toLog_) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        toLog_ = false;
        renewed = std::exchange(renewedToLog_, false);
        unusable = std::exchange(unusableToLog_, false);
        code = unusableCode_;
    }
    // The log is written outside the lock, so the writing thread is not held up by it.
    if (renewed) {
        log_.LogContentIndexRenewed(IndexPath(targetFolder_));
    }
    if (unusable) {
        log_.LogContentIndexUnusable(code, IndexPath(targetFolder_));
    }
}
