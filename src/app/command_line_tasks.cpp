/*
 * Runs the scheduled-task commands given on the command line when there is no display. Each
 * command first checks its arguments and returns status 2 through BadCommandLine when they do not
 * fit. It then builds a Scheduler, whose document connects to the schedule service and does the
 * work, and returns status 5 when that fails. ScheduleCommand takes -b/-r and the profile out of
 * the arguments, reads the remaining arguments as triggers with ParseScheduleTriggers, and checks
 * that the profile exists before it connects. RunTaskCommand leaves the run to
 * platform::RunScheduledTask and only supplies the check that reads the task's parameters.
 */
#include "app/command_line_tasks.h"

#include "app/command_line.h"
#include "app/console_exit_status.h"
#include "log/printable_text.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "tools/scheduled_tasks.h"
#include "tools/scheduled_tasks_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>

using platform::TaskTrigger;
using platform::TaskTriggerKind;

namespace {

// The process statuses of bvxRunOutcome: 2 for arguments that cannot be read and 5 for a scheduler
// that cannot be reached or refuses the change.
constexpr int kBadCommandLine = static_cast<int>(bvxRunOutcome::BadParameter);
constexpr int kFailed = static_cast<int>(bvxRunOutcome::FatalError);

// Without a display the scheduler's boxes are lines on standard error; a
// question is asked only where someone can answer it.
class ConsoleSchedulerMessages : public bvSchedulerMessages {
public:
    // The icon is ignored. The title is folded onto one line, while the text keeps its line breaks
    // so that multi-line messages stay readable.
    void Show(std::u16string_view title, std::u16string_view text, Icon) override {
        std::fprintf(stderr, "brevanolith: %s: %s\n",
                     PrintableText(title, bvxLineBreaks::Blanks).c_str(),
                     PrintableText(text, bvxLineBreaks::Kept).c_str());
    }
    bool AskYesNo(std::u16string_view title, std::u16string_view text) override {
        // Without a terminal on standard input nobody can answer, so every question gets the
        // default answer, no.
        if (!platform::StdinIsTerminal()) {
            return false;
        }
        std::fprintf(stderr, "%s\n%s [y/N] ", PrintableText(title, bvxLineBreaks::Blanks).c_str(),
                     PrintableText(text, bvxLineBreaks::Kept).c_str());
        std::string answer;
        std::getline(std::cin, answer);
        // Only a first character of y or Y counts as yes. An empty line, or end of input (which
        // leaves the answer empty), means no.
        return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
    }
};

// Only the version is filled in; the other fields keep their defaults.
bvProductVersion Product() {
    bvProductVersion product;
    product.version = platform::Utf8ToText(BREVANOLITH_VERSION_TEXT);
    return product;
}

// A connected scheduler for one command.
struct Scheduler {
    // The members are declared in this order on purpose: messages and service are constructed
    // before document, which keeps references to them. Because members are destroyed in reverse
    // order, the document also goes before the objects it refers to.
    ConsoleSchedulerMessages messages;
    std::unique_ptr<bvScheduleService> service = NewScheduleService();
    bvSchedulerDocument document;
    Scheduler() : document(messages, *service, platform::TaskFolder(), Product()) {}
};

bool ReadNumber(std::string_view text, int low, int high, int& value) {
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    value = std::atoi(std::string(text).c_str());
    return value >= low && value <= high;
}

// Hours and minutes need not be padded: "21:00" gives 21 and 0, and "9:5" gives 9 and 5. A text
// without a colon fails.
bool ReadTime(std::string_view text, TaskTrigger& trigger) {
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos &&
           ReadNumber(text.substr(0, colon), 0, 23, trigger.hour) &&
           ReadNumber(text.substr(colon + 1), 0, 59, trigger.minute);
}

// M/D/YYYY, as the trigger texts show dates.
bool ReadDate(std::string_view text, int& year, int& month, int& day) {
    const std::size_t first = text.find('/');
    // The second slash is searched for only after a first one was found. "12/31/2030" gives month
    // 12, day 31 and year 2030. The day is checked against 1..31 whatever the month.
    const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    return second != std::string_view::npos && ReadNumber(text.substr(0, first), 1, 12, month) &&
           ReadNumber(text.substr(first + 1, second - first - 1), 1, 31, day) &&
           ReadNumber(text.substr(second + 1), 1970, 9999, year);
}

// Days as "mon,thu" (or whole names), without regard to case.
bool ReadWeekDays(std::string_view text, std::uint32_t& days) {
    // Sunday is bit 0 and Saturday bit 6, so "mon,thu" gives 0b10010 (18). The names are matched
    // after lowering their case.
    static const char* const names[] = {"sunday",   "monday", "tuesday", "wednesday",
                                        "thursday", "friday", "saturday"};
    days = 0;
    std::size_t start = 0;
    // The test uses <= so that the piece after the last comma, or the whole text when there is no
    // comma, is also read. A trailing or doubled comma gives an empty piece, which matches no day
    // and fails.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::string name(text.substr(start, end - start));
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto* found = std::find_if(std::begin(names), std::end(names), [&](const char* day) {
            // A piece matches either a whole day name or its three-letter start. "tue" and
            // "tuesday" match, but "tues" does not.
            return name == day || (name.size() == 3 && std::string_view(day).starts_with(name));
        });
        if (found == std::end(names)) {
            return false;
        }
        days |= 1u << (found - std::begin(names));
        start = end + 1;
    }
    return days != 0;
}

