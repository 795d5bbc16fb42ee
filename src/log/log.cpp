/*
 * Writes a backup run's events to a log file, shows each one to an observer, and decides for each
 * whether to ask the person through the run's question sink. Opening a log for a run tries the
 * configured path, then the path from the other naming choice, then the default path. Each named
 * attempt falls back to a numbered name beside it when the name is refused, and failures or
 * alternate logs leave history records and notices. Every entry that reaches the file passes
 * through LogEvent, which stamps the shared entry_ and messageText_ before any question reads
 * them. The Ask helpers set an ask override around a single Event call and reset it, carrying "to
 * all" answers into the profile's options or the run's suppression flags.
 */
#include "log/log.h"

#include "fs/error_message.h"
#include "fs/formatting.h"
#include "fs/paths.h"
#include "fs/retry.h"
#include "log/history/history.h"
#include "log/printable_text.h"
#include "log/texts.h"
#include "platform/security.h"
#include "platform/text.h"

#include <algorithm>
#include <utility>

using platform::ErrorCode;

namespace {

// Login fields are cut to this many characters both before the question and on the way back, so a
// longer resource, name or password is shortened without notice.
constexpr std::size_t kLoginFieldLength = 255; // 256 characters with the terminator

// substr stops at the text's end, so a text shorter than length comes back whole.
std::u16string Cut(std::u16string_view text, std::size_t length) {
    return std::u16string(text.substr(0, length));
}

} // namespace

// An unknown level gives an empty view rather than a text.
std::u16string_view bvxLog::LevelName(int level) {
    switch (level) {
    case kLevelInformation:
        return log_texts::kTextLevelInformation;
    case kLevelWarning:
        return log_texts::kTextLevelWarning;
    case kLevelError:
        return log_texts::kTextLevelError;
    case kLevelDebug:
        return log_texts::kTextLevelDebug;
    default:
        return {};
    }
}

// The table's order is the type numbering: index 0 is the information text, 1 error, 2 warning,
// and so on up to 6 for deleted.
std::u16string_view bvxLog::TypeName(int type) {
    static const char16_t* const kNames[] = {
        log_texts::kTextEventTypeInformation, log_texts::kTextEventTypeError,
        log_texts::kTextEventTypeWarning,     log_texts::kTextEventTypeNew,
        log_texts::kTextEventTypeMatching,    log_texts::kTextEventTypeUpdated,
        log_texts::kTextEventTypeDeleted};
    // Example: type 3 returns the new-file text, while type 7 or -1 returns an empty view rather
    // than reading past the seven entries.
    return type >= 0 && type <= 6 ? kNames[type] : std::u16string_view();
}

// The steps that try again wait for the answer a question gets from here.
static_assert(kAnswerRetry == kRetryAnswer);

// PutQuestion records an answer only when this gives a non-empty name, so an answer missing from
// the switch is never logged.
std::u16string_view bvxLog::AnswerName(std::uint32_t answer) {
    switch (answer) {
    case kAnswerOk:
        return log_texts::kTextAnswerOk;
    case kAnswerCancel:
        return log_texts::kTextAnswerCancel;
    case kAnswerSkip:
        return log_texts::kTextAnswerSkip;
    case kAnswerSkipAndIgnore:
        return log_texts::kTextAnswerSkipAndIgnore;
    case kAnswerRetry:
        return log_texts::kTextAnswerRetry;
    case kAnswerYes:
        return log_texts::kTextAnswerYes;
    case kAnswerYesToAll:
        return log_texts::kTextAnswerYesToAll;
    case kAnswerNo:
        return log_texts::kTextAnswerNo;
    case kAnswerNoToAll:
        return log_texts::kTextAnswerNoToAll;
    case kAnswerCancelCopy:
        return log_texts::kTextAnswerCancelCopy;
    case kAnswerOkAndIgnore:
        return log_texts::kTextAnswerOkAndIgnore;
    case kAnswerOkAndIgnoreAll:
        return log_texts::kTextAnswerOkAndIgnoreAll;
    default:
        return {};
    }
}

bvxLog::bvxLog() = default;

// Closing here releases the file and forgets the run even if the owner never called Close.
bvxLog::~bvxLog() {
    Close();
}

