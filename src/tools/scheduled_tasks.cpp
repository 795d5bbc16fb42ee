/*
 * Keeps the program's list of scheduled tasks and creates, renames, edits and deletes tasks
 * through a platform::TaskFolder, asking questions and showing errors through bvSchedulerMessages.
 * ConnectScheduler must succeed first: it checks the schedule service, or, when
 * BREVANOLITH_CRONTAB is set, a service that reports itself started, and may start it. Most task
 * operations refuse while connected_ is false. After a change the document reloads tasks_ through
 * RefreshTasks. Free functions build and read the "-b"/"-r" task parameters, make the list's
 * column texts and decide whether a profile may be scheduled.
 */
#include "tools/scheduled_tasks.h"

#include "fs/error_message.h"
#include "log/history/history.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/own_folders.h"
#include "platform/registry/registry.h"
#include "platform/scheduler/scheduler_service.h"
#include "profile/token_parser.h"
#include "tools/scheduled_tasks_texts.h"

#include <cstdlib>

using platform::ErrorCode;
using platform::FormatMessageText;

namespace {

// The whole path comes back when it has no backslash. For example, "C:\p\a.ini" gives "a.ini".
std::u16string AfterLastBackslash(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// Trailing line breaks are stripped so the system text sits inside a one-line message.
std::u16string SystemText(ErrorCode code) {
    std::u16string text = platform::SystemErrorText(code);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) {
        text.pop_back();
    }
    return text;
}

} // namespace

ErrorCode bvScheduleService::QueryAutoStart(bool& automatic) {
    return platform::QueryScheduleServiceAutoStart(automatic);
}
ErrorCode bvScheduleService::SetAutoStart() {
    return platform::SetScheduleServiceAutoStart();
}
ErrorCode bvScheduleService::QueryRunning(bool& running) {
    return platform::QueryScheduleServiceRunning(running);
}
ErrorCode bvScheduleService::Start() {
    return platform::StartScheduleService();
}

namespace {

// Only the two queries are overridden. Because both always report true, ConnectScheduler never
// asks about automatic start and never calls SetAutoStart or Start.
class OwnCrontabService : public bvScheduleService {
public:
    ErrorCode QueryAutoStart(bool& automatic) override {
        automatic = true;
        return 0;
    }
    ErrorCode QueryRunning(bool& running) override {
        running = true;
        return 0;
    }
};

} // namespace

std::unique_ptr<bvScheduleService> NewScheduleService() {
    if (std::getenv("BREVANOLITH_CRONTAB") != nullptr) {
        return std::make_unique<OwnCrontabService>();
    }
    return std::make_unique<bvScheduleService>();
}

bvSchedulerDocument::bvSchedulerDocument(bvSchedulerMessages& messages, bvScheduleService& service,
                                         platform::TaskFolder folder, bvProductVersion product)
    : messages_(messages), service_(service), folder_(std::move(folder)),
      product_(std::move(product)) {}

void bvSchedulerDocument::ShowError(std::u16string_view text, bvSchedulerMessages::Icon icon) {
    messages_.Show(kTextErrorTitle, text, icon);
}

// The ownership detail is added only for access-denied errors, and only when the folder's check or
// the private runtime folder reports a problem. Otherwise the text is shown unchanged.
void bvSchedulerDocument::ShowFolderError(std::u16string_view text, ErrorCode error) {
    std::u16string shown(text);
    // "Access is denied" alone would not say where: a folder of the program's
    // own that another user can change is named.
    if (error == platform::kErrorAccessDenied) {
        platform::OwnershipProblem problem;
        std::string runtime;
        if (folder_.Check(problem) == platform::kErrorAccessDenied ||
            platform::PrivateRuntimeFolder(runtime, problem) != 0) {
            shown += u"\n" + platform::OwnershipProblemText(problem);
        }
    }
    ShowError(shown, bvSchedulerMessages::Icon::Warning);
}

