// Hive files come back from backups, so their reader sees any bytes: it must
// refuse what it does not understand without crashing, and whatever it
// accepts must survive being written and read again unchanged.
#include "platform/registry/registry_store.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    platform::RegistryTree tree;
    if (platform::DecodeHive(bytes, tree) != 0) {
        return 0;
    }
    const std::vector<std::uint8_t> written = platform::EncodeHive(tree);
    platform::RegistryTree again;
    if (platform::DecodeHive(written, again) != 0 || platform::EncodeHive(again) != written) {
        std::abort();
    }
    return 0;
}