// The first rule that applies decides.
bool bvxLog::ShouldAsk(int askMode, int askOverride, int level, std::uint32_t buttons,
                       bool forceAsk) {
    // The order of the rules matters: forceAsk beats IgnoreAll, a login beats debug level and the
    // never-ask override, and the always-ask override reaches only warnings and errors. Example: a
    // warning under IgnoreWarnings with no override is not asked, but the same warning under
    // kOverrideAlwaysAsk is.
    const bool warningOrError = level == kLevelWarning || level == kLevelError;
    if (forceAsk) {
        return true;
    }
    if (askMode == bvxCopyOptions::IgnoreAll) {
        return false;
    }
    if (buttons & kAnswerLogin) {
        return true;
    }
    if (level == kLevelDebug) {
        return false;
    }
    if (askOverride == kOverrideNeverAsk) {
        return false;
    }
    // An information event reaches none of the true results below, so it is asked only when forced
    // or when it is a login.
    if (askOverride == kOverrideAlwaysAsk && warningOrError) {
        return true;
    }
    if (askMode == bvxCopyOptions::IgnoreNothing && warningOrError) {
        return true;
    }
    if (askMode == bvxCopyOptions::IgnoreWarnings && level == kLevelError) {
        return true;
    }
    return false;
}

std::u16string bvxLog::ErrorText(ErrorCode code) {
    return bvErrorMessage(code).String();
}

// MaxLogSize is in kilobytes, so a value of 500 gives a limit of 512000 bytes; 0 is passed when
// the option is off or the value is not positive.
ErrorCode bvxLog::OpenForRun(bvxLogRun& run, std::u16string_view path) {
    Close();
    run_ = &run;
    const bvxCopyOptions& options = run.Profile().activeOptions();
    std::uint64_t maximum = 0;
    if (options.MaxLogSize && options.MaxLogSizeValue > 0) {
        maximum = static_cast<std::uint64_t>(options.MaxLogSizeValue) * 1024;
    }
    // The permissions go to the file object before the open, which is the step that may create the
    // file.
    file_.SetNewFilePermissions(RunFilePermissions(run.Profile()));
    return file_.OpenForAppend(path, options.ClearLog, maximum);
}

// Resets every per-run field, so held entries are discarded rather than written, and the override
// goes back to none; it always reports success.
ErrorCode bvxLog::Close() {
    file_.Close();
    heldEntries_.clear();
    suspended_ = false;
    suspendedPath_.clear();
    rollingOver_ = false;
    run_ = nullptr;
    askOverride_ = kOverrideNone;
    return platform::kErrorSuccess;
}

// Close unbinds any run, so LogEvent calls made while viewing find no run and no writable file.
ErrorCode bvxLog::OpenForViewing(std::u16string_view path) {
    Close();
    return file_.OpenForReading(path);
}

// While suspended the path kept for the suspension is reported; with no file open the result is
// empty.
std::u16string bvxLog::LogFilePath() const {
    if (suspended_) {
        return suspendedPath_;
    }
    return file_.IsOpen() ? file_.Path() : std::u16string();
}

// Command-line runs are named by their command-line text; other runs by the profile's path, or by
// its title when it has no path.
std::u16string bvxLog::RunName() const {
    if (run_ == nullptr) {
        return {};
    }
    const bvxBackupProfile& profile = run_->Profile();
    if (profile.startedFromCommandLine) {
        return profile.commandLineText;
    }
    return profile.pathName.empty() ? profile.title : profile.pathName;
}

// One attempt: an empty name fails with 2; a file another run is writing, a
// log whose header is damaged (kept as it is for whoever looks into it), and
// a name that is refused (a link, no regular file, another user's file) give
// way to the first free numbered name beside it.
ErrorCode bvxLog::OpenAttempt(const std::u16string& path, ErrorCode& refusal) {
    ErrorCode error = platform::kErrorFileNotFound;
    refusal = platform::kErrorSuccess;
    std::u16string tried = path;
    if (!path.empty()) {
        error = OpenForRun(*run_, path);
        // Only these five refusals lead to a numbered name; any other error is returned as it is.
        if (error == platform::kErrorSharingViolation || error == bvxLogFile::kDamagedHeader ||
            error == platform::kErrorStoppedOnSymlink || error == platform::kErrorBadFileType ||
            error == platform::kErrorNotOwner) {
            // The refusal is kept even when the numbered name then opens, so the caller can still
            // tell why the given name was not used.
            refusal = error;
            int number = 1;
            std::u16string numbered;
            // Only one numbered name is tried; if none is found, the refusal itself is returned as
            // the error.
            if (UniqueFileName(path, number, &numbered)) {
                tried = numbered;
                error = OpenForRun(*run_, numbered);
            }
        }
    }
    // No name is no request: falling back from it is the normal way to the
    // default log, not a log that could not be opened.
    if (error != platform::kErrorSuccess && !path.empty()) {
        // tried holds the numbered name when one was attempted, so the history shows the name that
        // failed last, with its code and text.
        RecordHistoryEvent(kHistoryError, kHistoryLogNotOpened, RunName(),
                           platform::Sprintf(u"%s (%d): %s", {tried, error, ErrorText(error)}));
    }
    return error;
}

