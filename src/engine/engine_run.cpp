#include "engine/engine_run.h"

#include "engine/ahead_target_scan.h"
#include "engine/content_index_recorder.h"
#include "engine/engine.h"
#include "engine/file_arbeiter.h"
#include "engine/file_copier_in_use_log.h"
#include "engine/registry_backup.h"
#include "engine/run_log.h"
#include "engine/run_preparation.h"
#include "engine/scan_hooks.h"
#include "engine/scrub.h"
#include "engine/target_look_ahead.h"
#include "engine/texts.h"
#include "engine/versions.h"
#include "fs/directory.h"
#include "fs/formatting.h"
#include "fs/own_target_entries.h"
#include "fs/paths.h"
#include "fs/retry.h"
#include "log/history/history.h"
#include "log/log_events.h"
#include "log/texts.h"
#include "platform/confined.h"
#include "platform/find.h"
#include "platform/format.h"
#include "platform/registry/registry.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "platform/volume.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

std::atomic<bvxReportWriterFactory> reportWriterFactory{nullptr};
std::atomic<bvxReportOpener> reportOpener{nullptr};

std::mutex versionMutex;
std::u16string versionText = platform::AsciiToText(BREVANOLITH_ENGINE_VERSION_TEXT);

bool IsReport(const bvxBackupProfile& profile) {
    return profile.runMode == bvxBackupProfile::RunReport;
}

bool IsScrub(const bvxBackupProfile& profile) {
    return profile.runMode == bvxBackupProfile::RunScrub;
}

bool IsBackupCopy(const bvxBackupProfile& profile) {
    return !IsReport(profile) && !IsScrub(profile) && !profile.restoreDirection;
}

// A list with fewer items than this reads its targets on the worker alone.
constexpr std::size_t kLookAheadItems = 32;

std::u16string ProfileName(const bvxBackupProfile& profile) {
    return profile.pathName.empty() ? profile.title : profile.pathName;
}

// One run: its trees and its working list.
class EngineRun {
public:
    explicit EngineRun(bvxBrevanolithEngineForWorker& run)
        : run_(run), profile_(run.Profile()), log_(run.Log()) {}

    void Go();

private:
    bool Stopping() const { return run_.IsStopping(); }
    bool Start();
    void LogSettingsRecoveries();
    bool CheckParameters();
    bool CheckScrubParameters();
    void SetMasks();
    bool PrepareList();
    void RegistryStep();
    void RestoreRegistries();
    bool CheckTargetCollisions();
    void NoteExclusions();
    void LeaveOutOwnTarget();
    bool ScanItems();
    // Confines the folder of the item at index for reading, where it is a
    // file with more files of that folder after it (confined: the root
    // held so far, for the folder confinedPath).
    void ConfineSourceFolder(std::size_t index, std::optional<platform::ConfinedRoot>& confined,
                             std::u16string& confinedPath);
    platform::ErrorCode ScanItem(bvxDirectory& tree, const bvxFileItem& item,
                                 std::u16string_view path, bool target);
    // The same, with the find data of the item's path already read.
    platform::ErrorCode ScanFound(bvxDirectory& tree, const bvxFileItem& item,
                                  std::u16string_view path, bool target,
                                  const platform::FindData& data);
    void Report();
    std::vector<std::unique_ptr<platform::ConfinedRoot>> ConfineRoots();
    void Copy(bool orphansMet);
    void SpaceCheck();
    bool WithinDeletionBudget();
    bool PrepareAsOf();
    void RemoveAsOfView();
    std::vector<std::u16string> VersionRoots();
    void PruneVersions(const bvxVersionKeeper* kept);
    void End();
    void RecordHistory(std::int32_t level, int event);

    bvxBrevanolithEngineForWorker& run_;
    bvxBackupProfile& profile_;
    bvxRunLog& log_;
    bvxDirectory sourceTree_;
    bvxDirectory targetTree_;
    bvxFileList workingList_;
    bool logOpen_ = false;
    bool targetError_ = false;
    // Why a run that ends before it starts copying ended, when that is no
    // failure of the run but something the user has to choose.
    std::u16string endReason_;
    bvxRegistryRestoreList registryRestore_;
    // The orphans were kept: more than the deletion budget, nobody to confirm.
    bool deletionsHeldBack_ = false;
    // When the run started: the name of its folder of versions.
    platform::FileTime runTime_ = platform::CurrentFileTime();
    // What a restore of the backup as it was at a time reads from, and the
    // target folder it stands for.
    bvxAsOfView asOfView_;
    std::u16string asOfRoot_;
};

void EngineRun::RecordHistory(std::int32_t level, int event) {
    const bool parameters = profile_.startedFromCommandLine && !profile_.commandLineText.empty();
    RecordHistoryEvent(level, event, parameters ? profile_.commandLineText : ProfileName(profile_),
                       log_.LogFilePath());
}

