// Scheduled tasks from the command line, with names chosen to break a shell:
// each profile and task is scheduled, listed, renamed and run through its
// crontab line's own command, and nothing but the backup may happen.
#include "app/e2e_support.h"
#include "log/history/history.h"
#include "platform/text.h"
#include "support/fake_crontab.h"
#include "support/other_user.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Runs a crontab line's command as cron does: by /bin/sh, in an empty
// environment, from the given folder.
int RunAsCron(const std::string& command, const std::string& folder) {
    std::vector<std::string> argv = {
        "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + folder, "/bin/sh", "-c", command};
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The crontab lines that start a task.
std::vector<std::string> TaskLines(const std::string& crontab) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < crontab.size()) {
        const std::size_t end = crontab.find('\n', start);
        const std::string line = crontab.substr(start, end - start);
        if (line.find("--run-task") != std::string::npos) {
            lines.push_back(line);
        }
        start = end == std::string::npos ? crontab.size() : end + 1;
    }
    return lines;
}

// The command of a crontab line: what follows its five time fields.
std::string CommandOf(const std::string& line) {
    std::size_t at = 0;
    for (int field = 0; field < 5; ++field) {
        at = line.find(' ', at) + 1;
    }
    return line.substr(at);
}

} // namespace

TEST(ScheduledTasksEndToEnd, HostileNamesAreScheduledListedAndRunHarmlessly) {
    struct Case {
        const char* profile; // the profile's file name
        const char* task;    // the name the task is renamed to
    };
    const Case cases[] = {
        {"x\"; touch BV-CANARY; \".bu", "q\"; touch BV-CANARY; \""},
        {"a;touch BV-CANARY;b.bu", "it's '; touch BV-CANARY; '"},
        {"$(touch BV-CANARY).bu", "$(touch BV-CANARY)"},
        {"`touch BV-CANARY`.bu", "`touch BV-CANARY`"},
        {"new\nline $(touch BV-CANARY).bu", "two\nlines; touch BV-CANARY"},
        {"100%p %% $(touch BV-CANARY).bu", "50% %s%n $(touch BV-CANARY)"},
        {"-b -s:BV-CANARY.bu", "--delete-task -x; touch BV-CANARY"},
    };
    const std::string program = BREVANOLITH_EXECUTABLE;
    const std::string programFolder = fs::path(program).parent_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        testsupport::ScratchFolder scratch;
        testsupport::FakeCrontab crontab(scratch);
        const std::string userLines = "# mine\n0 4 * * 0 /usr/bin/true\n";
        crontab.SetText(userLines);
        const std::string home = scratch.Host("home");
        fs::create_directories(home);
        scratch.WriteFile("data.txt", "precious");
        const std::string profile = scratch.Host(c.profile);
        auto run = [&](const std::vector<std::string>& arguments) {
            return e2e::Run(arguments, home, scratch.Host());
        };

        ASSERT_EQ(run({"-s:" + scratch.Host("data.txt"), "-d:" + scratch.Host("backup"),
                       "--save-profile", profile})
                      .status,
                  0);
        const e2e::ProcessResult scheduled =
            run({"--schedule", "-b:" + profile, "--daily", "21:00"});
        ASSERT_EQ(scheduled.status, 0) << scheduled.err;
        std::vector<fs::path> jobs;
        for (const fs::directory_entry& entry : fs::directory_iterator(home + "/Tasks")) {
            jobs.push_back(entry.path());
        }
        ASSERT_EQ(jobs.size(), 1u);
        const std::string created = jobs[0].stem().string();
        EXPECT_EQ(created, std::string("Brevanolith Backup ") + c.profile + " 1");

        const e2e::ProcessResult renamed = run({"--rename-task", created, c.task});
        ASSERT_EQ(renamed.status, 0) << renamed.err;
        EXPECT_TRUE(fs::exists(home + "/Tasks/" + c.task + ".job"));
        const e2e::ProcessResult listed = run({"--tasks"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_NE(listed.out.find("At 21:00 every day, starting "), std::string::npos)
            << listed.out;
        // One line per task, whatever its names hold, and where its starts are logged.
        EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4) << listed.out;
        EXPECT_TRUE(listed.out.ends_with("\n\nScheduler log: " + home + "/SchedLgU.txt\n"))
            << listed.out;

        const std::vector<std::string> lines = TaskLines(crontab.Text());
        ASSERT_EQ(lines.size(), 1u) << crontab.Text();
        const std::string command = CommandOf(lines[0]);
        EXPECT_EQ(command.find('%'), std::string::npos) << command;
        EXPECT_EQ(command.find("CANARY"), std::string::npos) << command;
        EXPECT_EQ(RunAsCron(command, scratch.Host()), 0) << command;

        EXPECT_EQ(testsupport::ReadHostFile(scratch.Host("backup/data.txt")), "precious");
        const std::string log = testsupport::ReadHostFile(home + "/SchedLgU.txt");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("exit code 0"), std::string::npos) << log;
        for (const std::string& folder : {scratch.Host(), home, programFolder}) {
            EXPECT_FALSE(fs::exists(folder + "/BV-CANARY")) << folder;
        }

        const e2e::ProcessResult deleted = run({"--delete-task", c.task});
        EXPECT_EQ(deleted.status, 0) << deleted.err;
        EXPECT_EQ(crontab.Text(), userLines);
    }
}

