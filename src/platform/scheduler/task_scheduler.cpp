/*
 * Keeps each scheduled task as a file in a per-user folder and mirrors the tasks into marked lines
 * of the user's crontab. TaskFolder's Save, Rename and Delete change the folder through a
 * descriptor opened on it, then call SyncCrontab. SyncCrontab loads every task, turns each trigger
 * into a line with CrontabLinesOfTask, and swaps this folder's tagged block in the crontab with
 * ReplaceCrontabBlock. The crontab is read and written by running the crontab program under an
 * flock held on a file in the private runtime folder. Every line starts this program with
 * --run-task, the task id and the trigger index.
 */
#include "platform/scheduler/task_scheduler.h"

#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/own_folders.h"
#include "platform/process_run.h"
#include "platform/scheduler/task_detail.h"
#include "platform/scope_exit.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using task_detail::IsTaskId;
using task_detail::NewTaskId;
using task_detail::WriteWhole;

namespace {

// Begin and end markers are completed by the same folder tag. ReplaceCrontabBlock builds the end
// marker from the begin marker's tag.
constexpr char kBlockBegin[] = "# BEGIN Brevanolith scheduled tasks ";
constexpr char kBlockEnd[] = "# END Brevanolith scheduled tasks ";
// The variables that choose the program's folders and drives travel with
// the crontab line: cron starts the entry with an environment of its own.
const char* const kCarriedVariables[] = {"BREVANOLITH_HOME", "BREVANOLITH_DRIVES",
                                         "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// A path in a crontab line: in single quotes for the shell. Cron itself
// reads "%" and "\" in a command, and a line end ends the line, so a path
// with one of them cannot be written there at all.
bool QuoteForCrontab(std::string_view value, std::string& quoted) {
    // Inside single quotes the shell takes every character literally except the quote itself. A
    // quote is written as '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    quoted = "'";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || c == '\\') {
            return false;
        }
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    return true;
}

std::string FolderTag(std::string_view hostFolder) {
    // Each byte is folded in by xor and then multiplied. The 64-bit result is printed as 16 hex
    // digits, and the buffer holds those 16 plus the terminator.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : hostFolder) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

// A task's file name is the task name plus kTaskFileEnding, converted to a host name.
std::string TaskFileName(std::u16string_view name) {
    return TextToHostName(std::u16string(name) + kTaskFileEnding);
}

// Appends until end of file and retries reads that a signal interrupts. Returns false on any other
// read error, leaving errno set.
bool ReadWhole(int fd, std::string& text) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// A non-empty BREVANOLITH_CRONTAB replaces the crontab program for both reading and writing.
std::string CrontabProgram() {
    const char* program = std::getenv("BREVANOLITH_CRONTAB");
    return program != nullptr && *program ? program : "crontab";
}

// Two of our processes changing the crontab at once would lose one change;
// cron's own tool has no lock, so ours is a file in the user's private
// runtime folder, where no other user can take its name first. Without it
// the crontab is not changed at all.
UniqueDescriptor LockCrontab() {
    std::string folder;
    if (OwnershipProblem problem; PrivateRuntimeFolder(folder, problem) != kErrorSuccess) {
        return {};
    }
    const std::string path = folder + "/crontab.lock";
    // O_NOFOLLOW, together with the owner and type checks, refuses a link or a file that another
    // user placed there.
    UniqueDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() ||
        !S_ISREG(st.st_mode)) {
        return {};
    }
    // Blocks until no other holder remains. The lock lasts as long as the returned descriptor
    // stays open.
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

} // namespace

// Loops over partial writes until all of the text is written, and retries writes that a signal
// interrupts.
bool task_detail::WriteWhole(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

TaskFolder::TaskFolder() : folder_(UserDataFolder() + u"\\Tasks") {}

TaskFolder::TaskFolder(std::u16string folder) : folder_(std::move(folder)) {}

// Converts the path, creates the folder with mode 0700 when asked, and then checks its ownership.
// A missing folder is reported as success when create is false, so reads treat it as empty. With
// create set, the same ownership error is returned.
ErrorCode TaskFolder::HostFolder(std::string& host, bool create) const {
    if (const ErrorCode error = ToHostPath(folder_, host); error != 0) {
        return error;
    }
    if (create && ::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
        return TranslateErrno(errno, ErrnoContext::Folder);
    }
    // A task in a folder another user can change would be theirs to write,
    // and cron starts it as this user. A folder that is not there yet holds
    // no task at all.
    OwnershipProblem problem;
    const ErrorCode error = CheckOwnPath(host, OwnPathRule::UserFolder, problem);
    const bool missing = problem.kind == OwnershipProblem::Kind::Unusable &&
                         (error == kErrorPathNotFound || error == kErrorFileNotFound);
    return error != 0 && !(missing && !create) ? error : kErrorSuccess;
}

// problem is reset when the path cannot be converted, so the caller never sees stale details.
ErrorCode TaskFolder::Check(OwnershipProblem& problem) const {
    std::string host;
    if (const ErrorCode error = ToHostPath(folder_, host); error != 0) {
        problem = {};
        return error;
    }
    return CheckOwnPath(host, OwnPathRule::UserFolder, problem);
}

// lookingForTask turns a missing folder into file-not-found, so Load and Delete report a missing
// task rather than a folder error.
ErrorCode TaskFolder::OpenFolder(bool create, bool lookingForTask, UniqueDescriptor& folder) const {
    std::string host;
    if (const ErrorCode error = HostFolder(host, create); error != 0) {
        return error;
    }
    folder.reset(::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return errno == ENOENT && lookingForTask ? kErrorFileNotFound
                                                 : TranslateErrno(errno, ErrnoContext::Folder);
    }
    return kErrorSuccess;
}

// Only names longer than the ending that also end with it are kept, and the ending is removed. The
// list is sorted so that SyncCrontab and FindById visit tasks in a stable order. Names creates the
// folder when it is missing.
ErrorCode TaskFolder::Names(std::vector<std::u16string>& names) const {
    names.clear();
    std::string host;
    if (const ErrorCode error = HostFolder(host, true); error != 0) {
        return error;
    }
    DIR* folder = ::opendir(host.c_str());
    if (folder == nullptr) {
        return TranslateErrno(errno, ErrnoContext::Folder);
    }
    const std::string ending = TextToHost(kTaskFileEnding);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.size() > ending.size() && name.ends_with(ending)) {
            names.push_back(HostNameToText(name.substr(0, name.size() - ending.size())));
        }
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return kErrorSuccess;
}

ErrorCode TaskFolder::Load(std::u16string_view name, ScheduledTask& task) const {
    if (!IsValidTaskName(name)) {
        return kErrorInvalidName;
    }
    UniqueDescriptor folder;
    if (const ErrorCode error = OpenFolder(false, true, folder); error != 0) {
        return error;
    }
    const UniqueDescriptor file(
        ::openat(folder.get(), TaskFileName(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) {
        return TranslateErrno(errno);
    }
    std::string text;
    if (!ReadWhole(file.get(), text)) {
        return TranslateErrno(errno);
    }
    return ParseTaskFile(text, task);
}

ErrorCode TaskFolder::CheckNewName(std::u16string_view name) const {
    if (!IsValidTaskName(name)) {
        return kErrorInvalidName;
    }
    std::string host;
    if (const ErrorCode error = HostFolder(host, true); error != 0) {
        return error;
    }
    struct stat st {};
    const std::string path = host + "/" + TaskFileName(name);
    // lstat counts a dangling link as an existing name. Any error other than ENOENT is passed on.
    if (::lstat(path.c_str(), &st) == 0) {
        return kErrorFileExists;
    }
    return errno == ENOENT ? kErrorSuccess : TranslateErrno(errno);
}

ErrorCode TaskFolder::Save(std::u16string_view name, ScheduledTask& task) const {
    if (!IsValidTaskName(name)) {
        return kErrorInvalidName;
    }
    UniqueDescriptor folder;
    if (const ErrorCode error = OpenFolder(true, false, folder); error != 0) {
        return error;
    }
    // A task without a valid id is given a new one. The id is written back into the caller's task,
    // and it becomes part of the crontab line.
    if (!IsTaskId(task.id)) {
        task.id = NewTaskId();
    }
    // Written whole under a name of its own first, so a task is never found
    // half written.
    const std::string temporary = ".saving-" + NewTaskId();
    const UniqueDescriptor file(::openat(folder.get(), temporary.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         0600));
    if (!file.valid()) {
        return TranslateErrno(errno);
    }
    // The temporary file is removed on every early return. The removal is dismissed once the
    // rename has given the file its real name.
    auto undo = OnScopeExit([&] { ::unlinkat(folder.get(), temporary.c_str(), 0); });
    if (!WriteWhole(file.get(), TaskFileText(task)) || ::fsync(file.get()) != 0) {
        return TranslateErrno(errno);
    }
    // renameat replaces any existing file of the same name, so saving over a task keeps a single
    // file. If the crontab sync then fails, that error is returned even though the file is already
    // saved.
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), TaskFileName(name).c_str()) !=
        0) {
        return TranslateErrno(errno);
    }
    undo.Dismiss();
    return SyncCrontab();
}

