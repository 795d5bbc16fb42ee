/*
 * Finds, lists, keeps, prunes and stages earlier copies of files in the versions folder at the top
 * of a target, using only directory reads, renames, second (hard) names and deletes.
 * bvxVersionKeeper puts each replaced or orphaned file under one folder per run and root, creating
 * that folder and its subfolders lazily and remembering what it made. ListVersions gathers those
 * copies plus the current ones, sorted per file, and feeds both CopiesAsOf and PruneVersions.
 * bvxAsOfView builds a folder of second names for the copies CopiesAsOf picks, so an as-of restore
 * can read it as an ordinary tree. Each folder walk closes its reader before it recurses, so only
 * one directory handle is open per walk.
 */
#include "engine/versions.h"

#include "fs/own_target_entries.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/format.h"

#include <algorithm>
#include <limits>

using platform::ErrorCode;
using platform::FileTime;

namespace {

// A view of an as-of restore: ".as-of-" and the time of the run that made it.
constexpr std::u16string_view kAsOfViewPrefix = u".as-of-";
// A view a killed run left behind goes once it is this old.
constexpr FileTime kStaleViewAge = 24 * 3600 * platform::kTicksPerSecond;
// Numerically the same as kStaleViewAge; it turns the day limit of PruneVersions into ticks.
constexpr FileTime kTicksPerDay = 24 * 3600 * platform::kTicksPerSecond;
// Caps the ".N" suffixes MakeRunFolder tries, so name.2 through name.100 follow the plain name.
constexpr int kFolderNameAttempts = 100;

// An empty name gives folder back unchanged, so an empty relative path ("") stands for the root
// itself throughout this file.
std::u16string Join(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!name.empty()) {
        path += u'\\';
        path += name;
    }
    return path;
}

std::u16string AreaOf(std::u16string_view root) {
    return Join(root, kVersionAreaName);
}

// A reparse point of any kind (symlink, junction, mount point) counts as a link here.
bool IsLink(const platform::FindData& data) {
    return (data.attributes & platform::kAttrReparsePoint) != 0;
}

// A directory that is also a link is not a folder, so no walk ever descends through it.
bool IsFolder(const platform::FindData& data) {
    return (data.attributes & platform::kAttrDirectory) != 0 && !IsLink(data);
}

// Every entry that is no folder below folder (links included, never
// followed; mount points left out), with its path relative to folder.
// Entries named as the program's own are left out where ownEntries says so.
enum class OwnEntries { Listed, LeftOut };
// A folder link that is a symlink is visited like a file, while other folder links such as
// junctions and mount points are skipped. Subfolders are collected and walked only after the
// reader is closed. An unreadable folder is skipped silently.
template <class Visit>
void ListFiles(const std::u16string& folder, const std::u16string& relative, OwnEntries own,
               const Visit& visit) {
    platform::DirectoryReader reader;
    if (reader.Open(folder) != 0) {
        return;
    }
    platform::FindData data;
    std::vector<std::u16string> folders;
    while (reader.Next(data) == 0) {
        // Only the entry's own name is tested, and the test runs at every depth, not just at the
        // top.
        if (own == OwnEntries::LeftOut && IsProgramOwnTargetEntry(data.name)) {
            continue;
        }
        if (IsFolder(data)) {
            folders.push_back(data.name);
        } else if (!(IsLink(data) && (data.attributes & platform::kAttrDirectory) != 0 &&
                     data.reparseTag != platform::kReparseTagSymlink)) {
            visit(relative.empty() ? data.name : Join(relative, data.name), data);
        }
    }
    // Closing before recursing keeps only one directory handle open however deep the tree is.
    reader.Close();
    for (const std::u16string& name : folders) {
        ListFiles(Join(folder, name), relative.empty() ? name : Join(relative, name), own, visit);
    }
}

