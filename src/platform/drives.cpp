/*
 * Turns program paths (drive letters and UNC) into host paths and back again. Drive C: is always
 * "/"; other letters come first from the BREVANOLITH_DRIVES variable and then from the configured
 * list. UNC servers and shares come from the mount table (CIFS, NFS, sshfs, GVfs), then from
 * connected shares, then from configured shares. HostNameToText and TextToHostName escape and
 * restore the host bytes a program name cannot hold, and MapPath builds a host path from text
 * alone. ToHostPath then lets ResolveCase find existing entries without regard to case, using a
 * small cache of folder listings, and FromHostPath picks the longest drive or share root that
 * holds a host path.
 */
#include "platform/drives.h"

#include "platform/confined.h"
#include "platform/mount_table.h"
#include "platform/network/network.h"
#include "platform/text.h"
#include "platform/unique_descriptor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {

namespace {

// Guards configuredDrives and configuredShares, which SetConfiguredDrives and SetConfiguredShares
// replace as a whole; FindDrive, ListDrives and ListShares read them under it.
std::mutex configurationMutex;
std::vector<DriveMapping> configuredDrives;
std::vector<ShareMapping> configuredShares;

// A host byte b that cannot appear as itself becomes the character kEscapeBase + b. Every such
// byte is below 0x80, so escapes lie in U+F000..U+F07F; ':' (0x3A) becomes U+F03A.
constexpr char16_t kEscapeBase = 0xF000;

bool IsForbiddenInWindowsName(unsigned char c) {
    // '/' is absent because a host name never holds it, and a dot or blank is checked apart, since
    // it only matters at the end of a name.
    return c < 0x20 || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
           c == '>' || c == '|';
}

// Windows drops a dot or blank at the end of a name; here it is part of the
// name, so a host name ending in one shows it escaped like the characters
// above, and a program name ending in one is refused.
bool IsDroppedAtNameEnd(unsigned char c) {
    return c == '.' || c == ' ';
}

// The characters that stand for a host byte. A host name that holds one of
// them as a real character gets that character's bytes escaped one by one
// (U+DC80 + byte, as bytes that are not UTF-8), so that no two host names
// share a program name, while text written in the program's form earlier
// keeps its meaning.
bool IsEscape(char16_t c) {
    // Inside the range only the bytes that need escaping count, so U+F041 (from 'A') stays an
    // ordinary character and is never turned back into a byte.
    if (c < kEscapeBase || c >= kEscapeBase + 0x80) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(c - kEscapeBase);
    return IsForbiddenInWindowsName(byte) || IsDroppedAtNameEnd(byte);
}

// Appends host bytes without forbidden characters as program text.
void AppendHostCharacters(std::u16string& text, std::string_view bytes) {
    // A run of host bytes that holds no forbidden byte goes through HostToText, and every
    // character that comes out is checked for being an escape.
    const std::u16string decoded = HostToText(bytes);
    for (const char16_t c : decoded) {
        if (!IsEscape(c)) {
            text.push_back(c);
            continue;
        }
        // Only a valid three-byte sequence decodes to one of these.
        const char32_t code = c;
        // Puts out the character's three UTF-8 bytes one by one: U+F03A is EF 80 BA, so it is
        // written as U+DCEF U+DC80 U+DCBA, and TextToHostName no longer sees an escape there.
        text.push_back(static_cast<char16_t>(0xDC00 + (0xE0 | (code >> 12))));
        text.push_back(static_cast<char16_t>(0xDC00 + (0x80 | ((code >> 6) & 0x3F))));
        text.push_back(static_cast<char16_t>(0xDC00 + (0x80 | (code & 0x3F))));
    }
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Takes the string by value and drops every trailing '/', but keeps a lone "/": "/mnt/data//"
// becomes "/mnt/data", while "/" and "" are left as they are.
std::string WithoutTrailingSlash(std::string root) {
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

// BREVANOLITH_DRIVES="D=/mnt/data;E=/media/usb", parsed again only when the
// variable changes.
std::vector<DriveMapping> EnvironmentDrives() {
    // These statics hold the last value that was parsed and its result, both under the mutex.
    // getenv is read before the lock, and the caller gets a copy, so it can use the list without
    // holding anything.
    static std::mutex mutex;
    static std::string lastValue;
    static std::vector<DriveMapping> lastDrives;
    const char* value = std::getenv("BREVANOLITH_DRIVES");
    const std::string text = value ? value : "";
    std::lock_guard lock(mutex);
    if (text == lastValue) {
        return lastDrives;
    }
    std::vector<DriveMapping> drives;
    std::size_t start = 0;
    // "<=" lets the text after the last ';' be handled as an item; empty text gives one empty
    // item, which is skipped. "d=/mnt/data/;x;E=/media/usb" gives D → /mnt/data and E →
    // /media/usb, and "x" is ignored.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = text.substr(start, end - start);
        if (item.size() >= 3 && item[1] == '=' && item[2] == '/' &&
            std::isalpha(static_cast<unsigned char>(item[0]))) {
            const char16_t letter = static_cast<char16_t>(std::toupper(item[0]));
            // C is left out because FindDrive and ListDrives fix it at "/".
            if (letter != u'C') {
                drives.push_back({letter, WithoutTrailingSlash(item.substr(2))});
            }
        }
        start = end + 1;
    }
    lastValue = text;
    lastDrives = drives;
    return drives;
}

bool FindDrive(char16_t letter, std::string& root) {
    // C is matched first, then the environment, then the configured list, so a letter set in the
    // environment hides a configured one. The environment letters are already upper case, while
    // configured letters are made upper case here.
    letter = ToUpper(letter);
    if (letter == u'C') {
        root = "/";
        return true;
    }
    for (const DriveMapping& drive : EnvironmentDrives()) {
        if (drive.letter == letter) {
            root = drive.hostRoot;
            return true;
        }
    }
    std::lock_guard lock(configurationMutex);
    for (const DriveMapping& drive : configuredDrives) {
        if (ToUpper(drive.letter) == letter) {
            root = WithoutTrailingSlash(drive.hostRoot);
            return true;
        }
    }
    return false;
}

// Appends one program name to a host path as its host bytes. Every file a
// run opens has its path mapped, mostly names of plain ASCII: those are
// their own bytes, appended without a string of their own.
void AppendComponent(std::string& hostPath, std::u16string_view name) {
    // A '/' is only added when the path does not already end in one, so below the root "/" the
    // result is "/a" and not "//a".
    if (hostPath.empty() || hostPath.back() != '/') {
        hostPath.push_back('/');
    }
    const std::size_t at = hostPath.size();
    hostPath.resize(at + name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // At the first non-ASCII unit, the bytes copied so far are dropped and the whole name goes
        // through TextToHostName, so escape characters reach the host as their single bytes.
        if (name[i] >= 0x80) {
            hostPath.resize(at);
            hostPath += TextToHostName(name);
            return;
        }
        hostPath[at + i] = static_cast<char>(name[i]);
    }
}

bool IsInvalidInComponent(char16_t c) {
    // Backslash and '/' are absent because AppendComponents has already split at them; the other
    // characters make the name invalid.
    return c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
           c == u'|';
}

// Appends the components of rest ("a\\b\\..\\c") below the root already in
// hostPath. "." is skipped and ".." never climbs above the root, so a path
// cannot leave its drive or share.
ErrorCode AppendComponents(std::string& hostPath, std::u16string_view rest) {
    // Kept from one path to the next: most paths map without allocating.
    thread_local std::vector<std::size_t> componentStarts;
    // Each entry is the length of hostPath before a component was appended, so ".." cuts back to
    // it. With root "/mnt/data" and rest "a\\..\\..\\b", "a" gives "/mnt/data/a", the first ".."
    // cuts back to "/mnt/data", the second finds the stack empty and does nothing, and the result
    // is "/mnt/data/b". On an invalid name hostPath keeps the components that came before it.
    componentStarts.clear();
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end])) {
            ++end;
        }
        const std::u16string_view name = rest.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == u".") {
            continue;
        }
        if (name == u"..") {
            if (!componentStarts.empty()) {
                hostPath.resize(componentStarts.back());
                componentStarts.pop_back();
            }
            continue;
        }
        // An escaped dot or blank (U+F02E, U+F020) is 0x80 or above, so it passes this check; this
        // is how a host name that ends in one can be named.
        if (std::any_of(name.begin(), name.end(), IsInvalidInComponent) ||
            (name.back() < 0x80 && IsDroppedAtNameEnd(static_cast<unsigned char>(name.back())))) {
            return kErrorInvalidName;
        }
        componentStarts.push_back(hostPath.size());
        AppendComponent(hostPath, name);
    }
    return kErrorSuccess;
}

