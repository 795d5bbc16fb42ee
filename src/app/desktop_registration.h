// What a start with a display writes for its user so that a desktop offers
// the program for its files: the desktop entry, the MIME types of .bu, .bul
// and .bur, the icons, and the program as their default application. The
// windows write them (src/ui/shell_registration); taking them away again
// needs no window (-maintenance:unregdde).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The user's data folder of the desktop: $XDG_DATA_HOME, else
// ~/.local/share (a host path).
std::string DesktopDataHome();

// The files the program writes there, relative to it, each with the name of
// the resource it is written from.
struct bvDesktopFile {
    const char* path;     // "applications/brevanolith.desktop"
    const char* resource; // "brevanolith.desktop"
};
const std::vector<bvDesktopFile>& DesktopFiles();

// The MIME types of the program's documents.
const std::vector<const char*>& DesktopMimeTypes();

// Removes the files above and the program's default-application entries,
// refreshes the desktop's caches, and says on `out` what it removed.
// Returns the process's exit status: 0, also when nothing was there; 1 when
// something could not be removed or changed (named on `out`).
int UnregisterDesktop(std::FILE* out);
