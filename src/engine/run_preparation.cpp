/*
 * Turns a profile's items into the run's working list before anything is copied. The items are
 * added, their shares connected, the list grouped and normalised, given target names and types,
 * its volumes checked and the needed privileges enabled, with a stop request checked between
 * steps. bvxRunTargetNames finds, for a source path, the longest group root that holds it, using
 * case-insensitive hash indexes of the roots. It then maps the path through a name mangler set up
 * for that root. CheckVolumes removes items whose drives cannot be read and marks on each
 * remaining item what its target volume cannot keep; ExpandRelativeMinusOne replaces each
 * whole-folder root with its children in one name mode.
 */
#include "engine/run_preparation.h"

#include "engine/engine.h"
#include "engine/file_arbeiter.h"
#include "engine/run_log.h"
#include "engine/scan_hooks.h"
#include "engine/texts.h"
#include "fs/directory.h"
#include "fs/file_system_types.h"
#include "fs/name_mangler.h"
#include "fs/network_resources.h"
#include "fs/paths.h"
#include "fs/retry.h"
#include "platform/capabilities.h"
#include "platform/drives.h"
#include "platform/network/network.h"
#include "platform/text.h"
#include "platform/volume.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// Each of these takes the value of a support bit; an item's missing features carry that bit when
// the target volume's flags lack it.
constexpr std::uint32_t kLacksEncryption = platform::kFsSupportsEncryption; // 0x20000
constexpr std::uint32_t kLacksSparse = platform::kFsSupportsSparseFiles;    // 0x40
constexpr std::uint32_t kLacksReparse = platform::kFsSupportsReparsePoints; // 0x80
constexpr std::uint32_t kLacksFullNtfs = 0x3FD8118;
// BeeWeeb's online file system keeps no file times.
constexpr int kFsTypeNoTimeStamps = 19;

// True only for a restore that copies; a report run in the restore direction is not one.
bool IsRestoreCopy(const bvxBackupProfile& profile) {
    return profile.restoreDirection && profile.runMode == bvxBackupProfile::RunCopy;
}

// Every run mode but a report counts as a copy run, and only copy runs log the lost-attribute and
// decryption warnings.
bool IsCopyRun(const bvxBackupProfile& profile) {
    return profile.runMode != bvxBackupProfile::RunReport;
}

// Cuts at the last backslash: C:\a\b gives C:\a, and C:\a gives C:. A path with no backslash, or
// one only at its start, has no parent and gives an empty string, which ends the climb in
// VolumeRootForPath.
std::u16string ParentPath(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'\\');
    if (slash == std::u16string_view::npos || slash == 0) {
        return {};
    }
    return std::u16string(path.substr(0, slash));
}

// The computer of a path: the server of a UNC path, none for other paths.
std::u16string ComputerOf(std::u16string_view path) {
    // \\srv\share\a gives srv; \\srv with no further backslash gives srv too, because find's npos
    // keeps the whole rest.
    if (!path.starts_with(u"\\\\")) {
        return {};
    }
    std::u16string_view rest = path.substr(2);
    return std::u16string(rest.substr(0, rest.find(u'\\')));
}

// The entries of a sorted hash index with the hash.
auto Matching(const std::vector<std::pair<std::uint64_t, std::size_t>>& index, std::uint64_t hash) {
    // equal_range compares in both directions, so the comparator takes the hash on either side.
    // The index is sorted by hash first, so entries with one hash are adjacent and come in order
    // of their root index.
    struct Hash {
        bool operator()(const std::pair<std::uint64_t, std::size_t>& entry, std::uint64_t h) const {
            return entry.first < h;
        }
        bool operator()(std::uint64_t h, const std::pair<std::uint64_t, std::size_t>& entry) const {
            return h < entry.first;
        }
    };
    return std::equal_range(index.begin(), index.end(), hash, Hash());
}

} // namespace

// Climbs from the path towards its drive until a folder's mount-point lookup returns 0, and
// returns that mount point. For C:\a\b the folders tried are C:\a\b, C:\a and C:, after which the
// empty parent ends the loop and VolumeRootOf of the whole path is the answer.
std::u16string VolumeRootForPath(std::u16string_view path) {
    std::u16string folder(path);
    while (!folder.empty()) {
        std::u16string mountPoint;
        if (platform::GetVolumeMountPoint(folder, mountPoint) == 0) {
            return mountPoint;
        }
        std::u16string parent = ParentPath(folder);
        if (parent == folder) {
            break;
        }
        folder = std::move(parent);
    }
    return VolumeRootOf(path);
}