// Keeps the read and write bits of the profile file's mode. Example: 0754 gives (0754 & 0666) |
// 0600 = 0644, and 0400 gives 0600. With no profile path, or when the mode cannot be read, the log
// is the owner's alone.
std::uint32_t bvxLog::RunFilePermissions(const bvxBackupProfile& profile) {
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
    if (profile.pathName.empty() ||
        platform::ReadOwnership(profile.pathName, owner, group, mode) != 0) {
        return 0600;
    }
    // Never executable, and always the owner's to write.
    return (mode & 0666) | 0600;
}

// run_ must be bound, as it is read without a check; with no sink nothing is shown, and the
// notice's answer is not used.
void bvxLog::ShowNotice(std::u16string text) {
    bvxQuestionSink* sink = run_->QuestionSink();
    if (sink == nullptr) {
        return;
    }
    bvxQuestion notice;
    notice.kind = bvxQuestion::Kind::Notice;
    notice.buttons = kAnswerOk;
    notice.level = kLevelError;
    notice.title = log_texts::kTextBrevanolithError;
    notice.text = std::move(text);
    sink->Ask(notice);
}

// Tries the configured path, then the other naming choice, then the default path, and the first of
// them that opens is kept.
ErrorCode bvxLog::OpenLogForRun(bvxLogRun& run) {
    Close();
    run_ = &run;
    alternateLogNote_.clear();
    bvxBackupProfile& profile = run.Profile();
    const std::u16string configured = profile.logFilePath();

    ErrorCode refusal = platform::kErrorSuccess;
    ErrorCode error = OpenAttempt(configured, refusal);
    // Why the configured log is not the one written.
    const ErrorCode firstError = refusal != platform::kErrorSuccess ? refusal : error;
    if (error != platform::kErrorSuccess) {
        // The other naming choice, for this run only.
        bvxCopyOptions& options = profile.activeOptions();
        // The flip is made on the active options themselves and is not undone here, so later calls
        // to logFilePath in this run see the other choice.
        options.LogUseProfileName = !options.LogUseProfileName;
        error = OpenAttempt(profile.logFilePath(), refusal);
    }
    if (error != platform::kErrorSuccess) {
        // This attempt overwrites refusal again, but only firstError, taken after the first
        // attempt, is reported.
        error = OpenAttempt(DefaultLogPath(), refusal);
    }
    // OpenForRun unbinds nothing, but a failed attempt may have closed the
    // file; the run stays bound either way.
    run_ = &run;

    const bvxCopyOptions& options = profile.activeOptions();
    // Notices appear only in the minimized or standard interface, and never when every question is
    // ignored; the history record and the note are kept either way.
    const bool canShow = (options.UIMode == bvxCopyOptions::Minimized ||
                          options.UIMode == bvxCopyOptions::Standard) &&
                         options.Ignore != bvxCopyOptions::IgnoreAll;
    if (error != platform::kErrorSuccess) {
        if (canShow) {
            ShowNotice(platform::FormatMessageText(log_texts::kTextNoLogFileOpened,
                                                   {error, ErrorText(error), configured}));
        }
        // With no log at all, the run is finished with the no-log error after any notice, and the
        // open error goes back to the caller.
        run.Finish(platform::kErrorNoLogFile);
        return error;
    }
    // A note is made whenever a configured name was given but a different log was opened, whether
    // a numbered neighbour or a later fallback.
    if (firstError != platform::kErrorSuccess && !configured.empty()) {
        const std::u16string opened = file_.Path();
        const std::u16string note =
            platform::FormatMessageText(log_texts::kTextAlternateLogOpened,
                                        {firstError, ErrorText(firstError), configured, opened});
        if (canShow) {
            ShowNotice(note);
        }
        // The note is kept so that LogRunStart can write it into the log once the start entry is
        // there.
        alternateLogNote_ = note;
        RecordHistoryEvent(kHistoryWarning, kHistoryAlternateLog, RunName(), opened);
    }
    return platform::kErrorSuccess;
}