// Every folder below folder, parents before their children.
void ListFolders(const std::u16string& folder, const std::u16string& relative,
                 std::vector<std::u16string>& out) {
    // Parents are pushed before the recursion into them, so any prefix of a path in out comes
    // earlier in out. RemoveEmptyFolders and bvxAsOfView::Prepare both rely on that order.
    platform::DirectoryReader reader;
    if (reader.Open(folder) != 0) {
        return;
    }
    platform::FindData data;
    std::vector<std::u16string> folders;
    while (reader.Next(data) == 0) {
        if (IsFolder(data) && !IsProgramOwnTargetEntry(data.name)) {
            folders.push_back(data.name);
        }
    }
    reader.Close();
    for (const std::u16string& name : folders) {
        const std::u16string below = relative.empty() ? name : Join(relative, name);
        out.push_back(below);
        ListFolders(Join(folder, name), below, out);
    }
}

// Removes a folder with everything in it; links are removed, never followed.
void RemoveTree(const std::u16string& folder) {
    // Links, folder links included, are not folders by IsFolder, so they go through DeleteFile and
    // their targets are never entered. The folder itself is removed even when it could not be
    // opened.
    platform::DirectoryReader reader;
    if (reader.Open(folder) == 0) {
        platform::FindData data;
        std::vector<std::u16string> folders;
        while (reader.Next(data) == 0) {
            if (IsFolder(data)) {
                folders.push_back(Join(folder, data.name));
            } else {
                platform::DeleteFile(Join(folder, data.name));
            }
        }
        reader.Close();
        for (const std::u16string& below : folders) {
            RemoveTree(below);
        }
    }
    platform::RemoveDirectory(folder);
}

// Removes the folders below folder that are left empty, deepest first.
void RemoveEmptyFolders(const std::u16string& folder) {
    // RemoveDirectory only removes an empty directory, so walking the parents-first list backwards
    // removes children before parents. A parent left empty by its children then goes too, while
    // any folder that still holds a file stays.
    std::vector<std::u16string> folders;
    ListFolders(folder, u"", folders);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        platform::RemoveDirectory(Join(folder, *it));
    }
    platform::RemoveDirectory(folder);
}

// The folders of path's parent made below base, where path lies below it.
ErrorCode MakeParents(std::u16string_view base, std::u16string_view path) {
    // The search starts past base and its separator, so base is never created here. For base "V"
    // and path "V\a\b\f" it creates "V\a" and then "V\a\b", but not "V\a\b\f" itself.
    for (std::size_t at = path.find(u'\\', base.size() + 1); at != std::u16string_view::npos;
         at = path.find(u'\\', at + 1)) {
        const ErrorCode code = platform::CreateDirectory(path.substr(0, at));
        if (code != 0 && code != platform::kErrorAlreadyExists) {
            return code;
        }
    }
    return 0;
}

// A new folder in the versions folder: name, or name.2, name.3, ... when a
// run of the same second has it.
ErrorCode MakeRunFolder(const std::u16string& area, const std::u16string& name,
                        std::u16string& folder) {
    // The versions folder is created on first use; its already being there is not an error.
    ErrorCode code = platform::CreateDirectory(area);
    if (code != 0 && code != platform::kErrorAlreadyExists) {
        return code;
    }
    // Any result other than "already exists", success or a real error, ends the loop. After the
    // last attempt the "already exists" code is returned.
    for (int attempt = 1; attempt <= kFolderNameAttempts; ++attempt) {
        folder =
            Join(area, attempt == 1 ? name : name + u"." + platform::Sprintf(u"%d", {attempt}));
        code = platform::CreateDirectory(folder);
        if (code != platform::kErrorAlreadyExists) {
            return code;
        }
    }
    return code;
}

// The run folders of a versions folder, with their times.
std::vector<std::pair<std::u16string, FileTime>> RunFolders(std::u16string_view root) {
    // Only folders whose names parse as run times are returned. A view's name starts with '.',
    // which is no digit, so as-of views are never taken for run folders.
    std::vector<std::pair<std::u16string, FileTime>> folders;
    platform::DirectoryReader reader;
    if (reader.Open(AreaOf(root)) != 0) {
        return folders;
    }
    platform::FindData data;
    while (reader.Next(data) == 0) {
        FileTime time = 0;
        // The time comes from the folder's name, not from its file times, so a ".N" folder sorts N
        // ticks after the plain one.
        if (IsFolder(data) && ParseVersionFolderName(data.name, time)) {
            folders.emplace_back(data.name, time);
        }
    }
    return folders;
}

