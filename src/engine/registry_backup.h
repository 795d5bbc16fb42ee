// Registry backup: the program's registry (the machine's keys and the users'
// keys) saved into hive files that a backup run copies, and put back after a
// restore so that it takes effect at the next start of the program.
//
// The saved files live in the computer's Windows folder (here the settings
// folder) only for the length of a run: the run deletes them at its end,
// whatever its outcome. An index read back from a backup is foreign data: it
// never names a file outside that folder, nor a key outside its root.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class bvxBrevanolithEngineForWorker;
class bvxFile;
class bvxFileList;

namespace platform {
class RegistryKey;
}

// The roots a registry backup saves, by their numbers in the index.
enum class bvxRegistryRoot : int { LocalMachine = 0, Users = 1 };

// What Read says of an index that is not exactly as written.
inline constexpr std::int32_t kRegistryIndexInvalid = -1;

struct bvxRegistryRestoreInfoItem {
    bvxRegistryRoot root = bvxRegistryRoot::LocalMachine;
    std::u16string subKey;
    std::u16string file; // the hive file, in its UNC form
};

// The index file "...-Registry-000.bur": which hive file holds which key.
class bvxRegistryRestoreInfo {
public:
    // Creates or truncates the index. computer: none for this computer.
    // fails: what creating or writing the file meets (3, 5, 112, ...)
    platform::ErrorCode Write(std::u16string_view indexPath, std::u16string_view computer,
                              std::u16string_view windowsFolder);
    // 0, kRegistryIndexInvalid (the record is then cleared), or the code
    // met opening the file.
    std::int32_t Read(std::u16string_view indexPath);
    std::int32_t Read(bvxFile& file);
    void Clear();
    std::size_t Count() const { return items.size(); }

    std::u16string computerName;
    std::u16string windowsFolder;
    std::u16string indexPath;
    std::int32_t fileCount = 0;
    bvxRegistryRoot root = bvxRegistryRoot::LocalMachine; // the root being saved
    std::vector<bvxRegistryRestoreInfoItem> items;
};

// The Windows kind of a product name (2 is Windows 98, whose registry is
// never saved); 0 when no known word is in it.
int WindowsKindOf(std::u16string_view productName);

enum class bvxRegistryDirection { Backup, Restore };

struct bvxWindowsInfo {
    int kind = 0;
    std::u16string folder;    // as the computer names it
    std::u16string uncFolder; // as this computer reaches it
};

// computer: none for this computer; another computer is refused (10), as
// no remote registry can be reached from here.
// fails: 2 (no Windows information), 10, the privilege's and the store's codes
platform::ErrorCode GetWindowsInfo(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                                   bvxRegistryDirection direction, bvxWindowsInfo& info);

// Whether an item of the list that is not excluded covers the folder: the
// folder itself, or a folder above it with all its contents, and no
// excluded item at or above the folder below that one.
bool IsWindowsFolderSelected(const bvxFileList& workingList, std::u16string_view folder);

// The names of the saved files in a Windows folder: the index is number 0.
std::u16string RegistryFileName(std::u16string_view windowsFolder, std::u16string_view computer,
                                int number);
std::u16string TemporaryRegistryFileName(std::u16string_view windowsFolder, int number);

// Saves the registries of the computers the list touches and adds this
// computer's saved files to the list, so that the run copies them.
void BackUpRegistries(bvxFileList& workingList, bvxBrevanolithEngineForWorker& run);
// fails: GetWindowsInfo's codes, 10 (Windows 98), SaveRootKey's, the index's
platform::ErrorCode BackUpComputer(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                                   std::vector<std::u16string>& savedFiles);
// fails: 2, 5, 112, 183 (an old file kept), 1016, ...
platform::ErrorCode SaveRootKey(bvxBrevanolithEngineForWorker& run, bvxRegistryRoot root,
                                std::u16string_view computer, std::u16string_view folder,
                                std::u16string_view uncFolder, bvxRegistryRestoreInfo& index);

struct bvxRegistryRestoreList {
    std::vector<std::u16string> computers; // other computers
    bool local = false;                    // this computer
};
// Before the copy of a restore: which registries are restored, with their
// saved files added to the list (the backup's place as the second path).
bvxRegistryRestoreList PrepareRegistryRestore(bvxFileList& workingList,
                                              bvxBrevanolithEngineForWorker& run);
// After the copy: the computer's keys are replaced at its next start.
// fails: GetWindowsInfo's codes, 10, the index's, ReplaceKey's
platform::ErrorCode RestoreComputer(bvxBrevanolithEngineForWorker& run,
                                    std::u16string_view computer);
// The old contents are kept in newFile's name with the extension ".sav".
// fails: 2, 3, 5, 183, 1017, 1016
platform::ErrorCode ReplaceKey(const platform::RegistryKey& root, std::u16string_view subKey,
                               std::u16string_view newFile);