// Returns the previous override, but the callers here reset it to kOverrideNone after their single
// event rather than restoring it.
int bvxLog::SetAskOverride(int mode) {
    return std::exchange(askOverride_, mode);
}

std::uint32_t bvxLog::PutQuestion(bvxQuestionSink& sink, int level, std::uint32_t buttons,
                                  const bvxLogFiles& files) {
    bvxQuestion question;
    question.kind = bvxQuestion::Kind::Question;
    question.buttons = buttons;
    question.level = level;
    question.text = messageText_;
    // The files as the person asked knows them, whatever form the log keeps;
    // a file the question already names is not named again under it.
    const auto namesAlready = [&](const std::u16string& shown) {
        return messageText_.find(shown) != std::u16string::npos;
    };
    // The source comes from the entry that LogEvent has just stamped, and the target from files;
    // both were filled from the same files. Example: with both shown, the text ends "\nSource:
    // A\n\nTarget: B".
    if (!entry_.sourcePath.empty()) {
        const std::u16string shown = ShownPath(entry_.sourcePath);
        if (!namesAlready(shown)) {
            question.text += platform::Sprintf(u"\nSource: %s\n", {shown});
        }
    }
    if (files.targetPath) {
        const std::u16string shown = ShownPath(*files.targetPath);
        if (!namesAlready(shown)) {
            question.text += platform::Sprintf(u"\nTarget: %s", {shown});
        }
    }
    if (run_ != nullptr) {
        // Tells the run which file the question is about, using the source and falling back to the
        // target.
        run_->ShowAsked(entry_.sourcePath.empty() ? entry_.targetPath : entry_.sourcePath);
    }
    const std::uint32_t answer = sink.Ask(question);
    // A plain OK notice is not recorded. Any other answer is logged only if it was one of the
    // offered buttons and has a name. That nested LogEvent overwrites entry_ and messageText_, and
    // because it carries no buttons it cannot ask again.
    if (buttons != kAnswerOk) {
        const std::u16string_view name = AnswerName(answer);
        if (!name.empty() && (answer & buttons) != 0) {
            LogEvent(kLevelInformation, kTypeInformation, 0, true,
                     platform::FormatMessageText(log_texts::kTextUserAnswer, {name}));
        }
    }
    return answer;
}

std::uint32_t bvxLog::PutLogin(bvxQuestionSink& sink) {
    bvxQuestion question;
    question.kind = bvxQuestion::Kind::Login;
    question.buttons = kAnswerLogin;
    question.level = kLevelInformation;
    question.text = messageText_;
    // Each field is cut on the way out and again on the way back, so the caller's strings never
    // grow past 255 characters through this call.
    question.resource = Cut(loginResource_, kLoginFieldLength);
    if (loginUser_ != nullptr) {
        question.userName = Cut(*loginUser_, kLoginFieldLength);
    }
    if (loginPassword_ != nullptr) {
        question.password = Cut(*loginPassword_, kLoginFieldLength);
    }
    const std::uint32_t answer = sink.Ask(question);
    // With no pointers set, the answer is still returned but whatever was typed is dropped.
    if (loginUser_ != nullptr) {
        *loginUser_ = Cut(question.userName, kLoginFieldLength);
    }
    if (loginPassword_ != nullptr) {
        *loginPassword_ = Cut(question.password, kLoginFieldLength);
    }
    // The password stays only where the connection needs it.
    std::fill(question.password.begin(), question.password.end(), u'\0');
    return answer;
}

// Events not marked always are kept only when the profile asks for all messages; with no run
// bound, none are kept.
bool bvxLog::KeepsRoutineEvents() const {
    return run_ != nullptr && run_->Profile().activeOptions().LogAllMessages;
}

