/*
 * Maps an engine exit code to the small process status of bvxRunOutcome. Any code not listed
 * becomes FatalError, so an unknown code is never reported as success.
 */
#include "app/console_exit_status.h"

bvxRunOutcome RunOutcomeOfExitCode(std::uint32_t exitCode) {
    switch (exitCode) {
    case 0:
        return bvxRunOutcome::Finished;
    case 1:
        return bvxRunOutcome::NothingToCopy;
    case 14:
        return bvxRunOutcome::ReportTooLarge;
    case 87:
        return bvxRunOutcome::BadParameter;
    case 1223:
        return bvxRunOutcome::Stopped;
    case 1501:
        return bvxRunOutcome::NoLog;
    case 2901:
        return bvxRunOutcome::DeletionsHeldBack;
    case 2950:
        return bvxRunOutcome::ScrubFoundProblems;
    default:
        return bvxRunOutcome::FatalError;
    }
}

// Only a finished run is changed by its error count. For example, exit code 0 with 3 errors gives
// FinishedWithErrors (11), while exit code 1 with 3 errors stays NothingToCopy (1).
bvxRunOutcome RunOutcomeOfRun(std::uint32_t exitCode, std::int64_t errorEntries) {
    const bvxRunOutcome outcome = RunOutcomeOfExitCode(exitCode);
    return outcome == bvxRunOutcome::Finished && errorEntries > 0
               ? bvxRunOutcome::FinishedWithErrors
               : outcome;
}
