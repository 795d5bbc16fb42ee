/*
 * Tests the scheduler, which stores tasks as text files and times them through the user's crontab.
 * Each TaskTrigger kind is checked for its display text, its one-line stored form and the time
 * fields of its crontab line. Task files must carry awkward values back whole and refuse malformed
 * ones. Saves, renames and deletes through TaskFolder rewrite only a tagged block of the crontab,
 * through a program named by an environment variable. They keep hand edits and refuse to write
 * when the listing fails. Scheduler log rotation and path defaults come last.
 */
#include "platform/drives.h"
#include "platform/scheduler/task_scheduler.h"
#include "platform/text.h"
#include "support/fake_crontab.h"
#include "support/scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds a trigger of the given kind and time on one fixed start date. weekDays is a bit mask with
// bit 0 for Sunday through bit 6 for Saturday, as the cases below show, and monthDay defaults to
// 1.
TaskTrigger At(TaskTriggerKind kind, int hour, int minute, std::uint32_t weekDays = 0,
               int monthDay = 1) {
    TaskTrigger trigger;
    trigger.kind = kind;
    trigger.year = 2026;
    trigger.month = 12;
    trigger.day = 13;
    trigger.hour = hour;
    trigger.minute = minute;
    trigger.weekDays = weekDays;
    trigger.monthDay = monthDay;
    return trigger;
}

// Bits 1 and 4 are Monday and Thursday, which the crontab day-of-week field writes as 1,4.
constexpr std::uint32_t kMonThu = (1u << 1) | (1u << 4);

struct TriggerCase {
    TaskTrigger trigger;
    const char16_t* text;  // as the task list shows it
    const char* cronTimes; // the crontab line's time fields; nullptr: no line
};

// There is one case per kind, and Weekly appears twice so both ends of the mask are covered: 1u |
// (1u << 6) is Sunday and Saturday, written 0,6. A logon trigger has no crontab form, so it gives
// no line.
const TriggerCase kTriggerCases[] = {
    {At(TaskTriggerKind::Daily, 21, 0), u"At 21:00 every day, starting 12/13/2026", "0 21 * * *"},
    {At(TaskTriggerKind::Weekly, 3, 30, kMonThu),
     u"At 03:30 every Mon, Thu of every week, starting 12/13/2026", "30 3 * * 1,4"},
    {At(TaskTriggerKind::Weekly, 0, 5, 1u | (1u << 6)),
     u"At 00:05 every Sun, Sat of every week, starting 12/13/2026", "5 0 * * 0,6"},
    {At(TaskTriggerKind::Monthly, 3, 30, 0, 15),
     u"At 03:30 on day 15 of every month, starting 12/13/2026", "30 3 15 * *"},
    {At(TaskTriggerKind::Once, 7, 45), u"At 07:45 on 12/13/2026", "45 7 13 12 *"},
    {At(TaskTriggerKind::AtSystemStart, 0, 0), u"Run at system startup", "@reboot"},
    {At(TaskTriggerKind::AtLogon, 0, 0), u"Run at user logon", nullptr},
};

} // namespace

TEST(TaskTrigger, TextsCrontabTimesAndTaskFileFormEachKind) {
    for (const TriggerCase& c : kTriggerCases) {
        SCOPED_TRACE(TextToUtf8(c.text));
        EXPECT_EQ(TaskTriggerText(c.trigger), c.text);

        TaskTrigger back;
        // TaskTriggerToText is the stored one-line form, distinct from the display text checked
        // just above.
        ASSERT_TRUE(TaskTriggerFromText(TaskTriggerToText(c.trigger), back));
        // For the startup and logon kinds only the kind is compared, since the date and time that
        // At gave them need not survive the text.
        if (c.trigger.kind == TaskTriggerKind::AtSystemStart ||
            c.trigger.kind == TaskTriggerKind::AtLogon) {
            EXPECT_EQ(back.kind, c.trigger.kind);
        } else {
            EXPECT_EQ(back, c.trigger);
        }

        ScheduledTask task;
        task.id = "0123456789abcdef";
        task.triggers = {c.trigger};
        std::vector<std::string> lines;
        // A timed trigger yields one line: its time fields, a space, a command, and at the end
        // --run-task with the task id and 0.
        ASSERT_EQ(CrontabLinesOfTask(task, lines), 0u);
        if (c.cronTimes == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].starts_with(std::string(c.cronTimes) + " ")) << lines[0];
            EXPECT_TRUE(lines[0].ends_with(" --run-task 0123456789abcdef 0")) << lines[0];
        }
    }
}