ErrorCode MapUncPath(std::u16string_view rest, std::string& hostPath, std::size_t* rootLength) {
    // rest is "server\share\..." without the leading separators.
    std::size_t serverEnd = 0;
    while (serverEnd < rest.size() && !IsSeparator(rest[serverEnd])) {
        ++serverEnd;
    }
    const std::u16string_view server = rest.substr(0, serverEnd);
    if (server.empty()) {
        return kErrorBadPathname;
    }
    std::size_t shareStart = serverEnd;
    while (shareStart < rest.size() && IsSeparator(rest[shareStart])) {
        ++shareStart;
    }
    std::size_t shareEnd = shareStart;
    while (shareEnd < rest.size() && !IsSeparator(rest[shareEnd])) {
        ++shareEnd;
    }
    const std::u16string_view shareName = rest.substr(shareStart, shareEnd - shareStart);
    if (shareName.empty()) {
        return kErrorBadPathname;
    }
    for (const ShareMapping& share : ListShares()) {
        if (EqualsNoCase(share.server, server) && EqualsNoCase(share.share, shareName)) {
            hostPath = WithoutTrailingSlash(share.hostRoot);
            if (rootLength != nullptr) {
                *rootLength = hostPath.size();
            }
            return AppendComponents(hostPath, rest.substr(shareEnd));
        }
    }
    return kErrorBadNetpath;
}

