// The application's settings: sections and entries under the program's own
// key of the current user, as the system's profile functions offer them.
#include "platform/registry/registry.h"

#include <algorithm>

namespace platform {

// Relative to the current user's root; kSettingsCompanyName and kSettingsProductName give the two
// levels below Software.
std::u16string ApplicationSettingsPath() {
    return std::u16string(u"Software\\") + kSettingsCompanyName + u"\\" + kSettingsProductName;
}

namespace {

std::u16string SectionPath(std::u16string_view section) {
    return ApplicationSettingsPath() + u"\\" + std::u16string(section);
}

// An empty section is refused, so the settings key itself is never opened or created here; create
// chooses RegistryKey::Create over RegistryKey::Open.
bool OpenSection(std::u16string_view section, bool create, RegistryKey& key) {
    if (section.empty()) {
        return false;
    }
    return (create ? RegistryKey::Create(RegistryRoot::CurrentUser, SectionPath(section), key)
                   : RegistryKey::Open(RegistryRoot::CurrentUser, SectionPath(section), key)) == 0;
}

} // namespace

int GetProfileInt(std::u16string_view section, std::u16string_view entry, int defaultValue) {
    RegistryKey key;
    if (!OpenSection(section, false, key)) {
        return defaultValue;
    }
    std::uint32_t value = 0;
    // A DWORD is returned as is, so 4294967295 comes back as -1.
    if (key.QueryDword(entry, value) == 0) {
        return static_cast<int>(value);
    }
    std::u16string text;
    // Otherwise a string is parsed: an optional sign, then decimal digits up to the first
    // non-digit, so "12ab" gives 12, while " 7" or "+" give defaultValue.
    if (key.QueryString(entry, text) == 0) {
        std::size_t i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
            negative = text[i++] == u'-';
        }
        if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            long long number = 0;
            for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
                // The magnitude is capped at 0xffffffff and the result wraps to 32 bits: "-5"
                // gives -5 and "99999999999" gives -1.
                number = std::min<long long>(number * 10 + (text[i] - u'0'), 0xffffffffLL);
            }
            return static_cast<int>(static_cast<std::uint32_t>(negative ? -number : number));
        }
    }
    return defaultValue;
}

bool WriteProfileInt(std::u16string_view section, std::u16string_view entry, int value) {
    RegistryKey key;
    // A negative int is stored as its 32-bit two's-complement DWORD, which GetProfileInt turns
    // back into the same int.
    return OpenSection(section, true, key) &&
           key.SetDword(entry, static_cast<std::uint32_t>(value)) == 0;
}

std::u16string GetProfileString(std::u16string_view section, std::u16string_view entry,
                                std::u16string_view defaultValue) {
    RegistryKey key;
    std::u16string value;
    if (OpenSection(section, false, key) && key.QueryString(entry, value) == 0) {
        return value;
    }
    return std::u16string(defaultValue);
}

bool WriteProfileString(std::u16string_view section, std::u16string_view entry,
                        std::u16string_view value) {
    RegistryKey key;
    return OpenSection(section, true, key) && key.SetString(entry, value) == 0;
}

bool GetProfileBinary(std::u16string_view section, std::u16string_view entry,
                      std::vector<std::uint8_t>& value) {
    RegistryKey key;
    // Cleared first, so a failed read leaves an empty vector.
    value.clear();
    return OpenSection(section, false, key) && key.QueryBinary(entry, value) == 0;
}

bool WriteProfileBinary(std::u16string_view section, std::u16string_view entry,
                        const std::vector<std::uint8_t>& value) {
    RegistryKey key;
    return OpenSection(section, true, key) && key.SetBinary(entry, value) == 0;
}

bool DeleteProfileEntry(std::u16string_view section, std::u16string_view entry) {
    RegistryKey key;
    return OpenSection(section, false, key) && key.DeleteValue(entry) == 0;
}

bool DeleteProfileSection(std::u16string_view section) {
    RegistryKey key;
    // The section is deleted with its whole subtree from the settings key, which is opened here,
    // never created.
    if (section.empty() ||
        RegistryKey::Open(RegistryRoot::CurrentUser, ApplicationSettingsPath(), key) != 0) {
        return false;
    }
    return key.DeleteTree(section) == 0;
}

bool DeleteAllProfileSections() {
    RegistryKey key;
    if (RegistryKey::Open(RegistryRoot::CurrentUser, ApplicationSettingsPath(), key) != 0) {
        return true; // nothing stored yet
    }
    std::vector<std::u16string> names;
    if (key.SubKeyNames(names) != 0) {
        return false;
    }
    // Keeps deleting after a failure so one bad section does not stop the rest; the result is
    // false if any deletion failed.
    bool ok = true;
    for (const std::u16string& name : names) {
        ok = key.DeleteTree(name) == 0 && ok;
    }
    return ok;
}

bool ProfileSectionExists(std::u16string_view section) {
    RegistryKey key;
    return OpenSection(section, false, key);
}

std::vector<std::u16string> ProfileSectionNames() {
    RegistryKey key;
    std::vector<std::u16string> names;
    // An absent settings key gives an empty list.
    if (RegistryKey::Open(RegistryRoot::CurrentUser, ApplicationSettingsPath(), key) == 0) {
        key.SubKeyNames(names);
    }
    return names;
}

std::vector<std::u16string> ProfileEntryNames(std::u16string_view section) {
    RegistryKey key;
    std::vector<std::u16string> names;
    if (OpenSection(section, false, key)) {
        key.ValueNames(names);
    }
    return names;
}

} // namespace platform