TEST(TaskTrigger, MalformedTriggerLinesAreRefused) {
    // Each text is refused for its own reason: it is empty, has an unknown kind or no time, uses
    // month 13 or hour 24, is weekly with no days or an unknown day, uses day 32, or follows a
    // timeless kind with stray text.
    for (const char16_t* text :
         {u"", u"Hourly 2026-12-13 21:00", u"Daily 2026-12-13", u"Daily 2026-13-13 21:00",
          u"Daily 2026-12-13 24:00", u"Weekly 2026-12-13 03:30", u"Weekly 2026-12-13 03:30 Xyz",
          u"Monthly 2026-12-13 03:30 32", u"AtLogon now"}) {
        TaskTrigger trigger;
        EXPECT_FALSE(TaskTriggerFromText(text, trigger)) << TextToUtf8(text);
    }
}

TEST(TaskFile, HostileValuesComeBackWhole) {
    ScheduledTask task;
    task.id = "00ff00ff00ff00ff";
    task.application = u"C:\\usr\\bin\\brevanolith";
    // A line end, a percent sign, quotation marks and a byte that is not
    // UTF-8 must neither cut the file's lines nor change on the way back.
    task.parameters =
        u"-b \"C:\\p\\x\"\"; rm -rf ~; \"\"\n%0A%\u00e9" + HostToText("\xff") + u".bu\"";
    task.workingDirectory = u"C:\\usr\\bin";
    task.creator = u"Brevanolith 0.01";
    task.comment = u"line one\r\nline two";
    task.triggers = {kTriggerCases[0].trigger, kTriggerCases[1].trigger};

    const std::string text = TaskFileText(task);
    // Nine line ends in all, so neither the newline in the parameters nor the CRLF in the comment
    // added a line of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    ScheduledTask back;
    ASSERT_EQ(ParseTaskFile(text, back), 0u);
    EXPECT_EQ(back.id, task.id);
    EXPECT_EQ(back.application, task.application);
    EXPECT_EQ(back.parameters, task.parameters);
    EXPECT_EQ(back.workingDirectory, task.workingDirectory);
    EXPECT_EQ(back.creator, task.creator);
    EXPECT_EQ(back.comment, task.comment);
    EXPECT_EQ(back.triggers, task.triggers);

    // These are refused as invalid data: empty text, no header line, an id that is not 16 hex
    // digits, a percent escape with nothing valid after it, and a trigger in no known form.
    for (const char* bad : {"", "Id=0123456789abcdef\n", "[Brevanolith task]\nId=xyz\n",
                            "[Brevanolith task]\nId=0123456789abcdef\nParameters=%4\n",
                            "[Brevanolith task]\nId=0123456789abcdef\nTrigger=Sometimes\n"}) {
        EXPECT_EQ(ParseTaskFile(bad, back), kErrorInvalidData) << bad;
    }
}

