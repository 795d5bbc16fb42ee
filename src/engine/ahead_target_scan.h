// The scan of an item's target that runs ahead, beside the scan of its
// source: a run reads both trees at once and still asks its questions in the
// order a scan of one after the other would.
#pragma once

#include "engine/engine.h"
#include "engine/scan_hooks.h"
#include "fs/directory.h"
#include "platform/errors.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// The first scan of an item's target, on a thread of its own while the worker
// reads the item's source. Until the worker has read the source, the target
// side keeps its progress to itself and holds back its questions; then its
// errors go to the worker thread, which answers them through the run's log as
// a scan after the source would have, in the same order. When the target is
// not wanted after all (the source could not be read, or the run stops), the
// scan ends at its next file and what it found is dropped.
class AheadTargetScan {
public:
    using Scan = std::function<platform::ErrorCode()>;

    AheadTargetScan(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run, Scan scan)
        : tree_(tree), run_(run) {
        tree_.SetProgressHook(this, &Progress);
        tree_.SetErrorHook(this, &Error);
        thread_ = std::thread([this, scan = std::move(scan)] {
            platform::ErrorCode result = 0;
            try {
                result = scan();
            } catch (const std::bad_alloc&) {
                result = platform::kErrorOutOfMemory;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = result;
            done_ = true;
            changed_.notify_all();
        });
    }
    ~AheadTargetScan() {
        if (thread_.joinable()) {
            Decide(false);
            Finish();
        }
    }
    AheadTargetScan(const AheadTargetScan&) = delete;
    AheadTargetScan& operator=(const AheadTargetScan&) = delete;

    // On the worker: whether the target is to be scanned after all, then the
    // scan's result once it has ended, its questions answered on the way.
    void Decide(bool wanted) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.store(wanted ? kWanted : kDropped);
        changed_.notify_all();
    }
    platform::ErrorCode Finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return done_ || (question_ && !answer_); });
            if (done_) {
                break;
            }
            const Question question = *question_;
            lock.unlock();
            const int answer =
                TargetScanError(&run_, question.buttons, question.code, question.actionText,
                                question.path, question.secondPath);
            lock.lock();
            answer_ = answer;
            changed_.notify_all();
        }
        lock.unlock();
        thread_.join();
        // A scan that ended before the source did still counts what it found.
        if (state_.load() == kWanted && heldFiles_ != 0) {
            run_.AddTargetFound(heldFiles_, heldBytes_);
        }
        SetTargetHooks(tree_, run_);
        return result_;
    }

private:
    static constexpr int kUndecided = 0;
    static constexpr int kWanted = 1;
    static constexpr int kDropped = 2;

    struct Question {
        std::uint32_t buttons = 0;
        platform::ErrorCode code = 0;
        int actionText = 0;
        std::u16string path;
        std::u16string secondPath;
    };

    static int Progress(void* context, std::u16string_view path, bool isFile, int reserved,
                        std::int64_t size) {
        AheadTargetScan& scan = *static_cast<AheadTargetScan*>(context);
        switch (scan.state_.load()) {
        case kUndecided:
            if (isFile) {
                ++scan.heldFiles_;
                scan.heldBytes_ += size;
            }
            return scan.run_.IsStopping() ? 1 : 0;
        case kWanted:
            if (scan.heldFiles_ != 0) {
                scan.run_.AddTargetFound(scan.heldFiles_, scan.heldBytes_);
                scan.heldFiles_ = 0;
                scan.heldBytes_ = 0;
            }
            return TargetScanProgress(&scan.run_, path, isFile, reserved, size);
        default:
            return 1;
        }
    }

    static int Error(void* context, std::uint32_t buttons, platform::ErrorCode code, int actionText,
                     std::u16string_view path, std::u16string_view secondPath) {
        AheadTargetScan& scan = *static_cast<AheadTargetScan*>(context);
        std::unique_lock<std::mutex> lock(scan.mutex_);
        scan.changed_.wait(lock, [&scan] { return scan.state_.load() != kUndecided; });
        if (scan.state_.load() != kWanted) {
            return bvxDirectory::kAnswerSkip;
        }
        scan.question_ =
            Question{buttons, code, actionText, std::u16string(path), std::u16string(secondPath)};
        scan.answer_.reset();
        scan.changed_.notify_all();
        scan.changed_.wait(lock, [&scan] { return scan.answer_.has_value(); });
        const int answer = *scan.answer_;
        scan.question_.reset();
        scan.answer_.reset();
        return answer;
    }

    bvxDirectory& tree_;
    bvxBrevanolithEngineForWorker& run_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int> state_{kUndecided};
    bool done_ = false;
    platform::ErrorCode result_ = 0;
    std::optional<Question> question_;
    std::optional<int> answer_;
    // Only the scanning thread touches these.
    std::int64_t heldFiles_ = 0;
    std::int64_t heldBytes_ = 0;
};
