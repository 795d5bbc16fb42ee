// The events a run writes and the questions it asks.
//
// Everything every part of a run reports or asks goes through one bvxRunLog:
// by default the run's bvxLog, which writes the events into the run's log
// file and decides whether a question reaches the run's owner. Tests put a
// scripted log in its place. Every question returns the answer bit, or 0
// when nothing was asked; each caller gives 0 a defined meaning.
#pragma once

#include "log/log_values.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class bvxBackupProfile;
class bvxCopyOptions;
class bvxEngineStatus;
class bvxBrevanolithEngineForWorker;
class bvxQuestionSink;
struct bvxCopierEvent;
struct bvxLogEvent;

enum class bvxScanSide { Source, Target };
enum class bvxRunKind { CommandLine, Report, Restore, Backup, Scrub };

class bvxRunLog {
public:
    bvxRunLog() = default;
    virtual ~bvxRunLog() = default;
    bvxRunLog(const bvxRunLog&) = delete;
    bvxRunLog& operator=(const bvxRunLog&) = delete;

    // Orphans.
    virtual int AskDeleteOrphan(bvxCopyOptions& options, std::u16string_view path,
                                platform::FileTime time) = 0;
    virtual int AskDeleteReadOnlyOrphan(bvxBackupProfile& profile, std::u16string_view path,
                                        platform::FileTime time) = 0;
    virtual void LogReadOnlyOrphanKept(std::u16string_view path, platform::FileTime time) = 0;
    // A read-only orphan kept because its question went unanswered.
    virtual void LogUnansweredOrphanKept(std::u16string_view, platform::FileTime) {}
    virtual void LogOrphanDeleted(std::u16string_view path, platform::FileTime time) = 0;
    virtual int LogOrphanFileNotDeleted(platform::ErrorCode error, std::u16string_view path) = 0;
    virtual int LogOrphanFolderNotDeleted(platform::ErrorCode error, std::u16string_view path) = 0;
    // A run that would delete more of its target than its deletion budget
    // allows: the question to whoever is there (Yes deletes), and what
    // happened when nobody said yes. percent is the share of the target's
    // files, budget the share allowed.
    virtual int AskDeletionBudget(std::int64_t, std::int64_t, int, int) { return 0; }
    virtual void LogDeletionsHeldBack(std::int64_t, std::int64_t, int, int) {}
    // An event of the versions folder (an event of the log's catalogue with
    // its inserts): the file in the source field, the version in the target
    // field.
    virtual void LogVersionEvent(const bvxLogEvent&, platform::FormatArgs, std::u16string_view,
                                 platform::FileTime, std::u16string_view, platform::FileTime) {}

    // The run.
    virtual void LogBadParameter(std::int32_t severity, std::u16string_view problem) = 0;
    virtual void LogNoSourceFiles() = 0;
    virtual void LogNoTarget() = 0;
    virtual void LogNoFilesToCopy() = 0;
    virtual void LogNothingSelectedForRestore() = 0;
    virtual void LogSameTargetName(std::u16string_view source1, std::u16string_view source2,
                                   std::u16string_view target) = 0;
    virtual void LogRelativeRestoreRoots(std::u16string_view source1, std::u16string_view target1,
                                         std::u16string_view source2,
                                         std::u16string_view target2) = 0;
    virtual int LogSourceNotAccessible(platform::ErrorCode error, std::u16string_view source,
                                       std::u16string_view target) = 0;
    virtual int LogTargetNotAccessible(platform::ErrorCode error, std::u16string_view source,
                                       std::u16string_view target) = 0;
    // A scan's failure on a file (with filePath), else on a folder, else
    // without a path; action is the text of what was being done.
    virtual int LogScanError(bvxScanSide side, int buttons, platform::ErrorCode error,
                             std::u16string_view action, std::u16string_view folderPath,
                             std::u16string_view filePath, bool forceAsk = false) = 0;
    virtual int AskLongNames(bool onFat, std::u16string_view firstName, std::int64_t count) = 0;
    virtual int AskNotEnoughSpace(std::uint64_t needed, std::uint64_t available,
                                  std::u16string_view targetFolder) = 0;
    // What the scan leaves out on its own: the run's own target folder when
    // it lies inside the folder it is copied from (restore: to), and a
    // folder on which another file system is mounted.
    virtual void LogTargetInsideSource(bool restore, std::u16string_view sourceItem,
                                       std::u16string_view targetFolder) = 0;
    virtual void LogMountPointSkipped(std::u16string_view path) = 0;
    // A user name and password for a network resource: the log's login
    // question (1 OK, 2 Cancel, 0 when nobody was asked).
    virtual std::uint32_t AskForLogin(std::u16string_view, std::u16string&, std::u16string&) {
        return 0;
    }
    // A damaged settings store that was kept aside and replaced by a fresh
    // one.
    virtual void LogSettingsStoreReplaced(std::u16string_view, std::u16string_view) {}
    // Why a run was stopped, where its owner said so.
    virtual void LogStopReason(std::u16string_view) {}
    // A share the run would mount itself, with no private folder to mount
    // it in: the problem names the folder and what is wrong with it.
    virtual void LogShareMountFolderUnusable(std::u16string_view, std::u16string_view) {}
    virtual void LogStopped() = 0;
    virtual void LogUnrecoverable() = 0;