// Words split on runs of spaces. Inside quotes a doubled quote stands for one quote, and a quote
// may open in the middle of a word, as in -s:"C:\a b\*.*". An empty pair gives an empty word,
// while newlines, $(), backticks and % pass through untouched.
TEST(TaskParameters, SplitAsTheProgramQuotes) {
    struct Case {
        const char16_t* parameters;
        std::vector<std::u16string> words;
    };
    const Case cases[] = {
        {u"-b \"C:\\My Files\\a.bu\"", {u"-b", u"C:\\My Files\\a.bu"}},
        {u"-b \"C:\\x\"\"; rm -rf ~; \"\".bu\"", {u"-b", u"C:\\x\"; rm -rf ~; \".bu"}},
        {u"  -r   \"\"  ", {u"-r", u""}},
        {u"-b \"a\nb $(x) `y` %p\"", {u"-b", u"a\nb $(x) `y` %p"}},
        {u"-s:\"C:\\a b\\*.*\" -d:C:\\t", {u"-s:C:\\a b\\*.*", u"-d:C:\\t"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitTaskParameters(c.parameters), c.words) << TextToUtf8(c.parameters);
    }
}

// The block runs from a line starting with the begin marker, whose trailing text is dropped, to
// its end line. It is replaced where it stands, appended when absent and removed when there are no
// lines. Other text, including CRLF ends, trailing blanks and another tag's block, stays byte for
// byte. A missing final newline is added before an appended block.
TEST(CrontabBlock, OnlyTheFoldersOwnBlockChanges) {
    const std::string begin = "# BEGIN Brevanolith scheduled tasks 00000000000000aa";
    const std::string end = "# END Brevanolith scheduled tasks 00000000000000aa";
    const std::string other = "# BEGIN Brevanolith scheduled tasks 00000000000000bb x\n"
                              "1 1 * * * other\n"
                              "# END Brevanolith scheduled tasks 00000000000000bb\n";
    const std::string mine = begin +
                             " (kept by brevanolith: change it in its scheduler window or with "
                             "--schedule)\n1 2 * * * new\n" +
                             end + "\n";
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::string> lines;
        std::string after;
    };
    const Case cases[] = {
        {"no crontab yet", "", {"1 2 * * * new"}, mine},
        {"kept as is, with its missing last line end",
         "MAILTO=me\n# keep  \t\n0 0 * * * x",
         {"1 2 * * * new"},
         "MAILTO=me\n# keep  \t\n0 0 * * * x\n" + mine},
        {"replaced in the middle",
         "A\n" + begin + " (old)\n9 9 * * * old\n" + end + "\nB\r\n",
         {"1 2 * * * new"},
         "A\n" + mine + "B\r\n"},
        {"removed when no task is timed",
         "A\n" + begin + "\n9 9 * * * old\n" + end + "\nB\n",
         {},
         "A\nB\n"},
        {"another folder's block untouched", other, {"1 2 * * * new"}, other + mine},
        {"nothing to add to nothing", "A\n", {}, "A\n"},
    };
    for (const Case& c : cases) {
        std::string result;
        EXPECT_EQ(ReplaceCrontabBlock(c.before, begin, c.lines, result), 0u) << c.what;
        EXPECT_EQ(result, c.after) << c.what;
    }
    // A block whose end line was removed by hand is not guessed at.
    std::string result;
    EXPECT_EQ(ReplaceCrontabBlock("A\n" + begin + "\n9 9 * * * old\nB\n", begin, {"x"}, result),
              kErrorInvalidData);
}

TEST(CrontabBlock, SavingKeepsAHandEditAndDeletingTheLastTaskRemovesTheBlock) {
    testsupport::ScratchFolder scratch;
    // FakeCrontab holds the crontab text that the folder's saves read and write; the user's
    // hand-written lines are set before any save.
    testsupport::FakeCrontab crontab(scratch);
    const std::string hand = "# mine\nMAILTO=\"\"\n0 4 * * 0 /usr/bin/true  # weekly\n";
    crontab.SetText(hand);
    const TaskFolder folder(scratch.Path(u"Tasks"));
    ScheduledTask task;
    task.application = u"C:\\bin\\true";
    task.triggers = {kTriggerCases[0].trigger};
    ASSERT_EQ(folder.Save(u"one", task), 0u);
    // Saving a task that has no id gives it a 16-character one.
    ASSERT_EQ(task.id.size(), 16u);
    std::string text = crontab.Text();
    ASSERT_TRUE(text.starts_with(hand));
    EXPECT_NE(text.find("0 21 * * * "), std::string::npos);

    // A line added by hand meanwhile stays, wherever it is.
    crontab.SetText("# added\n" + text + "# after\n");
    // Renaming must not leave a second line for the task. Once a Once trigger is added, its 45 7
    // 13 12 * line joins the daily one in the same block.
    ASSERT_EQ(folder.Rename(u"one", u"two"), 0u);
    task.triggers.push_back(kTriggerCases[4].trigger);
    ASSERT_EQ(folder.Save(u"two", task), 0u);
    text = crontab.Text();
    EXPECT_TRUE(text.starts_with("# added\n" + hand)) << text;
    EXPECT_TRUE(text.ends_with("# after\n")) << text;
    EXPECT_NE(text.find("45 7 13 12 * "), std::string::npos) << text;

    // Deleting the last task removes the whole block and leaves exactly the hand-written lines
    // around it.
    ASSERT_EQ(folder.Delete(u"two"), 0u);
    EXPECT_EQ(crontab.Text(), "# added\n" + hand + "# after\n");
}

