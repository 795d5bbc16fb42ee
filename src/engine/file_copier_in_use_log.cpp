/*
 * Keeps the run's own log file out of the ordinary copy and copies it last. TakeOutOfCopy clears
 * earlier state, looks for the log path in the source tree and otherwise in the target tree, and
 * takes the file out of each tree where it is found. It maps the path to the other side through
 * the list item that covers it, and records in status how the two sides compared. CopyInUseLog,
 * called later, either copies the file with the log suspended or reports and counts a skip chosen
 * by that status.
 */
#include "engine/file_copier_in_use_log.h"

#include "engine/engine.h"
#include "engine/file_copier_standard.h"
#include "engine/run_log.h"
#include "fs/directory.h"
#include "fs/file_system_types.h"
#include "fs/name_mangler.h"
#include "log/log_events.h"
#include "platform/find.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "profile/file_list.h"

namespace {

// The item of the list whose folder holds path (or is path).
const bvxFileItem* CoveringItem(const bvxFileList& list, std::u16string_view path,
                                bool targetSide) {
    // Items are tried in list order and the first match wins; excluded items and empty roots are
    // passed over.
    for (std::size_t i = 0; i < list.count(); ++i) {
        const bvxFileItem& item = list.item(i);
        const std::u16string& root = targetSide ? item.secondPath : item.path;
        if (item.excluded() || root.empty() || root.size() > path.size()) {
            continue;
        }
        // The match is case-insensitive and must end at a folder boundary: root "C:\Data" covers
        // "C:\Data\run.log" but not "C:\Database\run.log", where the character after the root is
        // 'b'. A root that already ends in a backslash needs no check of the next character.
        if (platform::EqualsNoCase(path.substr(0, root.size()), root) &&
            (path.size() == root.size() || path[root.size()] == u'\\' || root.back() == u'\\')) {
            return &item;
        }
    }
    return nullptr;
}

// The comparison needs only these fields; noted stays false where no file was found.
struct Side {
    bool noted = false;
    platform::FileTime time = 0;
    int type = 0;
};

// Takes the file out of the tree, remembering what the comparison needs.
Side TakeOut(bvxDirectory& tree, std::u16string_view path, std::int64_t* size) {
    Side side;
    bvxDirectoryEntry entry = tree.FindPath(path, true);
    // A missing entry or a folder leaves the tree untouched and the side unnoted.
    if (!entry.IsValid() || !entry.IsFile()) {
        return side;
    }
    side.noted = true;
    side.time = entry.Time();
    side.type = entry.FileSystemType();
    if (size != nullptr) {
        *size = entry.Size();
    }
    // Removed so that the ordinary copy never handles the open log.
    tree.DeleteSubtree(entry);
    return side;
}

bvxCopyEntry EntryOnDisk(const std::u16string& path) {
    bvxCopyEntry entry;
    entry.path = path;
    platform::FindData data;
    // A failed lookup or a folder leaves exists false, so both are treated as absent.
    if (platform::GetFindData(path, data) == 0 &&
        (data.attributes & platform::kAttrDirectory) == 0) {
        entry.exists = true;
        entry.attributes = data.attributes;
        entry.size = data.size;
        entry.time = data.lastWriteTime;
    }
    return entry;
}

} // namespace

void bvxLogFileCopy::Reset() {
    found = false;
    sourcePath.clear();
    targetPath.clear();
    sourceRoot.clear();
    targetRoot.clear();
    mappingRoot.clear();
    itemFlag = 0;
    status = 0;
    size = 0;
}