bool EngineRun::Start() {
    run_.SetPhase(bvxEnginePhase::Initializing);
    if (IsReport(profile_)) {
        // A report always compares in the backup direction.
        profile_.selectDirection(false);
    }
    if (!log_.OpenLogForRun(run_)) {
        run_.Finish(kExitNoLog);
        return false;
    }
    logOpen_ = true;
    // The log records the start in the history too.
    if (profile_.startedFromCommandLine && !profile_.commandLineText.empty()) {
        log_.LogRunStart(bvxRunKind::CommandLine, profile_.commandLineText);
    } else if (IsScrub(profile_)) {
        log_.LogRunStart(bvxRunKind::Scrub, ProfileName(profile_));
    } else if (IsReport(profile_)) {
        log_.LogRunStart(bvxRunKind::Report, ProfileName(profile_));
    } else if (profile_.restoreDirection) {
        log_.LogRunStart(bvxRunKind::Restore, ProfileName(profile_));
    } else {
        log_.LogRunStart(bvxRunKind::Backup, ProfileName(profile_));
    }
    LogSettingsRecoveries();
    return !Stopping();
}

void EngineRun::LogSettingsRecoveries() {
    // The first run of the process after a damaged settings store was kept
    // aside says so in its log; the runs after it do not repeat it.
    static std::mutex mutex;
    static std::size_t logged = 0;
    const std::vector<platform::RegistryStoreRecovery> recoveries =
        platform::RegistryStoreRecoveries();
    std::lock_guard<std::mutex> lock(mutex);
    for (; logged < recoveries.size(); ++logged) {
        log_.LogSettingsStoreReplaced(platform::HostToText(recoveries[logged].store),
                                      platform::HostToText(recoveries[logged].keptAs));
    }
}

bool EngineRun::CheckParameters() {
    run_.SetPhase(bvxEnginePhase::ParsingParameters);
    while (std::optional<bvxBackupProfileError> error = profile_.takeFirstError()) {
        if (error->severity <= 0) {
            continue;
        }
        log_.LogBadParameter(error->severity, error->message);
        RecordHistoryEvent(error->severity, kHistoryParameterError, error->message);
        if (error->severity >= bvxBackupProfileError::Error) {
            run_.Finish(kExitBadParameter);
            return false;
        }
    }
    if (IsReport(profile_)) {
        // A report into the log needs no file of its own.
        if (profile_.reportOptions.Pathname.empty() &&
            profile_.reportOptions.Output != bvxReportGroup::OutputLog) {
            log_.LogBadParameter(bvxBackupProfileError::Error, engine_texts::kNoReportFileName);
            RecordHistoryEvent(bvxBackupProfileError::Error, kHistoryParameterError,
                               engine_texts::kNoReportFileName);
            run_.Finish(kExitBadParameter);
            return false;
        }
        run_.listOnly = profile_.reportOptions.Type == bvxReportGroup::FileList;
    }
    if (profile_.restoreDirection &&
        std::none_of(profile_.restoreItems.items().begin(), profile_.restoreItems.items().end(),
                     [](const bvxFileItem& item) { return !item.excluded(); })) {
        log_.LogNothingSelectedForRestore();
        endReason_ = log_texts::kTextNothingSelectedForRestore;
        run_.Finish(kExitNothingToCopy);
        return false;
    }
    if (profile_.backupItems.empty()) {
        log_.LogNoSourceFiles();
        run_.Finish(kExitNothingToCopy);
        return false;
    }
    if (!run_.listOnly && profile_.targets.empty()) {
        log_.LogNoTarget();
        run_.Finish(kExitNothingToCopy);
        return false;
    }
    return true;
}

bool EngineRun::CheckScrubParameters() {
    run_.SetPhase(bvxEnginePhase::ParsingParameters);
    while (std::optional<bvxBackupProfileError> error = profile_.takeFirstError()) {
        if (error->severity > 0) {
            log_.LogBadParameter(error->severity, error->message);
            RecordHistoryEvent(error->severity, kHistoryParameterError, error->message);
            if (error->severity >= bvxBackupProfileError::Error) {
                run_.Finish(kExitBadParameter);
                return false;
            }
        }
    }
    if (profile_.targets.empty() || profile_.targets.front().empty()) {
        log_.LogNoTarget();
        run_.Finish(kExitNothingToCopy);
        return false;
    }
    return true;
}

void EngineRun::SetMasks() {
    const bvxCopyOptions& options = run_.ActiveOptions();
    run_.setMask = 0;
    run_.clearMask = 0;
    run_.notAppliedMask = 0x2080;
    if (options.ResetArchiveBit) {
        run_.clearMask |= 0x20;
    }
    if (options.ResetReadOnly) {
        run_.clearMask |= 0x1;
    }
    if (options.Compression == bvxCopyOptions::CompressionOn) {
        run_.setMask |= 0x800;
    } else if (options.Compression == bvxCopyOptions::CompressionOff) {
        run_.clearMask |= 0x800;
    } else if (options.Compression == bvxCopyOptions::CompressionIgnore) {
        run_.notAppliedMask |= 0x800;
    }
}

// Two names that differ only in case are two files on a volume that tells
// them apart, and one file on one that does not (FAT, SMB shares).
bool TargetTellsCaseApart(std::u16string_view targetFolder) {
    std::u16string folder(targetFolder);
    platform::VolumeInformation volume;
    while (platform::GetVolumeInformation(folder, volume) != platform::kErrorSuccess) {
        const std::size_t cut = folder.find_last_of(u'\\');
        if (cut == std::u16string::npos || cut == 0) {
            return true;
        }
        folder.resize(cut);
    }
    return (volume.flags & platform::kFsCaseSensitiveSearch) != 0;
}

