// Start-up of the program: the double-dash shell commands, then the run or
// the windows that the command line asks for.
#pragma once

int bvMain(int argc, char** argv);