void AddProfileItems(const bvxBackupProfile& profile, bool restore, bvxFileList& list,
                     const std::function<std::int32_t(std::u16string_view)>& sourceType) {
    // Source types are looked up only for items that will be read; without a sourceType function
    // the fields stay default-constructed.
    auto add = [&](const bvxFileItem& item, std::uint32_t flags, bool typed) {
        bvxFileList::EngineFields fields;
        if (typed && sourceType) {
            fields.sourceType = sourceType(item.path);
        }
        list.add(item.path, flags, fields);
    };
    list.reserve(list.count() + profile.backupItems.count() +
                 (restore ? profile.restoreItems.count() : 0));
    // A restore keeps the backup items only as exclusions, untyped, while the restore items are
    // the ones read and typed.
    if (restore) {
        for (const bvxFileItem& item : profile.backupItems.items()) {
            add(item, item.flags | bvxFileItem::Excluded, false);
        }
        for (const bvxFileItem& item : profile.restoreItems.items()) {
            add(item, item.flags, true);
        }
    } else {
        for (const bvxFileItem& item : profile.backupItems.items()) {
            add(item, item.flags, true);
        }
    }
}

// Builds the names from the profile alone, against its first target, or against no target when it
// has none, in which case every name comes out empty.
bvxRunTargetNames::bvxRunTargetNames(const bvxBackupProfile& profile, bool restore) {
    bvxFileList items;
    AddProfileItems(profile, restore, items);
    items.group();
    items.normalise();
    // Build reads the group marks, so the list is grouped again after normalising, so that the
    // marks match the normalised items.
    items.group();
    Build(items, profile.targets.empty() ? std::u16string_view() : profile.targets.front(),
          static_cast<bvxNameMode>(profile.nameMode));
}

bvxRunTargetNames::bvxRunTargetNames(bvxFileList items, std::u16string_view targetFolder,
                                     bvxNameMode mode) {
    // The list is taken by value, so grouping it leaves the caller's list as it was.
    items.group();
    Build(items, targetFolder, mode);
}

bvxRunTargetNames bvxRunTargetNames::OfGrouped(const bvxFileList& grouped,
                                               std::u16string_view targetFolder, bvxNameMode mode) {
    // For a list the caller has already grouped; nothing is copied or regrouped.
    bvxRunTargetNames names;
    names.Build(grouped, targetFolder, mode);
    return names;
}

void bvxRunTargetNames::Build(const bvxFileList& grouped, std::u16string_view targetFolder,
                              bvxNameMode mode) {
    // Without a target folder every TargetOf gives an empty name, though the roots are still
    // indexed.
    hasTarget_ = !targetFolder.empty();
    targetFolder_.assign(targetFolder);
    mode_ = mode;
    for (const bvxFileItem& item : grouped.items()) {
        // Only an item that starts a group contributes a root, and its thirdPath is that root's
        // path.
        if (!item.startsGroup()) {
            continue;
        }
        const std::size_t index = roots_.size();
        roots_.push_back({item.thirdPath, item.thirdPathAllContents});
        std::u16string key = item.thirdPath;
        if (item.thirdPathAllContents && (key.empty() || key.back() != u'\\')) {
            key += u'\\';
        }
        byKey_.emplace_back(platform::NoCaseHash(key), index);
        // The folder's own path, without the backslash, is indexed separately, so the folder
        // itself also finds its root.
        if (item.thirdPathAllContents) {
            byPath_.emplace_back(platform::NoCaseHash(item.thirdPath), index);
        }
        // keyLengths_ marks each length that some key has, so RootOf looks up prefixes only at
        // those lengths.
        if (keyLengths_.size() <= key.size()) {
            keyLengths_.resize(key.size() + 1);
        }
        keyLengths_[key.size()] = true;
        keys_.push_back(std::move(key));
    }
    // Sorted by hash, then by root index, as Matching needs.
    std::sort(byKey_.begin(), byKey_.end());
    std::sort(byPath_.begin(), byPath_.end());
}

