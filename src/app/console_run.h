// A run of a profile on the terminal, without windows.
//
// The run's engine works on its own thread as always; this thread takes the
// place of the progress window: it shows the progress (unless the run is
// invisible), puts the run's questions on the terminal when someone is there
// to answer them, turns Ctrl+C, SIGTERM, a hang-up and SIGQUIT into a stop
// request (its reason logged), and prints the summary at the end. A run that
// nobody can see never waits for an answer: its questions are not put, and
// each one means what its unanswered form means to the run.
#pragma once

#include "app/console_progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class bvxBackupProfile;

struct bvxConsolePresentation {
    // No progress and no summary for an invisible run.
    std::optional<bvxConsoleProgress::Style> progress;
    bool askQuestions = false;
    // Standard output carries the run's report (a dry run piped into a
    // pager): neither progress nor summary is shown, only the warnings and
    // errors on standard error.
    bool reportOnStandardOutput = false;
};

// How a run in this user-interface mode shows itself, given which of the
// standard streams are terminals.
bvxConsolePresentation ChooseConsolePresentation(int uiMode, bool stdinIsTerminal,
                                                 bool stdoutIsTerminal, bool stderrIsTerminal);

// How a run on the terminal ended.
struct bvxConsoleRunEnd {
    std::int32_t exitCode = 0;
    // Entries of the level Error the run logged.
    std::int64_t errorEntries = 0;
};

// Runs a copy of the profile to its end; none when the run could not be
// started. Unless the run is invisible, every warning and error it logs is
// also one line on standard error.
std::optional<bvxConsoleRunEnd> RunOnConsole(const bvxBackupProfile& profile,
                                             const bvxConsolePresentation& presentation);

class bvxEngineStatus;
struct bvxLogEntry;

// What the end of a run adds to its status.
struct bvxConsoleEnding {
    std::u16string logPath;
    std::int64_t errorEntries = 0;
    // Why a run stopped that nobody asked to stop: a question that only
    // "Cancel Copy" could answer, with nobody there to answer it.
    std::u16string stopReason;
};

// What the terminal shows when a run has ended: its end state and the same
// summary the log ends with, and where the log is.
std::u16string ComposeConsoleSummary(const bvxEngineStatus& status, const bvxConsoleEnding& ending);

// A warning or an error entry as one line for standard error (UTF-8, with
// its line end).
std::string ConsoleEntryLine(const bvxLogEntry& entry);