ErrorCode TaskFolder::Rename(std::u16string_view name, std::u16string_view newName) const {
    if (!IsValidTaskName(name) || !IsValidTaskName(newName)) {
        return kErrorInvalidName;
    }
    UniqueDescriptor folder;
    if (const ErrorCode error = OpenFolder(false, false, folder); error != 0) {
        return error;
    }
    // Another task of the new name is never replaced.
    if (::renameat2(folder.get(), TaskFileName(name).c_str(), folder.get(),
                    TaskFileName(newName).c_str(), RENAME_NOREPLACE) != 0) {
        return TranslateErrno(errno);
    }
    return SyncCrontab();
}

ErrorCode TaskFolder::Delete(std::u16string_view name) const {
    if (!IsValidTaskName(name)) {
        return kErrorInvalidName;
    }
    UniqueDescriptor folder;
    if (const ErrorCode error = OpenFolder(false, true, folder); error != 0) {
        return error;
    }
    // The file is removed first. If the sync fails afterwards, the task's crontab lines stay until
    // the next successful sync.
    if (::unlinkat(folder.get(), TaskFileName(name).c_str(), 0) != 0) {
        return TranslateErrno(errno);
    }
    return SyncCrontab();
}

// Loads tasks in name order and returns the first whose id matches; unreadable tasks are skipped.
// When nothing matches, task holds whatever was loaded last.
ErrorCode TaskFolder::FindById(std::string_view id, std::u16string& name,
                               ScheduledTask& task) const {
    std::vector<std::u16string> names;
    if (const ErrorCode error = Names(names); error != 0) {
        return error;
    }
    for (const std::u16string& candidate : names) {
        if (Load(candidate, task) == kErrorSuccess && task.id == id) {
            name = candidate;
            return kErrorSuccess;
        }
    }
    return kErrorFileNotFound;
}

