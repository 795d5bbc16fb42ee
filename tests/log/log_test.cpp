#include "fs/formatting.h"
#include "log/history/history.h"
#include "log/log.h"
#include "log_test_support.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Answers every question with a fixed answer (or the first offered button)
// and remembers what it was asked.
class RecordingSink : public bvxQuestionSink {
public:
    std::uint32_t Ask(bvxQuestion& question) override {
        asked.push_back(question);
        if (onAsk) {
            return onAsk(question);
        }
        if (answer != 0) {
            return answer;
        }
        return question.buttons & (~question.buttons + 1);
    }
    std::uint32_t answer = 0;
    std::function<std::uint32_t(bvxQuestion&)> onAsk;
    std::vector<bvxQuestion> asked;
};

class FakeRun : public bvxLogRun {
public:
    bvxBackupProfile& Profile() override { return profile; }
    bvxQuestionSink* QuestionSink() override { return visible ? &sink : nullptr; }
    void PauseCopyTimer() override { ++timerPauses; }
    void ShowAsked(std::u16string_view path) override { shownAsked.emplace_back(path); }
    void StartCopyTimer() override { ++timerStarts; }
    bool IsStopping() override { return stopping; }
    void Finish(platform::ErrorCode code) override {
        exitCode = code;
        stopping = true;
    }
    bvxWarningSuppression& WarningSuppression() override { return suppression; }

    bvxBackupProfile profile;
    RecordingSink sink;
    bool visible = true;
    bool stopping = false;
    platform::ErrorCode exitCode = 0;
    int timerPauses = 0;
    int timerStarts = 0;
    std::vector<std::u16string> shownAsked;
    bvxWarningSuppression suppression;
};

// A run with its settings in a temporary home and its log open.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("BREVANOLITH_HOME", folder_.Host("home").c_str(), 1);
        ASSERT_EQ(log_.OpenForRun(run_, path_), 0u);
    }
    void TearDown() override {
        log_.Close();
        ::unsetenv("BREVANOLITH_HOME");
    }
    bvxCopyOptions& Options() { return run_.profile.activeOptions(); }
    std::vector<bvxLogEntry> Records() {
        log_.Close();
        return ReadLogEntries(path_);
    }

    TemporaryFolder folder_;
    std::u16string path_ = folder_.Path("run.bul");
    FakeRun run_;
    bvxLog log_;
};

constexpr std::uint32_t kSkipRetryCancel = kAnswerSkip | kAnswerRetry | kAnswerCancelCopy;
constexpr std::uint32_t kYesNoAll = 1504;

} // namespace

