/*
 * Path helpers over text paths. They add the long-path prefix, find a path's volume part and
 * compare or key paths by it, pick a free numbered file name, and turn local folders shared
 * through a samba configuration into \\computer\share names. They also parse typed paths into a
 * normal form or reject them, test drive types, and expand the *BootDrive* and *Windows* markers.
 * UniversalNameOf relies on LocalShares, which reads the configuration and hands it to
 * ParseSambaShares. IsValidPath is NormalizePath with its result thrown away. Most helpers work
 * only on their arguments and share no state.
 */
#include "fs/paths.h"

#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/volume.h"

namespace {

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool IsWildcard(char16_t c) {
    return c == u'*' || c == u'?';
}

// Characters a long file name may hold.
bool IsNameCharacter(char16_t c) {
    // Space and dot count as name characters; control characters and the characters reserved in
    // names end a component.
    return c >= 0x20 && c != u'"' && c != u'*' && c != u'/' && c != u':' && c != u'<' &&
           c != u'>' && c != u'?' && c != u'\\' && c != u'|';
}

bool HasLongPrefix(std::u16string_view path) {
    return path.size() >= 4 && path[0] == u'\\' && path[1] == u'\\' && path[2] == u'?' &&
           path[3] == u'\\';
}

bool IsUnc(std::u16string_view path) {
    return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

// The returned view points either at path or at scratch, so it is only valid while both are alive
// and scratch is unchanged. Short or already prefixed paths come back untouched.
std::u16string_view LongPathName(std::u16string_view path, std::u16string& scratch) {
    if (path.size() < kLongPathThreshold || HasLongPrefix(path)) {
        return path;
    }
    if (IsUnc(path)) {
        // The first of the two leading separators is dropped: "\\srv\share" becomes
        // "\\?\UNC\srv\share".
        scratch = u"\\\\?\\UNC";
        scratch.append(path.substr(1));
    } else {
        scratch = u"\\\\?\\";
        scratch.append(path);
    }
    return scratch;
}

const char16_t* LongPathName(const char16_t* path, std::u16string& scratch) {
    if (path == nullptr) {
        return nullptr;
    }
    const std::u16string_view result = LongPathName(std::u16string_view(path), scratch);
    // Comparing data pointers tells whether the view is the caller's own string or the prefixed
    // copy in scratch.
    return result.data() == path ? path : scratch.c_str();
}

std::u16string VolumeRootOf(std::u16string_view path) {
    std::u16string root;
    // A UNC root ends before the fourth backslash, so "\\srv\share\dir\f" gives "\\srv\share\";
    // with no fourth backslash the whole path is the root.
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        std::size_t count = 0;
        std::size_t end = path.size();
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == u'\\' && ++count == 4) {
                end = i;
                break;
            }
        }
        root = path.substr(0, end);
    } else {
        // Otherwise the root is everything before the first backslash, so "C:\x" and "C:" both
        // give "C:\". An empty path gives "\".
        root = path.substr(0, std::min(path.find(u'\\'), path.size()));
    }
    root += u'\\';
    return root;
}

std::size_t VolumePartLength(std::u16string_view path) {
    std::size_t start = 0;
    bool unc = false;
    if (path.starts_with(u"\\\\?\\")) {
        start = 4;
        if (path.size() >= 8 && platform::EqualsNoCase(path.substr(4, 4), u"UNC\\")) {
            start = 8;
            unc = true;
        }
    } else if (path.starts_with(u"\\\\")) {
        start = 2;
        unc = true;
    }
    if (!unc) {
        // Only "X:" or "X:\..." counts as a drive. "C:x" yields 0, and "\\?\C:\x" yields 6.
        const bool drive = path.size() >= start + 2 && path[start + 1] == u':' &&
                           (path.size() == start + 2 || path[start + 2] == u'\\');
        return drive ? start + 2 : 0;
    }
    // The server and the share.
    std::size_t end = start;
    for (int names = 0; names < 2 && end < path.size(); ++names) {
        // The first search starts at the server name and the second starts after the server's
        // closing backslash: "\\srv\share\dir" yields 11, the length of "\\srv\share". A path with
        // no further backslash yields its full length.
        end = std::min(path.find(u'\\', end + (names == 0 ? 0 : 1)), path.size());
    }
    return end;
}