std::uint32_t bvxLog::LogEvent(int level, int type, std::uint32_t buttons, bool always,
                               std::u16string_view message, const bvxLogFiles& files,
                               bool forceAsk) {
    // Returns 1 when there is nowhere to put the entry, neither a writable file nor a suspension
    // to hold it. This check comes before the always flag, so even must-log events are dropped.
    if (!file_.IsOpenForWriting() && !suspended_) {
        return 1;
    }
    bvxCopyOptions* options = run_ != nullptr ? &run_->Profile().activeOptions() : nullptr;
    // A routine event skipped here is neither stored nor asked about and returns 0, even if it
    // carried buttons.
    if (!always && !KeepsRoutineEvents()) {
        return 0;
    }
    // entry_ and messageText_ are still set after this call, and PutQuestion and PutLogin read
    // them, so they must be stamped before any question is put.
    entry_.time = platform::CurrentFileTime();
    entry_.level = level;
    entry_.type = type;
    entry_.message = message;
    // Each time is kept only when its path is given, and is cleared otherwise, so no value from an
    // earlier entry carries over.
    entry_.sourcePath = files.sourcePath ? *files.sourcePath : std::u16string_view();
    entry_.sourceTime = files.sourcePath ? files.sourceTime : 0;
    entry_.targetPath = files.targetPath ? *files.targetPath : std::u16string_view();
    entry_.targetTime = files.targetPath ? files.targetTime : 0;
    messageText_ = message;
    // A record that cannot be stored is lost; the run goes on.
    if (suspended_) {
        // Held entries are copies kept until a Close, which discards them.
        heldEntries_.push_back(entry_);
    } else {
        file_.Append(entry_);
    }
    // The observer gets each stored entry together with the current log path, which is the kept
    // path while suspended.
    if (bvxLogObserver* observer = run_ != nullptr ? run_->LogObserver() : nullptr) {
        observer->EntryLogged(entry_, LogFilePath());
    }

    std::uint32_t answer = 0;
    bool asked = false;
    bvxQuestionSink* sink = run_ != nullptr ? run_->QuestionSink() : nullptr;
    // With no run there is also no sink, so nothing is asked and the fallback mode only stands in
    // for the missing options.
    const int askMode = options != nullptr ? options->Ignore : bvxCopyOptions::IgnoreNothing;
    if (buttons != 0 && sink != nullptr &&
        ShouldAsk(askMode, askOverride_, level, buttons, forceAsk)) {
        asked = true;
        // The copy timer is stopped for the question and started again after it, whatever the
        // answer.
        run_->PauseCopyTimer();
        // A run that is already stopping gets kAnswerCancelCopy without any question, and that
        // answer finishes the run with the cancelled error below.
        if (run_->IsStopping()) {
            answer = kAnswerCancelCopy;
        } else if (buttons & kAnswerLogin) {
            answer = PutLogin(*sink);
        } else {
            answer = PutQuestion(*sink, level, buttons, files);
        }
        // options is set here, because a sink exists only when a run is bound. The two ignore-all
        // answers switch the rest of the run to IgnoreAll and reach the caller as plain OK or
        // Skip.
        if (answer == kAnswerOkAndIgnoreAll) {
            options->Ignore = bvxCopyOptions::IgnoreAll;
            answer = kAnswerOk;
        } else if (answer == kAnswerSkipAndIgnore) {
            options->Ignore = bvxCopyOptions::IgnoreAll;
            answer = kAnswerSkip;
        } else if (answer == kAnswerCancelCopy) {
            run_->Finish(platform::kErrorCancelled);
        }
        run_->StartCopyTimer();
    }
    // An event whose only button is cancel-copy ends the run even when it was not asked, for
    // example under IgnoreAll.
    if (!asked && buttons == kAnswerCancelCopy && run_ != nullptr) {
        run_->Finish(platform::kErrorCancelled);
    }
    // Reached by every event that got past the early returns, including the answer entry that
    // PutQuestion writes.
    CheckRollover();
    return answer;
}

// When callerButtons is false the event's own buttons are used and the buttons argument is
// ignored; the inserts fill the event's text before LogEvent sees it.
std::uint32_t bvxLog::Event(const bvxLogEvent& event, platform::FormatArgs inserts,
                            const bvxLogFiles& files, std::uint32_t buttons, bool forceAsk) {
    return LogEvent(event.level, event.type, event.callerButtons ? buttons : event.buttons,
                    event.always, platform::FormatMessageText(event.text, inserts), files,
                    forceAsk);
}

// The login fields point at the caller's strings only for this one event, so PutLogin, reached
// when the event's buttons include the login flag, can read and fill them; they are cleared
// afterwards.
std::uint32_t bvxLog::AskForLogin(std::u16string_view resource, std::u16string& userName,
                                  std::u16string& password) {
    loginResource_ = resource;
    loginUser_ = &userName;
    loginPassword_ = &password;
    const std::uint32_t answer = Event(log_events::kLoginRequest, {resource});
    loginResource_.clear();
    loginUser_ = nullptr;
    loginPassword_ = nullptr;
    return answer;
}

