#include "engine/file_arbeiter.h"

#include "engine/content_index_recorder.h"
#include "engine/engine.h"
#include "engine/file_security.h"
#include "engine/nested_items.h"
#include "engine/run_log.h"
#include "engine/versions.h"
#include "fs/compare.h"
#include "fs/file_system_types.h"
#include "fs/retry.h"
#include "log/log_events.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/volume.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

void bvxFileArbeiter::BeginItem(bvxDirectoryEntry&, bvxDirectoryEntry&) {}
void bvxFileArbeiter::EnterFolder(bvxDirectoryEntry*, bvxDirectoryEntry*) {}
void bvxFileArbeiter::LeaveFolder(bvxDirectoryEntry*, bvxDirectoryEntry*) {}
int bvxFileArbeiter::BeforeWalk() {
    return 0;
}
void bvxFileArbeiter::AfterWalk() {}

bool IsLocalClassFileSystem(int type) {
    return type == kFsTypeNtfs || type == kFsTypeFat32 || type == kFsTypeFat ||
           type == kFsTypeExFat;
}

namespace {

bool IsKnownType(int type) {
    return type >= 1 && type <= 79;
}

bool IsLinkToFolder(const platform::FindData& data) {
    const std::uint32_t both = platform::kAttrDirectory | platform::kAttrReparsePoint;
    return (data.attributes & both) == both && data.reparseTag == platform::kReparseTagSymlink;
}

// One walk: the trees, the worker and what stays the same for every item.
class TreeWalk {
public:
    TreeWalk(bvxFileArbeiter& worker, bvxBrevanolithEngineForWorker& run, bvxFileList& list)
        : worker_(worker), run_(run), list_(list), profile_(run.Profile()),
          options_(run.ActiveOptions()) {
        restoreCopy_ = profile_.restoreDirection && profile_.runMode == bvxBackupProfile::RunCopy;
        localComputer_ = u"\\\\" + platform::ComputerName();
        FindNestedItems();
    }

    void WalkItem(bvxDirectory& sourceTree, bvxDirectory* targetTree, std::size_t index);

private:
    enum class Side { Source, Target };

    void FindNestedItems();
    bool IsBoundary(Side side, const bvxDirectoryEntry& entry) const;
    bool SourceUnreadable(const bvxDirectoryEntry& folder) const;
    bool SourceNameExcluded(const std::u16string& path) const;
    bool KeepsTargetOnlyEntry(const bvxDirectoryEntry& source,
                              const bvxDirectoryEntry& target) const;
    // Whoever shows the run looks a few times a second: every folder and
    // every few files keep the shown path moving, at a fraction of the cost
    // of handing on each file's path.
    void ShowCurrent(const bvxDirectoryEntry& entry) {
        if (entry.IsFolder() || ++filesNotShown_ >= kShowEveryFiles) {
            filesNotShown_ = 0;
            run_.SetCurrentItem(entry.Path());
        }
    }
    void CompareRoots(bvxDirectoryEntry& source, bvxDirectoryEntry& target);
    bool ComparePairedFolders(bvxDirectoryEntry& source, bvxDirectoryEntry& target);
    bool IsCaseTwin(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target) const;
    bool PairCaseTwins(bvxDirectoryEntry& source, bvxDirectoryEntry& target);
    void WalkOneSide(bvxDirectoryEntry& entry, Side side);
    void DecidePair(bvxDirectoryEntry& source, bvxDirectoryEntry& target);
    bool VolumeKeepsSecurity(int fileSystemType, const std::u16string& path,
                             const bvxDirectoryEntry* entry);
    static bool SecurityDiffers(void* context, const bvxDirectoryEntry& source,
                                const bvxDirectoryEntry& target, std::uint32_t copyAttributes);
    void Leave(bvxDirectoryEntry* source, bvxDirectoryEntry* target, bool holdsKept);

    bvxFileArbeiter& worker_;
    bvxBrevanolithEngineForWorker& run_;
    bvxFileList& list_;
    bvxBackupProfile& profile_;
    bvxCopyOptions& options_;
    bool restoreCopy_ = false;
    std::u16string localComputer_; // this computer's UNC name