bool EngineRun::CheckTargetCollisions() {
    const bool tellsCaseApart =
        workingList_.empty() || TargetTellsCaseApart(workingList_.item(0).secondPath);
    std::vector<std::u16string> keys;
    keys.reserve(workingList_.count());
    for (const bvxFileItem& item : workingList_.items()) {
        keys.push_back(tellsCaseApart ? HostPathKey(item.secondPath)
                                      : platform::ToUpper(item.secondPath));
    }
    std::vector<std::size_t> order(workingList_.count());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto before = [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; };
    // The targets of a list in path order mostly come in order themselves.
    if (!std::is_sorted(order.begin(), order.end(), before)) {
        std::stable_sort(order.begin(), order.end(), before);
    }
    for (std::size_t i = 1; i < order.size(); ++i) {
        const bvxFileItem& first = workingList_.item(order[i - 1]);
        const bvxFileItem& second = workingList_.item(order[i]);
        if (!first.excluded() && !second.excluded() && keys[order[i - 1]] == keys[order[i]]) {
            log_.LogSameTargetName(first.path, second.path, first.secondPath);
            run_.Finish(kExitNothingToCopy);
            return false;
        }
    }
    return true;
}

bool EngineRun::PrepareList() {
    const bool named = PrepareWorkingList(run_, workingList_);
    if (Stopping()) {
        return false;
    }
    if (!run_.listOnly) {
        // The registry's saved files are only ever added to the list.
        const std::size_t beforeRegistry = workingList_.count();
        RegistryStep();
        if (Stopping()) {
            return false;
        }
        // The target volume has been checked since the names were given:
        // its type is now the one the run knows. The names themselves are
        // given again only where the list has changed.
        if (named && workingList_.count() == beforeRegistry) {
            AssignTargetTypes(run_, workingList_);
        } else {
            AssignTargetNames(run_, workingList_, profile_);
        }
        if (profile_.restoreDirection && profile_.runMode == bvxBackupProfile::RunCopy) {
            for (std::size_t i = 0; i < workingList_.count(); ++i) {
                bvxFileItem& item = workingList_.item(i);
                std::swap(item.path, item.secondPath);
                std::swap(item.sourceType, item.targetType);
            }
            // Regrouping the swapped list measures the backup paths against
            // group roots that stay on the original side, and drops excluded
            // items as groups of their own: their exclusion is noted first.
            NoteExclusions();
        }
        ExpandRelativeMinusOne(run_, workingList_);
        if (Stopping()) {
            return false;
        }
        workingList_.normalise();
        workingList_.group();
        if (!IsReport(profile_) && !CheckTargetCollisions()) {
            return false;
        }
        targetError_ = CheckVolumes(run_, workingList_, false, true) != 0;
        run_.plainTargetCreation = 1;
        if (Stopping()) {
            return false;
        }
    }
    if (workingList_.empty()) {
        log_.LogNoFilesToCopy();
        run_.Finish(kExitNothingToCopy);
        return false;
    }
    NoteExclusions();
    LeaveOutOwnTarget();
    workingList_.normalise();
    workingList_.group();
    profile_.backupItems = workingList_;
    return true;
}

// The registry's saved files join the working list before it gets its target
// names: a backup saves them now, a restore finds them in the backup.
void EngineRun::RegistryStep() {
    if (profile_.runMode != bvxBackupProfile::RunCopy ||
        run_.ActiveOptions().Registry == bvxCopyOptions::DontBackup) {
        return;
    }
    if (profile_.restoreDirection) {
        registryRestore_ = PrepareRegistryRestore(workingList_, run_);
    } else {
        BackUpRegistries(workingList_, run_);
    }
}

// After the copy has brought the saved files back: other computers first.
void EngineRun::RestoreRegistries() {
    for (const std::u16string& computer : registryRestore_.computers) {
        if (Stopping()) {
            return;
        }
        run_.SetPhase(bvxEnginePhase::RestoringRegistries);
        RestoreComputer(run_, computer);
    }
    if (registryRestore_.local && !Stopping()) {
        run_.SetPhase(bvxEnginePhase::RestoringRegistries);
        RestoreComputer(run_, u"");
    }
}

// The source paths of excluded items are never selected.
void EngineRun::NoteExclusions() {
    for (const bvxFileItem& item : workingList_.items()) {
        if (item.excluded()) {
            run_.selector.ExcludeSourcePath(item.path);
        }
    }
}

