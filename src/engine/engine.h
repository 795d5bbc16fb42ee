// The copy engine: one run of a profile (a backup, a restore or a report) on
// a worker thread of its own.
//
// The caller's thread starts a run, polls its status, and may ask it to stop;
// it uses nothing but bvxBrevanolithEngineForCaller. The worker thread passes
// bvxBrevanolithEngineForWorker to every part of the run. The two share only
// the status record (under a lock whose waits are bounded, so a stuck side
// never freezes the other) and the stop flag. Questions go from the worker to
// the run's owner through the run's log, never directly.
//
// A run never touches the caller's profile: it works on its own copy.
#pragma once

#include "engine/engine_status.h"
#include "engine/run_owner.h"
#include "engine/simple_file_list.h"
#include "engine/thread.h"
#include "engine/volume_lookups.h"
#include "fs/file_selector.h"
#include "fs/file_utilities.h"
#include "log/log.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

class bvxBackupProfile;
class bvxContentIndexRecorder;
class bvxVersionKeeper;
class bvxCopyOptions;
class bvxRunLog;
class bvxBrevanolithEngine;
class bvxBrevanolithEngineForWorker;

// The exit codes of a run.
inline constexpr std::int32_t kExitFinished = 0;
inline constexpr std::int32_t kExitNothingToCopy = 1;
inline constexpr std::int32_t kExitReportTooLarge = 14;
inline constexpr std::int32_t kExitBadParameter = 87;
inline constexpr std::int32_t kExitStopped = 1223;
inline constexpr std::int32_t kExitNoLog = 1501;
// The run went to its end but deleted nothing: it would have deleted more than
// its deletion budget allows, and nobody confirmed it (the number of the log
// entry that says so).
inline constexpr std::int32_t kExitDeletionsHeldBack = 2901;
// A scrub found damaged, changed or missing files in the backup.
inline constexpr std::int32_t kExitScrubFoundProblems = 2950;

// The lock around the status: every wait for it ends after 5000 ms, and the
// waiter goes on without it then, so a run never hangs on a caller that
// stopped answering (or the other way round).
class bvxStatusLock {
public:
    static constexpr std::chrono::milliseconds kWait{5000};
    // The plain try first: a timed wait reads the clock even when the lock
    // is free, and the scans take it for every file.
    bool Acquire() { return mutex_.try_lock() || mutex_.try_lock_for(kWait); }
    void Release() { mutex_.unlock(); }

private:
    std::timed_mutex mutex_;
};

// Holds the status lock for a scope, when the wait for it succeeded.
class bvxStatusGuard {
public:
    explicit bvxStatusGuard(bvxStatusLock& lock) : lock_(lock), held_(lock.Acquire()) {}
    ~bvxStatusGuard() {
        if (held_) {
            lock_.Release();
        }
    }
    bvxStatusGuard(const bvxStatusGuard&) = delete;
    bvxStatusGuard& operator=(const bvxStatusGuard&) = delete;

private:
    bvxStatusLock& lock_;
    bool held_;
};

class bvxBrevanolithEngineForCaller {
public:
    explicit bvxBrevanolithEngineForCaller(bvxBrevanolithEngine& engine) : engine_(engine) {}
    bvxBrevanolithEngineForCaller(const bvxBrevanolithEngineForCaller&) = delete;
    bvxBrevanolithEngineForCaller& operator=(const bvxBrevanolithEngineForCaller&) = delete;

    // Creates a run of a copy of the profile and starts it; none when the
    // run could not be made. owner receives the run's questions and entries
    // (may be none: nothing is ever asked then).
    static std::unique_ptr<bvxBrevanolithEngine> StartEngine(bvxRunOwner* owner,
                                                             const bvxBackupProfile& profile);

    // Asks the run to end with the exit code, or with the one in force for
    // -1. reason, when given, is why (a sentence for the log); the first one
    // given stays. Returns the exit code in force afterwards.
    std::int32_t RequestStop(std::int32_t exitCode, std::u16string_view reason = {});
    bool IsRunning() const;
    bvxEngineStatus GetStatus() const;
    const bvxBackupProfile& Profile() const;

private:
    bvxBrevanolithEngine& engine_;
};

class bvxBrevanolithEngine : public bvThread {
public:
    ~bvxBrevanolithEngine() override;

    bvxBrevanolithEngineForCaller& Caller() { return *caller_; }
    bvxBrevanolithEngineForWorker& Worker() { return *worker_; }
    // Waits for the end of the run, at most timeout; true when it ended.
    bool WaitForEnd(std::chrono::milliseconds timeout) { return bvThread::WaitForEnd(timeout); }
    // Waits for the end of the run however long it takes.
    void WaitForEnd();

protected:
    int Run() override;

private:
    friend class bvxBrevanolithEngineForCaller;
    friend class bvxBrevanolithEngineForWorker;
    bvxBrevanolithEngine();

    std::atomic<std::int32_t> stopFlag_{0};
    bvxEngineStatus status_;
    std::u16string stopReason_; // under statusLock_
    mutable bvxStatusLock statusLock_;
    bool runTimerStopped_ = false; // under statusLock_
    bvxRunOwner* owner_ = nullptr;
    std::unique_ptr<bvxBackupProfile> profile_;
    std::unique_ptr<bvxRunLog> log_;
    std::unique_ptr<bvxBrevanolithEngineForCaller> caller_;
    std::unique_ptr<bvxBrevanolithEngineForWorker> worker_;
};