// Orders copies by relative path and, within one file, by the time they were kept. This makes each
// file's copies a contiguous run, oldest version first.
bool EarlierCopy(const bvxVersion& a, const bvxVersion& b) {
    if (a.relativePath != b.relativePath) {
        return a.relativePath < b.relativePath;
    }
    // The current copy comes after every version of its file.
    const FileTime aKept = a.keptAt == 0 ? std::numeric_limits<FileTime>::max() : a.keptAt;
    const FileTime bKept = b.keptAt == 0 ? std::numeric_limits<FileTime>::max() : b.keptAt;
    return aKept < bKept;
}

} // namespace

// When the time cannot be converted, a fixed earliest time is formatted instead, so the result
// still parses with ParseVersionFolderName.
std::u16string VersionFolderName(FileTime runTime) {
    platform::SystemTime t;
    if (!platform::FileTimeToSystemTime(runTime, t)) {
        t = platform::SystemTime{1601, 1, 0, 1, 0, 0, 0, 0};
    }
    return platform::Sprintf(u"%04d%02d%02d-%02d%02d%02d",
                             {t.year, t.month, t.day, t.hour, t.minute, t.second});
}

// Accepts exactly 15 characters of digits and a dash, optionally followed by '.' and one to three
// digits; rest.size() > 4 rejects longer suffixes. Field ranges are checked loosely (day up to
// 31), and the final conversion rejects the impossible dates.
bool ParseVersionFolderName(std::u16string_view name, FileTime& runTime) {
    constexpr std::size_t kLength = 15; // YYYYMMDD-HHMMSS
    if (name.size() < kLength || name[8] != u'-') {
        return false;
    }
    int fields[6] = {};
    const std::size_t starts[6] = {0, 4, 6, 9, 11, 13};
    const std::size_t lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        for (std::size_t j = 0; j < lengths[i]; ++j) {
            const char16_t c = name[starts[i] + j];
            if (c < u'0' || c > u'9') {
                return false;
            }
            fields[i] = fields[i] * 10 + (c - u'0');
        }
    }
    // What may follow: ".N" of a second run of the same second.
    const std::u16string_view rest = name.substr(kLength);
    if (!rest.empty() && (rest[0] != u'.' || rest.size() < 2 ||
                          !std::all_of(rest.begin() + 1, rest.end(),
                                       [](char16_t c) { return c >= u'0' && c <= u'9'; }))) {
        return false;
    }
    // The third field is left 0; the other fields follow the order of the format in
    // VersionFolderName.
    const platform::SystemTime t{fields[0], fields[1], 0,         fields[2],
                                 fields[3], fields[4], fields[5], 0};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59 || rest.size() > 4 || !platform::SystemTimeToFileTime(t, runTime)) {
        return false;
    }
    // The second run of a second comes after the first: a tick per run.
    if (!rest.empty()) {
        int run = 0;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            run = run * 10 + (rest[i] - u'0');
        }
        runTime += run;
    }
    return true;
}

// Trailing separators are dropped first so the first candidate is path itself. Each step cuts the
// last component. The walk stops before an empty string, so a path with no separator is tried only
// as itself.
std::u16string VersionRootOf(std::u16string_view path) {
    std::u16string folder(path);
    while (!folder.empty() && folder.back() == u'\\') {
        folder.pop_back();
    }
    for (;;) {
        platform::FindData data;
        if (platform::GetExactFindData(AreaOf(folder), data) == 0 && IsFolder(data)) {
            return folder;
        }
        const std::size_t cut = folder.find_last_of(u'\\');
        if (cut == std::u16string::npos || cut == 0) {
            return {};
        }
        folder.resize(cut);
    }
}