// A target folder inside a source would be backed up into itself, one level
// deeper on every run; a backup folder inside a restore's target would be an
// orphan of the restore and deleted while it is read. Either is left out of
// the scan of that side.
void EngineRun::LeaveOutOwnTarget() {
    if (profile_.targets.empty() || profile_.targets.front().empty()) {
        return;
    }
    const std::u16string& targetFolder = profile_.targets.front();
    const bool restore = profile_.restoreDirection && profile_.runMode == bvxBackupProfile::RunCopy;
    auto strictlyInside = [](std::u16string_view inner, std::u16string_view outer) {
        return !outer.empty() && inner.size() > outer.size() && IsPathPrefix(outer, inner);
    };
    for (const bvxFileItem& item : workingList_.items()) {
        if (item.excluded()) {
            continue;
        }
        if (restore) {
            if (strictlyInside(targetFolder, item.secondPath)) {
                run_.selector.ExcludeTargetPath(targetFolder);
                log_.LogTargetInsideSource(true, item.secondPath, targetFolder);
                return;
            }
            continue;
        }
        // A target folder that is the source folder itself nests the item's
        // own target folder in it.
        const std::u16string& nested =
            platform::EqualsNoCase(targetFolder, item.path) ? item.secondPath : targetFolder;
        if (strictlyInside(nested, item.path)) {
            run_.selector.ExcludeSourcePath(nested);
            log_.LogTargetInsideSource(false, item.path, nested);
            return;
        }
    }
}

platform::ErrorCode EngineRun::ScanItem(bvxDirectory& tree, const bvxFileItem& item,
                                        std::u16string_view path, bool target) {
    platform::FindData data;
    const platform::ErrorCode error = platform::GetFindData(path, data);
    return error != 0 ? error : ScanFound(tree, item, path, target, data);
}

platform::ErrorCode EngineRun::ScanFound(bvxDirectory& tree, const bvxFileItem& item,
                                         std::u16string_view path, bool target,
                                         const platform::FindData& data) {
    const bool isFolder = (data.attributes & platform::kAttrDirectory) != 0;
    bvxDirectoryEntry entry = tree.AddPath(path, isFolder ? bvxDirectory::kAddFolder : 0);
    if (!entry.IsValid()) {
        return tree.LastError() != 0 ? tree.LastError() : platform::kErrorPathNotFound;
    }
    if (item.excluded()) {
        return 0;
    }
    if (target && run_.targetFileSystemType >= 1 && run_.targetFileSystemType <= 79) {
        entry.SetFileSystemType(run_.targetFileSystemType);
    }
    if (!isFolder) {
        entry.SetSize(data.size);
        entry.SetTime(data.lastWriteTime);
        entry.SetSecurity(data);
        entry.SetAttributes(data.attributes);
        entry.AddFlags(bvxEntryFlag::Present);
        tree.ReportProgress(entry.Path(), true, data.size);
        return 0;
    }
    entry.SetAttributes(data.attributes);
    entry.AddFlags(bvxEntryFlag::Present);
    // A link put in place of a folder below the item while it is read is
    // never followed: the tree holds only what lies in the item.
    std::optional<platform::ConfinedRoot> confined;
    if (!platform::IsBeneathConfinedRoot(path)) {
        confined.emplace(path, platform::Confines::Reading);
    }
    const platform::ErrorCode error =
        item.allContents() ? tree.ScanTree(entry) : tree.ListFolder(entry);
    // Folders below that cannot be read are kept out of the walk one by one;
    // only a root that cannot be read fails the item.
    if (entry.Flags() & bvxEntryFlag::Unavailable) {
        return error != 0 ? error : platform::kErrorAccessDenied;
    }
    return 0;
}

void EngineRun::ConfineSourceFolder(std::size_t index,
                                    std::optional<platform::ConfinedRoot>& confined,
                                    std::u16string& confinedPath) {
    const std::u16string_view path = workingList_.item(index).path;
    const std::size_t slash = path.find_last_of(u'\\');
    const std::u16string_view folder =
        slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
    if (confined && folder == confinedPath && run_.volumes.IsPlainFileOrMissing(path)) {
        return;
    }
    confined.reset();
    confinedPath.clear();
    // Worth a root of its own only where the next item lies in the same
    // folder; a folder item is read from a root of its own, which may be
    // reached through a link.
    const bool nextBeside =
        index + 1 < workingList_.count() &&
        std::u16string_view(workingList_.item(index + 1).path)
            .starts_with(path.substr(0, slash + 1)) &&
        workingList_.item(index + 1).path.find(u'\\', slash + 1) == std::u16string::npos;
    if (folder.empty() || !nextBeside || !run_.volumes.IsPlainFileOrMissing(path)) {
        return;
    }
    confined.emplace(folder, platform::Confines::Reading);
    confinedPath.assign(folder);
}

