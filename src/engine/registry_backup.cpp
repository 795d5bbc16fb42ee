// The registry backup's common ground: the computers a list touches, their
// Windows folders, the saved files' names, and the old saved files and
// registry roots both directions meet.
#include "engine/registry_backup.h"

#include "engine/engine.h"
#include "engine/registry_backup_detail.h"
#include "engine/run_log.h"
#include "engine/run_preparation.h"
#include "engine/texts.h"
#include "fs/paths.h"
#include "fs/retry.h"
#include "log/log.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <algorithm>

using namespace registry_backup_detail;

namespace {

// The first of the two keys GetWindowsInfo reads SystemRoot and ProductName from;
// platform::kWindowsVersionKey is tried after it when this one gives nothing usable.
constexpr char16_t kWindowsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion";

// "\\server" of a UNC path.
std::u16string ComputerOfUnc(std::u16string_view path) {
    // Searching from index 2 skips the two leading backslashes, so "\\\\server\\share\\a" ends at
    // its third backslash and gives "\\\\server". A path with no further backslash gives npos, and
    // the whole path is returned.
    const std::size_t end = path.find(u'\\', 2);
    return std::u16string(path.substr(0, end));
}

// The old-file questions: asked once for the run after "to all", answered
// Yes at once without "WarnBeforeDelete". Unasked, the file goes: it is one
// of ours, and it stands in the way.
bool MayDeleteOldFile(bvxBrevanolithEngineForWorker& run, const bvxLogEvent& event,
                      std::u16string_view computer, std::u16string_view path) {
    // Without WarnBeforeDelete nothing is asked. A Yes-to-all stored in the run stands for every
    // later old file of that run.
    if (!run.ActiveOptions().WarnBeforeDelete || run.oldRegistryFileAnswer == kAnswerYesToAll) {
        return true;
    }
    if (run.oldRegistryFileAnswer == kAnswerNoToAll) {
        return false;
    }
    // Only the two "to all" answers are stored. A plain Yes or No applies to this file alone, and
    // any answer other than No or No-to-all lets the file go.
    const int answer = Ask(run, event, {computer}, path,
                           kAnswerYes | kAnswerYesToAll | kAnswerNo | kAnswerNoToAll);
    if (answer == kAnswerYesToAll || answer == kAnswerNoToAll) {
        run.oldRegistryFileAnswer = answer;
    }
    return answer != kAnswerNo && answer != kAnswerNoToAll;
}

} // namespace

