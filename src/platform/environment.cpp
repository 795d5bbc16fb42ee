/*
 * Finds the process's names, variables, locale and program folders on the host. Each program
 * folder comes from BREVANOLITH_HOME, or else from an XDG variable with a fallback below the home
 * folder. It is created as a chain of mkdir calls and returned as a program path through
 * FromHostPath. CheckProgramFolders repeats that lookup, adds the registry folder, and passes each
 * folder as an absolute path to CheckOwnPath, stopping at the first failure. Locale items come
 * from a locale built from the environment, with fixed fallbacks for items the C library leaves
 * empty.
 */
#include "platform/environment.h"

#include "platform/drives.h"
#include "platform/own_folders.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Unset and set-but-empty both give an empty string, so callers treat the two alike.
std::string HostEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// HOME first, then the effective user's password entry; /tmp when neither gives a folder, so no
// path is ever built on an empty home.
std::string HomeFolder() {
    std::string home = HostEnvironment("HOME");
    if (home.empty()) {
        if (const passwd* entry = ::getpwuid(::geteuid())) {
            home = entry->pw_dir;
        }
    }
    return home.empty() ? "/tmp" : home;
}

// mkdir -p; failures show later, when the folder is used.
void CreateFolders(const std::string& hostPath) {
    // Each pass makes one longer prefix: for "/a/b/c" it tries "/a", then "/a/b", then "/a/b/c"
    // once find returns npos and substr takes the whole string. The search starts at 1 so the
    // leading slash never yields an empty prefix.
    for (std::size_t slash = hostPath.find('/', 1);; slash = hostPath.find('/', slash + 1)) {
        const std::string part = hostPath.substr(0, slash);
        // EEXIST means the prefix is already there; any other failure ends the chain, since
        // nothing below it can be made.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return;
        }
        if (slash == std::string::npos) {
            return;
        }
    }
}

std::string ProgramHostFolder(const char* xdgVariable, const char* fallbackBelowHome) {
    // BREVANOLITH_HOME stands for the whole folder, so with it set the data and configuration
    // folders are one folder.
    std::string folder = HostEnvironment("BREVANOLITH_HOME");
    if (folder.empty()) {
        std::string base = HostEnvironment(xdgVariable);
        // A relative XDG value is ignored, as the base-directory rules ask; for example "/home/me"
        // + "/.config" + "/brevanolith".
        if (base.empty() || base[0] != '/') {
            base = HomeFolder() + fallbackBelowHome;
        }
        folder = base + "/brevanolith";
    }
    CreateFolders(folder);
    return folder;
}

std::u16string ProgramFolder(const char* xdgVariable, const char* fallbackBelowHome) {
    return FromHostPath(ProgramHostFolder(xdgVariable, fallbackBelowHome));
}

// A relative BREVANOLITH_HOME is joined to the working folder; if getcwd fails, the path stays
// relative.
std::string AbsoluteHostPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char folder[4096];
    if (::getcwd(folder, sizeof folder) == nullptr) {
        return path;
    }
    return std::string(folder) + "/" + path;
}

} // namespace

std::u16string ComputerName() {
    char name[256] = {};
    // One byte is held back so the name stays terminated even when cut off; an empty name also
    // gives localhost.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return u"localhost";
    }
    return HostToText(name);
}

std::u16string UserName() {
    if (const passwd* entry = ::getpwuid(::geteuid())) {
        return HostToText(entry->pw_name);
    }
    return HostToText(HostEnvironment("USER"));
}

std::optional<std::u16string> GetEnvironmentVariable(std::u16string_view name) {
    // Unlike HostEnvironment, this separates unset (nullopt) from set but empty (an empty string).
    const std::string hostName = TextToHost(name);
    const char* value = std::getenv(hostName.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return HostToText(value);
}

std::u16string UserDataFolder() {
    return ProgramFolder("XDG_DATA_HOME", "/.local/share");
}

std::u16string UserConfigFolder() {
    return ProgramFolder("XDG_CONFIG_HOME", "/.config");
}

ErrorCode CheckProgramFolders(OwnershipProblem& problem) {
    // Each folder is created before its check, so a missing folder is checked after it exists.
    const std::string folders[] = {ProgramHostFolder("XDG_CONFIG_HOME", "/.config"),
                                   ProgramHostFolder("XDG_DATA_HOME", "/.local/share"),
                                   RegistryFolder()};
    for (const std::string& folder : folders) {
        CreateFolders(folder);
        if (const ErrorCode error =
                CheckOwnPath(AbsoluteHostPath(folder), OwnPathRule::UserFolder, problem)) {
            return error;
        }
    }
    return kErrorSuccess;
}

std::u16string TempFolder() {
    std::string folder = HostEnvironment("TMPDIR");
    if (folder.empty() || folder[0] != '/') {
        folder = "/tmp";
    }
    return FromHostPath(folder);
}

LocaleConventions UserLocaleConventions() {
    LocaleConventions conventions;
    // An empty name takes the locale from LC_ALL, LC_* and LANG. If that fails, the C locale is
    // tried; if both fail, every item takes its fallback.
    locale_t locale = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }
    auto item = [locale](nl_item name, const char* fallback) {
        const char* value =
            locale != static_cast<locale_t>(0) ? ::nl_langinfo_l(name, locale) : nullptr;
        // An empty answer also counts as missing, which keeps decimalSeparator non-empty.
        return std::string(value != nullptr && *value ? value : fallback);
    };
    conventions.decimalSeparator = Utf8ToText(item(RADIXCHAR, "."));
    conventions.thousandsSeparator = Utf8ToText(item(THOUSEP, ""));
    conventions.grouping = item(GROUPING, "");
    conventions.shortDatePattern = item(D_FMT, "%m/%d/%y");
    conventions.timePattern = item(T_FMT, "%H:%M:%S");
    if (locale != static_cast<locale_t>(0)) {
        ::freelocale(locale);
    }
    return conventions;
}

bool HasDisplay() {
    return !HostEnvironment("DISPLAY").empty() || !HostEnvironment("WAYLAND_DISPLAY").empty();
}

bool StdinIsTerminal() {
    // isatty answers 1 only for a terminal, so any error counts as no terminal.
    return ::isatty(0) == 1;
}

bool StdoutIsTerminal() {
    return ::isatty(1) == 1;
}

} // namespace platform