bool EngineRun::ScanItems() {
    // A backup's items lie below its target folder: each is read from there
    // without following a link, as the copy writes there.
    std::optional<platform::ConfinedRoot> targetFolder;
    if (!profile_.restoreDirection && !profile_.targets.empty()) {
        targetFolder.emplace(profile_.targets.front());
    }
    // Files of one folder named as items of their own are looked at from
    // that folder's handle, as the copy reads them later: the folder is
    // confined for reading while they are scanned one after another.
    std::optional<platform::ConfinedRoot> sourceFolder;
    std::u16string sourceFolderPath;
    // The targets of items that are not whole trees are looked at ahead, on a
    // thread beside this one, where there are enough of them to pay for it.
    const auto looksAhead = [this](std::size_t index) {
        const bvxFileItem& item = workingList_.item(index);
        return !item.excluded() && !item.allContents() && !item.secondPath.empty();
    };
    std::optional<TargetLookAhead> lookAhead;
    if (targetFolder && !run_.listOnly && !targetError_ &&
        workingList_.count() >= kLookAheadItems) {
        lookAhead.emplace(workingList_, looksAhead);
    }
    for (std::size_t i = 0; i < workingList_.count() && !Stopping(); ++i) {
        const bvxFileItem& item = workingList_.item(i);
        if (!item.startsGroup() && item.excluded()) {
            continue;
        }
        ConfineSourceFolder(i, sourceFolder, sourceFolderPath);
        run_.SetPhase(bvxEnginePhase::ScanningSources);
        // The target of a whole tree is read beside the source when nothing
        // of it is in the tree yet, so that it can be dropped whole if the
        // source fails. A single file or one folder's listing is read after
        // the source: a thread for it would cost more than it saves.
        std::optional<AheadTargetScan> ahead;
        if (!run_.listOnly && !targetError_ && !item.secondPath.empty() && item.allContents() &&
            !targetTree_.FindPath(item.secondPath, true).IsValid()) {
            ahead.emplace(targetTree_, run_, [this, &item] {
                return ScanItem(targetTree_, item, item.secondPath, true);
            });
        }
        const bool sourceRead =
            RetryWhileAsked([&] { return ScanItem(sourceTree_, item, item.path, false); },
                            [&](platform::ErrorCode error) {
                                return Stopping() ? 0
                                                  : log_.LogSourceNotAccessible(error, item.path,
                                                                                item.secondPath);
                            }) == 0;
        if (!sourceRead) {
            // The run goes on without this item, and its backup stays.
            run_.unscannedSources.Add(item.path);
        }
        // The target scan made beside the source's counts as the first try.
        bool aheadScanned = false;
        platform::ErrorCode aheadError = 0;
        if (ahead) {
            const bool wanted = sourceRead && !Stopping();
            if (wanted) {
                run_.SetPhase(bvxEnginePhase::ScanningTarget);
            }
            ahead->Decide(wanted);
            const platform::ErrorCode error = ahead->Finish();
            ahead.reset();
            if (wanted) {
                aheadScanned = true;
                aheadError = error;
            } else if (bvxDirectoryEntry dropped = targetTree_.FindPath(item.secondPath, true);
                       dropped.IsValid()) {
                targetTree_.DeleteSubtree(dropped);
            }
        }
        if (Stopping()) {
            return false;
        }
        if (run_.listOnly) {
            continue;
        }
        if (targetError_) {
            log_.LogNoFilesToCopy();
            run_.Finish(kExitNothingToCopy);
            return false;
        }
        if (!sourceRead) {
            continue;
        }
        run_.SetPhase(bvxEnginePhase::ScanningTarget);
        // A look made ahead counts as the first try too.
        platform::FindData looked;
        platform::ErrorCode lookedError = 0;
        bool lookedAhead = lookAhead && looksAhead(i) && lookAhead->Take(i, looked, lookedError);
        const auto scanTarget = [&]() -> platform::ErrorCode {
            if (std::exchange(aheadScanned, false)) {
                return aheadError;
            }
            if (std::exchange(lookedAhead, false)) {
                return lookedError != 0
                           ? lookedError
                           : ScanFound(targetTree_, item, item.secondPath, true, looked);
            }
            return ScanItem(targetTree_, item, item.secondPath, true);
        };
        RetryWhileAsked(
            [&] {
                const platform::ErrorCode error = scanTarget();
                // A target that does not exist yet is simply empty.
                return error == platform::kErrorFileNotFound ||
                               error == platform::kErrorPathNotFound
                           ? 0
                           : error;
            },
            [&](platform::ErrorCode error) {
                return Stopping() ? 0
                                  : log_.LogTargetNotAccessible(error, item.path, item.secondPath);
            });
    }
    return !Stopping();
}

void EngineRun::Report() {
    run_.StartCopyTimer();
    run_.SetPhase(bvxEnginePhase::Reporting);
    bvxReportWriterFactory factory = reportWriterFactory.load();
    std::unique_ptr<bvxFileArbeiter> writer =
        factory ? factory(run_, profile_.reportOptions) : nullptr;
    if (writer) {
        Walk(sourceTree_, run_.listOnly ? nullptr : &targetTree_, workingList_, *writer, run_);
        writer.reset();
        run_.reportWritten = true;
    }
}

void EngineRun::SpaceCheck() {
    const bvxEngineStatus status = run_.StatusCopy();
    std::int64_t needed =
        status.newTotal.bytes + status.updatedTotal.bytes - status.updatedTargetTotal.bytes;
    needed = std::max<std::int64_t>(needed, 0);
    if (run_.ActiveOptions().DeleteDestination & bvxCopyOptions::DeleteOn) {
        needed = std::max<std::int64_t>(needed - status.orphanTotal.bytes, 0);
    }
    const std::u16string& targetFolder = profile_.targets.front();
    std::uint64_t available = 0;
    // The target folder may not exist yet: its volume is the one to ask.
    if (run_.Utilities().GetFreeSpace(VolumeRootForPath(targetFolder), available) == 0 &&
        static_cast<std::uint64_t>(needed) > available) {
        log_.AskNotEnoughSpace(static_cast<std::uint64_t>(needed), available, targetFolder);
    }
}

