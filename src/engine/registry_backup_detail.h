// Inside the registry backup: what its files share. Not for use outside
// engine/registry_backup*.cpp.
#pragma once

#include "engine/registry_backup.h"
#include "log/log_events.h"
#include "platform/format.h"
#include "platform/registry/registry.h"

#include <string>
#include <string_view>
#include <vector>

class bvxFileList;
class bvxBrevanolithEngineForWorker;

namespace registry_backup_detail {

inline constexpr platform::ErrorCode kWindowsRefused = 10; // the system's "bad environment"
inline constexpr int kWindows98 = 2;

std::u16string_view RootName(bvxRegistryRoot root);
platform::RegistryRoot PlatformRoot(bvxRegistryRoot root);
bool IsThisComputer(std::u16string_view computer);
// The name HKEY_USERS shows this user's own keys under.
bool IsCurrentUserKey(bvxRegistryRoot root, std::u16string_view subKey);

// The event logged, and asked when it has buttons; the answer.
int Ask(bvxBrevanolithEngineForWorker& run, const bvxLogEvent& event, platform::FormatArgs inserts,
        std::u16string_view path, std::uint32_t buttons);
std::u16string ErrorText(platform::ErrorCode code);

// The computers whose files the list selects; this computer sets local.
void FindComputers(const bvxFileList& workingList, std::vector<std::u16string>& computers,
                   bool& local);
// With the registry going with Windows, only the computers whose Windows
// folder the list selects stay (this computer's only, as no other one's
// folder is known here).
void KeepComputersWithWindowsSelected(bvxBrevanolithEngineForWorker& run,
                                      const bvxFileList& workingList,
                                      bvxRegistryDirection direction,
                                      std::vector<std::u16string>& computers, bool& local);
// Deletes an old saved file that is in the way, when the user lets it go.
void DeleteOldFile(bvxBrevanolithEngineForWorker& run, bool restore, std::u16string_view computer,
                   std::u16string_view path);
// fails: 10 (another computer), ConnectRegistry's codes
platform::ErrorCode OpenRoot(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                             platform::RegistryRoot root, platform::RegistryKey& key);

// An index from a backup names only saved files in the Windows folder and
// keys directly below their roots: a changed index must not make a restore
// write elsewhere.
bool IndexStaysInFolder(const bvxRegistryRestoreInfo& index, std::u16string_view uncFolder);

} // namespace registry_backup_detail