// Returns kErrorPathNotFound only when root has no versions folder and current copies were not
// asked for. A relativePath that matches nothing just adds nothing. Versions are read with own
// entries listed, while the current tree is read with them left out, which keeps the versions
// folder out of the current copies.
ErrorCode ListVersions(std::u16string_view root, std::u16string_view relativePath, bool withCurrent,
                       std::vector<bvxVersion>& versions) {
    const std::u16string rel(relativePath);
    const auto add = [&](const std::u16string& base, FileTime keptAt, OwnEntries own) {
        const std::u16string at = Join(base, rel);
        platform::FindData data;
        // Each base is probed separately, so a file missing in one run folder does not stop the
        // others.
        if (platform::GetExactFindData(at, data) != 0) {
            return;
        }
        const auto visit = [&](const std::u16string& below, const platform::FindData& file) {
            versions.push_back({Join(base, below), below, keptAt, file.lastWriteTime, file.size});
        };
        if (IsFolder(data)) {
            ListFiles(at, rel, own, visit);
        } else if (!rel.empty()) {
            visit(rel, data);
        }
    };
    platform::FindData area;
    if (platform::GetExactFindData(AreaOf(root), area) == 0 && IsFolder(area)) {
        for (const auto& [name, time] : RunFolders(root)) {
            add(Join(AreaOf(root), name), time, OwnEntries::Listed);
        }
    } else if (!withCurrent) {
        return platform::kErrorPathNotFound;
    }
    if (withCurrent) {
        // keptAt 0 marks the current copy, which EarlierCopy places after every version of its
        // file.
        add(std::u16string(root), 0, OwnEntries::LeftOut);
    }
    std::sort(versions.begin(), versions.end(), EarlierCopy);
    return 0;
}

std::vector<bvxVersion> CopiesAsOf(std::u16string_view root, std::u16string_view relativePath,
                                   FileTime asOf) {
    std::vector<bvxVersion> copies;
    // The result of ListVersions is ignored. With withCurrent set it can only fail on a missing
    // path, which yields no copies here either.
    ListVersions(root, relativePath, true, copies);
    std::vector<bvxVersion> chosen;
    for (std::size_t first = 0; first < copies.size();) {
        std::size_t end = first;
        const bvxVersion* best = nullptr;
        // Copies are sorted by path, so each pass over one path's contiguous run handles exactly
        // one file.
        for (; end < copies.size() && copies[end].relativePath == copies[first].relativePath;
             ++end) {
            const bvxVersion& copy = copies[end];
            // The later of two copies of the same time wins: the current
            // copy over a version, the later version over an earlier one.
            if (copy.modified <= asOf && (best == nullptr || copy.modified >= best->modified)) {
                best = &copy;
            }
        }
        // A version kept by then was deleted or replaced by then; replaced
        // by a copy of a later time, that one would have been chosen.
        if (best != nullptr && (best->keptAt == 0 || best->keptAt > asOf)) {
            chosen.push_back(*best);
        }
        first = end;
    }
    return chosen;
}

// runFolders_ and kept_ are indexed like roots_. Building them from roots_.size() works because
// roots_ is declared, and so initialized, before them.
bvxVersionKeeper::bvxVersionKeeper(std::vector<std::u16string> roots, FileTime runTime)
    : roots_(std::move(roots)), runTime_(runTime), runFolders_(roots_.size()),
      kept_(roots_.size()) {}

