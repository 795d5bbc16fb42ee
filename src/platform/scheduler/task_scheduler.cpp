#include "platform/scheduler/task_scheduler.h"

#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/format.h"
#include "platform/own_folders.h"
#include "platform/process_run.h"
#include "platform/registry/registry.h"
#include "platform/scope_exit.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr char kTaskFileHeader[] = "[Brevanolith task]";
constexpr char kBlockBegin[] = "# BEGIN Brevanolith scheduled tasks ";
constexpr char kBlockEnd[] = "# END Brevanolith scheduled tasks ";
constexpr char16_t kSchedulingAgentKey[] = u"SOFTWARE\\Microsoft\\SchedulingAgent";
const char16_t* const kDayNames[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
// The variables that choose the program's folders and drives travel with
// the crontab line: cron starts the entry with an environment of its own.
const char* const kCarriedVariables[] = {"BREVANOLITH_HOME", "BREVANOLITH_DRIVES",
                                         "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

std::u16string Ascii(std::string_view text) {
    return AsciiToText(text);
}

// ".job" values are single lines: control bytes and "%" are written as %XX.
std::string EscapeValue(std::u16string_view value) {
    std::string out;
    for (const char c : TextToHost(value)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool UnescapeValue(std::string_view text, std::u16string& value) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) {
            return false;
        }
        bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        i += 2;
    }
    value = HostToText(bytes);
    return true;
}

bool IsTaskId(std::string_view id) {
    return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string NewTaskId() {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const std::uint64_t fallback =
            static_cast<std::uint64_t>(CurrentFileTime()) ^ static_cast<std::uint64_t>(::getpid());
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(fallback >> (8 * i));
        }
    }
    std::string id;
    for (const unsigned char byte : bytes) {
        char buffer[3];
        std::snprintf(buffer, sizeof buffer, "%02x", byte);
        id += buffer;
    }
    return id;
}

std::u16string DateText(int year, int month, int day) {
    return Sprintf(u"%d/%d/%d", {month, day, year});
}