TEST(LogRules, WhenAQuestionIsAsked) {
    using L = bvxLog;
    struct Row {
        int askMode;
        int override;
        int level;
        std::uint32_t buttons;
        bool force;
        bool asked;
    };
    const int none = bvxCopyOptions::IgnoreNothing;
    const int warnings = bvxCopyOptions::IgnoreWarnings;
    const int errors = bvxCopyOptions::IgnoreErrors;
    const int all = bvxCopyOptions::IgnoreAll;
    const Row rows[] = {
        // Force ask beats everything, even IgnoreAll.
        {all, kOverrideNeverAsk, kLevelDebug, 1, true, true},
        // IgnoreAll beats a login request and the override.
        {all, kOverrideAlwaysAsk, kLevelError, kAnswerLogin, false, false},
        {errors, kOverrideNeverAsk, kLevelDebug, kAnswerLogin, false, true},
        {none, kOverrideAlwaysAsk, kLevelDebug, 1, false, false},
        {none, kOverrideNeverAsk, kLevelError, 1, false, false},
        {errors, kOverrideAlwaysAsk, kLevelWarning, 1, false, true},
        {errors, kOverrideAlwaysAsk, kLevelInformation, 1, false, false},
        {none, kOverrideNone, kLevelWarning, 1, false, true},
        {none, kOverrideNone, kLevelError, 1, false, true},
        {none, kOverrideNone, kLevelInformation, 1, false, false},
        {warnings, kOverrideNone, kLevelWarning, 1, false, false},
        {warnings, kOverrideNone, kLevelError, 1, false, true},
        {errors, kOverrideNone, kLevelError, 1, false, false},
        {errors, kOverrideNone, kLevelWarning, 1, false, false},
        {all, kOverrideNone, kLevelError, 1, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(L::ShouldAsk(r.askMode, r.override, r.level, r.buttons, r.force), r.asked)
            << "mode " << r.askMode << " override " << r.override << " level " << r.level
            << " buttons " << r.buttons << " force " << r.force;
    }
}

// Each kind of question under each ask mode and Warn option: whether it
// reaches the user, and what an unasked one answers.
TEST_F(LogTest, QuestionsByAskModeAndWarnOptions) {
    enum Kind {
        FileError,      // error with Skip, Retry, Cancel Copy
        Warning,        // attribute warning with OK
        DeleteOrphan,   // 2244
        OverwriteNewer, // 2245
        ReadOnly,       // 2337
        LongNames,      // 2296
        Login,
        InfoWithOk, // information question
    };
    struct Row {
        const char* what;
        Kind kind;
        int askMode;
        bool warnOption; // the Warn option of the question, where it has one
        bool asked;
        std::uint32_t unasked; // the answer when not asked
    };
    const int none = bvxCopyOptions::IgnoreNothing;
    const int warnings = bvxCopyOptions::IgnoreWarnings;
    const int errors = bvxCopyOptions::IgnoreErrors;
    const int all = bvxCopyOptions::IgnoreAll;
    const Row rows[] = {
        {"file error, ask everything", FileError, none, false, true, 0},
        {"file error, ignore warnings", FileError, warnings, false, true, 0},
        {"file error, ignore errors", FileError, errors, false, false, 0},
        {"file error, ignore all", FileError, all, false, false, 0},
        {"warning, ask everything", Warning, none, false, true, 0},
        {"warning, ignore warnings", Warning, warnings, false, false, 0},
        {"warning, ignore errors", Warning, errors, false, false, 0},
        {"orphan, warn, ignore errors", DeleteOrphan, errors, true, true, 0},
        {"orphan, warn, ignore all", DeleteOrphan, all, true, false, 0},
        {"orphan, no warning", DeleteOrphan, none, false, false, kAnswerYes},
        {"newer, warn, ignore errors", OverwriteNewer, errors, true, true, 0},
        {"newer, warn, ignore all", OverwriteNewer, all, true, false, 0},
        {"newer, no warning", OverwriteNewer, none, false, false, kAnswerYes},
        {"read-only, warn, ignore warnings", ReadOnly, warnings, true, true, 0},
        {"read-only, no warning", ReadOnly, errors, false, false, kAnswerYes},
        {"long names, warn, ignore errors", LongNames, errors, true, true, 0},
        {"long names, no warning, ignore errors", LongNames, errors, false, false, 0},
        {"long names, no warning, ask everything", LongNames, none, false, true, 0},
        {"login, ignore errors", Login, errors, false, true, 0},
        {"login, ignore all", Login, all, false, false, 0},
        {"information, ask everything", InfoWithOk, none, false, false, 0},
    };
    for (const Row& r : rows) {
        bvxCopyOptions& options = Options();
        options.Ignore = r.askMode;
        options.DeleteDestination = bvxCopyOptions::DeleteOn;
        options.WarnBeforeDelete = r.warnOption;
        options.WarnBeforeOverwriteNewer = r.warnOption;
        options.WarnBeforeOverwriteReadOnly = r.warnOption;
        options.WarnVeryLongFileNames = r.warnOption;
        options.NeverOverwriteNewer = false;
        options.NeverOverwriteReadOnly = false;
        run_.suppression = {};
        run_.sink.asked.clear();
        run_.sink.answer = 0;
        run_.sink.onAsk = nullptr;
        const std::u16string target = u"C:\\target\\file.txt";
        const bvxLogFiles files{u"C:\\source\\file.txt", 0, target, 0};
        std::uint32_t answer = 0;
        std::u16string user;
        std::u16string password;
        switch (r.kind) {
        case FileError:
            answer = log_.Event(log_events::kSourceOpenFailed, {5, u"Access is denied."}, files,
                                kSkipRetryCancel);
            break;
        case Warning:
            answer = log_.AttributeWarning(log_events::kCompressionNotSet, {50, u"Not supported."},
                                           files, kAnswerOk | kAnswerOkAndIgnore);
            break;
        case DeleteOrphan:
            answer = log_.AskDeleteOrphan(target, 0, files);
            break;
        case OverwriteNewer:
            answer = log_.AskOverwriteNewer(u"C:\\s", 0, target, 0, files,
                                            kYesNoAll & ~kAnswerCancelCopy);
            break;
        case ReadOnly:
            answer = log_.AskOverwriteReadOnly(files, kYesNoAll & ~kAnswerCancelCopy);
            break;
        case LongNames:
            answer = log_.AskLongNames(3, false, files, kAnswerOk | kAnswerSkip);
            break;
        case Login:
            answer = log_.AskForLogin(u"\\\\server\\share", user, password);
            break;
        case InfoWithOk:
            answer = log_.Event(log_events::kNoSourceFiles);
            break;
        }
        EXPECT_EQ(!run_.sink.asked.empty(), r.asked) << r.what;
        if (!r.asked) {
            EXPECT_EQ(answer, r.unasked) << r.what;
        }
    }
}

// Nobody can see the run: nothing is asked, every question answers 0, and
// only a question whose one button is Cancel Copy stops the run.
TEST_F(LogTest, RunNobodyCanSeeNeverWaits) {
    run_.visible = false;
    Options().Ignore = bvxCopyOptions::IgnoreNothing;
    Options().DeleteDestination = bvxCopyOptions::DeleteOn;
    Options().WarnBeforeDelete = true;
    EXPECT_EQ(
        log_.Event(log_events::kSourceOpenFailed, {5, u"Access is denied."}, {}, kSkipRetryCancel),
        0u);
    EXPECT_EQ(log_.AskDeleteOrphan(u"C:\\t", 0, {}), 0u);
    std::u16string user;
    std::u16string password;
    EXPECT_EQ(log_.AskForLogin(u"\\\\srv\\share", user, password), 0u);
    EXPECT_EQ(run_.exitCode, 0u);
    EXPECT_EQ(log_.CannotOpenNewLog(u"C:\\log[1].bul"), 0u);
    EXPECT_EQ(run_.exitCode, platform::kErrorCancelled);
    EXPECT_EQ(run_.timerPauses, 0);
    EXPECT_EQ(Records().size(), 4u);
}

TEST_F(LogTest, RoutineEventsOnlyWithLogAllMessages) {
    const bvxLogFiles files{u"C:\\a.txt", 5, u"D:\\a.txt", 6};
    Options().Ignore = bvxCopyOptions::IgnoreAll;
    EXPECT_EQ(log_.Event(log_events::kCopiedNew, {}, files), 0u);
    EXPECT_EQ(log_.Event(log_events::kTargetNewer, {}, files), 0u);
    log_.Event(log_events::kSourceReadFailed, {23, u"Data error."}, files, kSkipRetryCancel);
    Options().LogAllMessages = true;
    log_.Event(log_events::kCopiedNew, {}, files);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, u"Couldn't read the source file (23):  Data error.");
    EXPECT_EQ(records[0].level, kLevelError);
    EXPECT_EQ(records[0].type, kTypeError);
    EXPECT_EQ(records[1].message, u"Copied new file.");
    EXPECT_EQ(records[1].type, kTypeNew);
    EXPECT_EQ(records[1].sourcePath, u"C:\\a.txt");
    EXPECT_EQ(records[1].sourceTime, 5);
    EXPECT_EQ(records[1].targetPath, u"D:\\a.txt");
    EXPECT_EQ(records[1].targetTime, 6);
    // Without an open log nothing is written or asked.
    EXPECT_EQ(log_.Event(log_events::kSourceReadFailed, {23, u"x"}, files, kSkipRetryCancel), 1u);
}

