// Start-up of a run that the command line asks for (-b:, -r:, or a profile
// made of options alone): the command line is parsed into a new profile, the
// run goes to its end on the terminal, and the process's exit status tells
// its outcome.
#pragma once

int RunFromCommandLine(int argc, char** argv);
