/*
 * Tests bvThread and its registry: a thread joins the registry when constructed and leaves it when
 * destroyed, takes posted messages only once resumed, ends on a quit request, and stopAllThreads
 * stops every thread within its time limit. The helper threads differ only in how they meet the
 * quit request: CountingThread uses the default message loop, PollingThread checks QuitRequested,
 * and StubbornThread ignores it until released.
 */
#include "engine/thread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Counts the messages it takes before the quit request.
class CountingThread : public bvThread {
public:
    // Waits here so the thread has ended before messages, which OnThreadMessage writes, is
    // destroyed.
    ~CountingThread() override { WaitForEnd(5s); }
    std::atomic<int> messages{0};

protected:
    // Adds wParam, so posting 2 and then 3 gives 5.
    void OnThreadMessage(const bvThreadMessage& message) override { messages += message.wParam; }
};

class OwnedThread : public CountingThread {
public:
    explicit OwnedThread(std::atomic<bool>& flag) : flag_(flag) {}
    // Sets the flag so a test can see that the registry deleted a thread it owned.
    ~OwnedThread() override { flag_ = true; }

private:
    std::atomic<bool>& flag_;
};

// A worker busy in its own loop that ignores the quit request until released.
class StubbornThread : public bvThread {
public:
    std::atomic<bool> release{false};
    ~StubbornThread() override {
        release = true;
        WaitForEnd(5s);
    }

protected:
    // Returns 7 so its exit code differs from the 0 of the default loop.
    int Run() override {
        while (!release) {
            std::this_thread::sleep_for(5ms);
        }
        return 7;
    }
};

// A worker busy in its own loop that polls the quit request.
class PollingThread : public bvThread {
protected:
    int Run() override {
        while (!QuitRequested()) {
            std::this_thread::sleep_for(1ms);
        }
        return 3;
    }
};

} // namespace

TEST(Thread, MessagesReachTheThreadAndQuitEndsIt) {
    const std::size_t before = theThreadRegistry().threadCount();
    {
        CountingThread thread;
        EXPECT_EQ(theThreadRegistry().threadCount(), before + 1);
        EXPECT_EQ(theThreadRegistry().findThread<CountingThread>(), &thread);
        EXPECT_EQ(theThreadRegistry().findThread<StubbornThread>(), nullptr);

        ASSERT_TRUE(thread.CreateThread(ThreadStart::Suspended));
        EXPECT_FALSE(thread.CreateThread());
        thread.PostThreadMessage(100, 2);
        thread.PostThreadMessage(100, 3);
        EXPECT_FALSE(thread.WaitForEnd(50ms)); // suspended: nothing taken yet
        EXPECT_EQ(thread.messages.load(), 0);
        EXPECT_EQ(thread.ResumeThread(), 1);
        thread.PostQuitRequest();
        ASSERT_TRUE(thread.WaitForEnd(5s));
        EXPECT_EQ(thread.messages.load(), 5);
        EXPECT_EQ(thread.ExitCode(), 0);
    }
    EXPECT_EQ(theThreadRegistry().threadCount(), before);
}

TEST(Thread, ShutdownStopsAndDeletesWorkersQuickly) {
    const std::size_t before = theThreadRegistry().threadCount();
    std::atomic<bool> ownedDeleted{false};
    // ownedDeleted is shared with the suspended thread below, but that one is destroyed only by
    // reset after the check, so a true value can come only from the registry deleting the owned
    // thread.
    ASSERT_TRUE(theThreadRegistry().startOwnedThread(std::make_unique<OwnedThread>(ownedDeleted)));
    auto suspended = std::make_unique<OwnedThread>(ownedDeleted);
    ASSERT_TRUE(suspended->CreateThread(ThreadStart::Suspended));
    PollingThread polling;
    ASSERT_TRUE(polling.CreateThread());

    const auto start = std::chrono::steady_clock::now();
    // With a 10-second limit and 20 ms steps the call must still return within 2 seconds, so each
    // thread here, the suspended one included, must end on the quit request rather than on the
    // limit.
    EXPECT_TRUE(theThreadRegistry().stopAllThreads(10s, 20ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(ownedDeleted.load());
    EXPECT_FALSE(suspended->IsRunning());
    EXPECT_EQ(polling.ExitCode(), 3);
    suspended.reset();
    EXPECT_EQ(theThreadRegistry().threadCount(), before + 1); // polling is still ours
}

TEST(Thread, ShutdownWaitsNoLongerThanItsLimit) {
    StubbornThread stubborn;
    ASSERT_TRUE(stubborn.CreateThread());
    const auto start = std::chrono::steady_clock::now();
    // StubbornThread never answers the quit request, so stopAllThreads returns false only after
    // its whole 400 ms limit and leaves the thread running.
    EXPECT_FALSE(theThreadRegistry().stopAllThreads(400ms, 50ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 2s);
    EXPECT_TRUE(stubborn.IsRunning());
    stubborn.release = true;
    ASSERT_TRUE(stubborn.WaitForEnd(5s));
    EXPECT_EQ(stubborn.ExitCode(), 7);
}