// Prints the problem and a pointer to --help on standard error, and returns the bad-parameter
// status so that a caller can return it directly.
int BadCommandLine(const std::string& problem) {
    std::fprintf(stderr, "brevanolith: %s\nTry 'brevanolith --help'.\n", problem.c_str());
    return kBadCommandLine;
}

// Prints the tasks as a table. When the list is empty it prints one line instead, which tells
// whether the scheduler had nothing to show or could not be reached.
void PrintTasks(std::vector<bvScheduledTaskInfo> tasks, bool connected) {
    // By name, without regard to case, as the task list starts out.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const bvScheduledTaskInfo& a, const bvScheduledTaskInfo& b) {
                         return platform::CompareNoCase(a.name, b.name) < 0;
                     });
    if (tasks.empty()) {
        std::printf("%s\n", platform::TextToUtf8(connected ? kTextNoScheduledItems
                                                           : kTextSchedulerNotAvailable)
                                .c_str());
        return;
    }
    // The header row takes part in the width count, so a column is never narrower than its title.
    std::vector<std::array<std::string, 3>> rows = {{"Name", "Application", "Schedule"}};
    for (const bvScheduledTaskInfo& task : tasks) {
        rows.push_back({PrintableText(task.name, bvxLineBreaks::Escaped),
                        PrintableText(ApplicationColumnText(task), bvxLineBreaks::Escaped),
                        PrintableText(ScheduleColumnText(task), bvxLineBreaks::Escaped)});
    }
    // Only the first two columns are padded. The schedule column comes last and is printed as it
    // is.
    std::size_t widths[2] = {0, 0};
    for (const auto& row : rows) {
        for (int column = 0; column < 2; ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    for (const auto& row : rows) {
        std::printf("%-*s  %-*s  %s\n", static_cast<int>(widths[0]), row[0].c_str(),
                    static_cast<int>(widths[1]), row[1].c_str(), row[2].c_str());
    }
}

} // namespace

