/*
 * Drives bvSchedulerDocument against fakes and checks what it writes, lists and reports.
 * RecordedMessages keeps every shown message and every question, and answers questions with a
 * fixed reply. FakeService reports the scheduler service's start mode and running state, and fails
 * on request with set error codes. A scratch folder with a fake crontab holds the task files. Each
 * test connects first: the "will not start" case shows that listing and creating are refused with
 * "No scheduler is available" when no connection was made.
 */
#include "platform/scheduler/task_scheduler.h"
#include "platform/text.h"
#include "support/fake_crontab.h"
#include "support/scratch_folder.h"
#include "tools/scheduled_tasks.h"

#include <filesystem>
#include <gtest/gtest.h>

using platform::ErrorCode;

namespace {

// A shown message is kept as "title | text", so a test compares one string per message; the icon
// is dropped. AskYesNo keeps only the title and returns answer, which is yes unless a case sets
// it.
struct RecordedMessages : bvSchedulerMessages {
    void Show(std::u16string_view title, std::u16string_view text, Icon) override {
        shown.push_back(std::u16string(title) + u" | " + std::u16string(text));
    }
    bool AskYesNo(std::u16string_view title, std::u16string_view) override {
        asked.push_back(std::u16string(title));
        return answer;
    }
    std::vector<std::u16string> shown;
    std::vector<std::u16string> asked;
    bool answer = true;
};

// Both queries succeed and report the flags. SetAutoStart turns automatic on only when setError is
// zero. Start leaves running true exactly when startError is zero. A case can therefore make
// either step fail and still see what state it left.
struct FakeService : bvScheduleService {
    ErrorCode QueryAutoStart(bool& a) override {
        a = automatic;
        return 0;
    }
    ErrorCode SetAutoStart() override {
        if (setError == 0) {
            automatic = true;
        }
        return setError;
    }
    ErrorCode QueryRunning(bool& r) override {
        r = running;
        return 0;
    }
    ErrorCode Start() override {
        running = startError == 0;
        return startError;
    }
    // An automatic, running service by default, so the fixture's document connects without asking
    // or showing anything.
    bool automatic = true;
    bool running = true;
    ErrorCode setError = 0;
    ErrorCode startError = 0;
};

// Only the date and hour are set. The first test expects this trigger to be listed as "At 21:00
// every day, starting 12/13/2026".
platform::TaskTrigger Daily() {
    platform::TaskTrigger trigger;
    trigger.year = 2026;
    trigger.month = 12;
    trigger.day = 13;
    trigger.hour = 21;
    return trigger;
}

class ScheduledTasks : public ::testing::Test {
protected:
    // Each test gets BREVANOLITH_HOME pointing at its scratch folder, and the variable is removed
    // afterwards. SchedulerLogPathReadsTheSetting expects the log inside this folder.
    void SetUp() override { ::setenv("BREVANOLITH_HOME", scratch.Host().c_str(), 1); }
    void TearDown() override { ::unsetenv("BREVANOLITH_HOME"); }

    // Names in the order of the document's current list. That list is what the last RefreshTasks
    // read, so callers refresh before comparing.
    std::vector<std::u16string> Names() {
        std::vector<std::u16string> names;
        for (const bvScheduledTaskInfo& task : document.Tasks()) {
            names.push_back(task.name);
        }
        return names;
    }

    testsupport::ScratchFolder scratch;
    testsupport::FakeCrontab crontab{scratch};
    RecordedMessages messages;
    FakeService service;
    // Declared last, so the scratch folder, crontab, messages and service it refers to are built
    // before it and destroyed after it. The version pair becomes the creator "Brevanolith 1.2.0"
    // seen in the loaded task.
    bvSchedulerDocument document{messages, service, platform::TaskFolder(scratch.Path(u"Tasks")),
                                 bvProductVersion{u"Brevanolith", u"1.2.0"}};
};

} // namespace