// The names of one folder by their upper-case form, kept while the folder is
// unchanged, so that many lookups in one large folder list it only once.
struct FolderNames {
    // The cache key is the folder path; an entry counts as current only while the device, inode
    // and modification time also match a fresh stat. Values are the real host names, and keys are
    // their program names in upper case.
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::unordered_map<std::u16string, std::string> byUpperName;
};

// The cache holds the eight folders used most recently. FindNameNoCase moves a hit to the front
// and drops the back entry when the cache is full.
constexpr std::size_t kCachedFolders = 8;
std::mutex folderNamesMutex;
std::list<FolderNames> folderNamesCache; // most recently used first

bool ReadFolderNames(const std::string& folder, const struct stat& st, FolderNames& names) {
    // Beneath a confined root the folder is reached without following a link.
    int fd = -1;
    // AtEntry passes the lambda a folder descriptor and a name. When that descriptor is not
    // AT_FDCWD, O_NOFOLLOW is added, so a link in the last step is not opened.
    AtEntry(
        folder,
        [&fd](int at, const char* name) {
            fd = ::openat(at, name,
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at != AT_FDCWD ? O_NOFOLLOW : 0));
            return fd < 0 ? -1 : 0;
        },
        Confines::Reading);
    // If fdopendir fails, the guard closes the descriptor. After success it is released, because
    // closedir closes it.
    UniqueDescriptor opened(fd);
    DIR* dir = opened.valid() ? ::fdopendir(opened.get()) : nullptr;
    if (dir == nullptr) {
        return false;
    }
    opened.release(); // the listing's now, closed with it
    names.folder = folder;
    // The identity and time come from the stat taken by the caller before the listing, and
    // isCurrent compares them with the next stat.
    names.device = st.st_dev;
    names.inode = st.st_ino;
    names.modified = st.st_mtim;
    names.byUpperName.clear();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") {
            continue;
        }
        // Of several names that differ only in case the smallest by its
        // bytes is taken, so the choice does not depend on the listing order.
        auto [it, inserted] =
            names.byUpperName.try_emplace(ToUpper(HostNameToText(candidate)), candidate);
        // "readme" and "README" share the key "README", and "README" wins because 'R' (0x52) sorts
        // before 'r' (0x72) in either listing order.
        if (!inserted && candidate < it->second) {
            it->second = candidate;
        }
    }
    ::closedir(dir);
    return true;
}