    // The target's index of copies (content_index_recorder.h).
    virtual void LogContentIndexUnusable(platform::ErrorCode, std::u16string_view) {}
    virtual void LogContentIndexRenewed(std::u16string_view) {}
    // The scrub's events (scrub.h), each an event of the log's catalogue with
    // its inserts, about a file of the backup (none: empty); the answer, or 0
    // when nothing was asked.
    virtual int LogScrubEvent(const bvxLogEvent&, platform::FormatArgs, std::u16string_view) {
        return 0;
    }

    // Preparation.
    virtual int LogLostAttributes(std::u16string_view sourceRoot, std::u16string_view targetRoot,
                                  std::u16string_view lostList) = 0;
    virtual int LogCannotDecrypt(std::u16string_view targetRoot, std::u16string_view computer) = 0;
    virtual int LogUnknownFileSystem(std::u16string_view root, std::u16string_view name) = 0;
    virtual int LogNoTimeStamps() = 0;
    virtual int LogPrivilegeMissing(platform::ErrorCode error, std::u16string_view computer,
                                    std::u16string_view right) = 0;

    // The registry steps' events, each an event of the log's catalogue with
    // its inserts; path (a computer or a file) goes into the source field.
    // The answer, or 0 when nothing was asked.
    virtual int LogRegistryEvent(const bvxLogEvent&, platform::FormatArgs, std::u16string_view,
                                 std::uint32_t) {
        return 0;
    }

    // Opening and closing the run's log. False when no log could be opened.
    virtual bool OpenLogForRun(bvxBrevanolithEngineForWorker& run) = 0;
    virtual void CloseLog() = 0;
    virtual std::u16string LogFilePath() const = 0;
    // The text the log formatted last.
    virtual std::u16string LastLogMessage() const = 0;

    // The start entry and the history's record of the start.
    virtual void LogRunStart(bvxRunKind kind, std::u16string_view nameOrParameters) = 0;
    virtual void LogRunEnd(const bvxEngineStatus& status) = 0;

    // The copier's events and the report writers' entries, each built
    // whole by its writer: logged, and asked where the log's rules say so.
    // A log that does not take them (a test's) leaves every such question
    // unasked (0) and tells the copier to build no routine events.
    virtual std::uint32_t ReportCopierEvent(const bvxCopierEvent&) { return 0; }
    // Whether events that are not always kept are kept; when not, the
    // copier does not build them.
    virtual bool KeepsRoutineEvents() const { return false; }
    // The ask override for the length of one operation; returns the old one.
    virtual int SetCopierAskOverride(int) { return 0; }
    // While the run copies its own log file (see file_copier_in_use_log.h).
    virtual void SuspendLog() {}
    virtual void ResumeLog() {}
};

// Makes the log of a run whose questions go to owner (none: nobody is asked);
// the factory (none: the run's bvxLog) is for tests.
using bvxRunLogFactory = std::unique_ptr<bvxRunLog> (*)(bvxQuestionSink* owner);
void SetRunLogFactory(bvxRunLogFactory factory);
std::unique_ptr<bvxRunLog> CreateRunLog(bvxQuestionSink* owner);