// Each trigger option adds one trigger, so several can be combined. --start adds none; it sets the
// date that every trigger except --once gets, and this happens after the loop wherever --start
// stands. For example, "--daily 21:00 --start 5/1/2030" gives a daily trigger dated 5/1/2030.
// Without --start, today's date is used, and when --start is given more than once the last one
// wins.
bool ParseScheduleTriggers(const std::vector<std::string>& arguments,
                           const platform::SystemTime& today, std::vector<TaskTrigger>& triggers,
                           std::string& problem) {
    triggers.clear();
    int startYear = today.year, startMonth = today.month, startDay = today.day;
    // Checks that count values follow the option at i. For ["--weekly", "mon"], i + 2 = 2 is not
    // below the size 2, so the problem becomes "--weekly needs 2 values.".
    auto need = [&](std::size_t i, std::size_t count) {
        if (i + count >= arguments.size()) {
            problem = arguments[i] + " needs " + std::to_string(count) + " value" +
                      (count > 1 ? "s." : ".");
            return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        TaskTrigger trigger;
        if (option == "--start") {
            if (!need(i, 1) || !ReadDate(arguments[i + 1], startYear, startMonth, startDay)) {
                // Keeps the message of need when it set one; otherwise the value was present but
                // could not be read, and this message says what was expected.
                problem = problem.empty() ? "--start expects a date as M/D/YYYY." : problem;
                return false;
            }
            ++i;
            continue;
        }
        if (option == "--daily") {
            trigger.kind = TaskTriggerKind::Daily;
            if (!need(i, 1) || !ReadTime(arguments[i + 1], trigger)) {
                problem = problem.empty() ? "--daily expects a time as HH:MM." : problem;
                return false;
            }
            i += 1;
        } else if (option == "--weekly") {
            trigger.kind = TaskTriggerKind::Weekly;
            if (!need(i, 2) || !ReadWeekDays(arguments[i + 1], trigger.weekDays) ||
                !ReadTime(arguments[i + 2], trigger)) {
                problem = problem.empty() ? "--weekly expects days (mon,thu) and a time as HH:MM."
                                          : problem;
                return false;
            }
            i += 2;
        } else if (option == "--monthly") {
            trigger.kind = TaskTriggerKind::Monthly;
            if (!need(i, 2) || !ReadNumber(arguments[i + 1], 1, 31, trigger.monthDay) ||
                !ReadTime(arguments[i + 2], trigger)) {
                problem = problem.empty() ? "--monthly expects a day (1-31) and a time as HH:MM."
                                          : problem;
                return false;
            }
            i += 2;
        } else if (option == "--once") {
            trigger.kind = TaskTriggerKind::Once;
            if (!need(i, 2) ||
                !ReadDate(arguments[i + 1], trigger.year, trigger.month, trigger.day) ||
                !ReadTime(arguments[i + 2], trigger)) {
                problem = problem.empty() ? "--once expects a date as M/D/YYYY and a time as HH:MM."
                                          : problem;
                return false;
            }
            i += 2;
        } else if (option == "--at-startup") {
            trigger.kind = TaskTriggerKind::AtSystemStart;
        } else if (option == "--at-logon") {
            trigger.kind = TaskTriggerKind::AtLogon;
        } else {
            problem = "unknown option of --schedule: " + option;
            return false;
        }
        triggers.push_back(trigger);
    }
    // A --once trigger carries its own date, so only the other kinds take the start date.
    for (TaskTrigger& trigger : triggers) {
        if (trigger.kind != TaskTriggerKind::Once) {
            trigger.year = startYear;
            trigger.month = startMonth;
            trigger.day = startDay;
        }
    }
    // An argument list with only --start, or no arguments at all, reads without error but gives no
    // trigger, and that is refused here.
    if (triggers.empty()) {
        problem = "--schedule needs a time: --daily, --weekly, --monthly, --once, --at-startup "
                  "or --at-logon.";
        return false;
    }
    return true;
}

// The outcome of ConnectScheduler is not checked here. The tasks are refreshed and printed anyway,
// so that an unreachable scheduler prints its "not available" line before the command returns
// status 5.
int ListTasksCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        return BadCommandLine("--tasks takes no value.");
    }
    Scheduler scheduler;
    scheduler.document.ConnectScheduler();
    scheduler.document.RefreshTasks();
    PrintTasks(scheduler.document.Tasks(), scheduler.document.IsConnected());
    if (!scheduler.document.IsConnected()) {
        return kFailed;
    }
    // Where each start of a task is told, as the window's Show Scheduler Log.
    if (const std::optional<std::u16string> log = SchedulerLogPath()) {
        std::printf("\nScheduler log: %s\n", PrintablePath(*log).c_str());
    } else {
        // A missing log path is only a warning; the list was printed, so the status stays 0.
        scheduler.messages.Show(u"Error", kTextNoSchedulerLog, bvSchedulerMessages::Icon::Warning);
    }
    return 0;
}

