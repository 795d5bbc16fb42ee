// The user's preferences that layers below the application read: the paths
// never copied. (Whether times are shown in UTC is the formatting's own
// switch, fs/formatting.h.)
//
// The application's preferences hand their values down here when they are
// loaded and whenever they change; until then the defaults hold (no omitted
// paths). Safe to read from any thread.
#pragma once

#include <string>
#include <vector>

// The user's own omitted paths (path patterns never copied), in the order
// the user entered them. The built-in omissions are not among them.
std::vector<std::u16string> UserOmittedPaths();
void SetUserOmittedPaths(std::vector<std::u16string> paths);
