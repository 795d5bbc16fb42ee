// A small file system for one test: a FAT image through FUSE (fusefat), a
// btrfs image on a loop device, or a tmpfs. Where the machine refuses (no
// root, no /dev/fuse, no loop devices, a tool missing) Mount() says why and
// the test skips.
#pragma once

#include "support/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

enum class ScratchFileSystem { FatThroughFuse, Btrfs, Tmpfs };

class ScratchMount {
public:
    ScratchMount() = default;
    ~ScratchMount() {
        if (mounted_) {
            if (kind_ == ScratchFileSystem::FatThroughFuse) {
                Run("fusermount3 -u '" + MountPoint() + "' 2>/dev/null || fusermount -u '" +
                    MountPoint() + "' 2>/dev/null || umount -l '" + MountPoint() + "'");
            } else {
                ::umount2(MountPoint().c_str(), MNT_DETACH);
            }
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // An empty text on success, else why the file system cannot be had here.
    std::string Mount(ScratchFileSystem kind) {
        kind_ = kind;
        if (::geteuid() != 0) {
            return "mounting needs root";
        }
        std::filesystem::create_directory(MountPoint());
        const std::string image = folder_.Host("image");
        switch (kind) {
        case ScratchFileSystem::FatThroughFuse:
            if (::access("/dev/fuse", R_OK | W_OK) != 0) {
                return "no /dev/fuse";
            }
            if (!Run("mkfs.vfat -C '" + image + "' 16384 >/dev/null 2>&1")) {
                return "mkfs.vfat (dosfstools) is missing or failed";
            }
            if (!Run("fusefat -o rw+ '" + image + "' '" + MountPoint() + "' >/dev/null 2>&1")) {
                return "fusefat is missing or refused to mount";
            }
            break;
        case ScratchFileSystem::Btrfs:
            if (::access("/dev/loop-control", R_OK | W_OK) != 0) {
                return "no loop devices";
            }
            if (!Run("truncate -s 160M '" + image + "' && mkfs.btrfs -q -f '" + image +
                     "' >/dev/null 2>&1")) {
                return "mkfs.btrfs (btrfs-progs) is missing or failed";
            }
            if (!Run("mount -o loop '" + image + "' '" + MountPoint() + "' >/dev/null 2>&1")) {
                return "the kernel refused to mount a btrfs loop image";
            }
            break;
        case ScratchFileSystem::Tmpfs:
            if (::mount("bvtest", MountPoint().c_str(), "tmpfs", 0, "size=8m") != 0) {
                return "the kernel refused to mount a tmpfs";
            }
            break;
        }
        mounted_ = true;
        return {};
    }

    const std::string MountPoint() const { return folder_.Host("mnt"); }
    std::string Host(const std::string& name) const { return MountPoint() + "/" + name; }
    std::u16string Path() const { return platform::FromHostPath(MountPoint()); }
    std::u16string Path(std::u16string_view name) const {
        return Path() + u"\\" + std::u16string(name);
    }

private:
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

    ScratchFolder folder_;
    ScratchFileSystem kind_ = ScratchFileSystem::Tmpfs;
    bool mounted_ = false;
};

} // namespace testsupport
