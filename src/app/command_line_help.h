// What the program tells a user who asks how to call it.
#pragma once

#include <cstdio>

// Every command-line option with its values and meaning, grouped, with
// examples and the exit statuses. The terminal commands (--print-log, ...)
// are listed by the caller between the options and the examples.
void PrintCommandLineOptions(std::FILE* out);
void PrintCommandLineExamples(std::FILE* out);
// What --schedule takes and how the tasks run.
void PrintScheduleHelp(std::FILE* out);

// A few lines for a user who gave no run request, pointing at --help.
void PrintShortUsage(std::FILE* out);
