// Restoring the registry: the saved files taken from the backup with the
// restore's files, and after the copy the keys replaced at the computer's
// next start.
#include "engine/engine.h"
#include "engine/registry_backup.h"
#include "engine/registry_backup_detail.h"
#include "engine/run_log.h"
#include "engine/run_preparation.h"
#include "engine/texts.h"
#include "fs/name_mangler.h"
#include "fs/paths.h"
#include "fs/retry.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <algorithm>

using namespace registry_backup_detail;

namespace {

// The button set for the restore confirmation in ConfirmRegistryRestore, where only the Yes answer
// lets the restore go ahead.
constexpr std::uint32_t kButtonsYesNoCancelCopy = kAnswerYes | kAnswerNo | kAnswerCancelCopy;

// Which saved file stands where in the backup: under the group that covers
// it, or where a file of its own was put.
std::u16string BackupPlaceOf(const bvxFileList& workingList, const bvxBackupProfile& profile,
                             std::u16string_view path) {
    // Mapping is relative to the profile's first target; with no targets the mangler is set up
    // with an empty target.
    const std::u16string target = profile.targets.empty() ? u"" : profile.targets.front();
    const bvxFileItem* group = nullptr;
    // Every item is checked and a later match overwrites an earlier one, so the last covering
    // group in the list's order wins. An item's root is its thirdPath when it has one, else its
    // path, with the matching all-contents flag.
    for (const bvxFileItem& item : workingList.items()) {
        const std::u16string& root = item.thirdPath.empty() ? item.path : item.thirdPath;
        const bool rootAllContents =
            item.thirdPath.empty() ? item.allContents() : item.thirdPathAllContents;
        // A group covers the path only if it starts a group, is not excluded and its root is a
        // prefix of the path. It must also take all its contents, or its root must be the path
        // itself, compared without case.
        if (item.startsGroup() && !item.excluded() && IsPathPrefix(root, path) &&
            (rootAllContents || platform::EqualsNoCase(root, path))) {
            group = &item;
        }
    }
    // The mangler is set up from the covering group's root and all-contents flag, so the file maps
    // to where that group put it. Without a group, it is set up on the path alone with
    // all-contents off.
    bvxFileNameMangler mangler;
    if (group != nullptr) {
        const std::u16string& root = group->thirdPath.empty() ? group->path : group->thirdPath;
        mangler.Setup(target, root,
                      group->thirdPath.empty() ? group->allContents() : group->thirdPathAllContents,
                      static_cast<bvxNameMode>(profile.nameMode), false);
    } else {
        mangler.Setup(target, path, false, static_cast<bvxNameMode>(profile.nameMode), false);
    }
    return mangler.MapForward(path);
}

// Swaps or adds the extension. "C:\\Win\\reg1.tmp" gives "C:\\Win\\reg1.sav". In "C:\\a.b\\hive"
// the last dot comes before the last backslash, so it is a folder's dot and the result is
// "C:\\a.b\\hive.sav".
std::u16string WithSavExtension(std::u16string_view file) {
    const std::size_t dot = file.find_last_of(u'.');
    const std::size_t slash = file.find_last_of(u'\\');
    const bool hasExtension =
        dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash);
    return std::u16string(hasExtension ? file.substr(0, dot) : file) + u".sav";
}

// Reads a computer's index, again while the answer is Retry. An index that
// names anything outside the Windows folder is as invalid as a damaged one.
// The index is empty unless it was read.
platform::ErrorCode ReadIndexAsking(bvxBrevanolithEngineForWorker& run, std::u16string_view unc,
                                    std::u16string_view uncFolder, std::u16string_view path,
                                    bvxRegistryRestoreInfo& index) {
    // A private code, so the question below can tell a read that worked but named files elsewhere
    // from a read that failed.
    constexpr auto kInvalid = static_cast<platform::ErrorCode>(kRegistryIndexInvalid);
    const platform::ErrorCode code = RetryWhileAsked(
        [&] {
            // A zero from Read is success; only then is the folder check made.
            const std::int32_t read = index.Read(path);
            if (read == 0 && !IndexStaysInFolder(index, uncFolder)) {
                index.Clear();
                return kInvalid;
            }
            return static_cast<platform::ErrorCode>(read);
        },
        [&](platform::ErrorCode failed) {
            // An invalid index is reported with no buttons offered; a failed read offers skip,
            // retry and cancel copy with the error's number and text.
            return failed == kInvalid
                       ? Ask(run, log_events::kRegistryRestoreFileInvalid, {unc}, path, 0)
                       : Ask(run, log_events::kRegistryRestoreFileNotRead,
                             {unc, static_cast<int>(failed), ErrorText(failed)}, path,
                             kButtonsSkipRetryCancelCopy);
        });
    // Cleared on every failure, including a skip or cancel after retries, so callers never work
    // from a half-read index.
    if (code != 0) {
        index.Clear();
    }
    return code;
}

