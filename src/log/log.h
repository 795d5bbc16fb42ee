// The run's log: the engine's one channel for what it did and for what it
// asks.
//
// Every event goes through LogEvent, which decides three things: whether the
// event is written (routine events only with "LogAllMessages"), whether the
// user is asked (the ask mode, the ask override, the level; never when nobody
// can see the run), and what the answer does to the rest of the run. Callers
// never decide whether a question is put; each caller defines what an
// unasked question's answer 0 means to it.
//
// The log never waits for a question nobody can answer: a run without a
// question sink (unattended, no display, no terminal) gets 0 at once, except
// that a question whose only button is Cancel Copy stops the run regardless.
#pragma once

#include "log/log_events.h"
#include "log/log_file.h"
#include "log/log_values.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/format.h"
#include "profile/backup_profile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A question for whoever owns the run.
struct bvxQuestion {
    enum class Kind {
        Question, // text with buttons; the answer is the bit pressed
        Login,    // a user name and password for resource, typed into the fields
        Notice,   // a message box (title, text, OK) about the run's log
    };
    Kind kind = Kind::Question;
    std::uint32_t buttons = 0;
    int level = 0;        // 0 Information, 1 Warning, 2 Error, 3 Debug
    std::u16string title; // Notice only
    std::u16string text;
    std::u16string resource; // Login only
    std::u16string userName; // Login: in and out
    std::u16string password; // Login: in and out
};

// Whoever owns a run and can put its questions to a person: the progress
// window, or the terminal of a command-line run. Ask brings the owner to the
// front, shows the question and waits for the answer, which is the bit of
// the button pressed (a value that is no offered bit counts as no answer).
class bvxQuestionSink {
public:
    virtual ~bvxQuestionSink() = default;
    virtual std::uint32_t Ask(bvxQuestion& question) = 0;
};

// The warnings a run stops asking about once they were answered with "OK &
// Ignore", one flag per kind, with their values at the start of a run.
struct bvxWarningSuppression {
    bool compressionAndEncryption = true;
    bool compression = false;
    bool encryption = false;
    bool sparse = false;
    bool reparsePoint = false;
};

// Whoever follows a run's entries as they are written (the terminal of a
// command-line run shows its warnings and errors). Called on the run's
// thread, for every entry written, with the path of the file it went into.
class bvxLogObserver {
public:
    virtual ~bvxLogObserver() = default;
    virtual void EntryLogged(const bvxLogEntry& entry, std::u16string_view logPath) = 0;
};

// What the log needs of the run it serves. The engine implements it.
class bvxLogRun {
public:
    virtual ~bvxLogRun() = default;
    // The run's own copy of the profile; questions change its options.
    virtual bvxBackupProfile& Profile() = 0;
    // Null when nobody can see the run (no window, no terminal, a service).
    virtual bvxQuestionSink* QuestionSink() = 0;
    // Time spent waiting for an answer does not count as copying time.
    virtual void PauseCopyTimer() = 0;
    // The file a question is about, shown as what the run is on while it
    // waits for the answer.
    virtual void ShowAsked(std::u16string_view path) { (void)path; }
    virtual void StartCopyTimer() = 0;
    virtual bool IsStopping() = 0;
    // Ends the run with the exit code (1223 cancelled, 1501 no log).
    virtual void Finish(platform::ErrorCode exitCode) = 0;
    virtual bvxWarningSuppression& WarningSuppression() = 0;
    // Null when nobody follows the entries.
    virtual bvxLogObserver* LogObserver() { return nullptr; }
};

// The files an event is about. A target "given" but empty still shows its
// line in a question.
struct bvxLogFiles {
    std::optional<std::u16string_view> sourcePath;
    platform::FileTime sourceTime = 0;
    std::optional<std::u16string_view> targetPath;
    platform::FileTime targetTime = 0;
};