// The folder's entry whose name equals name without regard to case.
bool FindNameNoCase(const std::string& folderPath, const std::string& name, std::string& found) {
    // ::stat follows links, so a folder reached through a link is cached under its own device and
    // inode but keyed by the path given.
    const std::string folder = folderPath.empty() ? "/" : folderPath;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    const std::u16string wanted = ToUpper(HostNameToText(name));
    const auto isCurrent = [&](const FolderNames& names) {
        return names.folder == folder && names.device == st.st_dev && names.inode == st.st_ino &&
               names.modified.tv_sec == st.st_mtim.tv_sec &&
               names.modified.tv_nsec == st.st_mtim.tv_nsec;
    };
    const auto lookUp = [&](const FolderNames& names) {
        const auto it = names.byUpperName.find(wanted);
        if (it == names.byUpperName.end()) {
            return false;
        }
        found = it->second;
        return true;
    };
    {
        std::lock_guard lock(folderNamesMutex);
        const auto cached =
            std::find_if(folderNamesCache.begin(), folderNamesCache.end(), isCurrent);
        if (cached != folderNamesCache.end()) {
            // splice moves the hit to the front without copying its map.
            folderNamesCache.splice(folderNamesCache.begin(), folderNamesCache, cached);
            return lookUp(folderNamesCache.front());
        }
    }
    // Read without the lock: reaching a folder beneath a confined root may
    // look up names itself.
    FolderNames fresh;
    if (!ReadFolderNames(folder, st, fresh)) {
        return false;
    }
    const bool result = lookUp(fresh);
    std::lock_guard lock(folderNamesMutex);
    // Entries for the same path are removed first, whether stale or added by another thread
    // meanwhile, so each folder is listed at most once. Only after that is the oldest entry
    // dropped when the cache is full.
    folderNamesCache.remove_if([&](const FolderNames& names) { return names.folder == folder; });
    if (folderNamesCache.size() >= kCachedFolders) {
        folderNamesCache.pop_back();
    }
    folderNamesCache.push_front(std::move(fresh));
    return result;
}

} // namespace

std::vector<DriveMapping> EnvironmentDriveMappings() {
    return EnvironmentDrives();
}

bool ShareOfMount(const MountEntry& entry, ShareMapping& share) {
    // Only cifs/smb3/smbfs, nfs/nfs4 and fuse.sshfs sources are recognised. The caller falls back
    // to GVfs handling when this returns false.
    const std::string& type = entry.fileSystem;
    const std::string& source = entry.source;
    if (type == "cifs" || type == "smb3" || type == "smbfs") {
        // The source must start with two equal separators: "//nas/backup" and "\\\\nas\\backup"
        // both give server "nas" and share "backup".
        if (source.size() < 3 || (source[0] != '/' && source[0] != '\\') ||
            source[1] != source[0]) {
            return false;
        }
        const char separator = source[0];
        const std::size_t serverEnd = source.find(separator, 2);
        if (serverEnd == std::string::npos) {
            return false;
        }
        std::size_t shareEnd = source.find(separator, serverEnd + 1);
        // A mount of a folder inside a share cannot stand for the whole share.
        if (shareEnd != std::string::npos && shareEnd + 1 < source.size()) {
            return false;
        }
        if (shareEnd == std::string::npos) {
            shareEnd = source.size();
        }
        share.server = HostToText(source.substr(2, serverEnd - 2));
        share.share = HostToText(source.substr(serverEnd + 1, shareEnd - serverEnd - 1));
    } else if (type == "nfs" || type == "nfs4") {
        // "nas:/export/backup" gives server "nas" and share "backup". An export of "/" alone
        // leaves an empty name and is refused.
        const std::size_t colon = source.find(":/");
        if (colon == std::string::npos || colon == 0) {
            return false;
        }
        // The text after the colon starts with '/', so rfind always finds one.
        std::string exportPath = WithoutTrailingSlash(source.substr(colon + 1));
        const std::size_t lastSlash = exportPath.rfind('/');
        std::string name = exportPath.substr(lastSlash + 1);
        if (name.empty()) {
            return false;
        }
        share.server = HostToText(source.substr(0, colon));
        share.share = HostNameToText(name);
    } else if (type == "fuse.sshfs") {
        // "user@host:/path" or "host:path": the share is the path's last
        // folder, as for an export.
        const std::size_t colon = source.find(':');
        if (colon == std::string::npos || colon == 0) {
            return false;
        }
        std::string host = source.substr(0, colon);
        if (const std::size_t at = host.rfind('@'); at != std::string::npos) {
            host.erase(0, at + 1);
        }
        // "me@host:/home/me/docs" gives server "host" and share "docs", and "host:docs" gives
        // share "docs". "host:" leaves an empty name and is refused.
        const std::string remotePath = WithoutTrailingSlash(source.substr(colon + 1));
        const std::size_t lastSlash = remotePath.rfind('/');
        const std::string name =
            lastSlash == std::string::npos ? remotePath : remotePath.substr(lastSlash + 1);
        if (name.empty()) {
            return false;
        }
        share.server = HostToText(host);
        share.share = HostNameToText(name);
    } else {
        return false;
    }
    if (share.server.empty() || share.share.empty()) {
        return false;
    }
    // The share's root is the mount point as listed in the table, and the file system type is kept
    // with it.
    share.hostRoot = entry.mountPoint;
    share.fileSystem = type;
    return true;
}