    // Items below other items: their entries belong to their own item, so
    // the walk of the item above passes over them (nothing is met twice).
    bool hasNested_ = false;
    std::unordered_set<std::u16string> nestedSources_;
    std::unordered_set<std::u16string> nestedTargets_;
    std::u16string currentSourceRoot_;
    std::u16string currentTargetRoot_;

    // Per folder that holds plain files and file-system type.
    std::map<std::pair<int, std::u16string>, bool> keepsSecurity_;
    // The last answers of the source's side and the target's, which each
    // item asks about in turn: mostly the folders of the item before.
    struct KnownFolder {
        bool valid = false;
        int fileSystemType = 0;
        std::u16string folder;
        bool keeps = false;
    };
    std::array<KnownFolder, 2> lastKnown_;
    std::size_t lastKnownNext_ = 0;

    // The comparison of pairs, set up per item.
    bvxCompareSettings compare_;
    int targetType_ = 0;

    static constexpr int kShowEveryFiles = 32;
    int filesNotShown_ = kShowEveryFiles - 1; // the first file shows
};

void TreeWalk::FindNestedItems() {
    nestedSources_ = FindNestedPaths(list_.count(), [this](std::size_t i) -> const std::u16string& {
        return list_.item(i).path;
    });
    nestedTargets_ = FindNestedPaths(list_.count(), [this](std::size_t i) -> const std::u16string& {
        return list_.item(i).secondPath;
    });
    hasNested_ = !nestedSources_.empty() || !nestedTargets_.empty();
}

bool TreeWalk::IsBoundary(Side side, const bvxDirectoryEntry& entry) const {
    if (!hasNested_) {
        return false;
    }
    const auto& nested = side == Side::Source ? nestedSources_ : nestedTargets_;
    const std::u16string& root = side == Side::Source ? currentSourceRoot_ : currentTargetRoot_;
    std::u16string path = platform::ToUpper(entry.Path());
    return path != root && nested.count(path) != 0;
}

// A source folder whose listing failed (or never happened) says nothing
// about what is missing from it: its target must not be taken for orphans.
bool TreeWalk::SourceUnreadable(const bvxDirectoryEntry& folder) const {
    const std::uint16_t flags = folder.Flags();
    if ((flags & bvxEntryFlag::Unavailable) || !(flags & bvxEntryFlag::Listed)) {
        return true;
    }
    return run_.unscannedSources.Count() != 0 && run_.unscannedSources.Find(folder.Path()) >= 0;
}

// A target entry without a partner whose source is there but was left out by
// the selection (an excluded item, an omitted path, a wildcard, the attribute
// or date rules): a copy of something the user chose not to back up now, not
// an orphan, unless the user asked for such copies to be deleted. Only entries
// without a partner come here, so the look at the disk is rare.
bool TreeWalk::SourceNameExcluded(const std::u16string& path) const {
    if (run_.selector.DeletesExcluded()) {
        return false;
    }
    // Only the exact name: a twin differing in case would have been paired,
    // and a look-up without case would list the folder for every orphan.
    platform::FindData data;
    if (platform::GetExactFindData(path, data) != 0) {
        return false;
    }
    if (IsLinkToFolder(data)) {
        // Listings keep such a link as a link, not as the folder.
        data.attributes &= ~platform::kAttrDirectory;
    }
    return run_.selector.SelectSource(path, data) == 0;
}

// Whether a target entry met without a source partner stays out of the walk:
// its source was reported unreadable by the scan, or left out by the
// selection. source is the cursor in the partner folder (possibly past its
// end).
bool TreeWalk::KeepsTargetOnlyEntry(const bvxDirectoryEntry& source,
                                    const bvxDirectoryEntry& target) const {
    const bool unreadableKnown = run_.unscannedSources.Count() != 0;
    if (!unreadableKnown && run_.selector.DeletesExcluded()) {
        return false;
    }
    bvxDirectoryEntry sourceFolder = source;
    sourceFolder.Up();
    std::u16string path = sourceFolder.Path();
    if (!path.empty() && path.back() != u'\\') {
        path.push_back(u'\\');
    }
    path.append(target.Name());
    return (unreadableKnown && run_.unscannedSources.Find(path) >= 0) || SourceNameExcluded(path);
}

bool KeepsSecurity(int fileSystemType, const std::u16string& path) {
    if (fileSystemType == kFsTypeNtfs) {
        return true;
    }
    platform::VolumeInformation volume;
    return platform::GetVolumeInformation(path, volume) == platform::kErrorSuccess &&
           (volume.flags & platform::kFsPersistentAcls) != 0;
}

// A plain file is on the volume of the folder that holds it, and so is a
// path that does not exist yet (its nearest existing folder's): such items
// share the folder's answer, so that many files of one folder ask once.
bool TreeWalk::VolumeKeepsSecurity(int fileSystemType, const std::u16string& path,
                                   const bvxDirectoryEntry* entry) {
    const bool plainFile =
        entry == nullptr ||
        (entry->IsFile() && !(entry->Attributes() & platform::kAttrReparsePoint));
    const std::size_t slash = path.find_last_of(u'\\');
    if (!plainFile || slash == std::u16string::npos) {
        return KeepsSecurity(fileSystemType, path);
    }
    const std::u16string_view folder = std::u16string_view(path).substr(0, slash);
    for (const KnownFolder& known : lastKnown_) {
        if (known.valid && known.fileSystemType == fileSystemType && known.folder == folder) {
            return known.keeps;
        }
    }
    auto key = std::make_pair(fileSystemType, std::u16string(folder));
    bool keeps = false;
    if (const auto known = keepsSecurity_.find(key); known != keepsSecurity_.end()) {
        keeps = known->second;
    } else {
        keeps = KeepsSecurity(fileSystemType, path);
        keepsSecurity_.emplace(key, keeps);
    }
    KnownFolder& last = lastKnown_[lastKnownNext_];
    lastKnownNext_ = 1 - lastKnownNext_;
    last.valid = true;
    last.fileSystemType = fileSystemType;
    last.folder.assign(folder);
    last.keeps = keeps;
    return keeps;
}

void TreeWalk::WalkItem(bvxDirectory& sourceTree, bvxDirectory* targetTree, std::size_t index) {
    bvxFileItem& item = list_.item(index);
    // A source that could not be scanned leaves its backup as it is.
    if (!item.path.empty() && run_.unscannedSources.CoversPath(item.path)) {
        return;
    }
    // The backup of an item the user left out stays as it is, unless the
    // user asked for the copies of excluded files to be deleted.
    if (item.excluded() && !run_.selector.DeletesExcluded()) {
        return;
    }
    bvxFileUtilities& utilities = run_.Utilities();
    platform::ErrorCode ignored = 0;

    bvxDirectoryEntry source;
    if (!item.excluded() && !item.path.empty()) {
        source = sourceTree.FindPath(item.path, true);
        if (source.IsValid()) {
            int type = restoreCopy_ ? run_.volumes.FileSystemTypeOf(source.Path(), utilities)
                                    : item.sourceType;
            if (type == 0) {
                type = run_.volumes.FileSystemTypeOf(source.Path(), utilities);
            }
            source.SetFileSystemType(type);
        }
    }
    bvxDirectoryEntry target;
    if (targetTree && !item.secondPath.empty()) {
        if (restoreCopy_) {
            run_.targetFileSystemType = 0;
        }
        target = targetTree->FindPath(item.secondPath, true);
        if (target.IsValid()) {
            if (!IsKnownType(run_.targetFileSystemType)) {
                run_.targetFileSystemType = utilities.GetFileSystemType(target.Path(), ignored);
            }
            target.SetFileSystemType(run_.targetFileSystemType);
        }
    }

    run_.missingVolumeFeatures = item.missingFeatures;
    const std::u16string targetFolder = profile_.targets.empty() ? u"" : profile_.targets.front();
    worker_.mangler.Setup(targetFolder, item.thirdPath, item.thirdPathAllContents,
                          static_cast<bvxNameMode>(profile_.nameMode), restoreCopy_);

    // Security travels only between volumes of this computer that both keep
    // it: NTFS, or here any file system that keeps owners and access lists.
    // The target's volume is asked even when its folder does not exist yet,
    // so that a first backup keeps owners for a later restore.
    run_.plainTargetCreation = 1;
    if (source.IsValid() && targetTree && !item.secondPath.empty() &&
        VolumeKeepsSecurity(source.FileSystemType(), item.path, &source) &&
        VolumeKeepsSecurity(target.IsValid() ? target.FileSystemType() : run_.targetFileSystemType,
                            item.secondPath, target.IsValid() ? &target : nullptr)) {
        run_.plainTargetCreation = 0;
        const std::u16string& local = localComputer_;
        auto startsWithLocal = [&local](const std::u16string& path) {
            return path.size() >= local.size() &&
                   platform::EqualsNoCase(std::u16string_view(path).substr(0, local.size()), local);
        };
        if ((item.path.starts_with(u"\\\\") && startsWithLocal(item.path)) ||
            (item.secondPath.starts_with(u"\\\\") && startsWithLocal(item.secondPath))) {
            run_.plainTargetCreation = 1;
        }
    }

    currentSourceRoot_ = platform::ToUpper(item.path);
    currentTargetRoot_ = platform::ToUpper(item.secondPath);

    // What the comparison needs to know of this pair of volumes.
    const int sourceType = source.IsValid() ? source.FileSystemType() : item.sourceType;
    targetType_ = target.IsValid() ? target.FileSystemType() : run_.targetFileSystemType;
    compare_.ignoredAttributes = bvxCompareSettings::IgnoredAttributes(
        sourceType, targetType_, target.IsValid() && (target.Flags() & bvxEntryFlag::Network));

    worker_.BeginItem(source, target);
    CompareRoots(source, target);
}

void TreeWalk::CompareRoots(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    const bool sourceFolder = source.IsValid() && source.IsFolder();
    const bool targetFolder = target.IsValid() && target.IsFolder();
    if (sourceFolder && targetFolder) {
        if (SourceUnreadable(source)) {
            return;
        }
        ComparePairedFolders(source, target);
        return;
    }
    if (source.IsValid() && target.IsValid() && !sourceFolder && !targetFolder) {
        ShowCurrent(source);
        DecidePair(source, target);
        return;
    }
    // A folder and a file of the same name are no pair.
    if (source.IsValid()) {
        WalkOneSide(source, Side::Source);
    }
    if (target.IsValid() && !run_.IsStopping()) {
        WalkOneSide(target, Side::Target);
    }
}

// Walks the contents of two partner folders side by side; both cursors end
// where they started. Returns whether an entry was passed over in them.
bool TreeWalk::ComparePairedFolders(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) {
    bvxDirectoryEntry source = sourceRoot;
    bvxDirectoryEntry target = targetRoot;
    // Per open level: whether an entry of a nested item was passed over in
    // it, so that the deleter leaves that folder in place.
    std::vector<bool> holdsKept{false};
    bool rootHoldsKept = false;
    source.Down();
    target.Down();
    while (!holdsKept.empty() && !run_.IsStopping()) {
        if (!source.IsValid() && !target.IsValid()) {
            source.Up();
            target.Up();
            const bool kept = holdsKept.back();
            holdsKept.pop_back();
            Leave(&source, &target, kept);
            if (kept && !holdsKept.empty()) {
                holdsKept.back() = true;
            }
            rootHoldsKept = holdsKept.empty() && kept;
            if (!holdsKept.empty()) {
                source.NextSibling();
                target.NextSibling();
            }
            continue;
        }
        ShowCurrent(source.IsValid() ? source : target);
        if (source.IsValid() && IsBoundary(Side::Source, source)) {
            holdsKept.back() = true;
            source.NextSibling();
            continue;
        }
        if (target.IsValid() && IsBoundary(Side::Target, target)) {
            holdsKept.back() = true;
            target.NextSibling();
            continue;
        }
        if (source.IsValid() && target.IsValid() && IsCaseTwin(source, target)) {
            if (PairCaseTwins(source, target)) {
                holdsKept.back() = true;
            }
            continue;
        }
        int order = 0;
        if (!source.IsValid()) {
            order = 1;
        } else if (!target.IsValid()) {
            order = -1;
        } else {
            order = PairOrder(source, target);
        }
        if (order < 0) {
            WalkOneSide(source, Side::Source);
            source.NextSibling();
        } else if (order > 0) {
            if (KeepsTargetOnlyEntry(source, target)) {
                holdsKept.back() = true;
            } else {
                WalkOneSide(target, Side::Target);
            }
            target.NextSibling();
        } else if (source.IsFolder()) {
            if (SourceUnreadable(source)) {
                holdsKept.back() = true;
                source.NextSibling();
                target.NextSibling();
            } else {
                source.Down();
                target.Down();
                holdsKept.push_back(false);
            }
        } else {
            DecidePair(source, target);
            source.NextSibling();
            target.NextSibling();
        }
    }
    return rootHoldsKept;
}

bool TreeWalk::IsCaseTwin(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target) const {
    constexpr std::uint16_t kRootFlags = bvxEntryFlag::Drive | bvxEntryFlag::Computer;
    if (source.IsFolder() != target.IsFolder() ||
        ((source.Flags() | target.Flags()) & kRootFlags)) {
        return false;
    }
    const std::u16string_view sourceName = source.Name();
    const std::u16string_view targetName = target.Name();
    return sourceName != targetName && platform::EqualsNoCase(sourceName, targetName);
}

// Names equal but for case meet on both sides (Docs and DOCS; or Dir, dir
// and DIR). Each name pairs with its exact twin first; only the names left
// without one pair with each other, in order, so that a target volume that
// ignores case keeps its DOCS for a source Docs rather than deleting and
// copying it anew, and two source folders never share one target folder.
// Both cursors move past the twins. Returns whether an entry was passed over.
bool TreeWalk::PairCaseTwins(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    bool kept = false;
    const bool folders = source.IsFolder();
    const std::u16string name(source.Name());
    const bvxDirectoryEntry firstSource = source;
    auto collect = [&](bvxDirectoryEntry& cursor, Side side) {
        std::vector<bvxDirectoryEntry> twins;
        for (; cursor.IsValid() && cursor.IsFolder() == folders &&
               platform::EqualsNoCase(cursor.Name(), name);
             cursor.NextSibling()) {
            if (IsBoundary(side, cursor)) {
                kept = true;
            } else {
                twins.push_back(cursor);
            }
        }
        return twins;
    };
    std::vector<bvxDirectoryEntry> sources = collect(source, Side::Source);
    std::vector<bvxDirectoryEntry> targets = collect(target, Side::Target);

    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> partner(sources.size(), kNone);
    std::vector<bool> taken(targets.size(), false);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        for (std::size_t j = 0; j < targets.size(); ++j) {
            if (!taken[j] && sources[i].Name() == targets[j].Name()) {
                partner[i] = j;
                taken[j] = true;
                break;
            }
        }
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        while (partner[i] == kNone && next < targets.size()) {
            if (!taken[next]) {
                partner[i] = next;
                taken[next] = true;
            }
            ++next;
        }
    }

