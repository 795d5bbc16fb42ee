/*
 * Checks the question relay between a worker thread that asks and blocks, and the owning thread
 * that polls Serve to answer. The first test polls every 5 ms, up to 2000 times, until the
 * worker's question has been served and its answer returned. The second shows Close waking a
 * blocked Ask with 0, and later Asks returning 0 at once.
 */
#include "engine/console_relay.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ConsoleRelay, TheWorkerWaitsForTheOwnersAnswer) {
    bvxConsoleQuestionRelay relay;
    std::atomic<std::uint32_t> answer{99};
    std::thread worker([&] { answer = relay.Ask(32 | 128, 1, u"Delete the orphan?"); });
    bool served = false;
    // Serve returns false while no question is pending, so the loop keeps polling until the worker
    // has asked; the buttons 32 | 128 arrive as 160.
    for (int i = 0; i < 2000 && !served; ++i) {
        served = relay.Serve([](std::uint32_t buttons, int level, std::u16string_view text) {
            EXPECT_EQ(buttons, 160u);
            EXPECT_EQ(level, 1);
            EXPECT_EQ(text, u"Delete the orphan?");
            return 128u;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(answer, 128u);
    // Nothing waits now.
    EXPECT_FALSE(relay.Serve([](std::uint32_t, int, std::u16string_view) { return 1u; }));
}

TEST(ConsoleRelay, ClosingReleasesAWaitingWorkerAndAnswersLaterQuestionsAtOnce) {
    bvxConsoleQuestionRelay relay;
    std::atomic<std::uint32_t> answer{99};
    std::thread worker([&] { answer = relay.Ask(1, 2, u"text"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    relay.Close();
    worker.join();
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(relay.Ask(1 | 1024, 2, u"later"), 0u);
}

} // namespace