std::u16string HostNameToText(std::string_view name) {
    const auto endsInDotOrBlank = [](std::string_view n) {
        return !n.empty() && IsDroppedAtNameEnd(static_cast<unsigned char>(n.back()));
    };
    // One pass finds out whether the name is plain ASCII with nothing forbidden; the empty name is
    // such a name and comes back empty.
    bool ascii = true;
    bool forbidden = false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        ascii = ascii && byte < 0x80;
        forbidden = forbidden || IsForbiddenInWindowsName(byte);
    }
    if (ascii && !forbidden && !endsInDotOrBlank(name)) {
        // By far the most names: every byte is a character of its own.
        return std::u16string(name.begin(), name.end());
    }
    std::u16string text;
    text.reserve(name.size());
    std::size_t start = 0;
    // The name is split at each forbidden byte. The runs between them go through
    // AppendHostCharacters, and each forbidden byte itself becomes kEscapeBase + byte. "a:b."
    // gives "a", U+F03A, "b", U+F02E.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsForbiddenInWindowsName(static_cast<unsigned char>(name[i]))) {
            AppendHostCharacters(text, name.substr(start, i - start));
            if (i < name.size()) {
                text.push_back(
                    static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(name[i])));
            }
            start = i + 1;
        }
    }
    if (endsInDotOrBlank(name)) {
        // The last character is that ASCII byte itself.
        text.back() = static_cast<char16_t>(kEscapeBase + text.back());
    }
    return text;
}

std::string TextToHostName(std::u16string_view name) {
    // Names without an escape take the direct TextToHost path.
    bool plain = true;
    for (const char16_t c : name) {
        if (IsEscape(c)) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return TextToHost(name);
    }
    std::string bytes;
    std::size_t start = 0;
    // This undoes HostNameToText: each escape becomes its one byte, and the runs between escapes
    // go through TextToHost, so U+F03A becomes ':' again.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const bool escaped = i < name.size() && IsEscape(name[i]);
        if (i == name.size() || escaped) {
            bytes += TextToHost(name.substr(start, i - start));
            if (escaped) {
                bytes.push_back(static_cast<char>(name[i] - kEscapeBase));
            }
            start = i + 1;
        }
    }
    return bytes;
}

void SetConfiguredDrives(std::vector<DriveMapping> drives) {
    std::lock_guard lock(configurationMutex);
    configuredDrives = std::move(drives);
}

void SetConfiguredShares(std::vector<ShareMapping> shares) {
    std::lock_guard lock(configurationMutex);
    configuredShares = std::move(shares);
}

std::vector<DriveMapping> ListDrives() {
    // C is always first at "/". After it come the environment letters, then the configured ones;
    // the first mapping of a letter wins, and letters outside A-Z are dropped.
    std::vector<DriveMapping> drives{{u'C', "/"}};
    auto add = [&drives](const DriveMapping& drive) {
        const char16_t letter = ToUpper(drive.letter);
        if (letter < u'A' || letter > u'Z') {
            return;
        }
        for (const DriveMapping& known : drives) {
            if (known.letter == letter) {
                return;
            }
        }
        drives.push_back({letter, WithoutTrailingSlash(drive.hostRoot)});
    };
    for (const DriveMapping& drive : EnvironmentDrives()) {
        add(drive);
    }
    {
        std::lock_guard lock(configurationMutex);
        for (const DriveMapping& drive : configuredDrives) {
            add(drive);
        }
    }
    // Sorting starts after C, so C stays first and the rest follow in letter order: C, E, D
    // becomes C, D, E.
    std::sort(drives.begin() + 1, drives.end(),
              [](const DriveMapping& a, const DriveMapping& b) { return a.letter < b.letter; });
    return drives;
}