// As grouping measures an item against a group's root: a folder with all
// its contents holds what starts with it and a backslash, names told apart
// as the host tells them. Of the roots that hold the path, the longest, and
// of two as long, the first.
const bvxRunTargetNames::Root* bvxRunTargetNames::RootOf(std::u16string_view sourcePath) const {
    const Root* found = nullptr;
    std::size_t foundIndex = 0;
    auto consider = [&](std::size_t index) {
        // A longer root path wins; of two paths of equal length, the one with the lower index, the
        // earlier group, wins.
        const Root& root = roots_[index];
        if (found == nullptr || root.path.size() > found->path.size() ||
            (root.path.size() == found->path.size() && index < foundIndex)) {
            found = &root;
            foundIndex = index;
        }
    };
    std::uint64_t hash = platform::kNoCaseHashStart;
    for (std::size_t length = 0;; ++length) {
        if (length < keyLengths_.size() && keyLengths_[length]) {
            const std::u16string_view head = sourcePath.substr(0, length);
            for (auto [at, end] = Matching(byKey_, hash); at != end; ++at) {
                const std::u16string& key = keys_[at->second];
                if (key.size() == length && ComparePathOrder(head, key) == 0) {
                    consider(at->second);
                }
            }
        }
        // The prefix of the path's full length is tested before the loop ends, so a key equal to
        // the whole path is found.
        if (length == sourcePath.size()) {
            break;
        }
        hash = platform::NoCaseHashStep(hash, sourcePath[length]);
    }
    // The hash now covers the whole path. This finds a whole-folder root given its own path, such
    // as C:\Data itself, which no key ending in a backslash can match.
    for (auto [at, end] = Matching(byPath_, hash); at != end; ++at) {
        if (SameHostPath(sourcePath, roots_[at->second].path)) {
            consider(at->second);
        }
    }
    return found;
}

// Empty when no root holds the path or there is no target folder; otherwise the path is mapped by
// the mangler set up for its root.
std::u16string bvxRunTargetNames::TargetOf(std::u16string_view sourcePath) const {
    const Root* root = RootOf(sourcePath);
    if (root == nullptr || !hasTarget_) {
        return {};
    }
    // Paths come mostly in the order of their roots: the mangler is set up
    // again only when the root changes.
    const std::size_t index = static_cast<std::size_t>(root - roots_.data());
    if (index != manglerRoot_) {
        mangler_.Setup(targetFolder_, root->path, root->allContents, mode_, false);
        manglerRoot_ = index;
    }
    return mangler_.Map(sourcePath);
}

// Both profile lists are normalised, then the working list is rebuilt from empty. Returns false
// when a stop is requested between steps, and also when the volume check removed any item; true
// means every item that was named is still in the list.
bool PrepareWorkingList(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList) {
    bvxBackupProfile& profile = run.Profile();
    profile.backupItems.normalise();
    profile.restoreItems.normalise();
    workingList.clear();
    if (run.IsStopping()) {
        return false;
    }
    // Each item's source type comes from the run's volume table, through the run's utilities.
    AddProfileItems(profile, profile.restoreDirection, workingList, [&](std::u16string_view path) {
        return run.volumes.FileSystemTypeOf(path, run.Utilities());
    });
    if (run.IsStopping()) {
        return false;
    }
    OpenShares(workingList, run);
    if (run.IsStopping()) {
        return false;
    }
    workingList.group();
    workingList.normalise();
    if (run.IsStopping()) {
        return false;
    }
    AssignTargetNames(run, workingList, profile);
    if (run.IsStopping()) {
        return false;
    }
    // Checking the volumes only ever takes items away: the names hold as
    // long as it took none.
    const std::size_t named = workingList.count();
    // final is false here, so failures are put as questions and warnings are logged; a list-only
    // run does not check targets.
    CheckVolumes(run, workingList, run.listOnly, false);
    if (run.IsStopping()) {
        return false;
    }
    // AcquirePrivileges removes nothing, so the count compared next is the one left by the volume
    // check.
    AcquirePrivileges(workingList, run);
    return workingList.count() == named;
}