std::uint32_t bvxLog::LogRunStart(RunKind kind, std::u16string_view nameOrParameters,
                                  std::u16string_view versionText) {
    const std::uint32_t answer = LogStartEntry(kind, nameOrParameters, versionText);
    // Whoever reads the log, or follows the run on a terminal, learns where
    // the log they expected went.
    if (!alternateLogNote_.empty()) {
        // The note is moved out and cleared, so a second call does not write it again.
        LogEvent(kLevelWarning, kTypeWarning, 0, true, std::exchange(alternateLogNote_, {}));
    }
    return answer;
}

std::uint32_t bvxLog::LogStartEntry(RunKind kind, std::u16string_view nameOrParameters,
                                    std::u16string_view versionText) {
    // The log path is read once, before the start entry is written, and every history record below
    // names it.
    const std::u16string logPath = LogFilePath();
    switch (kind) {
    case RunKind::CommandLine: {
        const std::uint32_t answer =
            Event(log_events::kStartWithParameters, {nameOrParameters, versionText});
        RecordHistoryEvent(kHistoryInformation, kHistoryCommandLineStarted, nameOrParameters,
                           logPath);
        return answer;
    }
    case RunKind::Report: {
        const std::uint32_t answer =
            Event(log_events::kStartReport, {nameOrParameters, versionText});
        // A report's history record names the report file, unless its output goes into the log or
        // no run is bound, in which case it names the log path.
        const std::u16string report = run_ != nullptr ? run_->Profile().reportFilePath() : logPath;
        const bool intoLog =
            run_ == nullptr || run_->Profile().reportOptions.Output == bvxReportGroup::OutputLog;
        RecordHistoryEvent(kHistoryInformation, kHistoryReportStarted, nameOrParameters,
                           intoLog ? logPath : report);
        return answer;
    }
    case RunKind::Scrub: {
        const std::uint32_t answer =
            Event(log_events::kStartScrub, {nameOrParameters, versionText});
        RecordHistoryEvent(kHistoryInformation, kHistoryScrubStarted, nameOrParameters, logPath);
        return answer;
    }
    case RunKind::Restore: {
        const std::uint32_t answer =
            Event(log_events::kStartRestore, {nameOrParameters, versionText});
        // Unlike the other kinds of start, a restore is recorded at warning level.
        RecordHistoryEvent(kHistoryWarning, kHistoryRestoreStarted, nameOrParameters, logPath);
        return answer;
    }
    // Any kind not listed above is logged as a backup start.
    case RunKind::Backup:
    default: {
        const std::uint32_t answer =
            Event(log_events::kStartBackup, {nameOrParameters, versionText});
        RecordHistoryEvent(kHistoryInformation, kHistoryBackupStarted, nameOrParameters, logPath);
        return answer;
    }
    }
}

std::uint32_t bvxLog::LogRunEnd(const bvxRunSummary& s) {
    // The ring of formatting results outlives this call by far more than the
    // fifteen inserts it takes, but each is copied anyway.
    auto integer = [](std::int64_t value) { return std::u16string(FormatInteger(value)); };
    // Example: 3 matching, 2 new and 1 updated file give 6 for the tenth insert (all three kinds
    // together) and 3 for the twelfth (new plus updated).
    const std::u16string inserts[15] = {
        FormatClock(s.elapsedSeconds),
        integer(s.matchingFiles),
        integer(s.matchingBytes),
        integer(s.updatedFiles),
        integer(s.updatedBytes),
        integer(s.newFiles),
        integer(s.newBytes),
        integer(s.deletedFiles),
        integer(s.deletedBytes),
        integer(s.matchingFiles + s.newFiles + s.updatedFiles),
        integer(s.matchingBytes + s.newBytes + s.updatedBytes),
        integer(s.newFiles + s.updatedFiles),
        integer(s.newBytes + s.updatedBytes),
        integer(s.skippedFiles),
        integer(s.skippedBytes),
    };
    return Event(log_events::kRunSummary,
                 {inserts[0], inserts[1], inserts[2], inserts[3], inserts[4], inserts[5],
                  inserts[6], inserts[7], inserts[8], inserts[9], inserts[10], inserts[11],
                  inserts[12], inserts[13], inserts[14]});
}

std::uint32_t bvxLog::FileInaccessible(std::u16string_view action, ErrorCode code,
                                       const bvxLogFiles& files, std::uint32_t buttons) {
    // The action is lowercased and followed by the error code and its text; the directory and
    // system variants below build their inserts the same way.
    return Event(log_events::kFileInaccessible, {platform::ToLower(action), code, ErrorText(code)},
                 files, buttons);
}

