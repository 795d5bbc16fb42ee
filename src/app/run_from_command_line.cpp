#include "app/run_from_command_line.h"

#include "app/command_line.h"
#include "app/command_line_help.h"
#include "app/command_line_texts.h"
#include "app/console_exit_status.h"
#include "app/console_run.h"
#include "log/printable_text.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "report/report_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kSaveProfile[] = "--save-profile";

// A message as one sentence with one full stop, whatever its own ending.
std::string Sentence(std::u16string_view message) {
    std::string text = PrintableText(message, bvxLineBreaks::Blanks);
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text + ".";
}

void PrintErrors(bvxBackupProfile& profile) {
    while (std::optional<bvxBackupProfileError> error = profile.takeFirstError()) {
        std::fprintf(stderr, "brevanolith: %s\n", Sentence(error->message).c_str());
    }
}

bool AsksForUsage(const char* argument) {
    for (const char* form : {"-h", "-?", "/?", "/h", "-help"}) {
        if (std::strcmp(argument, form) == 0) {
            return true;
        }
    }
    return false;
}

// Takes "--save-profile FILE" (or "--save-profile=FILE") out of the
// arguments. False when it is there without a file.
bool TakeSaveProfile(std::vector<char*>& arguments, std::optional<std::string>& file) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == kSaveProfile) {
            if (i + 1 >= arguments.size()) {
                return false;
            }
            file = arguments[i + 1];
            arguments.erase(arguments.begin() + i, arguments.begin() + i + 2);
            return true;
        }
        if (argument.starts_with(std::string(kSaveProfile) + "=")) {
            file = std::string(argument.substr(std::strlen(kSaveProfile) + 1));
            arguments.erase(arguments.begin() + i);
            return !file->empty();
        }
    }
    return true;
}

// A profile made of options alone restores what it backs up; a run's
// choices of log and ask mode hold for the restore too. The restore does not
// take over deletion or filters: it brings back what the backup holds.
void RestoreWhatIsBackedUp(bvxBackupProfile& profile) {
    profile.restoreItems = profile.backupItems;
    const bvxCopyOptions& backup = profile.backupOptions;
    bvxCopyOptions& restore = profile.restoreOptions;
    restore.Log = backup.Log;
    restore.LogUseProfileName = backup.LogUseProfileName;
    restore.LogAllMessages = backup.LogAllMessages;
    restore.UIMode = backup.UIMode;
    restore.Ignore = backup.Ignore;
}

int SaveProfile(bvxBackupProfile& profile, const std::string& file) {
    const std::u16string path = ProgramPathOfArgument(file);
    if (profile.pathName.empty()) {
        RestoreWhatIsBackedUp(profile);
        // Without a log named on the command line, each run of the profile
        // logs beside it (FILE.bul), where its user will look.
        for (bvxCopyOptions* options : {&profile.backupOptions, &profile.restoreOptions}) {
            if (options->Log.empty()) {
                options->LogUseProfileName = true;
            }
        }
    }
    const bvxProfileResult saved = profile.saveProfileFile(path);
    if (saved.result == kProfileFailed) {
        std::fprintf(stderr, "brevanolith: the profile %s could not be saved: %s\n",
                     PrintablePath(path).c_str(), Sentence(saved.message).c_str());
        return static_cast<int>(bvxRunOutcome::FatalError);
    }
    std::printf("Profile saved: %s\n", PrintablePath(path).c_str());
    return 0;
}

// A profile whose reading warned that it may have been damaged is not run
// from here: a cut item can stand for its parent folder, and nobody sees the
// warning before the copy starts. Its warning becomes an error, which the
// run logs before it ends as a bad parameter.
void RefuseDamagedProfile(bvxBackupProfile& profile) {
    for (bvxBackupProfileError& error : profile.errors) {
        if (error.severity == bvxBackupProfileError::Warning) {
            error.severity = bvxBackupProfileError::Error;
            error.code = static_cast<std::int32_t>(platform::kErrorInvalidParameter);
        }
    }
}

} // namespace

int RunFromCommandLine(int argc, char** argv, bvWindowedRun windowedRun) {
    if (argc <= 1) {
        // Without a window to open there is nothing to do but say how.
        PrintShortUsage(stderr);
        return static_cast<int>(bvxRunOutcome::BadParameter);
    }
    if (argc == 2 && AsksForUsage(argv[1])) {
        PrintShortUsage(stdout);
        return 0;
    }
    std::vector<char*> arguments(argv, argv + argc);
    std::optional<std::string> saveTo;
    if (!TakeSaveProfile(arguments, saveTo)) {
        std::fprintf(stderr, "brevanolith: --save-profile needs the name of the profile file.\n"
                             "Try 'brevanolith --help'.\n");
        return static_cast<int>(bvxRunOutcome::BadParameter);
    }

    bvxBackupProfile profile;
    profile.newDocument();
    // The errors stay in the profile; a run reports them in its log.
    bool registryDocument = false;
    parseCommandLine(
        profile, JoinArguments(static_cast<int>(arguments.size()), arguments.data(), 1),
        [&](std::u16string_view path) {
            registryDocument =
                registryDocument ||
                (path.size() >= 4 && platform::EqualsNoCase(path.substr(path.size() - 4), u".bur"));
        });
    if (registryDocument) {
        // The file is never read: only a profile's restore puts a registry
        // back, with its index and every hive file in their places.
        std::fprintf(stderr, "%s\n", platform::TextToUtf8(kTextRegistryDocument).c_str());
        return static_cast<int>(bvxRunOutcome::BadParameter);
    }
    if (saveTo) {
        if (!profile.errors.empty()) {
            PrintErrors(profile);
            return static_cast<int>(bvxRunOutcome::BadParameter);
        }
        return SaveProfile(profile, *saveTo);
    }
    if (profile.runMode == bvxBackupProfile::RunNone) {
        // Editing a profile needs its window.
        PrintErrors(profile);
        std::fprintf(stderr, "brevanolith: profiles are opened for editing in the profile window, "
                             "which this build does not have.\n"
                             "Try 'brevanolith --help'.\n");
        return static_cast<int>(bvxRunOutcome::BadParameter);
    }
    RefuseDamagedProfile(profile);
    // A report on standard output (a dry run piped into a pager) keeps it
    // for itself.
    const bool reportOnStandardOutput = profile.runMode == bvxBackupProfile::RunReport &&
                                        profile.reportOptions.Output != bvxReportGroup::OutputLog &&
                                        IsStandardOutputName(profile.reportOptions.Pathname);
    bvxConsolePresentation presentation =
        ChooseConsolePresentation(profile.activeOptions().UIMode, platform::StdinIsTerminal(),
                                  platform::StdoutIsTerminal(), platform::StderrIsTerminal());
    presentation.reportOnStandardOutput = reportOnStandardOutput;
    // On a desktop a run shows its progress window, unless it was asked for
    // the terminal (or nothing), or its report goes to standard output.
    const std::int32_t uiMode = profile.activeOptions().UIMode;
    if (windowedRun != nullptr && !reportOnStandardOutput &&
        (uiMode == bvxCopyOptions::Standard || uiMode == bvxCopyOptions::Minimized)) {
        return windowedRun(argc, argv, profile);
    }
    const std::optional<bvxConsoleRunEnd> end = RunOnConsole(profile, presentation);
    if (!end) {
        std::fprintf(stderr, "Brevanolith can't initialize and run.\n");
        return static_cast<int>(bvxRunOutcome::FatalError);
    }
    return ProcessExitStatus(static_cast<std::uint32_t>(end->exitCode), end->errorEntries);
}