// Every share the run reads or writes is connected here, before any volume
// is checked: the target's too, so that a target on a share that is not
// mounted yet is reached the same way as a source.
platform::ErrorCode OpenShares(bvxFileList& workingList, bvxBrevanolithEngineForWorker& run) {
    // opened holds each share as \\SERVER\SHARE in upper case, so two spellings of one share are
    // connected once. Items are taken in list order, then the first target.
    std::set<std::u16string> opened;
    auto open = [&](std::u16string_view path, bool targetSide) {
        std::u16string server;
        std::u16string share;
        // Paths that name no share on a server are passed over, as is everything once a stop is
        // requested.
        if (run.IsStopping() || !SplitResourcePath(path, server, share) || share.empty()) {
            return;
        }
        const std::u16string resource = u"\\\\" + server + u"\\" + share;
        if (!opened.insert(platform::ToUpper(resource)).second) {
            return;
        }
        run.SetPhase(bvxEnginePhase::CheckingSources);
        run.SetCurrentItem(resource);
        // A share the run mounts itself needs this user's private folder for
        // the mount: without one, the user is told which folder is at fault
        // and why, not asked for a password.
        std::string mounted;
        std::u16string problem;
        // The mount folder is checked only when mapping the share fails; if the folder is unusable
        // too, its problem is logged and the share is not connected.
        if (platform::MapPath(resource, mounted) != platform::kErrorSuccess &&
            platform::CheckShareMountFolder(problem) != platform::kErrorSuccess) {
            run.Log().LogShareMountFolderUnusable(resource, problem);
            return;
        }
        // A fresh tree for each share carries the login hooks, which are told whether the share is
        // on the target side.
        bvxDirectory tree;
        SetLoginHooks(tree, run, targetSide);
        ConnectResource(tree, resource, bvxResourceKind::Share);
    };
    for (std::size_t i = 0; i < workingList.count(); ++i) {
        open(workingList.item(i).path, false);
    }
    const bvxBackupProfile& profile = run.Profile();
    if (!profile.targets.empty()) {
        open(profile.targets.front(), true);
    }
    // Returns 0 in every case; failures show up in the log and in later volume checks.
    return 0;
}

void AssignTargetNames(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList,
                       bvxBackupProfile& profile) {
    // Grouped again so that OfGrouped sees group marks that match the list as it now stands.
    workingList.group();
    const bvxRunTargetNames names = bvxRunTargetNames::OfGrouped(
        workingList, profile.targets.empty() ? std::u16string_view() : profile.targets.front(),
        static_cast<bvxNameMode>(profile.nameMode));
    for (std::size_t i = 0; i < workingList.count(); ++i) {
        bvxFileItem& item = workingList.item(i);
        // An item under no root, and every item when the profile has no target, gets an empty
        // target path.
        item.secondPath = names.TargetOf(item.path);
    }
    AssignTargetTypes(run, workingList);
}

void AssignTargetTypes(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList) {
    platform::ErrorCode ignored = 0;
    for (std::size_t i = 0; i < workingList.count(); ++i) {
        bvxFileItem& item = workingList.item(i);
        // The target's type is looked up from the first item with a target path and kept in run
        // for later calls. A lookup giving 0 (its error is ignored) is tried again on the next
        // such item, and items before it take whatever value run already held.
        if (run.targetFileSystemType == 0 && !item.secondPath.empty()) {
            run.targetFileSystemType =
                run.Utilities().GetFileSystemType(VolumeRootForPath(item.secondPath), ignored);
        }
        item.targetType = run.targetFileSystemType;
    }
}

// Reads the volume information through RetryWhileAsked, with the second callback answering each
// failure. In a final check it answers 0 without asking; otherwise it puts a scan error with the
// root as the folder and forceAsk set.
platform::ErrorCode CheckDrive(std::u16string_view root, bvxDriveSide side,
                               bvxBrevanolithEngineForWorker& run, bool final, bvxDriveInfo& info) {
    platform::VolumeInformation volume;
    const platform::ErrorCode error = RetryWhileAsked(
        [&] {
            // Emptied before each attempt, so no field of a failed try carries over.
            volume = {};
            return run.Utilities().GetVolumeInfo(root, volume);
        },
        [&](platform::ErrorCode failed) {
            if (final) {
                return 0;
            }
            // The action text is the network phase for a UNC root, else the source or target drive
            // phase, lowercased for the message.
            const char16_t* action =
                root.starts_with(u"\\\\")      ? engine_texts::kTextPhaseCheckingNetwork
                : side == bvxDriveSide::Source ? engine_texts::kTextPhaseCheckingSourceDrives
                                               : engine_texts::kTextPhaseCheckingTargetDrives;
            const bool source = side == bvxDriveSide::Source;
            return run.Log().LogScanError(source ? bvxScanSide::Source : bvxScanSide::Target,
                                          source ? kButtonsSkipRetryCancelCopy
                                                 : kButtonsRetryCancelCopy,
                                          failed, platform::ToLower(action), root, {}, true);
        });
    // On failure only fileSystemType is set; the flags keep whatever info held before.
    if (error != 0) {
        info.fileSystemType = 0;
        return error;
    }
    info.flags = volume.flags;
    info.fileSystemType = FileSystemTypeOf(volume.fileSystemName, volume.flags);
    // A file system name that gives no known type is reported, except in a final check, and the
    // drive still counts as checked.
    if (info.fileSystemType == 0 && !final) {
        run.Log().LogUnknownFileSystem(root, volume.fileSystemName);
    }
    return 0;
}

