#include "app/console_exit_status.h"

#include <gtest/gtest.h>

TEST(ConsoleExitStatus, EveryOutcomeHasItsOwnStatusAndOnlyAFinishedRunIsZero) {
    struct Case {
        std::uint32_t exitCode;
        int status;
    };
    const Case cases[] = {
        {0, 0}, {1, 1},  {87, 2}, {1223, 3},        {1501, 4}, {112, 5},
        {5, 5}, {23, 5}, {14, 6}, {0xFFFFFFFFu, 5}, {256, 5}, // must not wrap to 0 in an 8-bit
                                                              // status
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcessExitStatus(c.exitCode), c.status) << c.exitCode;
    }
    // Errors logged by a run that went to its end make it no success; a run
    // that failed keeps its own status.
    EXPECT_EQ(ProcessExitStatus(0, 1), 11);
    EXPECT_EQ(ProcessExitStatus(1223, 3), 3);
    EXPECT_EQ(ProcessExitStatus(87, 1), 2);
    // Deletions held back by the budget stay visible whatever else was logged.
    EXPECT_EQ(ProcessExitStatus(2901), 12);
    EXPECT_EQ(ProcessExitStatus(2901, 2), 12);
    // A scrub that found damage says so, whether or not it logged errors.
    EXPECT_EQ(ProcessExitStatus(2950), 13);
    EXPECT_EQ(ProcessExitStatus(2950, 4), 13);
}
