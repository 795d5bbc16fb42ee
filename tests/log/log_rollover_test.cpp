#include "log/log.h"
#include "log_test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class QuietRun : public bvxLogRun {
public:
    bvxBackupProfile& Profile() override { return profile; }
    bvxQuestionSink* QuestionSink() override { return nullptr; }
    void PauseCopyTimer() override {}
    void StartCopyTimer() override {}
    bool IsStopping() override { return stopping; }
    void Finish(platform::ErrorCode code) override {
        exitCode = code;
        stopping = true;
    }
    bvxWarningSuppression& WarningSuppression() override { return suppression; }

    bvxBackupProfile profile;
    bool stopping = false;
    platform::ErrorCode exitCode = 0;
    bvxWarningSuppression suppression;
};

class LogRolloverTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("BREVANOLITH_HOME", folder_.Host("home").c_str(), 1); }
    void TearDown() override {
        log_.Close();
        ::unsetenv("BREVANOLITH_HOME");
    }
    TemporaryFolder folder_;
    QuietRun run_;
    bvxLog log_;
};

} // namespace

// The millionth record moves the log on to daily[N].bul, the first free
// number: the old file ends with the notice, the new one starts with where
// it came from.
TEST_F(LogRolloverTest, AMillionRecordsContinueInTheNextFreeNumberedFile) {
    const std::u16string path = folder_.Path("daily.bul");
    { std::ofstream(folder_.Host("daily[1].bul")) << "taken"; }
    ASSERT_EQ(log_.OpenForRun(run_, path), 0u);
    for (std::uint32_t i = 1; i < bvxLog::kRolloverRecords; ++i) {
        log_.LogEvent(kLevelInformation, kTypeInformation, 0, true, u"entry");
    }
    EXPECT_EQ(log_.LogFilePath(), path);
    log_.LogEvent(kLevelInformation, kTypeInformation, 0, true, u"last");
    const std::u16string next = folder_.Path("daily[2].bul");
    EXPECT_EQ(log_.LogFilePath(), next);
    log_.LogEvent(kLevelInformation, kTypeInformation, 0, true, u"after");
    log_.Close();

    const std::vector<bvxLogEntry> first = ReadLogEntries(path);
    ASSERT_EQ(first.size(), bvxLog::kRolloverRecords + 1);
    EXPECT_EQ(first[first.size() - 2].message, u"last");
    EXPECT_NE(first.back().message.find(u"daily[2].bul"), std::u16string::npos);
    EXPECT_NE(first.back().message.find(u"1000000"), std::u16string::npos);
    const std::vector<bvxLogEntry> second = ReadLogEntries(next);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0].message.find(u"daily.bul"), std::u16string::npos);
    EXPECT_EQ(second[1].message, u"after");
    EXPECT_EQ(run_.exitCode, 0u);
}

// While suspended the file is free for others and events wait in memory;
// they reach the file at Resume, in order, with times that keep rising.
TEST_F(LogRolloverTest, SuspendedEventsReachTheFileAtResume) {
    const std::u16string path = folder_.Path("run.bul");
    ASSERT_EQ(log_.OpenForRun(run_, path), 0u);
    log_.LogEvent(kLevelInformation, kTypeInformation, 0, true, u"before");
    log_.Suspend();
    EXPECT_TRUE(log_.IsSuspended());
    EXPECT_FALSE(log_.File().IsOpen());
    EXPECT_EQ(log_.LogFilePath(), path);
    // The closed file holds everything logged so far and can be read.
    EXPECT_EQ(ReadLogEntries(path).size(), 1u);
    EXPECT_EQ(log_.LogEvent(kLevelWarning, kTypeWarning, 0, true, u"held 1"), 0u);
    log_.LogEvent(kLevelInformation, kTypeInformation, 0, true, u"held 2");
    log_.Resume();
    EXPECT_FALSE(log_.IsSuspended());
    log_.LogEvent(kLevelInformation, kTypeInformation, 0, true, u"after");
    log_.Close();
    const std::vector<bvxLogEntry> entries = ReadLogEntries(path);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].message, u"held 1");
    EXPECT_EQ(entries[2].message, u"held 2");
    EXPECT_EQ(entries[3].message, u"after");
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_GT(entries[i].time, entries[i - 1].time);
    }

    // Suspending twice, or resuming what was never suspended, changes nothing.
    bvxLog other;
    other.Resume();
    other.Suspend();
    EXPECT_FALSE(other.IsSuspended());
}
