/*
 * Prints a profile file as UTF-8 text. The single argument is read with the profile's own reader,
 * and the message of a failed or warned reading goes to standard error. The profile is then
 * written through its own text writer into a memory file. Those UTF-16 bytes are turned into UTF-8
 * on standard output. The exit status is 2 for a wrong argument count, 1 when the reading, the
 * writing or the final flush fails, and 0 otherwise.
 */
#include "app/print_profile.h"

#include "app/command_line.h"
#include "fs/file_io.h"
#include "fs/text_file.h"
#include "log/printable_text.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <cstdio>

namespace {

// Each message keeps its own line breaks and gets one newline at its end.
void PrintMessage(std::u16string_view message) {
    std::fprintf(stderr, "%s\n", PrintableText(message, bvxLineBreaks::Kept).c_str());
}

} // namespace

int PrintProfileCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "Usage: brevanolith --print-profile FILE\n");
        return 2;
    }
    bvxBackupProfile profile;
    const bvxProfileResult read = profile.openProfileFile(ProgramPathOfArgument(arguments[0]));
    if (read.result == kProfileFailed) {
        PrintMessage(read.message);
        return 1;
    }
    // A warning does not stop the printing: the profile as it was read is still written out.
    if (read.result == kProfileWarning) {
        PrintMessage(read.message);
    }
    bvxMemoryFile memory;
    bvxFileWriter writer(&memory);
    writer.Open(u"TempFile", bvxFile::CreateOrTruncate);
    const bvxProfileResult written = profile.writeProfileText(writer);
    if (written.result != kProfileOk) {
        PrintMessage(written.message);
        return 1;
    }
    // The bytes are taken as UTF-16 little-endian, low byte first; the pair 0x41 0x00 gives u'A'.
    // The first two bytes are the byte-order mark, which is why the loop starts at 2. The
    // condition i + 1 < size drops a trailing odd byte.
    const std::vector<unsigned char> bytes = memory.Content();
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) { // after the byte-order mark
        text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    const std::string utf8 = PrintableProgramText(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    // A write error that only shows at the flush still ends with 1, even though text may already
    // be out.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
