// The user's preferences that layers below the application read: the paths
// never copied and whether file times are shown in local time.
//
// The application's preferences hand their values down here when they are
// loaded and whenever they change; until then the defaults hold (no omitted
// paths, local time). Safe to read from any thread.
#pragma once

#include <string>
#include <vector>

// The user's own omitted paths (path patterns never copied), in the order
// the user entered them. The built-in omissions are not among them.
std::vector<std::u16string> UserOmittedPaths();
void SetUserOmittedPaths(std::vector<std::u16string> paths);

// On: file times are shown in local time; off: in UTC.
bool ShowLocalFileTimes();
void SetShowLocalFileTimes(bool local);
