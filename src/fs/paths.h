// Path forms: the long-name prefix, volume roots, the syntax check and
// normal form, unique names, UNC names of computers and local shares.
#pragma once

#include "platform/drives.h"
#include "platform/errors.h"

#include <string>
#include <string_view>
#include <vector>

// The length from which a path needs the "\\?\" form.
inline constexpr std::size_t kLongPathThreshold = 248;

// path unchanged when shorter than 248 characters or already "\\?\...";
// otherwise "\\?\UNC\server\..." or "\\?\C:\...", built in scratch.
std::u16string_view LongPathName(std::u16string_view path, std::u16string& scratch);
const char16_t* LongPathName(const char16_t* path, std::u16string& scratch);

// "\\server\share\" for a UNC path, "C:\" for any other.
std::u16string VolumeRootOf(std::u16string_view path);

// The length of a path's volume part, which the host names without regard to
// case: "C:" of a drive path, "\\server\share" of a UNC path (either after
// "\\?\"); 0 for a path without one.
std::size_t VolumePartLength(std::u16string_view path);
// Paths as the host tells them apart: the volume part without regard to
// case, every name below it exactly, so that "Doc" and "doc" stay two
// folders.
bool SameHostPath(std::u16string_view a, std::u16string_view b);
// A key that is equal for exactly the paths SameHostPath calls the same.
std::u16string HostPathKey(std::u16string_view path);

// "\\name", the local computer's name when name is empty.
std::u16string ComputerUncName(std::u16string_view computerName = {});

// "FILESERVER" becomes "Fileserver".
void CapitalizeName(std::u16string& text);

// Tries "name[N].ext" for N from number (1 when below 1) to 1000 and stops at
// the first name that does not exist: number gets N and the result is true.
bool UniqueFileName(std::u16string_view basePath, int& number, std::u16string* found = nullptr);

struct bvLocalShare {
    std::u16string name;
    std::u16string folder; // program path
};
// The disk shares of a Samba configuration ("[name]" sections with a "path").
std::vector<bvLocalShare> ParseSambaShares(std::string_view configuration);
// The shares of this computer (/etc/samba/smb.conf when there is one).
std::vector<bvLocalShare> LocalShares();

// The UNC form of a local path: a path on a network drive or share mount as
// its share, a path inside a local share as "\\computer\share\rest"; any
// other path unchanged. hostPaths: where many paths are asked about at one
// time, the drives and shares they are all read against.
std::u16string UniversalNameOf(std::u16string_view localPath);
std::u16string UniversalNameOf(std::u16string_view localPath,
                               const std::vector<bvLocalShare>& localShares,
                               platform::ManyHostPaths* hostPaths = nullptr);

// Mode bits of NormalizePath and IsValidPath.
inline constexpr int kPathMustBeAbsolute = 2;
inline constexpr int kPathSingleName = 4;
inline constexpr int kPathWithoutPrefix = 8;

// The syntax check and normal form: the number of characters read, or -1
// (and an empty normal form) when the text is not a valid path. Every
// component keeps its case, since host names are case-sensitive.
int NormalizePath(std::u16string_view text, int mode, std::u16string& normal);
bool IsValidPath(std::u16string_view text, int mode = 0);

// True for a drive-letter path on a removable or CD/DVD drive.
bool IsRemovableDrive(std::u16string_view path);

// "*BootDrive*\x" and "*Windows*\x" with the Windows folder of "windir".
// fails: 203 (windir is empty or unset)
platform::ErrorCode ExpandMarkedPath(std::u16string_view path, std::u16string& expanded);
