/*
 * Checks the interrupt layer. While an InterruptCatcher is alive, a raised SIGINT, SIGTERM, SIGHUP
 * or SIGQUIT raises a shared count and records its kind instead of ending the process.
 * WaitForInterrupt compares that count with a value read earlier. A terminal-line reader gives up
 * as soon as its stop callback asks it to.
 */
#include "platform/signals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(InterruptCatcher, InterruptsAreCountedInsteadOfEndingTheProcess) {
    platform::InterruptCatcher catcher;
    ASSERT_EQ(catcher.Status(), 0u);
    // This is the baseline count. WaitForInterrupt returns true only once the count has moved past
    // it, so with nothing raised yet the short wait times out and returns false.
    const std::uint32_t seen = platform::InterruptCount();
    EXPECT_FALSE(platform::WaitForInterrupt(seen, 20));

    std::raise(SIGINT);
    // std::raise runs the handler before it returns on this thread, so the count has already moved
    // and a zero timeout is enough.
    EXPECT_TRUE(platform::WaitForInterrupt(seen, 0));
    EXPECT_EQ(platform::LastInterruptKind(), platform::InterruptKind::Interrupt);
    const std::pair<int, platform::InterruptKind> others[] = {
        {SIGTERM, platform::InterruptKind::Terminate},
        {SIGHUP, platform::InterruptKind::HangUp},
        {SIGQUIT, platform::InterruptKind::Quit},
    };
    for (const auto& [signal, kind] : others) {
        std::raise(signal);
        EXPECT_EQ(platform::LastInterruptKind(), kind) << signal;
    }
    // One SIGINT plus three more signals leaves the count four past the baseline, so a baseline of
    // 10 reads 14.
    EXPECT_EQ(platform::InterruptCount(), seen + 4);

    // Only one catcher owns the signals at a time.
    platform::InterruptCatcher second;
    // While the first catcher is still alive, a second one does not take the signals and reports a
    // nonzero status.
    EXPECT_EQ(second.Status(), 87u);
}

TEST(InterruptCatcher, AWaiterOnAnotherThreadWakesAtOnce) {
    platform::InterruptCatcher catcher;
    const std::uint32_t seen = platform::InterruptCount();
    // The signal comes from another thread after 50 ms, while this thread is blocked inside
    // WaitForInterrupt.
    std::thread signaller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::raise(SIGTERM);
    });
    // A generous bound: the wait must end by the signal, not by the time.
    const auto start = std::chrono::steady_clock::now();
    const bool interrupted = platform::WaitForInterrupt(seen, 20000);
    signaller.join();
    EXPECT_TRUE(interrupted);
    // Ending far short of the 20000 timeout shows that the signal woke the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(InterruptCatcher, AReaderGivesUpWhenAskedToStop) {
    std::u16string line = u"old";
    // The stop callback says yes at once, so nothing is read and the line's old contents are
    // cleared.
    EXPECT_EQ(platform::ReadTerminalLine(line, [] { return true; }),
              platform::TerminalLineResult::Interrupted);
    EXPECT_TRUE(line.empty());
}

} // namespace