// A source that vanished, came back empty or was encrypted under new names
// looks to the walk like the whole backup turned into orphans. Deleting more
// than the budget's share of the target's files (and at least its minimum
// count) takes a person's yes; without one nothing is deleted, the rest of
// the run goes on, and its exit code says so.
bool EngineRun::WithinDeletionBudget() {
    const bvxCopyOptions& options = run_.ActiveOptions();
    const bvxEngineStatus status = run_.StatusCopy();
    const std::int64_t deletions = status.orphanTotal.files;
    const std::int64_t targetFiles = std::max<std::int64_t>(status.targetFound.files, deletions);
    if (options.DeleteBudget <= 0 || deletions < options.DeleteBudgetMinimum ||
        deletions * 100 <= static_cast<std::int64_t>(options.DeleteBudget) * targetFiles) {
        return true;
    }
    const int percent = static_cast<int>(deletions * 100 / std::max<std::int64_t>(targetFiles, 1));
    const int answer =
        log_.AskDeletionBudget(deletions, targetFiles, percent, options.DeleteBudget);
    if (answer == kAnswerYes || Stopping()) {
        return answer == kAnswerYes;
    }
    log_.LogDeletionsHeldBack(deletions, targetFiles, percent, options.DeleteBudget);
    run_.AddOrphanSkipped(deletions, status.orphanTotal.bytes);
    deletionsHeldBack_ = true;
    return false;
}

// The folders a copy writes into: a backup's target folder, and for a
// restore each item's place (the folder that holds it, for a single file);
// and the folders it reads from: each item's source (or the folder that
// holds it).
std::vector<std::unique_ptr<platform::ConfinedRoot>> EngineRun::ConfineRoots() {
    std::vector<std::unique_ptr<platform::ConfinedRoot>> roots;
    if (!profile_.restoreDirection) {
        roots.push_back(std::make_unique<platform::ConfinedRoot>(profile_.targets.front()));
    }
    // Many single files in one folder share it as their root.
    std::unordered_set<std::u16string> reading;
    std::unordered_set<std::u16string> writing;
    auto confine = [&roots](std::unordered_set<std::u16string>& done, std::u16string_view path,
                            platform::Confines what) {
        if (done.emplace(path).second) {
            roots.push_back(std::make_unique<platform::ConfinedRoot>(path, what));
        }
    };
    for (std::size_t i = 0; i < workingList_.count(); ++i) {
        const bvxFileItem& item = workingList_.item(i);
        if (item.excluded()) {
            continue;
        }
        const bvxDirectoryEntry source = sourceTree_.FindPath(item.path, true);
        const bool folder = source.IsValid() && source.IsFolder();
        const auto place = [folder](std::u16string_view path) {
            return folder ? path : path.substr(0, path.find_last_of(u'\\'));
        };
        confine(reading, place(item.path), platform::Confines::Reading);
        if (profile_.restoreDirection && !item.secondPath.empty()) {
            confine(writing, place(item.secondPath), platform::Confines::Both);
        }
    }
    return roots;
}

// orphansMet: the counting walk met entries that exist only in the target.
void EngineRun::Copy(bool orphansMet) {
    if (beforeCopyRun) {
        beforeCopyRun();
    }
    if (run_.longNameCount > 0) {
        if (log_.AskLongNames(run_.longNameOnFat, run_.firstLongName, run_.longNameCount) ==
            kAnswerSkip) {
            run_.skipLongNames = true;
        }
        if (Stopping()) {
            return;
        }
    }
    if (IsBackupCopy(profile_)) {
        SpaceCheck();
        if (Stopping()) {
            return;
        }
    }
    // From here on nothing the run writes or deletes below its target
    // folders, nor anything it reads below its sources, may pass through a
    // link into somewhere else.
    const std::vector<std::unique_ptr<platform::ConfinedRoot>> confined = ConfineRoots();
    // Every file a backup writes or deletes is noted in the target's index.
    std::unique_ptr<bvxContentIndexRecorder> contentIndex;
    if (IsBackupCopy(profile_) && !run_.ActiveOptions().NoContentHashes) {
        contentIndex = std::make_unique<bvxContentIndexRecorder>(profile_.targets.front(), log_);
    }
    run_.contentIndex = contentIndex.get();
    const auto noIndex = platform::OnScopeExit([this] { run_.contentIndex = nullptr; });
    // What the run replaces or deletes goes into the versions folders first.
    std::unique_ptr<bvxVersionKeeper> versions;
    if (run_.ActiveOptions().KeepVersions) {
        versions = std::make_unique<bvxVersionKeeper>(VersionRoots(), runTime_);
    }
    run_.versions = versions.get();
    const auto noVersions = platform::OnScopeExit([this] { run_.versions = nullptr; });
    if (run_.ActiveOptions().DeleteDestination & bvxCopyOptions::DeleteOn) {
        run_.SetPhase(bvxEnginePhase::Deleting);
        // The trees are as the counting walk saw them: where it met no orphan,
        // a walk to delete would pass every entry for nothing.
        if (orphansMet && WithinDeletionBudget()) {
            bvxFileDeleter deleter;
            Walk(sourceTree_, &targetTree_, workingList_, deleter, run_);
        }
        if (Stopping()) {
            return;
        }
    }
    run_.StartCopyTimer();
    run_.SetPhase(bvxEnginePhase::Copying);
    // The run's own log, when it is among the files, is copied on its own last.
    bvxLogFileCopy logFileCopy;
    logFileCopy.TakeOutOfCopy(sourceTree_, &targetTree_, workingList_, run_);
    if (std::unique_ptr<bvxFileArbeiter> copier =
            CreateStandardCopier(run_, profile_.targets.front())) {
        Walk(sourceTree_, &targetTree_, workingList_, *copier, run_);
    }
    if (!Stopping()) {
        RestoreRegistries();
    }
    if (!Stopping()) {
        logFileCopy.CopyInUseLog(run_);
    }
    if (!Stopping()) {
        PruneVersions(versions.get());
    }
    if (!Stopping()) {
        run_.PauseCopyTimer();
    }
}