TEST_F(LogTest, QuestionTextAndTheAnswerInTheLog) {
    run_.sink.answer = kAnswerYes;
    const std::u16string target = u"D:\\t.txt";
    EXPECT_EQ(log_.Event(log_events::kOldRegistryBackupFile, {u"PC1"}, {u"C:\\s.txt", 0, target, 0},
                         kAnswerYes | kAnswerNo),
              kAnswerYes);
    ASSERT_EQ(run_.sink.asked.size(), 1u);
    const bvxQuestion& question = run_.sink.asked[0];
    EXPECT_EQ(question.level, kLevelWarning);
    EXPECT_EQ(question.buttons, kAnswerYes | kAnswerNo);
    // The files as the host names them; D: stands for no folder here.
    EXPECT_EQ(question.text,
              u"An old registry backup file has been found on PC1.  This file must be deleted "
              u"before the registry can be backed up.\n\nDelete file?\n"
              u"\nSource: /s.txt\n\nTarget: D:\\t.txt");
    EXPECT_EQ(run_.timerPauses, 1);
    EXPECT_EQ(run_.timerStarts, 1);
    // A question with OK alone does not log its answer.
    run_.sink.answer = kAnswerOk;
    log_.Event(log_events::kRegistryRestored, {u"PC1"});
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].message, u"The user responded with 'Yes'.\n");
    EXPECT_EQ(records[1].level, kLevelInformation);
}