// The words of a number in a ".job" trigger line, or -1.
int ReadNumber(std::u16string_view text) {
    if (text.empty() || text.size() > 9) {
        return -1;
    }
    int value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

std::vector<std::u16string_view> Words(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string_view> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

// A path in a crontab line: in single quotes for the shell. Cron itself
// reads "%" and "\" in a command, and a line end ends the line, so a path
// with one of them cannot be written there at all.
bool QuoteForCrontab(std::string_view value, std::string& quoted) {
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
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : hostFolder) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

std::string TaskFileName(std::u16string_view name) {
    return TextToHostName(std::u16string(name) + kTaskFileEnding);
}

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

bool WriteWhole(int fd, std::string_view text) {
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
    UniqueDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() ||
        !S_ISREG(st.st_mode)) {
        return {};
    }
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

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

std::u16string NowText() {
    const SystemTime now = LocalNow();
    return Sprintf(u"%d/%d/%d %02d:%02d:%02d",
                   {now.month, now.day, now.year, now.hour, now.minute, now.second});
}

std::u16string FileNameOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

void LogTaskLine(std::u16string_view line) {
    AppendSchedulerLogLine(SchedulerLogFile(), line);
}

bool IsDue(const TaskTrigger& trigger, const SystemTime& today) {
    const int date = today.year * 10000 + today.month * 100 + today.day;
    const int start = trigger.year * 10000 + trigger.month * 100 + trigger.day;
    if (trigger.kind == TaskTriggerKind::Once) {
        return date == start;
    }
    return date >= start;
}

} // namespace

std::u16string TaskTriggerText(const TaskTrigger& trigger) {
    const std::u16string time = Sprintf(u"%02d:%02d", {trigger.hour, trigger.minute});
    const std::u16string start = DateText(trigger.year, trigger.month, trigger.day);
    switch (trigger.kind) {
    case TaskTriggerKind::Once:
        return u"At " + time + u" on " + start;
    case TaskTriggerKind::Daily:
        return u"At " + time + u" every day, starting " + start;
    case TaskTriggerKind::Weekly: {
        std::u16string days;
        for (int day = 0; day < 7; ++day) {
            if ((trigger.weekDays & (1u << day)) != 0) {
                days += (days.empty() ? u"" : u", ") + std::u16string(kDayNames[day]);
            }
        }
        return u"At " + time + u" every " + days + u" of every week, starting " + start;
    }
    case TaskTriggerKind::Monthly:
        return u"At " + time +
               Sprintf(u" on day %d of every month, starting ", {trigger.monthDay}) + start;
    case TaskTriggerKind::AtSystemStart:
        return u"Run at system startup";
    case TaskTriggerKind::AtLogon:
        return u"Run at user logon";
    }
    return {};
}

std::u16string TaskTriggerToText(const TaskTrigger& trigger) {
    const std::u16string when =
        Sprintf(u" %04d-%02d-%02d %02d:%02d",
                {trigger.year, trigger.month, trigger.day, trigger.hour, trigger.minute});
    switch (trigger.kind) {
    case TaskTriggerKind::Once:
        return u"Once" + when;
    case TaskTriggerKind::Daily:
        return u"Daily" + when;
    case TaskTriggerKind::Weekly: {
        std::u16string days;
        for (int day = 0; day < 7; ++day) {
            if ((trigger.weekDays & (1u << day)) != 0) {
                days += (days.empty() ? u" " : u",") + std::u16string(kDayNames[day]);
            }
        }
        return u"Weekly" + when + days;
    }
    case TaskTriggerKind::Monthly:
        return u"Monthly" + when + Sprintf(u" %d", {trigger.monthDay});
    case TaskTriggerKind::AtSystemStart:
        return u"AtSystemStart";
    case TaskTriggerKind::AtLogon:
        return u"AtLogon";
    }
    return {};
}

bool TaskTriggerFromText(std::u16string_view text, TaskTrigger& trigger) {
    const std::vector<std::u16string_view> words = Words(text, u' ');
    if (words.empty()) {
        return false;
    }
    trigger = {};
    const std::u16string_view kind = words[0];
    if (kind == u"AtSystemStart" || kind == u"AtLogon") {
        trigger.kind =
            kind == u"AtLogon" ? TaskTriggerKind::AtLogon : TaskTriggerKind::AtSystemStart;
        return words.size() == 1;
    }
    std::size_t expected = 3;
    if (kind == u"Once") {
        trigger.kind = TaskTriggerKind::Once;
    } else if (kind == u"Daily") {
        trigger.kind = TaskTriggerKind::Daily;
    } else if (kind == u"Weekly") {
        trigger.kind = TaskTriggerKind::Weekly;
        expected = 4;
    } else if (kind == u"Monthly") {
        trigger.kind = TaskTriggerKind::Monthly;
        expected = 4;
    } else {
        return false;
    }
    if (words.size() != expected) {
        return false;
    }
    const std::vector<std::u16string_view> date = Words(words[1], u'-');
    const std::vector<std::u16string_view> time = Words(words[2], u':');
    if (date.size() != 3 || time.size() != 2) {
        return false;
    }
    trigger.year = ReadNumber(date[0]);
    trigger.month = ReadNumber(date[1]);
    trigger.day = ReadNumber(date[2]);
    trigger.hour = ReadNumber(time[0]);
    trigger.minute = ReadNumber(time[1]);
    if (trigger.year < 1601 || trigger.month < 1 || trigger.month > 12 || trigger.day < 1 ||
        trigger.day > 31 || trigger.hour < 0 || trigger.hour > 23 || trigger.minute < 0 ||
        trigger.minute > 59) {
        return false;
    }
    if (trigger.kind == TaskTriggerKind::Weekly) {
        for (const std::u16string_view name : Words(words[3], u',')) {
            const auto* found = std::find_if(std::begin(kDayNames), std::end(kDayNames),
                                             [&](const char16_t* day) { return name == day; });
            if (found == std::end(kDayNames)) {
                return false;
            }
            trigger.weekDays |= 1u << (found - std::begin(kDayNames));
        }
        return trigger.weekDays != 0;
    }
    if (trigger.kind == TaskTriggerKind::Monthly) {
        trigger.monthDay = ReadNumber(words[3]);
        return trigger.monthDay >= 1 && trigger.monthDay <= 31;
    }
    return true;
}

std::string TaskFileText(const ScheduledTask& task) {
    std::string text = std::string(kTaskFileHeader) + "\n";
    text += "Id=" + task.id + "\n";
    text += "Application=" + EscapeValue(task.application) + "\n";
    text += "Parameters=" + EscapeValue(task.parameters) + "\n";
    text += "WorkingDirectory=" + EscapeValue(task.workingDirectory) + "\n";
    text += "Creator=" + EscapeValue(task.creator) + "\n";
    text += "Comment=" + EscapeValue(task.comment) + "\n";
    for (const TaskTrigger& trigger : task.triggers) {
        text += "Trigger=" + TextToHost(TaskTriggerToText(trigger)) + "\n";
    }
    if (!task.enabled) {
        text += "Enabled=0\n";
    }
    return text;
}

ErrorCode ParseTaskFile(std::string_view text, ScheduledTask& task) {
    task = {};
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (first) {
            if (line != kTaskFileHeader) {
                return kErrorInvalidData;
            }
            first = false;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view raw = line.substr(equals + 1);
        std::u16string value;
        if (key == "Id") {
            task.id = std::string(raw);
        } else if (key == "Trigger") {
            TaskTrigger trigger;
            if (!TaskTriggerFromText(HostToText(raw), trigger)) {
                return kErrorInvalidData;
            }
            task.triggers.push_back(trigger);
        } else if (key == "Enabled") {
            task.enabled = raw != "0";
        } else if (!UnescapeValue(raw, value)) {
            return kErrorInvalidData;
        } else if (key == "Application") {
            task.application = value;
        } else if (key == "Parameters") {
            task.parameters = value;
        } else if (key == "WorkingDirectory") {
            task.workingDirectory = value;
        } else if (key == "Creator") {
            task.creator = value;
        } else if (key == "Comment") {
            task.comment = value;
        }
    }
    return first || !IsTaskId(task.id) ? kErrorInvalidData : kErrorSuccess;
}

std::vector<std::u16string> SplitTaskParameters(std::u16string_view parameters) {
    std::vector<std::u16string> words;
    std::size_t i = 0;
    while (i < parameters.size()) {
        while (i < parameters.size() && (parameters[i] == u' ' || parameters[i] == u'\t')) {
            ++i;
        }
        if (i >= parameters.size()) {
            break;
        }
        std::u16string word;
        bool quoted = false;
        for (; i < parameters.size(); ++i) {
            const char16_t c = parameters[i];
            if (c == u'"') {
                if (quoted && i + 1 < parameters.size() && parameters[i + 1] == u'"') {
                    word += u'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && (c == u' ' || c == u'\t')) {
                break;
            } else {
                word += c;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool IsValidTaskName(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(std::u16string_view(u"\\/\0", 3)) == std::u16string_view::npos;
}

TaskFolder::TaskFolder() : folder_(UserDataFolder() + u"\\Tasks") {}

TaskFolder::TaskFolder(std::u16string folder) : folder_(std::move(folder)) {}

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

ErrorCode TaskFolder::Check(OwnershipProblem& problem) const {
    std::string host;
    if (const ErrorCode error = ToHostPath(folder_, host); error != 0) {
        problem = {};
        return error;
    }
    return CheckOwnPath(host, OwnPathRule::UserFolder, problem);
}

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
    auto undo = OnScopeExit([&] { ::unlinkat(folder.get(), temporary.c_str(), 0); });
    if (!WriteWhole(file.get(), TaskFileText(task)) || ::fsync(file.get()) != 0) {
        return TranslateErrno(errno);
    }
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
    if (::unlinkat(folder.get(), TaskFileName(name).c_str(), 0) != 0) {
        return TranslateErrno(errno);
    }
    return SyncCrontab();
}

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
            if (ReplaceCrontabBlock(after, spelled, {}, taken) == kErrorSuccess) {
                after = std::move(taken);
            }
        }
        if (after == before) {
            return kErrorSuccess;
        }
        std::string again;
        if (const ErrorCode error = ReadCrontab(again); error != 0) {
            return error;
        }
        if (again != before) {
            continue;
        }
        return WriteCrontab(after);
    }
    return kErrorBusy;
}

ErrorCode ReplaceCrontabBlock(std::string_view crontab, std::string_view beginBlock,
                              const std::vector<std::string>& lines, std::string& result) {
    const std::string endBlock =
        std::string(kBlockEnd) +
        std::string(beginBlock.substr(std::string_view(kBlockBegin).size()));
    std::string block;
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
        if (begin == std::string_view::npos && line.starts_with(beginBlock) &&
            (line.size() == beginBlock.size() || line[beginBlock.size()] == ' ')) {
            begin = start;
        } else if (begin != std::string_view::npos && line == endBlock) {
            end = next;
            break;
        }
        start = next;
    }
    if (begin != std::string_view::npos && end == std::string_view::npos) {
        return kErrorInvalidData;
    }
    if (begin == std::string_view::npos) {
        result = std::string(crontab);
        if (!block.empty() && !result.empty() && result.back() != '\n') {
            result += '\n';
        }
        result += block;
        return kErrorSuccess;
    }
    result = std::string(crontab.substr(0, begin)) + block + std::string(crontab.substr(end));
    return kErrorSuccess;
}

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
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string quoted;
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
        case TaskTriggerKind::AtLogon:
            continue;
        }
        lines.push_back(when + " " + command + std::to_string(index));
    }
    return kErrorSuccess;
}