// The folders whose versions folders a copy keeps versions in: a backup's
// target folder, and for a restore the place of each item.
std::vector<std::u16string> EngineRun::VersionRoots() {
    std::vector<std::u16string> roots;
    if (!profile_.restoreDirection) {
        roots.push_back(profile_.targets.front());
        return roots;
    }
    for (const bvxFileItem& item : workingList_.items()) {
        if (item.excluded() || item.secondPath.empty()) {
            continue;
        }
        const bvxDirectoryEntry source = sourceTree_.FindPath(item.path, true);
        const bool folder = source.IsValid() && source.IsFolder();
        std::u16string place = folder
                                   ? item.secondPath
                                   : item.secondPath.substr(0, item.secondPath.find_last_of(u'\\'));
        if (std::find(roots.begin(), roots.end(), place) == roots.end()) {
            roots.push_back(std::move(place));
        }
    }
    return roots;
}

// Versions past the option set's limits go at the end of every copy, whether
// or not this one kept any; the log names each, and sums up the folder.
void EngineRun::PruneVersions(const bvxVersionKeeper* kept) {
    const bvxCopyOptions& options = run_.ActiveOptions();
    const platform::FileTime now = platform::CurrentFileTime();
    const std::vector<std::u16string> roots = kept != nullptr ? kept->Roots() : VersionRoots();
    for (std::size_t at = 0; at < roots.size(); ++at) {
        const std::u16string& root = roots[at];
        bvxPruneTotals totals;
        const auto report = [this, &options](const bvxVersion& version, bvxPruneReason reason,
                                             platform::ErrorCode failure) {
            if (failure != 0) {
                log_.LogVersionEvent(log_events::kVersionNotRemoved,
                                     {failure, platform::SystemErrorText(failure)}, {}, 0,
                                     version.path, version.modified);
                return;
            }
            const std::u16string why =
                reason == bvxPruneReason::PastDays
                    ? platform::FormatMessageText(log_texts::kTextVersionPastDays,
                                                  {options.VersionDays})
                    : platform::FormatMessageText(log_texts::kTextVersionPastCount,
                                                  {options.VersionCount});
            log_.LogVersionEvent(log_events::kVersionRemoved,
                                 {std::u16string(FormatDisplayDateTime(version.keptAt)), why}, {},
                                 0, version.path, version.modified);
        };
        if (!::PruneVersions(root, {options.VersionDays, options.VersionCount}, now, report,
                             totals)) {
            continue;
        }
        const auto count = [](std::int64_t value) { return std::u16string(FormatInteger(value)); };
        log_.LogVersionEvent(log_events::kVersionsSummary,
                             {count(kept != nullptr ? kept->KeptFiles(at) : 0),
                              count(kept != nullptr ? kept->KeptBytes(at) : 0),
                              count(totals.removed)},
                             {}, 0, root + u"\\" + std::u16string(kVersionAreaName), 0);
    }
}

// A restore of the backup as it was at a time reads a view of it that holds,
// under their own names, the copies of that time: the current copy of a file
// where it is older than the time, else the version that was current then.
// The view stands for the target folder in the whole run.
bool EngineRun::PrepareAsOf() {
    if (!profile_.restoreDirection || profile_.restoreAsOf == 0 ||
        profile_.runMode != bvxBackupProfile::RunCopy || profile_.targets.empty()) {
        return true;
    }
    asOfRoot_ = profile_.targets.front();
    const std::u16string asOfText(FormatDisplayDateTime(profile_.restoreAsOf));
    platform::ErrorCode code = 0;
    {
        const platform::ConfinedRoot confined(asOfRoot_);
        code = asOfView_.Prepare(asOfRoot_, {u""}, profile_.restoreAsOf, runTime_);
    }
    if (code != 0) {
        log_.LogVersionEvent(log_events::kAsOfNotPrepared,
                             {asOfText, code, platform::SystemErrorText(code)}, {}, 0, asOfRoot_,
                             0);
        RemoveAsOfView();
        run_.Finish(code);
        return false;
    }
    log_.LogVersionEvent(log_events::kRestoringAsOf,
                         {asOfText, std::u16string(FormatInteger(asOfView_.Files())),
                          std::u16string(FormatInteger(asOfView_.FromVersions()))},
                         asOfView_.Folder(), 0, {}, 0);
    profile_.targets.front() = asOfView_.Folder();
    return true;
}

