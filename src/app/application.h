// Start-up of the program: the double-dash shell commands, then the run or
// the windows that the command line asks for.
#pragma once

// The start of the windows: called with the process's arguments when a
// display is there and the command line asks for no run (a bare start, -o:).
// Builds without windows hand in none.
using bvWindowedStart = int (*)(int argc, char** argv);

// The windowed start this build has (src/ui, or none without the windows).
bvWindowedStart WindowedStartOfThisBuild();

class bvxBackupProfile;
// A run of the command line in its progress window: called with a display
// and a run whose face is a window (UIMode Standard or Minimized). Returns the
// process's exit status, the same the run would give on the terminal.
using bvWindowedRun = int (*)(int argc, char** argv, const bvxBackupProfile& profile);
bvWindowedRun WindowedRunOfThisBuild();

// A start without a display, or one that asks for a run, never reaches the
// windowed start: it creates no window-system object at all.
int bvMain(int argc, char** argv, bvWindowedStart windowed = nullptr,
           bvWindowedRun windowedRun = nullptr);

// Whether the command line asks for a run (or another answer on the
// terminal, such as --save-profile) rather than for a window.
bool CommandLineAsksForRun(int argc, char** argv);