// A folder reached through a link had a block of its own for that spelling;
// it is taken over, so no task starts twice.
TEST(CrontabBlock, TheBlockOfALinkedSpellingIsTakenOver) {
    testsupport::ScratchFolder scratch;
    testsupport::FakeCrontab crontab(scratch);
    std::filesystem::create_directories(scratch.Host("home/Tasks"));
    std::filesystem::create_directory_symlink(scratch.Host("home"), scratch.Host("linked"));
    // The tag made from the path as spelled: FNV-1a over its bytes.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : scratch.Host("linked/Tasks")) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    // The tag is the 64-bit hash as 16 lowercase hex digits, the same form used in the block
    // markers.
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    crontab.SetText("# mine\n# BEGIN Brevanolith scheduled tasks " + std::string(tag) +
                    " (kept by brevanolith)\n0 21 * * * old line\n"
                    "# END Brevanolith scheduled tasks " +
                    tag + "\n");
    ScheduledTask task;
    task.application = u"C:\\bin\\true";
    task.triggers = {kTriggerCases[0].trigger};
    // Saving through the linked spelling must replace the block under that spelling's tag. The old
    // line and tag are gone, and the new block sits where the old one was, right after # mine.
    ASSERT_EQ(TaskFolder(scratch.Path(u"linked\\Tasks")).Save(u"one", task), 0u);
    const std::string text = crontab.Text();
    EXPECT_EQ(text.find("old line"), std::string::npos) << text;
    EXPECT_EQ(text.find(tag), std::string::npos) << text;
    EXPECT_NE(text.find("0 21 * * * "), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("# mine\n# BEGIN ")) << text;
}

TEST(CrontabBlock, ATaskFolderNotNameableInACrontabLineIsRefused) {
    testsupport::ScratchFolder scratch;
    ScheduledTask task;
    task.id = "0123456789abcdef";
    task.triggers = {kTriggerCases[0].trigger};
    std::vector<std::string> lines;
    // A home path with a percent sign, a line break or a backslash cannot be put into a crontab
    // line, so the line is refused with an invalid-name error.
    for (const char* home : {"/tmp/a%b", "/tmp/a\nb", "/tmp/a\\b"}) {
        ::setenv("BREVANOLITH_HOME", home, 1);
        EXPECT_EQ(CrontabLinesOfTask(task, lines), kErrorInvalidName) << home;
    }
    ::setenv("BREVANOLITH_HOME", "/tmp/it's here", 1);
    ASSERT_EQ(CrontabLinesOfTask(task, lines), 0u);
    EXPECT_NE(lines[0].find("BREVANOLITH_HOME='/tmp/it'\\''s here' "), std::string::npos)
        << lines[0];
    ::unsetenv("BREVANOLITH_HOME");
}

TEST(SchedulerLog, OneLinePerEntryAndRotatedAtItsSize) {
    testsupport::ScratchFolder scratch;
    const std::u16string log = scratch.Path(u"SchedLgU.txt");
    // The log limit is 40 bytes, and the line break inside the entry is written as ? so each entry
    // stays on one line.
    ASSERT_EQ(AppendSchedulerLogLine(log, u"first \"a\nb\"", 40), 0u);
    ASSERT_EQ(AppendSchedulerLogLine(log, u"second", 40), 0u);
    EXPECT_EQ(testsupport::ReadHostFile(scratch.Host("SchedLgU.txt")), "first \"a?b\"\nsecond\n");
    // Before this append the file holds 19 bytes, under 40, so no rotation happens; this 38-byte
    // line brings it to 57.
    ASSERT_EQ(AppendSchedulerLogLine(log, u"third, long enough to pass the limit", 40), 0u);
    // The file is now past 40 bytes, so it is moved to .old first and the fourth line starts a
    // fresh file.
    ASSERT_EQ(AppendSchedulerLogLine(log, u"fourth", 40), 0u);
    EXPECT_EQ(testsupport::ReadHostFile(scratch.Host("SchedLgU.txt")), "fourth\n");
    EXPECT_EQ(testsupport::ReadHostFile(scratch.Host("SchedLgU.txt.old")),
              "first \"a?b\"\nsecond\nthird, long enough to pass the limit\n");
}

TEST(SchedulerLog, LogPathGetsItsDefaultAndItsVariablesExpanded) {
    testsupport::ScratchFolder scratch;
    ::setenv("BREVANOLITH_HOME", scratch.Host().c_str(), 1);
    // With the home variable set, the log defaults to SchedLgU.txt directly inside it.
    EXPECT_EQ(SchedulerLogFile(), scratch.Path(u"SchedLgU.txt"));
    ::setenv("BV_TEST_LOGS", "C:\\var\\log", 1);
    // Only %NAME% pairs naming a set variable are replaced. An unknown name and a lone percent
    // sign stay as written.
    EXPECT_EQ(ExpandEnvironmentText(u"%BV_TEST_LOGS%\\x %UNKNOWN_BV% 100%"),
              u"C:\\var\\log\\x %UNKNOWN_BV% 100%");
    ::unsetenv("BV_TEST_LOGS");
    ::unsetenv("BREVANOLITH_HOME");
}