// The volume part is compared without case and the rest exactly, so "\\SRV\Share\a" equals
// "\\srv\share\a" but "C:\A" differs from "C:\a".
bool SameHostPath(std::u16string_view a, std::u16string_view b) {
    const std::size_t volume = VolumePartLength(a);
    return a.size() == b.size() && VolumePartLength(b) == volume &&
           platform::EqualsNoCase(a.substr(0, volume), b.substr(0, volume)) &&
           a.substr(volume) == b.substr(volume);
}

std::u16string HostPathKey(std::u16string_view path) {
    const std::size_t volume = VolumePartLength(path);
    // Only the volume part is uppercased, the same split that SameHostPath compares without case.
    return platform::ToUpper(path.substr(0, volume)) + std::u16string(path.substr(volume));
}

std::u16string ComputerUncName(std::u16string_view computerName) {
    std::u16string name(computerName);
    if (name.empty()) {
        name = platform::ComputerName();
        if (name.empty()) {
            // When no computer name is available either, a fixed placeholder name is returned.
            return u"\\\\CurrentComputer";
        }
    }
    // A name that already starts with a backslash is kept as it is.
    if (name[0] != u'\\') {
        name = u"\\\\" + name;
    }
    return name;
}

void CapitalizeName(std::u16string& text) {
    // The whole text is lowered first, so "hELLO wORLD" becomes "Hello world".
    text = platform::ToLower(text);
    if (!text.empty()) {
        text[0] = platform::ToUpper(text[0]);
    }
}

bool UniqueFileName(std::u16string_view basePath, int& number, std::u16string* found) {
    const std::size_t lastSeparator = basePath.find_last_of(u"\\/");
    // A dot counts as the extension start only after the last separator. "C:\x\a.tar.gz" tries
    // "C:\x\a.tar[1].gz", while "C:\dir.v2\report" tries "C:\dir.v2\report[1]".
    const std::size_t dot = basePath.rfind(u'.');
    const bool hasExtension = dot != std::u16string_view::npos &&
                              (lastSeparator == std::u16string_view::npos || dot > lastSeparator);
    const std::u16string_view stem = hasExtension ? basePath.substr(0, dot) : basePath;
    const std::u16string_view extension = hasExtension ? basePath.substr(dot) : u"";
    // The search starts at number (or 1 when number is below 1) and stops after 1000. On success
    // number holds the free n, so a caller can continue from number + 1. On failure number is left
    // as it was.
    for (int n = number < 1 ? 1 : number; n <= 1000; ++n) {
        const std::u16string candidate = std::u16string(stem) + u"[" +
                                         platform::AsciiToText(std::to_string(n)) + u"]" +
                                         std::u16string(extension);
        // Only a name that is not there at all is free: a file that exists
        // but cannot be read must not be taken over.
        std::uint32_t attributes = 0;
        const platform::ErrorCode error = platform::GetFileAttributes(candidate, attributes);
        // Any other result, success included, marks the name as taken.
        if (error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound) {
            number = n;
            if (found != nullptr) {
                *found = candidate;
            }
            return true;
        }
    }
    return false;
}