platform::ErrorCode CheckVolumes(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList,
                                 bool listOnly, bool final) {
    // Works in two passes. The first checks each item's source and target volumes and removes
    // items whose volume fails. The second works out, for each pair of source and target roots,
    // what the target cannot keep. Only the first target failure becomes the result; a source
    // failure removes its item without setting it.
    platform::ErrorCode result = 0;
    std::map<std::u16string, bvxDriveInfo> checked; // by root
    std::map<std::u16string, bool> failed;
    bool noTimeStamps = false;
    // A list-only run never checks targets and so never reaches the second pass.
    bool targetsChecked = !listOnly;

    auto check = [&](const std::u16string& root, bvxDriveSide side, bvxDriveInfo& info) {
        // Roots are cached in upper case. A root met again returns its stored info, and
        // kErrorPathNotFound if it failed, whatever its first error was.
        const std::u16string key = platform::ToUpper(root);
        if (auto done = checked.find(key); done != checked.end()) {
            info = done->second;
            return failed[key] ? platform::kErrorPathNotFound : platform::ErrorCode{0};
        }
        platform::ErrorCode error = CheckDrive(root, side, run, final, info);
        checked[key] = info;
        failed[key] = error != 0;
        return error;
    };
    // Items of one folder share their roots, and the look-ups hand out one
    // string for each folder: a root met again by address has its answer
    // already.
    struct LastCheck {
        const std::u16string* root = nullptr;
        bvxDriveInfo info;
        platform::ErrorCode error = 0;
    };
    LastCheck lastSource;
    LastCheck lastTarget;
    auto checkOnce = [&](const std::u16string& root, bvxDriveSide side, LastCheck& last) {
        // Compared by address, not by text; a different string with the same text falls through to
        // check's cache by name.
        if (last.root != &root) {
            last.error = check(root, side, last.info);
            last.root = &root;
        }
        return last.error;
    };

    // The roots of the items kept, for the second pass.
    std::vector<const std::u16string*> sourceRoots;
    std::vector<const std::u16string*> targetRoots;
    // One entry per kept item, in list order, so the second pass indexes them by the item's
    // position.
    sourceRoots.reserve(workingList.count());
    targetRoots.reserve(workingList.count());
    // i advances only when an item is kept; after a removal, the next item moves into position i.
    for (std::size_t i = 0; i < workingList.count() && !run.IsStopping();) {
        bvxFileItem& item = workingList.item(i);
        run.SetPhase(bvxEnginePhase::CheckingSources);
        const std::u16string& sourceRoot = run.volumes.RootOf(item.path);
        if (checkOnce(sourceRoot, bvxDriveSide::Source, lastSource) != 0) {
            workingList.removeAt(i);
            continue;
        }
        const bvxDriveInfo& sourceInfo = lastSource.info;
        noTimeStamps |= sourceInfo.fileSystemType == kFsTypeNoTimeStamps;
        const std::u16string* targetRoot = nullptr;
        // Targets are checked only while no target has failed, and only for items with a target
        // path; other items record a null target root.
        if (targetsChecked && !item.secondPath.empty()) {
            run.SetPhase(bvxEnginePhase::CheckingTargets);
            targetRoot = &run.volumes.RootOf(item.secondPath);
            platform::ErrorCode error = checkOnce(*targetRoot, bvxDriveSide::Target, lastTarget);
            if (error != 0) {
                workingList.removeAt(i);
                if (result == 0) {
                    result = error;
                }
                // The target cannot be reached: the rest is checked as for
                // a list, and no attribute warnings follow.
                targetsChecked = false;
                continue;
            }
            const bvxDriveInfo& targetInfo = lastTarget.info;
            // Each target checked overwrites the run's target type, so the last one checked stays.
            run.targetFileSystemType = targetInfo.fileSystemType;
            noTimeStamps |= targetInfo.fileSystemType == kFsTypeNoTimeStamps;
        }
        sourceRoots.push_back(&sourceRoot);
        targetRoots.push_back(targetRoot);
        ++i;
    }
    // A list-only run, or one whose target failed, gets no time-stamp or attribute warnings.
    if (!targetsChecked || run.IsStopping()) {
        return result;
    }
    const bvxCopyOptions& backupOptions = run.Profile().backupOptions;
    // Logged once, and only when neither RecopyAll nor CopyOnlyArchiveBitFiles is set and this is
    // not a final check.
    if (noTimeStamps && !final && !backupOptions.RecopyAll &&
        !backupOptions.CopyOnlyArchiveBitFiles) {
        run.Log().LogNoTimeStamps();
    }

    const bool copyRun = IsCopyRun(run.Profile());
    std::map<std::u16string, std::uint32_t> analysed; // "source root\ttarget root" -> missing
    const std::u16string* lastSourceRoot = nullptr;
    const std::u16string* lastTargetRoot = nullptr;
    std::uint32_t lastMissing = 0;
    for (std::size_t i = 0; i < workingList.count() && !run.IsStopping(); ++i) {
        bvxFileItem& item = workingList.item(i);
        if (item.secondPath.empty()) {
            continue;
        }
        // An item with a target path was kept with a non-null target root, since this pass runs
        // only when target checks never stopped.
        const std::u16string& sourceRoot = *sourceRoots[i];
        const std::u16string& targetRoot = *targetRoots[i];
        // Consecutive items with the same two root strings reuse the last result without building
        // the key.
        if (&sourceRoot == lastSourceRoot && &targetRoot == lastTargetRoot) {
            item.missingFeatures = lastMissing;
            item.droppedAttributes = 0;
            continue;
        }
        // The tab separates the two roots, so each distinct pair is analysed once.
        const std::u16string key =
            platform::ToUpper(sourceRoot) + u"\t" + platform::ToUpper(targetRoot);
        if (auto done = analysed.find(key); done != analysed.end()) {
            item.missingFeatures = done->second;
            item.droppedAttributes = 0;
            lastSourceRoot = &sourceRoot;
            lastTargetRoot = &targetRoot;
            lastMissing = done->second;
            continue;
        }
        // Both roots went through check in the first pass, so these look-ups find their stored
        // info.
        const std::uint32_t sourceFlags = checked[platform::ToUpper(sourceRoot)].flags;
        const bvxDriveInfo& targetInfo = checked[platform::ToUpper(targetRoot)];
        const std::uint32_t targetFlags = targetInfo.flags;
        std::uint32_t missing = 0;
        // missing gathers each support bit the target lacks. dropped starts from a fixed mask and
        // each lack adds to it. lost collects a text line for each feature that the source has and
        // the target lacks.
        std::uint32_t dropped = 0x2000;
        std::u16string lost;
        using namespace engine_texts;
        if (!(targetFlags & kLacksEncryption)) {
            missing |= kLacksEncryption;
            dropped |= 0x4000;
            if (sourceFlags & kLacksEncryption) {
                lost += kLostEncrypted;
            }
        }
        if (!(targetFlags & kLacksSparse)) {
            missing |= kLacksSparse;
            dropped |= 0x200;
            if (sourceFlags & kLacksSparse) {
                lost += kLostSparse;
            }
        }
        // When the target lacks reparse points and the source has them, the wider set is marked
        // missing and six more lines are lost. A target whose type is not of the local class drops
        // further attributes as well.
        if (!(targetFlags & kLacksReparse)) {
            missing |= kLacksReparse;
            dropped |= 0x400;
            if (sourceFlags & kLacksReparse) {
                lost += kLostReparsePoints;
                missing |= kLacksFullNtfs;
                dropped |= 0x119C0;
                for (const char16_t* line : {kLostCompression, kLostVirtual, kLostOffline,
                                             kLostNormal, kLostDevice, kLostTemporary}) {
                    lost += line;
                }
            }
            if (!IsLocalClassFileSystem(targetInfo.fileSystemType)) {
                dropped |= 0x20;
                if (sourceFlags & kLacksReparse) {
                    dropped |= 0x1 | 0x2 | 0x4;
                    lost += kLostReadOnly;
                    lost += kLostHidden;
                    lost += kLostSystem;
                }
            }
        }
        // The lost list is logged once per pair of roots, never in a final check or a report run.
        if (!lost.empty() && !final && copyRun) {
            run.Log().LogLostAttributes(sourceRoot, targetRoot, lost);
        }
        // This host cannot decrypt files at all (there is no file
        // encryption to undo), so a target that offers encryption gets
        // no encrypted copies either.
        if (targetFlags & kLacksEncryption) {
            dropped |= 0x4000;
            if (!final && copyRun) {
                run.Log().LogCannotDecrypt(targetRoot, ComputerUncName());
            }
        }
        // Only the item that triggers the analysis gets these dropped attributes; items that reuse
        // the pair's result get its missing features with dropped attributes 0.
        item.missingFeatures = missing;
        item.droppedAttributes = dropped;
        analysed[key] = missing;
        lastSourceRoot = &sourceRoot;
        lastTargetRoot = &targetRoot;
        lastMissing = missing;
    }
    return result;
}