    for (std::size_t i = 0; i < sources.size() && !run_.IsStopping(); ++i) {
        ShowCurrent(sources[i]);
        if (partner[i] == kNone) {
            WalkOneSide(sources[i], Side::Source);
        } else if (!folders) {
            DecidePair(sources[i], targets[partner[i]]);
        } else if (SourceUnreadable(sources[i])) {
            kept = true;
        } else if (ComparePairedFolders(sources[i], targets[partner[i]])) {
            kept = true;
        }
    }
    for (std::size_t j = 0; j < targets.size() && !run_.IsStopping(); ++j) {
        if (taken[j]) {
            continue;
        }
        if (KeepsTargetOnlyEntry(firstSource, targets[j])) {
            kept = true;
        } else {
            WalkOneSide(targets[j], Side::Target);
        }
    }
    return kept;
}

void TreeWalk::Leave(bvxDirectoryEntry* source, bvxDirectoryEntry* target, bool holdsKept) {
    worker_.leavingFolderHoldsKeptEntries = holdsKept;
    worker_.LeaveFolder(source, target);
    worker_.leavingFolderHoldsKeptEntries = false;
}

// Walks a subtree that exists on one side only: every file is new (source)
// or an orphan (target). The cursor ends where it started.
void TreeWalk::WalkOneSide(bvxDirectoryEntry& start, Side side) {
    const bool isSource = side == Side::Source;
    if (IsBoundary(side, start)) {
        return;
    }
    if (start.IsFile()) {
        ShowCurrent(start);
        if (isSource) {
            worker_.NewFile(start);
        } else {
            worker_.OrphanFile(start);
        }
        return;
    }
    bvxDirectoryEntry entry = start;
    auto enter = [&](bvxDirectoryEntry& folder) {
        if (isSource) {
            worker_.EnterFolder(&folder, nullptr);
        } else {
            worker_.EnterFolder(nullptr, &folder);
        }
    };
    auto leave = [&](bvxDirectoryEntry& folder, bool kept) {
        if (isSource) {
            Leave(&folder, nullptr, kept);
        } else {
            Leave(nullptr, &folder, kept);
        }
    };
    std::vector<bool> holdsKept{false};
    enter(entry);
    entry.Down();
    while (!holdsKept.empty() && !run_.IsStopping()) {
        if (!entry.IsValid()) {
            entry.Up();
            const bool kept = holdsKept.back();
            holdsKept.pop_back();
            leave(entry, kept);
            if (!holdsKept.empty()) {
                if (kept) {
                    holdsKept.back() = true;
                }
                entry.NextSibling();
            }
            continue;
        }
        ShowCurrent(entry);
        if (IsBoundary(side, entry)) {
            holdsKept.back() = true;
            entry.NextSibling();
        } else if (entry.IsFolder()) {
            enter(entry);
            entry.Down();
            holdsKept.push_back(false);
        } else {
            if (isSource) {
                worker_.NewFile(entry);
            } else {
                worker_.OrphanFile(entry);
            }
            entry.NextSibling();
        }
    }
}