// The questions that name a file's time end each time with its line: no
// character follows the seconds that a reader could take for a broken glyph.
TEST_F(LogTest, TimesInQuestionsStandAlone) {
    Options().Ignore = bvxCopyOptions::IgnoreNothing;
    Options().DeleteDestination = bvxCopyOptions::DeleteOn;
    Options().WarnBeforeDelete = true;
    Options().WarnBeforeOverwriteNewer = true;
    Options().NeverOverwriteNewer = false;
    run_.sink.answer = kAnswerNo;
    const platform::FileTime older = 133000000000000000;
    const platform::FileTime newer = older + 36000000000;
    const std::u16string olderText = FormatDisplayDateTime(older);
    const std::u16string newerText = FormatDisplayDateTime(newer);
    log_.AskOverwriteNewer(u"C:\\s.txt", older, u"D:\\s.txt", newer,
                           {u"C:\\s.txt", older, u"D:\\s.txt", newer}, kYesNoAll);
    log_.AskDeleteOrphan(u"C:\\gone.txt", older, {std::nullopt, 0, u"C:\\gone.txt", older});
    ASSERT_EQ(run_.sink.asked.size(), 2u);
    // The files as the host names them (D: stands for no folder here).
    EXPECT_EQ(run_.sink.asked[0].text,
              u"Overwrite newer file with older file?\n\nOverwrite  D:\\s.txt\nLast modified  " +
                  newerText + u"\n\nWith  /s.txt\nLast modified  " + olderText);
    // A file the question names already is not named again under it.
    EXPECT_EQ(run_.sink.asked[1].text,
              u"Delete orphan target file?\n\n/gone.txt\nLast modified  " + olderText);
    // Each is shown as what the run is on while it waits.
    EXPECT_EQ(run_.shownAsked, (std::vector<std::u16string>{u"C:\\s.txt", u"C:\\gone.txt"}));
}