// The computer is not passed on: only the privilege name reaches platform::EnablePrivilege, and
// held is not read afterwards.
platform::ErrorCode EnablePrivilege(std::u16string_view, std::u16string_view privilege) {
    bool held = false;
    return platform::EnablePrivilege(privilege, held);
}

platform::ErrorCode AcquirePrivileges(bvxFileList& workingList,
                                      bvxBrevanolithEngineForWorker& run) {
    run.SetPhase(bvxEnginePhase::SettingSecurity);
    struct Privilege {
        const char16_t* name;
        const char16_t* right;
    };
    // Tried in this order for each computer; the right text names the privilege in the question.
    static constexpr Privilege kPrivileges[] = {
        {u"SeBackupPrivilege", engine_texts::kBackupRights},
        {u"SeSecurityPrivilege", engine_texts::kFileSecurityRights},
        {u"SeTakeOwnershipPrivilege", engine_texts::kFileOwnershipRights},
        {u"SeRestorePrivilege", engine_texts::kRestoreRights},
    };
    platform::ErrorCode last = 0;
    // Computers are kept in upper case. A local path's computer is empty, so all local items share
    // one attempt.
    std::set<std::u16string> done;
    auto acquire = [&](const std::u16string& computer) {
        if (!done.insert(platform::ToUpper(computer)).second) {
            return;
        }
        for (std::size_t p = 0; p < std::size(kPrivileges) && !run.IsStopping(); ++p) {
            platform::ErrorCode error = EnablePrivilege(computer, kPrivileges[p].name);
            if (error == 0) {
                continue;
            }
            // Each failure is remembered and put to the log. The result is the last failure, even
            // if a later retry succeeded.
            last = error;
            int answer = run.Log().LogPrivilegeMissing(error, ComputerUncName(computer),
                                                       kPrivileges[p].right);
            if (answer == kAnswerRetry) {
                // p wraps to the largest size_t value, and the loop's ++p brings it back to 0.
                p = static_cast<std::size_t>(-1); // all four once more
            }
        }
    };
    for (std::size_t i = 0; i < workingList.count() && !run.IsStopping(); ++i) {
        const bvxFileItem& item = workingList.item(i);
        acquire(ComputerOf(item.path));
        if (!item.secondPath.empty()) {
            acquire(ComputerOf(item.secondPath));
        }
    }
    return last;
}