// The run's working context, used only on the worker thread. The run's log
// reaches the run through it too.
class bvxBrevanolithEngineForWorker : public bvxLogRun {
public:
    bvxBrevanolithEngineForWorker(bvxBrevanolithEngine& engine);
    ~bvxBrevanolithEngineForWorker() override;
    bvxBrevanolithEngineForWorker(const bvxBrevanolithEngineForWorker&) = delete;
    bvxBrevanolithEngineForWorker& operator=(const bvxBrevanolithEngineForWorker&) = delete;

    bvxBrevanolithEngine& Engine() { return engine_; }
    bvxBackupProfile& Profile() override { return *engine_.profile_; }
    bvxQuestionSink* QuestionSink() override {
        return engine_.owner_ != nullptr && engine_.owner_->CanAsk() ? engine_.owner_ : nullptr;
    }
    bvxWarningSuppression& WarningSuppression() override { return warningSuppression; }
    bvxLogObserver* LogObserver() override { return engine_.owner_; }
    bvxRunLog& Log() { return *engine_.log_; }
    bvxCopyOptions& ActiveOptions();
    bvxFileUtilities& Utilities() { return utilities; }

    // Status changes, each under the status lock.
    void SetPhase(bvxEnginePhase phase);
    // The phase with a text of its own in place of the phase's.
    void SetPhase(bvxEnginePhase phase, std::u16string_view text);
    void SetCurrentItem(std::u16string_view text);
    void ShowAsked(std::u16string_view path) override {
        if (!path.empty()) {
            SetCurrentItem(path);
        }
    }
    void SetErrorText(std::u16string_view text);
    void Finish(platform::ErrorCode code) override;
    // Also true once the thread was asked to quit (the program is ending):
    // the run then stops as if its owner had asked.
    bool IsStopping() const;
    bool IsStopping() override { return std::as_const(*this).IsStopping(); }
    std::int32_t ExitCode() const;
    std::int32_t Phase() const;
    // Why the owner stopped the run, where it said so.
    std::u16string StopReason() const;

    void AddSourceFound(std::int64_t files, std::int64_t bytes);
    // A file the source scan met: the current item and the count in one step.
    void NoteSourceFile(std::u16string_view path, std::int64_t bytes);
    void AddTargetFound(std::int64_t files, std::int64_t bytes);
    void AddMatchingTotal(std::int64_t files, std::int64_t bytes);
    void AddOrphanTotal(std::int64_t files, std::int64_t bytes);
    void AddNewTotal(std::int64_t files, std::int64_t bytes);
    void AddUpdatedTotal(std::int64_t files, std::int64_t bytes);
    void AddUpdatedTargetTotal(std::int64_t files, std::int64_t bytes);
    void AddMatchingDone(std::int64_t files, std::int64_t bytes);
    void AddDeleted(std::int64_t files, std::int64_t bytes);
    void AddNewCopied(std::int64_t files, std::int64_t bytes);
    void AddUpdatedCopied(std::int64_t files, std::int64_t bytes);
    void AddMatchingSkipped(std::int64_t files, std::int64_t bytes);
    void AddOrphanSkipped(std::int64_t files, std::int64_t bytes);
    void AddNewSkipped(std::int64_t files, std::int64_t bytes);
    void AddUpdatedSkipped(std::int64_t files, std::int64_t bytes);
    void AddVerifyTotal(std::int64_t files, std::int64_t bytes);
    void AddVerified(std::int64_t files, std::int64_t bytes);
    void SetScrubFindings(const bvxScrubFindings& findings);

    void StartCopyTimer() override;
    void PauseCopyTimer() override;
    void EndCopyTimer();
    void StopRunTimer();
    // A copy of the status (for the run's end entry).
    bvxEngineStatus StatusCopy() const;

    // Errors after which no further file can be copied.
    static bool IsFatalError(std::uint32_t code);

    // Attribute masks of the run.
    std::uint32_t setMask = 0;
    std::uint32_t clearMask = 0;
    const std::uint32_t neverCopyMask = 0x2080;
    std::uint32_t notAppliedMask = 0x2080;
    // The current item's volume features that the target lacks.
    std::uint32_t missingVolumeFeatures = 0;
    // 1: targets are made without the source's security descriptor.
    int plainTargetCreation = 1;
    // The target volume's file-system type; 1 to 79 when known.
    int targetFileSystemType = 0;
    int bufferedTargetWrites = 1;
    int reportScanErrors = 1;

    // Warnings the user asked not to see again in this run.
    bvxWarningSuppression warningSuppression;
    // The answer to the old-registry-file questions, once given.
    int oldRegistryFileAnswer = 0;

    // Target names of 249 characters and more.
    std::u16string firstLongName;
    std::int64_t longNameCount = 0;
    bool longNameOnFat = false;
    bool skipLongNames = false;

    // Files the run made and deletes at its end.
    bvxSimpleFileList temporaryFiles;
    // Source items whose scan failed: their targets are no orphans.
    bvxSimpleFileList unscannedSources;
    // A list-only report scans and walks the sources alone.
    bool listOnly = false;
    bool reportWritten = false;
    // The run's file selection, shared by both trees.
    bvxFileSelector selector;
    // The target's index of copies while a backup copies (none otherwise).
    bvxContentIndexRecorder* contentIndex = nullptr;
    // What the run learnt of the volumes of its items' paths.
    bvxVolumeLookups volumes;
    // Where the run keeps the copies it replaces or deletes; none when it
    // keeps no versions.
    bvxVersionKeeper* versions = nullptr;

private:
    template <class Change> void WithStatus(Change change);
    template <class Read> auto ReadStatus(Read read) const;

    bvxBrevanolithEngine& engine_;
    bvxFileUtilities utilities;
};
