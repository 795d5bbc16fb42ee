/*
 * Implements the engine's two faces over one shared object. StartEngine copies the profile, sets
 * up the log and both faces, starts the run timer and only then releases the suspended thread,
 * whose Run hands the worker face to RunProfile. The caller's side posts stop requests and reads
 * status copies. The worker's side changes and reads the status through WithStatus and ReadStatus
 * under the status lock, and checks the atomic stop flag. Teardown ends the thread before freeing
 * anything it uses.
 */
#include "engine/engine.h"

#include "engine/engine_run.h"
#include "engine/run_log.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <thread>

// ---- The engine ----

bvxBrevanolithEngine::bvxBrevanolithEngine() = default;

bvxBrevanolithEngine::~bvxBrevanolithEngine() {
    if (caller_) {
        // -1 keeps whatever exit code the run already has; the call only raises the stop flag and
        // posts the quit request.
        caller_->RequestStop(-1);
    }
    // The thread must be gone before the objects it uses.
    WaitForEnd();
    // The faces hold references into this engine, so they go before the log and profile they
    // reach.
    worker_.reset();
    caller_.reset();
    log_.reset();
    profile_.reset();
}

void bvxBrevanolithEngine::WaitForEnd() {
    // Waits in one-hour slices until the thread has ended, with no overall limit.
    while (!bvThread::WaitForEnd(std::chrono::hours(1))) {
    }
}

int bvxBrevanolithEngine::Run() {
    // RunProfile leaves its outcome in the status, and the thread's exit code is read back from
    // there.
    RunProfile(*worker_);
    return worker_->ExitCode();
}

// ---- The caller's side ----

std::unique_ptr<bvxBrevanolithEngine>
bvxBrevanolithEngineForCaller::StartEngine(bvxRunOwner* owner, const bvxBackupProfile& profile) {
    // With nothrow new, an allocation failure yields no engine instead of an exception.
    std::unique_ptr<bvxBrevanolithEngine> engine(new (std::nothrow) bvxBrevanolithEngine());
    if (!engine) {
        return nullptr;
    }
    engine->profile_ = std::make_unique<bvxBackupProfile>();
    // The run works on this copy, so the caller's profile may change while the run goes on.
    engine->profile_->copyAllFrom(profile);
    engine->owner_ = owner;
    // The log gets the owner as its question target only when the owner can ask; otherwise it gets
    // none.
    engine->log_ = CreateRunLog(owner != nullptr && owner->CanAsk() ? owner : nullptr);
    engine->caller_ = std::make_unique<bvxBrevanolithEngineForCaller>(*engine);
    engine->worker_ = std::make_unique<bvxBrevanolithEngineForWorker>(*engine);
    engine->status_.runTimer.Start();
    // The thread starts suspended so every member above is set before Run can read it; on failure
    // the engine is destroyed on return.
    if (!engine->CreateThread(ThreadStart::Suspended)) {
        return nullptr;
    }
    while (engine->ResumeThread() > 1) {
    }
    return engine;
}

std::int32_t bvxBrevanolithEngineForCaller::RequestStop(std::int32_t exitCode,
                                                        std::u16string_view reason) {
    // Posted before the lock is taken, so the quit request arrives even when the 5000 ms wait for
    // the lock fails.
    engine_.PostQuitRequest();
    bvxStatusGuard lock(engine_.statusLock_);
    // For example, a run that already finished with 87 keeps 87 after RequestStop(-1) and returns
    // it.
    if (exitCode != -1) {
        engine_.status_.exitCode = exitCode;
    }
    if (engine_.stopReason_.empty()) {
        engine_.stopReason_.assign(reason);
    }
    engine_.stopFlag_.store(1);
    // Shared with StopRunTimer: whichever side gets there first stops the run timer, and the other
    // leaves it.
    if (!engine_.runTimerStopped_) {
        engine_.runTimerStopped_ = true;
        engine_.status_.runTimer.Stop();
    }
    return engine_.status_.exitCode;
}

