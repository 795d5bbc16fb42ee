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
    // The run went to its end (its exit code is 0) but logged errors: a
    // source that could not be read, a folder that could not be listed, a
    // file that failed and was skipped. Far from the small statuses above
    // and from the engine's own exit codes, so neither is mistaken for it.
    FinishedWithErrors = 11,
    // The run went to its end without deleting anything: it would have
    // deleted more of its target than its deletion budget allows, and
    // nobody was there to confirm it.
    DeletionsHeldBack = 12,
    // A scrub read the backup to its end and found files damaged, changed
    // outside the program or missing (or its index damaged).
    ScrubFoundProblems = 13,
};

// The outcome of a run that ended with this exit code.
bvxRunOutcome RunOutcomeOfExitCode(std::uint32_t exitCode);

// The outcome of a run that ended with this exit code after logging this
// many errors.
bvxRunOutcome RunOutcomeOfRun(std::uint32_t exitCode, std::int64_t errorEntries);

// The process exit status for a run that ended with this exit code.
inline int ProcessExitStatus(std::uint32_t exitCode, std::int64_t errorEntries = 0) {
    return static_cast<int>(RunOutcomeOfRun(exitCode, errorEntries));
}
