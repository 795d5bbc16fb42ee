// Any text as a command line: the parser must record errors, never crash or
// hang, and leave the profile in a state that can be written.
#include "app/command_line.h"
#include "fs/file_io.h"
#include "fs/text_file.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// -b:, -r: and -o: open the files they name. The fuzzer must not read this
// machine's files (a device would never end), so such lines are left out.
bool OpensAFile(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'-' && text[i] != u'/') {
            continue;
        }
        std::size_t at = i + 1;
        while (at < text.size() && (platform::IsSpace(text[at]) || text[at] == u'"')) {
            ++at;
        }
        if (at >= text.size()) {
            continue;
        }
        const char16_t name = platform::ToLower(text[at]);
        if (name != u'b' && name != u'r' && name != u'o') {
            continue;
        }
        const char16_t after = at + 1 < text.size() ? text[at + 1] : u' ';
        if (!platform::IsAlnum(after) && after != u'\\' && after != u'-' && after != u'+') {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("BREVANOLITH_HOME", "/tmp/brevanolith-fuzz-home", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text =
        platform::HostToText(std::string(reinterpret_cast<const char*>(data), size));
    if (OpensAFile(text)) {
        return 0;
    }
    bvxBackupProfile profile;
    const bool ok = parseCommandLine(profile, text);
    if (profile.readingCommandLine || (ok && !profile.errors.empty())) {
        std::abort();
    }
    for (const bvxBackupProfileError& error : profile.errors) {
        if (error.code != 87 || error.message.empty()) {
            std::abort();
        }
    }
    bvxMemoryFile memory;
    bvxFileWriter writer(&memory);
    writer.Open(u"TempFile", bvxFile::CreateOrTruncate);
    if (profile.writeProfileText(writer).result != kProfileOk) {
        std::abort();
    }
    return 0;
}
