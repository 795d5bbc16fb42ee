/*
 * Implements the run's log interface on top of a bvxLog. Each override turns one of the run's
 * events or questions into a bvxLog event with its inserts, its button set and the affected file
 * put on the source or target side. It returns the chosen answer as an int where a question is
 * asked. OpenLogForRun must come before LogRunEnd, because it records whether the run is a report,
 * and that decides which counter LogRunEnd reports as matching files. CreateRunLog hands out a log
 * from a factory set by SetRunLogFactory; when no factory is set or it returns null, it falls back
 * to this class.
 */
#include "engine/run_log.h"

#include "engine/engine.h"
#include "engine/engine_run.h"
#include "engine/file_copier_log.h"
#include "engine/file_copier_standard.h"
#include "fs/formatting.h"
#include "log/log.h"
#include "platform/format.h"
#include "profile/backup_profile.h"

#include <atomic>

namespace {

// Atomic so the factory can be set and read from different threads; null means no factory.
std::atomic<bvxRunLogFactory> runLogFactory{nullptr};

// Only the source side is filled; the time defaults to 0 when the caller has none.
bvxLogFiles SourceFile(std::u16string_view path, platform::FileTime time = 0) {
    bvxLogFiles files;
    files.sourcePath = path;
    files.sourceTime = time;
    return files;
}

bvxLogFiles TargetFile(std::u16string_view path, platform::FileTime time = 0) {
    bvxLogFiles files;
    files.targetPath = path;
    files.targetTime = time;
    return files;
}

// Both paths are filled with no times.
bvxLogFiles BothFiles(std::u16string_view source, std::u16string_view target) {
    bvxLogFiles files;
    files.sourcePath = source;
    files.targetPath = target;
    return files;
}

// The answer's bit value is passed back unchanged as an int.
int Answer(std::uint32_t answer) {
    return static_cast<int>(answer);
}

// The run's events written by the run's bvxLog.
class bvxLogRunLog : public bvxRunLog {
public:
    bvxLogRunLog() = default;