// The program may be installed under a path that a shell would split or
// take a command from: its crontab line still starts it, and nothing else.
TEST(ScheduledTasksEndToEnd, AProgramInstalledUnderAnyPathStartsItsTasks) {
    const char* const folders[] = {
        // A shell would run "my" with the rest as its arguments, then touch.
        "my programs;touch BV-CANARY;$(touch BV-CANARY)",
        "it's mine",
    };
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        testsupport::ScratchFolder scratch;
        testsupport::FakeCrontab crontab(scratch);
        const std::string home = scratch.Host("home");
        fs::create_directories(home);
        scratch.WriteFile("data.txt", "precious");
        scratch.WriteFile("my", "#!/bin/sh\ntouch BV-CANARY\n");
        fs::permissions(scratch.Host("my"), fs::perms::owner_all);
        const std::string folder = scratch.Host(name);
        fs::create_directories(folder);
        e2e::Launch installed;
        installed.program = folder + "/brevanolith";
        std::error_code linked;
        fs::create_hard_link(BREVANOLITH_EXECUTABLE, installed.program, linked);
        if (linked) {
            fs::copy_file(BREVANOLITH_EXECUTABLE, installed.program);
        }
        const std::string profile = scratch.Host("p.bu");
        ASSERT_EQ(e2e::Run({"-s:" + scratch.Host("data.txt"), "-d:" + scratch.Host("backup"),
                            "--save-profile", profile},
                           home, scratch.Host(), installed)
                      .status,
                  0);
        const e2e::ProcessResult scheduled = e2e::Run(
            {"--schedule", "-b:" + profile, "--daily", "21:00"}, home, scratch.Host(), installed);
        ASSERT_EQ(scheduled.status, 0) << scheduled.err;
        const std::vector<std::string> lines = TaskLines(crontab.Text());
        ASSERT_EQ(lines.size(), 1u) << crontab.Text();

        EXPECT_EQ(RunAsCron(CommandOf(lines[0]), scratch.Host()), 0) << lines[0];
        EXPECT_EQ(testsupport::ReadHostFile(scratch.Host("backup/data.txt")), "precious");
        const std::string log = testsupport::ReadHostFile(home + "/SchedLgU.txt");
        EXPECT_NE(log.find("exit code 0"), std::string::npos) << log;
        for (const std::string& where : {scratch.Host(), home, folder}) {
            EXPECT_FALSE(fs::exists(where + "/BV-CANARY")) << where;
        }
    }
}