TEST_F(LogTest, AnswersThatChangeTheRestOfTheRun) {
    // "OK & Ignore all further warnings": later warnings are logged, not asked.
    run_.sink.answer = kAnswerOkAndIgnoreAll;
    EXPECT_EQ(
        log_.Event(log_events::kTargetTimeNotSet, {5, u"x"}, {}, kAnswerOk | kAnswerOkAndIgnoreAll),
        kAnswerOk);
    EXPECT_EQ(Options().Ignore, bvxCopyOptions::IgnoreAll);
    EXPECT_EQ(log_.Event(log_events::kTargetTimeNotSet, {5, u"x"}, {}, kAnswerOk), 0u);
    EXPECT_EQ(run_.sink.asked.size(), 1u);

    // "Skip and ignore future incidents" answers Skip.
    Options().Ignore = bvxCopyOptions::IgnoreNothing;
    run_.sink.answer = kAnswerSkipAndIgnore;
    EXPECT_EQ(log_.Event(log_events::kSourceOpenFailed, {5, u"x"}, {}, kSkipRetryCancel | 8),
              kAnswerSkip);
    EXPECT_EQ(Options().Ignore, bvxCopyOptions::IgnoreAll);

    // "No to all" on the orphan question turns deleting off: later orphans
    // are neither asked about nor logged.
    Options().Ignore = bvxCopyOptions::IgnoreNothing;
    Options().DeleteDestination = bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded;
    Options().WarnBeforeDelete = true;
    run_.sink.answer = kAnswerNoToAll;
    EXPECT_EQ(log_.AskDeleteOrphan(u"D:\\orphan", 0, {}), kAnswerNo);
    EXPECT_EQ(Options().DeleteDestination, bvxCopyOptions::DeleteExcluded);
    const std::size_t asked = run_.sink.asked.size();
    EXPECT_EQ(log_.AskDeleteOrphan(u"D:\\orphan2", 0, {}), kAnswerNo);
    EXPECT_EQ(run_.sink.asked.size(), asked);

    // "Yes to all" on newer targets stops the warning; "No to all" on
    // read-only orphans sets the backup direction's option in a restore.
    Options().WarnBeforeOverwriteNewer = true;
    run_.sink.answer = kAnswerYesToAll;
    EXPECT_EQ(log_.AskOverwriteNewer(u"s", 0, u"t", 0, {}, kYesNoAll), kAnswerYes);
    EXPECT_FALSE(Options().WarnBeforeOverwriteNewer);
    run_.profile.selectDirection(true);
    Options().WarnBeforeOverwriteReadOnly = true;
    run_.sink.answer = kAnswerNoToAll;
    EXPECT_EQ(log_.AskDeleteReadOnlyOrphan({}, kYesNoAll), kAnswerNo);
    EXPECT_TRUE(run_.profile.backupOptions.NeverOverwriteReadOnly);
    EXPECT_FALSE(run_.profile.restoreOptions.NeverOverwriteReadOnly);
    EXPECT_EQ(log_.AskDeleteReadOnlyOrphan({}, kYesNoAll), kAnswerNo);

    // "OK & Ignore" silences one kind of attribute warning, still logged.
    run_.sink.answer = kAnswerOkAndIgnore;
    const std::size_t before = run_.sink.asked.size();
    EXPECT_EQ(log_.AttributeWarning(log_events::kSparseNotSet, {1, u"x"}, {},
                                    kAnswerOk | kAnswerOkAndIgnore),
              kAnswerOk);
    EXPECT_TRUE(run_.suppression.sparse);
    EXPECT_EQ(log_.AttributeWarning(log_events::kSparseNotSet, {1, u"x"}, {}, kAnswerOk), 0u);
    run_.sink.answer = kAnswerOk;
    EXPECT_EQ(log_.AttributeWarning(log_events::kReparsePointNotCopied, {1, u"x"}, {}, kAnswerOk),
              kAnswerOk);
    EXPECT_EQ(run_.sink.asked.size(), before + 2);
    // Compression and encryption together start suppressed.
    EXPECT_EQ(log_.AttributeWarning(log_events::kCompressionAndEncryption, {}, {}, kAnswerOk), 0u);
    EXPECT_EQ(run_.sink.asked.size(), before + 2);
}

TEST_F(LogTest, CancelCopyStopsTheRun) {
    run_.sink.answer = kAnswerCancelCopy;
    EXPECT_EQ(log_.Event(log_events::kSourceOpenFailed, {5, u"x"}, {}, kSkipRetryCancel),
              kAnswerCancelCopy);
    EXPECT_EQ(run_.exitCode, platform::kErrorCancelled);
    // A question while the run stops is not shown and answers Cancel Copy.
    run_.sink.asked.clear();
    run_.exitCode = 0;
    EXPECT_EQ(log_.Event(log_events::kSourceOpenFailed, {5, u"x"}, {}, kSkipRetryCancel),
              kAnswerCancelCopy);
    EXPECT_TRUE(run_.sink.asked.empty());
    EXPECT_EQ(run_.exitCode, platform::kErrorCancelled);
}