void TreeWalk::DecidePair(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    // Read for every pair: the copier may change what its copies get, and
    // the questions the options, while the run goes on.
    compare_.CopyOnlyArchiveBitFiles = options_.CopyOnlyArchiveBitFiles;
    compare_.RecopyAll = options_.RecopyAll;
    compare_.compressionCompared =
        options_.Compression != bvxCopyOptions::CompressionIgnore && targetType_ == kFsTypeNtfs;
    compare_.clearMask = run_.clearMask;
    compare_.setMask = run_.setMask;
    compare_.neverCopyMask = run_.neverCopyMask;
    compare_.securityDiffers = run_.plainTargetCreation == 0 ? &SecurityDiffers : nullptr;
    compare_.securityContext = &profile_;
    switch (CompareFiles(source, target, compare_)) {
    case bvxCompareResult::New:
        worker_.NewFile(source);
        break;
    case bvxCompareResult::Differs:
        worker_.UpdateFile(source, target);
        break;
    case bvxCompareResult::Matching:
        worker_.MatchingFile(source, target);
        break;
    }
}

// Asked only where the run carries security; a link's own security is not
// carried.
bool TreeWalk::SecurityDiffers(void* context, const bvxDirectoryEntry& source,
                               const bvxDirectoryEntry& target, std::uint32_t copyAttributes) {
    if (source.Attributes() & platform::kAttrReparsePoint) {
        return false;
    }
    const auto& profile = *static_cast<const bvxBackupProfile*>(context);
    return CompareCarriedSecurity(source, target, (copyAttributes & platform::kAttrReadOnly) != 0,
                                  profile.restoreDirection
                                      ? bvxCopyDirection::Restore
                                      : bvxCopyDirection::Backup) != bvxSecurityDifference::None;
}

} // namespace

