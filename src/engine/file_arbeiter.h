// The walk over a run's source and target trees, and the per-file workers it
// drives: the counter that fills the run's totals and the deleter of orphans.
// The copier and the report writers are further workers on the same base.
//
// For each item of the working list the walk pairs the source and target
// entries by name and hands every pair to the worker as new, to be updated,
// matching or orphan. A source that could not be read never makes orphans of
// its target copies: an item whose source scan failed is left out of every
// walk, and a source folder that could not be listed keeps its target folder
// out of the walk.
#pragma once

#include "engine/engine_status.h"
#include "fs/directory.h"
#include "fs/name_mangler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class bvxBrevanolithEngineForWorker;
class bvxFileList;
class bvxRunLog;

class bvxFileArbeiter {
public:
    bvxFileArbeiter() = default;
    virtual ~bvxFileArbeiter() = default;
    bvxFileArbeiter(const bvxFileArbeiter&) = delete;
    bvxFileArbeiter& operator=(const bvxFileArbeiter&) = delete;

    virtual void NewFile(bvxDirectoryEntry& source) = 0;
    virtual void UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) = 0;
    virtual void MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) = 0;
    virtual void OrphanFile(bvxDirectoryEntry& target) = 0;
    // Either root may be empty (not valid).
    virtual void BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot);
    // Only for folders present on one side; the other side is null.
    virtual void EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target);
    // For every folder the walk leaves; null for a side without the folder.
    virtual void LeaveFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target);
    // Nonzero skips the walk.
    virtual int BeforeWalk();
    virtual void AfterWalk();

    // Bound by Walk.
    bvxRunLog* log = nullptr;
    bvxBrevanolithEngineForWorker* run = nullptr;
    // Maps the current item's source paths to target paths.
    bvxFileNameMangler mangler;
    // Set while LeaveFolder runs for a target folder that holds entries of
    // another item of the run: the folder must stay.
    bool leavingFolderHoldsKeptEntries = false;
};

// Walks both trees item by item with the worker; returns what BeforeWalk
// returned. The target tree may be null (a list-only report).
int Walk(bvxDirectory& sourceTree, bvxDirectory* targetTree, bvxFileList& workingList,
         bvxFileArbeiter& worker, bvxBrevanolithEngineForWorker& run);

// Fills newTotal, updatedTotal, updatedTargetTotal, matchingTotal and
// orphanTotal, and counts the target names that would be very long.
class bvxFileCounter : public bvxFileArbeiter {
public:
    void NewFile(bvxDirectoryEntry& source) override;
    void UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void OrphanFile(bvxDirectoryEntry& target) override;
    void EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;
    void AfterWalk() override;

    // Whether the walk met an entry that exists only in the target (an
    // orphan file or folder): without one a walk of the same trees finds
    // nothing to delete.
    bool MetTargetOnlyEntries() const { return metTargetOnly_; }

private:
    void CheckLongName(std::u16string_view targetPath, int sourceFileSystemType);
    void FlushMatching();

    bool metTargetOnly_ = false;

    std::u16string mappedName_;
    bvxCounterBatch pendingMatching_;
};

// Deletes orphan files, asking as the options say, and then the orphan
// folders that are left empty.
class bvxFileDeleter : public bvxFileArbeiter {
public:
    void NewFile(bvxDirectoryEntry&) override {}
    void UpdateFile(bvxDirectoryEntry&, bvxDirectoryEntry&) override {}
    void MatchingFile(bvxDirectoryEntry&, bvxDirectoryEntry&) override {}
    void OrphanFile(bvxDirectoryEntry& target) override;
    void BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) override;
    void EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;
    void LeaveFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;

    // For tests only: called after each orphan file is deleted, so that a
    // test can change the target between two deletions as another process
    // could.
    static inline void (*afterOrphanDeleted)(const std::u16string& path) = nullptr;

private:
    // False when the read-only rules keep the entry.
    bool MayDeleteReadOnly(bvxDirectoryEntry& target);
    void KeepAsVersion(bvxDirectoryEntry& target, const std::u16string& path);
    // Something in the orphan folder being walked stays (kept on purpose, or
    // its deletion failed and was reported): the folder cannot go, and
    // trying would only report the same trouble again as an error.
    void NoteKept();

    // Per orphan folder entered: whether something below it stays.
    std::vector<bool> keptBelow_;
};

// Local-class file systems: NTFS, FAT32, FAT and exFAT.
bool IsLocalClassFileSystem(int type);
// A target name this long or longer is a long name.
inline constexpr std::size_t kLongNameLength = 249;