ErrorCode bvxVersionKeeper::PlaceFor(std::u16string_view path, std::u16string& versionPath,
                                     std::size_t& root) {
    // The longest root that path lies strictly below wins. The separator check keeps "C:\ab" from
    // matching root "C:\a", and the length test leaves out the root itself.
    std::size_t found = roots_.size();
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        const std::u16string& candidate = roots_[i];
        if (path.size() > candidate.size() + 1 && path.starts_with(candidate) &&
            path[candidate.size()] == u'\\' &&
            (found == roots_.size() || candidate.size() > roots_[found].size())) {
            found = i;
        }
    }
    if (found == roots_.size()) {
        return platform::kErrorPathNotFound;
    }
    root = found;
    std::u16string& runFolder = runFolders_[found];
    // The run folder is made on the first keep for each root. After a failure it is cleared so a
    // later call tries again.
    if (runFolder.empty()) {
        if (const ErrorCode code =
                MakeRunFolder(AreaOf(roots_[found]), VersionFolderName(runTime_), runFolder)) {
            runFolder.clear();
            return code;
        }
    }
    // For root "R" and path "R\a\b\c.txt" this gives "<run folder>\a\b\c.txt", whose parent "<run
    // folder>\a\b" is prepared below.
    versionPath = Join(runFolder, path.substr(roots_[found].size() + 1));
    // The run's folder is its own: a folder made in it once is there for
    // the rest of the run, and its parents need no look.
    const std::u16string_view parent =
        std::u16string_view(versionPath).substr(0, versionPath.find_last_of(u'\\'));
    if (parent.size() <= runFolder.size() || foldersMade_.contains(std::u16string(parent))) {
        return 0;
    }
    // Walks back one component at a time to the longest prefix already made, stopping at the run
    // folder itself, which always exists by now.
    std::size_t missing = parent.size();
    while (missing > runFolder.size() &&
           !foldersMade_.contains(std::u16string(parent.substr(0, missing)))) {
        missing = parent.find_last_of(u'\\', missing - 1);
    }
    // Creates each missing level from that prefix down, and the whole parent last when the search
    // reaches npos. Each made folder is recorded, so later files in the same folders skip the
    // walk. For the example, with nothing recorded, it creates "...\a" and then "...\a\b".
    for (std::size_t at = parent.find(u'\\', missing + 1);; at = parent.find(u'\\', at + 1)) {
        const std::u16string folder(parent.substr(0, at));
        const ErrorCode code = platform::CreateDirectory(folder);
        if (code != 0 && code != platform::kErrorAlreadyExists) {
            return code;
        }
        foldersMade_.insert(folder);
        if (at == std::u16string_view::npos) {
            break;
        }
    }
    return 0;
}

// The file is counted for its root only when the move succeeded. A failure in PlaceFor or in the
// move leaves the counts unchanged.
ErrorCode bvxVersionKeeper::KeepOrphan(std::u16string_view path, std::int64_t size,
                                       std::u16string& versionPath) {
    std::size_t root = 0;
    ErrorCode code = PlaceFor(path, versionPath, root);
    if (code == 0) {
        code = platform::MoveFile(path, versionPath);
    }
    if (code == 0) {
        ++kept_[root].files;
        kept_[root].bytes += size;
    }
    return code;
}

ErrorCode bvxVersionKeeper::KeepReplaced(std::u16string_view path, std::int64_t size,
                                         std::u16string& versionPath, Kept& how) {
    std::size_t root = 0;
    ErrorCode code = PlaceFor(path, versionPath, root);
    if (code != 0) {
        return code;
    }
    how = Kept::Linked;
    // Only "not supported" falls back to a move. Any other error from the link is returned as it
    // is, with how still Linked.
    code = platform::CreateHardLink(path, versionPath);
    if (code == platform::kErrorNotSupported) {
        // Without second names the old copy moves, and its name stays empty
        // only until the new copy is renamed into place.
        how = Kept::Moved;
        code = platform::MoveFile(path, versionPath);
    }
    if (code == 0) {
        ++kept_[root].files;
        kept_[root].bytes += size;
        // Remembered for TakeBack, which subtracts exactly this root and size.
        lastKept_ = {root, size};
    }
    return code;
}

// Undoes the last successful KeepReplaced. A second name is deleted, leaving the file at path
// untouched, while a moved copy is moved back. The counts taken off are those stored by the latest
// KeepReplaced, so a call must follow the keep it undoes with no other KeepReplaced in between.
void bvxVersionKeeper::TakeBack(std::u16string_view path, std::u16string_view versionPath,
                                Kept how) {
    if (how == Kept::Linked) {
        platform::DeleteFile(versionPath);
    } else {
        platform::MoveFile(versionPath, path);
    }
    --kept_[lastKept_.root].files;
    kept_[lastKept_.root].bytes -= lastKept_.size;
}

