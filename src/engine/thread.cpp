/*
 * Each bvThread runs ThreadMain on a std::thread, which waits until the suspend count is zero,
 * runs Run, stores its exit code, then clears running_ and wakes WaitForEnd. Run defaults to a
 * loop handing queued messages to OnThreadMessage until the quit message. One mutex and condition
 * variable per thread guard the suspend count, queue and flags. The registry holds a raw pointer
 * to every constructed thread, plus unique_ptrs for owned ones. An owned thread takes itself out
 * of owned_ and deletes itself as it ends, unless stopAllThreads or the registry's destructor got
 * it first.
 */
#include "engine/thread.h"

#include <algorithm>

bvThreadRegistry& theThreadRegistry() {
    // A function-local static, built on first use, with initialization the language makes
    // thread-safe.
    static bvThreadRegistry registry;
    return registry;
}

// ---------------------------------------------------------------------------
// bvThread

bvThread::bvThread() {
    // Every bvThread is entered at construction, started or not, so threadCount counts unstarted
    // ones too.
    theThreadRegistry().addThread(this);
}

bvThread::~bvThread() {
    if (thread_.joinable()) {
        // A thread cannot join itself, so destruction on the thread itself detaches it instead.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    theThreadRegistry().removeThread(this);
}

bool bvThread::CreateThread(ThreadStart start) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable() || running_.load()) {
        return false;
    }
    // Set under the lock before the thread exists, so a Suspended start blocks in ThreadMain until
    // ResumeThread brings the count to 0.
    suspendCount_ = start == ThreadStart::Suspended ? 1 : 0;
    // Set before the thread is made, so IsRunning is true at once and stopAllThreads counts it as
    // running.
    running_.store(true);
    // The new thread takes the lock before anything else, so thread_ is set
    // before it can look at it.
    thread_ = std::thread([this] { ThreadMain(); });
    return true;
}

int bvThread::ResumeThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    const int before = suspendCount_;
    // The count never goes below 0: resuming a running thread returns 0 and changes nothing.
    if (suspendCount_ > 0) {
        --suspendCount_;
    }
    changed_.notify_all();
    return before;
}

int bvThread::SuspendCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return suspendCount_;
}

bool bvThread::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With the predicate, wait_for returns it; a thread never started returns true at once.
    return changed_.wait_for(lock, timeout, [this] { return !running_.load(); });
}

void bvThread::PostThreadMessage(std::uint32_t message, std::intptr_t wParam,
                                 std::intptr_t lParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (message == kThreadQuitMessage) {
        // Flagged at posting, so a worker polling QuitRequested sees it before the message is
        // taken.
        quitRequested_.store(true);
    }
    queue_.push_back({message, wParam, lParam});
    changed_.notify_all();
}

bool bvThread::GetMessage(bvThreadMessage& message, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return !queue_.empty(); };
    // Waiting without a limit avoids adding the maximum duration to the current time.
    if (timeout == std::chrono::milliseconds::max()) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, timeout, ready)) {
        return false;
    }
    message = queue_.front();
    queue_.pop_front();
    return true;
}

int bvThread::Run() {
    for (;;) {
        bvThreadMessage message;
        if (!GetMessage(message)) {
            // Reached only with a finite timeout; the default wait always yields a message.
            continue;
        }
        // With endOnQuit off, the quit message goes to OnThreadMessage like any other and the
        // default loop keeps going.
        if (message.message == kThreadQuitMessage && endOnQuit) {
            return 0;
        }
        OnThreadMessage(message);
    }
}

void bvThread::OnThreadMessage(const bvThreadMessage&) {}

void bvThread::ThreadMain() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return suspendCount_ == 0; });
    }
    exitCode_.store(Run());
    bool autoDelete = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read under the lock; startOwnedThread sets it before CreateThread.
        autoDelete = autoDelete_;
        running_.store(false);
        changed_.notify_all();
    }
    if (autoDelete) {
        // A thread that belongs to the registry deletes itself as it ends,
        // unless shutdown has taken it to delete it (and waits for us).
        if (std::unique_ptr<bvThread> self = theThreadRegistry().releaseOwned(this)) {
            // Detached first, so the destructor, which runs on this very thread when self leaves
            // scope, neither joins nor waits. Nothing after it touches the object.
            self->thread_.detach();
        }
    }
}

// ---------------------------------------------------------------------------
// bvThreadRegistry

void bvThreadRegistry::addThread(bvThread* thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A pointer already present is not added twice.
    if (std::find(threads_.begin(), threads_.end(), thread) == threads_.end()) {
        threads_.push_back(thread);
    }
}

void bvThreadRegistry::removeThread(bvThread* thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
}

std::size_t bvThreadRegistry::threadCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

bool bvThreadRegistry::startOwnedThread(std::unique_ptr<bvThread> thread) {
    bvThread* raw = thread.get();
    {
        std::lock_guard<std::mutex> lock(raw->mutex_);
        raw->autoDelete_ = true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Placed in owned_ before starting, so a thread that ends at once finds itself there to
        // release.
        owned_.push_back(std::move(thread));
    }
    if (!raw->CreateThread()) {
        // The returned unique_ptr is discarded, which deletes the thread that failed to start.
        releaseOwned(raw);
        return false;
    }
    return true;
}

std::unique_ptr<bvThread> bvThreadRegistry::releaseOwned(bvThread* thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found =
        std::find_if(owned_.begin(), owned_.end(),
                     [&](const std::unique_ptr<bvThread>& t) { return t.get() == thread; });
    if (found == owned_.end()) {
        return nullptr;
    }
    std::unique_ptr<bvThread> released = std::move(*found);
    owned_.erase(found);
    return released;
}

bool bvThreadRegistry::stopAllThreads(std::chrono::milliseconds limit,
                                      std::chrono::milliseconds pause) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<std::unique_ptr<bvThread>> ended;
        bool waiting = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (bvThread* thread : threads_) {
                if (thread->IsRunning()) {
                    // ResumeThread returns the count before the call, so a count of 3 returns 3,
                    // 2, then 1 and the loop stops with the count at 0.
                    while (thread->ResumeThread() > 1) {
                    }
                    // The quit request is posted again on every pass for as long as the thread
                    // runs.
                    thread->PostQuitRequest();
                    waiting = true;
                    continue;
                }
                auto found = std::find_if(
                    owned_.begin(), owned_.end(),
                    [&](const std::unique_ptr<bvThread>& t) { return t.get() == thread; });
                if (found != owned_.end()) {
                    // Only ended threads the registry owns are deleted here; others stay entered
                    // but no longer set waiting.
                    ended.push_back(std::move(*found));
                    owned_.erase(found);
                }
            }
        }
        // Deleted with the registry unlocked: their destructors leave it.
        ended.clear();
        if (!waiting) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // Never sleeps past the deadline: with 100 ms left and a 300 ms pause, it sleeps 100 ms.
        std::this_thread::sleep_for(
            std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
}

bvThreadRegistry::~bvThreadRegistry() {
    std::vector<std::unique_ptr<bvThread>> owned;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapped out under the lock, because the destructors of the deleted threads call
        // removeThread, which takes the same mutex.
        owned.swap(owned_);
    }
    for (std::unique_ptr<bvThread>& thread : owned) {
        // A thread still running at exit is left to the end of the process;
        // deleting it would wait for it forever.
        if (thread->IsRunning()) {
            static_cast<void>(thread.release());
        }
    }
}
