// Runs of the brevanolith executable on real folders, read back through the
// log and the history as a user would check them.
#include "app/e2e_support.h"
#include "log/history/history.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <stdlib.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

class EndToEndRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Home());
        fs::create_directories(Source());
        WriteFile(Source() + "/a.txt", "alpha");
        WriteFile(Source() + "/sub/b.txt", "beta");
    }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Source() const { return scratch_.Host("data"); }
    // A source folder with all its contents, as the command line writes it.
    std::string AllOf(const std::string& hostFolder) const {
        return platform::TextToUtf8(platform::FromHostPath(hostFolder)) + "\\*.*";
    }
    std::string Backup() const { return scratch_.Host("backup"); }
    std::string Log() const { return log_.empty() ? scratch_.Host("run.bul") : log_; }
    void UseLog(const std::string& path) { log_ = path; }
    const testsupport::ScratchFolder& Scratch() const { return scratch_; }

    static void WriteFile(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static bool Exists(const std::string& path) { return fs::exists(path); }

    e2e::ProcessResult Brevanolith(const std::vector<std::string>& arguments) {
        return e2e::Run(arguments, Home(), scratch_.Host());
    }

    // The log as --print-log shows it.
    std::string PrintedLog() {
        const e2e::ProcessResult printed = Brevanolith({"--print-log", Log()});
        EXPECT_EQ(printed.status, 0) << printed.err;
        return printed.out;
    }

    // Every run's log starts with the start entry and ends with the summary.
    std::string ExpectStartAndSummary() {
        const std::string log = PrintedLog();
        const std::size_t start = log.find("Start of Brevanolith ");
        const std::size_t end = log.find("End of Brevanolith.");
        EXPECT_NE(start, std::string::npos) << log;
        EXPECT_NE(end, std::string::npos) << log;
        EXPECT_LT(start, end) << log;
        EXPECT_NE(log.find("Total files actually copied:", end), std::string::npos) << log;
        return log;
    }

    // The history ends with the outcome of the run, after its start.
    void ExpectHistory(int startEvent, int outcomeEvent) {
        ::setenv("BREVANOLITH_HOME", Home().c_str(), 1);
        std::vector<bvxMetaLogEntry> entries;
        bvxMetaLog::LoadHistory(entries);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries.back().event, HistoryEventText(outcomeEvent));
        bool started = false;
        for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
            started = started || entries[i].event == HistoryEventText(startEvent);
        }
        EXPECT_TRUE(started);
    }

private:
    testsupport::ScratchFolder scratch_;
    std::string log_;
};