// Returns false only when root has no versions folder. Every deletion attempt is reported with its
// error code, and only successful ones are counted in totals.
bool PruneVersions(std::u16string_view root, bvxVersionLimits limits, FileTime now,
                   const bvxPruneReport& report, bvxPruneTotals& totals) {
    const std::u16string area = AreaOf(root);
    platform::FindData data;
    if (platform::GetExactFindData(area, data) != 0 || !IsFolder(data)) {
        return false;
    }
    // Views that a killed as-of restore left behind.
    platform::DirectoryReader reader;
    if (reader.Open(area) == 0) {
        std::vector<std::u16string> stale;
        while (reader.Next(data) == 0) {
            FileTime made = 0;
            // Only view folders whose suffix parses as a run time are candidates, and each goes
            // once its time is more than a day before now.
            if (IsFolder(data) && data.name.starts_with(kAsOfViewPrefix) &&
                ParseVersionFolderName(
                    std::u16string_view(data.name).substr(kAsOfViewPrefix.size()), made) &&
                made < now - kStaleViewAge) {
                stale.push_back(Join(area, data.name));
            }
        }
        reader.Close();
        for (const std::u16string& view : stale) {
            RemoveTree(view);
        }
    }
    const auto remove = [&](const bvxVersion& version, bvxPruneReason reason) {
        const ErrorCode code = platform::DeleteFile(version.path);
        if (code == 0) {
            ++totals.removed;
        }
        report(version, reason, code);
    };
    const std::vector<std::pair<std::u16string, FileTime>> runFolders = RunFolders(root);
    // With the day limit off, oldest is 0, which no run time is below, so no version is removed
    // for age.
    const FileTime oldest = limits.days > 0 ? now - limits.days * kTicksPerDay : 0;
    // No file has more versions than there are runs that kept some: with
    // that few, only the runs' ages matter, and only the old runs' folders
    // are read. Most runs end here.
    if (limits.count <= 0 || runFolders.size() <= static_cast<std::size_t>(limits.count)) {
        for (const auto& [name, runTime] : runFolders) {
            if (runTime >= oldest) {
                continue;
            }
            const std::u16string folder = Join(area, name);
            // keptAt is the run folder's time, as ListVersions would give it.
            const FileTime kept = runTime; // a lambda may not name a structured binding
            ListFiles(folder, u"", OwnEntries::Listed,
                      [&](const std::u16string& below, const platform::FindData& file) {
                          remove({Join(folder, below), below, kept, file.lastWriteTime, file.size},
                                 bvxPruneReason::PastDays);
                      });
            RemoveEmptyFolders(folder);
        }
        return true;
    }
    std::vector<bvxVersion> versions;
    // Only versions are listed (withCurrent false). The current copies never count toward the
    // limit and are never removed.
    ListVersions(root, u"", false, versions);
    std::vector<std::u16string> touched;
    // Newest first within each file, which ListVersions gives oldest first.
    for (std::size_t first = 0; first < versions.size();) {
        std::size_t end = first;
        while (end < versions.size() &&
               versions[end].relativePath == versions[first].relativePath) {
            ++end;
        }
        // Goes from the newest version of the file to the oldest. newer is how many versions of
        // the same file are later than this one. With count 2 and four versions, the newest two
        // stay and the two oldest are removed for count.
        for (std::size_t i = end; i-- > first;) {
            const bvxVersion& version = versions[i];
            const auto newer = static_cast<std::int64_t>(end - 1 - i);
            const bool pastCount = newer >= limits.count;
            const bool pastDays = version.keptAt < oldest;
            if (pastCount || pastDays) {
                // When both limits apply, the reason given is the day limit.
                remove(version, pastDays ? bvxPruneReason::PastDays : bvxPruneReason::PastCount);
                // Cuts the version's path at the first separator after the versions folder,
                // leaving its run folder, so empty folders are cleared only in run folders that
                // lost files.
                touched.push_back(
                    version.path.substr(0, version.path.find(u'\\', area.size() + 1)));
            }
        }
        first = end;
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const std::u16string& runFolder : touched) {
        RemoveEmptyFolders(runFolder);
    }
    return true;
}

