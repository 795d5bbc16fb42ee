/*
 * Checks bvxConsoleQuestionRelay, which runs a worker thread's question on the thread that calls
 * Serve. Ask blocks until the question is served or the relay is closed, and Close answers 0.
 */
#include "app/console_relay.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ConsoleRelay, TheWorkerWaitsForTheOwnersAnswer) {
    bvxConsoleQuestionRelay relay;
    std::atomic<std::uint32_t> answer{99};
    const std::thread::id owner = std::this_thread::get_id();
    std::thread worker([&] {
        answer = relay.Ask([&] {
            EXPECT_EQ(std::this_thread::get_id(), owner);
            return 128u;
        });
    });
    bool served = false;
    // Polls for up to 10 s (2000 rounds of 5 ms) until the worker's question is waiting.
    for (int i = 0; i < 2000 && !served; ++i) {
        served = relay.Serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(answer, 128u);
    // Nothing waits now.
    EXPECT_FALSE(relay.Serve());
}

TEST(ConsoleRelay, ClosingReleasesAWaitingWorkerAndAnswersLaterQuestionsAtOnce) {
    bvxConsoleQuestionRelay relay;
    std::atomic<std::uint32_t> answer{99};
    std::thread worker([&] { answer = relay.Ask([] { return 1u; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    relay.Close();
    worker.join();
    EXPECT_EQ(answer, 0u);
    // After Close, Ask returns 0 without waiting.
    EXPECT_EQ(relay.Ask([] { return 1024u; }), 0u);
}

} // namespace
