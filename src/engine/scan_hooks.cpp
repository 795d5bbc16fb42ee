#include "engine/scan_hooks.h"

#include "engine/engine.h"
#include "engine/run_log.h"
#include "fs/directory.h"
#include "fs/directory_texts.h"
#include "platform/text.h"

namespace {

bvxBrevanolithEngineForWorker& RunOf(void* context) {
    return *static_cast<bvxBrevanolithEngineForWorker*>(context);
}

int SourceProgress(void* context, std::u16string_view path, bool isFile, int, std::int64_t size) {
    bvxBrevanolithEngineForWorker& run = RunOf(context);
    if (isFile) {
        run.NoteSourceFile(path, size);
    } else {
        run.SetCurrentItem(path);
    }
    return run.IsStopping() ? 1 : 0;
}

int ReportScanError(bvxBrevanolithEngineForWorker& run, bvxScanSide side, std::uint32_t buttons,
                    platform::ErrorCode code, int actionText, std::u16string_view path,
                    std::u16string_view secondPath) {
    // The tree names the folder first and, for a file, the file second.
    const std::u16string_view folderPath = path;
    const std::u16string_view filePath = secondPath;
    // Unless it is tried again, this part of the source was not read: its
    // target copies are not to be taken for orphans, nor its item walked.
    // A retry that succeeds reads it like any other (a share logged in to
    // at the second attempt).
    auto notRead = [&] {
        if (side == bvxScanSide::Source) {
            run.unscannedSources.Add(filePath.empty() ? folderPath : filePath);
        }
    };
    if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound) {
        notRead();
        return kAnswerSkip;
    }
    int offered = static_cast<int>(buttons) | kAnswerCancelCopy;
    if (side == bvxScanSide::Source) {
        offered |= kAnswerSkip | kAnswerSkipAndIgnore;
    }
    const int answer = run.Log().LogScanError(side, offered, code,
                                              platform::ToLower(DirectoryActionText(actionText)),
                                              folderPath, filePath);
    if (answer != kAnswerRetry) {
        notRead();
    }
    if (answer == kAnswerCancelCopy) {
        run.Finish(kExitStopped);
        return kAnswerSkip;
    }
    return answer;
}

// Another file system mounted inside a source is not copied, and its
// earlier backup is no orphan: the run cannot tell what is gone from it.
void SourceMountPoint(void* context, std::u16string_view path) {
    bvxBrevanolithEngineForWorker& run = RunOf(context);
    run.unscannedSources.Add(path);
    run.Log().LogMountPointSkipped(path);
}

int SourceError(void* context, std::uint32_t buttons, platform::ErrorCode code, int actionText,
                std::u16string_view path, std::u16string_view secondPath) {
    return ReportScanError(RunOf(context), bvxScanSide::Source, buttons, code, actionText, path,
                           secondPath);
}

// The password is the user's: it goes to the connection and nowhere else.
int RunLogin(void* context, int, std::u16string& userName, std::u16string& password) {
    const std::u16string resource = userName;
    userName.clear();
    password.clear();
    const std::uint32_t answer = RunOf(context).Log().AskForLogin(resource, userName, password);
    if (answer == kAnswerOk) {
        return 1;
    }
    return answer == 0 ? -1 : 0;
}

} // namespace

int TargetScanProgress(void* context, std::u16string_view path, bool isFile, int,
                       std::int64_t size) {
    bvxBrevanolithEngineForWorker& run = RunOf(context);
    run.SetCurrentItem(path);
    if (isFile) {
        run.AddTargetFound(1, size);
    }
    return run.IsStopping() ? 1 : 0;
}

int TargetScanError(void* context, std::uint32_t buttons, platform::ErrorCode code, int actionText,
                    std::u16string_view path, std::u16string_view secondPath) {
    return ReportScanError(RunOf(context), bvxScanSide::Target, buttons, code, actionText, path,
                           secondPath);
}

void SetSourceHooks(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run) {
    tree.SetFilterHook(&run.selector, &bvxFileSelector::SourceFilterHook);
    tree.SetProgressHook(&run, &SourceProgress);
    tree.SetErrorHook(&run, &SourceError);
    tree.SetMountPointHook(&run, &SourceMountPoint);
}

void SetTargetHooks(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run) {
    tree.SetFilterHook(&run.selector, &bvxFileSelector::TargetFilterHook);
    tree.SetProgressHook(&run, &TargetScanProgress);
    tree.SetErrorHook(&run, &TargetScanError);
}

void SetLoginHooks(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run, bool targetSide) {
    tree.SetCredentialsHook(&run, &RunLogin);
    tree.SetErrorHook(&run, targetSide ? &TargetScanError : &SourceError);
}