bool bvSchedulerDocument::ConnectScheduler() {
    if (connected_) {
        return true;
    }
    bool automatic = false;
    // A failed query counts as not automatic. Declining the question, or a failed SetAutoStart,
    // only shows a warning, and the connection attempt goes on.
    if (service_.QueryAutoStart(automatic) != 0 || !automatic) {
        if (messages_.AskYesNo(kTextAutoStartTitle, kTextAutoStartQuestion)) {
            if (const ErrorCode error = service_.SetAutoStart(); error != 0) {
                messages_.Show(kTextAutoStartErrorTitle,
                               FormatMessageText(kTextAutoStartError, {error, SystemText(error)}),
                               bvSchedulerMessages::Icon::Warning);
            }
        }
    }
    bool running = false;
    // Start is tried only when the query worked. After a start, the second query's running value
    // decides the outcome and its error code is ignored.
    ErrorCode error = service_.QueryRunning(running);
    if (error == 0 && !running) {
        error = service_.Start();
        if (error == 0) {
            service_.QueryRunning(running);
        }
    }
    if (error == 0 && running) {
        // The scheduler's log gets its place before the first task starts.
        platform::SchedulerLogFile();
        connected_ = true;
        return true;
    }
    // A service that reported no error but is still not running is given the service-not-active
    // code, so the message has an error to show.
    if (error == 0) {
        error = platform::kErrorServiceNotActive;
    }
    ShowError(FormatMessageText(kTextCantStartService, {error, SystemText(error)}),
              bvSchedulerMessages::Icon::Warning);
    return false;
}

// tasks_ is emptied first, so every failure leaves an empty list rather than a stale one.
bool bvSchedulerDocument::RefreshTasks() {
    tasks_.clear();
    if (!connected_) {
        return false;
    }
    std::vector<std::u16string> names;
    if (const ErrorCode error = folder_.Names(names); error != 0) {
        // An empty list would hide why no task shows: told once.
        if (error == platform::kErrorAccessDenied && !folderRefusalShown_) {
            folderRefusalShown_ = true;
            ShowFolderError(kTextTasksFolderRefused, error);
        }
        return false;
    }
    // Names come five at a time, as the scheduler hands them out.
    for (std::size_t batch = 0; batch < names.size(); batch += 5) {
        // min keeps a short last batch in range. For example, 12 names run as 0–4, 5–9 and 10–11.
        // Every name is still loaded once, in order.
        for (std::size_t i = batch; i < std::min(batch + 5, names.size()); ++i) {
            platform::ScheduledTask task;
            if (folder_.Load(names[i], task) != 0) {
                continue; // a task that cannot be read is left out
            }
            bvScheduledTaskInfo info;
            info.name = names[i];
            info.application = task.application;
            info.parameters = task.parameters;
            info.enabled = task.enabled;
            // Only the first trigger is described. A task without triggers keeps an empty
            // schedule.
            if (!task.triggers.empty()) {
                info.schedule = platform::TaskTriggerText(task.triggers[0]);
            }
            tasks_.push_back(std::move(info));
        }
    }
    return true;
}

bool bvSchedulerDocument::CreateProfileTask(std::u16string_view application,
                                            std::u16string_view parameters,
                                            std::u16string_view baseName,
                                            const std::vector<platform::TaskTrigger>& triggers,
                                            std::u16string* createdName) {
    if (!connected_) {
        messages_.Show(kTextErrorTitle, kTextNoScheduler, bvSchedulerMessages::Icon::Stop);
        return false;
    }
    std::u16string name;
    // The loop starts from file-exists so it runs at least once. It tries "base 1", "base 2" and
    // so on until CheckNewName stops answering file-exists. When every number up to
    // kLastTaskNumber is taken, file-exists remains and creation fails.
    ErrorCode error = platform::kErrorFileExists;
    for (int number = 1; number <= platform::kLastTaskNumber && error == platform::kErrorFileExists;
         ++number) {
        name = platform::Sprintf(u"%s %d", {baseName, number});
        error = folder_.CheckNewName(name);
    }
    if (error != 0) {
        ShowFolderError(FormatMessageText(kTextCantCreateTask, {error, SystemText(error)}), error);
        return false;
    }
    platform::ScheduledTask task;
    task.application = std::u16string(application);
    // The working directory is the application's folder. For example, "C:\x\run.exe" gives "C:\x";
    // a name without a backslash gives an empty directory.
    const std::size_t slash = application.find_last_of(u'\\');
    task.workingDirectory =
        slash == std::u16string_view::npos ? u"" : std::u16string(application.substr(0, slash));
    task.parameters = std::u16string(parameters);
    task.creator = FormatMessageText(kTextCreator, {product_.productName, product_.version});
    task.comment = FormatMessageText(kTextComment, {product_.productName, product_.version});
    task.triggers = triggers;
    if (error = folder_.Save(name, task); error != 0) {
        ShowFolderError(FormatMessageText(kTextCantCreateTask, {error, SystemText(error)}), error);
        // A task the crontab does not know would never run: it is not kept.
        folder_.Delete(name);
        // The list is refreshed on failure too, so it shows the folder as it is after the delete.
        RefreshTasks();
        return false;
    }
    if (createdName != nullptr) {
        *createdName = name;
    }
    RefreshTasks();
    return true;
}