bool ShareOfGvfsFolder(std::string_view name, ShareMapping& share) {
    // "smb-share:server=nas,share=backup,user=me"
    constexpr std::string_view kPrefix = "smb-share:";
    if (!name.starts_with(kPrefix)) {
        return false;
    }
    std::string_view rest = name.substr(kPrefix.size());
    std::string server;
    std::string shareName;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = pair.substr(0, equals);
        if (key == "server") {
            server = pair.substr(equals + 1);
        } else if (key == "share") {
            shareName = pair.substr(equals + 1);
        }
    }
    if (server.empty() || shareName.empty()) {
        return false;
    }
    share.server = HostToText(server);
    share.share = HostToText(shareName);
    share.fileSystem = "fuse.gvfsd-fuse";
    return true;
}

std::vector<ShareMapping> ListShares() {
    // The shares of one mount table are worked out once: a list of many
    // host paths asks for each of them. A GVfs mount is read every time,
    // since its shares come and go without a change to the table.
    static std::mutex mountedMutex;
    // The cache is keyed by the identity of the table object, not its contents: a new table object
    // from CurrentMountTable is worked through again.
    static std::shared_ptr<const std::vector<MountEntry>> mountedTable;
    static std::vector<ShareMapping> mountedShares;
    const std::shared_ptr<const std::vector<MountEntry>> table = CurrentMountTable();
    std::vector<ShareMapping> shares;
    bool known = false;
    {
        std::lock_guard lock(mountedMutex);
        if (table == mountedTable) {
            shares = mountedShares;
            known = true;
        }
    }
    bool readsGvfs = false;
    static const std::vector<MountEntry> none;
    // On a cache hit the loop runs over an empty list, so only the cached shares are used. The
    // cache is never filled while a GVfs mount is present, so a hit means there was none to read.
    for (const MountEntry& entry : known ? none : *table) {
        ShareMapping share;
        if (ShareOfMount(entry, share)) {
            shares.push_back(std::move(share));
        } else if (entry.fileSystem == "fuse.gvfsd-fuse") {
            readsGvfs = true;
            // GVfs keeps every share it mounted as one folder of its own mount.
            if (DIR* dir = ::opendir(entry.mountPoint.c_str())) {
                while (const dirent* item = ::readdir(dir)) {
                    if (ShareOfGvfsFolder(item->d_name, share)) {
                        share.hostRoot = entry.mountPoint + "/" + item->d_name;
                        shares.push_back(share);
                    }
                }
                ::closedir(dir);
            }
        }
    }
    // Connected and configured shares are added after this point, so they are looked up again on
    // every call and never cached.
    if (!known && !readsGvfs) {
        std::lock_guard lock(mountedMutex);
        mountedTable = table;
        mountedShares = shares;
    }
    for (ConnectedShare& connected : ConnectedShares()) {
        shares.push_back({std::move(connected.computer), std::move(connected.share),
                          std::move(connected.hostRoot), "fuse.smbnetfs"});
    }
    std::lock_guard lock(configurationMutex);
    shares.insert(shares.end(), configuredShares.begin(), configuredShares.end());
    return shares;
}

