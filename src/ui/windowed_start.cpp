/*
 * Returns the desktop entry points this build uses for windowed starts and runs.
 */
#include "app/application.h"
#include "ui/desktop_app.h"
#include "ui/progress_window.h"

bvWindowedStart WindowedStartOfThisBuild() {
    return &WindowedStart;
}

bvWindowedRun WindowedRunOfThisBuild() {
    return &RunCommandLineInWindow;
}