// Asked before anything is replaced, when the profile asks for it. Unanswered,
// nothing is replaced: a restore of files alone can always be repeated, a
// replaced registry cannot be taken back.
bool ConfirmRegistryRestore(bvxBrevanolithEngineForWorker& run,
                            const bvxRegistryRestoreList& list) {
    // The local machine is named first, when it is part of the restore.
    std::u16string names = list.local ? u"< Local Machine >\n" : u"";
    // At most five computers are named; the rest are counted. With seven computers, five names
    // follow and then "< and 2 other computers >"; with six, "< and 1 other computer >".
    const std::size_t shown = std::min<std::size_t>(list.computers.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        names += list.computers[i] + u"\n";
    }
    if (const std::size_t others = list.computers.size() - shown; others > 0) {
        names += platform::Sprintf(others == 1 ? u"< and %d other computer >\n"
                                               : u"< and %d other computers >\n",
                                   {static_cast<int>(others)});
    }
    // Only Yes proceeds; No, Cancel copy or any other answer returns false and the caller gives
    // back an empty list.
    return Ask(run, log_events::kConfirmRegistryRestore, {names}, u"", kButtonsYesNoCancelCopy) ==
           kAnswerYes;
}

// The computer's saved files, as its index in the backup names them, added
// to the list to be copied back into its Windows folder.
bool AddSavedFiles(bvxBrevanolithEngineForWorker& run, bvxFileList& workingList,
                   std::u16string_view computer) {
    const bvxBackupProfile& profile = run.Profile();
    const std::u16string unc = ComputerUncName(computer);
    bvxWindowsInfo info;
    // Without the computer's Windows folder there is nothing to restore into, so the computer is
    // logged as not backed up and dropped.
    platform::ErrorCode code = GetWindowsInfo(run, computer, bvxRegistryDirection::Restore, info);
    if (code != 0) {
        Ask(run, log_events::kRegistryNotBackedUp, {unc, static_cast<int>(code), ErrorText(code)},
            unc, 0);
        return false;
    }
    // Number 0 names the index within the Windows folder.
    const std::u16string indexPath = RegistryFileName(info.uncFolder, unc, 0);
    // The index is read where it lies in the backup, since it has not been copied back yet; its
    // check is still against the Windows folder it will return to.
    const std::u16string indexPlace = BackupPlaceOf(workingList, profile, indexPath);
    bvxRegistryRestoreInfo index;
    code = ReadIndexAsking(run, unc, info.uncFolder, indexPlace, index);
    if (code != 0) {
        Ask(run, log_events::kRegistryNotRestored, {unc, static_cast<int>(code), ErrorText(code)},
            unc, 0);
        return false;
    }
    // The index comes first, then each hive file in the index's order.
    std::vector<std::u16string> files{indexPath};
    for (const bvxRegistryRestoreInfoItem& item : index.items) {
        files.push_back(item.file);
    }
    // Each file's backup place becomes secondPath and its home in the Windows folder becomes
    // thirdPath, so the copy brings it from the backup back to where it was saved.
    for (const std::u16string& file : files) {
        bvxFileList::EngineFields fields;
        fields.secondPath = BackupPlaceOf(workingList, profile, file);
        fields.thirdPath = file;
        workingList.add(file, 0, fields);
    }
    return true;
}

