/*
 * Turns the terminal's echo off around ReadTerminalLine and restores the saved settings whatever
 * the result; without a terminal the line is read as is.
 */
#include "platform/terminal_secret.h"

#include <termios.h>
#include <unistd.h>

namespace platform {

TerminalLineResult ReadTerminalSecret(std::u16string& line,
                                      const std::function<bool()>& shouldStop) {
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the Enter, so later output starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const TerminalLineResult result = ReadTerminalLine(line, shouldStop);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    return result;
}

} // namespace platform