// Acts only in the RelativeMinusOne name mode. Each whole-folder root is replaced by its children,
// each a group of its own, named by the mangler of that root; other items are carried over with
// the current target type.
void ExpandRelativeMinusOne(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList) {
    bvxBackupProfile& profile = run.Profile();
    if (profile.nameMode != bvxBackupProfile::RelativeMinusOne) {
        return;
    }
    bvxDirectory tree;
    SetSourceHooks(tree, run);
    const bool restoreCopy = IsRestoreCopy(profile);
    // When grouping the backup items of a restore copy gives more than one group, the first root
    // and the next group's root are logged and the run finishes with nothing to copy; the working
    // list must hold an item here.
    if (restoreCopy && profile.backupItems.group() > 1) {
        const bvxFileItem& first = workingList.item(0);
        for (std::size_t i = 1; i < workingList.count(); ++i) {
            const bvxFileItem& other = workingList.item(i);
            if (other.startsGroup()) {
                run.Log().LogRelativeRestoreRoots(first.path, first.secondPath, other.path,
                                                  other.secondPath);
                break;
            }
        }
        run.Finish(kExitNothingToCopy);
        return;
    }
    const std::u16string targetFolder = profile.targets.empty() ? u"" : profile.targets.front();
    // An excluded child of a root must not come back as an item of its own.
    bvxFileNameMap excludedPaths;
    // The paths of excluded items, so that a child read from disk which was excluded is skipped.
    for (const bvxFileItem& item : workingList.items()) {
        if (item.excluded()) {
            excludedPaths.Set(item.path, 1);
        }
    }
    bvxFileList expanded;
    bvxFileNameMangler mangler;
    platform::ErrorCode ignored = 0;
    for (std::size_t i = 0; i < workingList.count() && !run.IsStopping(); ++i) {
        const bvxFileItem& item = workingList.item(i);
        // While the type is outside 1 to 79, it is looked up again from this item's target path.
        if (run.targetFileSystemType < 1 || run.targetFileSystemType > 79) {
            run.targetFileSystemType =
                run.Utilities().GetFileSystemType(VolumeRootForPath(item.secondPath), ignored);
        }
        // Members of a group keep their paths and names and only take the current target type.
        if (!item.startsGroup()) {
            bvxFileItem copy = item;
            copy.targetType = run.targetFileSystemType;
            expanded.append(std::move(copy));
            continue;
        }
        // The mangler is set up for every whole-folder root, excluded or not, before the excluded
        // check.
        if (item.allContents()) {
            mangler.Setup(targetFolder, item.thirdPath, item.thirdPathAllContents,
                          static_cast<bvxNameMode>(profile.nameMode), restoreCopy);
        }
        if (item.excluded()) {
            continue;
        }
        // A root that is a single item stays, marked as a group start.
        if (!item.allContents()) {
            bvxFileItem copy = item;
            copy.flags |= bvxFileItem::GroupStart;
            copy.targetType = run.targetFileSystemType;
            expanded.append(std::move(copy));
            continue;
        }
        // True only when the target lies directly in the root. Example: root D:\Data with target
        // D:\Data\Backup is logged, and the child D:\Data\Backup is left out below.
        const bool targetIsChild = !restoreCopy && !targetFolder.empty() &&
                                   SameHostPath(ParentPath(targetFolder), item.path);
        if (targetIsChild) {
            run.Log().LogTargetInsideSource(false, item.path, targetFolder);
        }
        bvxDirectoryEntry folder = tree.AddPath(item.path, bvxDirectory::kAddFolder);
        if (!folder.IsValid() || tree.ListFolder(folder) != 0) {
            // Left as it is, so the scan reports what is wrong with it.
            expanded.append(item);
            continue;
        }
        bvxDirectoryEntry child = folder;
        for (child.Down(); child.IsValid(); child.NextSibling()) {
            bvxFileItem entry;
            entry.path = child.Path();
            if (excludedPaths.Contains(entry.path)) {
                continue;
            }
            // The target folder, one of the children, would be backed up
            // into itself.
            if (targetIsChild && SameHostPath(entry.path, targetFolder)) {
                continue;
            }
            entry.secondPath = mangler.Map(entry.path);
            // Each child becomes a group start, with all contents when it is a folder, and keeps
            // the old root's thirdPath for its names.
            entry.flags = bvxFileItem::GroupStart;
            if (child.IsFolder()) {
                entry.flags |= bvxFileItem::AllContents;
            }
            entry.thirdPath = item.thirdPath;
            entry.thirdPathAllContents = item.thirdPathAllContents;
            entry.sourceType = item.sourceType;
            entry.targetType = run.targetFileSystemType;
            expanded.append(std::move(entry));
        }
    }
    // The expanded list replaces the working list even when a stop cut the loop short, leaving
    // only the items handled so far.
    workingList = std::move(expanded);
}
