// The index of a backup's copies as runs of the program keep it, and its
// scrub (--scrub), read back as a user would: through the index file, the
// log and the exit status.
#include "app/application.h"
#include "app/e2e_support.h"
#include "engine/content_index_recorder.h"
#include "platform/content_index.h"
#include "platform/drives.h"
#include "platform/text.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::ContentIndex;

class EndToEndContentIndex : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Home());
        fs::create_directories(Source());
    }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Source() const { return scratch_.Host("data"); }
    std::string Backup() const { return scratch_.Host("backup"); }
    std::string Log() const { return scratch_.Host("run.bul"); }
    // The backup's copy of a source file, with the folder's contents
    // straight in the target (-name:r), beside the index.
    std::string Copy(const std::string& name) const { return Backup() + "/" + name; }

    static void WriteFile(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    e2e::ProcessResult Brevanolith(std::vector<std::string> arguments) {
        arguments.push_back("-logname:" + Log());
        return e2e::Run(arguments, Home(), scratch_.Host());
    }
    std::vector<std::string> BackupArguments() const {
        return {"-s:" + platform::TextToUtf8(platform::FromHostPath(Source())) + "\\*.*",
                "-d:" + Backup(), "-name:r", "-run:console"};
    }
    e2e::ProcessResult BackUp(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = BackupArguments();
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Brevanolith(arguments);
    }
    e2e::ProcessResult Scrub(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"--scrub", Backup(), "-run:console"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Brevanolith(arguments);
    }
    // One line of a scrub's summary, as it ends the terminal's output.
    static std::string SummaryLine(const std::string& out, const std::string& what) {
        const std::size_t at = out.find("\t" + what + ": ");
        return at == std::string::npos ? std::string()
                                       : out.substr(at + 1, out.find('\n', at) - at - 1);
    }
    // Changes a file's contents as a failing disk would: one bit, with its
    // size and times left as they were.
    static void FlipABit(const std::string& path, std::size_t offset) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        const char byte = static_cast<char>(file.get() ^ 0x10);
        file.seekp(static_cast<std::streamoff>(offset));
        file.put(byte);
        file.close();
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::string PrintedLog() {
        const e2e::ProcessResult printed =
            e2e::Run({"--print-log", Log()}, Home(), scratch_.Host());
        EXPECT_EQ(printed.status, 0) << printed.err;
        return printed.out;
    }

    // The index as it is on disk, by path.
    std::map<std::string, ContentIndex::Entry> Index() const {
        std::map<std::string, ContentIndex::Entry> entries;
        std::unique_ptr<ContentIndex> index;
        EXPECT_EQ(ContentIndex::Open(platform::FromHostPath(Backup()),
                                     ContentIndex::Creation::ExistingOnly, index),
                  0u);
        if (index) {
            EXPECT_EQ(index->Check(), 0u);
            index->ForEach([&](std::int64_t, const ContentIndex::Entry& entry) {
                entries[entry.path] = entry;
                return true;
            });
        }
        return entries;
    }
    // Whether the entry says what the copy holds now, and when it was written.
    static ::testing::AssertionResult Describes(const ContentIndex::Entry& entry,
                                                const std::string& copy) {
        const std::string data = testsupport::ReadHostFile(copy);
        struct stat st {};
        ::stat(copy.c_str(), &st);
        if (entry.hash != platform::HashOf(data.data(), data.size()) ||
            entry.size != static_cast<std::int64_t>(data.size()) ||
            entry.time != platform::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)) {
            return ::testing::AssertionFailure() << entry.path << " does not describe " << copy;
        }
        return ::testing::AssertionSuccess();
    }

    testsupport::ScratchFolder scratch_;
};

