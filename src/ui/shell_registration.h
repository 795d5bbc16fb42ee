// The program's document types made known to the desktop: the classes-root
// keys of the settings store (as other parts of the program read them), and
// what a Linux desktop reads: a desktop entry, the MIME types of .bu, .bul and
// .bur, and icons, installed for this user.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

// One document type as its template describes it.
struct bvShellFileType {
    std::u16string id;        // "Brevanolith.Profile"
    std::u16string name;      // "Brevanolith Backup Profile"
    std::u16string extension; // ".bu"; empty for none
    int icon = 0;             // a positive number: a DefaultIcon entry
    std::uint32_t flags = 0;
};

inline constexpr std::uint32_t kShellClaimExtension = 1;
inline constexpr std::uint32_t kShellNewEntry = 4;
inline constexpr std::uint32_t kShellRunVerbs = 8;
inline constexpr std::uint32_t kShellNoOpen = 0x10;

// The classes-root keys of one type, with the executable's path.
void registerShellFileType(const bvShellFileType& type, const std::u16string& executable);
// The DDE entries of the machine-wide registration, which the local socket
// replaces.
void removeShellDdeEntries(const bvShellFileType& type);

// Writes the desktop entry, the MIME types and the icons below the data
// folder (XDG_DATA_HOME, else ~/.local/share) when they are missing or name
// another executable, and makes the program the default for its types.
// True when the files are in place.
bool InstallDesktopFiles(const QString& executable);

// Both, for the profile, log and registry backup types, as a windowed start does.
void RegisterShellFileTypes();
