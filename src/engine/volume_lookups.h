// What a run asks about the volumes its items' paths lie on, each folder
// asked once.
//
// A plain file, and a name that does not exist yet, lie on the volume of the
// folder that holds them: a list of many files in one folder asks about that
// folder alone, once for the whole run. A folder or a link is asked about
// itself, since anything may be mounted on it or lie behind it. Nothing here
// changes what the answers are, only how often the disk is asked.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

class bvxFileUtilities;

class bvxVolumeLookups {
public:
    // VolumeRootForPath of the path.
    std::u16string RootOf(std::u16string_view path);
    // The file-system type of the path's volume (0 when it cannot be read).
    int FileSystemTypeOf(std::u16string_view path, bvxFileUtilities& utilities);

private:
    // The path whose answers the path shares.
    std::u16string AskedPath(std::u16string_view path);

    // Per path asked about: whether its folder answers for it.
    std::unordered_map<std::u16string, bool> byFolder_;
    std::unordered_map<std::u16string, std::u16string> roots_;
    std::unordered_map<std::u16string, int> types_;
};