bool bvxBrevanolithEngineForCaller::IsRunning() const {
    return engine_.bvThread::IsRunning();
}

bvxEngineStatus bvxBrevanolithEngineForCaller::GetStatus() const {
    bvxStatusGuard lock(engine_.statusLock_);
    // The copy is taken under the lock, or without it once the 5000 ms wait has failed.
    return engine_.status_;
}

const bvxBackupProfile& bvxBrevanolithEngineForCaller::Profile() const {
    return *engine_.profile_;
}

// ---- The worker's side ----

bvxBrevanolithEngineForWorker::bvxBrevanolithEngineForWorker(bvxBrevanolithEngine& engine)
    : engine_(engine) {}

bvxBrevanolithEngineForWorker::~bvxBrevanolithEngineForWorker() = default;

bvxCopyOptions& bvxBrevanolithEngineForWorker::ActiveOptions() {
    return engine_.profile_->activeOptions();
}

// Every status change goes through here, so each one is a single step under the status lock.
template <class Change> void bvxBrevanolithEngineForWorker::WithStatus(Change change) {
    bvxStatusGuard lock(engine_.statusLock_);
    change(engine_.status_);
}

template <class Read> auto bvxBrevanolithEngineForWorker::ReadStatus(Read read) const {
    bvxStatusGuard lock(engine_.statusLock_);
    return read(engine_.status_);
}

void bvxBrevanolithEngineForWorker::SetPhase(bvxEnginePhase phase) {
    WithStatus(
        [phase](bvxEngineStatus& status) { status.SetPhase(static_cast<std::int32_t>(phase)); });
}

void bvxBrevanolithEngineForWorker::SetPhase(bvxEnginePhase phase, std::u16string_view text) {
    WithStatus([phase, text](bvxEngineStatus& status) {
        status.SetPhase(static_cast<std::int32_t>(phase));
        status.phaseText.assign(text);
    });
}

void bvxBrevanolithEngineForWorker::SetCurrentItem(std::u16string_view text) {
    WithStatus([text](bvxEngineStatus& status) { status.currentItem.assign(text); });
}

void bvxBrevanolithEngineForWorker::NoteSourceFile(std::u16string_view path, std::int64_t bytes) {
    // The current item and the source count change in one locked step, so a status copy never
    // holds one without the other.
    WithStatus([path, bytes](bvxEngineStatus& status) {
        status.currentItem.assign(path);
        status.sourceFound.Add(1, bytes);
    });
}

void bvxBrevanolithEngineForWorker::SetErrorText(std::u16string_view text) {
    WithStatus([text](bvxEngineStatus& status) { status.errorText.assign(text); });
}

void bvxBrevanolithEngineForWorker::Finish(platform::ErrorCode code) {
    WithStatus(
        [code](bvxEngineStatus& status) { status.exitCode = static_cast<std::int32_t>(code); });
    // Finishing also raises the stop flag, so every later IsStopping check makes the run's steps
    // return.
    engine_.stopFlag_.store(1);
}

bool bvxBrevanolithEngineForWorker::IsStopping() const {
    if (engine_.stopFlag_.load() != 0) {
        return true;
    }
    // A quit posted to the thread becomes a stop with kExitStopped, which raises the flag, so
    // later calls return at the first check.
    if (engine_.QuitRequested()) {
        engine_.caller_->RequestStop(kExitStopped);
        return true;
    }
    return false;
}

std::int32_t bvxBrevanolithEngineForWorker::ExitCode() const {
    return ReadStatus([](const bvxEngineStatus& status) { return status.exitCode; });
}

std::u16string bvxBrevanolithEngineForWorker::StopReason() const {
    // Read under the lock because RequestStop writes the reason from the caller's thread.
    bvxStatusGuard lock(engine_.statusLock_);
    return engine_.stopReason_;
}

std::int32_t bvxBrevanolithEngineForWorker::Phase() const {
    return ReadStatus([](const bvxEngineStatus& status) { return status.phase; });
}