namespace registry_backup_detail {

// Anything but Users is named as the machine root. Write puts this name after "Key=", and the
// reader maps it back.
std::u16string_view RootName(bvxRegistryRoot root) {
    return root == bvxRegistryRoot::Users ? u"HKEY_USERS" : u"HKEY_LOCAL_MACHINE";
}

platform::RegistryRoot PlatformRoot(bvxRegistryRoot root) {
    return root == bvxRegistryRoot::Users ? platform::RegistryRoot::Users
                                          : platform::RegistryRoot::LocalMachine;
}

// An empty name, this computer's own UNC name and "\\\\localhost" all mean this computer, compared
// without case.
bool IsThisComputer(std::u16string_view computer) {
    return computer.empty() || platform::EqualsNoCase(computer, ComputerUncName()) ||
           platform::EqualsNoCase(computer, u"\\\\localhost");
}

bool IsCurrentUserKey(bvxRegistryRoot root, std::u16string_view subKey) {
    return root == bvxRegistryRoot::Users &&
           platform::EqualsNoCase(subKey, platform::CurrentUserKeyName());
}

int Ask(bvxBrevanolithEngineForWorker& run, const bvxLogEvent& event, platform::FormatArgs inserts,
        std::u16string_view path, std::uint32_t buttons) {
    return run.Log().LogRegistryEvent(event, inserts, path, buttons);
}

std::u16string ErrorText(platform::ErrorCode code) {
    return bvxLog::ErrorText(code);
}

void FindComputers(const bvxFileList& workingList, std::vector<std::u16string>& computers,
                   bool& local) {
    computers.clear();
    local = false;
    // A name of this computer only sets local. Other names are kept once each, compared without
    // case, in the order they are met.
    auto addComputer = [&](std::u16string computer) {
        if (IsThisComputer(computer)) {
            local = true;
        } else if (std::none_of(computers.begin(), computers.end(), [&](const auto& known) {
                       return platform::EqualsNoCase(known, computer);
                   })) {
            computers.push_back(std::move(computer));
        }
    };
    // Read once for the whole list, however many items it holds.
    const std::vector<bvLocalShare> localShares = LocalShares();
    platform::ManyHostPaths hostPaths;
    for (const bvxFileItem& item : workingList.items()) {
        // Excluded items select no computer.
        if (item.excluded()) {
            continue;
        }
        // A UNC item names its computer directly, and that name may still turn out to be this
        // computer.
        if (item.path.starts_with(u"\\\\")) {
            addComputer(ComputerOfUnc(item.path));
            continue;
        }
        // A local path is mapped through the shares read above. When it maps to a UNC path, the
        // computer in that path is the one counted.
        const std::u16string unc = UniversalNameOf(item.path, localShares, &hostPaths);
        if (unc != item.path && unc.starts_with(u"\\\\")) {
            addComputer(ComputerOfUnc(unc));
        } else if (item.path.size() >= 2 && item.path[1] == u':') {
            local = true;
        }
    }
}

void KeepComputersWithWindowsSelected(bvxBrevanolithEngineForWorker& run,
                                      const bvxFileList& workingList,
                                      bvxRegistryDirection direction,
                                      std::vector<std::u16string>& computers, bool& local) {
    auto keep = [&](std::u16string_view computer) {
        // No remote registry answers here, so no other computer's Windows
        // folder is known: none of them is selected, and none is refused
        // only for being selected by its files.
        if (!IsThisComputer(computer)) {
            return false;
        }
        // A backup shows the computer whose registry it looks at.
        if (direction == bvxRegistryDirection::Backup) {
            run.SetCurrentItem(ComputerUncName(computer));
        }
        bvxWindowsInfo info;
        const platform::ErrorCode code = GetWindowsInfo(run, computer, direction, info);
        // A computer whose Windows information cannot be read is logged with the code and its
        // text. It is then left out rather than stopping the run.
        if (code != 0) {
            Ask(run, log_events::kRegistryNotBackedUp,
                {ComputerUncName(computer), code, ErrorText(code)}, computer, 0);
            return false;
        }
        return IsWindowsFolderSelected(workingList, info.folder);
    };
    // FindComputers puts only computers other than this one in the list, so keep drops each of
    // these entries without asking anything.
    std::erase_if(computers, [&](const std::u16string& computer) { return !keep(computer); });
    // Because of the && order, keep("") runs, and may log, only when the list touched this
    // computer.
    local = local && keep(u"");
}

void DeleteOldFile(bvxBrevanolithEngineForWorker& run, bool restore, std::u16string_view computer,
                   std::u16string_view path) {
    std::uint32_t attributes = 0;
    // A file whose attributes cannot be read is taken as absent, and nothing is asked.
    if (run.Utilities().GetAttributes(path, attributes) != 0) {
        return;
    }
    if (!MayDeleteOldFile(
            run, restore ? log_events::kOldRegistryRestoreFile : log_events::kOldRegistryBackupFile,
            computer, path)) {
        return;
    }
    const platform::ErrorCode code = RetryWhileAsked(
        [&] {
            // The attributes are reset first so that a read-only saved file can still be deleted.
            // A file already gone counts as deleted, so a retry after it vanished ends in success.
            run.Utilities().SetAttributes(path, platform::kAttrNormal);
            const platform::ErrorCode deleted = run.Utilities().DeleteFile(path);
            return deleted == platform::kErrorFileNotFound ? 0 : deleted;
        },
        [&](platform::ErrorCode failed) {
            return Ask(run,
                       restore ? log_events::kOldRegistryRestoreNotDeleted
                               : log_events::kOldRegistryBackupNotDeleted,
                       {computer, failed, ErrorText(failed)}, path, kButtonsSkipRetryCancelCopy);
        });
    // The deletion is logged only on success. A skip or cancel leaves a nonzero code, and nothing
    // more is logged.
    if (code == 0) {
        Ask(run, log_events::kFileDeleted, {}, path, 0);
    }
}

platform::ErrorCode OpenRoot(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                             platform::RegistryRoot root, platform::RegistryKey& key) {
    // Another computer is refused before any connection is tried. kWindowsRefused is then the code
    // GetWindowsInfo passes on.
    if (!IsThisComputer(computer)) {
        // No remote registry service answers here.
        Ask(run, log_events::kRemoteRegistryUnavailable, {ComputerUncName()}, computer,
            kButtonsOkCancelCopy);
        return kWindowsRefused;
    }
    // The empty computer name connects to this computer's registry. Each failure is asked with
    // Skip/Retry/Cancel, and RetryWhileAsked repeats the connect while the answer calls for it.
    return RetryWhileAsked([&] { return platform::ConnectRegistry(u"", root, key); },
                           [&](platform::ErrorCode failed) {
                               return Ask(run, log_events::kRegistryNotOpenedForRestore,
                                          {failed, ErrorText(failed)}, computer,
                                          kButtonsSkipRetryCancelCopy);
                           });
}

} // namespace registry_backup_detail

// ---------------------------------------------------------------------------
// Computers and their Windows folders

