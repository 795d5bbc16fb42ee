// Runs against the shares of a real Samba server on 127.0.0.1, as a user
// starts them: a backup into a share that nobody mounted beforehand and its
// restore, and the log-in to a protected share on a terminal and without one.
#include "app/e2e_support.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "support/other_user.h"
#include "support/samba_server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <stdlib.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Step;

// The program is given each target in its own UNC form. The test reads the same folders on the
// host through server_.ShareFolder plus "/backup". The priv share is the one that asks for a
// log-in in the tests below.
constexpr const char* kDataBackup = "\\\\127.0.0.1\\data\\backup";
constexpr const char* kPrivBackup = "\\\\127.0.0.1\\priv\\backup";

// Counts matches that do not overlap, because each search resumes after the end of the last match.
// For example, Count("aaaa", "aa") is 2, not 3. It is used to count log-in prompts in a
// transcript.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Each test gets a Samba server on the loopback address, a scratch folder and a five-file source
// tree. SetUp saves the environment variables it or a test may change, and TearDown puts them
// back.
class NetworkShareRun : public ::testing::Test {
protected:
    void SetUp() override {
        // server_ is built before SetUp runs, so a server that could not start skips the test body
        // here instead of failing it.
        if (!server_.Problem().empty()) {
            GTEST_SKIP() << server_.Problem();
        }
        // The run's SMB lookups stay on the loopback address, and its private
        // runtime folder is one this test looks into.
        savedHome_ = Environment("HOME");
        savedRuntime_ = Environment("XDG_RUNTIME_DIR");
        savedTemporary_ = Environment("TMPDIR");
        testsupport::UseLoopbackSmbClient();
        // The runtime folder is made private (0700) and handed to the run as XDG_RUNTIME_DIR.
        // ExpectNoMountLeft then looks in its brevanolith subfolder for mount folders.
        fs::create_directory(scratch_.Host("runtime"));
        ::chmod(scratch_.Host("runtime").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", scratch_.Host("runtime").c_str(), 1);
        fs::create_directories(Home());
        // The sizes add up to 1048576 + 5000 + 0 + 19 + 4 = 1053599 bytes in five files. These are
        // the figures the second backup's log must report as matching.
        WriteFile(Source() + "/a/big.bin", Pattern(1 << 20));
        WriteFile(Source() + "/a/b/mid", Pattern(5000));
        WriteFile(Source() + "/a/b/empty", "");
        WriteFile(Source() + "/with space/f one.txt", "a name with a space");
        WriteFile(Source() + "/deep/x/y/z.txt", "deep");
    }
    void TearDown() override {
        Restore("HOME", savedHome_);
        Restore("XDG_RUNTIME_DIR", savedRuntime_);
        Restore("TMPDIR", savedTemporary_);
    }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Source() const { return scratch_.Host("data"); }
    // Turns a host folder into the program's own path form in UTF-8. The appended "\*.*" selects
    // all of the folder's contents as a source.
    std::string AllOf(const std::string& hostFolder) const {
        return platform::TextToUtf8(platform::FromHostPath(hostFolder)) + "\\*.*";
    }

    // Parent folders are created first, so deeply nested paths such as deep/x/y/z.txt can be
    // written in one call.
    static void WriteFile(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // Bytes that differ from one position to the next, so that a block
    // written at the wrong place shows.
    static std::string Pattern(std::size_t size) {
        // The fixed seed gives the same bytes on every call, so the digests of a source and its
        // copy can be compared.
        std::string bytes(size, '\0');
        std::uint32_t state = 12345;
        for (char& byte : bytes) {
            // This is a linear congruential step that wraps modulo 2^32. Only the top eight bits
            // are kept, because the low bits of such a generator repeat with short periods.
            state = state * 1103515245u + 12345u;
            byte = static_cast<char>(state >> 24);
        }
        return bytes;
    }

    e2e::ProcessResult Brevanolith(const std::vector<std::string>& arguments) {
        return e2e::Run(arguments, Home(), scratch_.Host());
    }
    // Reads a log through the program's own --print-log. A failed print is recorded but does not
    // stop the test.
    std::string PrintedLog(const std::string& log) {
        const e2e::ProcessResult printed = Brevanolith({"--print-log", log});
        EXPECT_EQ(printed.status, 0) << printed.err;
        return printed.out;
    }

    // std::hash of the contents stands in for the bytes. The defaulted == lets whole trees be
    // compared with EXPECT_EQ, and operator<< prints a file's facts when a comparison fails.
    struct FileFacts {
        std::size_t size = 0;
        std::size_t digest = 0;
        std::int64_t time = 0; // nanoseconds since 1970
        bool operator==(const FileFacts&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& out, const FileFacts& facts) {
        return out << facts.size << " bytes, digest " << facts.digest << ", time " << facts.time;
    }
    // Every regular file below folder by its path relative to folder.
    static std::map<std::string, FileFacts> TreeOf(const std::string& folder) {
        // Keys are paths relative to the folder, so a source tree and its copy on the share line
        // up. Only regular files that stat can read are recorded, so empty folders never appear in
        // the map.
        std::map<std::string, FileFacts> tree;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            struct stat st {};
            if (entry.is_regular_file() && ::stat(entry.path().c_str(), &st) == 0) {
                const std::string contents = testsupport::ReadHostFile(entry.path().string());
                // The modification time is taken to the nanosecond from st_mtim, so a copy
                // truncated to whole seconds shows as a difference.
                tree[fs::relative(entry.path(), folder).string()] = {
                    contents.size(), std::hash<std::string>()(contents),
                    st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
            }
        }
        return tree;
    }

    // Whether any file the run could have written, below the test's folders,
    // its home and its runtime folder, holds the text.
    bool AnyFileHolds(const std::string& text) const {
        // HOME is read at call time, after SetUp and the tests have changed the environment.
        // Errors from unreadable entries are ignored so the walk goes on. The first file that
        // holds the text is reported as a failure, naming its path, and the search stops there.
        for (const std::string& folder : {scratch_.Host(), std::string(::getenv("HOME"))}) {
            std::error_code ignored;
            for (auto it = fs::recursive_directory_iterator(folder, ignored);
                 it != fs::recursive_directory_iterator(); it.increment(ignored)) {
                if (it->is_regular_file(ignored) &&
                    testsupport::ReadHostFile(it->path().string()).find(text) !=
                        std::string::npos) {
                    ADD_FAILURE() << it->path();
                    return true;
                }
            }
        }
        return false;
    }

    // Nothing of the run's own mounts stays behind it.
    void ExpectNoMountLeft(const std::string& runtime = {}) const {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(
                 runtime.empty() ? scratch_.Host("runtime") + "/brevanolith" : runtime, ignored)) {
            if (entry.path().filename().string().starts_with("net-")) {
                ADD_FAILURE() << "left behind: " << entry.path();
            }
        }
        std::string host;
        // A nonzero result means the share is not mounted, the same condition the first test
        // asserts before its run.
        EXPECT_NE(platform::MapPath(u"\\\\127.0.0.1\\data", host), 0u);
    }

    testsupport::SambaServer server_;
    testsupport::ScratchFolder scratch_;

private:
    // Returns nullopt when the variable is unset, so an unset variable is not confused with an
    // empty one.
    static std::optional<std::string> Environment(const char* name) {
        const char* value = ::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::optional<std::string> savedHome_;
    std::optional<std::string> savedRuntime_;
    std::optional<std::string> savedTemporary_;
};

TEST_F(NetworkShareRun, BacksUpIntoAShareNobodyMountedAndRestoresIntoAnEmptyFolder) {
    std::string host;
    // The share must not be mounted before the run, so the run itself has to connect it.
    ASSERT_NE(platform::MapPath(u"\\\\127.0.0.1\\data", host), 0u) << "mounted beforehand";
    bvxBackupProfile profile;
    profile.newDocument();
    profile.backupItems.addChecked(platform::FromHostPath(Source()), true, true);
    profile.restoreItems.addChecked(platform::FromHostPath(Source()), true, true);
    profile.setTarget(platform::Utf8ToText(kDataBackup));
    const std::string profilePath = scratch_.Host("share.bu");
    ASSERT_EQ(profile.saveProfileFile(platform::FromHostPath(profilePath)).result, kProfileOk);
    // No -logname is passed to these runs. The test expects the log at share.bul, beside the
    // profile share.bu.
    const std::string log = scratch_.Host("share.bul");

    e2e::ProcessResult run = Brevanolith({"-b:" + profilePath, "-run:min"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto original = TreeOf(Source());
    ASSERT_EQ(original.size(), 5u);
    // Copies on the share carry the times of their originals in the share's
    // two-second steps.
    const auto copies = TreeOf(server_.ShareFolder("data") + "/backup/data");
    ASSERT_EQ(copies.size(), original.size());
    for (const auto& [name, copy] : copies) {
        ASSERT_EQ(original.count(name), 1u) << name;
        const FileFacts& source = original.at(name);
        EXPECT_EQ(copy.size, source.size) << name;
        EXPECT_EQ(copy.digest, source.digest) << name;
        // The three checks together mean the copy's time is the source's time rounded down to a
        // 2-second step. For example, a source at 7.3 s gives a copy at 6 s.
        EXPECT_LE(copy.time, source.time) << name;
        EXPECT_LT(source.time - copy.time, 2'000'000'000) << name;
        EXPECT_EQ(copy.time % 2'000'000'000, 0) << name;
    }
    ExpectNoMountLeft();

    // With nothing changed since the first run, the second run must match all five files and copy
    // nothing.
    run = Brevanolith({"-b:" + profilePath, "-run:min"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string printed = PrintedLog(log);
    EXPECT_NE(printed.find("Matching files: 5 for 1053599 bytes."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Total files actually copied: 0 for 0 bytes."), std::string::npos)
        << printed;

    // The source is moved aside and replaced by an empty folder, so every restored file has to
    // come from the share.
    fs::rename(Source(), scratch_.Host("original"));
    fs::create_directory(Source());
    run = Brevanolith({"-r:" + profilePath, "-run:min"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The restored files are their copies, times and all.
    EXPECT_EQ(TreeOf(Source()), copies);
    EXPECT_TRUE(fs::is_directory(Source() + "/a/b"));
    ExpectNoMountLeft();
}

TEST_F(NetworkShareRun, AProtectedShareAsksOnTheTerminalAndAgainAfterAWrongPassword) {
    const std::string password = testsupport::SambaServer::kPassword;
    const Step user{"User (empty to cancel): ", testsupport::SambaServer::kUser};
    const Step wrong{"Password: ", "not the password", true};
    const Step right{"Password: ", password, true};
    // A share the run writes to offers Retry and Cancel, one it reads from
    // Skip as well.
    const Step retryTarget{"Answer (1-3): ", "r"};
    const Step retrySource{"Answer (1-5): ", "r"};
    // A source with sparse files has a feature the share lacks: the run warns.
    const Step acceptWarning{"Answer (1-2): ", "1"};
    // onShare shows that a backup reached the priv share, and fromShareCopy shows that a read from
    // it arrived in the host folder. Each case checks one of them.
    const std::string toShare = std::string("-d:") + kPrivBackup;
    const std::string fromShare = "-s:\\\\127.0.0.1\\priv\\in\\*.*";
    const std::string intoFolder =
        "-d:" + platform::TextToUtf8(platform::FromHostPath(scratch_.Host("from-share")));
    const std::string onShare = server_.ShareFolder("priv") + "/backup/data/a/b/mid";
    const std::string fromShareCopy = scratch_.Host("from-share") + "/in/deep/x.txt";
    // The file is written straight into the share's host folder, so the run has something to read
    // once it logs in.
    WriteFile(server_.ShareFolder("priv") + "/in/deep/x.txt", "on the share");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<Step> steps;
        int status;
        std::size_t logins; // prompts shown
        std::string copy;   // a file the run copies when the share is reached
        bool copied;
    };
    // The steps answer the prompts in order. logins counts the log-in prompts shown, one more for
    // each retry after a refused password.
    const Case cases[] = {
        // The refused password is an error in the log: finished with errors.
        {"to the share: wrong, then right",
         {"-s:" + AllOf(Source()), toShare},
         {user, wrong, retryTarget, user, right, acceptWarning},
         11,
         2,
         onShare,
         true},
        // After a cancelled log-in the share cannot be checked: the user stops the run.
        {"to the share: cancelled",
         {"-s:" + AllOf(Source()), toShare},
         {{"User (empty to cancel): ", ""}, {"Answer (1-2): ", "2"}},
         3,
         1,
         onShare,
         false},
        // The share logged in to at the second attempt is read in full.
        {"from the share: wrong, then right",
         {fromShare, intoFolder},
         {user, wrong, retrySource, user, right},
         11,
         2,
         fromShareCopy,
         true},
        // A share skipped is never a quiet empty run.
        {"from the share: wrong, then skipped",
         {fromShare, intoFolder},
         {user, wrong, {"Answer (1-5): ", "s"}, {"Answer (1-4): ", "s"}, {"Answer (1-1): ", "1"}},
         1,
         1,
         fromShareCopy,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The results of the previous case are cleared, so c.copied judges only this case.
        fs::remove_all(server_.ShareFolder("priv") + "/backup");
        fs::remove_all(scratch_.Host("from-share"));
        e2e::Terminal terminal;
        ASSERT_FALSE(terminal.FarEnd().empty());
        e2e::Launch launch;
        launch.terminal = terminal.FarEnd();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-run:min", "-logname:" + scratch_.Host("priv.bul")});
        e2e::Process process(arguments, Home(), scratch_.Host(), launch);
        bool timedOut = false;
        const std::string transcript = terminal.Converse(process, c.steps, 120s, timedOut);
        const e2e::ProcessResult run = process.Wait();
        ASSERT_FALSE(timedOut) << transcript;
        EXPECT_EQ(run.status, c.status) << transcript;
        // Counts the log-in prompts in the transcript; their number must equal the case's logins.
        EXPECT_EQ(Count(transcript, "Please log in to the network folder \\\\127.0.0.1\\priv"),
                  c.logins)
            << transcript;
        // The password must not appear anywhere in the transcript, neither echoed by the terminal
        // nor printed by the run.
        EXPECT_EQ(transcript.find(password), std::string::npos) << "echoed: " << transcript;
        // A case counts as refused if any of its steps typed the wrong password. Only refused
        // cases must show the 1326 reason.
        const bool refused = std::any_of(c.steps.begin(), c.steps.end(), [&](const Step& step) {
            return step.typed == wrong.typed;
        });
        if (refused) {
            EXPECT_NE(transcript.find("Reason (1326): The user name or password is incorrect."),
                      std::string::npos)
                << transcript;
        }
        EXPECT_EQ(fs::exists(c.copy), c.copied) << transcript;
        ExpectNoMountLeft();
    }
    // Checked once after all cases: no file the runs could have written under the scratch folder
    // or HOME may hold the password.
    EXPECT_FALSE(AnyFileHolds(password));
}

TEST_F(NetworkShareRun, TextsNameAShareTheRunConnectedByItsNameNeverByItsMountFolder) {
    // None of the run's texts may name the runtime folder or a "net-" mount folder. They must name
    // the share in UNC form instead.
    const std::string runtime = scratch_.Host("runtime");
    const std::string share = "\\\\127.0.0.1\\data";
    const std::string log = scratch_.Host("named.bul");
    // A backup to the share's root on a terminal: its warning about the
    // share's features, its questions, its progress and its log.
    e2e::Terminal terminal;
    ASSERT_FALSE(terminal.FarEnd().empty());
    e2e::Launch launch;
    launch.terminal = terminal.FarEnd();
    e2e::Process process({"-s:" + AllOf(Source()), "-d:" + share, "-run:min", "-logname:" + log},
                         Home(), scratch_.Host(), launch);
    bool timedOut = false;
    const std::string transcript =
        terminal.Converse(process, {{"Answer (1-2): ", "1"}}, 120s, timedOut);
    const e2e::ProcessResult run = process.Wait();
    ASSERT_FALSE(timedOut) << transcript;
    ASSERT_EQ(run.status, 0) << transcript;
    // The target is the share's root, so the source folder "data" lands directly in it.
    ASSERT_TRUE(fs::exists(server_.ShareFolder("data") + "/data/a/b/mid")) << transcript;
    EXPECT_NE(transcript.find("Target: " + share + "\\"), std::string::npos) << transcript;
    // The reports of the same backup, on standard output and in the log.
    const e2e::ProcessResult compared = Brevanolith(
        {"-s:" + AllOf(Source()), "-d:" + share, "-report:compare,text", "-reportname:CON"});
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    const e2e::ProcessResult logged = Brevanolith(
        {"-s:" + AllOf(Source()), "-d:" + share, "-report:compare,log", "-logname:" + log});
    EXPECT_EQ(logged.status, 0) << logged.out << logged.err;
    const std::string printed = PrintedLog(log);
    EXPECT_NE(printed.find(share + "\\data\\a\\b\\mid"), std::string::npos) << printed;
    for (const std::string& text :
         {transcript, compared.out, compared.err, logged.out, logged.err, printed}) {
        EXPECT_EQ(text.find(runtime), std::string::npos) << text;
        EXPECT_EQ(text.find("net-"), std::string::npos) << text;
    }
    ExpectNoMountLeft();
}

TEST_F(NetworkShareRun, AMountFolderAnotherUserMadeFirstIsNamedAndNeverTakenForAWrongPassword) {
    if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // A run with no runtime folder of its own (cron, su), whose temporary
    // folder is shared with the other user as /tmp is.
    const std::string temporary = scratch_.Host("tmp");
    // The scratch root is opened to 0755 so the other user can reach the temporary folder, which
    // is world-writable and sticky (01777) like /tmp. With XDG_RUNTIME_DIR unset, the run has only
    // TMPDIR to put its mount folder in.
    fs::create_directory(temporary);
    ::chmod(scratch_.Host().c_str(), 0755);
    ::chmod(temporary.c_str(), 01777);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temporary.c_str(), 1);
    // This is the folder the run later creates for itself in TMPDIR, named with the caller's
    // effective uid. The other user creates it first, with mode 777.
    const std::string squatted = temporary + "/brevanolith-" + std::to_string(::geteuid());
    ASSERT_TRUE(testsupport::RunAsOtherUser("mkdir -m 777 '" + squatted + "'"));

    const std::string log = scratch_.Host("squatted.bul");
    const std::vector<std::string> backup = {
        "-s:" + AllOf(Source()), std::string("-d:") + kDataBackup, "-run:min", "-logname:" + log};
    e2e::ProcessResult run = Brevanolith(backup);
    EXPECT_NE(run.status, 0) << run.out << run.err;
    const std::string printed = PrintedLog(log);
    EXPECT_NE(printed.find("The share \\\\127.0.0.1\\data cannot be connected: there is no private "
                           "folder to mount it in. \"" +
                           squatted + "\" belongs to another user (uid 65534)."),
              std::string::npos)
        << printed;
    // The folder's wrong owner must not be reported as a refused log-in, and no user name or
    // password may be asked for.
    EXPECT_EQ(printed.find("Access is denied"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Asked user for user name and password"), std::string::npos) << printed;
    // The folder stays empty and the share gets no backup folder, so nothing was mounted or
    // written.
    EXPECT_TRUE(fs::is_empty(squatted));
    EXPECT_FALSE(fs::exists(server_.ShareFolder("data") + "/backup"));

    // Once the folder is the run's own, the share is mounted inside it.
    ASSERT_TRUE(testsupport::RunAsOtherUser("rmdir '" + squatted + "'"));
    run = Brevanolith(backup);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(server_.ShareFolder("data") + "/backup/data/a/b/mid"));
    struct stat st {};
    // lstat checks the entry itself rather than anything it might point to. The entry must belong
    // to the caller, and its mode, with the special bits masked off by 07777, must be exactly
    // 0700.
    ASSERT_EQ(::lstat(squatted.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // This run's mount folder lives under the folder in TMPDIR, not under the runtime folder, so
    // that is where the check looks.
    ExpectNoMountLeft(squatted);
}

TEST_F(NetworkShareRun, AnUnattendedRunLogsTheRefusedLogInAndEnds) {
    // Input that is no terminal, and a run that shows nothing at all.
    for (const char* mode : {"-run:min", "-run:invisible"}) {
        SCOPED_TRACE(mode);
        const std::string log = scratch_.Host("unattended.bul");
        // The old log is removed, so the printed log holds only this mode's run.
        fs::remove(log);
        e2e::Process process(
            {"-s:" + AllOf(Source()), std::string("-d:") + kPrivBackup, mode, "-logname:" + log},
            Home(), scratch_.Host());
        // A run that waited for input it cannot get would hit the 60-second limit instead of
        // ending on its own.
        const e2e::ProcessResult run = process.Wait(60s);
        ASSERT_FALSE(run.timedOut);
        // The target cannot be used: nothing to copy.
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const std::string printed = PrintedLog(log);
        EXPECT_NE(printed.find("While logging in to a network resource this directory could not "
                               "be accessed.  Reason (5): Access is denied."),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("No files to copy."), std::string::npos) << printed;
        // Nothing reached the protected share.
        EXPECT_FALSE(fs::exists(server_.ShareFolder("priv") + "/backup"));
    }
}

} // namespace