bool bvSchedulerDocument::DeleteTask(std::u16string_view name) {
    if (!connected_) {
        messages_.Show(kTextErrorTitle, kTextNoScheduler, bvSchedulerMessages::Icon::Stop);
        return false;
    }
    const ErrorCode error = folder_.Delete(name);
    if (error != 0) {
        ShowFolderError(FormatMessageText(kTextCantDeleteTask, {name, error, SystemText(error)}),
                        error);
    }
    RefreshTasks();
    return error == 0;
}

bool bvSchedulerDocument::RenameTask(std::u16string_view name, std::u16string_view newName) {
    // newName may come with or without the task-file ending. The ending is added when missing and
    // then cut off, so newTaskName never carries it.
    std::u16string file(newName);
    const std::u16string_view ending = platform::kTaskFileEnding;
    if (file.size() < 5 || !file.ends_with(ending)) {
        file += ending;
    }
    const std::u16string newTaskName = file.substr(0, file.size() - ending.size());
    platform::ScheduledTask task;
    // Loading first shows that the old task exists and can be read before anything is renamed.
    // Without a connection the result is file-not-found, reported as a folder error.
    ErrorCode error = connected_ ? folder_.Load(name, task) : platform::kErrorFileNotFound;
    if (error == 0) {
        error = folder_.Rename(name, newTaskName);
    }
    if (error != 0) {
        ShowFolderError(FormatMessageText(kTextCantRenameTask, {name, error, SystemText(error)}),
                        error);
        return false;
    }
    RefreshTasks();
    return true;
}

bool bvSchedulerDocument::LoadTask(std::u16string_view name, platform::ScheduledTask& task) {
    if (!connected_) {
        messages_.Show(kTextErrorTitle, kTextNoScheduler, bvSchedulerMessages::Icon::Stop);
        return false;
    }
    // Unlike the other failures, this one is shown without ownership detail.
    if (const ErrorCode error = folder_.Load(name, task); error != 0) {
        ShowError(FormatMessageText(kTextCantEditTask, {error, SystemText(error), name}),
                  bvSchedulerMessages::Icon::Warning);
        return false;
    }
    return true;
}

bool bvSchedulerDocument::SaveTaskProperties(std::u16string_view name,
                                             platform::ScheduledTask& task) {
    if (!connected_) {
        messages_.Show(kTextErrorTitle, kTextNoScheduler, bvSchedulerMessages::Icon::Stop);
        return false;
    }
    const ErrorCode error = folder_.Save(name, task);
    if (error != 0) {
        ShowFolderError(FormatMessageText(kTextCantSetTaskProperties, {error, SystemText(error)}),
                        error);
    }
    // The list is reloaded whether or not the save worked.
    RefreshTasks();
    return error == 0;
}

