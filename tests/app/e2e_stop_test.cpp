// A run into a share that the run connected itself, ended from outside while
// it waits for an answer on its terminal: the terminal closed (a hang-up), or
// a quit signal. The run stops as it does at Ctrl+C: its log has its end
// entries and says why, the share is disconnected, and the status says
// stopped.
#include "app/e2e_support.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "support/samba_server.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

namespace fs = std::filesystem;

// The destination is a share on the loopback Samba server; the run connects it itself, so
// ExpectNoMountLeft can check afterwards that the run also disconnected it.
constexpr const char* kBackup = "\\\\127.0.0.1\\data\\backup";

class StoppedShareRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A non-empty Problem means the server could not be brought up, and each test is skipped
        // with that reason rather than failed.
        if (!server_.Problem().empty()) {
            GTEST_SKIP() << server_.Problem();
        }
        // Each variable is recorded as its value or as nullopt, so TearDown can set it back or
        // unset it.
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = ::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
                                                       : std::nullopt);
        }
        testsupport::UseLoopbackSmbClient();
        // An owner-only runtime folder becomes XDG_RUNTIME_DIR; ExpectNoMountLeft looks for
        // leftovers in its brevanolith subfolder.
        fs::create_directory(scratch_.Host("runtime"));
        ::chmod(scratch_.Host("runtime").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", scratch_.Host("runtime").c_str(), 1);
        fs::create_directories(scratch_.Host("home"));
        fs::create_directories(scratch_.Host("data"));
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    std::vector<std::string> Arguments() const {
        return {"-s:" + platform::TextToUtf8(platform::FromHostPath(scratch_.Host("data"))) +
                    "\\*.*",
                std::string("-d:") + kBackup, "-warn:n", "-logname:" + scratch_.Host("run.bul")};
    }
    // The log is printed by a separate process with the same home, and only its standard output is
    // returned.
    std::string PrintedLog() {
        const e2e::ProcessResult printed = e2e::Run({"--print-log", scratch_.Host("run.bul")},
                                                    scratch_.Host("home"), scratch_.Host());
        return printed.out;
    }
    void ExpectNoMountLeft() const {
        std::error_code ignored;
        // If the folder does not exist, the error goes into ignored and the loop runs zero times,
        // so only entries that are actually left behind fail the test.
        for (const auto& entry :
             fs::directory_iterator(scratch_.Host("runtime") + "/brevanolith", ignored)) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
        std::string host;
        // The test takes a nonzero result from MapPath for the share root to mean that no mapping
        // to it remains.
        EXPECT_NE(platform::MapPath(u"\\\\127.0.0.1\\data", host), 0u);
    }

    testsupport::SambaServer server_;
    testsupport::ScratchFolder scratch_;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StoppedShareRun, AHangUpOrAQuitWhileTheRunAsksStopsItInOrder) {
    struct Case {
        const char* name;
        bool closeTerminal; // else SIGQUIT
        const char* reason;
    };
    // Closing the pseudo-terminal's master end is what produces the hang-up case; the reason text
    // must appear word for word in the printed log.
    const Case cases[] = {
        {"terminal closed", true,
         "The run was stopped: the terminal or the connection it ran in was closed (SIGHUP)."},
        {"quit signal", false, "The run was stopped: a quit signal arrived (SIGQUIT)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A backup whose copy is then newer than its changed source: the next
        // run asks before overwriting it.
        std::ofstream(scratch_.Host("data/a.txt")) << "first";
        // The first run makes the copy. The source then changes, and the copy's time is set an
        // hour ahead, so the second run finds a newer copy and asks before overwriting it.
        ASSERT_EQ(e2e::Run(Arguments(), scratch_.Host("home"), scratch_.Host()).status, 0);
        const std::string copy = server_.ShareFolder("data") + "/backup/data/a.txt";
        ASSERT_TRUE(fs::exists(copy));
        std::ofstream(scratch_.Host("data/a.txt")) << "second, longer";
        const utimbuf later{::time(nullptr) + 3600, ::time(nullptr) + 3600};
        ASSERT_EQ(::utime(copy.c_str(), &later), 0);
        // With the old log removed, the printed log holds only the stopped run's entries.
        fs::remove(scratch_.Host("run.bul"));

        // The child gets the slave side as its terminal in its own session, so closing the master
        // hangs up the child and not this test. O_NOCTTY keeps the master from becoming the test's
        // controlling terminal.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        e2e::Launch launch;
        launch.terminal = ::ptsname(master);
        launch.ownSession = true;
        e2e::Process process(Arguments(), scratch_.Host("home"), scratch_.Host(), launch);
        ASSERT_TRUE(process.Started());
        // Other questions on the way (a volume warning) get their first answer.
        std::string transcript;
        std::size_t answered = 0;
        bool asked = false;
        // The loop polls up to 6000 times at 20 ms each, about 120 s. Each prompt is searched for
        // from answered onward; for example, a prompt found at 500 sets answered to 501, so the
        // same prompt is never answered twice.
        for (int i = 0; i < 6000 && !asked && !process.Ended(); ++i) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0) {
                    transcript.append(buffer, static_cast<std::size_t>(n));
                }
            }
            const std::size_t prompt = transcript.find("Answer (1-", answered);
            if (prompt == std::string::npos) {
                continue;
            }
            // A missing question gives npos, which is never below prompt, so that prompt is
            // answered with 1 instead.
            asked = transcript.find("Overwrite newer file with older file?", answered) < prompt;
            if (!asked) {
                ASSERT_EQ(::write(master, "1\n", 2), 2);
                answered = prompt + 1;
            }
        }
        ASSERT_TRUE(asked) << transcript;
        if (c.closeTerminal) {
            ::close(master);
        } else {
            process.Signal(SIGQUIT);
        }
        const e2e::ProcessResult run = process.Wait(std::chrono::seconds(120));
        // In the quit case the master stays open until the run ends, so no hang-up reaches the run
        // while it handles the signal.
        if (!c.closeTerminal) {
            ::close(master);
        }
        ASSERT_FALSE(run.timedOut);
        // Signal 0 with status 3 means the run exited by itself with the stopped status and was
        // not killed by the signal.
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 3);
        const std::string log = PrintedLog();
        EXPECT_NE(log.find("Start of Brevanolith"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_NE(log.find("The copy was stopped by user request"), std::string::npos) << log;
        EXPECT_NE(log.find("End of Brevanolith."), std::string::npos) << log;
        // The newer copy stays as it was.
        EXPECT_EQ(testsupport::ReadHostFile(copy), "first");
        ExpectNoMountLeft();
    }
}

} // namespace