TEST_F(LogTest, LoginQuestionCarriesTheCredentialsBack) {
    run_.sink.onAsk = [](bvxQuestion& question) {
        EXPECT_EQ(question.kind, bvxQuestion::Kind::Login);
        EXPECT_EQ(question.resource.size(), 255u);
        EXPECT_EQ(question.userName, u"old");
        question.userName = u"maria";
        question.password = u"secret";
        return kAnswerOk;
    };
    std::u16string user = u"old";
    std::u16string password;
    EXPECT_EQ(log_.AskForLogin(std::u16string(300, u's'), user, password), kAnswerOk);
    EXPECT_EQ(user, u"maria");
    EXPECT_EQ(password, u"secret");
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message.substr(0, 45), u"Asked user for user name and password for sss");
    // The password never reaches the log.
    EXPECT_EQ(records[0].message.find(u"secret"), std::u16string::npos);
}

TEST_F(LogTest, StartAndSummaryEntries) {
    run_.profile.pathName = u"C:\\profiles\\daily.bu";
    log_.LogRunStart(bvxLog::RunKind::Backup, run_.profile.pathName, u"1.02.0003.4");
    bvxRunSummary summary;
    summary.elapsedSeconds = 3725;
    summary.matchingFiles = 10;
    summary.matchingBytes = 900;
    summary.newFiles = 2;
    summary.newBytes = 20;
    summary.updatedFiles = 1;
    summary.updatedBytes = 5;
    summary.skippedFiles = 4;
    summary.skippedBytes = 40;
    log_.LogRunEnd(summary);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, u"Start of Brevanolith 1.02.0003.4 backup using the profile "
                                  u"'C:\\profiles\\daily.bu'.");
    EXPECT_EQ(records[1].message,
              u"End of Brevanolith.\n\tElapsed time: 1:02:05\n\tMatching files: 10 for 900 "
              u"bytes.\n\tUpdated files: 1 for 5 bytes.\n\tNew files: 2 for 20 bytes.\n\tDeleted "
              u"files: 0 for 0 bytes.\n\tSkipped Files: 4 for 40 bytes.\n\tTotal files: 13 for "
              u"925 bytes.\n\tTotal files actually copied: 3 for 25 bytes.");
    std::vector<bvxMetaLogEntry> history;
    bvxMetaLog::LoadHistory(history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].event, u"Backup from profile started.");
    EXPECT_EQ(history[0].profile, u"C:\\profiles\\daily.bu");
    EXPECT_EQ(history[0].logFile, path_);
}

// The profile's own log, then the "Log" setting, then the default log; when
// none opens the run ends with 1501, telling the user only when it may.
TEST_F(LogTest, OpeningFallsBackThroughTheNames) {
    log_.Close();
    bvxCopyOptions& options = Options();
    options.LogUseProfileName = true;
    run_.profile.pathName = folder_.Path("missing") + u"\\daily.bu";
    options.Log = folder_.Path("setting.bul");
    options.UIMode = bvxCopyOptions::Standard;
    ASSERT_EQ(log_.OpenLogForRun(run_), 0u);
    EXPECT_EQ(log_.LogFilePath(), options.Log);
    EXPECT_FALSE(options.LogUseProfileName);
    ASSERT_EQ(run_.sink.asked.size(), 1u);
    EXPECT_EQ(run_.sink.asked[0].kind, bvxQuestion::Kind::Notice);
    EXPECT_EQ(run_.sink.asked[0].title, u"Brevanolith - Error");
    EXPECT_NE(run_.sink.asked[0].text.find(u"Log file opened: " + options.Log),
              std::u16string::npos);

    // Neither name opens: the default log in the data folder.
    log_.Close();
    run_.sink.asked.clear();
    options.LogUseProfileName = true;
    options.Log = folder_.Path("missing") + u"\\setting.bul";
    ASSERT_EQ(log_.OpenLogForRun(run_), 0u);
    EXPECT_EQ(log_.LogFilePath(), DefaultLogPath());

    // No log asked for at all: the default log, quietly, with nothing in the
    // history about a log that could not be opened.
    log_.Close();
    run_.sink.asked.clear();
    run_.profile.pathName.clear();
    options.LogUseProfileName = false;
    options.Log.clear();
    std::vector<bvxMetaLogEntry> before;
    bvxMetaLog::LoadHistory(before);
    ASSERT_EQ(log_.OpenLogForRun(run_), 0u);
    EXPECT_EQ(log_.LogFilePath(), DefaultLogPath());
    EXPECT_TRUE(run_.sink.asked.empty());
    std::vector<bvxMetaLogEntry> after;
    bvxMetaLog::LoadHistory(after);
    EXPECT_EQ(after.size(), before.size());

    // Nothing opens: 1501, and no box in an unattended run.
    log_.Close();
    run_.sink.asked.clear();
    WriteBytes(folder_.Host("home-file"), {1});
    ::setenv("BREVANOLITH_HOME", folder_.Host("home-file").c_str(), 1);
    options.LogUseProfileName = true;
    options.UIMode = bvxCopyOptions::Invisible;
    EXPECT_NE(log_.OpenLogForRun(run_), 0u);
    EXPECT_EQ(run_.exitCode, platform::kErrorNoLogFile);
    EXPECT_TRUE(run_.sink.asked.empty());
    EXPECT_EQ(log_.Event(log_events::kNoTarget), 1u);
}

