// A run of a profile on the terminal, without windows.
//
// The run's engine works on its own thread as always; this thread takes the
// place of the progress window: it shows the progress (unless the run is
// invisible), puts the run's questions on the terminal when someone is there
// to answer them, turns Ctrl+C and SIGTERM into a stop request, and prints
// the summary at the end. A run that nobody can see never waits for an
// answer: its questions are not put, and each one means what its unanswered
// form means to the run.
#pragma once

#include "engine/console_progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class bvxBackupProfile;

struct bvxConsolePresentation {
    // No progress and no summary for an invisible run.
    std::optional<bvxConsoleProgress::Style> progress;
    bool askQuestions = false;
};

// How a run in this user-interface mode shows itself, given which of the
// standard streams are terminals.
bvxConsolePresentation ChooseConsolePresentation(int uiMode, bool stdinIsTerminal,
                                                 bool stdoutIsTerminal, bool stderrIsTerminal);

// Runs a copy of the profile to its end and returns the run's exit code;
// none when the run could not be started.
std::optional<std::int32_t> RunOnConsole(const bvxBackupProfile& profile,
                                         const bvxConsolePresentation& presentation);

class bvxEngineStatus;

// What the terminal shows when a run has ended: its end state and the same
// summary the log ends with, and the log file when known.
std::u16string ComposeConsoleSummary(const bvxEngineStatus& status, std::u16string_view logPath);
