// This computer's Windows information in the machine's registry.
#include "platform/drives.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// A value of os-release: shell-quoted with '"' or '\'', or bare.
std::string OsReleaseValue(std::string_view raw) {
    std::string value;
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) {
        return std::string(raw);
    }
    const char quote = raw.front();
    for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) {
            ++i;
        }
        value += raw[i];
    }
    return value;
}

} // namespace

std::u16string ProductNameFromOsRelease(std::string_view text) {
    std::string pretty;
    std::string name;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("PRETTY_NAME=")) {
            pretty = OsReleaseValue(std::string_view(line).substr(12));
        } else if (line.starts_with("NAME=")) {
            name = OsReleaseValue(std::string_view(line).substr(5));
        }
    }
    const std::string& chosen = !pretty.empty() ? pretty : name;
    return chosen.empty() ? u"Linux" : HostToText(chosen);
}

std::u16string CurrentUserKeyName() {
    return AsciiToText("S-1-22-1-" + std::to_string(::geteuid()));
}

ErrorCode WriteWindowsInformation() {
    RegistryKey key;
    if (ErrorCode code = RegistryKey::Create(RegistryRoot::LocalMachine, kWindowsVersionKey, key);
        code != 0) {
        return code;
    }
    // The folder is written again whenever it moved: a store restored from
    // another computer, or a settings folder copied elsewhere, must not send
    // the saved hives into a folder that is not this one.
    const std::u16string folder = FromHostPath(RegistryFolder());
    std::u16string existing;
    if (key.QueryString(u"SystemRoot", existing) != 0 || existing != folder) {
        if (ErrorCode code = key.SetString(u"SystemRoot", folder); code != 0) {
            return code;
        }
    }
    if (key.QueryString(u"ProductName", existing) != 0) {
        std::ifstream file("/etc/os-release");
        if (!file) {
            file.open("/usr/lib/os-release");
        }
        std::stringstream text;
        text << file.rdbuf();
        if (ErrorCode code = key.SetString(u"ProductName", ProductNameFromOsRelease(text.str()));
            code != 0) {
            return code;
        }
    }
    return kErrorSuccess;
}

} // namespace platform