// CreateProfileTask appends a number to the base name: "Other" becomes "Other 1" in the rename
// test. The base "Brevanolith Backup Daily.bu" already holds number 1 here, so scheduling the
// backup of Daily.bu gets 2. The restore has a base name of its own and starts at 1.
TEST_F(ScheduledTasks, AProfileTaskTakesTheNextFreeNumber) {
    ASSERT_TRUE(document.ConnectScheduler());
    ASSERT_TRUE(
        document.CreateProfileTask(u"C:\\x.exe", u"-b", u"Brevanolith Backup Daily.bu", {Daily()}));
    std::u16string name;
    ASSERT_TRUE(document.ScheduleProfile(u"C:\\home\\me\\Daily.bu", true, {Daily()}, &name));
    EXPECT_EQ(name, u"Brevanolith Backup Daily.bu 2");
    ASSERT_TRUE(document.ScheduleProfile(u"C:\\home\\me\\Daily.bu", false, {Daily()}, &name));
    EXPECT_EQ(name, u"Brevanolith Restore Daily.bu 1");

    platform::ScheduledTask task;
    ASSERT_EQ(document.Folder().Load(u"Brevanolith Backup Daily.bu 2", task), 0u);
    // The profile path is quoted after the switch. The application is this executable, not the
    // C:\x.exe given earlier, and the working directory is everything before its last backslash.
    EXPECT_EQ(task.parameters, u"-b \"C:\\home\\me\\Daily.bu\"");
    const std::u16string program = platform::OwnExecutablePath();
    EXPECT_EQ(task.application, program);
    EXPECT_EQ(task.workingDirectory, program.substr(0, program.find_last_of(u'\\')));
    EXPECT_EQ(task.creator, u"Brevanolith 1.2.0");
    EXPECT_EQ(task.comment, u"Added by Brevanolith 1.2.0");

    ASSERT_TRUE(document.RefreshTasks());
    // Three tasks: the one made directly and the two scheduled ones. Index 0 is the direct one,
    // whose application column shows the file name of C:\x.exe followed by its parameters.
    ASSERT_EQ(document.Tasks().size(), 3u);
    EXPECT_EQ(ApplicationColumnText(document.Tasks()[0]), u"x.exe -b");
    EXPECT_EQ(document.Tasks()[0].schedule, u"At 21:00 every day, starting 12/13/2026");
    EXPECT_EQ(ScheduleColumnText(document.Tasks()[0]), document.Tasks()[0].schedule);
    EXPECT_TRUE(messages.shown.empty());

    // A disabled task says in its schedule that it will not run, in the
    // window and on the terminal alike.
    ASSERT_EQ(document.Folder().Load(document.Tasks()[1].name, task), 0u);
    // The task is disabled through the folder, not through the document, so only the refresh can
    // pick the change up.
    task.enabled = false;
    ASSERT_EQ(document.Folder().Save(document.Tasks()[1].name, task), 0u);
    ASSERT_TRUE(document.RefreshTasks());
    EXPECT_EQ(ScheduleColumnText(document.Tasks()[1]),
              u"At 21:00 every day, starting 12/13/2026 (disabled)");
}

// Empty .job files for "Full 1" to "Full 9998" take every number, so creation fails with exactly
// one error message and writes no "Full 9999".
TEST_F(ScheduledTasks, NumbersEndAt9998) {
    ASSERT_TRUE(document.ConnectScheduler());
    std::filesystem::create_directories(scratch.Host("Tasks"));
    for (int number = 1; number <= 9998; ++number) {
        scratch.WriteFile("Tasks/Full " + std::to_string(number) + ".job", "");
    }
    EXPECT_FALSE(document.CreateProfileTask(u"C:\\x", u"", u"Full", {Daily()}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], u"Brevanolith - Error | Couldn't create a new task (80). The "
                                 u"file exists.");
    EXPECT_FALSE(std::filesystem::exists(scratch.Host("Tasks/Full 9999.job")));
}

TEST_F(ScheduledTasks, RenameNamesTheTaskFile) {
    ASSERT_TRUE(document.ConnectScheduler());
    struct Case {
        const char16_t* newName;
        const char16_t* listedAs; // nullptr: refused, the task keeps its name
    };
    // A trailing .job is dropped from the listed name. A name that is only that ending, or has it
    // in another case, stays as typed. Shell characters stay literal. A path separator, or the
    // name of an existing task, is refused with one error and leaves Task 1 in place.
    const Case cases[] = {
        {u"Nightly", u"Nightly"},
        {u"Nightly.job", u"Nightly"},
        {u"job", u"job"},     // shorter than a name with the ending
        {u".job", u".job"},   // no name before the ending
        {u"x.JOB", u"x.JOB"}, // the ending is compared exactly
        {u"-rf $(touch x) `y`", u"-rf $(touch x) `y`"},
        {u"a\\b", nullptr},
        {u"a/b", nullptr},
        {u"Other", nullptr}, // another task's name: that task is kept
    };
    // Renaming "Other 1" to "Other" makes the last case collide with an existing task.
    ASSERT_TRUE(document.CreateProfileTask(u"C:\\x", u"", u"Other", {Daily()}));
    ASSERT_TRUE(document.RenameTask(u"Other 1", u"Other"));
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::TextToUtf8(c.newName));
        messages.shown.clear();
        // Every case starts from a fresh "Task 1" and deletes whatever it left, so afterwards only
        // Other is listed.
        ASSERT_TRUE(document.CreateProfileTask(u"C:\\x", u"", u"Task", {Daily()}));
        EXPECT_EQ(document.RenameTask(u"Task 1", c.newName), c.listedAs != nullptr);
        document.RefreshTasks();
        const std::vector<std::u16string> names = Names();
        if (c.listedAs != nullptr) {
            EXPECT_NE(std::find(names.begin(), names.end(), c.listedAs), names.end());
            EXPECT_EQ(std::find(names.begin(), names.end(), u"Task 1"), names.end());
            EXPECT_TRUE(messages.shown.empty());
            ASSERT_TRUE(document.DeleteTask(c.listedAs));
        } else {
            EXPECT_NE(std::find(names.begin(), names.end(), u"Task 1"), names.end());
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_TRUE(messages.shown[0].starts_with(
                u"Brevanolith - Error | Can't rename the task Task 1 ("));
            ASSERT_TRUE(document.DeleteTask(u"Task 1"));
        }
        EXPECT_EQ(Names(), std::vector<std::u16string>{u"Other"});
    }
    // The refused rename left Other's file in place.
    EXPECT_TRUE(std::filesystem::exists(scratch.Host("Tasks/Other.job")));
}

