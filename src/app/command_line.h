// The command line: one start of the program turned into a run request in a
// profile document (what to open or run, in which direction, with which
// options changed for this run only). Nothing on the command line is ever
// written back to a profile file unless the user saves the document.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class bvxBackupProfile;

// How the command line reaches the program's other document types: -o: with
// a file that is not a profile (a log, a registry backup, a task) opens it in
// a window of its own. Without a handler such a file is not opened.
using bvOpenOtherDocument = std::function<void(std::u16string_view path)>;

// Parses the command-line text (the arguments without the program name) into
// the profile. True when no error was recorded; the errors are in the
// profile's error list (severity 2, code 87).
bool parseCommandLine(bvxBackupProfile& profile, std::u16string_view text,
                      const bvOpenOtherDocument& openOtherDocument = {});

// Whether the command line holds -maintenance:unregdde, which takes the
// program's registration with the desktop away instead of running anything.
bool CommandLineAsksToUnregister(std::u16string_view text);

// The process's arguments as one command-line text: each argument that holds
// a blank or a quotation mark (or is empty) is quoted again, so that the
// parser sees what the shell received.
// Values of list options are split at their commas (outside quotation marks),
// and paths relative to the working folder are made absolute.
std::u16string JoinArguments(int argc, char** argv, int first);

// A file named as an argument: a program path (C:\..., \\server\...) as it
// is, anything else as a host path relative to the working folder.
std::u16string ProgramPathOfArgument(const std::string& typed);

// The options of the command line as "-name:", in the order of the table.
std::vector<std::u16string> CommandLineOptionNames();