// The profile is given as -b:PROFILE or -r:PROFILE, or as -b or -r followed by the profile as the
// next argument. All other arguments are handed to ParseScheduleTriggers.
int ScheduleCommand(const std::vector<std::string>& arguments) {
    std::optional<std::string> profile;
    bool backup = true;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isBackup = argument.starts_with("-b");
        // An argument such as "-bx" does not match this test; it goes to the trigger arguments,
        // where it is reported as an unknown option.
        if ((isBackup || argument.starts_with("-r")) &&
            (argument.size() == 2 || argument[2] == ':')) {
            if (profile) {
                return BadCommandLine("--schedule takes one profile.");
            }
            backup = isBackup;
            // "-b:" with nothing after the colon has size 3, so it takes the profile from the next
            // argument, just as a bare "-b" does.
            if (argument.size() > 3) {
                profile = argument.substr(3);
            } else if (i + 1 < arguments.size()) {
                profile = arguments[++i];
            } else {
                return BadCommandLine("--schedule expects -b:PROFILE or -r:PROFILE.");
            }
            continue;
        }
        rest.push_back(argument);
    }
    // Also refuses an empty profile, such as "-b" followed by an empty argument.
    if (!profile || profile->empty()) {
        return BadCommandLine("--schedule expects -b:PROFILE or -r:PROFILE.");
    }
    std::vector<TaskTrigger> triggers;
    std::string problem;
    if (!ParseScheduleTriggers(rest, platform::LocalNow(), triggers, problem)) {
        return BadCommandLine(problem);
    }
    // A profile that is not there (a typing error, a file moved away) would
    // give a task that can only fail, at night, where nobody sees it.
    const std::u16string profilePath = ProgramPathOfArgument(*profile);
    // The profile is checked before the scheduler is connected, so a profile that cannot be found
    // never creates a task.
    if (const std::u16string missing = MissingProfileText(profilePath); !missing.empty()) {
        std::fprintf(stderr, "brevanolith: %s\n",
                     PrintableText(missing, bvxLineBreaks::Blanks).c_str());
        return kBadCommandLine;
    }
    Scheduler scheduler;
    if (!scheduler.document.ConnectScheduler()) {
        return kFailed;
    }
    std::u16string name;
    // ScheduleProfile fills in the name under which the task was created, and that name is printed
    // below.
    if (!scheduler.document.ScheduleProfile(profilePath, backup, triggers, &name)) {
        return kFailed;
    }
    std::printf("Task created: %s\n", PrintableText(name, bvxLineBreaks::Escaped).c_str());
    for (const TaskTrigger& trigger : triggers) {
        std::printf("  %s\n", platform::TextToUtf8(platform::TaskTriggerText(trigger)).c_str());
    }
    return 0;
}

// Task names are passed on as the host spelled them, after conversion to program text.
int DeleteTaskCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        return BadCommandLine("--delete-task expects the name of a task.");
    }
    Scheduler scheduler;
    if (!scheduler.document.ConnectScheduler()) {
        return kFailed;
    }
    // Status 0 when the task was deleted, otherwise 5.
    return scheduler.document.DeleteTask(platform::HostNameToText(arguments[0])) ? 0 : kFailed;
}

int RenameTaskCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        return BadCommandLine("--rename-task expects the name of a task and its new name.");
    }
    Scheduler scheduler;
    if (!scheduler.document.ConnectScheduler()) {
        return kFailed;
    }
    // Status 0 when the task was renamed, otherwise 5.
    return scheduler.document.RenameTask(platform::HostNameToText(arguments[0]),
                                         platform::HostNameToText(arguments[1]))
               ? 0
               : kFailed;
}

int RunTaskCommand(const std::vector<std::string>& arguments) {
    int trigger = -1;
    // The trigger's number must be one to four digits, so atoi cannot overflow and cannot see a
    // sign.
    if (arguments.size() != 2 || arguments[1].empty() || arguments[1].size() > 4 ||
        !std::all_of(arguments[1].begin(), arguments[1].end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return BadCommandLine("--run-task expects a task's identifier and a trigger's number.");
    }
    trigger = std::atoi(arguments[1].c_str());
    // The profile is read as the run will read it: the parameters are the
    // run's command line.
    return platform::RunScheduledTask(
        arguments[0], trigger, [](const platform::ScheduledTask& task, std::u16string& refusal) {
            bvxBackupProfile profile;
            profile.newDocument();
            // Any other document named with -o: is ignored here, so reading the parameters opens
            // no window.
            parseCommandLine(profile, task.parameters, [](std::u16string_view) {});
            // A task whose parameters name no profile file passes the check; otherwise
            // ProfileIsSafeToRun decides and fills in refusal.
            return profile.pathName.empty() || ProfileIsSafeToRun(profile.pathName, refusal);
        });
}