int Walk(bvxDirectory& sourceTree, bvxDirectory* targetTree, bvxFileList& workingList,
         bvxFileArbeiter& worker, bvxBrevanolithEngineForWorker& run) {
    worker.log = &run.Log();
    worker.run = &run;
    if (!IsKnownType(run.targetFileSystemType)) {
        run.targetFileSystemType = 0;
    }
    const int skip = worker.BeforeWalk();
    if (skip == 0) {
        TreeWalk walk(worker, run, workingList);
        for (std::size_t i = 0; i < workingList.count() && !run.IsStopping(); ++i) {
            walk.WalkItem(sourceTree, targetTree, i);
        }
    }
    worker.AfterWalk();
    return skip;
}

// ---- Counting ----

void bvxFileCounter::CheckLongName(std::u16string_view targetPath, int) {
    if (targetPath.size() < kLongNameLength) {
        return;
    }
    if (run->longNameCount == 0) {
        run->firstLongName = targetPath;
    }
    ++run->longNameCount;
    // What matters is the file system the names are written to.
    const int type = run->targetFileSystemType;
    if (type == kFsTypeFat || type == kFsTypeFat32) {
        run->longNameOnFat = true;
    }
}

void bvxFileCounter::NewFile(bvxDirectoryEntry& source) {
    run->AddNewTotal(1, source.Size());
    mappedName_ = mangler.Map(source.Path());
    CheckLongName(mappedName_, source.FileSystemType());
}

