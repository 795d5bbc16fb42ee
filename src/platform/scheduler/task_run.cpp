// Starting a task when cron says so, and the scheduler's log.
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/format.h"
#include "platform/registry/registry.h"
#include "platform/scheduler/task_detail.h"
#include "platform/scheduler/task_scheduler.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is handed to posix_spawn below, so the task's process gets this process's environment,
// including the folder variables that its crontab line sets.
extern char** environ;

namespace platform {

using task_detail::IsTaskId;
using task_detail::WriteWhole;

namespace {

// LogPath under this key names the scheduler log. SchedulerLogFile creates the key and writes a
// default value when it has none.
constexpr char16_t kSchedulingAgentKey[] = u"SOFTWARE\\Microsoft\\SchedulingAgent";

std::u16string Ascii(std::string_view text) {
    return AsciiToText(text);
}

// Each UTF-16 unit is stored low byte first, and two zero bytes end the data as a terminator. For
// example, u"A" becomes 0x41 0x00 0x00 0x00. The value is stored as an expandable string, and
// SchedulerLogFile later expands its %NAME% parts.
void SetLogPathDefault(const RegistryKey& key, std::u16string_view value) {
    std::vector<std::uint8_t> data;
    for (const char16_t c : value) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    key.SetValue(u"LogPath", RegistryType::ExpandString, data);
}

// Month, day and year are unpadded; hour, minute and second are zero-padded to two digits.
std::u16string NowText() {
    const SystemTime now = LocalNow();
    return Sprintf(u"%d/%d/%d %02d:%02d:%02d",
                   {now.month, now.day, now.year, now.hour, now.minute, now.second});
}

// Gives the text after the last backslash, or the whole path when it has none. For example,
// u"C:\\bin\\x.exe" gives u"x.exe".
std::u16string FileNameOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

void LogTaskLine(std::u16string_view line) {
    AppendSchedulerLogLine(SchedulerLogFile(), line);
}

// year*10000 + month*100 + day keeps month and day in their own decimal digits, so comparing the
// integers compares calendar dates. A Once trigger is due only on its start date; every other kind
// is due on or after it. The time of day is not compared here, because cron already chose it.
bool IsDue(const TaskTrigger& trigger, const SystemTime& today) {
    const int date = today.year * 10000 + today.month * 100 + today.day;
    const int start = trigger.year * 10000 + trigger.month * 100 + trigger.day;
    if (trigger.kind == TaskTriggerKind::Once) {
        return date == start;
    }
    return date >= start;
}

} // namespace

// readlink writes no terminator, so its returned length n bounds the text, and one byte of the
// buffer is kept spare. Any failure returns empty text.
std::u16string OwnExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    return FromHostPath(std::string_view(buffer, static_cast<std::size_t>(n)));
}

