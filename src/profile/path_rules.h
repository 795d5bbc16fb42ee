// The path checks the profile reader and the command line apply to the paths
// they accept, in one place.
#pragma once

#include <string>
#include <string_view>

// A path as the command line accepts it (wildcards end the checked part).
bool IsAcceptablePath(std::u16string_view path);
// An absolute path as a profile keeps it for targets, items and the log.
bool IsAcceptableAbsolutePath(std::u16string_view path);
// The normal form of a profile item's path; false when it is not a path.
bool NormalizeItemPath(std::u16string_view path, std::u16string& normal);
// A UNC path that names only a server (\\server).
bool IsServerOnlyPath(std::u16string_view path);