    int AskDeleteOrphan(bvxCopyOptions&, std::u16string_view path,
                        platform::FileTime time) override {
        // The path and time go both as the question's own arguments and as the target-side file.
        return Answer(log_.AskDeleteOrphan(path, time, TargetFile(path, time)));
    }
    int AskDeleteReadOnlyOrphan(bvxBackupProfile&, std::u16string_view path,
                                platform::FileTime time) override {
        return Answer(log_.AskDeleteReadOnlyOrphan(TargetFile(path, time),
                                                   kAnswerYes | kAnswerYesToAll | kAnswerNo |
                                                       kAnswerNoToAll | kAnswerCancelCopy));
    }
    void LogReadOnlyOrphanKept(std::u16string_view path, platform::FileTime time) override {
        log_.Event(log_events::kReadOnlyOrphanKept, {}, TargetFile(path, time));
    }
    void LogUnansweredOrphanKept(std::u16string_view path, platform::FileTime time) override {
        log_.Event(log_events::kUnansweredReadOnlyOrphanKept, {}, TargetFile(path, time));
    }
    void LogOrphanDeleted(std::u16string_view path, platform::FileTime time) override {
        log_.Event(log_events::kOrphanDeleted, {}, TargetFile(path, time));
    }
    int LogOrphanFileNotDeleted(platform::ErrorCode error, std::u16string_view path) override {
        return Answer(log_.Event(log_events::kOrphanFileNotDeleted,
                                 {error, bvxLog::ErrorText(error)}, TargetFile(path),
                                 kButtonsSkipRetryCancelCopy));
    }
    int LogOrphanFolderNotDeleted(platform::ErrorCode error, std::u16string_view path) override {
        return Answer(log_.Event(log_events::kOrphanDirectoryNotDeleted,
                                 {error, bvxLog::ErrorText(error)}, TargetFile(path),
                                 kButtonsSkipRetryCancelCopy));
    }
    int AskDeletionBudget(std::int64_t deletions, std::int64_t targetFiles, int percent,
                          int budget) override {
        // Asked even where the options say not to ask about warnings: a
        // person who is there decides about a mass deletion.
        return Answer(log_.Event(log_events::kDeletionBudgetQuestion,
                                 {std::u16string(FormatInteger(deletions)),
                                  std::u16string(FormatInteger(targetFiles)), percent, budget},
                                 {}, 0, true));
    }
    void LogDeletionsHeldBack(std::int64_t deletions, std::int64_t targetFiles, int percent,
                              int budget) override {
        log_.Event(log_events::kDeletionsHeldBack,
                   {std::u16string(FormatInteger(deletions)),
                    std::u16string(FormatInteger(targetFiles)), percent, budget});
    }
    // Each side is filled only when its path is not empty; an event with neither names no files.
    void LogVersionEvent(const bvxLogEvent& event, platform::FormatArgs inserts,
                         std::u16string_view path, platform::FileTime time,
                         std::u16string_view versionPath, platform::FileTime versionTime) override {
        bvxLogFiles files;
        if (!path.empty()) {
            files.sourcePath = path;
            files.sourceTime = time;
        }
        if (!versionPath.empty()) {
            files.targetPath = versionPath;
            files.targetTime = versionTime;
        }
        log_.Event(event, inserts, files);
    }
    void LogBadParameter(std::int32_t severity, std::u16string_view problem) override {
        log_.BadCommandLine(severity, problem);
    }
    void LogNoSourceFiles() override { log_.Event(log_events::kNoSourceFiles); }
    void LogNoTarget() override { log_.Event(log_events::kNoTarget); }
    void LogNoFilesToCopy() override { log_.Event(log_events::kNoFilesToCopy); }
    void LogNothingSelectedForRestore() override {
        log_.Event(log_events::kNothingSelectedForRestore);
    }
    void LogSameTargetName(std::u16string_view source1, std::u16string_view source2,
                           std::u16string_view target) override {
        log_.Event(log_events::kSameTargetName, {source1, source2, target});
    }
    void LogRelativeRestoreRoots(std::u16string_view source1, std::u16string_view target1,
                                 std::u16string_view source2,
                                 std::u16string_view target2) override {
        log_.Event(log_events::kRelativeRootsConflict, {source1, target1, source2, target2});
    }
    int LogSourceNotAccessible(platform::ErrorCode error, std::u16string_view source,
                               std::u16string_view target) override {
        return Answer(log_.Event(log_events::kSourceDirectoryObjectFailed,
                                 {error, bvxLog::ErrorText(error)}, BothFiles(source, target),
                                 kButtonsSkipRetryCancelCopy));
    }
    int LogTargetNotAccessible(platform::ErrorCode error, std::u16string_view source,
                               std::u16string_view target) override {
        return Answer(log_.Event(log_events::kTargetDirectoryObjectFailed,
                                 {error, bvxLog::ErrorText(error)}, BothFiles(source, target),
                                 kButtonsSkipRetryCancelCopy));
    }
    int LogScanError(bvxScanSide side, int buttons, platform::ErrorCode error,
                     std::u16string_view action, std::u16string_view folderPath,
                     std::u16string_view filePath, bool forceAsk) override {
        // The file is preferred over the folder. The side decides whether the path is shown as
        // source or target.
        const std::u16string_view path = filePath.empty() ? folderPath : filePath;
        const bvxLogFiles files = side == bvxScanSide::Source ? SourceFile(path) : TargetFile(path);
        const auto offered = static_cast<std::uint32_t>(buttons);
        // Three cases, checked in order: a file gives FileInaccessible, a folder alone gives
        // DirectoryInaccessible with forceAsk, and neither gives SystemError. For example, with an
        // empty filePath and folderPath "D:\\x", it is DirectoryInaccessible.
        if (!filePath.empty()) {
            return Answer(log_.FileInaccessible(action, error, files, offered));
        }
        if (!folderPath.empty()) {
            return Answer(log_.DirectoryInaccessible(action, error, files, offered, forceAsk));
        }
        return Answer(log_.SystemError(action, error, files, offered));
    }
    int AskLongNames(bool onFat, std::u16string_view firstName, std::int64_t count) override {
        // The first name goes as the target file and the count less that one as the number. A
        // count of 5 passes 4.
        return Answer(log_.AskLongNames(static_cast<int>(count - 1), onFat, TargetFile(firstName),
                                        kButtonsOkSkipCancelCopy));
    }
    int AskNotEnoughSpace(std::uint64_t needed, std::uint64_t available,
                          std::u16string_view targetFolder) override {
        // The sizes are cast to signed for formatting, which assumes they fit.
        return Answer(log_.Event(log_events::kNotEnoughSpace,
                                 {FormatSize(static_cast<std::int64_t>(needed)),
                                  FormatSize(static_cast<std::int64_t>(available))},
                                 TargetFile(targetFolder), kButtonsOkCancelCopy));
    }
    void LogTargetInsideSource(bool restore, std::u16string_view sourceItem,
                               std::u16string_view targetFolder) override {
        // A restore reports its own event for the same situation; both get the target folder as
        // insert and the source and target pair as files.
        log_.Event(restore ? log_events::kBackupInsideRestoreTarget
                           : log_events::kTargetInsideSource,
                   {targetFolder}, BothFiles(sourceItem, targetFolder));
    }
    void LogMountPointSkipped(std::u16string_view path) override {
        log_.Event(log_events::kMountPointSkipped, {path}, SourceFile(path));
    }
    std::uint32_t AskForLogin(std::u16string_view resource, std::u16string& userName,
                              std::u16string& password) override {
        return log_.AskForLogin(resource, userName, password);
    }
    void LogSettingsStoreReplaced(std::u16string_view store, std::u16string_view keptAs) override {
        log_.Event(log_events::kSettingsStoreReplaced, {store, keptAs});
    }
    void LogStopReason(std::u16string_view reason) override {
        log_.Event(log_events::kStoppedBecause, {reason});
    }
    void LogShareMountFolderUnusable(std::u16string_view share,
                                     std::u16string_view problem) override {
        log_.Event(log_events::kShareMountFolderUnusable, {share, problem});
    }
    void LogContentIndexUnusable(platform::ErrorCode error, std::u16string_view index) override {
        log_.Event(log_events::kContentIndexUnusable, {index, error, bvxLog::ErrorText(error)},
                   TargetFile(index));
    }
    void LogContentIndexRenewed(std::u16string_view index) override {
        log_.Event(log_events::kContentIndexRenewed, {index}, TargetFile(index));
    }
    int LogScrubEvent(const bvxLogEvent& event, platform::FormatArgs inserts,
                      std::u16string_view path) override {
        // An empty path names no files; the buttons come from the event itself.
        return Answer(log_.Event(event, inserts, path.empty() ? bvxLogFiles{} : TargetFile(path),
                                 event.buttons));
    }
    void LogStopped() override { log_.Event(log_events::kStoppedByUser); }
    void LogUnrecoverable() override { log_.Event(log_events::kUnrecoverableError); }
    int LogLostAttributes(std::u16string_view sourceRoot, std::u16string_view targetRoot,
                          std::u16string_view lostList) override {
        return Answer(log_.Event(log_events::kExtendedAttributesUnsupported, {lostList},
                                 BothFiles(sourceRoot, targetRoot), kButtonsOkCancelCopy));
    }
    int LogCannotDecrypt(std::u16string_view targetRoot, std::u16string_view computer) override {
        return Answer(log_.Event(log_events::kDecryptUnavailable, {targetRoot, computer}, {},
                                 kButtonsOkCancelCopy));
    }
    int LogUnknownFileSystem(std::u16string_view root, std::u16string_view name) override {
        return Answer(
            log_.Event(log_events::kUnknownFileSystem, {root, name}, {}, kButtonsOkCancelCopy));
    }
    int LogNoTimeStamps() override {
        return Answer(log_.Event(log_events::kNoTimeStamps, {}, {}, kAnswerOk));
    }
    int LogPrivilegeMissing(platform::ErrorCode error, std::u16string_view computer,
                            std::u16string_view right) override {
        return Answer(log_.Event(log_events::kPrivilegeMissing,
                                 {error, bvxLog::ErrorText(error), right}, SourceFile(computer),
                                 kButtonsPrivilege));
    }
    int LogRegistryEvent(const bvxLogEvent& event, platform::FormatArgs inserts,
                         std::u16string_view path, std::uint32_t buttons) override {
        return Answer(log_.Event(event, inserts, SourceFile(path), buttons));
    }
    bool OpenLogForRun(bvxBrevanolithEngineForWorker& run) override {
        // Kept for LogRunEnd; a log not opened for a run keeps report_ false.
        report_ = run.Profile().runMode == bvxBackupProfile::RunReport;
        return log_.OpenLogForRun(run) == 0;
    }
    void CloseLog() override { log_.Close(); }
    std::u16string LogFilePath() const override { return log_.LogFilePath(); }
    std::u16string LastLogMessage() const override { return log_.MessageText(); }
    void LogRunStart(bvxRunKind kind, std::u16string_view nameOrParameters) override {
        log_.LogRunStart(static_cast<bvxLog::RunKind>(kind), nameOrParameters, RunVersionText());
    }
    void LogRunEnd(const bvxEngineStatus& status) override {
        // A scrub ends with its own summary text instead of the copy counters.
        if (status.scrub) {
            const bvxLogEvent& end = log_events::kScrubSummary;
            log_.LogEvent(end.level, end.type, 0, end.always, ScrubSummaryText(status));
            return;
        }
        bvxRunSummary summary;
        // Integer division drops the fraction: 59999 thousandths give 59 seconds.
        summary.elapsedSeconds = status.runTimer.Elapsed() / 1000;
        // A report copies nothing: its matching files are the ones it found.
        const bvxEngineCounter& matching = report_ ? status.matchingTotal : status.matchingDone;
        summary.matchingFiles = matching.files;
        summary.matchingBytes = matching.bytes;
        summary.updatedFiles = status.updatedCopied.files;
        summary.updatedBytes = status.updatedCopied.bytes;
        summary.newFiles = status.newCopied.files;
        summary.newBytes = status.newCopied.bytes;
        summary.deletedFiles = status.deleted.files;
        summary.deletedBytes = status.deleted.bytes;
        // Skipped totals are the sum of the four skipped counters, both files and bytes.
        for (const bvxEngineCounter* skipped : {&status.matchingSkipped, &status.orphanSkipped,
                                                &status.newSkipped, &status.updatedSkipped}) {
            summary.skippedFiles += skipped->files;
            summary.skippedBytes += skipped->bytes;
        }
        log_.LogRunEnd(summary);
    }

    // The copier's events and questions.
    std::uint32_t ReportCopierEvent(const bvxCopierEvent& event) override {
        return ReportCopierEventToLog(log_, event);
    }
    bool KeepsRoutineEvents() const override { return log_.KeepsRoutineEvents(); }
    int SetCopierAskOverride(int mode) override { return log_.SetAskOverride(mode); }
    void SuspendLog() override { log_.Suspend(); }
    void ResumeLog() override { log_.Resume(); }

private:
    // Mutable so the const accessors can still call bvxLog.
    mutable bvxLog log_;
    bool report_ = false;
};

} // namespace

void SetRunLogFactory(bvxRunLogFactory factory) {
    runLogFactory.store(factory);
}

std::unique_ptr<bvxRunLog> CreateRunLog(bvxQuestionSink* owner) {
    // The questions reach the owner through the run (bvxLogRun), not here.
    bvxRunLogFactory factory = runLogFactory.load();
    if (factory) {
        // A factory that returns null is treated like no factory.
        if (std::unique_ptr<bvxRunLog> log = factory(owner)) {
            return log;
        }
    }
    return std::make_unique<bvxLogRunLog>();
}
