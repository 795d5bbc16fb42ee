// Runs with the real log: what reaches the log file and the history, and the
// questions that reach whoever owns the run.
#include "engine/engine.h"
#include "engine/run_log.h"
#include "log/history/history.h"
#include "log/log.h"
#include "platform/drives.h"
#include "profile/backup_profile.h"
#include "support/scratch_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers the orphan questions from a list and remembers them; every other
// question (a file system the program does not know, ...) gets OK.
class ScriptedSink : public bvxRunOwner {
public:
    bool CanAsk() const override { return true; }
    // Orphan questions are recorded and answered from the list; any other question gets kAnswerOk
    // and is not recorded. The mutex keeps both lists whole should Ask be called from more than
    // one thread.
    std::uint32_t Ask(bvxQuestion& question) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!question.text.starts_with(u"Delete orphan target file?")) {
            return kAnswerOk;
        }
        asked.push_back(question.text);
        // Without scripted answers every orphan question gets 0.
        if (answers.empty()) {
            return 0;
        }
        const std::uint32_t answer = answers.front();
        // The last answer stays in the list and answers every later question: with {kAnswerYes,
        // kAnswerNo}, three questions get Yes, No, No.
        if (answers.size() > 1) {
            answers.erase(answers.begin());
        }
        return answer;
    }
    std::vector<std::uint32_t> answers;
    std::vector<std::u16string> asked;

private:
    std::mutex mutex_;
};

// Makes the parent folders, then a file of size bytes of 'x', so the byte counters in the status
// are known in advance.
void MakeFile(const std::string& path, std::size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

class EngineLogTest : public ::testing::Test {
protected:
    // Each test gets its own home folder through BREVANOLITH_HOME, an invisible run, a log file
    // run.bul and a target dst in its scratch folder, and no backup items until the test adds
    // them.
    void SetUp() override {
        ::setenv("BREVANOLITH_HOME", home_.Host().c_str(), 1);
        // With no factory the run writes the real log file, which Entries then reads back.
        SetRunLogFactory(nullptr);
        profile_.backupOptions.UIMode = bvxCopyOptions::Invisible;
        profile_.backupOptions.Log = platform::FromHostPath(files_.Host("run.bul"));
        profile_.title = u"log test";
        profile_.setTarget(platform::FromHostPath(files_.Host("dst")));
    }
    void TearDown() override { ::unsetenv("BREVANOLITH_HOME"); }

    // Starts the engine for the profile with sink as owner, null meaning no owner, waits up to 120
    // seconds for its end and returns the final status.
    bvxEngineStatus Run(bvxRunOwner* sink) {
        std::unique_ptr<bvxBrevanolithEngine> engine =
            bvxBrevanolithEngineForCaller::StartEngine(sink, profile_);
        EXPECT_TRUE(engine);
        engine->WaitForEnd(std::chrono::seconds(120));
        return engine->Caller().GetStatus();
    }
    // Every entry of the run's log as ReadNext hands them; an empty list when the log cannot be
    // opened for viewing.
    std::vector<bvxLogEntry> Entries() {
        bvxLog log;
        std::vector<bvxLogEntry> entries;
        if (log.OpenForViewing(profile_.backupOptions.Log) == 0) {
            bvxLogEntry entry;
            while (log.File().ReadNext(entry) == 0) {
                entries.push_back(entry);
            }
        }
        return entries;
    }
    static bool HasMessage(const std::vector<bvxLogEntry>& entries, std::u16string_view start) {
        for (const bvxLogEntry& entry : entries) {
            if (std::u16string_view(entry.message).starts_with(start)) {
                return true;
            }
        }
        return false;
    }

    testsupport::ScratchFolder home_;
    testsupport::ScratchFolder files_;
    bvxBackupProfile profile_;
};

// With no backup items the run fails with exit code 1, yet its log still holds a start, the reason
// and an end, and the history ends with the start and the stop by error.
TEST_F(EngineLogTest, NothingToCopyIsLoggedWithStartAndSummary) {
    bvxEngineStatus status = Run(nullptr);
    EXPECT_EQ(status.exitCode, 1);
    const std::vector<bvxLogEntry> entries = Entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_TRUE(entries.front().message.starts_with(u"Start of Brevanolith"));
    EXPECT_TRUE(HasMessage(entries, u"No source files to copy."));
    EXPECT_TRUE(entries.back().message.starts_with(u"End of Brevanolith."));
    // The failure shows the last message logged before the end.
    EXPECT_EQ(status.errorText, u"No source files to copy.");

    std::vector<bvxMetaLogEntry> history;
    bvxMetaLog::LoadHistory(history);
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2].event, HistoryEventText(kHistoryBackupStarted));
    EXPECT_EQ(history.back().event, HistoryEventText(kHistoryStoppedByError));
}

