/*
 * Runs a backup profile on the terminal: the engine works on its own thread while this thread owns
 * the terminal. The engine reports through ConsoleRunOwner, which sends questions to
 * ConsoleQuestionSink and log entries to ConsoleLogFollower. The sink passes each question through
 * the relay so that it is printed and answered on this thread. The follower queues warning and
 * error lines under a mutex. RunOnConsole's loop waits in short slices, then takes interrupts,
 * prints queued lines, serves a pending question and redraws the progress line. After the run it
 * closes the relay, prints the remaining lines and the summary, and returns the exit code and the
 * error count.
 */
#include "app/console_run.h"

#include "app/console_exit_status.h"
#include "app/console_question.h"
#include "app/console_relay.h"
#include "app/console_texts.h"
#include "engine/engine.h"
#include "engine/run_log.h"
#include "fs/formatting.h"
#include "log/log.h"
#include "log/printable_text.h"
#include "log/texts.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/signals.h"
#include "platform/terminal_secret.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// How long each pass of the loop waits for the run's end; this bounds how late an interrupt, a
// queued line or a waiting question is noticed.
constexpr std::uint32_t kWaitSliceMilliseconds = 50;
// A few times a second, like the progress window.
constexpr std::uint64_t kRefreshMilliseconds = 250;

// Flushes after every write, so text on standard output and standard error appears in the order it
// was written.
void WriteTo(std::FILE* stream, std::u16string_view text) {
    const std::string utf8 = platform::TextToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

void WriteOut(std::u16string_view text) {
    WriteTo(stdout, text);
}
void WriteErr(std::u16string_view text) {
    WriteTo(stderr, text);
}

// Hang-up, terminate and quit have their own reasons; every other kind reads as an interrupt.
std::u16string_view StopReasonOf(platform::InterruptKind kind) {
    switch (kind) {
    case platform::InterruptKind::Terminate:
        return kConsoleStoppedByTerminate;
    case platform::InterruptKind::HangUp:
        return kConsoleStoppedByHangUp;
    case platform::InterruptKind::Quit:
        return kConsoleStoppedByQuit;
    default:
        return kConsoleStoppedByInterrupt;
    }
}

// Appends a line end only when it is missing, so an empty text becomes one empty line.
std::u16string WithLineEnd(std::u16string text) {
    if (text.empty() || text.back() != u'\n') {
        text += u'\n';
    }
    return text;
}

// The run's questions on the terminal: each one travels to the thread that
// owns the terminal and waits there for its answer.
class ConsoleQuestionSink {
public:
    ConsoleQuestionSink(bvxConsoleQuestionRelay& relay, bvxConsoleQuestioner& questioner,
                        bvxConsoleProgress& progress)
        : relay_(relay), questioner_(questioner), progress_(progress) {}

    // Called on the terminal's thread after each question, before its
    // answer goes back to the run.
    void SetAfterQuestion(std::function<void()> afterQuestion) {
        afterQuestion_ = std::move(afterQuestion);
    }

    // Each branch hands the relay a lambda that runs on the terminal's thread inside Serve. The
    // lambdas capture the question by reference, and the relay keeps the asking thread inside Ask
    // until the answer is set, so the question outlives them.
    std::uint32_t Ask(bvxQuestion& question) {
        switch (question.kind) {
        case bvxQuestion::Kind::Question:
            return relay_.Ask([&] {
                // Clears the progress line so that the question does not start in the middle of
                // it.
                progress_.Clear();
                const std::uint32_t seen = platform::InterruptCount();
                const std::uint32_t answer =
                    questioner_.Ask(question.buttons, question.level, question.text);
                // Cancel Copy counts as the user's own choice only when no interrupt arrived
                // during the question. A Cancel Copy forced by an interrupt is reported through
                // the after-question hook with its stop reason instead.
                if (answer == kAnswerCancelCopy && platform::InterruptCount() == seen) {
                    cancelledByUser_ = true;
                }
                // Runs before the answer returns to the run, so an interrupt that ended the
                // question requests the stop first.
                AfterQuestion();
                return answer;
            });
        case bvxQuestion::Kind::Notice:
            return relay_.Ask([&] {
                progress_.Clear();
                // A notice is only printed, to standard error, and answers OK without reading any
                // input.
                WriteErr(u"\n" + question.title + u"\n" +
                         WithLineEnd(ConsoleSafeText(question.text)));
                return kAnswerOk;
            });
        case bvxQuestion::Kind::Login:
            return relay_.Ask([&] {
                progress_.Clear();
                const std::uint32_t answer =
                    questioner_.AskLogin(question.resource, question.userName, question.password);
                AfterQuestion();
                return answer;
            });
        }
        // Reached only for a kind outside the three cases; it answers 0, as a closed relay does.
        return 0;
    }

    // Read on the terminal's thread, after the questions were served there.
    bool CancelledByUser() const { return cancelledByUser_; }

private:
    void AfterQuestion() {
        if (afterQuestion_) {
            afterQuestion_();
        }
    }

    bvxConsoleQuestionRelay& relay_;
    bvxConsoleQuestioner& questioner_;
    bvxConsoleProgress& progress_;
    std::function<void()> afterQuestion_;
    bool cancelledByUser_ = false;
};

// Follows the run's entries on the run's thread and hands the lines for
// standard error to the terminal's thread, which prints them between two
// progress lines.
class ConsoleLogFollower {
public:
    explicit ConsoleLogFollower(bool printLines) : printLines_(printLines) {}

    void EntryLogged(const bvxLogEntry& entry, std::u16string_view logPath) {
        // Other levels only track the log path and take the lock just when it changed. Warnings
        // and errors update the path, the queued line, the error count and the last problem under
        // a single lock.
        if (entry.level != kLevelWarning && entry.level != kLevelError) {
            // Only this thread writes the path, so it may read it unlocked.
            if (logPath_ != logPath) {
                std::lock_guard lock(mutex_);
                logPath_ = logPath;
            }
            return;
        }
        std::lock_guard lock(mutex_);
        logPath_ = logPath;
        // Lines are queued only when problems are shown, but the error count and the last problem
        // are kept either way for the ending.
        if (printLines_) {
            lines_.push_back(ConsoleEntryLine(entry));
        }
        if (entry.level == kLevelError) {
            ++errorEntries_;
        }
        // The entries that say the run stopped do not say why.
        if (entry.message != log_texts::kTextStoppedByUser &&
            entry.message != log_texts::kTextUnrecoverableError) {
            lastProblem_ = entry.message;
        }
    }

    std::vector<std::string> TakeLines() {
        std::lock_guard lock(mutex_);
        // Swaps in an empty vector, so each line is handed out exactly once.
        return std::exchange(lines_, {});
    }
    std::u16string LogPath() {
        std::lock_guard lock(mutex_);
        return logPath_;
    }
    std::int64_t ErrorEntries() {
        std::lock_guard lock(mutex_);
        return errorEntries_;
    }
    std::u16string LastProblem() {
        std::lock_guard lock(mutex_);
        return lastProblem_;
    }

private:
    const bool printLines_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::u16string logPath_;
    std::int64_t errorEntries_ = 0;
    std::u16string lastProblem_;
};

// The terminal as the owner of the run.
class ConsoleRunOwner : public bvxRunOwner {
public:
    ConsoleRunOwner(ConsoleQuestionSink& questions, ConsoleLogFollower& follower, bool canAsk)
        : questions_(questions), follower_(follower), canAsk_(canAsk) {}

    bool CanAsk() const override { return canAsk_; }
    std::uint32_t Ask(bvxQuestion& question) override { return questions_.Ask(question); }
    void EntryLogged(const bvxLogEntry& entry, std::u16string_view logPath) override {
        follower_.EntryLogged(entry, logPath);
    }

private:
    ConsoleQuestionSink& questions_;
    ConsoleLogFollower& follower_;
    const bool canAsk_;
};

// The lines are already UTF-8 with their own line ends, so they are written unchanged and flushed
// once at the end.
void WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    std::fflush(stderr);
}

} // namespace

