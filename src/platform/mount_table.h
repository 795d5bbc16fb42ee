// The host's mount table (/proc/self/mountinfo), for the platform modules.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct MountEntry {
    int id = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;       // the folder of the file system that is mounted
    std::string mountPoint; // where it is mounted here
    std::string fileSystem; // "ext4", "fuse.fusefat", "cifs", ...
    std::string source;     // "/dev/sda1", "//srv/share", "srv:/export"
    std::string mountOptions;
    std::string superOptions;
};

// Parses the text of /proc/self/mountinfo.
std::vector<MountEntry> ParseMountTable(const std::string& text);

// The table as the kernel has it now. Re-reading is skipped while the kernel
// reports no change, so callers may ask often.
std::shared_ptr<const std::vector<MountEntry>> CurrentMountTable();

// The entry of the mount with this id (statx's mount id), or the entry whose
// mount point is the longest prefix of hostPath when the id is unknown.
const MountEntry* FindMount(const std::vector<MountEntry>& table, int mountId,
                            const std::string& hostPath);

// Whether prefix is hostPath itself or one of the folders above it.
bool IsHostPathPrefix(const std::string& prefix, const std::string& hostPath);

} // namespace platform