bool bvSchedulerDocument::ScheduleProfile(std::u16string_view profilePath, bool backup,
                                          const std::vector<platform::TaskTrigger>& triggers,
                                          std::u16string* createdName) {
    // The base name comes from the profile's file name. For a backup of "C:\p\daily.ini",
    // kTextBackupTaskName is filled with "daily.ini", and CreateProfileTask then appends " 1" or
    // the first free number.
    const std::u16string baseName = FormatMessageText(
        backup ? kTextBackupTaskName : kTextRestoreTaskName, {AfterLastBackslash(profilePath)});
    // The profile check runs before any connection is needed. A refusal is both shown and appended
    // to the scheduler's log.
    if (std::u16string refusal; !ProfileIsSafeToRun(profilePath, refusal)) {
        ShowError(refusal, bvSchedulerMessages::Icon::Warning);
        platform::AppendSchedulerLogEntry(
            FormatMessageText(kTextProfileRefusedLine, {baseName, refusal}));
        return false;
    }
    return CreateProfileTask(platform::OwnExecutablePath(),
                             ProfileTaskParameters(profilePath, backup), baseName, triggers,
                             createdName);
}

// An empty result means the profile can be used. A directory is reported as access denied and a
// device as a bad file type, so the message has a reason even when reading the attributes
// succeeded.
std::u16string MissingProfileText(std::u16string_view profilePath) {
    std::uint32_t attributes = 0;
    ErrorCode error = platform::GetFileAttributes(profilePath, attributes);
    if (error == 0 && (attributes & platform::kAttrDirectory) != 0) {
        error = platform::kErrorAccessDenied;
    } else if (error == 0 && (attributes & platform::kAttrDevice) != 0) {
        error = platform::kErrorBadFileType;
    }
    if (error == 0) {
        return {};
    }
    return FormatMessageText(kTextProfileMissing, {profilePath, error, SystemText(error)});
}

// This is the reverse of ProfileTaskParameters. Only "-b " or "-r " followed by one whole quoted
// path is accepted. For example, -b "C:\a.ini" gives C:\a.ini, and anything else gives an empty
// string.
std::u16string ProfileOfTaskParameters(std::u16string_view parameters) {
    if (parameters.size() < 4 ||
        (!parameters.starts_with(u"-b ") && !parameters.starts_with(u"-r "))) {
        return {};
    }
    std::u16string path(parameters.substr(3));
    if (path.size() < 2 || path.front() != u'"' || path.back() != u'"') {
        return {};
    }
    unquoteText(path);
    return path;
}

std::u16string ApplicationColumnText(const bvScheduledTaskInfo& task) {
    return AfterLastBackslash(task.application) + u" " + task.parameters;
}

// A disabled task with no schedule shows only "(disabled)"; one with a schedule gets " (disabled)"
// appended.
std::u16string ScheduleColumnText(const bvScheduledTaskInfo& task) {
    if (task.enabled) {
        return task.schedule;
    }
    return task.schedule.empty() ? u"(disabled)" : task.schedule + u" (disabled)";
}

std::u16string ProfileTaskParameters(std::u16string_view profilePath, bool backup) {
    return (backup ? u"-b " : u"-r ") + quoteText(profilePath);
}

// The profile passes when the check succeeds or the problem's kind is None or Unusable. Only other
// kinds refuse the profile, and they also record a history event.
bool ProfileIsSafeToRun(std::u16string_view profilePath, std::u16string& refusal) {
    refusal.clear();
    platform::OwnershipProblem problem;
    if (platform::CheckOwnProgramPath(profilePath, platform::OwnPathRule::TrustedFile, problem) ==
            0 ||
        problem.kind == platform::OwnershipProblem::Kind::None ||
        problem.kind == platform::OwnershipProblem::Kind::Unusable) {
        return true;
    }
    refusal = FormatMessageText(kTextProfileRefused, {platform::OwnershipProblemText(problem)});
    RecordHistoryEvent(kHistoryError, kHistoryTaskRefused, profilePath, refusal);
    return false;
}

// The result is nullopt when the key or its LogPath value can't be read. The value is cut to 512
// characters before environment names in it are expanded.
std::optional<std::u16string> SchedulerLogPath() {
    platform::RegistryKey key;
    std::u16string value;
    if (platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                    u"SOFTWARE\\Microsoft\\SchedulingAgent", key) != 0 ||
        key.QueryString(u"LogPath", value) != 0) {
        return std::nullopt;
    }
    if (value.size() > 512) {
        value.resize(512);
    }
    return platform::ExpandEnvironmentText(value);
}
