// The command line as a shell user or a cron job meets it: what is typed is
// what is copied, failures show in the exit status and on standard error,
// and the options can be found without reading the source.
#include "app/command_line.h"
#include "app/e2e_support.h"
#include "platform/drives.h"
#include "platform/text.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class CommandLineRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Home());
        WriteFile("src/a.txt", "alpha");
        WriteFile("src/b.doc", "beta");
        WriteFile("src/c.tmp", "gamma");
        WriteFile("src/sub/d.txt", "delta");
    }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Host(const std::string& name) const { return scratch_.Host(name); }
    void WriteFile(const std::string& name, const std::string& content) const {
        fs::create_directories(fs::path(Host(name)).parent_path());
        std::ofstream(Host(name), std::ios::binary) << content;
    }
    std::string Read(const std::string& name) const {
        return testsupport::ReadHostFile(Host(name));
    }
    bool Exists(const std::string& name) const { return fs::exists(Host(name)); }

    // Runs in the scratch folder, so that relative paths are relative to it.
    e2e::ProcessResult Brevanolith(std::vector<std::string> arguments, bool asAnyUser = false) {
        return e2e::Run(arguments, Home(), scratch_.Host(), {scratch_.Host(), asAnyUser, {}});
    }

private:
    testsupport::ScratchFolder scratch_;
};

