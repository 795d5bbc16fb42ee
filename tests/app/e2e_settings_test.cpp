// The user's settings reach a run started from the command line: the paths
// the user never wants copied, and the drive letters and shares the settings
// map to host folders.
#include "app/e2e_support.h"
#include "log/history/history.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

class SettingsAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Home());
        for (const char* name : {"keep1", "keep2", "sub/deeper/f", "sub/g"}) {
            WriteFile(Drive() + "/" + name, name);
        }
        WriteFile(Share() + "/on-share.txt", "share");
        // The settings as the preferences dialog and the README's set-up
        // leave them, written into the child's own settings folder.
        ::setenv("BREVANOLITH_HOME", Home().c_str(), 1);
        platform::WriteProfileInt(u"OmittedFiles", u"Saved", 2);
        platform::WriteProfileString(u"OmittedFiles", u"File0", u"X:\\keep2");
        platform::WriteProfileString(u"OmittedFiles", u"File1", u"*:\\sub\\deeper");
        platform::WriteProfileString(u"Drives", u"X", platform::Utf8ToText(Drive()));
        platform::WriteProfileString(u"Shares", u"\\\\filer\\media", platform::Utf8ToText(Share()));
        ::unsetenv("BREVANOLITH_HOME");
    }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Drive() const { return scratch_.Host("x-drive"); }
    std::string Share() const { return scratch_.Host("filer-media"); }
    std::string Backup() const { return scratch_.Host("backup"); }

    static void WriteFile(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    e2e::ProcessResult Brevanolith(const std::vector<std::string>& arguments) {
        return e2e::Run(arguments, Home(), scratch_.Host());
    }

    testsupport::ScratchFolder scratch_;
};

} // namespace

TEST_F(SettingsAtStart, DrivesSharesAndOmittedPathsApplyToCommandLineRuns) {
    e2e::ProcessResult run = Brevanolith(
        {"-s:X:\\*.*", "-d:" + Backup(), "-run:min", "-logname:" + scratch_.Host("drive.bul")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string copy = Backup() + "/X";
    EXPECT_TRUE(fs::exists(copy + "/keep1"));
    EXPECT_TRUE(fs::exists(copy + "/sub/g"));
    EXPECT_FALSE(fs::exists(copy + "/keep2")) << "an omitted path was copied";
    EXPECT_FALSE(fs::exists(copy + "/sub/deeper")) << "an omitted pattern was copied";

    run = Brevanolith({"-s:\\\\filer\\media\\*.*", "-d:" + Backup(), "-run:min",
                       "-logname:" + scratch_.Host("share.bul")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/media/on-share.txt"), "share");
}

namespace {

// The fields of the --print-log line that names the path.
std::vector<std::string> PrintedFieldsOf(const std::string& printed, const std::string& path) {
    std::istringstream lines(printed);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(path) != std::string::npos) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) {
                fields.push_back(field);
            }
            return fields;
        }
    }
    return {};
}

} // namespace

