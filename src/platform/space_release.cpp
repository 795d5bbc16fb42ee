/*
 * Closes the handles of deleted files on up to four worker threads, so that callers do not wait
 * for the device. CloseInBackground queues a handle with one process-wide Closer. A worker closes
 * it outside the lock and signals idle once the queue is empty and no close is running.
 * AwaitReleasedSpace waits for that idle state, and RetryWhenFull uses it to give a full-disk
 * write one retry.
 */
#include "platform/space_release.h"

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Enough threads to keep a few device waits in flight at once.
constexpr std::size_t kThreads = 4;
// Each waiting handle is an open descriptor of the process.
constexpr std::size_t kMostWaiting = 256;

class Closer {
public:
    Closer() = default;
    // Workers leave Serve only once the queue is empty, so joining them here closes every handle
    // still queued.
    ~Closer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join(); // each drains the queue first
        }
    }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

    // Too many waiting already: fd is closed on the spot.
    void Add(UniqueDescriptor fd) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // fd stays unqueued and is closed when the parameter is destroyed.
            if (waiting_.size() >= kMostWaiting) {
                return;
            }
            waiting_.push_back(std::move(fd));
            // Threads are added only while fewer exist than handles waiting or being closed, up to
            // four: the first Add starts one, and an Add during that close starts a second.
            if (threads_.size() < kThreads && threads_.size() < waiting_.size() + busy_) {
                threads_.emplace_back([this] { Serve(); });
            }
        }
        work_.notify_one();
    }

    bool Await() {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool pending = !waiting_.empty() || busy_ != 0;
        idle_.wait(lock, [this] { return waiting_.empty() && busy_ == 0; });
        return pending;
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                return; // ending, and nothing left
            }
            UniqueDescriptor fd = std::move(waiting_.front());
            waiting_.pop_front();
            ++busy_;
            // The close runs unlocked so that Add and the other workers go on during the device
            // wait; busy_ keeps Await from seeing idle meanwhile.
            lock.unlock();
            fd.reset();
            lock.lock();
            --busy_;
            if (waiting_.empty() && busy_ == 0) {
                idle_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<UniqueDescriptor> waiting_;
    std::size_t busy_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

Closer& TheCloser() {
    static Closer closer;
    return closer;
}

} // namespace

void CloseInBackground(UniqueDescriptor fd) {
    if (fd.valid()) {
        TheCloser().Add(std::move(fd));
    }
}

bool AwaitReleasedSpace() {
    return TheCloser().Await();
}

bool RetryWhenFull(int error, bool& retried) {
    if ((error != ENOSPC && error != EDQUOT) || retried) {
        return false;
    }
    retried = true;
    return AwaitReleasedSpace();
}

} // namespace platform