// A view that was never removed, including one left by a failed Prepare, is taken away here.
bvxAsOfView::~bvxAsOfView() {
    Remove();
}

ErrorCode bvxAsOfView::Prepare(std::u16string_view root,
                               const std::vector<std::u16string>& relativePaths, FileTime asOf,
                               FileTime runTime) {
    // Any earlier view held by this object is removed first, so one object holds at most one view.
    Remove();
    if (const ErrorCode code = MakeRunFolder(
            AreaOf(root), std::u16string(kAsOfViewPrefix) + VersionFolderName(runTime), folder_)) {
        folder_.clear();
        return code;
    }
    const std::u16string rootText(root);
    // The folders first, as the backup has them now, each with the security
    // of its copy, which a restore gives the folders it makes.
    for (const std::u16string& rel : relativePaths) {
        std::vector<std::u16string> folders;
        platform::FindData data;
        const std::u16string current = Join(rootText, rel);
        // Only paths that are folders now get folders in this pass. A path that is a file gets its
        // parents later from MakeParents.
        if (platform::GetExactFindData(current, data) != 0 || !IsFolder(data)) {
            continue;
        }
        if (!rel.empty()) {
            folders.push_back(rel);
        }
        ListFolders(current, rel, folders);
        for (const std::u16string& folder : folders) {
            const std::u16string made = Join(folder_, folder);
            // From here on, an error returns with folder_ set, so Remove or the destructor takes
            // the partial view away.
            if (const ErrorCode code = MakeParents(folder_, made)) {
                return code;
            }
            if (const ErrorCode code = platform::CreateDirectory(made);
                code != 0 && code != platform::kErrorAlreadyExists) {
                return code;
            }
            // The result of copying security is not checked, so a failure there does not stop the
            // view.
            platform::CopySecurity(Join(rootText, folder), made);
        }
    }
    for (const std::u16string& rel : relativePaths) {
        for (const bvxVersion& copy : CopiesAsOf(root, rel, asOf)) {
            const std::u16string staged = Join(folder_, copy.relativePath);
            if (const ErrorCode code = MakeParents(folder_, staged)) {
                return code;
            }
            // The view holds second names, never copies, which is why a volume without them fails
            // here with "not supported".
            const ErrorCode code = platform::CreateHardLink(copy.path, staged);
            if (code == platform::kErrorAlreadyExists) {
                continue; // two paths asked for, one inside the other
            }
            if (code != 0) {
                return code;
            }
            ++files_;
            // Counts the staged copies that came from versions rather than from the current tree.
            fromVersions_ += copy.keptAt != 0 ? 1 : 0;
        }
    }
    // The folders' times last, after everything was put into them.
    for (const std::u16string& rel : relativePaths) {
        std::vector<std::u16string> folders;
        const std::u16string current = Join(rootText, rel);
        if (!rel.empty()) {
            folders.push_back(rel);
        }
        ListFolders(current, rel, folders);
        // The reversed parents-first list sets each child folder's times before its parent's,
        // after all links were made. A folder whose times cannot be read keeps the times it was
        // given when made.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            FileTime created = 0;
            FileTime written = 0;
            if (platform::GetFileTimes(Join(rootText, *it), &created, nullptr, &written) == 0) {
                platform::SetFileTimes(Join(folder_, *it), &created, nullptr, &written);
            }
        }
    }
    return 0;
}

// Clears the counts even when there was no folder, so Files and FromVersions read 0 after any
// Remove.
void bvxAsOfView::Remove() {
    if (!folder_.empty()) {
        RemoveTree(folder_);
        folder_.clear();
    }
    files_ = 0;
    fromVersions_ = 0;
}