// f.txt is on both sides, so only o1 (2 bytes) and o2 (3 bytes) are orphans. The answers Yes then
// No delete o1 and keep o2, which the counters show as {1, 2} deleted and {1, 3} skipped.
TEST_F(EngineLogTest, OrphanQuestionsReachTheOwner) {
    MakeFile(files_.Host("src/a/f.txt"), 1);
    MakeFile(files_.Host("dst/a/f.txt"), 1);
    MakeFile(files_.Host("dst/a/o1.txt"), 2);
    MakeFile(files_.Host("dst/a/o2.txt"), 3);
    profile_.backupItems.addChecked(platform::FromHostPath(files_.Host("src/a")), true, true);
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    profile_.backupOptions.WarnBeforeDelete = true;
    ScriptedSink sink;
    sink.answers = {kAnswerYes, kAnswerNo};
    bvxEngineStatus status = Run(&sink);
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(sink.asked.size(), 2u);
    EXPECT_FALSE(fs::exists(files_.Host("dst/a/o1.txt")));
    EXPECT_TRUE(fs::exists(files_.Host("dst/a/o2.txt")));
    EXPECT_EQ(status.deleted, (bvxEngineCounter{1, 2}));
    EXPECT_EQ(status.orphanSkipped, (bvxEngineCounter{1, 3}));
}

// With no owner nobody can be asked, so the orphan of 2 bytes is kept and counted as skipped
// instead of deleted.
TEST_F(EngineLogTest, UnattendedRunsNeverWaitAndKeepOrphansWhenAskingIsOn) {
    MakeFile(files_.Host("src/a/f.txt"), 1);
    MakeFile(files_.Host("dst/a/o1.txt"), 2);
    profile_.backupItems.addChecked(platform::FromHostPath(files_.Host("src/a")), true, true);
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    profile_.backupOptions.WarnBeforeDelete = true;
    bvxEngineStatus status = Run(nullptr);
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(fs::exists(files_.Host("dst/a/o1.txt")));
    EXPECT_EQ(status.orphanSkipped, (bvxEngineCounter{1, 2}));
}

// src/a does not exist: its old backup dst/a stays, while b, which exists, still loses its orphan.
TEST_F(EngineLogTest, MissingSourceIsLoggedAndItsBackupStays) {
    MakeFile(files_.Host("src/b/g.txt"), 1);
    MakeFile(files_.Host("dst/a/f.txt"), 2);
    MakeFile(files_.Host("dst/b/orphan.txt"), 3);
    profile_.backupItems.addChecked(platform::FromHostPath(files_.Host("src/a")), true, true);
    profile_.backupItems.addChecked(platform::FromHostPath(files_.Host("src/b")), true, true);
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    bvxEngineStatus status = Run(nullptr);
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(fs::exists(files_.Host("dst/a/f.txt")));
    EXPECT_FALSE(fs::exists(files_.Host("dst/b/orphan.txt")));
    EXPECT_TRUE(HasMessage(Entries(), u"Couldn't access the source directory object ("));
}

// The sparse file is 1 GiB larger than the free space of the scratch volume, which also holds the
// target, so the space check must ask.
TEST_F(EngineLogTest, TooLittleSpaceIsAskedWithBothSizes) {
    fs::create_directories(files_.Host("src/a"));
    std::error_code error;
    const std::uintmax_t size = fs::space(files_.Host()).available + (std::uintmax_t{1} << 30);
    std::ofstream(files_.Host("src/a/huge.bin")).close();
    fs::resize_file(files_.Host("src/a/huge.bin"), size, error);
    if (error) {
        GTEST_SKIP() << "this file system cannot hold a sparse file larger than its free space";
    }
    profile_.backupItems.addChecked(platform::FromHostPath(files_.Host("src/a")), true, true);
    // Cancels at the space question, which must carry both sizes, and answers OK to anything else.
    struct SpaceSink : bvxRunOwner {
        bool CanAsk() const override { return true; }
        std::uint32_t Ask(bvxQuestion& question) override {
            if (question.text.starts_with(u"There's not enough space")) {
                spaceQuestion = question.text;
                return kAnswerCancelCopy;
            }
            return kAnswerOk;
        }
        std::u16string spaceQuestion;
    } sink;
    bvxEngineStatus status = Run(&sink);
    // 1223 is the exit code of the run cancelled at that question.
    EXPECT_EQ(status.exitCode, 1223);
    EXPECT_NE(sink.spaceQuestion.find(u"Space needed: "), std::u16string::npos);
    EXPECT_NE(sink.spaceQuestion.find(u"Space available: "), std::u16string::npos);
}

} // namespace