std::string TaskFolder::CrontabBlockBegin() const {
    std::string host;
    ToHostPath(folder_, host);
    // One folder has one block, however its path is spelled (a home reached
    // through a link): the tag is made from the path the links lead to.
    if (char* real = ::realpath(host.c_str(), nullptr)) {
        host = real;
        std::free(real);
    }
    return std::string(kBlockBegin) + FolderTag(host);
}

ErrorCode TaskFolder::SyncCrontab() const {
    std::vector<std::u16string> names;
    if (const ErrorCode error = Names(names); error != 0) {
        return error;
    }
    std::vector<std::string> lines;
    for (const std::u16string& name : names) {
        ScheduledTask task;
        if (Load(name, task) != kErrorSuccess) {
            continue; // a damaged task is not timed; the others still are
        }
        std::vector<std::string> taskLines;
        if (const ErrorCode error = CrontabLinesOfTask(task, taskLines); error != 0) {
            return error;
        }
        lines.insert(lines.end(), taskLines.begin(), taskLines.end());
    }
    // The crontab lines are built before the lock is taken, so the lock is held only for the
    // read-compare-write steps.
    const UniqueDescriptor lock = LockCrontab();
    if (!lock.valid()) {
        return kErrorAccessDenied;
    }
    // The crontab is read again right before it is written: a change made
    // meanwhile (by hand, or by another program) is kept, never overwritten.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string before;
        if (const ErrorCode error = ReadCrontab(before); error != 0) {
            return error;
        }
        std::string after;
        if (const ErrorCode error = ReplaceCrontabBlock(before, CrontabBlockBegin(), lines, after);
            error != 0) {
            return error;
        }
        // Blocks were once tagged by the folder's path as spelled: a block
        // given to this folder through a link is taken over, or its tasks
        // would start twice.
        std::string host;
        ToHostPath(folder_, host);
        if (const std::string spelled = std::string(kBlockBegin) + FolderTag(host);
            spelled != CrontabBlockBegin()) {
            std::string taken;
            // Replacing a block with no lines removes it. If the old block has no end marker,
            // after is left as it was.
            if (ReplaceCrontabBlock(after, spelled, {}, taken) == kErrorSuccess) {
                after = std::move(taken);
            }
        }
        // An unchanged crontab is never rewritten.
        if (after == before) {
            return kErrorSuccess;
        }
        std::string again;
        if (const ErrorCode error = ReadCrontab(again); error != 0) {
            return error;
        }
        // The write goes ahead only if this second read matches the text that after was built
        // from.
        if (again != before) {
            continue;
        }
        return WriteCrontab(after);
    }
    return kErrorBusy;
}