std::uint32_t bvxLog::DirectoryInaccessible(std::u16string_view action, ErrorCode code,
                                            const bvxLogFiles& files, std::uint32_t buttons,
                                            bool forceAsk) {
    return Event(log_events::kDirectoryInaccessible,
                 {platform::ToLower(action), code, ErrorText(code)}, files, buttons, forceAsk);
}

std::uint32_t bvxLog::SystemError(std::u16string_view action, ErrorCode code,
                                  const bvxLogFiles& files, std::uint32_t buttons) {
    return Event(log_events::kSystemError, {platform::ToLower(action), code, ErrorText(code)},
                 files, buttons);
}

std::uint32_t bvxLog::BadCommandLine(int level, std::u16string_view problem) {
    // Errors are logged as error type and any other level as warning type. The entry is always
    // stored and carries an OK button; "Bad switch.." becomes "Bad switch".
    const int type = level == kLevelError ? kTypeError : kTypeWarning;
    // The entry ends the problem's own sentence with its full stop.
    while (problem.ends_with(u'.')) {
        problem.remove_suffix(1);
    }
    return LogEvent(level, type, kAnswerOk, true,
                    platform::FormatMessageText(log_texts::kTextBadCommandLine, {problem}));
}

std::uint32_t bvxLog::OpenFileCopyStarting(int quietSeconds, int timeoutSeconds, int cacheMegabytes,
                                           std::u16string_view cacheFolder) {
    // The timeout arrives in seconds but is inserted in whole minutes, so 150 seconds shows as 2.
    return Event(log_events::kOpenFileCopyStarting,
                 {quietSeconds, timeoutSeconds / 60, cacheMegabytes, cacheFolder});
}

std::uint32_t bvxLog::AskDeleteOrphan(std::u16string_view targetPath, platform::FileTime targetTime,
                                      const bvxLogFiles& files) {
    // Without a run this returns 1. With deletion off it answers No, and with no warning asked for
    // it answers Yes, in both cases without a question.
    if (run_ == nullptr) {
        return 1;
    }
    bvxCopyOptions& options = run_->Profile().activeOptions();
    if (!(options.DeleteDestination & bvxCopyOptions::DeleteOn)) {
        return kAnswerNo;
    }
    if (!options.WarnBeforeDelete) {
        return kAnswerYes;
    }
    // The always-ask override brings up a warning or error question even when warnings are
    // ignored, but not under IgnoreAll.
    SetAskOverride(kOverrideAlwaysAsk);
    std::uint32_t answer =
        Event(log_events::kDeleteOrphan,
              {ShownPath(targetPath), std::u16string(FormatDisplayDateTime(targetTime))}, files);
    SetAskOverride(kOverrideNone);
    // No to all clears the delete flag, so the next orphan gets No at once; Yes to all turns off
    // the warning, so the next one gets Yes.
    if (answer == kAnswerNoToAll) {
        options.DeleteDestination &= static_cast<std::int16_t>(~bvxCopyOptions::DeleteOn);
        answer = kAnswerNo;
    } else if (answer == kAnswerYesToAll) {
        options.WarnBeforeDelete = false;
        answer = kAnswerYes;
    }
    return answer;
}

// neverDo and warnFirst are the caller's option fields and are changed in place: No to all sets
// neverDo, Yes to all clears warnFirst, and the caller sees plain No or Yes.
std::uint32_t bvxLog::AskWithPolicy(const bvxLogEvent& event, platform::FormatArgs inserts,
                                    const bvxLogFiles& files, std::uint32_t buttons, bool& neverDo,
                                    bool& warnFirst) {
    // neverDo is checked first, so with both flags set nothing is asked and the answer is No.
    if (neverDo) {
        return kAnswerNo;
    }
    if (!warnFirst) {
        return kAnswerYes;
    }
    SetAskOverride(kOverrideAlwaysAsk);
    const std::uint32_t answer = Event(event, inserts, files, buttons);
    SetAskOverride(kOverrideNone);
    if (answer == kAnswerNoToAll) {
        neverDo = true;
        return kAnswerNo;
    }
    if (answer == kAnswerYesToAll) {
        warnFirst = false;
        return kAnswerYes;
    }
    return answer;
}

std::uint32_t bvxLog::AskOverwriteNewer(std::u16string_view sourcePath,
                                        platform::FileTime sourceTime,
                                        std::u16string_view targetPath,
                                        platform::FileTime targetTime, const bvxLogFiles& files,
                                        std::uint32_t buttons) {
    if (run_ == nullptr) {
        return 1;
    }
    bvxCopyOptions& options = run_->Profile().activeOptions();
    const std::u16string sourceTimeText = FormatDisplayDateTime(sourceTime);
    const std::u16string targetTimeText = FormatDisplayDateTime(targetTime);
    return AskWithPolicy(
        log_events::kOverwriteNewer,
        {ShownPath(sourcePath), sourceTimeText, ShownPath(targetPath), targetTimeText}, files,
        buttons, options.NeverOverwriteNewer, options.WarnBeforeOverwriteNewer);
}

