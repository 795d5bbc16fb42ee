/*
 * Runs the program as a separate process and checks what its report requests do: the exit status,
 * the text on standard output or the file written, and the names it refuses. Each test gets its
 * own scratch folders for home, working files and output. SetUp seeds src with kept.txt and
 * sub/added.txt. Because every launch runs in the files folder, relative paths in arguments
 * resolve there, including -s, -d, -reportname and profile names. Later runs in a test see what
 * earlier runs left there, such as a backup, a profile or its log.
 */
#include "app/e2e_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Each test gets fresh scratch folders, so files and profiles from one test never reach another.
class ReportFromCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(files_.Host("src/sub"));
        files_.WriteFile("src/kept.txt", "kept");
        files_.WriteFile("src/sub/added.txt", "added");
    }
    // Launches the program with exactly the given arguments. It passes the home and output scratch
    // folders to e2e::Run, and sets the working folder to the files folder so that relative names
    // land there.
    e2e::ProcessResult Brevanolith(const std::vector<std::string>& arguments) {
        e2e::Launch launch;
        launch.workingFolder = files_.Host();
        return e2e::Run(arguments, home_.Host(), output_.Host(), launch);
    }

    testsupport::ScratchFolder home_;
    testsupport::ScratchFolder files_;
    testsupport::ScratchFolder output_;
};

