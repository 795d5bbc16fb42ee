// The shell's "open" verb: a file handed to the desktop's application for
// its type (xdg-open).
#pragma once

#include "platform/errors.h"

#include <string_view>

namespace platform {

// Starts the desktop's application for the file and returns at once; the
// run never waits for it, and without a display nothing is started.
// fails: 2 (xdg-open is missing), 3, 21 (no display), 87 (an empty path)
ErrorCode OpenWithDesktop(std::u16string_view path);

} // namespace platform
