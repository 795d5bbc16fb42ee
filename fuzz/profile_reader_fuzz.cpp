// Any bytes as a profile file: the reader must answer 0, 1 or 2 and never
// crash, and what it read must write and read back the same.
#include "fs/file_io.h"
#include "fs/text_file.h"
#include "profile/backup_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::vector<unsigned char> WriteText(bvxBackupProfile& profile) {
    bvxMemoryFile memory;
    bvxFileWriter writer(&memory);
    writer.Open(u"TempFile", bvxFile::CreateOrTruncate);
    profile.writeProfileText(writer);
    return memory.Content();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Saved defaults are read on failures: keep them away from the user's.
    setenv("BREVANOLITH_HOME", "/tmp/brevanolith-fuzz-home", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bvxMemoryFile memory;
    memory.SetContent(data, static_cast<std::uint32_t>(size));
    bvxFileScanner scanner(&memory);
    if (scanner.Open(u"Fuzz") != 0) {
        return 0;
    }
    bvxBackupProfile profile;
    const bvxProfileResult result = profile.readProfileText(scanner, u"Fuzz");
    if (result.result < 0 || result.result > 2) {
        std::abort();
    }
    // A profile that was read is written again; reading that text back must
    // give the same text.
    const std::vector<unsigned char> first = WriteText(profile);
    bvxMemoryFile again;
    again.SetContent(first.data(), static_cast<std::uint32_t>(first.size()));
    bvxFileScanner rescanner(&again);
    rescanner.Open(u"Again");
    bvxBackupProfile reread;
    const bvxProfileResult second = reread.readProfileText(rescanner, u"Again");
    if (second.result != kProfileOk || WriteText(reread) != first) {
        std::abort();
    }
    return 0;
}
