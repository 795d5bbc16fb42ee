/*
 * Keeps a profile's settings as the saved defaults in one profile string and reads them back
 * through the ordinary profile text reader. Saving writes the profile text into a memory file and
 * packs its little-endian UTF-16 bytes into the string, dropping tabs and newlines. Loading
 * unpacks the string to bytes again and scans them as a file named Default.
 */
#include "fs/file_io.h"
#include "fs/text_file.h"
#include "platform/registry/registry.h"
#include "profile/backup_profile.h"

#include <algorithm>

namespace {

// Reading saved defaults may, on a reader error, fall back to the saved
// defaults again; the second time the built-in ones are used.
thread_local int loadingSavedDefaults = 0;

} // namespace

int bvxBackupProfile::saveAsDefaults() {
    bvxBackupProfile settings;
    settings.copySettingsFrom(*this);
    bvxMemoryFile memory;
    bvxFileWriter writer(&memory);
    if (writer.Open(u"TempFile", bvxFile::CreateOrTruncate) != 0 ||
        settings.writeProfileText(writer).result != kProfileOk) {
        return kProfileFailed;
    }
    const std::vector<unsigned char> bytes = memory.Content();
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // An odd last byte is ignored, since only whole pairs form a character.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c != u'\t' && c != u'\n') {
            text += c;
        }
    }
    return platform::WriteProfileString(kProfileDefaultsSection, kProfileDefaultsEntry, text)
               ? kProfileOk
               : kProfileFailed;
}

int bvxBackupProfile::loadSavedDefaults() {
    // The reader clears isNew, so it is restored on each way out, and loading defaults never
    // changes it.
    const bool wasNew = isNew;
    // Inside a nested load the stored text is ignored, so a reader failure there ends in the
    // built-in defaults instead of recursing.
    const std::u16string text =
        loadingSavedDefaults > 0
            ? std::u16string()
            : platform::GetProfileString(kProfileDefaultsSection, kProfileDefaultsEntry);
    if (text.empty()) {
        applyBuiltInDefaults();
        isNew = wasNew;
        return kProfileOk;
    }
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    bvxMemoryFile memory;
    memory.SetContent(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    bvxFileScanner scanner(&memory);
    ++loadingSavedDefaults;
    int result = kProfileFailed;
    if (scanner.Open(u"Default") == 0) {
        result = readProfileText(scanner, u"Default").result;
    }
    --loadingSavedDefaults;
    // Defaults an older or newer program wrote are not half-applied.
    if (result != kProfileOk) {
        applyBuiltInDefaults();
    }
    isNew = wasNew;
    return result;
}