std::vector<bvLocalShare> ParseSambaShares(std::string_view configuration) {
    std::vector<bvLocalShare> shares;
    std::u16string section;
    bool printable = false;
    std::u16string folder;
    // A section becomes a share only if it has a name and a folder, is not printable, and is not
    // one of the three special sections. Every field is reset for the next section.
    auto finish = [&]() {
        if (!section.empty() && !folder.empty() && !printable &&
            !platform::EqualsNoCase(section, u"global") &&
            !platform::EqualsNoCase(section, u"homes") &&
            !platform::EqualsNoCase(section, u"printers")) {
            // The folder goes through TextToHost and then FromHostPath, so a host path such as
            // "/srv/data" is stored in the program's own path form.
            shares.push_back({section, platform::FromHostPath(platform::TextToHost(folder))});
        }
        section.clear();
        folder.clear();
        printable = false;
    };
    std::size_t start = 0;
    while (start < configuration.size()) {
        std::size_t end = configuration.find('\n', start);
        if (end == std::string_view::npos) {
            end = configuration.size();
        }
        std::u16string line = platform::HostToText(configuration.substr(start, end - start));
        start = end + 1;
        while (!line.empty() && platform::IsSpace(line.back())) {
            line.pop_back();
        }
        std::size_t first = 0;
        while (first < line.size() && platform::IsSpace(line[first])) {
            ++first;
        }
        line.erase(0, first);
        // Blank lines and lines starting with # or ; are skipped.
        if (line.empty() || line[0] == u'#' || line[0] == u';') {
            continue;
        }
        // The section name is taken as written between the brackets; without a closing bracket it
        // runs to the end of the line.
        if (line[0] == u'[') {
            finish();
            const std::size_t close = line.find(u']');
            section =
                line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
            continue;
        }
        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string::npos) {
            continue;
        }
        std::u16string key = line.substr(0, equals);
        std::u16string value = line.substr(equals + 1);
        while (!key.empty() && platform::IsSpace(key.back())) {
            key.pop_back();
        }
        while (!value.empty() && platform::IsSpace(value.front())) {
            value.erase(0, 1);
        }
        // Keys are compared lowercased with all blanks removed, so "print ok" matches "printok".
        // When a key repeats, its last value wins.
        std::u16string compactKey;
        for (char16_t c : key) {
            if (!platform::IsSpace(c)) {
                compactKey.push_back(platform::ToLower(c));
            }
        }
        if (compactKey == u"path" || compactKey == u"directory") {
            folder = value;
        } else if (compactKey == u"printable" || compactKey == u"printok") {
            printable = platform::EqualsNoCase(value, u"yes") || value == u"1" ||
                        platform::EqualsNoCase(value, u"true");
        }
    }
    // The last section has no following header, so it is completed here.
    finish();
    return shares;
}

std::vector<bvLocalShare> LocalShares() {
    std::string hostPath;
    platform::File file;
    if (file.Open(u"C:\\etc\\samba\\smb.conf", platform::Access::Read,
                  platform::Disposition::OpenExisting) != 0) {
        return {};
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        std::uint32_t read = 0;
        // A read error ends the loop like end of file does, and the text read so far is still
        // parsed.
        if (file.Read(buffer, sizeof buffer, read) != 0 || read == 0) {
            break;
        }
        text.append(buffer, read);
    }
    return ParseSambaShares(text);
}

std::u16string UniversalNameOf(std::u16string_view localPath) {
    // This overload reads and parses the configuration file again on every call.
    return UniversalNameOf(localPath, LocalShares());
}