// The dry run of a saved profile: what a backup would do, on standard
// output in UTF-8 for a pipe, and nothing else there.
TEST_F(ReportFromCommandLine, DifferencesOfASavedProfileGoToStandardOutput) {
    // A real backup first gives src a target. After it, kept.txt matches its copy, so a
    // differences report must leave it out.
    ASSERT_EQ(Brevanolith({"-s:src/*.*", "-d:backup", "-logname:run.bul"}).status, 0);
    files_.WriteFile("src/sub/added later.txt", "new");
    // Saving the profile must copy nothing. The check at the end of the loop, that the new file
    // has no backup copy, depends on this.
    ASSERT_EQ(Brevanolith({"-s:src/*.*", "-d:backup", "--save-profile", "daily.bu"}).status, 0);

    // Two names for standard output. Each must reach run.out, and neither may create a file of
    // that name in the working folder.
    for (const char* name : {"CON", "/dev/stdout"}) {
        const e2e::ProcessResult run = Brevanolith(
            {"-o:daily.bu", "-report:differences", "text", std::string("-reportname:") + name});
        EXPECT_EQ(run.status, 0) << run.err;
        // The report goes to the pipe with LF line ends and no CR. The test below checks this. The
        // text file reports use CRLF instead.
        EXPECT_TRUE(run.out.starts_with("\n\nBrevanolith Profile File Compare\n")) << run.out;
        // The new file sits one level below its folder, so its line has one ". " step before the
        // name.
        EXPECT_NE(run.out.find(". added later.txt : New File\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("kept.txt"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('\r'), std::string::npos);
        // No progress and no summary mixed into the report.
        EXPECT_EQ(run.out.find("Finished"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(files_.Host("CON")));
        EXPECT_FALSE(fs::exists(files_.Host("backup/src/sub/added later.txt")));
    }
}

// Each case gives the arguments, the expected exit status, and the file that must exist
// afterwards.
TEST_F(ReportFromCommandLine, ReportRequestsEndWithTheirStatus) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // Null for cases that fail, where no file is checked.
        const char* file; // written when not null
    };
    const Case cases[] = {
        {{"-s:src/*.*", "-report:list,html", "-reportname:list.html"}, 0, "list.html"},
        {{"-s:src/*.*", "-d:backup", "-report:compare,text", "-reportname:compare.txt"},
         0,
         "compare.txt"},
        // A report to a file needs the file's name.
        {{"-s:src/*.*", "-d:backup", "-report:compare,text"}, 2, nullptr},
        {{"-b:daily.bu", "-report:compare"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Every case names run.bul as its log.
        arguments.push_back("-logname:run.bul");
        const e2e::ProcessResult run = Brevanolith(arguments);
        // The second argument is the report request in each case, so it identifies the failing
        // case.
        EXPECT_EQ(run.status, c.status) << c.arguments[1] << run.out << run.err;
        if (c.file) {
            EXPECT_TRUE(fs::exists(files_.Host(c.file))) << c.file;
        }
        // No run in this test makes a backup. So even cases that give -d:backup must leave that
        // folder absent.
        EXPECT_FALSE(fs::exists(files_.Host("backup"))) << "a report copies nothing";
    }
}

// 100 folders of 60 files, each name 240 characters plus an index. That gives 6000 long rows,
// enough to push the HTML list past its size limit. The run must end with status 6 and its message
// on standard error.
TEST_F(ReportFromCommandLine, PageThatReachedItsLimitEndsWithItsStatus) {
    const std::string name(240, 'n');
    for (int folder = 0; folder < 100; ++folder) {
        fs::create_directories(files_.Host("big/f" + std::to_string(folder)));
        for (int file = 0; file < 60; ++file) {
            files_.WriteFile("big/f" + std::to_string(folder) + "/" + name + std::to_string(file),
                             "x");
        }
    }
    const e2e::ProcessResult run = Brevanolith(
        {"-s:big/*.*", "-report:list,html", "-reportname:big.html", "-logname:run.bul"});
    EXPECT_EQ(run.status, 6) << run.out << run.err;
    EXPECT_NE(run.err.find("The HTML report being created is too large"), std::string::npos)
        << run.err;
}

// A report named like the run's own files would replace them: the profile,
// its log, a source file or its backup copy. Each is refused with a message
// and a bad-parameter status, and stays as it was.
TEST_F(ReportFromCommandLine, ReportNamesOfTheRunsOwnFilesAreRefused) {
    // The backup makes backup/kept.txt, which is one of the names the report may not overwrite.
    ASSERT_EQ(Brevanolith({"-s:src/kept.txt", "-d:backup", "-logname:run.bul", "-log:p"}).status,
              0);
    ASSERT_EQ(Brevanolith({"-s:src/kept.txt", "-d:backup", "-log:p", "--save-profile", "daily.bu"})
                  .status,
              0);
    ASSERT_EQ(Brevanolith({"-b:daily.bu"}).status, 0); // makes daily.bul
    // Kept so that, after every refused run, the profile can be shown byte for byte unchanged.
    const std::string profile = testsupport::ReadHostFile(files_.Host("daily.bu"));
    struct Case {
        const char* name;
        const char* what;
        // The log is written again by each refused run itself, so its content is not compared. The
        // other three files must not change at all.
        bool written; // by the run itself
    };
    const Case cases[] = {
        {"daily.bu", "the profile", false},
        {"daily.bul", "the run's log", true},
        {"src/kept.txt", "a source item", false},
        {"backup/kept.txt", "a target item", false},
    };
    for (const Case& c : cases) {
        const std::string before = testsupport::ReadHostFile(files_.Host(c.name));
        const e2e::ProcessResult run = Brevanolith(
            {"-o:daily.bu", "-report:compare,text", std::string("-reportname:") + c.name});
        EXPECT_EQ(run.status, 2) << c.name << run.out << run.err;
        // The message names which of the run's own files the report would have replaced.
        EXPECT_NE(run.err.find(std::string("won't write the report over ") + c.what),
                  std::string::npos)
            << run.err;
        if (!c.written) {
            EXPECT_EQ(testsupport::ReadHostFile(files_.Host(c.name)), before) << c.name;
        }
    }
    EXPECT_EQ(testsupport::ReadHostFile(files_.Host("daily.bu")), profile);
    // After all four refusals, the log still reads as a log, not as a report written over it.
    EXPECT_EQ(Brevanolith({"--print-log", "daily.bul"}).status, 0);
}

// A report file is the run's own: never a link somebody put in its place,
// never another user's file, and when new no more open than the profile it
// reports on (only its owner's without a profile).
TEST_F(ReportFromCommandLine, ReportFilesAreNoLinksNorOtherUsersFiles) {
    ASSERT_EQ(Brevanolith({"-s:src/*.*", "-d:backup", "--save-profile", "daily.bu"}).status, 0);
    // The profile is made group-readable so that the new report's mode can be seen to follow it.
    fs::permissions(files_.Host("daily.bu"), fs::perms(0640));
    files_.WriteFile("victim.txt", "keep");
    // link.txt is a symlink to victim.txt. A report named link.txt must fail without replacing the
    // link or writing through it.
    fs::create_symlink(files_.Host("victim.txt"), files_.Host("link.txt"));
    e2e::ProcessResult run =
        Brevanolith({"-o:daily.bu", "-report:list,text", "-reportname:link.txt"});
    EXPECT_NE(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::is_symlink(files_.Host("link.txt")));
    EXPECT_EQ(testsupport::ReadHostFile(files_.Host("victim.txt")), "keep");

    run = Brevanolith({"-o:daily.bu", "-report:list,text", "-reportname:list.txt"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // A new report from a profile of mode 0640 gets the same mode.
    EXPECT_EQ(fs::status(files_.Host("list.txt")).permissions(), fs::perms(0640));
    run = Brevanolith({"-s:src/*.*", "-report:list,html", "-reportname:list.html"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // With no profile (sources given by -s), the new file is readable by its owner only.
    EXPECT_EQ(fs::status(files_.Host("list.html")).permissions(), fs::perms(0600));

    // Only root can hand a file to another user id, so this case runs only then.
    if (::geteuid() == 0) {
        files_.WriteFile("theirs.txt", "theirs");
        ASSERT_EQ(::chown(files_.Host("theirs.txt").c_str(), 65534, 65534), 0);
        run = Brevanolith({"-s:src/*.*", "-report:list,text", "-reportname:theirs.txt"});
        EXPECT_NE(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("belongs to another user"), std::string::npos) << run.err;
        EXPECT_EQ(testsupport::ReadHostFile(files_.Host("theirs.txt")), "theirs");
    }
}

} // namespace