TEST_F(SettingsAtStart, LocalFileTimeChoosesBetweenLocalTimeAndUtcInPrintedLogs) {
    // 2021-01-15 17:30:00 UTC is 12:30:00 in New York (standard time).
    const std::string source = scratch_.Host("timed");
    WriteFile(source + "/stamped.txt", "t");
    fs::last_write_time(source + "/stamped.txt",
                        std::chrono::file_clock::from_sys(
                            std::chrono::sys_seconds(std::chrono::seconds(1610731800))));
    const std::string log = scratch_.Host("timed.bul");
    ASSERT_EQ(Brevanolith({"-s:" + platform::TextToUtf8(platform::FromHostPath(source)) + "\\*.*",
                           "-d:" + Backup(), "-run:min", "-log:a", "-logname:" + log})
                  .status,
              0);

    ::setenv("TZ", "America/New_York", 1);
    // The locale this test program set for itself stays for the tests after.
    const char* localeBefore = ::getenv("LC_ALL");
    const bool hadLocale = localeBefore != nullptr;
    const std::string keptLocale = hadLocale ? localeBefore : "";
    ::setenv("LC_ALL", "C", 1);
    const struct {
        int localFileTime;
        const char* shown;
        const char* notShown;
    } cases[] = {{1, "12:30:00", "17:30:00"}, {0, "17:30:00", "12:30:00"}};
    for (const auto& c : cases) {
        ::setenv("BREVANOLITH_HOME", Home().c_str(), 1);
        platform::WriteProfileInt(u"MainWindow", u"LocalFileTime", c.localFileTime);
        ::unsetenv("BREVANOLITH_HOME");
        const e2e::ProcessResult printed = Brevanolith({"--print-log", log});
        EXPECT_EQ(printed.status, 0) << printed.err;
        const std::vector<std::string> fields = PrintedFieldsOf(printed.out, "stamped.txt");
        ASSERT_GE(fields.size(), 6u) << printed.out;
        // The source file's time.
        EXPECT_NE(fields[5].find(c.shown), std::string::npos)
            << "LocalFileTime " << c.localFileTime << ": " << fields[5];
        EXPECT_EQ(fields[5].find(c.notShown), std::string::npos) << fields[5];
    }
    ::unsetenv("TZ");
    if (hadLocale) {
        ::setenv("LC_ALL", keptLocale.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

namespace {

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace

// A damaged settings store is kept aside and the run goes on with the
// defaults; the user hears of it once, in the run's log and (unless the run
// is invisible) on standard error, and the run's history is kept in the
// fresh store.
TEST_F(SettingsAtStart, DamagedStoreIsToldOnceAndTheRunGoesOn) {
    const std::string store = Home() + "/registry-user.db";
    const struct {
        const char* run;
        bool toldOnTerminal;
        std::size_t damageAt; // where garbage goes: the header, or a page inside
    } cases[] = {{"min", true, 0}, {"invisible", false, 2 * 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        platform::CloseRegistryStores();
        {
            std::fstream file(store, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(c.damageAt));
            const std::string garbage(4096, '\xA5');
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        }
        const std::string damaged = testsupport::ReadHostFile(store);
        const std::string log = scratch_.Host(std::string(c.run) + ".bul");
        // A source that needs no drive mapping: the mappings go with the
        // damaged store.
        const std::vector<std::string> arguments = {
            "-s:" + platform::TextToUtf8(platform::FromHostPath(Drive())) + "\\*.*",
            "-d:" + Backup(), std::string("-run:") + c.run, "-logname:" + log};

        e2e::ProcessResult run = Brevanolith(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Occurrences(run.err, "was damaged"), c.toldOnTerminal ? 1u : 0u) << run.err;
        if (c.toldOnTerminal) {
            EXPECT_NE(run.err.find(store), std::string::npos) << run.err;
        }
        e2e::ProcessResult printed = Brevanolith({"--print-log", log});
        EXPECT_EQ(Occurrences(printed.out, "was damaged"), 1u) << printed.out;
        EXPECT_EQ(printed.err, "");

        std::vector<std::string> kept;
        for (const fs::directory_entry& entry : fs::directory_iterator(Home())) {
            if (entry.path().filename().string().starts_with("registry-user.db.damaged-") &&
                !entry.path().string().ends_with("-wal") &&
                !entry.path().string().ends_with("-shm")) {
                kept.push_back(entry.path().string());
            }
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(testsupport::ReadHostFile(kept[0]), damaged);
        fs::rename(kept[0], scratch_.Host("seen.db"));

        // The run's history is in the fresh store, and the next run is quiet.
        ::setenv("BREVANOLITH_HOME", Home().c_str(), 1);
        std::vector<bvxMetaLogEntry> history;
        bvxMetaLog::LoadHistory(history);
        ::unsetenv("BREVANOLITH_HOME");
        EXPECT_EQ(history.size(), 2u);
        run = Brevanolith(arguments);
        EXPECT_EQ(Occurrences(run.err, "was damaged"), 0u) << run.err;
        printed = Brevanolith({"--print-log", log});
        EXPECT_EQ(Occurrences(printed.out, "was damaged"), 1u) << printed.out;

        // Something in the store for the next case to lose.
        ::setenv("BREVANOLITH_HOME", Home().c_str(), 1);
        platform::WriteProfileString(u"Drives", u"X", platform::Utf8ToText(Drive()));
        ::unsetenv("BREVANOLITH_HOME");
    }
}

// A store that cannot be opened at all stops the start with its reason.
TEST_F(SettingsAtStart, StoreThatCannotBeOpenedStopsTheStart) {
    platform::CloseRegistryStores();
    const std::string store = Home() + "/registry-user.db";
    fs::remove(store);
    fs::create_directories(store);
    const e2e::ProcessResult run =
        Brevanolith({"-s:" + platform::TextToUtf8(platform::FromHostPath(Drive())) + "\\*.*",
                     "-d:" + Backup(), "-run:invisible", "-logname:" + scratch_.Host("none.bul")});
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("could not be opened"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(store), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_TRUE(fs::is_directory(store));
}