void EngineRun::RemoveAsOfView() {
    if (!asOfView_.Folder().empty()) {
        const platform::ConfinedRoot confined(asOfRoot_);
        asOfView_.Remove();
    }
}

void EngineRun::End() {
    run_.SetPhase(bvxEnginePhase::DeletingTemporaryFiles);
    RemoveAsOfView();
    // Temporary files go also when the run was stopped: nothing else would
    // ever remove them.
    for (std::size_t i = 0; i < run_.temporaryFiles.Count(); ++i) {
        const std::u16string& path = run_.temporaryFiles.Get(i);
        run_.SetCurrentItem(path);
        run_.Utilities().DeleteFile(path);
    }
    run_.EndCopyTimer();
    run_.SetCurrentItem(u"");
    if (deletionsHeldBack_ && run_.ExitCode() == kExitFinished) {
        run_.Finish(kExitDeletionsHeldBack);
    }
    const std::int32_t exitCode = run_.ExitCode();
    if (exitCode == kExitDeletionsHeldBack) {
        // The run went to its end; what it held back waits for a person.
        run_.SetPhase(bvxEnginePhase::Finished);
        RecordHistory(kHistoryWarning, kHistoryTaskFinished);
    } else if (exitCode == kExitStopped) {
        run_.SetPhase(bvxEnginePhase::Stopped);
        if (logOpen_) {
            if (const std::u16string reason = run_.StopReason(); !reason.empty()) {
                log_.LogStopReason(reason);
            }
            log_.LogStopped();
        }
        RecordHistory(kHistoryWarning, kHistoryStoppedByUser);
    } else if (exitCode == kExitScrubFoundProblems) {
        // The scrub itself went to its end: what it found is in the log.
        run_.SetPhase(bvxEnginePhase::Finished);
        RecordHistory(kHistoryWarning, kHistoryTaskFinished);
    } else if (exitCode != 0 && !endReason_.empty()) {
        run_.SetPhase(bvxEnginePhase::Failed, endReason_);
        RecordHistory(kHistoryWarning, kHistoryParameterError);
    } else if (exitCode != 0) {
        run_.SetPhase(bvxEnginePhase::Failed);
        run_.SetErrorText(logOpen_ ? log_.LastLogMessage() : u"");
        run_.SetCurrentItem(engine_texts::kTryCheckingLog);
        if (logOpen_) {
            log_.LogUnrecoverable();
        }
        RecordHistory(kHistoryError, kHistoryStoppedByError);
    } else {
        run_.SetPhase(bvxEnginePhase::Finished);
        RecordHistory(kHistoryInformation, kHistoryTaskFinished);
    }
    run_.StopRunTimer();
    // A report into the log is the log itself.
    const std::u16string reportPath = profile_.reportOptions.Output == bvxReportGroup::OutputLog
                                          ? log_.LogFilePath()
                                          : profile_.reportOptions.Pathname;
    if (logOpen_) {
        log_.LogRunEnd(run_.StatusCopy());
        log_.CloseLog();
    }
    // A page cut short at its size limit is still worth a look.
    const bvxReportOpener opener = reportOpener.load();
    if (opener && IsReport(profile_) && profile_.reportOptions.AutoOpenReport &&
        run_.reportWritten && (exitCode == 0 || exitCode == kExitReportTooLarge)) {
        opener(reportPath);
    }
}

void EngineRun::Go() {
    SetSourceHooks(sourceTree_, run_);
    SetTargetHooks(targetTree_, run_);
    if (IsScrub(profile_)) {
        if (Start() && CheckScrubParameters()) {
            ScrubBackup(run_);
        }
    } else if (Start() && CheckParameters()) {
        SetMasks();
        run_.selector.ConfigureFrom(run_.ActiveOptions());
        if (PrepareAsOf() && PrepareList() && ScanItems()) {
            run_.SetPhase(bvxEnginePhase::Comparing);
            bvxFileCounter counter;
            Walk(sourceTree_, run_.listOnly ? nullptr : &targetTree_, workingList_, counter, run_);
            if (!Stopping()) {
                if (IsReport(profile_)) {
                    Report();
                } else {
                    Copy(counter.MetTargetOnlyEntries());
                }
            }
        }
    }
    End();
}

} // namespace

void SetRunVersionText(std::u16string_view text) {
    std::lock_guard<std::mutex> lock(versionMutex);
    versionText = text;
}

std::u16string RunVersionText() {
    std::lock_guard<std::mutex> lock(versionMutex);
    return versionText;
}

void SetReportWriterFactory(bvxReportWriterFactory factory) {
    reportWriterFactory.store(factory);
}

void SetReportOpener(bvxReportOpener opener) {
    reportOpener.store(opener);
}

std::int32_t RunProfile(bvxBrevanolithEngineForWorker& run) {
    EngineRun(run).Go();
    return run.ExitCode();
}