// Builds "<level>: <message> (source <path>; target <path>)". The bracket appears only when a path
// is present, each path part only when that path is non-empty, and line breaks in the message
// become blanks.
std::string ConsoleEntryLine(const bvxLogEntry& entry) {
    std::string line = platform::TextToUtf8(bvxLog::LevelName(entry.level));
    line += ": ";
    line += PrintableText(entry.message, bvxLineBreaks::Blanks);
    if (!entry.sourcePath.empty() || !entry.targetPath.empty()) {
        line += " (";
        if (!entry.sourcePath.empty()) {
            line += "source " + PrintablePath(entry.sourcePath);
        }
        if (!entry.targetPath.empty()) {
            line += entry.sourcePath.empty() ? "target " : "; target ";
            line += PrintablePath(entry.targetPath);
        }
        line += ")";
    }
    line += '\n';
    return line;
}

std::u16string ComposeConsoleSummary(const bvxEngineStatus& status,
                                     const bvxConsoleEnding& ending) {
    // Starts from the engine's phase text without trailing blanks. A stop with a known reason, or
    // a finish with error entries, replaces it with its own sentence.
    std::u16string text = status.phaseText;
    while (!text.empty() && text.back() == u' ') {
        text.pop_back();
    }
    if (status.phase == static_cast<int>(bvxEnginePhase::Stopped) && !ending.stopReason.empty()) {
        text = platform::FormatMessageText(
            kConsoleStoppedBecause,
            {platform::Utf8ToText(PrintableText(ending.stopReason, bvxLineBreaks::Blanks))});
    } else if (status.phase == static_cast<int>(bvxEnginePhase::Finished) &&
               ending.errorEntries > 0) {
        // For example, three error entries put the count 3 into the finished-with-errors text.
        text = platform::FormatMessageText(kConsoleFinishedWithErrors,
                                           {std::u16string(FormatInteger(ending.errorEntries))});
    }
    text += u'\n';
    // For phase 20, the engine's error text and the current item follow, each on its own line.
    if (status.phase == 20) {
        if (!status.errorText.empty()) {
            text += WithLineEnd(ConsoleSafeText(status.errorText));
        }
        if (!status.currentItem.empty()) {
            text += WithLineEnd(status.currentItem);
        }
    }
    // The same summary the log ends with.
    if (status.scrub) {
        text += WithLineEnd(ScrubSummaryText(status));
        if (!ending.logPath.empty()) {
            text += platform::FormatMessageText(
                kConsoleLogFile, {platform::Utf8ToText(PrintablePath(ending.logPath))});
        }
        // A scrub run ends here with its own summary and without the copy counters.
        return text;
    }
    auto integer = [](std::int64_t value) { return std::u16string(FormatInteger(value)); };
    // Copied is new plus updated; total adds the files that already matched; skipped sums the four
    // skipped counters. For example, 2 new and 3 updated copies with 10 matching files give copied
    // 5 and total 15.
    const bvxEngineCounter copied = {status.newCopied.files + status.updatedCopied.files,
                                     status.newCopied.bytes + status.updatedCopied.bytes};
    const bvxEngineCounter total = {copied.files + status.matchingDone.files,
                                    copied.bytes + status.matchingDone.bytes};
    const bvxEngineCounter skipped = {status.matchingSkipped.files + status.orphanSkipped.files +
                                          status.newSkipped.files + status.updatedSkipped.files,
                                      status.matchingSkipped.bytes + status.orphanSkipped.bytes +
                                          status.newSkipped.bytes + status.updatedSkipped.bytes};
    text += WithLineEnd(platform::FormatMessageText(
        log_texts::kTextRunSummary,
        {std::u16string(FormatClock(status.runTimer.Elapsed() / 1000)),
         integer(status.matchingDone.files), integer(status.matchingDone.bytes),
         integer(status.updatedCopied.files), integer(status.updatedCopied.bytes),
         integer(status.newCopied.files), integer(status.newCopied.bytes),
         integer(status.deleted.files), integer(status.deleted.bytes), integer(total.files),
         integer(total.bytes), integer(copied.files), integer(copied.bytes), integer(skipped.files),
         integer(skipped.bytes)}));
    if (!ending.logPath.empty()) {
        text += platform::FormatMessageText(kConsoleLogFile,
                                            {platform::Utf8ToText(PrintablePath(ending.logPath))});
    }
    return text;
}

