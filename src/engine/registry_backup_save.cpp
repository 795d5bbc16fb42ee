// Backing up the registry: each root's keys saved into hive files in the
// Windows folder, with the index, and added to the run's list.
#include "engine/engine.h"
#include "engine/registry_backup.h"
#include "engine/registry_backup_detail.h"
#include "engine/run_log.h"
#include "fs/paths.h"
#include "fs/retry.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <algorithm>

using namespace registry_backup_detail;

void BackUpRegistries(bvxFileList& workingList, bvxBrevanolithEngineForWorker& run) {
    std::vector<std::u16string> computers;
    bool local = false;
    // Finds the computers, and whether the local machine, with a registry selected.
    FindComputers(workingList, computers, local);
    // With BackupWithWindows, only computers whose Windows files are also selected are kept.
    if (run.ActiveOptions().Registry == bvxCopyOptions::BackupWithWindows) {
        KeepComputersWithWindowsSelected(run, workingList, bvxRegistryDirection::Backup, computers,
                                         local);
    }
    // The local machine is saved first.
    if (local && !run.IsStopping()) {
        run.SetPhase(bvxEnginePhase::BackingUpRegistries);
        run.SetCurrentItem(ComputerUncName());
        std::vector<std::u16string> saved;
        // Only the local machine's files go into the working list, each with the file system type
        // of its source; a failed save adds nothing.
        if (BackUpComputer(run, u"", saved) == 0) {
            // The error from the type lookup is not used.
            platform::ErrorCode ignored = 0;
            for (const std::u16string& file : saved) {
                bvxFileList::EngineFields fields;
                fields.sourceType = run.Utilities().GetFileSystemType(file, ignored);
                workingList.add(file, 0, fields);
            }
            workingList.group();
        }
    }
    for (const std::u16string& computer : computers) {
        if (run.IsStopping()) {
            break;
        }
        run.SetPhase(bvxEnginePhase::BackingUpRegistries);
        run.SetCurrentItem(computer);
        std::vector<std::u16string> saved;
        // The result and saved files are not used here; BackUpComputer logs its own outcome.
        BackUpComputer(run, computer, saved);
    }
}

platform::ErrorCode BackUpComputer(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                                   std::vector<std::u16string>& savedFiles) {
    // Emptied at the start and again on failure, so a caller only ever sees the files of a
    // complete save.
    savedFiles.clear();
    const std::u16string unc = ComputerUncName(computer);
    bvxWindowsInfo info;
    bvxRegistryRestoreInfo index;
    platform::ErrorCode code = GetWindowsInfo(run, computer, bvxRegistryDirection::Backup, info);
    // A Windows 98 registry is refused, and the refusal runs through the cleanup and the
    // not-backed-up event below.
    if (code == 0 && info.kind == kWindows98) {
        Ask(run, log_events::kWindows98Registry, {unc}, unc, kButtonsOkCancelCopy);
        code = kWindowsRefused;
    }
    if (code == 0) {
        // Both roots add to the one index, so hive numbers run on from LocalMachine into Users.
        // Users is only saved if LocalMachine succeeded and the run is not stopping.
        code = SaveRootKey(run, bvxRegistryRoot::LocalMachine, computer, info.folder,
                           info.uncFolder, index);
        if (code == 0 && !run.IsStopping()) {
            code = SaveRootKey(run, bvxRegistryRoot::Users, computer, info.folder, info.uncFolder,
                               index);
        }
    }
    if (code == 0) {
        const std::u16string indexPath = RegistryFileName(info.uncFolder, unc, 0);
        // Registered before the write, so a failed or partial index is still deleted at the run's
        // end.
        run.temporaryFiles.Add(indexPath);
        code = RetryWhileAsked([&] { return index.Write(indexPath, computer, info.folder); },
                               [&](platform::ErrorCode failed) {
                                   return Ask(run, log_events::kRegistryFileNotWritten,
                                              {failed, ErrorText(failed)}, indexPath,
                                              kButtonsSkipRetryCancelCopy);
                               });
        // The index first, then the hives in the index's order: the order AddSavedFiles rebuilds
        // on restore.
        if (code == 0) {
            savedFiles.push_back(indexPath);
            for (const bvxRegistryRestoreInfoItem& item : index.items) {
                savedFiles.push_back(item.file);
            }
            Ask(run, log_events::kRegistryBackedUp, {unc}, unc, 0);
            return 0;
        }
    }
    if (!info.uncFolder.empty()) {
        // Clears the index and each numbered hive under both its temporary and its final name.
        // With three keys saved, n runs from 0 to 3 and eight names are tried. Attributes are set
        // to normal first so read-only files can be deleted; results are not checked.
        for (int n = 0; n <= static_cast<int>(index.Count()); ++n) {
            for (const std::u16string& name : {TemporaryRegistryFileName(info.uncFolder, n),
                                               RegistryFileName(info.uncFolder, unc, n)}) {
                run.Utilities().SetAttributes(name, platform::kAttrNormal);
                run.Utilities().DeleteFile(name);
            }
        }
    }
    savedFiles.clear();
    Ask(run, log_events::kRegistryNotBackedUp, {unc, static_cast<int>(code), ErrorText(code)}, unc,
        0);
    return code;
}