// The counts of the end summary, from the engine's status.
struct bvxRunSummary {
    std::int64_t elapsedSeconds = 0;
    std::int64_t matchingFiles = 0, matchingBytes = 0;
    std::int64_t updatedFiles = 0, updatedBytes = 0; // copied
    std::int64_t newFiles = 0, newBytes = 0;         // copied
    std::int64_t deletedFiles = 0, deletedBytes = 0; // orphans deleted
    // The four skipped counters (matching, orphan, new, updated) together.
    std::int64_t skippedFiles = 0, skippedBytes = 0;
};

class bvxLog {
public:
    // The names shown for levels, event types and answers ("" for a value that
    // has none).
    static std::u16string_view LevelName(int level);
    static std::u16string_view TypeName(int type);
    static std::u16string_view AnswerName(std::uint32_t answer);

    // Which start entry a run writes.
    enum class RunKind { CommandLine, Report, Restore, Backup, Scrub };

    bvxLog();
    ~bvxLog();
    bvxLog(const bvxLog&) = delete;
    bvxLog& operator=(const bvxLog&) = delete;

    // Binds the log to the run and opens path for appending, cleared with
    // "ClearLog", circular with "MaxLogSize".
    // fails: as bvxLogFile::OpenForAppend
    platform::ErrorCode OpenForRun(bvxLogRun& run, std::u16string_view path);
    // Opens the run's log by its naming rules: the configured name, the other
    // naming choice, the default log, each with a numbered name when another
    // run holds the file or the file is refused (a link, no regular file,
    // another user's file). Tells the user and the history about failures,
    // and a log that went elsewhere says so after its start entry; when
    // nothing opens, the run is finished with 1501.
    // fails: the last attempt's code
    platform::ErrorCode OpenLogForRun(bvxLogRun& run);
    platform::ErrorCode Close();
    // Closes, then opens a log for reading (File().ReadNext).
    // fails: as bvxLogFile::OpenForReading
    platform::ErrorCode OpenForViewing(std::u16string_view path);

    // Whether events that are not always written are written: routine
    // events, kept only with "LogAllMessages".
    bool KeepsRoutineEvents() const;
    // The core operation: 1 when no log is open, 0 when nothing was asked,
    // otherwise the answer.
    std::uint32_t LogEvent(int level, int type, std::uint32_t buttons, bool always,
                           std::u16string_view message, const bvxLogFiles& files = {},
                           bool forceAsk = false);
    // A catalogue event with its inserts; buttons count only for events
    // whose buttons the caller gives.
    std::uint32_t Event(const bvxLogEvent& event, platform::FormatArgs inserts = {},
                        const bvxLogFiles& files = {}, std::uint32_t buttons = 0,
                        bool forceAsk = false);

    int SetAskOverride(int mode);
    std::uint32_t AskForLogin(std::u16string_view resource, std::u16string& userName,
                              std::u16string& password);

    // The start entry (and its history event); versionText is the program's
    // file version as the application shows it.
    std::uint32_t LogRunStart(RunKind kind, std::u16string_view nameOrParameters,
                              std::u16string_view versionText);
    std::uint32_t LogRunEnd(const bvxRunSummary& summary);

    // Events with an action text (shown in lower case) and a Windows error.
    std::uint32_t FileInaccessible(std::u16string_view action, platform::ErrorCode code,
                                   const bvxLogFiles& files, std::uint32_t buttons);
    std::uint32_t DirectoryInaccessible(std::u16string_view action, platform::ErrorCode code,
                                        const bvxLogFiles& files, std::uint32_t buttons,
                                        bool forceAsk);
    std::uint32_t SystemError(std::u16string_view action, platform::ErrorCode code,
                              const bvxLogFiles& files, std::uint32_t buttons);
    // A profile or command-line problem, at the given level (warning or error).
    std::uint32_t BadCommandLine(int level, std::u16string_view problem);
    std::uint32_t OpenFileCopyStarting(int quietSeconds, int timeoutSeconds, int cacheMegabytes,
                                       std::u16string_view cacheFolder);