bvxEngineStatus bvxBrevanolithEngineForWorker::StatusCopy() const {
    return ReadStatus([](const bvxEngineStatus& status) { return status; });
}

// Each counter hands its files and bytes to the Add of its own status field under the lock;
// AddDeleted(2, 4096), for example, passes 2 and 4096 to status.deleted.
#define BV_ENGINE_COUNTER(Name, field)                                                             \
    void bvxBrevanolithEngineForWorker::Add##Name(std::int64_t files, std::int64_t bytes) {        \
        WithStatus([files, bytes](bvxEngineStatus& status) { status.field.Add(files, bytes); });   \
    }
BV_ENGINE_COUNTER(SourceFound, sourceFound)
BV_ENGINE_COUNTER(TargetFound, targetFound)
BV_ENGINE_COUNTER(MatchingTotal, matchingTotal)
BV_ENGINE_COUNTER(OrphanTotal, orphanTotal)
BV_ENGINE_COUNTER(NewTotal, newTotal)
BV_ENGINE_COUNTER(UpdatedTotal, updatedTotal)
BV_ENGINE_COUNTER(UpdatedTargetTotal, updatedTargetTotal)
BV_ENGINE_COUNTER(MatchingDone, matchingDone)
BV_ENGINE_COUNTER(Deleted, deleted)
BV_ENGINE_COUNTER(NewCopied, newCopied)
BV_ENGINE_COUNTER(UpdatedCopied, updatedCopied)
BV_ENGINE_COUNTER(MatchingSkipped, matchingSkipped)
BV_ENGINE_COUNTER(OrphanSkipped, orphanSkipped)
BV_ENGINE_COUNTER(NewSkipped, newSkipped)
BV_ENGINE_COUNTER(UpdatedSkipped, updatedSkipped)
BV_ENGINE_COUNTER(VerifyTotal, verifyTotal)
BV_ENGINE_COUNTER(Verified, verified)
#undef BV_ENGINE_COUNTER

void bvxBrevanolithEngineForWorker::SetScrubFindings(const bvxScrubFindings& findings) {
    // The findings are captured by reference and copied into the status before WithStatus returns.
    WithStatus([&findings](bvxEngineStatus& status) {
        status.scrub = true;
        status.findings = findings;
    });
}

void bvxBrevanolithEngineForWorker::StartCopyTimer() {
    WithStatus([](bvxEngineStatus& status) { status.copyTimer.Start(); });
}

void bvxBrevanolithEngineForWorker::PauseCopyTimer() {
    // Pausing closes one nesting level of the copy timer; the total so far stays for the next
    // StartCopyTimer.
    WithStatus([](bvxEngineStatus& status) { status.copyTimer.Stop(); });
}

void bvxBrevanolithEngineForWorker::EndCopyTimer() {
    // StopAll closes every open level at once, however many starts are unmatched.
    WithStatus([](bvxEngineStatus& status) { status.copyTimer.StopAll(); });
}

void bvxBrevanolithEngineForWorker::StopRunTimer() {
    bvxStatusGuard lock(engine_.statusLock_);
    if (!engine_.runTimerStopped_) {
        engine_.runTimerStopped_ = true;
        engine_.status_.runTimer.Stop();
    }
}

bool bvxBrevanolithEngineForWorker::IsFatalError(std::uint32_t code) {
    static constexpr std::uint32_t kFatal[] = {
        7,   8,   9,   10,  12,  15,  19,   20,   21,   23,   25,   26,   27,   29,  36,
        39,  55,  56,  57,  58,  59,  60,   64,   66,   68,   69,   89,   100,  101, 102,
        103, 108, 112, 122, 302, 790, 1127, 1128, 1295, 1296, 1297, 1298, 1309,
    };
    // A linear search of the table; any code not in it does not count as fatal.
    return std::find(std::begin(kFatal), std::end(kFatal), code) != std::end(kFatal);
}
