// The network as Windows' provider functions would show it: workgroups,
// computers and their shares, listed over SMB (libsmbclient), DNS-SD (Avahi,
// when it runs) and the shares mounted here; and connections to shares that
// are not mounted, mounted in user space for this process.
//
// Credentials live only in memory: the typed password reaches the mount
// helper through a private file that exists while the helper reads it, and
// every copy held here is wiped when it is no longer needed. Nothing here
// asks the user: a caller that gets 5 or 1326 asks and calls again.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A user name and password; the password is wiped on destruction.
struct NetCredentials {
    std::u16string userName;
    std::u16string password;

    NetCredentials() = default;
    NetCredentials(const NetCredentials&) = delete;
    NetCredentials& operator=(const NetCredentials&) = delete;
    ~NetCredentials() { Wipe(); }
    void Wipe();
};

// Overwrites the characters before the string is emptied, so the freed
// memory keeps no copy.
void WipeText(std::u16string& text);
void WipeBytes(std::string& bytes);

// Share types as Windows' level-2 share information reports them.
inline constexpr std::uint32_t kShareTypeDisk = 0;
inline constexpr std::uint32_t kShareTypePrintQueue = 1;
inline constexpr std::uint32_t kShareTypeDevice = 2;
inline constexpr std::uint32_t kShareTypeIpc = 3;
inline constexpr std::uint32_t kShareTypeSpecial = 0x80000000; // name ending in "$"

struct NetShare {
    std::u16string name;
    std::uint32_t type = kShareTypeDisk;
    std::u16string comment;
};

// The workgroup of the Samba client configuration (~/.smb/smb.conf, else the
// system's smb.conf), "WORKGROUP" when none is set.
std::u16string LocalWorkgroup();

// The shares of a computer, hidden ones included, in the server's order. The
// computer's session credentials are used when there are any (see
// ConnectComputer), else a guest session is tried.
// fails: 5 (access denied), 1326 (logon failure), 53 (computer not reached)
ErrorCode EnumerateShares(std::u16string_view computer, std::vector<NetShare>& shares);

// The workgroups and domains of the SMB browse list; none is no failure.
ErrorCode EnumerateWorkgroups(std::vector<std::u16string>& groups);

// The computers of a workgroup: its browse list, the DNS-SD announcements
// (for the local workgroup), and the computers of shares mounted here.
// fails: 53 (none at all)
ErrorCode EnumerateComputers(std::u16string_view group, std::vector<std::u16string>& computers);

// The computer names in the parsable output of "avahi-browse -p -t -r".
std::vector<std::u16string> ParseDnsSdComputers(std::string_view output);

// Opens a session with the computer (its share list must be readable) and
// keeps the credentials, in memory, for the computer's later listings.
// credentials may be null: the session ones, else a guest session.
// fails: 5, 1326, 53
ErrorCode ConnectComputer(std::u16string_view computer, const NetCredentials* credentials);

// Makes \\computer\share usable as a path: nothing when it is mounted
// already, else a user-space mount for this process, removed at exit.
// fails: 5 (access denied), 1326 (logon failure), 67 (no such share),
// 53 (computer not reached), 50 (no user-space mount possible here),
// 82 (no private folder for the mount: ShareMountFolderProblem says why)
ErrorCode ConnectShare(std::u16string_view computer, std::u16string_view share,
                       const NetCredentials* credentials);

// Why the last ConnectShare of this thread failed with 82: one sentence
// naming the folder at fault and what is wrong with it.
std::u16string ShareMountFolderProblem();

// Whether shares can be mounted here: the private folder of this user's
// mounts exists or is made now, and no other user made it or can change it.
// fails: 82 (problem says what is wrong with which folder)
ErrorCode CheckShareMountFolder(std::u16string& problem);

// The shares this process mounted, for the share mapping of paths.
struct ConnectedShare {
    std::u16string computer;
    std::u16string share;
    std::string hostRoot;
    std::string mountPoint; // the helper's mount, above hostRoot
};
std::vector<ConnectedShare> ConnectedShares();

// Whether a program path lies on a share this process mounted itself: its
// host path is a folder of ours, which no text a person reads should name.
bool IsOnConnectedShare(std::u16string_view path);

// The space of a share this process mounted, as its server tells it (the
// user-space helper reports none of its own), for a host path inside it.
// fails: 2 (no share of ours), 5, 53
ErrorCode SpaceOfConnectedShare(const std::string& hostPath, std::uint64_t& availableToCaller,
                                std::uint64_t& totalBytes, std::uint64_t& totalFreeBytes);

// Unmounts every share this process mounted and forgets every session. Runs
// by itself at exit; callable earlier (tests).
void DisconnectAllShares();

// Removes the mounts and leftovers of runs that were killed before they
// could unmount. Called once at start-up.
void CleanStaleShareMounts();

// The private folder that holds this user's network mounts (the user's
// private runtime folder, made on demand); empty when there is none the user
// can trust.
std::string NetworkRuntimeFolder();

} // namespace platform