    // The questions that consult the copy options and change them.
    std::uint32_t AskDeleteOrphan(std::u16string_view targetPath, platform::FileTime targetTime,
                                  const bvxLogFiles& files);
    std::uint32_t AskOverwriteNewer(std::u16string_view sourcePath, platform::FileTime sourceTime,
                                    std::u16string_view targetPath, platform::FileTime targetTime,
                                    const bvxLogFiles& files, std::uint32_t buttons);
    std::uint32_t AskOverwriteReadOnly(const bvxLogFiles& files, std::uint32_t buttons);
    std::uint32_t AskDeleteReadOnlyOrphan(const bvxLogFiles& files, std::uint32_t buttons);
    // otherFiles: how many more files get long names; onFat: the target is a
    // FAT drive, where they will be skipped.
    std::uint32_t AskLongNames(int otherFiles, bool onFat, const bvxLogFiles& files,
                               std::uint32_t buttons);
    // The attribute warnings (compression, encryption, holes and reparse
    // points not set or cleared, or not permitted): not asked again once
    // answered with "OK & Ignore".
    std::uint32_t AttributeWarning(const bvxLogEvent& event, platform::FormatArgs inserts,
                                   const bvxLogFiles& files, std::uint32_t buttons);
    // No new log file could be opened (kNoNewLogFile); the run stops.
    std::uint32_t CannotOpenNewLog(std::u16string_view path);

    // Whether a question is put, by the run's ask mode, the override, the
    // level and the buttons.
    static bool ShouldAsk(int askMode, int askOverride, int level, std::uint32_t buttons,
                          bool forceAsk);
    // A Windows error's text, as events show it after the code.
    static std::u16string ErrorText(platform::ErrorCode code);
    // The permission bits of the logs and reports a run of the profile
    // makes: those of the profile file (they name what it copies), 0600 for
    // a run without one.
    static std::uint32_t RunFilePermissions(const bvxBackupProfile& profile);

    // While the run copies its own log file: the file is closed, events are
    // held in memory (questions are still asked), and at Resume the file is
    // opened again and the held events are written in order.
    void Suspend();
    void Resume();
    bool IsSuspended() const { return suspended_; }
    // The number of records after which a log continues in a new file.
    static constexpr std::uint32_t kRolloverRecords = 1000000;

    std::u16string LogFilePath() const;
    const std::u16string& MessageText() const { return messageText_; }
    bvxLogFile& File() { return file_; }

private:
    // refusal: why the path itself was given up for a numbered name.
    platform::ErrorCode OpenAttempt(const std::u16string& path, platform::ErrorCode& refusal);
    std::u16string RunName() const;
    void ShowNotice(std::u16string text);
    std::uint32_t LogStartEntry(RunKind kind, std::u16string_view nameOrParameters,
                                std::u16string_view versionText);
    std::uint32_t PutQuestion(bvxQuestionSink& sink, int level, std::uint32_t buttons,
                              const bvxLogFiles& files);
    std::uint32_t PutLogin(bvxQuestionSink& sink);
    // Never, ask first, or just do it, by two options; "No to all" and "Yes
    // to all" change them for the rest of the run.
    std::uint32_t AskWithPolicy(const bvxLogEvent& event, platform::FormatArgs inserts,
                                const bvxLogFiles& files, std::uint32_t buttons, bool& neverDo,
                                bool& warnFirst);
    // At the end of every event: a file with a million records is continued
    // in "name[N].ext" (log_rollover.cpp).
    void CheckRollover();

    bvxLogRun* run_ = nullptr;
    bvxLogFile file_;
    bvxLogEntry entry_;
    std::u16string messageText_;
    int askOverride_ = kOverrideNone;
    // The login request, set only inside AskForLogin.
    std::u16string loginResource_;
    std::u16string* loginUser_ = nullptr;
    std::u16string* loginPassword_ = nullptr;
    // While the log file itself is being copied the file is closed and
    // entries wait here (suspend and resume).
    bool suspended_ = false;
    std::vector<bvxLogEntry> heldEntries_;
    std::u16string suspendedPath_;
    std::uint64_t suspendedMaximum_ = 0;
    bool rollingOver_ = false;
    // Why the run's log is not the one its profile names, for the entry
    // after the start entry (empty when it is).
    std::u16string alternateLogNote_;
};
