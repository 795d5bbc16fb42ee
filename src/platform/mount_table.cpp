/*
 * Parses the kernel's mountinfo text into MountEntry records and keeps a cached table that is
 * rebuilt only when the kernel signals a mount change. CurrentMountTable keeps its descriptor, the
 * process that opened it and the cached table in statics under one mutex. Readers get a shared
 * pointer, so a table already handed out stays valid after a later rebuild replaces it. FindMount
 * and IsHostPathPrefix then search such a table by mount id or by the longest mount-point prefix
 * of a path.
 */
#include "platform/mount_table.h"

#include "platform/unique_descriptor.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace platform {

namespace {

// mountinfo writes space, tab, line feed and backslash as octal escapes.
std::string Unescape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash followed by three octal digits becomes one byte, so \040 gives a space (4*8
        // = 32). Any other backslash is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Reads the fixed fields in mountinfo order (id, parent id, major:minor, root, mount point,
// options), skips optional fields up to '-', then reads file system type, source and super
// options. Returns false if a required field is missing or the device numbers lack a colon.
bool ParseLine(const std::string& line, MountEntry& entry) {
    std::istringstream in(line);
    std::string deviceNumbers;
    std::string field;
    if (!(in >> entry.id >> field >> deviceNumbers >> entry.root >> entry.mountPoint >>
          entry.mountOptions)) {
        return false;
    }
    // Optional fields end with a lone "-".
    while (in >> field && field != "-") {
    }
    if (!(in >> entry.fileSystem >> entry.source)) {
        return false;
    }
    in >> entry.superOptions;
    const auto colon = deviceNumbers.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    entry.major = static_cast<unsigned>(std::strtoul(deviceNumbers.c_str(), nullptr, 10));
    entry.minor =
        static_cast<unsigned>(std::strtoul(deviceNumbers.c_str() + colon + 1, nullptr, 10));
    // Only the path-like fields are unescaped, and only after splitting, because escaping is what
    // keeps their spaces from breaking the fields apart.
    entry.root = Unescape(entry.root);
    entry.mountPoint = Unescape(entry.mountPoint);
    entry.source = Unescape(entry.source);
    return true;
}

// Rewinds first because the same descriptor is read again after each change. EINTR retries; an
// error or end of file ends the read with what was gathered so far.
std::string ReadWholeFile(int fd) {
    std::string text;
    char buffer[16384];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

std::vector<MountEntry> ParseMountTable(const std::string& text) {
    std::vector<MountEntry> table;
    std::istringstream lines(text);
    std::string line;
    // A line that fails to parse is dropped rather than failing the whole table.
    while (std::getline(lines, line)) {
        MountEntry entry;
        if (ParseLine(line, entry)) {
            table.push_back(std::move(entry));
        }
    }
    return table;
}

std::shared_ptr<const std::vector<MountEntry>> CurrentMountTable() {
    // All four statics are guarded by the mutex. The descriptor stays open between calls so the
    // kernel can flag changes on it.
    static std::mutex mutex;
    static UniqueDescriptor fd;
    static pid_t opener = 0;
    static std::shared_ptr<const std::vector<MountEntry>> cached;
    std::lock_guard lock(mutex);
    if (fd.valid() && opener != ::getpid()) {
        // A forked child shares the parent's open file, and with it the one
        // notice of a change: reading it here would hide the change there.
        fd.reset();
        cached = nullptr;
    }
    if (!fd.valid()) {
        opener = ::getpid();
        fd.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) {
            // When the file cannot be opened, each call returns a fresh empty table and tries the
            // open again next time.
            return std::make_shared<const std::vector<MountEntry>>();
        }
    }
    bool changed = cached == nullptr;
    if (!changed) {
        // The kernel flags the file with POLLPRI when a mount comes or goes.
        pollfd p{fd.get(), POLLPRI, 0};
        // A zero timeout makes this a check rather than a wait. Any nonzero result, including a
        // poll error, forces a reread.
        changed = ::poll(&p, 1, 0) != 0;
    }
    if (changed) {
        cached = std::make_shared<const std::vector<MountEntry>>(
            ParseMountTable(ReadWholeFile(fd.get())));
    }
    return cached;
}

bool IsHostPathPrefix(const std::string& prefix, const std::string& hostPath) {
    // "/" is a prefix of every absolute path. Any other prefix must end at a '/' boundary, so
    // /mnt/a covers /mnt/a/b but not /mnt/ab.
    if (prefix == "/") {
        return !hostPath.empty() && hostPath[0] == '/';
    }
    return hostPath.compare(0, prefix.size(), prefix) == 0 &&
           (hostPath.size() == prefix.size() || hostPath[prefix.size()] == '/');
}

const MountEntry* FindMount(const std::vector<MountEntry>& table, int mountId,
                            const std::string& hostPath) {
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : table) {
        // An exact id match returns at once; an id of zero or below skips the search by id.
        if (mountId > 0 && entry.id == mountId) {
            return &entry;
        }
    }
    // Later entries are mounted over earlier ones at the same place.
    for (const MountEntry& entry : table) {
        if (IsHostPathPrefix(entry.mountPoint, hostPath) &&
            (best == nullptr || entry.mountPoint.size() >= best->mountPoint.size())) {
            best = &entry;
        }
    }
    return best;
}

} // namespace platform
