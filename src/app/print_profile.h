// "brevanolith --print-profile FILE": a profile as the program writes it, in
// UTF-8 on standard output, for people and scripts that cannot read UTF-16.
#pragma once

#include <string>
#include <vector>

// 0 when the profile was read (a warning goes to standard error), 1 when it
// could not be read, 2 for a wrong call.
int PrintProfileCommand(const std::vector<std::string>& arguments);
