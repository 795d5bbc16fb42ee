// Reading a secret (a password) from the terminal without showing it.
#pragma once

#include "platform/signals.h"

#include <string>

namespace platform {

// As ReadTerminalLine, with the terminal's echo off while the line is typed
// (when standard input is a terminal); the echo comes back afterwards, also
// when an interrupt ends the reading.
TerminalLineResult ReadTerminalSecret(std::u16string& line,
                                      const std::function<bool()>& shouldStop = {});

} // namespace platform