platform::ErrorCode SaveRootKey(bvxBrevanolithEngineForWorker& run, bvxRegistryRoot root,
                                std::u16string_view computer, std::u16string_view folder,
                                std::u16string_view uncFolder, bvxRegistryRestoreInfo& index) {
    // The index's root is set to this root on each call.
    index.root = root;
    const std::u16string unc = ComputerUncName(computer);
    platform::RegistryKey rootKey;
    if (platform::ErrorCode code = OpenRoot(run, computer, PlatformRoot(root), rootKey);
        code != 0) {
        return code;
    }
    // The names are taken once: keys that come or go meanwhile do not shift
    // the ones still to be saved.
    std::vector<std::u16string> subKeys;
    // A failure to list the subkeys ends this root, offering only skip or cancel.
    if (platform::ErrorCode code = rootKey.SubKeyNames(subKeys); code != 0) {
        Ask(run, log_events::kRegistryKeyNotSaved, {RootName(root), code, ErrorText(code)}, unc,
            kButtonsSkipCancel);
        return code;
    }
    // This user's keys are a store of their own here; HKEY_USERS shows them
    // as a subkey, as it does on Windows.
    if (root == bvxRegistryRoot::Users &&
        std::none_of(subKeys.begin(), subKeys.end(), [](const std::u16string& name) {
            return IsCurrentUserKey(bvxRegistryRoot::Users, name);
        })) {
        // Added only when the listing does not already show the current user. ReplaceKey on
        // restore copes with the subkey not opening under Users.
        subKeys.push_back(platform::CurrentUserKeyName());
    }
    for (const std::u16string& subKey : subKeys) {
        if (run.IsStopping()) {
            break;
        }
        const std::u16string shown = std::u16string(RootName(root)) + u"\\" + subKey;
        run.SetCurrentItem(shown);
        // The Hardware key is not saved, though it is still shown as the current item.
        if (root == bvxRegistryRoot::LocalMachine && platform::EqualsNoCase(subKey, u"Hardware")) {
            continue;
        }
        // Numbering continues from the index's count. After 20 LocalMachine keys, the first Users
        // key is 21.
        const int n = static_cast<int>(index.Count()) + 1;
        // The computer saves into its own folder by its own name for it;
        // everything else reaches the files from here.
        const std::u16string saveAs = TemporaryRegistryFileName(folder, n);
        const std::u16string temporary = TemporaryRegistryFileName(uncFolder, n);
        const std::u16string final = RegistryFileName(uncFolder, unc, n);
        // Known to the run before they exist: whatever happens next, the
        // run's end deletes them.
        run.temporaryFiles.Add(temporary);
        run.temporaryFiles.Add(final);
        // The key is saved under the temporary name first and moved to the final name only after
        // it was saved.
        DeleteOldFile(run, false, unc, temporary);
        const auto saveKey = [&] {
            platform::RegistryKey key;
            const platform::ErrorCode opened =
                IsCurrentUserKey(root, subKey)
                    ? platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, u"", key)
                    : rootKey.OpenSubKey(subKey, key);
            // A key that will not open returns the opening error, which the retry question reports
            // like a save error.
            return opened != 0 ? opened : key.SaveKey(saveAs);
        };
        if (const platform::ErrorCode code =
                RetryWhileAsked(saveKey, [&](platform::ErrorCode failed) {
                    return Ask(run, log_events::kRegistryKeyNotSaved,
                               {shown, failed, ErrorText(failed)}, unc,
                               kButtonsSkipRetryCancelCopy);
                })) {
            // The first key that cannot be saved ends this root. Items saved before it stay in the
            // index, and BackUpComputer's cleanup deletes their files.
            return code;
        }
        DeleteOldFile(run, false, unc, final);
        if (const platform::ErrorCode code =
                RetryWhileAsked([&] { return run.Utilities().MoveFile(temporary, final); },
                                [&](platform::ErrorCode failed) {
                                    return Ask(run, log_events::kRegistryBackupNotRenamed,
                                               {unc, static_cast<int>(failed), ErrorText(failed)},
                                               final, kButtonsSkipRetryCancelCopy);
                                })) {
            return code;
        }
        // Recorded only after the final name holds the hive; an interrupted loop leaves the index
        // listing only finished keys.
        index.items.push_back({root, subKey, final});
    }
    return 0;
}