ErrorCode ReadCrontab(std::string& text) {
    text.clear();
    ProgramOutcome outcome;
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
    if (const ErrorCode error = RunProgram({CrontabProgram(), "-"}, text, outcome); error != 0) {
        return error;
    }
    return outcome.exitStatus == 0 ? kErrorSuccess : kErrorAccessDenied;
}

std::u16string OwnExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    return FromHostPath(std::string_view(buffer, static_cast<std::size_t>(n)));
}

int RunScheduledTask(std::string_view id, int trigger, const TaskRunCheck& mayRun) {
    const std::u16string idText = Ascii(id);
    std::u16string name;
    ScheduledTask task;
    const TaskFolder tasks;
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
    if (trigger < 0 || static_cast<std::size_t>(trigger) >= task.triggers.size()) {
        LogTaskLine(NowText() + u"  \"" + name + u"\": no trigger " + Sprintf(u"%d", {trigger}));
        return 2;
    }
    if (!task.enabled || !IsDue(task.triggers[static_cast<std::size_t>(trigger)], LocalNow())) {
        return 0;
    }
    // The name as its file is named, so a log reader sees the name they gave.
    name = HostToText(TextToHostName(name));
    const std::u16string started = NowText();
    // A task starts this program and nothing else, whatever its file names as
    // its application: that field is only what the scheduler window shows.
    const std::u16string ownProgram = OwnExecutablePath();
    const std::u16string command = FileNameOf(ownProgram) + u" " + task.parameters;
    if (std::u16string refusal; mayRun && !mayRun(task, refusal)) {
        LogTaskLine(started + u"  \"" + name + u"\"  " + command + u"  refused: " + refusal);
        return 2;
    }
    std::string program;
    ErrorCode error = ToHostPath(ownProgram, program);
    std::vector<std::string> arguments = {program};
    for (const std::u16string& word : SplitTaskParameters(task.parameters)) {
        arguments.push_back(TextToHost(word));
    }
    std::string folder;
    const bool inFolder =
        !task.workingDirectory.empty() && ToHostPath(task.workingDirectory, folder) == 0;
    const std::uint64_t startTicks = TickCount64();
    pid_t pid = -1;
    if (error == 0) {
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
            error = failed == ENOENT ? kErrorFileNotFound : TranslateErrno(failed);
        }
    }
    if (error != 0) {
        LogTaskLine(started + u"  \"" + name + u"\"  " + command +
                    Sprintf(u"  could not start (%d): ", {error}) + SystemErrorText(error));
        return 2;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::uint64_t seconds = (TickCount64() - startTicks + 500) / 1000;
    LogTaskLine(started + u"  \"" + name + u"\"  " + command +
                Sprintf(u"  exit code %d after %u seconds", {exitStatus, seconds}));
    return exitStatus;
}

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
    if (::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) >= limitBytes) {
        ::rename(host.c_str(), (host + ".old").c_str());
    }
    // One line per start, whatever the names it shows hold.
    std::u16string clean(line);
    std::replace_if(
        clean.begin(), clean.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; }, u'?');
    const UniqueDescriptor file(
        ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) {
        return TranslateErrno(errno);
    }
    return WriteWhole(file.get(), TextToUtf8(clean) + "\n") ? kErrorSuccess : TranslateErrno(errno);
}

void AppendSchedulerLogEntry(std::u16string_view text) {
    LogTaskLine(NowText() + u"  " + std::u16string(text));
}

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