ErrorCode MapPath(std::u16string_view path, std::string& hostPath, std::size_t* rootLength) {
    // hostPath is cleared first, so a call that fails early leaves it empty.
    hostPath.clear();
    std::u16string_view rest = path;
    bool unc = false;
    // "\\?\" and "\\?\UNC\" only say that the path is taken literally.
    if (rest.size() >= 4 && IsSeparator(rest[0]) && IsSeparator(rest[1]) && rest[2] == u'?' &&
        IsSeparator(rest[3])) {
        // "\\\\?\\C:\\x" leaves "C:\\x", and "\\\\?\\UNC\\nas\\backup" leaves "nas\\backup". A
        // bare "\\\\?\\UNC" leaves nothing, and MapUncPath then refuses the empty server.
        rest.remove_prefix(4);
        if (rest.size() >= 3 && EqualsNoCase(rest.substr(0, 3), u"UNC") &&
            (rest.size() == 3 || IsSeparator(rest[3]))) {
            rest.remove_prefix(std::min<std::size_t>(rest.size(), 4));
            unc = true;
        }
    } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
        rest.remove_prefix(2);
        unc = true;
    }
    if (unc) {
        return MapUncPath(rest, hostPath, rootLength);
    }
    // No colon in the second place is a bad path name. A non-letter before the colon is an invalid
    // name, and a letter with no drive is a path that is not found.
    if (rest.size() < 2 || rest[1] != u':') {
        return kErrorBadPathname;
    }
    const char16_t letter = ToUpper(rest[0]);
    if (letter < u'A' || letter > u'Z') {
        return kErrorInvalidName;
    }
    if (rest.size() > 2 && !IsSeparator(rest[2])) {
        return kErrorBadPathname; // "C:dir" is relative to a current folder we do not have
    }
    std::string root;
    if (!FindDrive(letter, root)) {
        return kErrorPathNotFound;
    }
    hostPath = root;
    // For a drive, rootLength is the root's own length, so callers can tell which part came from
    // the drive.
    if (rootLength != nullptr) {
        *rootLength = root.size();
    }
    return AppendComponents(hostPath, rest.substr(2));
}

bool ResolveCase(std::string& hostPath, LastComponent last) {
    // Only absolute paths are handled. The result replaces hostPath only if at least one component
    // was swapped, and the return value says so.
    if (hostPath.empty() || hostPath[0] != '/') {
        return false;
    }
    std::string resolved;
    bool changed = false;
    std::size_t start = 1;
    while (start <= hostPath.size()) {
        std::size_t end = hostPath.find('/', start);
        if (end == std::string::npos) {
            end = hostPath.size();
        }
        const std::string name = hostPath.substr(start, end - start);
        const bool isLast = end == hostPath.size();
        if (!name.empty()) {
            std::string candidate = resolved + "/" + name;
            struct stat st;
            // Components that exist as written are kept unchanged. A missing one (ENOENT) is
            // looked up in its folder without regard to case; any other error ends the walk, with
            // the rest appended as written. "/mnt/data/Docs/readme.TXT" can become
            // "/mnt/data/docs/README.txt".
            if (::lstat(candidate.c_str(), &st) != 0) {
                // With AsWritten the last name stays as typed, so it can be created under that
                // name.
                if (errno != ENOENT || (isLast && last == LastComponent::AsWritten)) {
                    resolved = candidate + hostPath.substr(end);
                    break;
                }
                std::string found;
                // For the first component resolved is still empty, and its folder is the root.
                if (!FindNameNoCase(resolved.empty() ? "/" : resolved, name, found)) {
                    // Nothing to find below a missing folder either.
                    resolved = candidate + hostPath.substr(end);
                    break;
                }
                candidate = resolved + "/" + found;
                changed = true;
            }
            resolved = std::move(candidate);
        }
        start = end + 1;
    }
    if (resolved.empty()) {
        resolved = "/";
    }
    if (changed) {
        hostPath = std::move(resolved);
    }
    return changed;
}

ErrorCode ToHostPath(std::u16string_view path, std::string& hostPath) {
    ErrorCode error = MapPath(path, hostPath);
    if (error == kErrorSuccess) {
        struct stat st;
        // Case is resolved only when the mapped path does not exist, and then the last name is
        // looked up too. The result of every call, success included, goes to SetLastError.
        if (::lstat(hostPath.c_str(), &st) != 0 && errno == ENOENT) {
            ResolveCase(hostPath, LastComponent::LookUp);
        }
    } else {
        hostPath.clear();
    }
    SetLastError(error);
    return error;
}

