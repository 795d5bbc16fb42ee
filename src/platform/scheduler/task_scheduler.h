// The task scheduler of this platform: tasks are ".job" files of our own text
// format in the user's tasks folder, and cron does the timing.
//
// Each task's triggers become lines of the user's crontab inside one block
// that belongs to the tasks folder; everything outside that block is kept
// byte for byte, and the crontab is read again right before it is written, so
// an edit made by hand meanwhile is never overwritten. A crontab line names
// its task only by the task's identifier (hex digits) and the trigger's
// number, and starts the program's task entry (RunScheduledTask), which
// loads the task and starts its application with an argument vector. No task
// name, application path or parameter ever reaches a crontab line or a shell.
#pragma once

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/own_folders.h"
#include "platform/unique_descriptor.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TaskTriggerKind : std::uint32_t {
    Once = 0,
    Daily = 1,
    Weekly = 2,
    Monthly = 3,
    AtSystemStart = 4,
    AtLogon = 5,
};

// When a task starts. Times are the local wall-clock time, as cron reads them.
struct TaskTrigger {
    TaskTriggerKind kind = TaskTriggerKind::Daily;
    int year = 0; // the start date (the date itself for Once)
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    std::uint32_t weekDays = 0; // Weekly: bit 0 Sunday .. bit 6 Saturday
    int monthDay = 1;           // Monthly: 1..31

    bool operator==(const TaskTrigger&) const = default;
};

// One work item as its ".job" file holds it.
struct ScheduledTask {
    std::string id; // 16 hex digits, given when the task is first saved
    std::u16string application;
    std::u16string parameters;
    std::u16string workingDirectory;
    std::u16string creator;
    std::u16string comment;
    std::vector<TaskTrigger> triggers;
    // A disabled task keeps its triggers but is never started.
    bool enabled = true;
};

inline constexpr char16_t kTaskFileEnding[] = u".job";
inline constexpr int kLastTaskNumber = 9998;

// The trigger in the words a scheduler uses: "At 21:00 every day, starting
// 12/13/2026", "At 03:30 every Mon, Thu of every week, starting 12/13/2026".
std::u16string TaskTriggerText(const TaskTrigger& trigger);

// The trigger's own line in a ".job" file ("Weekly 2026-12-13 03:30 Mon,Thu"),
// and back; false when the text is not a trigger.
std::u16string TaskTriggerToText(const TaskTrigger& trigger);
bool TaskTriggerFromText(std::u16string_view text, TaskTrigger& trigger);

// The ".job" file's text, and back.
// fails (parse): 13 (not a task file)
std::string TaskFileText(const ScheduledTask& task);
ErrorCode ParseTaskFile(std::string_view text, ScheduledTask& task);

// The parameters of a task as an argument vector: blanks separate words, a
// quotation mark starts or ends a quoted part, and two of them inside a
// quoted part stand for one (the program's own quoting).
std::vector<std::u16string> SplitTaskParameters(std::u16string_view parameters);

// The user's tasks folder: a folder of ".job" files.
class TaskFolder {
public:
    // The default folder: "Tasks" in the user's data folder.
    TaskFolder();
    explicit TaskFolder(std::u16string folder);

    const std::u16string& Path() const { return folder_; }
    // Whether the folder is this user's own (own_folders.h); every operation
    // below refuses one that is not, with 5.
    // fails: 5 (the problem names the folder), 2, 3 (not there)
    ErrorCode Check(OwnershipProblem& problem) const;

