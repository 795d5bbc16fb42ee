// Interrupts (Ctrl+C, a polite kill, a closed terminal) as events a run can
// react to, and the terminal as a place to ask the user something.
//
// While an InterruptCatcher lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT no
// longer end the process: each one is counted and wakes whoever waits in
// WaitForInterrupt or ReadTerminalLine, so that the run can stop in order and
// write its end entries. Nothing here knows about runs.
#pragma once

#include "platform/errors.h"
#include "platform/unique_descriptor.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class InterruptCatcher {
public:
    // Catches the interrupts until destroyed; the handlers in place before
    // come back then. Only one catcher may live at a time.
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // 0 when the signals are caught; fails: 8 (no pipe), 87 (a second catcher)
    ErrorCode Status() const { return status_; }

private:
    ErrorCode status_ = 0;
    // The self-pipe the handler writes to.
    UniqueDescriptor pipeRead_;
    UniqueDescriptor pipeWrite_;
};

// How many interrupts the process has received while a catcher was in
// place. Safe from any thread.
std::uint32_t InterruptCount();

// What an interrupt was.
enum class InterruptKind {
    None,
    Interrupt, // SIGINT: Ctrl+C
    Terminate, // SIGTERM: a request to end, as a shutdown or kill sends
    HangUp,    // SIGHUP: the terminal or the connection was closed
    Quit,      // SIGQUIT: Ctrl+\ on a terminal
};
// The last interrupt received, None before the first. Safe from any thread.
InterruptKind LastInterruptKind();

// Waits until an interrupt arrives or the time has passed; true when the
// interrupt count is above `seen` on return.
bool WaitForInterrupt(std::uint32_t seen, std::uint32_t milliseconds);

enum class TerminalLineResult {
    Line,        // a line was read (without its line end)
    EndOfInput,  // standard input is closed
    Interrupted, // `shouldStop` said so, or an interrupt arrived, before a line came;
                 // a terminal that hung up counts as a hang-up interrupt
    Failed,      // standard input cannot be read
};

// Reads one line from standard input, UTF-8 as text. Gives up as soon as
// an interrupt arrives or `shouldStop` (asked a few times a second) is true.
TerminalLineResult ReadTerminalLine(std::u16string& line,
                                    const std::function<bool()>& shouldStop = {});

// The width of the terminal on standard output in columns, 0 when standard
// output is not a terminal.
int TerminalColumns();

// Whether standard error is a terminal.
bool StderrIsTerminal();

} // namespace platform