// The hive files to load, in the index's order. A file saved under another
// name is moved to a name of this run's, where nothing stale may stand in its
// way. fails: what moving a file meets
platform::ErrorCode TakeHiveFiles(bvxBrevanolithEngineForWorker& run, std::u16string_view unc,
                                  std::u16string_view uncFolder,
                                  const bvxRegistryRestoreInfo& index,
                                  std::vector<std::u16string>& hiveFiles) {
    platform::ErrorCode code = 0;
    // The loop ends at the first failure, though a file whose move failed is still pushed before
    // it ends. hiveFiles stays parallel to index.items, as LoadHiveFiles expects.
    for (std::size_t i = 0; code == 0 && i < index.Count(); ++i) {
        // Hive numbers start at 1 because 0 is the index.
        const int n = static_cast<int>(i) + 1;
        const std::u16string final = RegistryFileName(uncFolder, unc, n);
        const std::u16string temporary = TemporaryRegistryFileName(uncFolder, n);
        // Both names are registered before any move, so whatever stands under them at the run's
        // end is deleted.
        run.temporaryFiles.Add(final);
        run.temporaryFiles.Add(temporary);
        std::u16string file = index.items[i].file;
        std::uint32_t attributes = 0;
        // A file is moved only if it exists and is not already under this run's final name.
        // Otherwise it is loaded from where the index names it.
        if (run.Utilities().GetAttributes(file, attributes) == 0 &&
            !platform::EqualsNoCase(file, final)) {
            // The temporary name, its .LOG and its .sav companion are cleared first, so the move
            // meets nothing stale and no stale log or old-contents file sits next to it.
            for (const std::u16string& stale :
                 {temporary, temporary + u".LOG", WithSavExtension(temporary)}) {
                DeleteOldFile(run, true, unc, stale);
            }
            code =
                RetryWhileAsked([&] { return run.Utilities().MoveFile(file, temporary); },
                                [&](platform::ErrorCode failed) {
                                    return Ask(run, log_events::kRegistryRestoreNotRenamed,
                                               {unc, static_cast<int>(failed), ErrorText(failed)},
                                               file, kButtonsSkipRetryCancelCopy);
                                });
            // From here the hive is loaded from the temporary name.
            file = temporary;
        }
        hiveFiles.push_back(file);
    }
    return code;
}

// Each key replaced by its hive file, at the computer's next start.
// fails: OpenRoot's codes, ReplaceKey's
platform::ErrorCode LoadHiveFiles(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                                  std::u16string_view unc, const bvxRegistryRestoreInfo& index,
                                  const std::vector<std::u16string>& hiveFiles) {
    // The outcome of enabling the privilege is not kept; the keys are attempted either way.
    RetryWhileAsked([&] { return EnablePrivilege(computer, u"SeRestorePrivilege"); },
                    [&](platform::ErrorCode failed) {
                        return run.Log().LogPrivilegeMissing(failed, unc,
                                                             engine_texts::kRestoreRights);
                    });
    platform::ErrorCode code = 0;
    platform::RegistryKey rootKey;
    // i indexes both hiveFiles and index.items, which TakeHiveFiles filled in the same order. The
    // loop stops on a failure, at the end, or when the run is stopping.
    for (std::size_t i = 0; code == 0 && i < hiveFiles.size() && !run.IsStopping(); ++i) {
        const bvxRegistryRestoreInfoItem& item = index.items[i];
        // The root is opened for the first item and reopened only when an item's root differs from
        // the one before it.
        if (i == 0 || item.root != index.items[i - 1].root) {
            code = OpenRoot(run, computer, PlatformRoot(item.root), rootKey);
            if (code != 0) {
                break;
            }
        }
        // Shown as the computer's UNC name followed by the subkey.
        run.SetCurrentItem(std::u16string(unc) + u"\\" + item.subKey);
        // The old contents of an earlier restore stand in the way of this
        // one's; the user decides whether they go.
        DeleteOldFile(run, true, unc, WithSavExtension(hiveFiles[i]));
        code = RetryWhileAsked(
            [&] {
                // An invalid-parameter result counts as success, so no question is asked for it
                // and the next key follows.
                const platform::ErrorCode replaced = ReplaceKey(rootKey, item.subKey, hiveFiles[i]);
                return replaced == platform::kErrorInvalidParameter ? 0 : replaced;
            },
            [&](platform::ErrorCode failed) {
                return Ask(run, log_events::kRegistryKeyNotLoaded,
                           {item.subKey, unc, failed, ErrorText(failed), hiveFiles[i]},
                           hiveFiles[i], kButtonsSkipRetryCancelCopy);
            });
    }
    return code;
}

} // namespace