TEST_F(EndToEndRun, AProfileLessCommandLineBacksUpAndThenFindsEverythingMatching) {
    const std::vector<std::string> arguments = {"-s:" + AllOf(Source()), "-d:" + Backup(),
                                                "-run:min", "-logname:" + Log()};
    e2e::ProcessResult run = Brevanolith(arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/a.txt"), "alpha");
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/sub/b.txt"), "beta");
    // Output into a file: plain lines, no terminal controls, and the summary.
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_NE(run.out.find("Finished"), std::string::npos) << run.out;
    std::string log = ExpectStartAndSummary();
    EXPECT_NE(log.find("with the parameters"), std::string::npos) << log;
    EXPECT_NE(log.find("New files: 2 for 9 bytes."), std::string::npos) << log;
    ExpectHistory(kHistoryCommandLineStarted, kHistoryTaskFinished);

    run = Brevanolith(arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    log = PrintedLog();
    EXPECT_NE(log.find("Matching files: 2 for 9 bytes."), std::string::npos) << log;
}

// A link holds no data: the bytes a run counts as copied are the bytes it
// counted to copy, so the progress never passes the whole.
TEST_F(EndToEndRun, ALinkAddsNoBytesToWhatTheRunCopies) {
    fs::create_symlink("a-link-target-name-longer-than-the-data", Source() + "/ln");
    e2e::ProcessResult run = Brevanolith(
        {"-s:" + AllOf(Source()), "-d:" + Backup(), "-run:console", "-logname:" + Log()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(fs::is_symlink(Backup() + "/data/ln"));
    const std::string log = ExpectStartAndSummary();
    EXPECT_NE(log.find("Total files actually copied: 3 for 9 bytes."), std::string::npos) << log;
    // Every progress line, however many the run had time to print, counts
    // no more bytes than its whole.
    const std::regex counts("([0-9]+)/([0-9]+) bytes");
    int lines = 0;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), counts);
         it != std::sregex_iterator(); ++it, ++lines) {
        EXPECT_LE(std::stoll((*it)[1]), std::stoll((*it)[2])) << it->str();
    }
    EXPECT_GT(lines, 0) << run.out;
}

TEST_F(EndToEndRun, ASavedProfileBacksUpAndRestores) {
    bvxBackupProfile profile;
    profile.newDocument();
    profile.backupItems.addChecked(Scratch().Path(u"data"), true, true);
    profile.setTarget(Scratch().Path(u"backup"));
    // A restore restores the items of both lists.
    profile.restoreItems.addChecked(Scratch().Path(u"data"), true, true);
    // The profile's defaults keep the log beside the profile.
    ASSERT_TRUE(profile.backupOptions.LogUseProfileName);
    const std::string profilePath = Scratch().Host("daily.bu");
    ASSERT_EQ(profile.saveProfileFile(Scratch().Path(u"daily.bu")).result, kProfileOk);
    UseLog(Scratch().Host("daily.bul"));

    e2e::ProcessResult run = Brevanolith({"-b:" + profilePath});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/sub/b.txt"), "beta");
    ExpectStartAndSummary();
    ExpectHistory(kHistoryCommandLineStarted, kHistoryTaskFinished);

    fs::remove(Source() + "/sub/b.txt");
    run = Brevanolith({"-r:" + profilePath, "-run:invisible"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out; // an invisible run prints nothing
    EXPECT_EQ(testsupport::ReadHostFile(Source() + "/sub/b.txt"), "beta");
    ExpectStartAndSummary();
}

TEST_F(EndToEndRun, RunsThatCannotCopyTellWhyInTheLogAndTheExitStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* logged;
    };
    const Case cases[] = {
        {"no sources", {"-d:" + Backup()}, 1, "No source files to copy."},
        {"no target",
         {"-s:" + AllOf(Source())},
         1,
         "No target directory is specified for the copy."},
        {"unknown option",
         {"-s:" + AllOf(Source()), "-d:" + Backup(), "-bogus:x"},
         2,
         "A bad command line was passed to Brevanolith: Invalid command line option: '-bogus'."},
        {"unknown letter",
         {"-s:" + AllOf(Source()), "-d:" + Backup(), "-ops:q"},
         2,
         "A bad command line was passed to Brevanolith: The '-ops' command doesn't have an 'q' "
         "option."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-logname:" + Log());
        arguments.push_back("-log:c"); // a fresh log for each case
        const e2e::ProcessResult run = Brevanolith(arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_FALSE(Exists(Backup() + "/data")) << "nothing may be copied";
        const std::string log = ExpectStartAndSummary();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("Brevanolith stopped because of an unrecoverable error."),
                  std::string::npos)
            << log;
        ExpectHistory(kHistoryCommandLineStarted, kHistoryStoppedByError);
    }
}

TEST_F(EndToEndRun, DeleteDestinationRemovesOrphansOnlyWhenAsked) {
    const std::vector<std::string> arguments = {"-s:" + AllOf(Source()), "-d:" + Backup(),
                                                "-run:min", "-logname:" + Log()};
    ASSERT_EQ(Brevanolith(arguments).status, 0);
    WriteFile(Backup() + "/data/orphan.txt", "old");
    WriteFile(Backup() + "/data/gone/deep.txt", "older");

    ASSERT_EQ(Brevanolith(arguments).status, 0);
    EXPECT_TRUE(Exists(Backup() + "/data/orphan.txt"));

    std::vector<std::string> deleting = arguments;
    deleting.push_back("-delete:minor");
    // Asked before each deletion with nobody at the terminal: the run does
    // not wait, and an unanswered question keeps the orphan.
    std::vector<std::string> warning = deleting;
    warning.push_back("-warn:d");
    const e2e::ProcessResult unanswered = Brevanolith(warning);
    ASSERT_FALSE(unanswered.timedOut);
    // Orphans kept on purpose, and so their folder, are no error.
    EXPECT_EQ(unanswered.status, 0) << unanswered.out << unanswered.err;
    EXPECT_EQ(unanswered.err.find("Error:"), std::string::npos) << unanswered.err;
    EXPECT_TRUE(Exists(Backup() + "/data/orphan.txt"));
    EXPECT_TRUE(Exists(Backup() + "/data/gone/deep.txt"));

    const e2e::ProcessResult run = Brevanolith(deleting);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(Exists(Backup() + "/data/orphan.txt"));
    EXPECT_FALSE(Exists(Backup() + "/data/gone/deep.txt"));
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/a.txt"), "alpha");
    const std::string log = ExpectStartAndSummary();
    EXPECT_NE(log.find("Deleted files: 2 for 8 bytes."), std::string::npos) << log;
    ExpectHistory(kHistoryCommandLineStarted, kHistoryTaskFinished);
}

TEST_F(EndToEndRun, ASourceRenamedAwayKeepsItsBackup) {
    WriteFile(Scratch().Host("other/c.txt"), "gamma");
    const std::vector<std::string> arguments = {"-s:" + AllOf(Source()),
                                                "-s:" + AllOf(Scratch().Host("other")),
                                                "-d:" + Backup(),
                                                "-delete:minor",
                                                "-ignore:a",
                                                "-logname:" + Log()};
    ASSERT_EQ(Brevanolith(arguments).status, 0);
    ASSERT_TRUE(Exists(Backup() + "/data/a.txt"));

    fs::rename(Source(), Scratch().Host("data-moved"));
    WriteFile(Scratch().Host("other/d.txt"), "delta");
    const e2e::ProcessResult run = Brevanolith(arguments);
    EXPECT_NE(run.status, 3) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/a.txt"), "alpha");
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/sub/b.txt"), "beta");
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/other/d.txt"), "delta");
    const std::string log = ExpectStartAndSummary();
    EXPECT_NE(log.find("Deleted files: 0 for 0 bytes."), std::string::npos) << log;
}

// A link inside the target where a folder belongs never carries a write
// elsewhere: the folder takes the link's place, and what the link led to is
// left exactly as it was. A source folder once backed up as a link, a link
// put into the backup, and a restore into a folder replaced by a link.
TEST_F(EndToEndRun, WritesNeverPassThroughALinkInTheTarget) {
    const std::string victim = Scratch().Host("victim");
    WriteFile(victim + "/keep.txt", "keep");
    auto victimUntouched = [&victim] {
        std::string names;
        for (const auto& entry : fs::recursive_directory_iterator(victim)) {
            names += entry.path().filename().string() + " ";
        }
        return names == "keep.txt " && testsupport::ReadHostFile(victim + "/keep.txt") == "keep";
    };
    bvxBackupProfile profile;
    profile.newDocument();
    profile.backupItems.addChecked(Scratch().Path(u"data"), true, true);
    profile.setTarget(Scratch().Path(u"backup"));
    profile.restoreItems.addChecked(Scratch().Path(u"data"), true, true);
    const std::string profilePath = Scratch().Host("links.bu");
    ASSERT_EQ(profile.saveProfileFile(Scratch().Path(u"links.bu")).result, kProfileOk);
    UseLog(Scratch().Host("links.bul"));

    fs::create_directory_symlink(victim, Source() + "/conf");
    ASSERT_EQ(Brevanolith({"-b:" + profilePath}).status, 0);
    ASSERT_TRUE(fs::is_symlink(Backup() + "/data/conf"));
    fs::remove(Source() + "/conf");
    WriteFile(Source() + "/conf/config", "secret");
    // The backup of sub replaced by a link to elsewhere.
    fs::remove_all(Backup() + "/data/sub");
    fs::create_directory_symlink(victim, Backup() + "/data/sub");
    WriteFile(Source() + "/sub/new.txt", "new");
    e2e::ProcessResult run = Brevanolith({"-b:" + profilePath});
    ASSERT_EQ(run.status, 0) << run.out << run.err << PrintedLog();
    EXPECT_TRUE(victimUntouched());
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/conf/config"), "secret");
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/sub/b.txt"), "beta");
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/sub/new.txt"), "new");

    fs::remove_all(Source() + "/sub");
    fs::create_directory_symlink(victim, Source() + "/sub");
    run = Brevanolith({"-r:" + profilePath, "-run:invisible"});
    ASSERT_EQ(run.status, 0) << run.out << run.err << PrintedLog();
    EXPECT_TRUE(victimUntouched());
    EXPECT_FALSE(fs::is_symlink(Source() + "/sub"));
    EXPECT_EQ(testsupport::ReadHostFile(Source() + "/sub/b.txt"), "beta");
}

// Files named like the program's partial copies are the user's: an update
// of x never writes over or removes ".x.bvcopy~", which is backed up and
// restored as any file.
TEST_F(EndToEndRun, AFileNamedLikeAPartialCopyIsTheUsers) {
    bvxBackupProfile profile;
    profile.newDocument();
    profile.backupItems.addChecked(Scratch().Path(u"data"), true, true);
    profile.setTarget(Scratch().Path(u"backup"));
    profile.restoreItems.addChecked(Scratch().Path(u"data"), true, true);
    const std::string profilePath = Scratch().Host("names.bu");
    ASSERT_EQ(profile.saveProfileFile(Scratch().Path(u"names.bu")).result, kProfileOk);
    UseLog(Scratch().Host("names.bul"));
    WriteFile(Source() + "/.a.txt.bvcopy~", "the user's own");
    ASSERT_EQ(Brevanolith({"-b:" + profilePath}).status, 0);
    ASSERT_EQ(testsupport::ReadHostFile(Backup() + "/data/.a.txt.bvcopy~"), "the user's own");

    WriteFile(Source() + "/a.txt", "alpha, changed");
    e2e::ProcessResult run = Brevanolith({"-b:" + profilePath});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/a.txt"), "alpha, changed");
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/data/.a.txt.bvcopy~"), "the user's own");
    EXPECT_NE(PrintedLog().find("Updated files: 1 for"), std::string::npos);

    // A restore over a changed a.txt, beside a user's file of the old partial name.
    WriteFile(Source() + "/a.txt", "changed again, and longer");
    WriteFile(Source() + "/sub/.b.txt.bvcopy~", "also the user's");
    WriteFile(Source() + "/sub/b.txt", "beta, changed");
    run = Brevanolith({"-r:" + profilePath, "-run:invisible"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Source() + "/a.txt"), "alpha, changed");
    EXPECT_EQ(testsupport::ReadHostFile(Source() + "/sub/b.txt"), "beta");
    EXPECT_EQ(testsupport::ReadHostFile(Source() + "/.a.txt.bvcopy~"), "the user's own");
    EXPECT_EQ(testsupport::ReadHostFile(Source() + "/sub/.b.txt.bvcopy~"), "also the user's");
}

TEST_F(EndToEndRun, AnInterruptStopsALargeRunInOrder) {
    // Enough files that the run is still scanning or copying when the
    // interrupt comes.
    for (int folder = 0; folder < 40; ++folder) {
        const std::string path = Source() + "/many/" + std::to_string(folder);
        fs::create_directories(path);
        for (int file = 0; file < 1000; ++file) {
            std::ofstream(path + "/" + std::to_string(file), std::ios::binary) << "x";
        }
    }
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        e2e::Process process(
            {"-s:" + AllOf(Source()), "-d:" + Backup(), "-logname:" + Log(), "-log:c"}, Home(),
            Scratch().Host());
        ASSERT_TRUE(process.Started());
        // The first progress line shows that the run is under way.
        for (int i = 0; i < 2000 && process.OutputSoFar().empty() && !process.Ended(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(process.Ended()) << "the run ended before it could be interrupted";
        process.Signal(signal);
        const e2e::ProcessResult run = process.Wait(std::chrono::seconds(60));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 3) << run.out << run.err;
        EXPECT_NE(run.out.find("Stopped by user request."), std::string::npos) << run.out;
        const std::string log = ExpectStartAndSummary();
        EXPECT_NE(log.find("The copy was stopped by user request before the copy was complete."),
                  std::string::npos)
            << log;
        ExpectHistory(kHistoryCommandLineStarted, kHistoryStoppedByUser);
    }
}

} // namespace

namespace {

TEST_F(EndToEndRun, WithoutARunRequestNothingRunsAndTheStatusSaysSo) {
    bvxBackupProfile profile;
    profile.newDocument();
    ASSERT_EQ(profile.saveProfileFile(Scratch().Path(u"edit.bu")).result, kProfileOk);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{},
          std::vector<std::string>{"-o:" + Scratch().Host("edit.bu")}}) {
        const e2e::ProcessResult run = Brevanolith(arguments);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        // A bare start has no window to open and says how to call the program.
        EXPECT_NE(run.err.find(arguments.empty() ? "Try 'brevanolith --help'" : "profile window"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(Exists(Scratch().Host("edit.bul")));
    }
}

} // namespace

namespace {

std::string Utf16Text(std::u16string_view text) {
    std::string bytes("\xFF\xFE");
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// A profile that may have been damaged is not run from the command line (a
// cut item stands for its parent folder), nor is anything that is not a
// profile file at all; none of them holds the run up.
TEST_F(EndToEndRun, ProfilesThatCannotBeTrustedAreNotRun) {
    WriteFile(Source() + "/keep/k.txt", "kappa");
    // Cut inside the item "data\keep\*.*": what is left names all of data.
    const std::u16string cut = u"BrevanolithProfile;Target=\"" + Scratch().Path(u"backup") +
                               u"\";Backup=+\"" + Scratch().Path(u"data") + u"\\";
    Scratch().WriteFile("cut.bu", Utf16Text(cut));
    ASSERT_EQ(::mkfifo(Scratch().Host("fifo.bu").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string profile;
        bool invisible;
        const char* message;
        bool onStandardError;
        std::string log; // a profile that was read keeps its log beside it
    };
    const Case cases[] = {
        {"cut profile", Scratch().Host("cut.bu"), false, "may have been corrupted", true,
         Scratch().Host("cut.bul")},
        {"cut profile, invisible run", Scratch().Host("cut.bu"), true, "may have been corrupted",
         false, Scratch().Host("cut.bul")},
        {"a FIFO", Scratch().Host("fifo.bu"), false, "not a regular file", false,
         Scratch().Host("run.bul")},
        {"a device", "/dev/zero", false, "not a regular file", false, Scratch().Host("run.bul")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"-b:" + c.profile,
                                              "-logname:" + Scratch().Host("run.bul"), "-log:c"};
        if (c.invisible) {
            arguments.push_back("-run:invisible");
        }
        UseLog(c.log);
        e2e::Process process(arguments, Home(), Scratch().Host());
        const e2e::ProcessResult run = process.Wait(std::chrono::seconds(30));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_FALSE(Exists(Backup())) << "nothing may be copied";
        if (c.onStandardError) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        if (c.invisible) {
            EXPECT_TRUE(run.out.empty() && run.err.empty()) << run.out << run.err;
        }
        const std::string log = ExpectStartAndSummary();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    const e2e::ProcessResult printed = Brevanolith({"--print-profile", "/dev/zero"});
    EXPECT_EQ(printed.status, 1);
    EXPECT_NE(printed.err.find("not a regular file"), std::string::npos) << printed.err;
}

} // namespace