// A question is asked only when the service is not automatic. A refused SetAutoStart shows an
// explanation but still connects. A service that will not start means no connection.
TEST_F(ScheduledTasks, ConnectingAsksForAutomaticStartAndStartsTheService) {
    struct Case {
        const char* what;
        bool automatic, running, answer;
        ErrorCode setError, startError;
        bool connects, asked;
        std::vector<std::u16string> shown;
    };
    const Case cases[] = {
        {"ready", true, true, true, 0, 0, true, false, {}},
        {"manual and stopped", false, false, true, 0, 0, true, true, {}},
        {"manual, answered no", false, true, false, 0, 0, true, true, {}},
        {"automatic start refused",
         false,
         true,
         true,
         5,
         0,
         true,
         true,
         {u"Error setting auto-start up | Brevanolith could not set the scheduling service to "
          u"auto-start.\n\nReason (5): Access is denied.\nLook in Windows Help on the Start menu "
          u"for instructions on setting the scheduler to auto-start."}},
        {"will not start",
         true,
         false,
         true,
         0,
         1062,
         false,
         false,
         {u"Brevanolith - Error | Can't start the scheduler service (1062). The service has not "
          u"been started."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedMessages recorded;
        recorded.answer = c.answer;
        FakeService fake;
        fake.automatic = c.automatic;
        fake.running = c.running;
        fake.setError = c.setError;
        fake.startError = c.startError;
        // A document of its own for each case, with its own fakes and folder T and no version
        // argument. Its error titles still read "Brevanolith - Error".
        bvSchedulerDocument scheduler(recorded, fake, platform::TaskFolder(scratch.Path(u"T")));
        EXPECT_EQ(scheduler.ConnectScheduler(), c.connects);
        EXPECT_EQ(recorded.asked.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(recorded.shown, c.shown);
        // Automatic afterwards if it already was, or if the user said yes and SetAutoStart
        // succeeded.
        EXPECT_EQ(fake.automatic, c.automatic || (c.answer && c.setError == 0));
        // Without a connection, listing and creating both fail, and the last message names the
        // missing scheduler.
        if (!c.connects) {
            EXPECT_FALSE(scheduler.RefreshTasks());
            EXPECT_FALSE(scheduler.CreateProfileTask(u"C:\\x", u"", u"T", {Daily()}));
            EXPECT_EQ(recorded.shown.back(), u"Brevanolith - Error | No scheduler is available.");
        }
    }
}

// The broken file sits next to a real task, and only the real task is listed.
TEST_F(ScheduledTasks, AnUnreadableTaskIsLeftOutOfTheList) {
    ASSERT_TRUE(document.ConnectScheduler());
    ASSERT_TRUE(document.CreateProfileTask(u"C:\\x", u"", u"Good", {Daily()}));
    scratch.WriteFile("Tasks/Broken.job", "not a task\n");
    ASSERT_TRUE(document.RefreshTasks());
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"Good 1"});
}

// No path before connecting. After ConnectScheduler the log is SchedLgU.txt in the scratch folder
// that BREVANOLITH_HOME names.
TEST_F(ScheduledTasks, SchedulerLogPathReadsTheSetting) {
    EXPECT_EQ(SchedulerLogPath(), std::nullopt);
    ASSERT_TRUE(document.ConnectScheduler());
    EXPECT_EQ(SchedulerLogPath(), scratch.Path(u"SchedLgU.txt"));
}
