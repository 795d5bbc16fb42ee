// The deletion budget: a run that would delete a large share of its target
// (a source that vanished, came back empty, or was renamed) deletes nothing
// without a person's yes, goes on with the rest, and says so in its status.
// Runs of the brevanolith executable on real folders.
#include "app/e2e_support.h"
#include "platform/drives.h"
#include "platform/text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class EndToEndDeletionBudget : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Home()); }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Source() const { return scratch_.Host("data"); }
    std::string Backup() const { return scratch_.Host("backup"); }
    // Where the backup keeps the source folder's copy.
    std::string Copies() const { return Backup() + "/data"; }
    std::string Log() const { return scratch_.Host("run.bul"); }
    std::string AllOf(const std::string& host) const {
        return platform::TextToUtf8(platform::FromHostPath(host)) + "\\*.*";
    }

    static void WriteFiles(const std::string& folder, int count) {
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            std::ofstream(folder + "/f" + std::to_string(i), std::ios::binary) << i;
        }
    }
    static std::size_t FilesIn(const std::string& folder) {
        if (!fs::exists(folder)) {
            return 0;
        }
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }

    // A backup of the source into the target, with orphan deletion and the
    // options given, the log cleared first.
    std::vector<std::string> Arguments(const std::vector<std::string>& options) const {
        std::vector<std::string> arguments = {"-s:" + AllOf(Source()), "-d:" + Backup(),
                                              "-delete:minor", "-logname:" + Log(), "-log:c"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }
    e2e::ProcessResult Backup(const std::vector<std::string>& options) {
        return e2e::Run(Arguments(options), Home(), scratch_.Host());
    }
    std::string PrintedLog() {
        const e2e::ProcessResult printed =
            e2e::Run({"--print-log", Log()}, Home(), scratch_.Host());
        EXPECT_EQ(printed.status, 0) << printed.err;
        return printed.out;
    }

    testsupport::ScratchFolder scratch_;
};

// Unattended runs against the budget's two limits, the share and the count,
// and with the budget switched off.
TEST_F(EndToEndDeletionBudget, AnUnattendedRunDeletesNothingBeyondTheBudget) {
    struct Case {
        const char* name;
        int files;   // in the source and its backup
        int removed; // from the source before the second run
        std::vector<std::string> options;
        int status;
        bool deleted;
    };
    const Case cases[] = {
        {"an emptied source", 150, 150, {"-run:invisible"}, 12, false},
        {"just over half", 250, 126, {"-run:invisible"}, 12, false},
        {"half", 250, 125, {"-run:invisible"}, 0, true},
        {"fewer than the minimum count", 60, 60, {"-run:invisible"}, 0, true},
        {"a budget of its own", 150, 40, {"-run:invisible", "-delete-budget:20,10"}, 12, false},
        {"input that is no terminal", 150, 150, {"-run:console"}, 12, false},
        {"the budget off", 150, 150, {"-run:invisible", "-delete-budget:off"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Source());
        fs::remove_all(Backup());
        WriteFiles(Source(), c.files);
        ASSERT_EQ(Backup({"-run:invisible"}).status, 0);
        ASSERT_EQ(FilesIn(Copies()), static_cast<std::size_t>(c.files));
        for (int i = 0; i < c.removed; ++i) {
            fs::remove(Source() + "/f" + std::to_string(i));
        }
        // Something new is copied whatever happens to the deletions.
        std::ofstream(Source() + "/new", std::ios::binary) << "new";

        const e2e::ProcessResult run = Backup(c.options);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(FilesIn(Copies()),
                  static_cast<std::size_t>(c.files + 1 - (c.deleted ? c.removed : 0)));
        EXPECT_TRUE(fs::exists(Copies() + "/new"));
        const std::string log = PrintedLog();
        const std::string heldBack = "Nothing was deleted: the run would have deleted " +
                                     std::to_string(c.removed) + " of the " +
                                     std::to_string(c.files) + " files in the target";
        EXPECT_EQ(log.find(heldBack) != std::string::npos, !c.deleted) << log;
        if (!c.deleted && c.options.front() == "-run:console") {
            // Said on standard error too, and where to look.
            EXPECT_NE(run.err.find(heldBack), std::string::npos) << run.err;
        }
    }
}

// With someone at the terminal the run asks, naming the counts; Yes deletes,
// No keeps the orphans and copies the rest, as an unattended run does.
TEST_F(EndToEndDeletionBudget, APersonAtTheTerminalDecides) {
    for (const char* answer : {"1", "2"}) {
        SCOPED_TRACE(answer);
        fs::remove_all(Source());
        fs::remove_all(Backup());
        WriteFiles(Source(), 120);
        ASSERT_EQ(Backup({"-run:invisible"}).status, 0);
        fs::remove_all(Source());
        fs::create_directories(Source());

        e2e::Terminal terminal;
        ASSERT_FALSE(terminal.FarEnd().empty());
        e2e::Launch launch;
        launch.terminal = terminal.FarEnd();
        e2e::Process process(Arguments({"-run:console"}), Home(), scratch_.Host(), launch);
        bool timedOut = false;
        const std::string transcript =
            terminal.Converse(process, {{"Answer (1-3): ", answer}}, 120s, timedOut);
        const e2e::ProcessResult run = process.Wait();
        ASSERT_FALSE(timedOut) << transcript;
        EXPECT_NE(transcript.find("This run would delete 120 of the 120 files in the target "
                                  "(100%), more than its deletion budget of 50% allows."),
                  std::string::npos)
            << transcript;
        const bool yes = std::string(answer) == "1";
        EXPECT_EQ(run.status, yes ? 0 : 12) << transcript;
        EXPECT_EQ(FilesIn(Copies()), yes ? 0u : 120u) << transcript;
    }
}

// A folder renamed in the source is, to its backup, its files deleted under
// the old name and copied under the new one. Unattended and past the budget,
// the copy under the new name is made and the old one stays, until a run
// that may delete.
TEST_F(EndToEndDeletionBudget, ARenamedFolderOfTenThousandFiles) {
    WriteFiles(Source() + "/photos", 10000);
    WriteFiles(Source() + "/notes", 10);
    ASSERT_EQ(Backup({"-run:invisible"}).status, 0);
    fs::rename(Source() + "/photos", Source() + "/pictures");

    e2e::ProcessResult run = Backup({"-run:invisible"});
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(FilesIn(Copies() + "/photos"), 10000u);
    EXPECT_EQ(FilesIn(Copies() + "/pictures"), 10000u);
    const std::string log = PrintedLog();
    EXPECT_NE(log.find("would have deleted 10000 of the 10010 files"), std::string::npos) << log;

    run = Backup({"-run:invisible", "-delete-budget:off"});
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(fs::exists(Copies() + "/photos"));
    EXPECT_EQ(FilesIn(Copies() + "/pictures"), 10000u);
}

} // namespace