TEST(CrontabBlock, AChangeMadeWhileTheCrontabIsReadIsKept) {
    testsupport::ScratchFolder scratch;
    const std::string file = scratch.Host("crontab.txt");
    // The first listing is followed at once by a hand edit, as if the user
    // saved "crontab -e" just then.
    scratch.WriteFile(
        "crontab-program",
        "#!/bin/sh\n"
        "f='" +
            file +
            "'\n"
            "case \"$1\" in\n"
            "-l) cat \"$f\"\n"
            "    [ -f \"$f.edited\" ] || { echo '# edited meanwhile' >> \"$f\"; touch "
            "\"$f.edited\"; };;\n"
            "-) cat > \"$f\";;\n"
            "esac\n");
    // The script must be executable, because the folder runs it as the crontab program named
    // below.
    std::filesystem::permissions(scratch.Host("crontab-program"),
                                 std::filesystem::perms::owner_all);
    scratch.WriteFile("crontab.txt", "# mine\n");

    const TaskFolder folder(scratch.Path(u"Tasks"));
    ScheduledTask task;
    task.application = u"C:\\bin\\true";
    task.triggers = {kTriggerCases[0].trigger};
    ::setenv("BREVANOLITH_CRONTAB", scratch.Host("crontab-program").c_str(), 1);
    // The listing appends its line only after printing, yet the saved file must still hold that
    // line, ahead of the new block.
    ASSERT_EQ(folder.Save(u"one", task), 0u);
    const std::string text = testsupport::ReadHostFile(file);
    EXPECT_TRUE(text.starts_with("# mine\n# edited meanwhile\n# BEGIN Brevanolith")) << text;

    // A crontab that cannot be read is not taken for an empty one, though
    // writing it would work: the user's lines would go with it.
    const struct {
        const char* what;
        const char* listing; // what the crontab program does for -l
    } unreadable[] = {
        {"refused", "echo 'crontab: your crontab cannot be read: Permission denied' >&2; exit 1"},
        {"killed", "kill -KILL $$"},
        {"failing quietly", "exit 1"},
    };
    // Each listing fails differently: a message with exit 1, death by SIGKILL, and a silent exit
    // 1. Every one must fail the save with access denied and leave the file exactly as the first
    // save wrote it.
    for (const auto& c : unreadable) {
        scratch.WriteFile("unreadable-program", "#!/bin/sh\n"
                                                "f='" +
                                                    file +
                                                    "'\n"
                                                    "case \"$1\" in\n"
                                                    "-l) " +
                                                    c.listing +
                                                    ";;\n"
                                                    "-) cat > \"$f\";;\n"
                                                    "esac\n");
        std::filesystem::permissions(scratch.Host("unreadable-program"),
                                     std::filesystem::perms::owner_all);
        ::setenv("BREVANOLITH_CRONTAB", scratch.Host("unreadable-program").c_str(), 1);
        EXPECT_EQ(folder.Save(u"two", task), kErrorAccessDenied) << c.what;
        EXPECT_EQ(testsupport::ReadHostFile(file), text) << c.what;
    }
    ::unsetenv("BREVANOLITH_CRONTAB");
}

TEST(TaskFile, ADisabledTaskKeepsItsTriggersButGetsNoCrontabLine) {
    ScheduledTask task;
    task.id = "0123456789abcdef";
    task.triggers = {kTriggerCases[0].trigger};
    task.enabled = false;
    ScheduledTask back;
    ASSERT_EQ(ParseTaskFile(TaskFileText(task), back), 0u);
    EXPECT_FALSE(back.enabled);
    EXPECT_EQ(back.triggers, task.triggers);
    std::vector<std::string> lines;
    // Disabled, the task keeps its triggers in the file but is given no crontab line.
    ASSERT_EQ(CrontabLinesOfTask(back, lines), 0u);
    EXPECT_TRUE(lines.empty());

    // Enabled again, its line comes back; an enabled task's file is as before.
    back.enabled = true;
    ASSERT_EQ(CrontabLinesOfTask(back, lines), 0u);
    EXPECT_EQ(lines.size(), 1u);
    // An enabled task's file carries no Enabled key at all.
    EXPECT_EQ(TaskFileText(back).find("Enabled"), std::string::npos);
}
