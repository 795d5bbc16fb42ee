#include "app/run_from_command_line.h"

#include "app/command_line.h"
#include "engine/console_exit_status.h"
#include "engine/console_run.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <cstdio>

namespace {

void PrintErrors(bvxBackupProfile& profile) {
    while (std::optional<bvxBackupProfileError> error = profile.takeFirstError()) {
        std::fprintf(stderr, "brevanolith: %s\n", platform::TextToUtf8(error->message).c_str());
    }
}

// A profile whose reading warned that it may have been damaged is not run
// from here: a cut item can stand for its parent folder, and nobody sees the
// warning before the copy starts. Its warning becomes an error, which the
// run logs before it ends as a bad parameter.
void RefuseDamagedProfile(bvxBackupProfile& profile) {
    const bool invisible = profile.activeOptions().UIMode == bvxCopyOptions::Invisible;
    for (bvxBackupProfileError& error : profile.errors) {
        if (error.severity == bvxBackupProfileError::Warning) {
            error.severity = bvxBackupProfileError::Error;
            error.code = static_cast<std::int32_t>(platform::kErrorInvalidParameter);
            if (!invisible) {
                std::fprintf(stderr, "brevanolith: %s\n",
                             platform::TextToUtf8(error.message).c_str());
            }
        }
    }
}

} // namespace

int RunFromCommandLine(int argc, char** argv) {
    bvxBackupProfile profile;
    profile.newDocument();
    // The errors stay in the profile; a run reports them in its log.
    parseCommandLine(profile, JoinArguments(argc, argv, 1));
    if (profile.runMode == bvxBackupProfile::RunNone) {
        // Editing a profile needs its window.
        PrintErrors(profile);
        std::fprintf(stderr, "brevanolith: profiles are opened for editing in the profile window, "
                             "which this build does not have.\n"
                             "Try 'brevanolith --help'.\n");
        return static_cast<int>(bvxRunOutcome::BadParameter);
    }
    RefuseDamagedProfile(profile);
    const bvxConsolePresentation presentation =
        ChooseConsolePresentation(profile.activeOptions().UIMode, platform::StdinIsTerminal(),
                                  platform::StdoutIsTerminal(), platform::StderrIsTerminal());
    const std::optional<std::int32_t> exitCode = RunOnConsole(profile, presentation);
    if (!exitCode) {
        std::fprintf(stderr, "Brevanolith can't initialize and run.\n");
        return static_cast<int>(bvxRunOutcome::FatalError);
    }
    return ProcessExitStatus(static_cast<std::uint32_t>(*exitCode));
}