int WindowsKindOf(std::u16string_view productName) {
    // The first word found in table order decides, so the order matters. "Windows XP Home Edition"
    // holds "xp", which is met before "home", and gives the "xp" kind. "home" is listed before
    // "me", so names holding "home" are not taken as "me".
    static constexpr struct {
        const char16_t* word;
        int kind;
    } kKinds[] = {{u"xp", 9},   {u"vista", 10}, {u"7", 12},        {u"2008", 13}, {u"2003", 7},
                  {u"home", 8}, {u"ce", 4},     {u"longhorn", 11}, {u"nt", 5},    {u"2000", 6},
                  {u"95", 1},   {u"98", 2},     {u"me", 3}};
    // Lowering the name makes the search case-blind. A name with no listed word falls through to
    // 0.
    const std::u16string lower = platform::ToLower(productName);
    for (const auto& entry : kKinds) {
        if (lower.find(entry.word) != std::u16string::npos) {
            return entry.kind;
        }
    }
    return 0;
}

platform::ErrorCode GetWindowsInfo(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                                   bvxRegistryDirection direction, bvxWindowsInfo& info) {
    // info is reset at the start and again on failure, so a caller never sees values from a
    // partial read.
    info = bvxWindowsInfo();
    const bool backup = direction == bvxRegistryDirection::Backup;
    // The privilege follows the direction: backup rights to save keys, restore rights to put them
    // back. A failure is logged as a missing privilege and may be retried.
    if (const platform::ErrorCode code = RetryWhileAsked(
            [&] {
                return EnablePrivilege(computer,
                                       backup ? u"SeBackupPrivilege" : u"SeRestorePrivilege");
            },
            [&](platform::ErrorCode failed) {
                return run.Log().LogPrivilegeMissing(failed, ComputerUncName(computer),
                                                     backup ? engine_texts::kBackupRights
                                                            : engine_texts::kRestoreRights);
            })) {
        return code;
    }
    platform::RegistryKey machine;
    if (const platform::ErrorCode code =
            OpenRoot(run, computer, platform::RegistryRoot::LocalMachine, machine);
        code != 0) {
        return code;
    }
    platform::ErrorCode code = 0;
    std::u16string product;
    // Each key must yield both SystemRoot and ProductName, with a folder of 1 to 256 units. The
    // first key that does ends the loop; otherwise the next one is tried.
    for (const char16_t* keyName : {kWindowsKey, platform::kWindowsVersionKey}) {
        platform::RegistryKey key;
        code = machine.OpenSubKey(keyName, key);
        code = code != 0 ? code : key.QueryString(u"SystemRoot", info.folder);
        code = code != 0 ? code : key.QueryString(u"ProductName", product);
        if (code == 0 && !info.folder.empty() && info.folder.size() <= 256) {
            break;
        }
        // A key read without error but with an empty or overlong folder still counts as failing,
        // with kErrorFileNotFound, so it is reported after the last key.
        code = code != 0 ? code : platform::kErrorFileNotFound;
    }
    if (code != 0) {
        info = bvxWindowsInfo();
        return code;
    }
    // Trailing backslashes are trimmed only while more than three units remain. So "C:\\Windows\\"
    // becomes "C:\\Windows", while "C:\\" keeps its own backslash.
    while (info.folder.size() > 3 && info.folder.back() == u'\\') {
        info.folder.pop_back();
    }
    info.kind = WindowsKindOf(product);
    // Only this computer gets this far, so the folder as it names it is also how it is reached.
    info.uncFolder = info.folder;
    return 0;
}

bool IsWindowsFolderSelected(const bvxFileList& workingList, std::u16string_view folder) {
    // The deepest covering item decides. A folder above counts only with all its contents; the
    // folder itself counts either way. With ">=", a later item of equal length wins. For "C:\\"
    // with all contents plus an excluded "C:\\Windows", the excluded item is deeper, and the
    // answer is false.
    const bvxFileItem* deepest = nullptr;
    for (const bvxFileItem& item : workingList.items()) {
        if (IsPathPrefix(item.path, folder) &&
            (item.allContents() || platform::EqualsNoCase(item.path, folder)) &&
            (deepest == nullptr || item.path.size() >= deepest->path.size())) {
            deepest = &item;
        }
    }
    return deepest != nullptr && !deepest->excluded();
}

std::u16string RegistryFileName(std::u16string_view windowsFolder, std::u16string_view computer,
                                int number) {
    std::u16string name(computer);
    // Backslashes are removed from the computer name before CapitalizeName, so "\\\\pc1" becomes
    // "pc1". Number 0 then gives "<folder>\\<name>-Registry-000.bur", the index.
    name.erase(std::remove(name.begin(), name.end(), u'\\'), name.end());
    CapitalizeName(name);
    return platform::Sprintf(u"%s\\%s-Registry-%03d.bur", {windowsFolder, name, number});
}

std::u16string TemporaryRegistryFileName(std::u16string_view windowsFolder, int number) {
    // %03d pads the number to three digits, so 12 gives "<folder>\\BVReg012.bur".
    return platform::Sprintf(u"%s\\BVReg%03d.bur", {windowsFolder, number});
}
