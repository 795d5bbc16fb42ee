// Scheduled tasks: profiles run unattended by the system's task scheduler.
// The list of tasks, and the operations a user starts on them (schedule a
// profile, delete, rename); the scheduler itself is platform's.
#pragma once

#include "platform/errors.h"
#include "platform/scheduler/task_scheduler.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One task as listed.
struct bvScheduledTaskInfo {
    std::int32_t selectionMark = 0;
    std::u16string name;
    std::u16string application;
    std::int32_t icon = 0;
    std::u16string parameters;
    std::u16string schedule; // the text of trigger 0; empty when it cannot be read
    bool enabled = true;
};

// How the scheduler's messages reach the user: a message box in the
// windows, standard error without a display.
class bvSchedulerMessages {
public:
    enum class Icon { Warning, Stop };
    virtual ~bvSchedulerMessages() = default;
    virtual void Show(std::u16string_view title, std::u16string_view text, Icon icon) = 0;
    virtual bool AskYesNo(std::u16string_view title, std::u16string_view text) = 0;
};

// The "Schedule" service (the cron daemon).
class bvScheduleService {
public:
    virtual ~bvScheduleService() = default;
    virtual platform::ErrorCode QueryAutoStart(bool& automatic);
    virtual platform::ErrorCode SetAutoStart();
    virtual platform::ErrorCode QueryRunning(bool& running);
    virtual platform::ErrorCode Start();
};

// The service that times this user's tasks: the cron daemon, or, when
// BREVANOLITH_CRONTAB names a crontab program of the user's choice, that
// program, which brings its own timing and is none of ours to start.
std::unique_ptr<bvScheduleService> NewScheduleService();

// The program's name and version, as a task's creator and comment name them.
struct bvProductVersion {
    std::u16string productName = u"Brevanolith";
    std::u16string version; // as the program says it everywhere: "0.1.0"
};

class bvSchedulerDocument {
public:
    bvSchedulerDocument(bvSchedulerMessages& messages, bvScheduleService& service,
                        platform::TaskFolder folder = {}, bvProductVersion product = {});

    // Offers to set the service to start with the system, starts it, and
    // connects; false (after telling why) when the service does not run.
    bool ConnectScheduler();
    bool IsConnected() const { return connected_; }

    // Reads all tasks; without a connection the list stays empty.
    bool RefreshTasks();
    const std::vector<bvScheduledTaskInfo>& Tasks() const { return tasks_; }

    // Creates a task named "BASE N" (the first free N from 1 to 9998) with
    // the triggers given (the schedule a user chose), and saves it.
    bool CreateProfileTask(std::u16string_view application, std::u16string_view parameters,
                           std::u16string_view baseName,
                           const std::vector<platform::TaskTrigger>& triggers,
                           std::u16string* createdName = nullptr);
    bool DeleteTask(std::u16string_view name);
    // The new name is the task's file name: ".job" is added unless it ends
    // in it already.
    bool RenameTask(std::u16string_view name, std::u16string_view newName);
    // Builds the task that backs up (or restores) the profile and creates it.
    bool ScheduleProfile(std::u16string_view profilePath, bool backup,
                         const std::vector<platform::TaskTrigger>& triggers,
                         std::u16string* createdName = nullptr);

    // The task as its property dialog edits it; false (after telling why)
    // when it cannot be read.
    bool LoadTask(std::u16string_view name, platform::ScheduledTask& task);
    // Saves the task's edited properties and reads the list again.
    bool SaveTaskProperties(std::u16string_view name, platform::ScheduledTask& task);

    const platform::TaskFolder& Folder() const { return folder_; }

private:
    void ShowError(std::u16string_view text, bvSchedulerMessages::Icon icon);
    // An error of the tasks folder or the crontab, with what is wrong with
    // which folder where one of the program's own folders is at fault.
    void ShowFolderError(std::u16string_view text, platform::ErrorCode error);

    bvSchedulerMessages& messages_;
    bvScheduleService& service_;
    platform::TaskFolder folder_;
    bvProductVersion product_;
    bool connected_ = false;
    bool folderRefusalShown_ = false;
    std::vector<bvScheduledTaskInfo> tasks_;
};

// The Application column: the application's file name, a blank, the parameters.
std::u16string ApplicationColumnText(const bvScheduledTaskInfo& task);
// The Schedule column: the trigger's text; a disabled task keeps its
// triggers but never runs, and its text says so.
std::u16string ScheduleColumnText(const bvScheduledTaskInfo& task);

// The parameters that run a profile: -b "PATH" or -r "PATH", the path in the
// program's quoting (quotation marks inside it doubled), so that any path
// comes back whole as one argument.
std::u16string ProfileTaskParameters(std::u16string_view profilePath, bool backup);

// Why a task for the profile could only fail (it is not there, or is no
// regular file), or an empty text when it is a file.
std::u16string MissingProfileText(std::u16string_view profilePath);
// The profile that task parameters of ProfileTaskParameters's form run, or
// an empty text for other parameters.
std::u16string ProfileOfTaskParameters(std::u16string_view parameters);

// Whether a task of this user may run the profile: the file, and every
// folder on the way to it, belong to this user or root and nobody else can
// change them (as cron and sudo ask of their own files). A profile another
// user can rewrite would have this user's task copy, restore or delete what
// that user chose. When not, the reason names the entry at fault and the
// refusal is recorded in the history. A profile that is not there is the
// run's to report.
bool ProfileIsSafeToRun(std::u16string_view profilePath, std::u16string& refusal);

// The scheduler's own log file; none when its setting cannot be read.
std::optional<std::u16string> SchedulerLogPath();