TEST(ScheduledTasksEndToEnd, ScheduleRefusesWhatItCannotTime) {
    testsupport::ScratchFolder scratch;
    testsupport::FakeCrontab crontab(scratch);
    const std::string home = scratch.Host("home");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--schedule", "--daily", "21:00"}, "--schedule expects -b:PROFILE or -r:PROFILE."},
        {{"--schedule", "-b:x.bu"}, "--schedule needs a time"},
        {{"--schedule", "-b:x.bu", "--daily", "24:00"}, "--daily expects a time as HH:MM."},
        {{"--schedule", "-b:x.bu", "--weekly", "mon,xyz", "03:30"}, "--weekly expects days"},
        {{"--schedule", "-b:x.bu", "--monthly", "32", "03:30"}, "--monthly expects a day"},
        {{"--schedule", "-b:x.bu", "--once", "2/30", "03:30"}, "--once expects a date"},
        {{"--schedule", "-b:x.bu", "--hourly"}, "unknown option of --schedule: --hourly"},
        {{"--delete-task"}, "--delete-task expects the name of a task."},
        {{"--rename-task", "a"}, "--rename-task expects the name of a task and its new name."},
    };
    for (const Case& c : cases) {
        const e2e::ProcessResult result = e2e::Run(c.arguments, home, scratch.Host());
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(crontab.Text(), "");

    // A profile that is not there would make a task that can only fail.
    const std::string profile = scratch.Host("x.bu");
    const e2e::ProcessResult missing =
        e2e::Run({"--schedule", "-b:" + profile, "--daily", "21:00"}, home, scratch.Host());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("can't be read (2)"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("A task for it could only fail."), std::string::npos) << missing.err;
    EXPECT_EQ(crontab.Text(), "");
    ASSERT_EQ(e2e::Run({"-s:" + scratch.Host(), "-d:" + scratch.Host("backup"), "--save-profile",
                        profile},
                       home, scratch.Host())
                  .status,
              0);

    // Every kind of time at once; a restore as well as a backup.
    const e2e::ProcessResult all =
        e2e::Run({"--schedule", "-r", profile, "--start", "1/2/2027", "--daily", "21:00",
                  "--weekly", "Monday,thu", "03:30", "--monthly", "15", "03:30", "--once",
                  "12/24/2027", "18:00", "--at-startup", "--at-logon"},
                 home, scratch.Host());
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "Task created: Brevanolith Restore x.bu 1\n"
                       "  At 21:00 every day, starting 1/2/2027\n"
                       "  At 03:30 every Mon, Thu of every week, starting 1/2/2027\n"
                       "  At 03:30 on day 15 of every month, starting 1/2/2027\n"
                       "  At 18:00 on 12/24/2027\n"
                       "  Run at system startup\n"
                       "  Run at user logon\n");
    EXPECT_EQ(TaskLines(crontab.Text()).size(), 5u) << crontab.Text();

    // Listed by name without regard to case.
    ASSERT_EQ(
        e2e::Run({"--rename-task", "Brevanolith Restore x.bu 1", "b task"}, home, scratch.Host())
            .status,
        0);
    ASSERT_EQ(
        e2e::Run({"--schedule", "-b:" + profile, "--at-startup"}, home, scratch.Host()).status, 0);
    ASSERT_EQ(
        e2e::Run({"--rename-task", "Brevanolith Backup x.bu 1", "A task"}, home, scratch.Host())
            .status,
        0);
    const std::string listed = e2e::Run({"--tasks"}, home, scratch.Host()).out;
    EXPECT_LT(listed.find("\nA task "), listed.find("\nb task ")) << listed;
    EXPECT_NE(listed.find("Run at system startup"), std::string::npos) << listed;
}

TEST(ScheduledTasksEndToEnd, ATriggerRunsOnlyOnItsDays) {
    testsupport::ScratchFolder scratch;
    testsupport::FakeCrontab crontab(scratch);
    const std::string home = scratch.Host("home");
    fs::create_directories(home);
    scratch.WriteFile("data.txt", "precious");
    const std::string profile = scratch.Host("p.bu");
    ASSERT_EQ(e2e::Run({"-s:" + scratch.Host("data.txt"), "-d:" + scratch.Host("backup"),
                        "--save-profile", profile},
                       home, scratch.Host())
                  .status,
              0);
    // Cron starts a "once" line on that day of every year, and a repeating one
    // before its first day too: the task entry lets neither run.
    ASSERT_EQ(e2e::Run({"--schedule", "-b:" + profile, "--once", "1/1/2020", "10:00", "--start",
                        "1/1/2099", "--daily", "10:00"},
                       home, scratch.Host())
                  .status,
              0);
    const std::vector<std::string> lines = TaskLines(crontab.Text());
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_EQ(RunAsCron(CommandOf(line), scratch.Host()), 0) << line;
    }
    EXPECT_FALSE(fs::exists(scratch.Host("backup")));
    EXPECT_FALSE(fs::exists(home + "/SchedLgU.txt"));

    // A line whose task has gone tells so in the log.
    std::string gone = CommandOf(lines[0]);
    const std::size_t id = gone.find("--run-task ") + 11;
    gone.replace(id, 16, "0000000000000000");
    EXPECT_EQ(RunAsCron(gone, scratch.Host()), 2);
    EXPECT_NE(testsupport::ReadHostFile(home + "/SchedLgU.txt")
                  .find("task 0000000000000000: no such task"),
              std::string::npos);
}