ErrorCode ReplaceCrontabBlock(std::string_view crontab, std::string_view beginBlock,
                              const std::vector<std::string>& lines, std::string& result) {
    // The end marker is kBlockEnd followed by the begin marker's tag.
    const std::string endBlock =
        std::string(kBlockEnd) +
        std::string(beginBlock.substr(std::string_view(kBlockBegin).size()));
    std::string block;
    // No lines gives an empty block. An existing block is then removed, and none is added.
    if (!lines.empty()) {
        block = std::string(beginBlock) +
                " (kept by brevanolith: change it in its scheduler window or with --schedule)\n";
        for (const std::string& line : lines) {
            block += line + "\n";
        }
        block += endBlock + "\n";
    }
    // Lines are compared whole, without their line end.
    std::size_t begin = std::string_view::npos;
    std::size_t end = std::string_view::npos;
    for (std::size_t start = 0; start < crontab.size();) {
        std::size_t stop = crontab.find('\n', start);
        const std::size_t next = stop == std::string_view::npos ? crontab.size() : stop + 1;
        const std::string_view line =
            crontab.substr(start, (stop == std::string_view::npos ? crontab.size() : stop) - start);
        // A begin line must match beginBlock exactly or continue with a space. So "<begin> (kept
        // by …)" matches, but a longer tag that only shares the prefix does not.
        if (begin == std::string_view::npos && line.starts_with(beginBlock) &&
            (line.size() == beginBlock.size() || line[beginBlock.size()] == ' ')) {
            begin = start;
        } else if (begin != std::string_view::npos && line == endBlock) {
            end = next;
            break;
        }
        start = next;
    }
    // A block with a begin marker but no end marker is refused, so nothing after that marker is
    // lost.
    if (begin != std::string_view::npos && end == std::string_view::npos) {
        return kErrorInvalidData;
    }
    // Without an existing block, the new block is appended. A line end is added first if the
    // crontab lacks a final one.
    if (begin == std::string_view::npos) {
        result = std::string(crontab);
        if (!block.empty() && !result.empty() && result.back() != '\n') {
            result += '\n';
        }
        result += block;
        return kErrorSuccess;
    }
    // An existing block is replaced where it stands, so the lines around it keep their order.
    result = std::string(crontab.substr(0, begin)) + block + std::string(crontab.substr(end));
    return kErrorSuccess;
}

