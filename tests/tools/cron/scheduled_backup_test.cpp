// A profile's backup scheduled for the next minute and run by the real cron
// daemon. The daemon is started when it does not run, and stopped again
// afterwards; the user's crontab is put back as it was.
#include "app/e2e_support.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome RunTool(const std::vector<std::string>& arguments, const std::string& input = {}) {
    testsupport::ScratchFolder io;
    io.WriteFile("in", input);
    std::string command;
    for (const std::string& argument : arguments) {
        command += "'" + argument + "' ";
    }
    command += "< '" + io.Host("in") + "' > '" + io.Host("out") + "' 2>/dev/null";
    Outcome outcome;
    const int status = std::system(command.c_str());
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = testsupport::ReadHostFile(io.Host("out"));
    return outcome;
}

bool CronRuns() {
    return RunTool({"service", "cron", "status"}).status == 0;
}

class CronDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists("/usr/sbin/cron")) << "cron is missing: run scripts/install-deps.sh";
        ASSERT_EQ(::geteuid(), 0u) << "the daemon is started as root";
        // The user's crontab is one per machine: a second copy of this test
        // (another build tree's suite) waits here, or it would save the first
        // one's block as the user's own and put it back afterwards.
        lock_ = ::open("/tmp/brevanolith-cron-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock_, 0);
        ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
        const Outcome saved = RunTool({"crontab", "-l"});
        hadCrontab_ = saved.status == 0;
        savedCrontab_ = saved.out;
        startedDaemon_ = !CronRuns();
        if (startedDaemon_) {
            ASSERT_EQ(RunTool({"service", "cron", "start"}).status, 0);
        }
    }
    void TearDown() override {
        if (hadCrontab_) {
            RunTool({"crontab", "-"}, savedCrontab_);
        } else {
            RunTool({"crontab", "-r"});
        }
        if (startedDaemon_) {
            RunTool({"service", "cron", "stop"});
        }
        if (lock_ >= 0) {
            ::close(lock_);
        }
    }

    int lock_ = -1;
    bool hadCrontab_ = false;
    bool startedDaemon_ = false;
    std::string savedCrontab_;
};

} // namespace

TEST_F(CronDaemon, AScheduledBackupRunsAtItsMinute) {
    testsupport::ScratchFolder scratch;
    const std::string home = scratch.Host("home");
    fs::create_directories(home);
    fs::create_directories(scratch.Host("data"));
    scratch.WriteFile("data/report.txt", "quarterly figures");
    const std::string profile = scratch.Host("nightly.bu");
    auto run = [&](const std::vector<std::string>& arguments) {
        return e2e::Run(arguments, home, scratch.Host());
    };
    ASSERT_EQ(run({"-s:" + scratch.Host("data") + "/*.*", "-d:" + scratch.Host("backup"),
                   "--save-profile", profile})
                  .status,
              0);

    // The user's own lines, which must come through untouched.
    const std::string userLines = savedCrontab_ + "# a line of the user's own\n"
                                                  "17 3 31 2 * /usr/bin/true\n";
    ASSERT_EQ(RunTool({"crontab", "-"}, userLines).status, 0);

    // The next minute, or the one after when this one is nearly over: cron
    // reads a changed crontab at the start of each minute.
    std::time_t at = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&at, &local);
    at += 60 - local.tm_sec + (local.tm_sec >= 50 ? 60 : 0);
    ::localtime_r(&at, &local);
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
    const e2e::ProcessResult scheduled = run({"--schedule", "-b:" + profile, "--daily", time});
    ASSERT_EQ(scheduled.status, 0) << scheduled.err;
    EXPECT_NE(scheduled.out.find("Task created: Brevanolith Backup nightly.bu 1"),
              std::string::npos)
        << scheduled.out;
    const std::string withTask = RunTool({"crontab", "-l"}).out;
    ASSERT_TRUE(withTask.starts_with(userLines)) << withTask;

    const std::string copy = scratch.Host("backup/data/report.txt");
    const std::string runLog = scratch.Host("nightly.bul");
    const std::string schedulerLog = home + "/SchedLgU.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < deadline &&
           testsupport::ReadHostFile(schedulerLog).find("exit code") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(testsupport::ReadHostFile(copy), "quarterly figures");
    EXPECT_TRUE(fs::exists(runLog));
    const std::string logged = testsupport::ReadHostFile(schedulerLog);
    EXPECT_NE(logged.find("\"Brevanolith Backup nightly.bu 1\"  brevanolith -b "),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("exit code 0"), std::string::npos) << logged;

    const e2e::ProcessResult listed = run({"--tasks"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Brevanolith Backup nightly.bu 1"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(std::string("At ") + time + " every day"), std::string::npos)
        << listed.out;

    const e2e::ProcessResult deleted = run({"--delete-task", "Brevanolith Backup nightly.bu 1"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(RunTool({"crontab", "-l"}).out, userLines);
}