// Returns 2 when the run is refused or fails, 0 when the task is disabled or not due, and
// otherwise the child's exit status. The checks run in order: folder trust, task lookup, trigger
// index, due date, mayRun, then spawn.
int RunScheduledTask(std::string_view id, int trigger, const TaskRunCheck& mayRun) {
    const std::u16string idText = Ascii(id);
    std::u16string name;
    ScheduledTask task;
    const TaskFolder tasks;
    // Only an Unusable problem falls through to the lookup below. Any other ownership problem
    // stops the run before a task file is read.
    if (OwnershipProblem problem;
        tasks.Check(problem) != kErrorSuccess && problem.kind != OwnershipProblem::Kind::Unusable) {
        LogTaskLine(NowText() + u"  task " + idText + u": the tasks folder cannot be trusted: " +
                    OwnershipProblemText(problem));
        return 2;
    }
    if (!IsTaskId(id) || tasks.FindById(id, name, task) != kErrorSuccess) {
        LogTaskLine(NowText() + u"  task " + idText + u": no such task");
        return 2;
    }
    // trigger is the index that the task's crontab line passes. It must fall inside the task's
    // trigger list.
    if (trigger < 0 || static_cast<std::size_t>(trigger) >= task.triggers.size()) {
        LogTaskLine(NowText() + u"  \"" + name + u"\": no trigger " + Sprintf(u"%d", {trigger}));
        return 2;
    }
    // A Once trigger's crontab line names only day and month, so cron fires it every year. IsDue
    // lets only the start date through, and skipped runs write no log line.
    if (!task.enabled || !IsDue(task.triggers[static_cast<std::size_t>(trigger)], LocalNow())) {
        return 0;
    }
    // The name as its file is named, so a log reader sees the name they gave.
    name = HostToText(TextToHostName(name));
    const std::u16string started = NowText();
    // A task starts this program and nothing else, whatever its file names as
    // its application: that field is only what the scheduler window shows.
    const std::u16string ownProgram = OwnExecutablePath();
    // command is used only for log lines: the program's file name plus the raw parameter text.
    const std::u16string command = FileNameOf(ownProgram) + u" " + task.parameters;
    // An empty mayRun means no check is made.
    if (std::u16string refusal; mayRun && !mayRun(task, refusal)) {
        LogTaskLine(started + u"  \"" + name + u"\"  " + command + u"  refused: " + refusal);
        return 2;
    }
    std::string program;
    // A failed path conversion is kept in error. The spawn is then skipped, and the failure
    // reaches the could-not-start log line.
    ErrorCode error = ToHostPath(ownProgram, program);
    std::vector<std::string> arguments = {program};
    for (const std::u16string& word : SplitTaskParameters(task.parameters)) {
        arguments.push_back(TextToHost(word));
    }
    std::string folder;
    // A working directory that cannot be converted is dropped, and the child then starts in this
    // process's current folder.
    const bool inFolder =
        !task.workingDirectory.empty() && ToHostPath(task.workingDirectory, folder) == 0;
    const std::uint64_t startTicks = TickCount64();
    pid_t pid = -1;
    if (error == 0) {
        // These pointers point into arguments, which must stay alive until posix_spawn returns.
        // The trailing null ends argv.
        std::vector<char*> pointers;
        for (std::string& argument : arguments) {
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Nobody is there to answer: the run's outcome is in its log and here.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (inFolder) {
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        const int failed =
            ::posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            // ENOENT maps to file-not-found; every other spawn error goes through TranslateErrno.
            error = failed == ENOENT ? kErrorFileNotFound : TranslateErrno(failed);
        }
    }
    if (error != 0) {
        LogTaskLine(started + u"  \"" + name + u"\"  " + command +
                    Sprintf(u"  could not start (%d): ", {error}) + SystemErrorText(error));
        return 2;
    }
    int status = 0;
    // Waits for the child and retries when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal is reported as 128 plus the signal number. For example, signal 9
    // gives 137.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Adding 500 before dividing by 1000 rounds to the nearest: 1499 ticks give 1 and 1500 give 2.
    const std::uint64_t seconds = (TickCount64() - startTicks + 500) / 1000;
    LogTaskLine(started + u"  \"" + name + u"\"  " + command +
                Sprintf(u"  exit code %d after %u seconds", {exitStatus, seconds}));
    return exitStatus;
}

// If the key opens but has no readable LogPath, the default is written into it. If the key cannot
// be opened, the default is used without being stored. In both cases %NAME% parts are expanded
// last.
std::u16string SchedulerLogFile() {
    RegistryKey key;
    std::u16string value;
    if (RegistryKey::Create(RegistryRoot::LocalMachine, kSchedulingAgentKey, key) == 0 &&
        key.QueryString(u"LogPath", value) != 0) {
        value = UserDataFolder() + u"\\SchedLgU.txt";
        SetLogPathDefault(key, value);
    }
    if (value.empty()) {
        value = UserDataFolder() + u"\\SchedLgU.txt";
    }
    return ExpandEnvironmentText(value);
}

ErrorCode AppendSchedulerLogLine(std::u16string_view path, std::u16string_view line,
                                 std::uint64_t limitBytes) {
    std::string host;
    if (const ErrorCode error = ToHostPath(path, host); error != 0) {
        return error;
    }
    struct stat st {};
    // lstat sizes the path itself, not a link's target. A regular file at or over limitBytes is
    // renamed to .old, which replaces any earlier .old file.
    if (::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) >= limitBytes) {
        ::rename(host.c_str(), (host + ".old").c_str());
    }
    // One line per start, whatever the names it shows hold.
    std::u16string clean(line);
    // A tab or line break in a task name is logged as '?'.
    std::replace_if(
        clean.begin(), clean.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; }, u'?');
    // O_NOFOLLOW refuses a link at the log path. O_APPEND puts every write at the file's current
    // end.
    const UniqueDescriptor file(
        ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) {
        return TranslateErrno(errno);
    }
    // Each line is written as UTF-8 with a single "\n" added.
    return WriteWhole(file.get(), TextToUtf8(clean) + "\n") ? kErrorSuccess : TranslateErrno(errno);
}

void AppendSchedulerLogEntry(std::u16string_view text) {
    LogTaskLine(NowText() + u"  " + std::u16string(text));
}

// Each %NAME% whose variable is set is replaced by its value. An unset name, "%%" or a lone % is
// copied one character at a time, and scanning resumes at the next character. So with A unset and
// B set to x, "%A%B%" gives "%Ax".
std::u16string ExpandEnvironmentText(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
        if (close != std::u16string::npos && close > i + 1) {
            if (const std::optional<std::u16string> value =
                    GetEnvironmentVariable(text.substr(i + 1, close - i - 1))) {
                out += *value;
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

} // namespace platform
