/*
 * Drives bvxElapsedTimer from a hand-set fake tick: nested Starts need as many Stops, a copy keeps
 * the total, and StopAll, Reset and a counter that wraps past 0xFFFFFFFF give fixed totals.
 */
#include "engine/elapsed_timer.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {
std::uint32_t fakeTick = 0;
std::uint32_t FakeTick() {
    return fakeTick;
}
} // namespace

TEST(ElapsedTimer, NestingAndWrapping) {
    bvxElapsedTimer::SetTickSource(&FakeTick);
    bvxElapsedTimer timer;
    fakeTick = 1000;
    timer.Start();
    timer.Start();
    fakeTick = 1500;
    timer.Stop(); // still running: nested
    EXPECT_EQ(timer.Elapsed(), 500u);
    fakeTick = 2000;
    timer.Stop();
    fakeTick = 9000;
    // Timed from the first Start at 1000 to the outer Stop at 2000; the later tick of 9000 adds
    // nothing.
    EXPECT_EQ(timer.Elapsed(), 1000u);
    timer.Stop(); // nothing running: no effect
    EXPECT_EQ(timer.Elapsed(), 1000u);
    const bvxElapsedTimer copy = timer;
    EXPECT_EQ(copy.Elapsed(), 1000u);
    fakeTick = 0xFFFFFF00u;
    timer.Start();
    fakeTick = 0x100;
    EXPECT_EQ(timer.Elapsed(), 1000u + 0xFFu + 0x100u);
    timer.StopAll();
    fakeTick = 0x5000;
    EXPECT_EQ(timer.Elapsed(), 1000u + 0xFFu + 0x100u);
    timer.Reset();
    EXPECT_EQ(timer.Elapsed(), 0u);
    bvxElapsedTimer::SetTickSource(nullptr);
}