void bvxFileCounter::UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    run->AddUpdatedTotal(1, source.Size());
    run->AddUpdatedTargetTotal(1, target.Size());
    CheckLongName(target.Path(), source.FileSystemType());
}

void bvxFileCounter::MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry&) {
    if (pendingMatching_.Add(1, source.Size())) {
        FlushMatching();
    }
}

void bvxFileCounter::FlushMatching() {
    if (!pendingMatching_.Empty()) {
        const bvxEngineCounter counted = pendingMatching_.Take();
        run->AddMatchingTotal(counted.files, counted.bytes);
    }
}

void bvxFileCounter::AfterWalk() {
    FlushMatching();
}

void bvxFileCounter::OrphanFile(bvxDirectoryEntry& target) {
    metTargetOnly_ = true;
    run->AddOrphanTotal(1, target.Size());
}

void bvxFileCounter::EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) {
    if (source == nullptr && target != nullptr) {
        metTargetOnly_ = true;
    }
}

// ---- Deleting ----

bool bvxFileDeleter::MayDeleteReadOnly(bvxDirectoryEntry& target) {
    if (!(target.Attributes() & platform::kAttrReadOnly)) {
        return true;
    }
    bvxCopyOptions& backupOptions = run->Profile().backupOptions;
    if (backupOptions.NeverOverwriteReadOnly) {
        log->LogReadOnlyOrphanKept(target.Path(), target.Time());
        return false;
    }
    if (!backupOptions.WarnBeforeOverwriteReadOnly) {
        return !run->IsStopping();
    }
    // Only a Yes deletes: the user asked to be warned because these files
    // matter, so without an answer (nobody could be asked) the orphan stays.
    const int answer = log->AskDeleteReadOnlyOrphan(run->Profile(), target.Path(), target.Time());
    if (answer == 0 && !run->IsStopping()) {
        log->LogUnansweredOrphanKept(target.Path(), target.Time());
    }
    return (answer == kAnswerYes || answer == kAnswerYesToAll) && !run->IsStopping();
}