std::u16string UniversalNameOf(std::u16string_view localPath,
                               const std::vector<bvLocalShare>& localShares,
                               platform::ManyHostPaths* hostPaths) {
    // Only drive-letter paths are translated; UNC and other paths come back unchanged.
    if (localPath.size() < 2 || localPath[1] != u':' || IsUnc(localPath)) {
        return std::u16string(localPath);
    }
    // A drive whose folder lies on a network share mount is a network drive.
    std::string hostPath;
    if (platform::MapPath(localPath, hostPath) == 0) {
        const std::u16string asHost = hostPaths != nullptr ? hostPaths->FromHostPath(hostPath)
                                                           : platform::FromHostPath(hostPath);
        if (IsUnc(asHost)) {
            return asHost;
        }
    }
    // The longest share folder that covers the path wins. "C:\srv\data" covers "C:\srv\data\x" but
    // not "C:\srv\database", because the character after the folder must be a backslash unless the
    // folder itself ends with one, as a drive root such as "C:\" does.
    const bvLocalShare* best = nullptr;
    for (const bvLocalShare& share : localShares) {
        std::u16string folder = share.folder;
        // Trailing backslashes are trimmed but never below three characters, so a root such as
        // "C:\" keeps its own.
        while (folder.size() > 3 && folder.back() == u'\\') {
            folder.pop_back();
        }
        const bool isPrefix = StartsWithNoCase(localPath, folder) &&
                              (localPath.size() == folder.size() ||
                               localPath[folder.size()] == u'\\' || folder.back() == u'\\');
        if (isPrefix && (best == nullptr || folder.size() > best->folder.size())) {
            best = &share;
        }
    }
    if (best == nullptr) {
        return std::u16string(localPath);
    }
    std::u16string folder = best->folder;
    while (folder.size() > 3 && folder.back() == u'\\') {
        folder.pop_back();
    }
    std::u16string_view rest = localPath.substr(std::min(folder.size(), localPath.size()));
    while (!rest.empty() && rest.front() == u'\\') {
        rest.remove_prefix(1);
    }
    // The sub-folders below the share's folder stay in the name, so that the
    // result names the same file.
    std::u16string computer = platform::ComputerName();
    // With share "data" on "C:\srv\data", "C:\srv\data\x\y.txt" becomes
    // "\\<computer>\data\x\y.txt". The folder itself gives a name that ends in a backslash.
    return u"\\\\" + computer + u"\\" + best->name + u"\\" + std::u16string(rest);
}

int NormalizePath(std::u16string_view text, int mode, std::u16string& normal) {
    normal.clear();
    const std::size_t length = text.size();
    std::size_t i = 0;
    auto skipBlanks = [&]() {
        while (i < length && platform::IsSpace(text[i])) {
            ++i;
        }
    };
    auto fail = [&normal]() {
        normal.clear();
        return -1;
    };
    bool hasRoot = false;
    bool unc = false;
    bool first = true;
    bool readServer = false; // the next component is a UNC path's server

    skipBlanks();
    if (HasLongPrefix(text.substr(i))) {
        // kPathWithoutPrefix only shapes the output: "\\?\UNC\srv\x" is written as "\\srv\x" and
        // "\\?\C:\x" as "C:\x".
        if ((mode & kPathWithoutPrefix) == 0) {
            normal += u"\\\\?\\";
        }
        i += 4;
        hasRoot = true;
        if (StartsWithNoCase(text.substr(i), u"UNC") && i + 3 < length &&
            IsSeparator(text[i + 3])) {
            if ((mode & kPathWithoutPrefix) == 0) {
                normal += u"UNC\\";
            } else {
                normal += u"\\\\";
            }
            i += 4;
            unc = true;
            readServer = true;
        }
    }
    for (;;) {
        if (first && !readServer) {
            // A leading separator gives a rooted path: one separator writes "\" and two start a
            // UNC path whose next component is the server. A single "\" does not set hasRoot, so
            // kPathMustBeAbsolute rejects "\dir".
            if (i < length && !IsNameCharacter(text[i])) {
                if (!IsSeparator(text[i])) {
                    return fail();
                }
                ++i;
                skipBlanks();
                if (i < length && IsSeparator(text[i])) {
                    ++i;
                    normal += u"\\\\";
                    hasRoot = true;
                    unc = true;
                    readServer = true;
                } else {
                    normal += u"\\";
                }
            } else if (i + 1 < length && text[i + 1] == u':') {
                // A drive letter must be alphabetic and cannot follow a UNC start.
                if (unc || !platform::IsAlpha(text[i])) {
                    return fail();
                }
                normal += platform::ToUpper(text[i]);
                normal += u':';
                i += 2;
                hasRoot = true;
                goto afterComponent;
            }
        }
        {
            // An ordinary component.
            skipBlanks();
            // An empty component (doubled separators such as "C:\\x", or a UNC start with no
            // server) fails. The only exception is a path of just "\".
            if (i >= length || IsSeparator(text[i])) {
                if (first && i >= length && !normal.empty() && !readServer) {
                    // Only a root separator was given ("\").
                    goto afterComponent;
                }
                return fail();
            }
            const std::size_t start = i;
            while (i < length && IsNameCharacter(text[i])) {
                ++i;
            }
            // A wildcard can only begin a trailing component, where the separator step breaks off;
            // a wildcard inside a name such as "a*.txt" fails here.
            if (i < length && !IsSeparator(text[i])) {
                return fail(); // "<", "|", a quotation mark, a wildcard inside a name
            }
            std::size_t end = i;
            // Blanks at the end of a name are dropped, because spaces count as name characters and
            // were consumed with it.
            while (end > start && platform::IsSpace(text[end - 1])) {
                --end;
            }
            if (end == start) {
                return fail();
            }
            // A single component may be at most 255 characters.
            if (end - start > 255) {
                return fail();
            }
            normal.append(text.substr(start, end - start));
            readServer = false;
        }
    afterComponent:
        skipBlanks();
        // kPathMustBeAbsolute is checked after the first component, which must be a drive, a UNC
        // server or follow the long prefix.
        if (first && !hasRoot && (mode & kPathMustBeAbsolute) != 0) {
            return fail();
        }
        first = false;
        if (i >= length) {
            break;
        }
        if (!IsSeparator(text[i])) {
            return fail();
        }
        ++i;
        skipBlanks();
        // A trailing separator ends the path without being written, so "C:\dir\" gives "C:\dir"
        // and "C:\" gives "C:".
        if (i >= length || IsWildcard(text[i])) {
            break;
        }
        // With kPathSingleName a second component fails. The drive or the UNC server counts as the
        // first component, so "C:\" passes but "C:\x" fails.
        if ((mode & kPathSingleName) != 0) {
            return fail();
        }
        normal += u'\\';
    }
    return static_cast<int>(i);
}