// A disabled task gives no lines but still succeeds, so syncing drops its entries. Every line
// shares one command prefix: carried variables, the quoted program, --run-task and the id. Each
// line ends with its trigger index.
ErrorCode CrontabLinesOfTask(const ScheduledTask& task, std::vector<std::string>& lines) {
    lines.clear();
    if (!IsTaskId(task.id)) {
        return kErrorInvalidData;
    }
    std::string hostProgram;
    if (const ErrorCode error = ToHostPath(OwnExecutablePath(), hostProgram); error != 0) {
        return error;
    }
    std::string command;
    for (const char* variable : kCarriedVariables) {
        const char* value = std::getenv(variable);
        // Unset or empty variables are not carried.
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string quoted;
        // A value that cannot be quoted fails the whole sync, not only this task.
        if (!QuoteForCrontab(value, quoted)) {
            return kErrorInvalidName;
        }
        command += std::string(variable) + "=" + quoted + " ";
    }
    std::string program;
    if (!QuoteForCrontab(hostProgram, program)) {
        return kErrorInvalidName;
    }
    command += program + " --run-task " + task.id + " ";
    for (std::size_t index = 0; task.enabled && index < task.triggers.size(); ++index) {
        const TaskTrigger& t = task.triggers[index];
        // Cron fields are minute, hour, day of month, month and weekday. A Daily trigger at hour
        // 7, minute 30 gives "30 7 * * *".
        const std::string time = std::to_string(t.minute) + " " + std::to_string(t.hour) + " ";
        std::string when;
        switch (t.kind) {
        case TaskTriggerKind::Once:
            when = time + std::to_string(t.day) + " " + std::to_string(t.month) + " *";
            break;
        case TaskTriggerKind::Daily:
            when = time + "* * *";
            break;
        case TaskTriggerKind::Weekly: {
            std::string days;
            for (int day = 0; day < 7; ++day) {
                // Bit n of weekDays becomes cron weekday n. For example, weekDays 34 (bits 1 and
                // 5) gives "1,5". With no bits set, the trigger gets no line.
                if ((t.weekDays & (1u << day)) != 0) {
                    days += (days.empty() ? "" : ",") + std::to_string(day);
                }
            }
            if (days.empty()) {
                continue;
            }
            when = time + "* * " + days;
            break;
        }
        case TaskTriggerKind::Monthly:
            when = time + std::to_string(t.monthDay) + " * *";
            break;
        case TaskTriggerKind::AtSystemStart:
            when = "@reboot";
            break;
        // An AtLogon trigger has no crontab form. Skipping it still advances index, so later lines
        // keep their real trigger positions.
        case TaskTriggerKind::AtLogon:
            continue;
        }
        // The trailing index is the trigger number that RunScheduledTask checks against the task's
        // trigger list.
        lines.push_back(when + " " + command + std::to_string(index));
    }
    return kErrorSuccess;
}

ErrorCode ReadCrontab(std::string& text) {
    text.clear();
    ProgramOutcome outcome;
    // Runs "crontab -l" and takes its standard output as the crontab text.
    if (const ErrorCode error = RunProgram({CrontabProgram(), "-l"}, {}, outcome); error != 0) {
        return error;
    }
    if (outcome.exitStatus != 0) {
        // A user without a crontab has an empty one; any other refusal must
        // not be taken for that, or the user's crontab would be replaced.
        return outcome.err.find("no crontab") != std::string::npos ? kErrorSuccess
                                                                   : kErrorAccessDenied;
    }
    text = std::move(outcome.out);
    return kErrorSuccess;
}

ErrorCode WriteCrontab(std::string_view text) {
    ProgramOutcome outcome;
    // "crontab -" installs the given text as the user's whole crontab. A non-zero exit is reported
    // as access denied.
    if (const ErrorCode error = RunProgram({CrontabProgram(), "-"}, text, outcome); error != 0) {
        return error;
    }
    return outcome.exitStatus == 0 ? kErrorSuccess : kErrorAccessDenied;
}

} // namespace platform
