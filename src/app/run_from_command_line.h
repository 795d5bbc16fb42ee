// Start-up of a run that the command line asks for (-b:, -r:, or a profile
// made of options alone): the command line is parsed into a new profile, the
// run goes to its end in its progress window (windowedRun, given with a
// display) or on the terminal, and the process's exit status tells its
// outcome.
#pragma once

#include "app/application.h"

int RunFromCommandLine(int argc, char** argv, bvWindowedRun windowedRun = nullptr);
