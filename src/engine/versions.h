// Earlier versions of the files in a target.
//
// A run that keeps versions never loses the copy it replaces nor the orphan
// it deletes: the file goes into the versions folder at the top of the
// target, <root>\.brevanolith-versions\<run time>\<its path below root>, on
// the same volume, so that it costs a rename, never a copy. An orphan is
// moved there; a copy about to be replaced gets a second name there first
// (or, on a volume without such names, is moved there right before the new
// copy takes its place), so that its own name holds the old copy or the new
// one at every moment. The run time is the run's start in UTC,
// "YYYYMMDD-HHMMSS", with ".2", ".3", ... where a run of the same second
// made that folder already. Versions past the limits (days since they were
// kept, versions of one file) are removed at the end of a run.
//
// The versions folder is never a source, never an orphan and never listed
// (fs/own_target_entries.h). Nothing here follows a link: a link in the
// versions folder is an entry like any other, and what it points to is never
// read, written or removed.
#pragma once

#include "platform/clock.h"
#include "platform/errors.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// One copy of a file: an earlier version, or the current copy (keptAt 0).
struct bvxVersion {
    std::u16string path;             // where the copy lies
    std::u16string relativePath;     // the file's own path below its root ("a\b.txt")
    platform::FileTime keptAt = 0;   // when a run kept it as a version (UTC)
    platform::FileTime modified = 0; // the file's own time
    std::int64_t size = 0;
};

// The name of a run's folder of versions, and back; false for a name that is
// no such folder.
std::u16string VersionFolderName(platform::FileTime runTime);
bool ParseVersionFolderName(std::u16string_view name, platform::FileTime& runTime);

// The folder whose versions folder holds path's versions: the nearest folder
// at or above path that has one; empty when none has.
std::u16string VersionRootOf(std::u16string_view path);

// The versions of the file at relativePath below root, or of every file below
// it when it is a folder ("" for the whole root), oldest first for each file,
// followed by the current copy where there is one (withCurrent).
// fails: 3, 5
platform::ErrorCode ListVersions(std::u16string_view root, std::u16string_view relativePath,
                                 bool withCurrent, std::vector<bvxVersion>& versions);

// The copy of each file below relativePath as the backup held it at a time:
// of its copies, the current one and its versions, the one last modified at
// or before the time; none for a file that was deleted by then (its chosen
// copy was kept as a version at or before the time) or did not exist yet.
std::vector<bvxVersion> CopiesAsOf(std::u16string_view root, std::u16string_view relativePath,
                                   platform::FileTime asOf);

// The copies a run keeps as versions, in the versions folders of its roots
// (a backup: its target folder; a restore: the folder of each item).
class bvxVersionKeeper {
public:
    bvxVersionKeeper(std::vector<std::u16string> roots, platform::FileTime runTime);
    bvxVersionKeeper(const bvxVersionKeeper&) = delete;
    bvxVersionKeeper& operator=(const bvxVersionKeeper&) = delete;

    // An orphan moved into the versions folder.
    // fails: 2, 3, 5, 17, 1921 (a link on the way)
    platform::ErrorCode KeepOrphan(std::u16string_view path, std::int64_t size,
                                   std::u16string& versionPath);
    // Before the copy at path is replaced: a second name for it in the
    // versions folder, or, where the volume has none, the copy moved there.
    // Once the new copy is in place the keeping is done; when it could not
    // be put there, TakeBack puts the old copy back as it was.
    enum class Kept { Linked, Moved };
    // fails: 2, 3, 5, 17, 1921
    platform::ErrorCode KeepReplaced(std::u16string_view path, std::int64_t size,
                                     std::u16string& versionPath, Kept& how);
    void TakeBack(std::u16string_view path, std::u16string_view versionPath, Kept how);

    // The roots whose versions folders this run used or may prune.
    const std::vector<std::u16string>& Roots() const { return roots_; }
    // What this run kept in the versions folder of one of the roots.
    std::int64_t KeptFiles(std::size_t root) const { return kept_[root].files; }
    std::int64_t KeptBytes(std::size_t root) const { return kept_[root].bytes; }

private:
    // The version's path for path, its folders made, and the root it lies
    // below; 3 for a path below no root.
    platform::ErrorCode PlaceFor(std::u16string_view path, std::u16string& versionPath,
                                 std::size_t& root);

    std::vector<std::u16string> roots_;
    platform::FileTime runTime_;
    // Per root: the run's folder of versions once made (empty before).
    std::vector<std::u16string> runFolders_;
    // The folders below the run's folders made so far.
    std::unordered_set<std::u16string> foldersMade_;
    struct Count {
        std::int64_t files = 0;
        std::int64_t bytes = 0;
    };
    std::vector<Count> kept_;
    // The copy KeepReplaced kept last, which TakeBack may have to count out.
    struct Last {
        std::size_t root = 0;
        std::int64_t size = 0;
    } lastKept_;
};

// Removing versions past the limits: older than days (kept before now minus
// that many days), or with count newer versions of the same file; 0 turns a
// limit off. What goes, and what could not go, is told to the caller.
struct bvxVersionLimits {
    std::int32_t days = 0;
    std::int32_t count = 0;
};
struct bvxPruneTotals {
    std::int64_t removed = 0;
};
enum class bvxPruneReason { PastDays, PastCount };
using bvxPruneReport = std::function<void(const bvxVersion& version, bvxPruneReason reason,
                                          platform::ErrorCode failure)>;
// False when root has no versions folder.
bool PruneVersions(std::u16string_view root, bvxVersionLimits limits, platform::FileTime now,
                   const bvxPruneReport& report, bvxPruneTotals& totals);

// An as-of restore reads a folder that holds, under their own names, the
// copies CopiesAsOf chooses for each of the paths below root (second names
// of them, inside root's versions folder). Remove takes it away again.
class bvxAsOfView {
public:
    bvxAsOfView() = default;
    ~bvxAsOfView();
    bvxAsOfView(const bvxAsOfView&) = delete;
    bvxAsOfView& operator=(const bvxAsOfView&) = delete;

    // Prepares the view of each path (below root) at the time.
    // fails: 3, 5, 50 (a volume without second names), 183
    platform::ErrorCode Prepare(std::u16string_view root,
                                const std::vector<std::u16string>& relativePaths,
                                platform::FileTime asOf, platform::FileTime runTime);
    // The folder that stands for root in the view.
    const std::u16string& Folder() const { return folder_; }
    std::int64_t Files() const { return files_; }
    std::int64_t FromVersions() const { return fromVersions_; }
    void Remove();

private:
    std::u16string folder_;
    std::int64_t files_ = 0;
    std::int64_t fromVersions_ = 0;
};