    // The names of the tasks (file names without ".job"), sorted.
    // fails: 3, 5
    ErrorCode Names(std::vector<std::u16string>& names) const;
    // fails: 2 (no such task), 5, 13, 123 (not a task name)
    ErrorCode Load(std::u16string_view name, ScheduledTask& task) const;
    // Whether the name can be created: 80 when a task of that name exists.
    // fails: 80, 123
    ErrorCode CheckNewName(std::u16string_view name) const;
    // Writes the task (whole, or not at all) and brings the crontab in line.
    // A task without an identifier gets one.
    // fails: 5, 112, 123, and those of SyncCrontab
    ErrorCode Save(std::u16string_view name, ScheduledTask& task) const;
    // Saves the task under a new name and removes the old one; 80 when a
    // task of the new name exists (it is never overwritten).
    // fails: 2, 5, 80, 123, and those of SyncCrontab
    ErrorCode Rename(std::u16string_view name, std::u16string_view newName) const;
    // fails: 2, 5, 123, and those of SyncCrontab
    ErrorCode Delete(std::u16string_view name) const;
    // The task whose identifier this is.
    // fails: 2, 3, 5
    ErrorCode FindById(std::string_view id, std::u16string& name, ScheduledTask& task) const;

    // Rewrites this folder's block of the crontab from the tasks it holds.
    // fails: 2 (no crontab program), 13 (the block was broken by hand),
    // 5 (crontab refused), 1016
    ErrorCode SyncCrontab() const;
    // The marker that opens this folder's block.
    std::string CrontabBlockBegin() const;

private:
    ErrorCode HostFolder(std::string& host, bool create) const;
    // Opens the tasks folder (made first where create) into folder. A folder that is not there
    // holds no task: to a caller looking for one, that is "file not found".
    ErrorCode OpenFolder(bool create, bool lookingForTask, UniqueDescriptor& folder) const;
    std::u16string folder_;
};

// A task name is a file name of the tasks folder: not empty, not "." or "..",
// and without "\", "/" or a zero.
bool IsValidTaskName(std::u16string_view name);

// Replaces the block that begins with the line beginBlock (and ends with the
// matching end line) by lines; with no lines the block goes. Everything
// else of the crontab stays as it was; a new block is appended at its end.
// fails: 13 (a begin line without its end)
ErrorCode ReplaceCrontabBlock(std::string_view crontab, std::string_view beginBlock,
                              const std::vector<std::string>& lines, std::string& result);

// The crontab lines of one task (none for a log-on trigger, which cron has no
// time for). The command holds only the program's path, the variables that
// choose its folders, the identifier and the trigger's number.
// fails: 123 (a path that no crontab line can hold)
ErrorCode CrontabLinesOfTask(const ScheduledTask& task, std::vector<std::string>& lines);

// The user's crontab as text ("" when the user has none), and its
// replacement. BREVANOLITH_CRONTAB names another crontab program.
// fails: 2, 5
ErrorCode ReadCrontab(std::string& text);
ErrorCode WriteCrontab(std::string_view text);

// The program's own executable, as a program path.
std::u16string OwnExecutablePath();

// Whether the task may run now; false with the reason, for the scheduler's
// log, when it may not.
using TaskRunCheck = std::function<bool(const ScheduledTask& task, std::u16string& refusal)>;

// The task entry that the crontab starts: runs trigger number trigger of the
// task with this identifier, when it is due today, writes one line into the
// scheduler's log and answers the run's exit status (or 2 when the task
// cannot be found, is refused by mayRun or cannot be started; 0 when the
// trigger is not due). The run is this program with the task's parameters,
// never the application the task's file names.
int RunScheduledTask(std::string_view id, int trigger, const TaskRunCheck& mayRun = {});

// The scheduler's own log file ("LogPath" of the machine's key
// SOFTWARE\Microsoft\SchedulingAgent, its variables expanded); the key is
// given its default (SchedLgU.txt in the user's data folder) when it has none.
std::u16string SchedulerLogFile();
// Appends one line; when the file has grown to limitBytes it is moved to
// "PATH.old" (replacing the one before) and a new file is begun.
// fails: 3, 5, 112, 123
ErrorCode AppendSchedulerLogLine(std::u16string_view path, std::u16string_view line,
                                 std::uint64_t limitBytes = 256 * 1024);

// Appends one line, the time first, to the scheduler's own log.
void AppendSchedulerLogEntry(std::u16string_view text);

// %NAME% replaced by the environment variable's value; unknown names stay.
std::u16string ExpandEnvironmentText(std::u16string_view text);

} // namespace platform
