// A registry index comes back from a backup, so its reader sees any bytes:
// it must refuse what is not exactly an index, and what it accepts must hold
// as many keys as the index says.
#include "engine/registry_backup.h"
#include "fs/file_io.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bvxMemoryFile file;
    file.SetContent(data, static_cast<std::uint32_t>(size));
    bvxRegistryRestoreInfo info;
    const std::int32_t result = info.Read(file);
    if (result == 0) {
        if (info.fileCount <= 0 || info.Count() != static_cast<std::size_t>(info.fileCount) ||
            info.windowsFolder.empty() || info.indexPath.empty() ||
            !info.computerName.starts_with(u"\\")) {
            std::abort();
        }
    } else if (result != kRegistryIndexInvalid || info.Count() != 0 || info.fileCount != 0) {
        std::abort();
    }
    return 0;
}
