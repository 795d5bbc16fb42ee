// Before a run scans anything: the working list of items with their target
// names and volume types, the checks that sources and target can be reached
// and what the target volume can keep, and the privileges a backup needs.
#pragma once

#include "fs/name_mangler.h"
#include "platform/errors.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class bvxBackupProfile;
class bvxBrevanolithEngineForWorker;
class bvxFileList;

enum class bvxDriveSide { Source, Target };

// What CheckDrive learnt of a volume.
struct bvxDriveInfo {
    std::uint32_t flags = 0;
    int fileSystemType = 0;
};

// The items a run of the profile starts from. A backup's are its backup
// items. A restore's are every backup item excluded, which gives the
// restore the backup's group roots (so each item finds its place in the
// target) and keeps it out of what the backup left out, and then the
// restore items over them. sourceType, when given, gives an item's source
// file-system type (a restore's backup items get none).
void AddProfileItems(const bvxBackupProfile& profile, bool restore, bvxFileList& list,
                     const std::function<std::int32_t(std::u16string_view)>& sourceType = {});

// Where a run puts each source path: the group roots of its working list,
// each with the name mangler the run sets up for it. The run's own target
// names come from here, and so do the windows' Destination columns.
class bvxRunTargetNames {
public:
    struct Root {
        std::u16string path;
        bool allContents = true;
    };

    // The names of a run of the profile, from its items as the run prepares
    // them (without touching the disk).
    bvxRunTargetNames(const bvxBackupProfile& profile, bool restore);
    // Over items of one's own; they are grouped here.
    bvxRunTargetNames(bvxFileList items, std::u16string_view targetFolder, bvxNameMode mode);
    // Over a list that group() has just been called on, without a copy.
    static bvxRunTargetNames OfGrouped(const bvxFileList& grouped, std::u16string_view targetFolder,
                                       bvxNameMode mode);

    // The target path of a source path under one of the roots; empty when
    // none holds it or there is no target folder. Not for two threads at
    // once: the last root's mangler is kept for the next path.
    std::u16string TargetOf(std::u16string_view sourcePath) const;
    // The root that holds the path, or none.
    const Root* RootOf(std::u16string_view sourcePath) const;
    // In path order.
    const std::vector<Root>& Roots() const { return roots_; }

private:
    bvxRunTargetNames() = default;
    void Build(const bvxFileList& grouped, std::u16string_view targetFolder, bvxNameMode mode);

    std::vector<Root> roots_;
    bool hasTarget_ = false;
    std::u16string targetFolder_;
    bvxNameMode mode_ = bvxNameMode::Relative;
    mutable bvxFileNameMangler mangler_; // set up for roots_[manglerRoot_]
    mutable std::size_t manglerRoot_ = static_cast<std::size_t>(-1);
    // A root holds the paths that begin with its key (its path, with a
    // backslash for a folder with all its contents) or, for such a folder,
    // the folder itself. With a list of many items, a root is found by the
    // hashes of the paths' leading parts instead of by trying every root.
    std::vector<std::u16string> keys_; // one per root
    // Sorted by hash: a list's worth of roots is one block to build, search
    // and free.
    using HashIndex = std::vector<std::pair<std::uint64_t, std::size_t>>;
    HashIndex byKey_;              // hash of a key: its root
    HashIndex byPath_;             // of a folder root's path
    std::vector<bool> keyLengths_; // the lengths keys have
};

// Builds the working list from the profile's items; stops early when the
// run is stopping. True when the list's items still have the target names
// it assigned them (and false when it stopped early).
bool PrepareWorkingList(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList);
// Shares are reached through their mounts here; nothing to open yet.
platform::ErrorCode OpenShares(bvxFileList& workingList, bvxBrevanolithEngineForWorker& run);
// Groups the list and gives each item its target path, then its target type.
void AssignTargetNames(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList,
                       bvxBackupProfile& profile);
// Gives each item the run's target file-system type, learning it from the
// first target path when the run does not know it yet.
void AssignTargetTypes(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList);
// 0, or the error of the first target volume that could not be read (its
// items are removed from the list).
platform::ErrorCode CheckVolumes(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList,
                                 bool listOnly, bool final);
// fails: what reading the volume's information met (2, 3, 21, 53, ...)
platform::ErrorCode CheckDrive(std::u16string_view root, bvxDriveSide side,
                               bvxBrevanolithEngineForWorker& run, bool final, bvxDriveInfo& info);
// The last error met; the run goes on whatever it is.
platform::ErrorCode AcquirePrivileges(bvxFileList& workingList, bvxBrevanolithEngineForWorker& run);
// computer: none for this computer. A privilege the process does not hold
// is no failure here (as on Windows): only the system's refusal is.
// fails: 1313, 5
platform::ErrorCode EnablePrivilege(std::u16string_view computer, std::u16string_view privilege);
// Replaces the items of "RelativeMinusOne" runs by the entries directly
// inside them.
void ExpandRelativeMinusOne(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList);

// The root of the volume that holds path, as this host sees it: the mount
// point of the nearest existing folder at or above path.
std::u16string VolumeRootForPath(std::u16string_view path);