void bvxLogFileCopy::TakeOutOfCopy(bvxDirectory& sourceTree, bvxDirectory* targetTree,
                                   const bvxFileList& workingList,
                                   bvxBrevanolithEngineForWorker& run) {
    Reset();
    const std::u16string logPath = run.Log().LogFilePath();
    if (logPath.empty()) {
        return;
    }
    bvxBackupProfile& profile = run.Profile();
    // With no targets, the mangler gets an empty target folder.
    const std::u16string targetFolder = profile.targets.empty() ? u"" : profile.targets.front();
    const bool restoreCopy =
        profile.restoreDirection && profile.runMode == bvxBackupProfile::RunCopy;
    Side source;
    Side target;
    // Only the source side fills size, so a log that is an orphan in the target counts with size
    // 0.
    source = TakeOut(sourceTree, logPath, &size);
    if (source.noted) {
        found = true;
        sourcePath = logPath;
        if (const bvxFileItem* item = CoveringItem(workingList, logPath, false)) {
            bvxFileNameMangler mangler;
            mangler.Setup(targetFolder, item->thirdPath, item->thirdPathAllContents,
                          static_cast<bvxNameMode>(profile.nameMode), restoreCopy);
            targetPath = mangler.Map(logPath);
            sourceRoot = item->path;
            targetRoot = item->secondPath;
            mappingRoot = item->thirdPath;
            itemFlag = item->flags;
            if (targetTree != nullptr) {
                target = TakeOut(*targetTree, targetPath, nullptr);
            }
        }
    } else if (targetTree != nullptr) {
        // The log lies in the target, as when a restore writes its log into
        // the backup.
        target = TakeOut(*targetTree, logPath, nullptr);
        if (target.noted) {
            found = true;
            targetPath = logPath;
            if (const bvxFileItem* item = CoveringItem(workingList, logPath, true)) {
                bvxFileNameMangler mangler;
                // The direction flag is inverted here because the path is mapped from the target
                // back to the source.
                mangler.Setup(targetFolder, item->thirdPath, item->thirdPathAllContents,
                              static_cast<bvxNameMode>(profile.nameMode), !restoreCopy);
                sourcePath = mangler.Map(logPath);
                sourceRoot = item->path;
                targetRoot = item->secondPath;
                mappingRoot = item->thirdPath;
                itemFlag = item->flags;
                source = TakeOut(sourceTree, sourcePath, &size);
            }
        }
    }
    // If source and target were both found, differing times give 3 and equal times give 2. A
    // source alone gives 1 and a target alone gives 4. When neither was found, status is 2, but
    // found is false, so CopyInUseLog returns before using it.
    if (source.noted && target.noted) {
        status = CompareFileTimes(source.time, source.type, target.time, target.type) != 0 ? 3 : 2;
    } else if (source.noted) {
        status = 1;
    } else if (target.noted) {
        status = 4;
    } else {
        status = 2;
    }
}

void bvxLogFileCopy::CopyInUseLog(bvxBrevanolithEngineForWorker& run) {
    if (!found) {
        return;
    }
    bvxRunLog& log = run.Log();
    // All five strings must be set. When no list item covered the log, the mapped path and the
    // roots stay empty, and the log is reported as skipped instead of copied.
    const bool complete = !sourcePath.empty() && !targetPath.empty() && !sourceRoot.empty() &&
                          !targetRoot.empty() && !mappingRoot.empty();
    if (complete && EntryOnDisk(sourcePath).exists) {
        // The copy must happen while the log file is closed; the log is resumed afterwards,
        // whatever CopyFile returns.
        log.SuspendLog();
        bvxFileCopierStandard copier(run, run.Profile().targets.empty()
                                              ? std::u16string_view()
                                              : run.Profile().targets.front());
        // Read only now: closing the log gave the file its final size and time.
        copier.CopyFile(EntryOnDisk(sourcePath), EntryOnDisk(targetPath), targetPath);
        log.ResumeLog();
        return;
    }
    const bvxLogEvent& skipped = log_events::kInUseLogSkipped;
    log.ReportCopierEvent({.number = skipped.number,
                           .message = skipped.text,
                           .level = skipped.level,
                           .type = skipped.type,
                           .always = skipped.always,
                           .sourcePath = sourcePath,
                           .targetPath = targetPath});
    // Status 3, updated, falls to the default case along with any other value.
    switch (status) {
    case 1:
        run.AddNewSkipped(1, size);
        break;
    case 2:
        run.AddMatchingSkipped(1, size);
        break;
    case 4:
        run.AddOrphanSkipped(1, size);
        break;
    default:
        run.AddUpdatedSkipped(1, size);
        break;
    }
}