void bvxFileDeleter::NoteKept() {
    if (!keptBelow_.empty()) {
        keptBelow_.back() = true;
    }
}

void bvxFileDeleter::BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) {
    bvxFileArbeiter::BeginItem(sourceRoot, targetRoot);
    keptBelow_.clear();
}

void bvxFileDeleter::EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) {
    if (source == nullptr && target != nullptr) {
        keptBelow_.push_back(false);
    }
}

void bvxFileDeleter::OrphanFile(bvxDirectoryEntry& target) {
    const std::u16string path = target.Path();
    if (log->AskDeleteOrphan(run->ActiveOptions(), path, target.Time()) != kAnswerYes) {
        run->AddOrphanSkipped(1, target.Size());
        NoteKept();
        return;
    }
    if (!MayDeleteReadOnly(target)) {
        if (!run->IsStopping()) {
            run->AddOrphanSkipped(1, target.Size());
        }
        NoteKept();
        return;
    }
    if (run->versions != nullptr) {
        KeepAsVersion(target, path);
        return;
    }
    bvxFileUtilities& utilities = run->Utilities();
    const platform::ErrorCode code = RetryWhileAsked(
        [&] {
            const platform::ErrorCode error =
                utilities.DeleteFile(path, platform::SpaceRelease::Background);
            if (error != platform::kErrorAccessDenied) {
                return error;
            }
            utilities.SetAttributes(path, 0);
            return utilities.DeleteFile(path, platform::SpaceRelease::Background);
        },
        [&](platform::ErrorCode error) { return log->LogOrphanFileNotDeleted(error, path); });
    if (code != 0) {
        run->AddOrphanSkipped(1, target.Size());
        NoteKept();
        return;
    }
    log->LogOrphanDeleted(path, target.Time());
    if (run->contentIndex != nullptr) {
        run->contentIndex->Forget(path);
    }
    run->AddDeleted(1, target.Size());
    if (afterOrphanDeleted != nullptr) {
        afterOrphanDeleted(path);
    }
}

