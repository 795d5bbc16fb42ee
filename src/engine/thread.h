// Worker threads and the registry through which shutdown stops them all.
//
// Every worker of the program (the copy engine, the log viewer's reader, the
// background workers of the windows) derives from bvThread. Constructing one
// enters it in the process's thread registry and destroying it removes it,
// on whichever thread that happens. A worker that waits for thread messages
// ends when it takes the quit request (message 1411); a worker busy in a loop
// of its own polls QuitRequested() or its own stop flag instead.
//
// It lives beside the engine, the first of the workers, because the engine
// derives from it and cannot reach the application.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr std::uint32_t kThreadQuitMessage = 1411;

struct bvThreadMessage {
    std::uint32_t message = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

enum class ThreadStart { Running, Suspended };

class bvThread {
public:
    bvThread();
    // Waits for the thread to end when it is still running (unless called on
    // the thread itself), then leaves the registry.
    virtual ~bvThread();
    bvThread(const bvThread&) = delete;
    bvThread& operator=(const bvThread&) = delete;

    // Starts the thread, which runs Run(); a suspended one waits for
    // ResumeThread. False when it was started before.
    bool CreateThread(ThreadStart start = ThreadStart::Running);
    // Lowers the suspend count; the thread runs when it reaches 0. Returns the
    // count before.
    int ResumeThread();
    int SuspendCount() const;

    // True from CreateThread until Run has returned.
    bool IsRunning() const { return running_.load(); }
    // Waits for the end of the thread, at most timeout; true when it ended.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    int ExitCode() const { return exitCode_.load(); }

    void PostThreadMessage(std::uint32_t message, std::intptr_t wParam = 0,
                           std::intptr_t lParam = 0);
    // Posts the quit request (1411).
    void PostQuitRequest() { PostThreadMessage(kThreadQuitMessage); }
    bool QuitRequested() const { return quitRequested_.load(); }

    // On: the message loop ends at once with exit code 0 when it takes the
    // quit request (the default).
    bool endOnQuit = true;

protected:
    // The thread's work. The default is a message loop: each message goes to
    // OnThreadMessage, until the quit request ends it.
    virtual int Run();
    virtual void OnThreadMessage(const bvThreadMessage& message);
    // Takes the next message, waiting at most timeout; false when none came.
    bool GetMessage(bvThreadMessage& message,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

private:
    friend class bvThreadRegistry;
    void ThreadMain();

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<bvThreadMessage> queue_;
    int suspendCount_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> quitRequested_{false};
    std::atomic<int> exitCode_{0};
    bool autoDelete_ = false;
};

// The process's worker threads.
class bvThreadRegistry {
public:
    // Entering a thread twice or removing one that is not entered does
    // nothing. Constructors and destructors of bvThread call these.
    void addThread(bvThread* thread);
    void removeThread(bvThread* thread);
    // The first entered thread of type T (or derived from it), or none.
    template <typename T> T* findThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (bvThread* thread : threads_) {
            if (T* found = dynamic_cast<T*>(thread)) {
                return found;
            }
        }
        return nullptr;
    }
    std::size_t threadCount() const;

    // Starts a thread that belongs to nobody: the registry deletes it when it
    // ends. False when it could not start (it is deleted then too).
    bool startOwnedThread(std::unique_ptr<bvThread> thread);

    // Shutdown: until no thread is left or the limit has passed, resumes every
    // running thread and sends it the quit request, deletes the ended ones
    // that belong to the registry, and pauses with the registry unlocked so
    // that threads can end and leave it. Ended threads that belong to someone
    // else no longer hold shutdown up. True when every thread has ended.
    bool stopAllThreads(std::chrono::milliseconds limit = std::chrono::milliseconds(300000),
                        std::chrono::milliseconds pause = std::chrono::milliseconds(300));

    ~bvThreadRegistry();

private:
    friend class bvThread;
    // Takes an owned thread out of the registry's hands (for its own end).
    std::unique_ptr<bvThread> releaseOwned(bvThread* thread);

    mutable std::mutex mutex_;
    std::vector<bvThread*> threads_;
    std::vector<std::unique_ptr<bvThread>> owned_;
};

bvThreadRegistry& theThreadRegistry();
