// Drives and shares: the program's Windows paths on this host.
//
//   C:\a\b                      -> /a/b (drive C: is the host's root folder)
//   D:\x                        -> the folder mapped to D: (settings "Drives" or
//                                  BREVANOLITH_DRIVES="D=/mnt/data;E=/media/usb")
//   \\server\share\x            -> the mount point of that share (CIFS/SMB and
//                                  NFS mounts in the mount table, or the
//                                  settings "Shares")
//   \\?\C:\..., \\?\UNC\s\sh\.. -> the same without the prefix
//
// A component that does not exist as written is looked up once more in its
// folder without regard to case. An exact match always wins, so two names
// that differ only in case stay two files.
#pragma once

#include "platform/errors.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DriveMapping {
    char16_t letter = u'C'; // upper case
    std::string hostRoot;   // absolute host folder, no trailing slash ("/" for C:)
};

struct ShareMapping {
    std::u16string server; // as written in the mount table or settings
    std::u16string share;
    std::string hostRoot;   // where the share is mounted here
    std::string fileSystem; // "cifs", "nfs", ... ("" when it comes from settings)
};

// The mappings from the settings store; they are read by the settings layer
// and handed down here (the environment and C: need nothing).
void SetConfiguredDrives(std::vector<DriveMapping> drives);
void SetConfiguredShares(std::vector<ShareMapping> shares);

// Every drive that exists, C: first, then in letter order. Precedence for a
// letter: BREVANOLITH_DRIVES, then the settings.
std::vector<DriveMapping> ListDrives();
// The letters BREVANOLITH_DRIVES maps (never C:), which the settings cannot
// change.
std::vector<DriveMapping> EnvironmentDriveMappings();
// Every share that can be reached: the mount table, then the settings.
std::vector<ShareMapping> ListShares();

// Program path -> host path.
// fails: 3 (unmapped drive letter), 53 (share not mounted), 161 (only a server,
// or not an absolute path), 123 (malformed, or a name ending in a dot or blank:
// Windows would drop it, and here it would name another file)
ErrorCode ToHostPath(std::u16string_view path, std::string& hostPath);

// Host path -> program path: the drive whose root is the longest prefix of the
// path, else C:. A path below a share mount point becomes its UNC form.
std::u16string FromHostPath(std::string_view hostPath);

// A path typed by a user: "/home/me" becomes "C:\home\me", "//srv/share/x"
// becomes "\\srv\share\x"; anything else is returned unchanged.
std::u16string AcceptTypedPath(std::u16string_view typed);

// FromHostPath and AcceptTypedPath for many paths at one time (the items of
// a profile, of a run's list): the drives and shares are read once, at the
// first host path, and every host path after it is read against the same
// ones.
class ManyHostPaths {
public:
    std::u16string FromHostPath(std::string_view hostPath);
    std::u16string AcceptTypedPath(std::u16string_view typed);

private:
    bool rootsRead_ = false;
    std::vector<DriveMapping> drives_;
    std::vector<ShareMapping> shares_;
};

// One host file name as program text and back. Characters that cannot stand
// in a Windows name (\ : * ? " < > | and the control characters), and a dot
// or blank at the end of the name (which Windows drops), become U+F000 plus
// their code, so that every host name is a valid program name and still maps
// back to the same bytes. A host name that already holds one of those U+F0xx
// characters keeps it as its bytes escaped (U+DC80 + byte), so no two host
// names share a program name.
std::u16string HostNameToText(std::string_view name);
std::string TextToHostName(std::u16string_view name);

// For the other platform modules. MapPath maps without touching the disk
// (same failures as ToHostPath). ResolveCase looks up, without regard to case,
// the components of a host path that do not exist as written; with
// LastComponent::AsWritten the final component is left alone, as a name about
// to be created must be. Returns true when the path changed.
// The share that a network mount stands for: "//srv/share" (cifs, smb3) or
// "srv:/export/dir" (nfs, named by the export's last folder).
struct MountEntry;
bool ShareOfMount(const MountEntry& entry, ShareMapping& share);
// The share of one folder of a GVfs mount ("smb-share:server=nas,share=x");
// hostRoot is left to the caller.
bool ShareOfGvfsFolder(std::string_view name, ShareMapping& share);

enum class LastComponent { LookUp, AsWritten };
// rootLength, when given, receives the length of the drive's or share's root
// in hostPath.
ErrorCode MapPath(std::u16string_view path, std::string& hostPath,
                  std::size_t* rootLength = nullptr);
bool ResolveCase(std::string& hostPath, LastComponent last);

// Runs operation on the host path (it returns 0, or -1 with errno set, as a
// system call does), and once more after ResolveCase when a component does
// not exist as written. Returns 0 or the errno of the last try.
template <typename Operation>
int WithCaseLookup(std::string& hostPath, LastComponent last, Operation operation) {
    if (operation(hostPath) == 0) {
        return 0;
    }
    const int error = errno;
    if ((error == ENOENT || error == ENOTDIR) && ResolveCase(hostPath, last)) {
        return operation(hostPath) == 0 ? 0 : errno;
    }
    return error;
}

} // namespace platform