// Each case adds a -logname pointing at the same relative log, so the log's existence at the end
// shows a relative log path works too.
TEST_F(CommandLineRun, ListsAndRelativePathsCopyWhatWasTyped) {
    WriteFile("more/e.txt", "epsilon");
    fs::create_directories(Host("logs"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> copied;
        std::vector<std::string> notCopied;
    };
    // The first case keeps *.txt and *.doc and so skips c.tmp, and it must still reach sub/d.txt.
    // The second case gives two comma-separated host sources and excludes *.tmp with -wild-. The
    // third case gives quoted program-form paths with backslash wildcards, and the target comes as
    // the argument after a bare -d. In every case each source lands under the target in a folder
    // named after the source, such as out2/more/e.txt.
    const Case cases[] = {
        {"two wildcards in one value",
         {"-s:src/*.*", "-d:out1", "-wild:*.txt,*.doc"},
         {"out1/src/a.txt", "out1/src/b.doc", "out1/src/sub/d.txt"},
         {"out1/src/c.tmp"}},
        {"two host sources in one value, the target as ./name",
         {"-s:" + Host("src") + "/*.*," + Host("more") + "/*.*", "-d:./out2", "-wild-:*.tmp"},
         {"out2/src/a.txt", "out2/more/e.txt"},
         {"out2/src/c.tmp"}},
        {"two quoted program paths, the target as the next argument",
         {"-s:\"" + platform::TextToUtf8(platform::FromHostPath(Host("src"))) + "\\*.*\",\"" +
              platform::TextToUtf8(platform::FromHostPath(Host("more"))) + "\\*.*\"",
          "-d", "out3"},
         {"out3/src/sub/d.txt", "out3/more/e.txt"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's arguments are copied so that the log option can be appended without changing
        // the shared table.
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-logname:logs/run.bul");
        const e2e::ProcessResult run = Brevanolith(arguments);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // A clean run writes nothing at all to standard error, not even a notice.
        EXPECT_EQ(run.err, "");
        for (const std::string& name : c.copied) {
            EXPECT_TRUE(Exists(name)) << name;
        }
        for (const std::string& name : c.notCopied) {
            EXPECT_FALSE(Exists(name)) << name;
        }
    }
    EXPECT_TRUE(Exists("logs/run.bul"));
}

TEST_F(CommandLineRun, RunsThatMeetErrorsSayItInTheStatusAndOnStandardError) {
    WriteFile("guarded/locked/inside.txt", "x");
    // Removing every permission from guarded/locked makes listing that folder fail. The permission
    // is given back at the end of the test so the folder can be read and removed again.
    fs::permissions(Host("guarded/locked"), fs::perms::none);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* line; // on standard error
    };
    const Case cases[] = {
        {"a missing source",
         {"-s:missing/*.*,src/*.*", "-d:out"},
         "Error: Couldn't access the source directory object (2): "},
        {"an unreadable folder",
         {"-s:src/*.*,guarded/*.*", "-d:out"},
         "Error: While getting directory information this directory could not be accessed.  "
         "Reason (5): Access is denied. (source "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-logname:run.bul");
        e2e::ProcessResult run = Brevanolith(arguments, true);
        // Status 11 is the "finished with errors" status that the help text lists. It must come
        // even though the other source was copied.
        EXPECT_EQ(run.status, 11) << run.out << run.err;
        // A position of 0 means standard error begins with the error line, not merely contains it.
        EXPECT_EQ(run.err.find(c.line), 0u) << run.err;
        EXPECT_NE(run.err.find("\nSee the log " + Host("run.bul") + "\n"), std::string::npos)
            << run.err;
        EXPECT_NE(run.out.find("Finished with errors: 1 error(s) were logged."), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Log file: " + Host("run.bul") + "\n"), std::string::npos)
            << run.out;
        // One failing source does not stop the run, so src is still copied into out.
        EXPECT_EQ(Read("out/src/a.txt"), "alpha"); // the rest was copied

        // An invisible run prints nothing, but its status still tells.
        arguments.push_back("-run:invisible");
        // The target from the visible run is removed, so the invisible run starts from an empty
        // target.
        fs::remove_all(Host("out"));
        run = Brevanolith(arguments, true);
        EXPECT_EQ(run.status, 11) << run.out << run.err;
        EXPECT_EQ(run.out + run.err, "");
    }
    fs::permissions(Host("guarded/locked"), fs::perms::owner_all);
}

TEST_F(CommandLineRun, ASavedProfileBacksUpAndRestoresAnEmptiedFolder) {
    fs::create_directories(Host("profiles"));
    e2e::ProcessResult run =
        Brevanolith({"-s:src/*.*", "-d:backup", "--save-profile", "profiles/home.bu"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Profile saved: " + Host("profiles/home.bu") + "\n");
    EXPECT_FALSE(Exists("backup")) << "saving runs nothing";

    // Without -logname, the backup's log is named after the profile with .bul and placed beside
    // it.
    run = Brevanolith({"-b:profiles/home.bu"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Log file: " + Host("profiles/home.bul")), std::string::npos) << run.out;

    // Emptying src and then restoring from the profile must bring back all four files, including
    // the one in the subfolder.
    fs::remove_all(Host("src"));
    fs::create_directories(Host("src"));
    run = Brevanolith({"-r:profiles/home.bu"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Read("src/a.txt"), "alpha");
    EXPECT_EQ(Read("src/b.doc"), "beta");
    EXPECT_EQ(Read("src/c.tmp"), "gamma");
    EXPECT_EQ(Read("src/sub/d.txt"), "delta");
    // Counting regular files shows the restore added nothing beyond the four originals.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Host("src"))) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 4u);

    // A program path is taken as it is, as every command that names a file takes it.
    const std::string programPath =
        platform::TextToUtf8(platform::FromHostPath(Host("profiles/program.bu")));
    run = Brevanolith({"-s:src/*.*", "-d:backup", "--save-profile", programPath});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Profile saved: " + Host("profiles/program.bu") + "\n");
    EXPECT_TRUE(Exists("profiles/program.bu"));

    // A command line with an error saves nothing.
    run = Brevanolith({"-s:src/*.*", "-delete", "--save-profile", "profiles/bad.bu"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("The command line option '-delete' expects a parameter."),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(Exists("profiles/bad.bu"));
}

TEST_F(CommandLineRun, AProfileWrittenByHandWithHostPathsRuns) {
    // The Target and Backup paths are host paths with forward slashes, unlike the program-form
    // paths that the other tests convert to.
    const std::string text = "BrevanolithProfile;\nTarget=\"" + Host("backup") +
                             "\"\n;\nBackup=\n +\"" + Host("src") +
                             "/*.*\"\n;\n"
                             "EndBrevanolithProfile;\n";
    // The profile is stored as UTF-16 that starts with a byte-order mark. The char16_t units are
    // written raw, two bytes each, in the host's byte order.
    std::u16string utf16 = u"\uFEFF" + platform::Utf8ToText(text);
    std::ofstream(Host("hand.bu"), std::ios::binary)
        .write(reinterpret_cast<const char*>(utf16.data()),
               static_cast<std::streamsize>(utf16.size() * 2));
    const e2e::ProcessResult run =
        Brevanolith({"-b:" + Host("hand.bu"), "-logname:" + Host("run.bul")});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Read("backup/src/sub/d.txt"), "delta");
}

// A profile whose restore list is empty (as the window saved them before it
// had a restore selection) backs up, and its restore says why it does nothing.
TEST_F(CommandLineRun, ARestoreWithNothingSelectedSaysSo) {
    const std::string text = "BrevanolithProfile;\nTarget=\"" + Host("backup") +
                             "\"\n;\nBackup=\n +\"" + Host("src") +
                             "/*.*\"\n;\n"
                             "EndBrevanolithProfile;\n";
    // The same hand-written format is used, with only a Target and a Backup section and no restore
    // list.
    std::u16string utf16 = u"\uFEFF" + platform::Utf8ToText(text);
    std::ofstream(Host("old.bu"), std::ios::binary)
        .write(reinterpret_cast<const char*>(utf16.data()),
               static_cast<std::streamsize>(utf16.size() * 2));
    e2e::ProcessResult run = Brevanolith({"-b:" + Host("old.bu"), "-logname:" + Host("run.bul")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    run = Brevanolith({"-r:" + Host("old.bu"), "-logname:" + Host("run.bul")});
    // The restore fails with status 1, and the reason appears at the very start of standard error
    // and also on standard output. The check for "unrecoverable" shows the empty list is not
    // reported as a damaged profile.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err.find("Error: Nothing is selected for restore in this profile.\n"), 0u)
        << run.err;
    EXPECT_NE(run.out.find("Nothing is selected for restore in this profile.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ((run.out + run.err).find("unrecoverable"), std::string::npos) << run.out << run.err;
}

// A date typed on the command line is local time, as in the option pane; a
// date alone as the end of the range means the end of that day.
TEST_F(CommandLineRun, TypedDatesAreLocalTime) {
    struct File {
        const char* name;
        std::int64_t utc; // seconds since 1970
        bool copied;
    };
    // 6/15/2023 in New York is UTC-4.
    const std::int64_t day = 1686787200; // 2023-06-15 00:00 UTC
    // The 10:00 start falls between before.txt (07:00 local) and noon.txt. late.txt, at 27.5 hours
    // after midnight UTC, is 03:30 UTC on the 16th, which is 23:30 local on the 15th, so a
    // date-only -to still includes it. next.txt, at 00:30 local on the 16th, falls outside the
    // range.
    const File files[] = {
        {"dates/before.txt", day + 11 * 3600, false},      // 07:00 local
        {"dates/noon.txt", day + 16 * 3600, true},         // 12:00 local
        {"dates/late.txt", day + 27 * 3600 + 1800, true},  // 23:30 local
        {"dates/next.txt", day + 28 * 3600 + 1800, false}, // 00:30 the next day
    };
    for (const File& file : files) {
        WriteFile(file.name, "x");
        fs::last_write_time(Host(file.name),
                            fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(file.utc))));
    }
    // TZ is changed only for this run. It is then set back to its old value, or removed if it had
    // none, so later tests see the zone they started with.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "America/New_York", 1);
    // Absolute paths: this shows the dates alone.
    const e2e::ProcessResult run =
        Brevanolith({"-s:" + Host("dates") + "/*.*", "-d:" + Host("out"), "-from:6/15/2023",
                     "10:00", "-to:6/15/2023", "-logname:" + Host("run.bul")});
    previous ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const File& file : files) {
        EXPECT_EQ(Exists(std::string("out/") + file.name), file.copied) << file.name;
    }
}

TEST_F(CommandLineRun, RequestsThatWouldDoNothingOrTheWrongThingAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--delete"}, "The command line option '--delete' expects a parameter."},
        {{"-delete"}, "The command line option '-delete' expects a parameter."},
        {{"--bogus"}, "Invalid command line option: '--bogus'.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-s:src/*.*", "-d:out", "-logname:run.bul"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const e2e::ProcessResult run = Brevanolith(arguments);
        // Every refusal has status 2 and leaves no out folder behind. The search for ".." checks
        // that no message ends with a doubled period when the text is joined.
        EXPECT_EQ(run.status, 2) << c.message << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(".."), std::string::npos) << run.err;
        EXPECT_FALSE(Exists("out"));
    }
}

TEST_F(CommandLineRun, HelpListsEveryOptionAndShortFormsPointAtIt) {
    const e2e::ProcessResult help = Brevanolith({"--help"});
    EXPECT_EQ(help.status, 0);
    // Every name that CommandLineOptionNames reports must appear in the help, so an option added
    // to the parser without help text fails this test.
    for (const std::u16string& option : CommandLineOptionNames()) {
        EXPECT_NE(help.out.find(platform::TextToUtf8(option)), std::string::npos)
            << platform::TextToUtf8(option);
    }
    for (const char* command : {"--save-profile FILE", "--print-log", "--print-profile",
                                "--version", "Examples:", "Exit status:", "11 finished"}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-h"}, std::vector<std::string>{"-?"},
          std::vector<std::string>{}}) {
        const e2e::ProcessResult usage = Brevanolith(arguments);
        // -h and -? count as requests for help and exit with 0. A bare command line is a usage
        // error and exits with 2. All three point to --help and none mentions a window.
        EXPECT_EQ(usage.status, arguments.empty() ? 2 : 0);
        const std::string text = usage.out + usage.err;
        EXPECT_NE(text.find("Try 'brevanolith --help'"), std::string::npos) << text;
        EXPECT_EQ(text.find("window"), std::string::npos) << text;
    }
}

// A log path that is refused (a link in its place, a FIFO, another user's
// log) is never written: the run writes the next numbered log beside it and
// says where, on standard error and in that log itself.
TEST_F(CommandLineRun, ARefusedLogGoesToTheNextNumberedNameAndSaysSo) {
    WriteFile("victim.txt", "keep");
    // link.bul is a symbolic link to victim.txt. The checks at the end show the link was neither
    // followed nor replaced.
    fs::create_symlink(Host("victim.txt"), Host("link.bul"));
    ASSERT_EQ(::mkfifo(Host("fifo.bul").c_str(), 0600), 0);
    struct Case {
        const char* log;
        bool otherUser;
    };
    const Case cases[] = {{"link.bul", false}, {"fifo.bul", false}, {"theirs.bul", true}};
    for (const Case& c : cases) {
        if (c.otherUser) {
            // Giving a file to another owner requires root, so without root the other-user case is
            // skipped.
            if (::geteuid() != 0) {
                continue;
            }
            // A first run creates theirs.bul as an ordinary log, and the following chown gives it
            // to a different user and group id.
            ASSERT_EQ(
                Brevanolith({"-s:src/*.*", "-d:out", std::string("-logname:") + c.log}).status, 0);
            ASSERT_EQ(::chown(Host(c.log).c_str(), 65534, 65534), 0);
        }
        // The FIFO itself is not read, because opening it would block with no writer. victim.txt
        // is read in its place. For link.bul the read follows the link to victim.txt as well.
        const std::string before = Read(c.log == std::string("fifo.bul") ? "victim.txt" : c.log);
        const e2e::ProcessResult run =
            Brevanolith({"-s:src/*.*", "-d:out", std::string("-logname:") + c.log});
        EXPECT_EQ(run.status, 0) << c.log << run.out << run.err;
        // The last four characters, .bul, are replaced with [1].bul, so link.bul becomes
        // link[1].bul.
        const std::string numbered =
            std::string(c.log).replace(std::strlen(c.log) - 4, 4, "[1].bul");
        // Standard error names the alternate log in program path form, while standard output names
        // it as a host path.
        EXPECT_NE(run.err.find("Log file opened: " +
                               platform::TextToUtf8(platform::FromHostPath(Host(numbered)))),
                  std::string::npos)
            << c.log << run.err;
        EXPECT_NE(run.out.find("Log file: " + Host(numbered)), std::string::npos) << run.out;
        const e2e::ProcessResult printed = Brevanolith({"--print-log", numbered});
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_NE(printed.out.find("An alternate log file was opened"), std::string::npos)
            << printed.out;
        if (c.otherUser) {
            EXPECT_EQ(Read(c.log), before);
        }
        // The numbered log is removed so that each case again gets [1] rather than [2].
        fs::remove(Host(numbered));
    }
    EXPECT_EQ(Read("victim.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(Host("link.bul")));
    EXPECT_TRUE(fs::is_fifo(Host("fifo.bul")));
}

// A new log names the files a run copies: it is no more open than the
// profile it belongs to, and only its owner's without one.
TEST_F(CommandLineRun, ANewLogIsNoMoreOpenThanItsProfile) {
    ASSERT_EQ(Brevanolith({"-s:src/*.*", "-d:out", "-logname:plain.bul"}).status, 0);
    // A log written without a profile is readable and writable by its owner only.
    EXPECT_EQ(fs::status(Host("plain.bul")).permissions(), fs::perms(0600));
    ASSERT_EQ(Brevanolith({"-s:src/*.*", "-d:out", "-log:p", "--save-profile", "daily.bu"}).status,
              0);
    // After the profile is opened to group read, a backup run from it creates its log with the
    // same 0640.
    fs::permissions(Host("daily.bu"), fs::perms(0640));
    ASSERT_EQ(Brevanolith({"-b:daily.bu"}).status, 0);
    EXPECT_EQ(fs::status(Host("daily.bul")).permissions(), fs::perms(0640));
}

} // namespace

namespace {

// Names come from typed arguments, the settings folder's place and the
// volumes a run meets; none of them steers the terminal. Escape and
// bidirectional controls are shown escaped wherever the program prints a
// name: a failed --print-profile, a drive test's report, a settings folder
// that cannot be used, a damaged store that is set aside.
TEST(TerminalTexts, NamesInMessagesCannotSteerTheTerminal) {
    testsupport::ScratchFolder scratch;
    // hostile contains an escape sequence and a bidirectional control between printable text.
    // shown is how each control byte must appear: a backslash, x, and lowercase hex, with the
    // printable bytes left as they are.
    const std::string hostile = "x\x1b[2J\xE2\x80\xAEtxt.exe";
    const std::string shown = "x\\x1b[2J\\xe2\\x80\\xaetxt.exe";
    const std::string home = scratch.Host("home");
    fs::create_directories(home);
    // A regular file given as the home makes the settings folder unusable. The hostile text in its
    // name must come back escaped in the resulting message.
    const std::string unusableHome = scratch.Host("file-" + hostile);
    std::ofstream(unusableHome) << "not a folder";
    const std::string damagedHome = scratch.Host("home-" + hostile);
    fs::create_directories(damagedHome);
    // The settings store is filled with 8192 repeated bytes that are not a valid store, so the
    // program finds it damaged and names its folder.
    std::ofstream(damagedHome + "/registry-user.db", std::ios::binary) << std::string(8192, '\xA5');
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string home;
    };
    std::vector<Case> cases = {
        {"a profile that is not there", {"--print-profile", scratch.Host(hostile + ".bu")}, home},
        {"a settings folder that is a file", {"--print-log", scratch.Host("x.bul")}, unusableHome},
        {"a damaged settings store", {"--print-log", scratch.Host("x.bul")}, damagedHome},
    };
    // The drive test names the volume's mount point.
    const std::string volume = scratch.Host("volume-" + hostile);
    fs::create_directories(volume);
    // Mounting needs privileges. When the mount fails, the drive-test case is simply not added.
    const bool mounted = ::mount("bvtest", volume.c_str(), "tmpfs", 0, "size=1m") == 0;
    if (mounted) {
        cases.push_back({"a volume's mount point", {"--drive-test", volume}, home});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own home, so the settings-folder cases fail before doing any other
        // work.
        const e2e::ProcessResult run = e2e::Run(c.arguments, c.home, scratch.Host());
        const std::string printed = run.out + run.err;
        // Neither the raw escape byte nor the raw bidirectional bytes may reach the output, while
        // the escaped form must appear somewhere in it.
        EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
        EXPECT_EQ(printed.find("\xE2\x80\xAE"), std::string::npos) << printed;
        EXPECT_NE(printed.find(shown), std::string::npos) << printed;
    }
    // MNT_DETACH unmounts lazily, so the mount point is freed even if something still holds it
    // open.
    if (mounted) {
        ::umount2(volume.c_str(), MNT_DETACH);
    }
}

} // namespace
