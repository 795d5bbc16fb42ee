// Starting another program with an argument vector, never through a shell.
#pragma once

#include "platform/errors.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProgramOutcome {
    int exitStatus = -1; // 128 + the signal when a signal ended it
    std::string out;
    std::string err;
};

// Runs the program (looked up in PATH when it has no "/") with the host
// arguments (argv[0] included), feeding it input and collecting its output.
// fails: 2 (no such program), 5
ErrorCode RunProgram(const std::vector<std::string>& argv, std::string_view input,
                     ProgramOutcome& outcome);

} // namespace platform