namespace {

// A task's file as the tasks folder keeps it, with a trigger due every day.
std::string TaskFileNaming(const std::string& id, const std::string& application,
                           const std::string& parameters) {
    return "[Brevanolith task]\nId=" + id + "\nApplication=" + application +
           "\nParameters=" + parameters +
           "\nWorkingDirectory=\nCreator=\nComment=\nTrigger=Daily 2020-01-01 10:00\n";
}

// The history's entries of this event, from the settings of home.
std::vector<bvxMetaLogEntry> HistoryOf(const std::string& home, int event) {
    ::setenv("BREVANOLITH_HOME", home.c_str(), 1);
    std::vector<bvxMetaLogEntry> entries;
    bvxMetaLog::LoadHistory(entries);
    ::unsetenv("BREVANOLITH_HOME");
    std::erase_if(entries, [&](const bvxMetaLogEntry& entry) {
        return entry.event != HistoryEventText(event);
    });
    return entries;
}

// A scratch folder the other user can pass through, with a sticky folder in
// it where anybody may make things first, as in /tmp.
class OtherUsersTasks : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ::chmod(scratch_.Host().c_str(), 0755);
        fs::create_directory(Shared());
        ::chmod(Shared().c_str(), 01777);
    }

    const testsupport::ScratchFolder& Scratch() const { return scratch_; }
    std::string Host(const std::string& name) const { return scratch_.Host(name); }
    std::string Shared() const { return scratch_.Host("shared"); }
    static bool AsOtherUser(const std::string& command) {
        return testsupport::RunAsOtherUser(command);
    }

private:
    testsupport::ScratchFolder scratch_;
};

} // namespace

// A task's file names an application for the scheduler window to show; what
// its crontab line starts is this program, never that application. And the
// task is read only from a settings folder no other user can change: one
// made first by another user, open to everybody, inside another user's
// folder, or with a tasks folder of another user's, is refused by name.
TEST_F(OtherUsersTasks, ATaskStartsOnlyThisProgramAndOnlyFromTheUsersOwnFolders) {
    testsupport::FakeCrontab crontab(Scratch());
    const std::string id = "0123456789abcdef";
    const std::string canary = Host("BV-CANARY");
    Scratch().WriteFile("planted.job",
                        TaskFileNaming(id, "C:\\bin\\sh", "-c \"touch " + canary + "\""));
    ::chmod(Host("planted.job").c_str(), 0644);

    const std::string own = Host("own");
    fs::create_directories(own + "/Tasks");
    fs::copy_file(Host("planted.job"), own + "/Tasks/planted.job");
    const e2e::ProcessResult ran = e2e::Run({"--run-task", id, "0"}, own, Scratch().Host());
    EXPECT_FALSE(fs::exists(canary));
    const std::string log = testsupport::ReadHostFile(own + "/SchedLgU.txt");
    EXPECT_NE(log.find("\"planted\"  brevanolith -c \"touch "), std::string::npos) << log;
    EXPECT_NE(log.find("exit code"), std::string::npos) << log;

    struct Case {
        const char* what;
        std::string home;
        std::string rootMakes;  // run as root first
        std::string otherMakes; // run as the other user
        std::string atFault;    // the folder the refusal names
    };
    const std::string plant = " && cp '" + Host("planted.job") + "' ";
    const Case cases[] = {
        {"made first by another user", Shared() + "/first", "",
         "mkdir -m 777 '" + Shared() + "/first' '" + Shared() + "/first/Tasks'" + plant + "'" +
             Shared() + "/first/Tasks/'",
         Shared() + "/first"},
        {"open to everybody", Host("open"), "mkdir -m 777 '" + Host("open") + "'",
         "mkdir '" + Host("open") + "/Tasks'" + plant + "'" + Host("open") + "/Tasks/'",
         Host("open")},
        {"inside another user's folder", Shared() + "/theirs/home", "",
         "mkdir -p '" + Shared() + "/theirs/home/Tasks'" + plant + "'" + Shared() +
             "/theirs/home/Tasks/'",
         Shared() + "/theirs"},
        {"with another user's tasks folder", Host("given"),
         "mkdir -p '" + Host("given") + "/Tasks' && chown 65534 '" + Host("given") + "/Tasks'",
         "cp '" + Host("planted.job") + "' '" + Host("given") + "/Tasks/'", Host("given/Tasks")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.rootMakes.empty()) {
            ASSERT_EQ(std::system(c.rootMakes.c_str()), 0);
        }
        ASSERT_TRUE(AsOtherUser(c.otherMakes));
        const e2e::ProcessResult refused =
            e2e::Run({"--run-task", id, "0"}, c.home, Scratch().Host());
        EXPECT_NE(refused.status, 0);
        EXPECT_FALSE(fs::exists(canary));
        const std::string told = refused.err + testsupport::ReadHostFile(c.home + "/SchedLgU.txt");
        EXPECT_NE(told.find("\"" + c.atFault + "\""), std::string::npos) << told;
    }
}

