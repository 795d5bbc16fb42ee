// "brevanolith --versions PATH": the copies a backup keeps of a file, or of
// every file below a folder: its earlier versions in the versions folder,
// oldest first, and its current copy, one tab-separated UTF-8 line each.
#pragma once

#include <string>
#include <vector>

// 0 when something is listed, 1 when the backup keeps no earlier version of
// the path, 2 for a wrong call.
int PrintVersionsCommand(const std::vector<std::string>& arguments);