bool IsValidPath(std::u16string_view text, int mode) {
    std::u16string normal;
    // Only the two checking flags are passed on, since kPathWithoutPrefix affects only the
    // discarded output. A path that ends in a wildcard component counts as valid.
    return NormalizePath(text, mode & (kPathMustBeAbsolute | kPathSingleName), normal) >= 0;
}

bool IsRemovableDrive(std::u16string_view path) {
    // Only paths with a drive letter are tested; UNC paths are never removable.
    if (path.size() < 2 || path[1] != u':' || IsUnc(path)) {
        return false;
    }
    const platform::DriveType type = platform::GetDriveType(path);
    // CD-ROM drives count as removable here.
    return type == platform::DriveType::Removable || type == platform::DriveType::CdRom;
}

platform::ErrorCode ExpandMarkedPath(std::u16string_view path, std::u16string& expanded) {
    expanded = std::u16string(path);
    // The markers are matched without case and only at the start of the path. Their lengths, 11
    // and 9 characters, are the amounts cut off below.
    const bool bootDrive = StartsWithNoCase(path, u"*BootDrive*");
    const bool windows = StartsWithNoCase(path, u"*Windows*");
    if (!bootDrive && !windows) {
        return platform::kErrorSuccess;
    }
    const std::u16string windir = platform::GetEnvironmentVariable(u"windir").value_or(u"");
    // When windir is missing or empty, expanded keeps a copy of the marked input.
    if (windir.empty()) {
        platform::SetLastError(platform::kErrorEnvVarNotFound);
        return platform::kErrorEnvVarNotFound;
    }
    if (bootDrive) {
        // The boot drive is windir up to its first backslash: with windir "C:\Windows",
        // "*BootDrive*\x" becomes "C:\x", and "*Windows*\System32" becomes "C:\Windows\System32".
        expanded = windir.substr(0, std::min(windir.find(u'\\'), windir.size())) +
                   std::u16string(path.substr(11));
    } else {
        expanded = windir + std::u16string(path.substr(9));
    }
    return platform::kErrorSuccess;
}