// A log another run is writing, emptied on request or not, and a log whose
// header is damaged are both left alone: the run writes the next numbered
// log beside them.
TEST_F(LogTest, BusyOrDamagedLogGivesWayToANumberedOne) {
    FakeRun second;
    bvxCopyOptions& options = second.profile.activeOptions();
    options.LogUseProfileName = false;
    options.Log = path_;
    options.UIMode = bvxCopyOptions::Invisible;
    // Each numbered log stays behind, so the next run takes the next number.
    for (bool clear : {false, true}) {
        options.ClearLog = clear;
        bvxLog other;
        ASSERT_EQ(other.OpenLogForRun(second), 0u);
        EXPECT_EQ(other.LogFilePath(), folder_.Path(clear ? "run[2].bul" : "run[1].bul"));
    }
    log_.Event(log_events::kNoTarget);
    log_.Close();
    auto bytes = ReadBytes(folder_.Host("run.bul"));
    ASSERT_EQ(ReadLogEntries(path_).size(), 1u);
    bytes[34 + 5] = 1; // an end offset of 1 TiB
    WriteBytes(folder_.Host("run.bul"), bytes);
    options.ClearLog = false;
    bvxLog other;
    ASSERT_EQ(other.OpenLogForRun(second), 0u);
    EXPECT_EQ(other.LogFilePath(), folder_.Path("run[3].bul"));
    other.Close();
    EXPECT_EQ(ReadBytes(folder_.Host("run.bul")), bytes);
}

// The names the viewer and the printed log show for stored numbers: a wrong
// one mislabels every record of its kind.
TEST(LogCatalogue, NamesOfLevelsTypesAndAnswers) {
    const std::pair<int, std::u16string_view> levels[] = {
        {0, u"Information"}, {1, u"Warning"}, {2, u"Error"}, {3, u"Debug Information"}, {4, u""},
    };
    for (const auto& [level, name] : levels) {
        EXPECT_EQ(bvxLog::LevelName(level), name) << level;
    }
    const std::pair<int, std::u16string_view> types[] = {
        {0, u"Information Messages"},
        {1, u"Error Messages"},
        {2, u"Warning Messages"},
        {3, u"New Files"},
        {4, u"Matching Files"},
        {5, u"Updated Files"},
        {6, u"Deleted Files"},
        {7, u""},
        {-1, u""},
    };
    for (const auto& [type, name] : types) {
        EXPECT_EQ(bvxLog::TypeName(type), name) << type;
    }
    EXPECT_EQ(bvxLog::AnswerName(kAnswerNoToAll), u"No to all");
    EXPECT_EQ(bvxLog::AnswerName(kAnswerLogin), u"");
    EXPECT_EQ(bvxLog::AnswerName(3), u"");
}

// Records store the event's number, level and type; two events under one
// number, or a level or type outside the stored ranges, would be misread.
TEST(LogCatalogue, EventNumbersAreDistinctAndLevelsAndTypesInRange) {
    std::set<int> numbers;
    for (const bvxLogEvent* event : log_events::kAll) {
        EXPECT_TRUE(numbers.insert(event->number).second) << event->number;
        EXPECT_GE(event->level, 0) << event->number;
        EXPECT_LE(event->level, 3) << event->number;
        EXPECT_GE(event->type, 0) << event->number;
        EXPECT_LE(event->type, 6) << event->number;
    }
}