// Every file a backup writes is in the index with the hash of what it holds,
// whichever thread copied it; an updated file gets its new hash, a deleted
// one leaves, a matching one keeps its entry; the index itself is never
// copied, taken for an orphan or logged, even where it lies among the
// copies; and a run told to keep no hashes changes none.
TEST_F(EndToEndContentIndex, BackupsKeepTheIndexOfWhatTheyWrote) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("many/f" + std::to_string(i));
        WriteFile(Source() + "/" + names.back(), std::string(i, static_cast<char>('a' + i % 26)));
    }
    names.push_back("big.bin");
    WriteFile(Source() + "/big.bin", std::string(5 << 20, 'x') + "end");
    names.push_back(std::string("odd \"name\" \xff"));
    WriteFile(Source() + "/" + names.back(), "odd");

    e2e::ProcessResult run = BackUp();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::map<std::string, ContentIndex::Entry> index = Index();
    ASSERT_EQ(index.size(), names.size());
    for (const std::string& name : names) {
        ASSERT_TRUE(index.count(name)) << name;
        EXPECT_TRUE(Describes(index[name], Copy(name)));
    }
    struct stat st {};
    ASSERT_EQ(::stat((Backup() + "/.brevanolith-index.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    WriteFile(Source() + "/many/f1", "changed");
    fs::remove(Source() + "/many/f2");
    run = BackUp({"-delete:minor"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::map<std::string, ContentIndex::Entry> after = Index();
    EXPECT_EQ(after.size(), names.size() - 1);
    EXPECT_EQ(after.count("many/f2"), 0u);
    EXPECT_TRUE(Describes(after.at("many/f1"), Copy("many/f1")));
    EXPECT_EQ(after.at("big.bin").time, index.at("big.bin").time);
    EXPECT_TRUE(fs::exists(Backup() + "/.brevanolith-index.db"));
    EXPECT_EQ(PrintedLog().find("brevanolith-index"), std::string::npos);

    WriteFile(Source() + "/many/f3", "changed without a hash");
    run = BackUp({"-ops:-k"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Copy("many/f3")), "changed without a hash");
    EXPECT_EQ(Index().at("many/f3").hash, after.at("many/f3").hash);
}

// A run killed in the middle of a batch leaves the index as its last commit
// left it: the next run opens it, and brings it up to date.
TEST_F(EndToEndContentIndex, ARunKilledInTheMiddleOfABatchLeavesAnIndexTheNextRunTakes) {
    for (int i = 0; i < 40; ++i) {
        WriteFile(Source() + "/f" + std::to_string(i), "file " + std::to_string(i));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::setenv("BREVANOLITH_HOME", Home().c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // Two batches of five committed, and the third one half written.
        bvxContentIndexRecorder::batchChanges = 5;
        static int batches = 0;
        bvxContentIndexRecorder::afterChange = [](std::int64_t pending) {
            batches += pending == 1 ? 1 : 0;
            if (batches == 3 && pending == 3) {
                ::kill(::getpid(), SIGKILL);
            }
        };
        std::vector<std::string> arguments = BackupArguments();
        arguments.insert(arguments.begin(), "brevanolith");
        arguments.push_back("-logname:" + Log());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        bvMain(static_cast<int>(argv.size() - 1), argv.data());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(fs::exists(Backup() + "/.brevanolith-index.db-journal"));

    EXPECT_EQ(Index().size(), 10u);
    // A file added since: the next run has at least one copy to record.
    WriteFile(Source() + "/f40", "file 40");
    e2e::ProcessResult run = BackUp();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The files of the lost batch were complete, and so may be files copied
    // ahead of them on other threads: the next run finds them matching, and
    // they wait for a scrub to get their hashes. The rest it copies.
    const std::map<std::string, ContentIndex::Entry> index = Index();
    EXPECT_GE(index.size(), 11u);
    EXPECT_LE(index.size(), 38u);
    for (const auto& [name, entry] : index) {
        EXPECT_TRUE(Describes(entry, Copy(name)));
    }
    EXPECT_FALSE(fs::exists(Backup() + "/.brevanolith-index.db-journal"));

    run = Scrub();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::size_t whole = index.size();
    EXPECT_EQ(SummaryLine(run.out, "Whole files"), "Whole files: " + std::to_string(whole) + ".")
        << run.out;
    EXPECT_EQ(SummaryLine(run.out, "Files whose hash was recorded now"),
              "Files whose hash was recorded now: " + std::to_string(41 - whole) + ".")
        << run.out;
    EXPECT_EQ(Index().size(), 41u);
}

// A bit flipped on the backup's disk, size and time kept: the scrub finds
// the file damaged (and a backup alone does not see it); after --repair the
// next backup copies it again, and the scrub after that finds it whole.
TEST_F(EndToEndContentIndex, AFlippedBitIsFoundAndRecopiedAfterARepair) {
    const std::string data = std::string(3 << 20, 'd') + "the end";
    WriteFile(Source() + "/deep/big.bin", data);
    WriteFile(Source() + "/small.txt", "small");
    ASSERT_EQ(BackUp().status, 0);
    FlipABit(Copy("deep/big.bin"), 2 << 20);

    e2e::ProcessResult run = Scrub();
    EXPECT_EQ(run.status, 13) << run.out << run.err;
    EXPECT_EQ(SummaryLine(run.out, "Damaged files"), "Damaged files: 1.") << run.out;
    EXPECT_EQ(SummaryLine(run.out, "Whole files"), "Whole files: 1.") << run.out;
    EXPECT_NE(run.err.find("The backup file is damaged"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Copy("deep/big.bin")), std::string::npos) << run.err;
    EXPECT_NE(PrintedLog().find("The backup file is damaged"), std::string::npos);

    ASSERT_EQ(BackUp().status, 0);
    EXPECT_NE(testsupport::ReadHostFile(Copy("deep/big.bin")), data);

    run = Scrub({"--repair"});
    EXPECT_EQ(run.status, 13) << run.out << run.err;
    EXPECT_EQ(SummaryLine(run.out, "Damaged files marked for the next backup"),
              "Damaged files marked for the next backup: 1.")
        << run.out;
    // Marked, not yet copied again: still damaged.
    EXPECT_EQ(Scrub().status, 13);

    ASSERT_EQ(BackUp().status, 0);
    EXPECT_EQ(testsupport::ReadHostFile(Copy("deep/big.bin")), data);
    run = Scrub();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(SummaryLine(run.out, "Whole files"), "Whole files: 2.") << run.out;
}

// A file changed on the backup gets a new time: it was changed outside the
// program, not damaged. A file gone from the backup is missing, one put
// there gets its hash. None of them is marked by a repair.
TEST_F(EndToEndContentIndex, EditedMissingAndNewFilesAreToldApart) {
    WriteFile(Source() + "/edited.txt", "as copied");
    WriteFile(Source() + "/gone.txt", "soon gone");
    WriteFile(Source() + "/kept.txt", "kept");
    ASSERT_EQ(BackUp().status, 0);
    WriteFile(Copy("edited.txt"), "as copied, and edited by hand");
    fs::remove(Copy("gone.txt"));
    WriteFile(Copy("put there.txt"), "by someone");

    const e2e::ProcessResult run = Scrub({"--repair"});
    EXPECT_EQ(run.status, 13) << run.out << run.err;
    for (const char* line :
         {"Whole files: 1.", "Damaged files: 0.", "Files changed outside the program: 1.",
          "Missing files: 1.", "Files whose hash was recorded now: 1.",
          "Damaged files marked for the next backup: 0."}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    const std::string log = PrintedLog();
    const std::size_t edited = log.find("changed outside the program: its size or time");
    ASSERT_NE(edited, std::string::npos) << log;
    EXPECT_NE(log.find(Copy("edited.txt"), edited), std::string::npos) << log;
    EXPECT_NE(log.find("The backup file is missing."), std::string::npos) << log;
    EXPECT_NE(log.find(Copy("gone.txt")), std::string::npos) << log;
    EXPECT_EQ(testsupport::ReadHostFile(Copy("edited.txt")), "as copied, and edited by hand");
    EXPECT_TRUE(Describes(Index().at("put there.txt"), Copy("put there.txt")));
}

// A backup made before the index was kept has none: the scrub reads it
// without a single error, records every hash, and the scrub after it finds
// every file whole.
TEST_F(EndToEndContentIndex, ABackupWithoutAnIndexGetsOneFromItsFirstScrub) {
    for (int i = 0; i < 20; ++i) {
        WriteFile(Source() + "/f" + std::to_string(i), std::string(1000 * i, 'x'));
    }
    ASSERT_EQ(BackUp({"-ops:-k"}).status, 0);
    ASSERT_FALSE(fs::exists(Backup() + "/.brevanolith-index.db"));

    e2e::ProcessResult run = Scrub();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(SummaryLine(run.out, "Files whose hash was recorded now"),
              "Files whose hash was recorded now: 20.")
        << run.out;
    const std::map<std::string, ContentIndex::Entry> index = Index();
    ASSERT_EQ(index.size(), 20u);
    for (const auto& [name, entry] : index) {
        EXPECT_TRUE(Describes(entry, Copy(name)));
    }
    run = Scrub();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(SummaryLine(run.out, "Whole files"), "Whole files: 20.") << run.out;
}

} // namespace