bvxRegistryRestoreList PrepareRegistryRestore(bvxFileList& workingList,
                                              bvxBrevanolithEngineForWorker& run) {
    bvxRegistryRestoreList list;
    // Collects which computers, and whether the local machine, have a registry selected in the
    // working list.
    FindComputers(workingList, list.computers, list.local);
    const bvxBackupProfile& profile = run.Profile();
    // With BackupWithWindows, a computer stays only where its Windows files are selected too.
    if (profile.restoreOptions.Registry == bvxCopyOptions::BackupWithWindows) {
        KeepComputersWithWindowsSelected(run, workingList, bvxRegistryDirection::Restore,
                                         list.computers, list.local);
    }
    // An empty list means no registry restore.
    if (run.IsStopping() || (!list.local && list.computers.empty())) {
        return {};
    }
    if (profile.backupOptions.WarnBeforeRegistryRestore && !ConfirmRegistryRestore(run, list)) {
        return {};
    }
    // A computer stays only if its saved files were added. Once the run is stopping, every
    // remaining computer is dropped without adding anything.
    std::erase_if(list.computers, [&](const std::u16string& computer) {
        return run.IsStopping() || !AddSavedFiles(run, workingList, computer);
    });
    // The && stops short, so the local machine's files are added only when it was selected and the
    // run is not stopping.
    list.local = list.local && !run.IsStopping() && AddSavedFiles(run, workingList, u"");
    // The added files are grouped only after every computer has added its files.
    workingList.group();
    return list;
}

platform::ErrorCode ReplaceKey(const platform::RegistryKey& root, std::u16string_view subKey,
                               std::u16string_view newFile) {
    // The key's current contents are kept under the new file's name with .sav, which is the name
    // LoadHiveFiles clears before each load.
    const std::u16string oldFile = WithSavExtension(newFile);
    // SaveRootKey can list the current user under Users without that subkey existing there. When
    // it cannot be opened under Users, the current user's own store is replaced at its root
    // instead.
    if (root.Root() == platform::RegistryRoot::Users &&
        IsCurrentUserKey(bvxRegistryRoot::Users, subKey)) {
        platform::RegistryKey own;
        platform::RegistryKey probe;
        if (root.OpenSubKey(subKey, probe) != 0) {
            if (platform::ErrorCode code =
                    platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, u"", own);
                code != 0) {
                return code;
            }
            return platform::ReplaceKey(own, u"", newFile, oldFile);
        }
    }
    return platform::ReplaceKey(root, subKey, newFile, oldFile);
}

platform::ErrorCode RestoreComputer(bvxBrevanolithEngineForWorker& run,
                                    std::u16string_view computer) {
    const std::u16string unc = ComputerUncName(computer);
    bvxWindowsInfo info;
    platform::ErrorCode code = GetWindowsInfo(run, computer, bvxRegistryDirection::Restore, info);
    // A Windows 98 registry is refused after the question, without the restored or not-restored
    // event below.
    if (code == 0 && info.kind == kWindows98) {
        Ask(run, log_events::kWindows98Registry, {unc}, unc, kAnswerOk | kAnswerCancel);
        return kWindowsRefused;
    }
    bvxRegistryRestoreInfo index;
    if (code == 0) {
        const std::u16string indexPath = RegistryFileName(info.uncFolder, unc, 0);
        // Read this time from the Windows folder, where the copy has put it back.
        code = ReadIndexAsking(run, unc, info.uncFolder, indexPath, index);
        // Registered whether or not the read succeeded, so the index goes at the run's end.
        run.temporaryFiles.Add(indexPath);
    }
    std::vector<std::u16string> hiveFiles;
    if (code == 0) {
        // Each step runs only if every step before it returned zero; the first nonzero code is the
        // one logged and returned.
        code = TakeHiveFiles(run, unc, info.uncFolder, index, hiveFiles);
    }
    if (code == 0) {
        code = LoadHiveFiles(run, computer, unc, index, hiveFiles);
    }
    if (code == 0) {
        Ask(run, log_events::kRegistryRestored, {unc}, unc, 0);
    } else {
        Ask(run, log_events::kRegistryNotRestored, {unc, static_cast<int>(code), ErrorText(code)},
            unc, 0);
    }
    return code;
}
