/*
 * Checks the console run. The tests cover how terminal availability picks the progress style and
 * whether questions are asked, and the text of the end summary and of one log entry. The last test
 * runs a real profile through RunOnConsole in a scratch folder and hooks the copier's per-block
 * callback to raise a signal halfway through a file. It then reads the written log back through
 * the built executable.
 */
#include "app/console_run.h"
#include "engine/engine_status.h"
#include "engine/file_copier_routines.h"
#include "fs/formatting.h"
#include "log/log_file.h"
#include "platform/drives.h"
#include "profile/backup_profile.h"
#include "support/scratch_folder.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <thread>

namespace {

TEST(ConsoleRun, OnlyARunSomeoneCanAnswerAsksAndOnlyAnInvisibleOneIsSilent) {
    using Style = bvxConsoleProgress::Style;
    struct Case {
        int uiMode;
        bool in, out, err;
        std::optional<Style> progress;
        bool ask;
    };
    // In these cases, questions are asked only when standard input and standard error are both
    // terminals and the mode is not Invisible. In-place progress goes with a terminal on standard
    // output.
    const Case cases[] = {
        {bvxCopyOptions::Invisible, true, true, true, std::nullopt, false},
        {bvxCopyOptions::CommandLine, true, true, true, Style::InPlace, true},
        {bvxCopyOptions::CommandLine, false, true, true, Style::InPlace, false},
        {bvxCopyOptions::Standard, true, false, true, Style::PlainLines, true},
        {bvxCopyOptions::Minimized, true, true, false, Style::InPlace, false},
        // A scheduled run: no terminal at all.
        {bvxCopyOptions::Minimized, false, false, false, Style::PlainLines, false},
    };
    for (const Case& c : cases) {
        const bvxConsolePresentation presentation =
            ChooseConsolePresentation(c.uiMode, c.in, c.out, c.err);
        EXPECT_EQ(presentation.progress, c.progress) << c.uiMode << c.in << c.out << c.err;
        EXPECT_EQ(presentation.askQuestions, c.ask) << c.uiMode << c.in << c.out << c.err;
    }
}

TEST(ConsoleRun, TheSummaryTellsTheEndStateAndTheCounters) {
    bvxEngineStatus status;
    status.SetPhase(17);
    status.newCopied = {2, 9};
    status.updatedCopied = {1, 1000};
    status.matchingDone = {5, 50};
    status.deleted = {1, 3};
    status.newSkipped = {1, 7};
    // The braces hold the log path, an error count and a stop reason, in the order the later calls
    // use them.
    const std::u16string summary = ComposeConsoleSummary(status, {u"C:\\home\\run.bul", 0, u""});
    EXPECT_EQ(summary.find(u"Finished\nEnd of Brevanolith.\n"), 0u);
    // Totals count new, matching and updated files but not deleted or skipped ones: 2 + 5 + 1 = 8
    // files and 9 + 50 + 1000 = 1059 bytes. Copied counts new and updated only: 3 files and 1009
    // bytes. FormatInteger keeps the expected text in step with the number formatting.
    const std::vector<std::u16string> lines = {
        u"\tNew files: 2 for 9 bytes.\n",
        u"\tMatching files: 5 for 50 bytes.\n",
        u"\tUpdated files: 1 for " + std::u16string(FormatInteger(1000)) + u" bytes.\n",
        u"\tDeleted files: 1 for 3 bytes.\n",
        u"\tSkipped Files: 1 for 7 bytes.\n",
        u"\tTotal files: 8 for " + std::u16string(FormatInteger(1059)) + u" bytes.\n",
        u"\tTotal files actually copied: 3 for " + std::u16string(FormatInteger(1009)) +
            u" bytes.\n",
        u"Log file: /home/run.bul\n"};
    for (const std::u16string& line : lines) {
        EXPECT_NE(summary.find(line), std::u16string::npos)
            << std::string(line.begin(), line.end());
    }

    // A failed run says what went wrong and where to look.
    status.SetPhase(20);
    status.errorText = u"No source files to copy.";
    status.currentItem = u"Try checking the log for more information.";
    // Phase 20 puts the error text and the current item on their own lines.
    EXPECT_EQ(ComposeConsoleSummary(status, {})
                  .find(u"An unrecoverable error was encountered.\nNo source files to copy.\nTry "
                        u"checking the log for more information.\nEnd of Brevanolith."),
              0u);

    // A run that went to its end but met errors does not just say "Finished".
    status.SetPhase(17);
    EXPECT_EQ(
        ComposeConsoleSummary(status, {u"", 2, u""}).find(u"Finished with errors: 2 error(s)"), 0u);
    // A run that stopped because nobody could answer its question says why.
    status.SetPhase(19);
    EXPECT_EQ(ComposeConsoleSummary(status, {u"", 0, u"Couldn't write (19): write protected.\n"})
                  .find(u"Stopped: Couldn't write (19): write protected.\n"),
              0u);
    // With no reason given, a stop reads as a user's request.
    EXPECT_EQ(ComposeConsoleSummary(status, {}).find(u"Stopped by user request.\n"), 0u);
}

TEST(ConsoleRun, AnEntryIsOneLineWithTheHostsPaths) {
    bvxLogEntry entry;
    entry.level = 2;
    entry.message = u"Couldn't open the source file (5):  Access is denied.\n";
    entry.sourcePath = u"C:\\d\\st\uF02Ar\uF00A.txt";
    entry.targetPath = u"C:\\b\\x";
    // Level 2 prints as Error and level 1 as Warning, and the trailing newline is dropped. Drive
    // paths become host paths, and the private-use characters show as * and an escaped \n.
    EXPECT_EQ(ConsoleEntryLine(entry), "Error: Couldn't open the source file (5):  Access is "
                                       "denied. (source /d/st*r\\n.txt; target /b/x)\n");
    entry.level = 1;
    entry.sourcePath.clear();
    // An empty source path leaves only the target in the parentheses.
    EXPECT_EQ(ConsoleEntryLine(entry),
              "Warning: Couldn't open the source file (5):  Access is denied. (target /b/x)\n");
}

// A hang-up (a closed terminal or ssh connection) or a quit signal in the
// middle of a file's copy: the copy is given up and its part removed, and
// the run ends stopped, with the reason in its log.
TEST(ConsoleRun, AHangUpOrAQuitWhileAFileIsCopiedStopsTheRunInOrder) {
    struct Case {
        int signal;
        const char* reason;
    };
    const Case cases[] = {
        {SIGHUP, "The run was stopped: the terminal or the connection it ran in was closed "
                 "(SIGHUP)."},
        {SIGQUIT, "The run was stopped: a quit signal arrived (SIGQUIT)."},
    };
    // Static, so the captureless hook can read it; std::exchange clears it, so the signal is
    // raised only on the first block.
    static int signalToSend = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        testsupport::ScratchFolder folder;
        std::filesystem::create_directories(folder.Host("home"));
        std::filesystem::create_directories(folder.Host("src"));
        ::setenv("BREVANOLITH_HOME", folder.Host("home").c_str(), 1);
        // Several blocks, so that the copy is under way after the first.
        folder.WriteFile("src/big", std::string(8 << 20, 'x'));
        bvxBackupProfile profile;
        profile.newDocument();
        profile.backupItems.addChecked(platform::FromHostPath(folder.Host("src")), true, true);
        profile.setTarget(platform::FromHostPath(folder.Host("dst")));
        profile.backupOptions.Log = platform::FromHostPath(folder.Host("run.bul"));
        profile.runMode = bvxBackupProfile::RunCopy;

        signalToSend = c.signal;
        // Runs while file data is copied. After raising the signal, it waits up to 60 s for the
        // run to notice, so no further block is copied before the stop.
        bvxFileCopyRoutines::whileCopyingData = [](bvxCopierRun& run) {
            if (signalToSend != 0) {
                ::raise(std::exchange(signalToSend, 0));
                // The next part is not copied before the stop is requested.
                for (int i = 0; i < 60000 && !run.IsStopping(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        };
        const std::optional<bvxConsoleRunEnd> end = RunOnConsole(profile, {});
        // Reset before any assertion can leave the loop, so later tests copy without the hook.
        bvxFileCopyRoutines::whileCopyingData = nullptr;
        ::unsetenv("BREVANOLITH_HOME");

        ASSERT_TRUE(end.has_value());
        // 1223 is the code the stopped run ends with here, and the half-copied target file must be
        // gone.
        EXPECT_EQ(end->exitCode, 1223);
        EXPECT_FALSE(std::filesystem::exists(folder.Host("dst/src/big")));
        std::string printed;
        // The log is read back by the built executable's --print-log, with standard error folded
        // into the same pipe.
        const std::string command = std::string("'") + BREVANOLITH_EXECUTABLE + "' --print-log '" +
                                    folder.Host("run.bul") + "' 2>&1";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
                printed += buffer;
            }
            ::pclose(pipe);
        }
        // The log must hold both the signal's own reason and the general stop message.
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        EXPECT_NE(printed.find("The copy was stopped by user request"), std::string::npos)
            << printed;
    }
}

} // namespace
