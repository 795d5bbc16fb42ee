// The process exit status of a run started from the command line.
//
// A run's result is its exit code (0 finished, 1 nothing to copy, 87 a bad
// parameter, ...), which the log keeps. Scripts and schedulers only see the
// process's status, which must fit in 0..255 and must not call a failure a
// success, so every outcome gets a small status of its own. README.md lists
// them; keep the two in step.
#pragma once

#include <cstdint>

enum class bvxRunOutcome : int {
    Finished = 0,
    NothingToCopy = 1,
    BadParameter = 2,
    Stopped = 3,
    NoLog = 4,
    FatalError = 5,
    ReportTooLarge = 6,
};

// The outcome of a run that ended with this exit code.
bvxRunOutcome RunOutcomeOfExitCode(std::uint32_t exitCode);

// The process exit status for a run that ended with this exit code.
inline int ProcessExitStatus(std::uint32_t exitCode) {
    return static_cast<int>(RunOutcomeOfExitCode(exitCode));
}
