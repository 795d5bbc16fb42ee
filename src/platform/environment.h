// The process's surroundings: names, folders, variables.
#pragma once

#include "platform/errors.h"
#include "platform/own_folders.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The host name, as the computer's name.
std::u16string ComputerName();
std::u16string UserName();
std::optional<std::u16string> GetEnvironmentVariable(std::u16string_view name);

// Program paths (C:\...) of the folders the program keeps its files in:
// BREVANOLITH_HOME when set, else $XDG_DATA_HOME/brevanolith (data: the
// default log, help) and $XDG_CONFIG_HOME/brevanolith (configuration: the
// settings store). Created on first use.
std::u16string UserDataFolder();
std::u16string UserConfigFolder();
// Makes the folders above when missing and checks that they are this user's
// own, as own_folders.h says: a settings folder another user can change
// would let them plant what the program trusts (its tasks, its settings).
// fails: 5 (the problem names the folder), and the failures of CheckOwnPath
ErrorCode CheckProgramFolders(OwnershipProblem& problem);
// The folder for temporary files ($TMPDIR or /tmp).
std::u16string TempFolder();

// The conventions of the user's locale (the environment's LC_* and LANG), as
// the C library knows them.
struct LocaleConventions {
    std::u16string decimalSeparator;   // never empty
    std::u16string thousandsSeparator; // may be empty
    std::string grouping;              // C library form: "\3", "\3\2", ""
    std::string shortDatePattern;      // strftime patterns
    std::string timePattern;
};
LocaleConventions UserLocaleConventions();

// Whether a display is available to the process (DISPLAY or WAYLAND_DISPLAY).
bool HasDisplay();
// Whether standard input and output are a terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();

} // namespace platform
