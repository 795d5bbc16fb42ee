// The folders the program keeps its own files in (settings, tasks, the
// scheduler's log, sockets, locks, mount points), and the profiles a task
// runs: places no other user may change.
//
// A backup program usually runs as root among other users. A folder another
// user owns or may write to lets that user rename what the program keeps
// there and put something of their own in its place: a task that runs their
// command, a socket that receives root's requests, a lock that is never
// taken. So before the program trusts such a place, every entry on the way
// to it (links followed as the system follows them) must belong to this user
// or root and be writable by nobody else (a sticky folder such as /tmp may
// be, since there nobody can rename what is not theirs). This module never
// repairs anything it finds wrong; it says what and where.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What makes a path unfit, and the entry on the way that is at fault.
struct OwnershipProblem {
    enum class Kind {
        None,
        OtherOwner,       // the entry belongs to another user
        WritableByOthers, // users other than its owner may change the entry
        NotPrivate,       // a private folder that others may enter or read
        NotAFolder,
        NotAFile,
        Unusable, // the entry cannot be looked at or made (error says why)
    };
    Kind kind = Kind::None;
    std::string path; // host path of the entry at fault
    std::uint32_t owner = 0;
    std::uint32_t mode = 0; // its permission bits
    ErrorCode error = 0;    // Unusable: why
};

// One sentence naming the entry and what is wrong with it.
std::u16string OwnershipProblemText(const OwnershipProblem& problem);

// What the last entry of the path must be.
enum class OwnPathRule {
    // A folder of this user, writable by nobody else: the settings folder,
    // the tasks folder.
    UserFolder,
    // A folder of this user that nobody else may even enter (mode 0700).
    PrivateFolder,
    // A regular file of this user or root, writable by nobody else: a
    // profile that a task of this user runs.
    TrustedFile,
};

// Checks every entry on the way to hostPath (an absolute host path) and the
// entry itself. Group write counts as nobody else's only where the group is
// the owner's own (its primary group, with no other member) and no access
// list gives the write to anyone else.
// fails: 2, 3 (missing), 5 (the problem says what), 1921 (too many links)
ErrorCode CheckOwnPath(std::string_view hostPath, OwnPathRule rule, OwnershipProblem& problem);

// The same for a program path (C:\..., \\server\share\...), found as the
// program opens it: without regard to case where it is not there as written.
// fails: those of CheckOwnPath, and of mapping the path (3, 53, 123, 161)
ErrorCode CheckOwnProgramPath(std::u16string_view path, OwnPathRule rule,
                              OwnershipProblem& problem);

// The user's private runtime folder, for the files that other processes of
// the same user must find by name (the single-instance socket, the crontab
// lock) and the parent of private folders made with mkdtemp (share mounts):
// "brevanolith" in XDG_RUNTIME_DIR when that is this user's own private
// folder, otherwise "brevanolith-UID" in the temporary folder ($TMPDIR or
// /tmp). Made (mode 0700) when missing; never used when another user made
// it first or can change it: then the problem says what is wrong with which
// folder.
// fails: 5 (the problem says what), and the failures of making a folder
ErrorCode PrivateRuntimeFolder(std::string& hostFolder, OwnershipProblem& problem);

} // namespace platform