// The orphan goes into the versions folder rather than away. Where it cannot
// go there it stays where it is: the user asked for nothing to be lost.
void bvxFileDeleter::KeepAsVersion(bvxDirectoryEntry& target, const std::u16string& path) {
    std::u16string versionPath;
    const platform::ErrorCode code = run->versions->KeepOrphan(path, target.Size(), versionPath);
    if (code != 0) {
        log->LogVersionEvent(log_events::kVersionNotKeptOrphanStays,
                             {code, platform::SystemErrorText(code)}, path, target.Time(), {}, 0);
        run->AddOrphanSkipped(1, target.Size());
        NoteKept();
        return;
    }
    log->LogVersionEvent(log_events::kVersionKeptOfOrphan, {}, path, target.Time(), versionPath,
                         target.Time());
    if (run->contentIndex != nullptr) {
        run->contentIndex->Forget(path);
    }
    run->AddDeleted(1, target.Size());
    if (afterOrphanDeleted != nullptr) {
        afterOrphanDeleted(path);
    }
}

void bvxFileDeleter::LeaveFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) {
    if (source || !target) {
        return;
    }
    bool keptBelow = false;
    if (!keptBelow_.empty()) {
        keptBelow = keptBelow_.back();
        keptBelow_.pop_back();
    }
    if (!(run->ActiveOptions().DeleteDestination & bvxCopyOptions::DeleteOn)) {
        return;
    }
    // A folder that holds the target of another item of the run stays.
    if (leavingFolderHoldsKeptEntries || keptBelow) {
        NoteKept();
        return;
    }
    if (!MayDeleteReadOnly(*target) || run->IsStopping()) {
        NoteKept();
        return;
    }
    const std::u16string path = target->Path();
    bvxFileUtilities& utilities = run->Utilities();
    const platform::ErrorCode code = RetryWhileAsked(
        [&] {
            const platform::ErrorCode error = utilities.RemoveFolder(path);
            if (error != platform::kErrorAccessDenied) {
                return error;
            }
            utilities.SetAttributes(path, 0);
            return utilities.RemoveFolder(path);
        },
        [&](platform::ErrorCode error) { return log->LogOrphanFolderNotDeleted(error, path); });
    if (code != 0) {
        NoteKept();
    }
}
