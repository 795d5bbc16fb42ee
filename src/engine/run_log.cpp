#include "engine/run_log.h"

#include <atomic>

namespace {

std::atomic<bvxRunLogFactory> runLogFactory{nullptr};

// The log of a run for which no log can be made: it never opens, so the run
// ends with "no log" before it does anything.
class bvxUnavailableRunLog : public bvxRunLog {
public:
    int AskDeleteOrphan(bvxCopyOptions&, std::u16string_view, platform::FileTime) override {
        return 0;
    }
    int AskDeleteReadOnlyOrphan(bvxBackupProfile&, std::u16string_view,
                                platform::FileTime) override {
        return 0;
    }
    void LogReadOnlyOrphanKept(std::u16string_view, platform::FileTime) override {}
    void LogOrphanDeleted(std::u16string_view, platform::FileTime) override {}
    int LogOrphanFileNotDeleted(platform::ErrorCode, std::u16string_view) override { return 0; }
    int LogOrphanFolderNotDeleted(platform::ErrorCode, std::u16string_view) override { return 0; }
    void LogBadParameter(std::int32_t, std::u16string_view) override {}
    void LogNoSourceFiles() override {}
    void LogNoTarget() override {}
    void LogNoFilesToCopy() override {}
    void LogSameTargetName(std::u16string_view, std::u16string_view, std::u16string_view) override {
    }
    void LogRelativeRestoreRoots(std::u16string_view, std::u16string_view, std::u16string_view,
                                 std::u16string_view) override {}
    int LogSourceNotAccessible(platform::ErrorCode, std::u16string_view,
                               std::u16string_view) override {
        return 0;
    }
    int LogTargetNotAccessible(platform::ErrorCode, std::u16string_view,
                               std::u16string_view) override {
        return 0;
    }
    int LogScanError(bvxScanSide, int, platform::ErrorCode, std::u16string_view,
                     std::u16string_view, std::u16string_view, bool) override {
        return 0;
    }
    int AskLongNames(bool, std::u16string_view, std::int64_t) override { return 0; }
    int AskNotEnoughSpace(std::uint64_t, std::uint64_t, std::u16string_view) override { return 0; }
    void LogStopped() override {}
    void LogUnrecoverable() override {}
    int LogLostAttributes(std::u16string_view, std::u16string_view, std::u16string_view) override {
        return 0;
    }
    int LogCannotDecrypt(std::u16string_view, std::u16string_view) override { return 0; }
    int LogUnknownFileSystem(std::u16string_view, std::u16string_view) override { return 0; }
    int LogNoTimeStamps() override { return 0; }
    int LogPrivilegeMissing(platform::ErrorCode, std::u16string_view,
                            std::u16string_view) override {
        return 0;
    }
    bool OpenLogForRun(bvxBrevanolithEngineForWorker&) override { return false; }
    void CloseLog() override {}
    std::u16string LogFilePath() const override { return {}; }
    std::u16string LastLogMessage() const override { return {}; }
    void LogRunStart(bvxRunKind, std::u16string_view) override {}
    void LogRunEnd(const bvxEngineStatus&) override {}
};

} // namespace

void SetRunLogFactory(bvxRunLogFactory factory) {
    runLogFactory.store(factory);
}

std::unique_ptr<bvxRunLog> CreateRunLog(bvxQuestionSink* owner) {
    bvxRunLogFactory factory = runLogFactory.load();
    std::unique_ptr<bvxRunLog> log = factory ? factory(owner) : nullptr;
    if (!log) {
        log = std::make_unique<bvxUnavailableRunLog>();
    }
    return log;
}