std::uint32_t bvxLog::AskOverwriteReadOnly(const bvxLogFiles& files, std::uint32_t buttons) {
    if (run_ == nullptr) {
        return 1;
    }
    bvxCopyOptions& options = run_->Profile().activeOptions();
    return AskWithPolicy(log_events::kOverwriteReadOnly, {}, files, buttons,
                         options.NeverOverwriteReadOnly, options.WarnBeforeOverwriteReadOnly);
}

// "NeverOverwriteReadOnly" of the backup direction counts here even in a
// restore run.
std::uint32_t bvxLog::AskDeleteReadOnlyOrphan(const bvxLogFiles& files, std::uint32_t buttons) {
    if (run_ == nullptr) {
        return 1;
    }
    bvxBackupProfile& profile = run_->Profile();
    return AskWithPolicy(log_events::kDeleteReadOnlyOrphan, {}, files, buttons,
                         profile.backupOptions.NeverOverwriteReadOnly,
                         profile.activeOptions().WarnBeforeOverwriteReadOnly);
}

std::uint32_t bvxLog::AskLongNames(int otherFiles, bool onFat, const bvxLogFiles& files,
                                   std::uint32_t buttons) {
    if (run_ == nullptr) {
        return 1;
    }
    const bool warn = run_->Profile().activeOptions().WarnVeryLongFileNames;
    // More than zero other files picks the plural form of the event, and onFat picks its variant
    // for that case.
    const bvxLogEvent& event = otherFiles > 0
                                   ? (onFat ? log_events::kLongNamesOnFat : log_events::kLongNames)
                                   : (onFat ? log_events::kLongNameOnFat : log_events::kLongName);
    // With the warning option off the override is cleared, so the usual ask mode decides.
    SetAskOverride(warn ? kOverrideAlwaysAsk : kOverrideNone);
    const std::uint32_t answer = Event(event, {otherFiles}, files, buttons);
    SetAskOverride(kOverrideNone);
    return answer;
}

std::uint32_t bvxLog::AttributeWarning(const bvxLogEvent& event, platform::FormatArgs inserts,
                                       const bvxLogFiles& files, std::uint32_t buttons) {
    if (run_ == nullptr) {
        return 1;
    }
    // Each suppression flag covers a group of events. A set flag keeps that group from asking, and
    // events outside every group go straight to Event.
    bvxWarningSuppression& suppression = run_->WarningSuppression();
    bool* flag = nullptr;
    switch (event.number) {
    case log_events::kCompressionAndEncryption.number:
        flag = &suppression.compressionAndEncryption;
        break;
    case log_events::kCompressionNotSet.number:
    case log_events::kCompressionNotCleared.number:
        flag = &suppression.compression;
        break;
    case log_events::kEncryptionNotSet.number:
    case log_events::kEncryptionNotCleared.number:
    case log_events::kEncryptionNotPermitted.number:
    case log_events::kDecryptionNotPermitted.number:
        flag = &suppression.encryption;
        break;
    case log_events::kSparseNotSet.number:
        flag = &suppression.sparse;
        break;
    case log_events::kReparsePointNotCopied.number:
        flag = &suppression.reparsePoint;
        break;
    default:
        return Event(event, inserts, files, buttons);
    }
    SetAskOverride(*flag ? kOverrideNeverAsk : kOverrideNone);
    std::uint32_t answer = Event(event, inserts, files, buttons);
    SetAskOverride(kOverrideNone);
    // An OK-and-ignore answer sets the group's flag for the rest of the run and reaches the caller
    // as plain OK.
    if (answer == kAnswerOkAndIgnore || answer == kAnswerOkAndIgnoreAll) {
        *flag = true;
        answer = kAnswerOk;
    }
    return answer;
}

std::uint32_t bvxLog::CannotOpenNewLog(std::u16string_view path) {
    // The override lasts for this one event and then goes back to none, not to whatever was set
    // before.
    SetAskOverride(kOverrideAlwaysAsk);
    const std::uint32_t answer = Event(log_events::kNoNewLogFile, {path});
    SetAskOverride(kOverrideNone);
    return answer;
}