// A task runs a profile only while no user other than its owner (or root)
// can change the profile or a folder on the way to it: another user's own
// profile is not scheduled, and a profile that became another user's to
// rewrite after it was scheduled is not run. Each refusal is in the
// scheduler's log and the history.
TEST_F(OtherUsersTasks, AProfileAnotherUserCanChangeIsNeitherScheduledNorRun) {
    testsupport::FakeCrontab crontab(Scratch());
    const std::string home = Host("home");
    fs::create_directories(home);
    auto run = [&](const std::vector<std::string>& arguments) {
        return e2e::Run(arguments, home, Scratch().Host());
    };
    // Root's file, and a restore the other user would like to run over it.
    fs::create_directories(Host("etc"));
    fs::create_directories(Host("evil/etc"));
    Scratch().WriteFile("etc/sudoers", "root ALL=(ALL) ALL\n");
    Scratch().WriteFile("evil/etc/sudoers", "nobody ALL=(ALL) NOPASSWD: ALL\n");
    fs::last_write_time(Host("evil/etc/sudoers"),
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    const std::string allOfEtc =
        platform::TextToUtf8(platform::FromHostPath(Host("etc"))) + "\\*.*";
    ASSERT_EQ(
        run({"-s:" + allOfEtc, "-d:" + Host("evil"), "--save-profile", Host("evil.bu")}).status, 0);
    ::chmod(Host("evil.bu").c_str(), 0644);

    // The other user's own profile.
    ASSERT_TRUE(AsOtherUser("mkdir '" + Shared() + "/theirs' && cp '" + Host("evil.bu") + "' '" +
                            Shared() + "/theirs/restore.bu'"));
    const e2e::ProcessResult theirs =
        run({"--schedule", "-r:" + Shared() + "/theirs/restore.bu", "--daily", "21:00"});
    EXPECT_NE(theirs.status, 0);
    EXPECT_NE(theirs.err.find("\"" + Shared() + "/theirs\" belongs to another user"),
              std::string::npos)
        << theirs.err;
    EXPECT_EQ(TaskLines(crontab.Text()).size(), 0u) << crontab.Text();
    EXPECT_FALSE(fs::exists(home + "/Tasks") && !fs::is_empty(home + "/Tasks"));

    // A profile of root's, in a folder that is later given to the other user.
    fs::create_directories(Host("given"));
    ASSERT_EQ(
        run({"-s:" + allOfEtc, "-d:" + Host("backup"), "--save-profile", Host("given/restore.bu")})
            .status,
        0);
    const e2e::ProcessResult scheduled =
        run({"--schedule", "-r:" + Host("given/restore.bu"), "--daily", "21:00"});
    ASSERT_EQ(scheduled.status, 0) << scheduled.err;
    const std::vector<std::string> lines = TaskLines(crontab.Text());
    EXPECT_EQ(lines.size(), 1u) << crontab.Text();
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(::chown(Host("given").c_str(), testsupport::kOtherUserId, testsupport::kOtherUserId),
              0);
    ASSERT_TRUE(AsOtherUser("cp '" + Host("evil.bu") + "' '" + Host("given") +
                            "/new.bu' && mv -f '" + Host("given") + "/new.bu' '" + Host("given") +
                            "/restore.bu'"));
    EXPECT_EQ(RunAsCron(CommandOf(lines.back()), Scratch().Host()), 2);
    EXPECT_EQ(testsupport::ReadHostFile(Host("etc/sudoers")), "root ALL=(ALL) ALL\n");

    const std::string log = testsupport::ReadHostFile(home + "/SchedLgU.txt");
    EXPECT_NE(log.find("\"Brevanolith Restore restore.bu\"  refused: "), std::string::npos) << log;
    EXPECT_NE(log.find("\"Brevanolith Restore restore.bu 1\"  brevanolith -r "), std::string::npos)
        << log;
    EXPECT_NE(log.find("refused: A task runs only a profile that no other user can change: \"" +
                       Host("given") + "\" belongs to another user"),
              std::string::npos)
        << log;
    const std::vector<bvxMetaLogEntry> history = HistoryOf(home, kHistoryTaskRefused);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(platform::TextToUtf8(history[1].profile),
              platform::TextToUtf8(platform::FromHostPath(Host("given/restore.bu"))));
    EXPECT_EQ(history[1].level, kHistoryError);
}

// One tasks folder reached through a link and by its own path is one
// crontab block: every task starts once, and a task deleted either way
// loses its line.
TEST_F(OtherUsersTasks, OneTasksFolderUnderTwoSpellingsHasOneCrontabBlock) {
    testsupport::FakeCrontab crontab(Scratch());
    const std::string userLines = "# mine\n";
    crontab.SetText(userLines);
    const std::string home = Host("home");
    const std::string linked = Host("linked-home");
    fs::create_directories(home);
    fs::create_directory_symlink(home, linked);
    Scratch().WriteFile("x.bu", "");
    Scratch().WriteFile("y.bu", "");
    ASSERT_EQ(
        e2e::Run({"--schedule", "-b:" + Host("x.bu"), "--daily", "21:00"}, linked, Scratch().Host())
            .status,
        0);
    ASSERT_EQ(
        e2e::Run({"--schedule", "-b:" + Host("y.bu"), "--daily", "22:00"}, home, Scratch().Host())
            .status,
        0);
    const std::string text = crontab.Text();
    EXPECT_EQ(TaskLines(text).size(), 2u) << text;
    std::size_t blocks = 0;
    for (std::size_t at = text.find("# BEGIN "); at != std::string::npos;
         at = text.find("# BEGIN ", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 1u) << text;
    ASSERT_EQ(
        e2e::Run({"--delete-task", "Brevanolith Backup x.bu 1"}, home, Scratch().Host()).status, 0);
    ASSERT_EQ(
        e2e::Run({"--delete-task", "Brevanolith Backup y.bu 1"}, linked, Scratch().Host()).status,
        0);
    EXPECT_EQ(crontab.Text(), userLines);
}

// The crontab's lock lives in the user's private runtime folder. Where
// another user has taken that folder's name first, the crontab is not
// changed at all, and the message names the folder.
TEST_F(OtherUsersTasks, TheCrontabIsNotChangedWithoutItsLock) {
    testsupport::FakeCrontab crontab(Scratch());
    crontab.SetText("# mine\n");
    const std::string taken = Shared() + "/brevanolith-" + std::to_string(::geteuid());
    ASSERT_TRUE(AsOtherUser("mkdir -m 777 '" + taken + "'"));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime != nullptr ? runtime : "";
    const char* temporary = std::getenv("TMPDIR");
    const std::string savedTemporary = temporary != nullptr ? temporary : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", Shared().c_str(), 1);
    Scratch().WriteFile("x.bu", "");
    const e2e::ProcessResult scheduled = e2e::Run(
        {"--schedule", "-b:" + Host("x.bu"), "--daily", "21:00"}, Host("home"), Scratch().Host());
    savedRuntime.empty() ? ::unsetenv("XDG_RUNTIME_DIR")
                         : ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    savedTemporary.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", savedTemporary.c_str(), 1);
    EXPECT_NE(scheduled.status, 0);
    EXPECT_NE(scheduled.err.find("\"" + taken + "\" belongs to another user"), std::string::npos)
        << scheduled.err;
    EXPECT_EQ(crontab.Text(), "# mine\n");
}