// Invisible mode keeps the presentation as default-constructed. Otherwise progress rewrites in
// place only when standard output is a terminal, and questions need terminals on both standard
// input and standard error.
bvxConsolePresentation ChooseConsolePresentation(int uiMode, bool stdinIsTerminal,
                                                 bool stdoutIsTerminal, bool stderrIsTerminal) {
    bvxConsolePresentation presentation;
    if (uiMode == bvxCopyOptions::Invisible) {
        return presentation;
    }
    presentation.progress = stdoutIsTerminal ? bvxConsoleProgress::Style::InPlace
                                             : bvxConsoleProgress::Style::PlainLines;
    presentation.askQuestions = stdinIsTerminal && stderrIsTerminal;
    return presentation;
}

std::optional<bvxConsoleRunEnd> RunOnConsole(const bvxBackupProfile& profile,
                                             const bvxConsolePresentation& presentation) {
    // Caught before the engine's thread exists, so that no interrupt ends the
    // process without the run's end entries.
    platform::InterruptCatcher catcher;
    // The progress line and the summary go to standard output, so they stay off while standard
    // output carries the report. Problem lines go to standard error and only need some progress
    // style to be chosen.
    const bool shown = presentation.progress.has_value() && !presentation.reportOnStandardOutput;
    const bool problemsShown = presentation.progress.has_value();
    bvxConsoleProgress progress(
        presentation.progress.value_or(bvxConsoleProgress::Style::PlainLines), &WriteOut, [] {
            // Falls back to 80 columns when the width is unknown or not positive.
            const int columns = platform::TerminalColumns();
            return static_cast<std::size_t>(columns > 0 ? columns : 80);
        });
    // The interrupts the run has taken; one that came since, even before a
    // question started to read its answer, ends the question at once.
    std::uint32_t seen = platform::InterruptCount();
    // Captures seen by reference, so when takeInterrupts advances it, the readers stop treating
    // that interrupt as pending.
    const auto interruptPending = [&seen] { return platform::InterruptCount() != seen; };
    bvxConsoleQuestioner questioner(
        [&](std::u16string& line) { return platform::ReadTerminalLine(line, interruptPending); },
        &WriteErr,
        [&](std::u16string& line) { return platform::ReadTerminalSecret(line, interruptPending); });
    bvxConsoleQuestionRelay relay;
    ConsoleQuestionSink sink(relay, questioner, progress);
    ConsoleLogFollower follower(problemsShown);
    ConsoleRunOwner owner(sink, follower, presentation.askQuestions);

    std::unique_ptr<bvxBrevanolithEngine> engine =
        bvxBrevanolithEngineForCaller::StartEngine(&owner, profile);
    // Without an engine the relay is closed and the caller gets no run end.
    if (!engine) {
        relay.Close();
        return std::nullopt;
    }
    bvxBrevanolithEngineForCaller& caller = engine->Caller();
    bvxConsoleRateAverager rate;
    const bool recopyAll = profile.activeOptions().RecopyAll;

    bool stopRequested = false;
    // Acts only on interrupts that arrived since seen. The first one requests a stop; a later one
    // that is not a hang-up exits the process at once.
    const auto takeInterrupts = [&] {
        if (!platform::WaitForInterrupt(seen, 0)) {
            return;
        }
        // Advances seen so that the same interrupt is not handled twice.
        seen = platform::InterruptCount();
        const platform::InterruptKind kind = platform::LastInterruptKind();
        progress.Clear();
        // A terminal that closes hangs up more than once (the shell passes
        // its own hang-up on): only a person insists.
        if (stopRequested && kind != platform::InterruptKind::HangUp) {
            // The user has waited for the stop long enough.
            std::fflush(nullptr);
            // _Exit skips destructors and exit handlers, so every stream is flushed explicitly
            // just before it.
            std::_Exit(ProcessExitStatus(1223));
        }
        if (!stopRequested) {
            stopRequested = true;
            caller.RequestStop(1223, StopReasonOf(kind));
            if (shown) {
                WriteOut(kConsoleStopRequested);
            }
        }
    };
    // An interrupt that ended a question stops the run, with its reason,
    // before the question's answer reaches the run.
    sink.SetAfterQuestion(takeInterrupts);
    std::uint64_t lastRefresh = 0;
    while (caller.IsRunning()) {
        // The run's end wakes the wait at once; an interrupt is seen within
        // a slice.
        engine->WaitForEnd(std::chrono::milliseconds(kWaitSliceMilliseconds));
        takeInterrupts();
        // An entry is logged before its question is put: its line comes first.
        if (std::vector<std::string> lines = follower.TakeLines(); !lines.empty()) {
            progress.Clear();
            WriteLines(lines);
            // Zeroing lastRefresh redraws the progress line on this same pass, below the printed
            // lines.
            lastRefresh = 0;
        }
        // Serves at most one question per pass, after the log lines printed just before it.
        relay.Serve();
        const std::uint64_t now = platform::TickCount64();
        // Redraws at most every 250 milliseconds. The throttle uses the 64-bit tick, and the rate
        // averager gets the 32-bit one.
        if (shown && now - lastRefresh >= kRefreshMilliseconds) {
            progress.Show(
                ProgressFiguresOfStatus(caller.GetStatus(), recopyAll, rate, platform::TickCount()),
                now);
            lastRefresh = now;
        }
    }
    // Closed before the unbounded wait, so a question still waiting gets 0 and cannot hold off the
    // engine's end.
    relay.Close();
    engine->WaitForEnd();
    const bvxEngineStatus status = caller.GetStatus();
    bvxConsoleEnding ending;
    ending.logPath = follower.LogPath();
    ending.errorEntries = follower.ErrorEntries();
    // A stop that came from neither an interrupt nor the user's Cancel Copy takes the last logged
    // problem as its reason.
    if (status.exitCode == kExitStopped && !stopRequested && !sink.CancelledByUser()) {
        ending.stopReason = follower.LastProblem();
    }
    if (problemsShown) {
        progress.Clear();
        WriteLines(follower.TakeLines());
        if (shown) {
            WriteOut(ComposeConsoleSummary(status, ending));
        }
        // Points to the log on standard error whenever the process exit status would be nonzero
        // and a log path is known.
        if (ProcessExitStatus(static_cast<std::uint32_t>(status.exitCode), ending.errorEntries) !=
                0 &&
            !ending.logPath.empty()) {
            WriteErr(platform::FormatMessageText(
                kConsoleSeeTheLog, {platform::Utf8ToText(PrintablePath(ending.logPath))}));
        }
    }
    return bvxConsoleRunEnd{status.exitCode, ending.errorEntries};
}
