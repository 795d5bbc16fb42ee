// Before a run scans anything: the working list of items with their target
// names and volume types, the checks that sources and target can be reached
// and what the target volume can keep, and the privileges a backup needs.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>

class bvxBackupProfile;
class bvxBrevanolithEngineForWorker;
class bvxFileList;

enum class bvxDriveSide { Source, Target };

// What CheckDrive learnt of a volume.
struct bvxDriveInfo {
    std::uint32_t flags = 0;
    int fileSystemType = 0;
};

// Builds the working list from the profile's items; stops early when the
// run is stopping.
void PrepareWorkingList(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList);
// Shares are reached through their mounts here; nothing to open yet.
platform::ErrorCode OpenShares(bvxFileList& workingList, bvxBrevanolithEngineForWorker& run);
void AssignTargetNames(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList,
                       bvxBackupProfile& profile);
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