namespace {

std::u16string FromHostPathWith(const std::vector<DriveMapping>& drives,
                                const std::vector<ShareMapping>& shares,
                                std::string_view hostPathView) {
    std::string hostPath(hostPathView);
    // A relative host path is joined to the current folder. If getcwd fails, it is taken as
    // relative to "/".
    if (hostPath.empty() || hostPath[0] != '/') {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer) != nullptr) {
            hostPath = std::string(buffer) + "/" + hostPath;
        } else {
            hostPath = "/" + hostPath;
        }
    }
    // The longest root that holds the path decides; C: holds everything.
    std::u16string prefix = u"C:";
    std::size_t rootLength = 1;
    std::size_t bestLength = 0;
    // A drive only wins with a strictly longer root. C is skipped because it is the default, with
    // rootLength 1, so "/home/x" gives "C:\\home\\x".
    for (const DriveMapping& drive : drives) {
        if (drive.letter != u'C' && IsHostPathPrefix(drive.hostRoot, hostPath) &&
            drive.hostRoot.size() > bestLength) {
            bestLength = drive.hostRoot.size();
            rootLength = drive.hostRoot.size();
            prefix = std::u16string(1, drive.letter) + u":";
        }
    }
    for (const ShareMapping& share : shares) {
        const std::string root = WithoutTrailingSlash(share.hostRoot);
        // A share whose root is "/" is skipped. A share must also be strictly longer, so on a tie
        // the drive comes first.
        if (root != "/" && IsHostPathPrefix(root, hostPath) && root.size() > bestLength) {
            bestLength = root.size();
            rootLength = root.size();
            prefix = u"\\\\" + share.server + u"\\" + share.share;
        }
    }
    std::u16string path = prefix;
    std::size_t start = rootLength;
    while (start < hostPath.size()) {
        std::size_t end = hostPath.find('/', start);
        if (end == std::string::npos) {
            end = hostPath.size();
        }
        if (end > start) {
            const std::string_view name(hostPath.data() + start, end - start);
            if (name == "..") {
                const std::size_t backslash = path.rfind(u'\\');
                // ".." removes the last component, but never a backslash inside the prefix, so it
                // stops at "\\\\nas\\backup". With D at /mnt/data, "/mnt/data/a/../b" gives
                // "D:\\b".
                if (backslash != std::u16string::npos && backslash >= prefix.size()) {
                    path.resize(backslash);
                }
            } else if (name != ".") {
                path += u'\\';
                path += HostNameToText(name);
            }
        }
        start = end + 1;
    }
    // Only a bare drive prefix is two characters long; a share root stays without a trailing
    // backslash.
    if (path.size() == 2) {
        path += u'\\'; // a drive root is "C:\"
    }
    return path;
}

// hostPath: turns a host path into a program path.
template <typename FromHost>
std::u16string AcceptTypedPathWith(std::u16string_view typed, const FromHost& hostPath) {
    // "//nas/backup/x" becomes "\\\\nas\\backup\\x" without being looked up, while "///x" is taken
    // as a host path instead.
    if (typed.size() >= 3 && typed[0] == u'/' && typed[1] == u'/' && typed[2] != u'/') {
        std::u16string unc(typed);
        std::replace(unc.begin(), unc.end(), u'/', u'\\');
        return unc;
    }
    if (!typed.empty() && typed[0] == u'/') {
        // A trailing wildcard pattern ("/data/*.*") is the user's, not a file
        // name: it stays as typed instead of being escaped like a host name.
        const std::size_t slash = typed.rfind(u'/');
        const std::u16string_view last = typed.substr(slash + 1);
        if (last.find_first_of(u"*?") != std::u16string_view::npos) {
            std::u16string folder =
                hostPath(TextToHost(slash == 0 ? typed.substr(0, 1) : typed.substr(0, slash)));
            if (folder.empty() || folder.back() != u'\\') {
                folder += u'\\';
            }
            return folder + std::u16string(last);
        }
        return hostPath(TextToHost(typed));
    }
    return std::u16string(typed);
}

} // namespace

std::u16string FromHostPath(std::string_view hostPath) {
    // Drives and shares are listed on every call, which may read GVfs folders each time.
    return FromHostPathWith(ListDrives(), ListShares(), hostPath);
}

std::u16string AcceptTypedPath(std::u16string_view typed) {
    return AcceptTypedPathWith(typed, [](std::string_view host) { return FromHostPath(host); });
}

std::u16string ManyHostPaths::FromHostPath(std::string_view hostPath) {
    // The roots are read on first use and kept for the object's lifetime, so drives or shares that
    // change after that are not seen by this object.
    if (!rootsRead_) {
        drives_ = ListDrives();
        shares_ = ListShares();
        rootsRead_ = true;
    }
    return FromHostPathWith(drives_, shares_, hostPath);
}

std::u16string ManyHostPaths::AcceptTypedPath(std::u16string_view typed) {
    return AcceptTypedPathWith(typed, [this](std::string_view host) { return FromHostPath(host); });
}

} // namespace platform
