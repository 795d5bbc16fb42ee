#include "app/application.h"

#include "app/command_line.h"
#include "app/command_line_help.h"
#include "app/command_line_tasks.h"
#include "app/console_exit_status.h"
#include "app/desktop_registration.h"
#include "app/preferences.h"
#include "app/print_profile.h"
#include "app/print_versions.h"
#include "app/run_from_command_line.h"
#include "log/print_log.h"
#include "log/printable_text.h"
#include "platform/environment.h"
#include "platform/network/network.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "report/report_writers.h"
#include "tools/drive_test.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ShellCommand = int (*)(const std::vector<std::string>& arguments);

struct ShellCommandEntry {
    const char* option;
    const char* arguments;
    const char* description;
    ShellCommand run;
};

int PrintVersion(const std::vector<std::string>&) {
    std::printf("brevanolith %s\n", BREVANOLITH_VERSION_TEXT);
    return 0;
}

int PrintHelp(const std::vector<std::string>&);

// The commands that answer in the terminal and exit. Each one lives with the
// subsystem it shows.
const ShellCommandEntry kShellCommands[] = {
    {"--help", "", "show this help and exit", &PrintHelp},
    {"--version", "", "show the version and exit", &PrintVersion},
    {"--print-profile", "FILE", "print a profile as UTF-8 text", &PrintProfileCommand},
    {"--print-log", "FILE.bul", "print every record of a log file, oldest first", &PrintLogCommand},
    {"--versions", "PATH", "list the earlier versions a backup keeps of a file or folder",
     &PrintVersionsCommand},
    {"--drive-test", "PATH", "measure how a volume stores file times", &DriveTestCommand},
    {"--tasks", "", "list the scheduled tasks", &ListTasksCommand},
    {"--schedule", "-b:FILE WHEN", "schedule a profile's backup (-r: its restore)",
     &ScheduleCommand},
    {"--delete-task", "NAME", "delete a scheduled task", &DeleteTaskCommand},
    {"--rename-task", "NAME NEW", "rename a scheduled task", &RenameTaskCommand},
    {"--run-task", "ID N", "run a task's trigger N (what its crontab line starts)",
     &RunTaskCommand},
};

int PrintHelp(const std::vector<std::string>&) {
    PrintCommandLineOptions(stdout);
    std::printf("\nTerminal commands:\n");
    for (const ShellCommandEntry& entry : kShellCommands) {
        std::string left = std::string(entry.option) +
                           (*entry.arguments ? std::string(" ") + entry.arguments : "");
        std::printf("  %-22s %s\n", left.c_str(), entry.description);
    }
    PrintScheduleHelp(stdout);
    PrintCommandLineExamples(stdout);
    return 0;
}

// A restored registry takes effect here, at the next start, before anything
// reads a setting; and this computer's Windows information is written where
// a registry backup looks for it.
void ApplyRegistryChanges() {
    if (const platform::ErrorCode code = platform::ApplyPendingRegistryReplacements(); code != 0) {
        std::fprintf(stderr,
                     "brevanolith: a restored registry key could not be put in place (%u)\n",
                     static_cast<unsigned>(code));
    }
    platform::WriteWindowsInformation();
}

} // namespace

bool CommandLineAsksForRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // The usage and a saved profile are answered on the terminal.
        if (argument.starts_with("--save-profile") || argument == "-h" || argument == "-?" ||
            argument == "/?" || argument == "/h" || argument == "-help") {
            return true;
        }
    }
    bvxBackupProfile profile;
    profile.newDocument();
    // Another document named by -o: is the windows' to open; here it only
    // has to leave the run request empty.
    parseCommandLine(profile, JoinArguments(argc, argv, 1), [](std::u16string_view) {});
    return profile.runMode != bvxBackupProfile::RunNone;
}

int bvMain(int argc, char** argv, bvWindowedStart windowed, bvWindowedRun windowedRun) {
    // Every start reads the user's settings first (only the help and the
    // version need none): the drive letters and shares they map, the paths
    // never copied and how times are shown all decide what a run or a
    // terminal command does. A start from the command line changes none of
    // them, so nothing is written back at its end (that would undo a change
    // another instance saved meanwhile). Without its settings store the
    // program does not start at all.
    const std::string_view first = argc >= 2 ? argv[1] : "";
    const bool needsSettings = first != "--help" && first != "--version";
    if (needsSettings) {
        std::u16string problem;
        if (OpenSettingsStore(problem) != 0) {
            std::fprintf(stderr, "brevanolith: %s\n",
                         PrintableText(problem, bvxLineBreaks::Kept).c_str());
            // Started from a desktop, nobody reads standard error: the
            // windowed start tells it in its fatal message.
            if (windowed != nullptr && platform::HasDisplay() &&
                !CommandLineAsksForRun(argc, argv)) {
                return windowed(argc, argv);
            }
            return static_cast<int>(bvxRunOutcome::FatalError);
        }
        ApplyRegistryChanges();
        thePreferences().load();
    }
    RegisterReportWriters();
    // Shares a killed run had mounted would stay mounted, holding its
    // helpers, until someone took them down.
    platform::CleanStaleShareMounts();
    // A damaged store that was kept aside is told once: here for a terminal
    // command; a run tells it in its log and, unless it is invisible, on the
    // terminal; the windows are to show SettingsRecoveryNotices in a message
    // box when they open.
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) {
        const std::string_view option = argv[1];
        for (const ShellCommandEntry& entry : kShellCommands) {
            if (option == entry.option) {
                PrintSettingsRecoveryNotices();
                return entry.run(std::vector<std::string>(argv + 2, argv + argc));
            }
        }
        // Anything else is an option of the command line in its "--name" form.
    }
    // Taking the desktop registration away is no run: nothing is copied, and
    // the history records nothing.
    if (CommandLineAsksToUnregister(JoinArguments(argc, argv, 1))) {
        return UnregisterDesktop(stdout);
    }
    if (windowed != nullptr && platform::HasDisplay() && !CommandLineAsksForRun(argc, argv)) {
        return windowed(argc, argv);
    }
    return RunFromCommandLine(argc, argv, platform::HasDisplay() ? windowedRun : nullptr);
}
