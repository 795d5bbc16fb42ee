// Listing the network over SMB with libsmbclient. The library keeps state
// per context and is not safe across threads, so every call makes a context
// of its own under one lock, and frees it (with the credentials it cached)
// before returning.
#include "platform/network/network.h"

#include "platform/drives.h"
#include "platform/network/network_detail.h"
#include "platform/text.h"
#include "platform/unique_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <libsmbclient.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the browse program inherits this process's environment.
extern char** environ;

namespace platform {

// Stores through a volatile pointer so the zeroing is not dropped as dead writes before the clear.
// Only the string's current buffer is overwritten.
void WipeText(std::u16string& text) {
    volatile char16_t* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        p[i] = 0;
    }
    text.clear();
}

void WipeBytes(std::string& bytes) {
    volatile char* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        p[i] = 0;
    }
    bytes.clear();
}

void NetCredentials::Wipe() {
    WipeText(userName);
    WipeText(password);
}

namespace {

// A reply that takes longer than this is taken for an unreachable computer:
// a run must not hang on a computer that went away.
constexpr int kSmbTimeoutMilliseconds = 5000;
// Total idle time RunDnsSdBrowse waits for output, counted in 100 ms poll steps.
constexpr int kDnsSdMilliseconds = 3000;

// Serializes every use of the SMB library and of the session map, except SessionCredentials, which
// reads the map without it.
std::mutex smbMutex;

// The SMB client library is loaded at its first use: it brings some eighty
// libraries with it, which every start of the program would otherwise load,
// whether it goes near the network or not (a scheduled run, a report).
struct SmbLibrary {
    decltype(&smbc_new_context) newContext = nullptr;
    decltype(&smbc_free_context) freeContext = nullptr;
    decltype(&smbc_init_context) initContext = nullptr;
    decltype(&smbc_setOptionUserData) setUserData = nullptr;
    decltype(&smbc_getOptionUserData) getUserData = nullptr;
    decltype(&smbc_setFunctionAuthDataWithContext) setAuthData = nullptr;
    decltype(&smbc_setTimeout) setTimeout = nullptr;
    decltype(&smbc_setOptionNoAutoAnonymousLogin) setNoAutoAnonymousLogin = nullptr;
    decltype(&smbc_getFunctionOpendir) opendir = nullptr;
    decltype(&smbc_getFunctionReaddir) readdir = nullptr;
    decltype(&smbc_getFunctionClosedir) closedir = nullptr;
    decltype(&smbc_getFunctionStatVFS) statVfs = nullptr;
    decltype(&smbc_getWorkgroup) workgroup = nullptr;
    // True only when the library opened and every symbol resolved; after a partial load it stays
    // false and no function pointer is called.
    bool loaded = false;
};

// Kept loaded for the life of the process once loaded; without the library
// every call fails as if the memory for a session could not be had.
const SmbLibrary& Smb() {
    // The static initializer runs once, and the dlopen handle is never closed, so the loaded
    // pointers stay usable.
    static const SmbLibrary library = [] {
        SmbLibrary smb;
        void* handle = ::dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return smb;
        }
        auto load = [handle](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(handle, name));
            return function != nullptr;
        };
        // The && chain stops at the first symbol that is missing.
        smb.loaded = load(smb.newContext, "smbc_new_context") &&
                     load(smb.freeContext, "smbc_free_context") &&
                     load(smb.initContext, "smbc_init_context") &&
                     load(smb.setUserData, "smbc_setOptionUserData") &&
                     load(smb.getUserData, "smbc_getOptionUserData") &&
                     load(smb.setAuthData, "smbc_setFunctionAuthDataWithContext") &&
                     load(smb.setTimeout, "smbc_setTimeout") &&
                     load(smb.setNoAutoAnonymousLogin, "smbc_setOptionNoAutoAnonymousLogin") &&
                     load(smb.opendir, "smbc_getFunctionOpendir") &&
                     load(smb.readdir, "smbc_getFunctionReaddir") &&
                     load(smb.closedir, "smbc_getFunctionClosedir") &&
                     load(smb.statVfs, "smbc_getFunctionStatVFS") &&
                     load(smb.workgroup, "smbc_getWorkgroup");
        return smb;
    }();
    return library;
}

// Session credentials per computer (upper-case name), as UTF-8; kept in
// memory only, for the listings of a computer after its log-in.
std::map<std::u16string, SecretCredentials>& Sessions() {
    // Keyed by SessionKey, so spellings of a computer name that differ only in case share one
    // entry.
    static std::map<std::u16string, SecretCredentials> sessions;
    return sessions;
}

// Library callback that fills the user name and password buffers from the SecretCredentials
// attached to the context; the workgroup buffer is left as the library gave it.
void AuthData(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupLength,
              char* userName, int userNameLength, char* password, int passwordLength) {
    const auto* credentials = static_cast<const SecretCredentials*>(Smb().getUserData(context));
    auto put = [](char* out, int length, const std::string& value) {
        if (length <= 0) {
            return;
        }
        // Copies at most length - 1 bytes and always writes a terminator, so a 10-byte user name
        // in an 8-byte buffer keeps its first 7 bytes.
        const std::size_t n = std::min(value.size(), static_cast<std::size_t>(length - 1));
        std::memcpy(out, value.data(), n);
        out[n] = '\0';
    };
    (void)workgroup;
    (void)workgroupLength;
    // No credentials is an anonymous session, which servers that allow guests
    // take for one.
    put(userName, userNameLength, credentials != nullptr ? credentials->userName : "");
    put(password, passwordLength, credentials != nullptr ? credentials->password : "");
}

// One library context for the length of a call.
class SmbContext {
public:
    // The context stores only the pointer, so the credentials must outlive this object. A null
    // context_ afterwards means the library is missing or setup failed, and callers check get()
    // first.
    explicit SmbContext(const SecretCredentials* credentials) {
        const SmbLibrary& smb = Smb();
        context_ = smb.loaded ? smb.newContext() : nullptr;
        if (context_ == nullptr) {
            return;
        }
        // The library takes a non-const pointer; AuthData only reads it, as const.
        smb.setUserData(context_, const_cast<SecretCredentials*>(credentials));
        smb.setAuthData(context_, &AuthData);
        smb.setTimeout(context_, kSmbTimeoutMilliseconds);
        // A failed log-in must fail, not turn silently into a guest session.
        smb.setNoAutoAnonymousLogin(context_, 1);
        if (smb.initContext(context_) == nullptr) {
            smb.freeContext(context_, 1);
            context_ = nullptr;
        }
    }
    ~SmbContext() {
        if (context_ != nullptr) {
            Smb().freeContext(context_, 1);
        }
    }
    SmbContext(const SmbContext&) = delete;
    SmbContext& operator=(const SmbContext&) = delete;

    SMBCCTX* get() const { return context_; }

    // Opens a listing; errno is kept in error on failure.
    SMBCFILE* Open(const std::string& url, int& error) {
        // The library hands out its opendir function per context, and that function is then called
        // with the same context.
        SMBCFILE* dir = Smb().opendir(context_)(context_, url.c_str());
        // errno is read at once, before any other call can overwrite it.
        error = dir == nullptr ? errno : 0;
        return dir;
    }
    smbc_dirent* Next(SMBCFILE* dir) { return Smb().readdir(context_)(context_, dir); }
    void Close(SMBCFILE* dir) { Smb().closedir(context_)(context_, dir); }

private:
    SMBCCTX* context_ = nullptr;
};

// Maps errno to the program's error codes. Not-found means a missing share when a share was
// addressed and a missing computer otherwise; connection-level failures all count as a bad network
// path.
ErrorCode NetworkErrorOf(int error, bool shareLevel) {
    switch (error) {
    case 0:
        return kErrorSuccess;
    case EACCES:
    case EPERM:
        return kErrorAccessDenied;
    case ENOENT:
    case ENODEV:
        return shareLevel ? kErrorBadNetName : kErrorBadNetpath;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ECONNRESET:
    case ENXIO:
    case EINVAL:
        return kErrorBadNetpath;
    default:
        return kErrorUnexpectedNetworkError;
    }
}

// smb:// URLs take their names percent-encoded.
std::string UrlPart(std::u16string_view name) {
    // Keeps unreserved ASCII and '$' (hidden shares end in it) and percent-encodes every other
    // UTF-8 byte; a space becomes %20 and é becomes %C3%A9.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : TextToUtf8(name)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '$') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::u16string SessionKey(std::u16string_view computer) {
    return ToUpper(computer);
}

// Returns a pointer into the session map, or null when no session was kept for the computer.
const SecretCredentials* SessionOf(std::u16string_view computer) {
    auto it = Sessions().find(SessionKey(computer));
    return it == Sessions().end() ? nullptr : &it->second;
}

// Lists one smb:// URL; with shares, the entries of share kinds.
ErrorCode ListUrl(const std::string& url, const SecretCredentials* credentials, bool shareLevel,
                  const std::function<void(const smbc_dirent&)>& take) {
    // Each listing gets a fresh context, so no library state carries over between calls.
    SmbContext context(credentials);
    if (context.get() == nullptr) {
        return kErrorNotEnoughMemory;
    }
    int error = 0;
    SMBCFILE* dir = context.Open(url, error);
    if (dir == nullptr) {
        return NetworkErrorOf(error, shareLevel);
    }
    // Entries go to take one by one until readdir returns null.
    while (const smbc_dirent* entry = context.Next(dir)) {
        take(*entry);
    }
    context.Close(dir);
    return kErrorSuccess;
}

// Access denied where a session is opened is a failed log-in: the server
// refused the user, not one share.
ErrorCode ClassifyDenied(ErrorCode code, std::u16string_view computer,
                         const SecretCredentials* credentials) {
    // Tries the same credentials at the computer level. If the server refuses them there too, the
    // log-in itself failed. Anonymous attempts keep plain access denied.
    if (code != kErrorAccessDenied) {
        return code;
    }
    const ErrorCode session =
        ListUrl("smb://" + UrlPart(computer), credentials, false, [](const smbc_dirent&) {});
    return session == kErrorAccessDenied && credentials != nullptr ? kErrorLogonFailure : code;
}

// A linear, case-insensitive check that keeps the first spelling of a name.
void AddUnique(std::vector<std::u16string>& names, std::u16string name) {
    for (const std::u16string& known : names) {
        if (EqualsNoCase(known, name)) {
            return;
        }
    }
    names.push_back(std::move(name));
}

// avahi-browse, when it is installed; nothing when it is not or when no
// daemon answers.
std::string RunDnsSdBrowse() {
    const char* const candidates[] = {"/usr/bin/avahi-browse", "/usr/local/bin/avahi-browse"};
    const char* program = nullptr;
    // Every candidate is checked, so a later one that exists replaces an earlier one.
    for (const char* candidate : candidates) {
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
        }
    }
    if (program == nullptr) {
        return {};
    }
    UniqueDescriptor readEnd;
    UniqueDescriptor writeEnd;
    if (!OpenPipe(readEnd, writeEnd)) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the pipe, while input and error go to /dev/null, so the child never
    // reads this process's input or writes to its terminal.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Asks for resolved, parsable records of the _smb._tcp service, the form ParseDnsSdComputers
    // reads.
    char* const argv[] = {const_cast<char*>(program),
                          const_cast<char*>("-p"),
                          const_cast<char*>("-t"),
                          const_cast<char*>("-r"),
                          const_cast<char*>("-k"),
                          const_cast<char*>("_smb._tcp"),
                          nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset(); // the program's copy alone keeps the pipe open
    std::string output;
    if (spawned == 0) {
        int waited = 0;
        char buffer[4096];
        // Only idle 100 ms polls count toward the limit, so output is read for as long as it keeps
        // arriving. End of file or a read error stops early.
        while (waited < kDnsSdMilliseconds) {
            pollfd p{readEnd.get(), POLLIN, 0};
            const int ready = ::poll(&p, 1, 100);
            if (ready < 0 && errno != EINTR) {
                break;
            }
            if (ready <= 0) {
                waited += 100;
                continue;
            }
            const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            output.append(buffer, static_cast<std::size_t>(n));
        }
        ::kill(pid, SIGTERM);
        // The child is signalled and reaped in every case, whether it has already finished or not.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return output;
}

} // namespace

const SecretCredentials* SessionCredentials(std::u16string_view computer) {
    return SessionOf(computer);
}

// Wipes the old secret, then converts each field to UTF-8 through a temporary that is wiped after
// copying.
void SecretsOf(const NetCredentials& credentials, SecretCredentials& secret) {
    secret.Wipe();
    std::string text = TextToUtf8(credentials.userName);
    secret.userName = text;
    WipeBytes(text);
    text = TextToUtf8(credentials.password);
    secret.password = text;
    WipeBytes(text);
}

// Clears every kept log-in; later listings run without credentials until a computer is connected
// again.
void ForgetSessions() {
    std::lock_guard lock(smbMutex);
    Sessions().clear();
}

// Lists the share and discards its entries, then lets ClassifyDenied tell a share-level denial
// from a failed log-in.
ErrorCode CheckShareAccess(std::u16string_view computer, std::u16string_view share,
                           const SecretCredentials* credentials) {
    std::lock_guard lock(smbMutex);
    const ErrorCode code = ListUrl("smb://" + UrlPart(computer) + "/" + UrlPart(share), credentials,
                                   true, [](const smbc_dirent&) {});
    return ClassifyDenied(code, computer, credentials);
}

void KeepSession(std::u16string_view computer, const SecretCredentials& credentials) {
    std::lock_guard lock(smbMutex);
    Sessions()[SessionKey(computer)].CopyFrom(credentials);
}

// Asks a throwaway context with no credentials for the configured workgroup. Falls back to
// WORKGROUP when the library is missing or reports none.
std::u16string LocalWorkgroup() {
    std::lock_guard lock(smbMutex);
    SmbContext context(nullptr);
    const char* workgroup = context.get() != nullptr ? Smb().workgroup(context.get()) : nullptr;
    if (workgroup == nullptr || *workgroup == '\0') {
        return u"WORKGROUP";
    }
    return Utf8ToText(workgroup);
}

ErrorCode EnumerateShares(std::u16string_view computer, std::vector<NetShare>& shares) {
    shares.clear();
    std::lock_guard lock(smbMutex);
    const SecretCredentials* credentials = SessionOf(computer);
    const ErrorCode code =
        ListUrl("smb://" + UrlPart(computer), credentials, false, [&](const smbc_dirent& entry) {
            NetShare share;
            share.name = Utf8ToText(entry.name);
            share.comment = Utf8ToText(entry.comment != nullptr ? entry.comment : "");
            switch (entry.smbc_type) {
            case SMBC_FILE_SHARE:
                share.type = kShareTypeDisk;
                break;
            case SMBC_PRINTER_SHARE:
                share.type = kShareTypePrintQueue;
                break;
            case SMBC_COMMS_SHARE:
                share.type = kShareTypeDevice;
                break;
            case SMBC_IPC_SHARE:
                share.type = kShareTypeIpc;
                break;
            // Entry kinds other than the four share kinds are skipped.
            default:
                return;
            }
            // A trailing '$' adds the special flag to the share's kind, so IPC$ becomes the IPC
            // kind plus special.
            if (!share.name.empty() && share.name.back() == u'$') {
                share.type |= kShareTypeSpecial;
            }
            shares.push_back(std::move(share));
        });
    // With a kept session, a denial means the log-in failed.
    if (code == kErrorAccessDenied && credentials != nullptr) {
        return kErrorLogonFailure;
    }
    return code;
}

// The groups the browse list named: only those have a list of computers to
// ask for (asking for another name would send it to name resolution).
std::vector<std::u16string>& BrowsedGroups() {
    // Filled only by EnumerateWorkgroups and never emptied, so once a group is seen it stays
    // listable for the rest of the process.
    static std::vector<std::u16string> groups;
    return groups;
}

ErrorCode EnumerateWorkgroups(std::vector<std::u16string>& groups) {
    groups.clear();
    std::lock_guard lock(smbMutex);
    // Without a master browser there is no list; that is the usual case
    // today, not a failure.
    ListUrl("smb://", nullptr, false, [&](const smbc_dirent& entry) {
        if (entry.smbc_type == SMBC_WORKGROUP) {
            AddUnique(groups, Utf8ToText(entry.name));
        }
    });
    for (const std::u16string& group : groups) {
        AddUnique(BrowsedGroups(), group);
    }
    // Always succeeds; an empty list is a valid answer.
    return kErrorSuccess;
}

std::vector<std::u16string> ParseDnsSdComputers(std::string_view output) {
    // "=;eth0;IPv4;NAS;_smb._tcp;local;nas.local;192.168.1.5;445;"
    std::vector<std::u16string> computers;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        // Resolved records start with "=;"; every other line is skipped.
        if (!line.starts_with("=;")) {
            continue;
        }
        std::vector<std::string_view> fields;
        std::size_t fieldStart = 0;
        // The <= test lets a trailing ';' produce a final empty field, so field positions match
        // the record.
        while (fieldStart <= line.size()) {
            std::size_t fieldEnd = line.find(';', fieldStart);
            if (fieldEnd == std::string_view::npos) {
                fieldEnd = line.size();
            }
            fields.push_back(line.substr(fieldStart, fieldEnd - fieldStart));
            fieldStart = fieldEnd + 1;
        }
        if (fields.size() < 7 || fields[6].empty()) {
            continue;
        }
        // Field 6 is the host name: in the example it is nas.local, and with ".local" removed the
        // computer is "nas".
        std::string_view host = fields[6];
        if (host.ends_with(".local")) {
            host.remove_suffix(6);
        }
        if (!host.empty()) {
            AddUnique(computers, Utf8ToText(host));
        }
    }
    return computers;
}

// Merges three sources: the browse list (only for groups it named), then, for the local workgroup,
// the DNS-SD browse and the servers of mapped shares. The lock is released first because
// LocalWorkgroup takes it itself.
ErrorCode EnumerateComputers(std::u16string_view group, std::vector<std::u16string>& computers) {
    computers.clear();
    {
        std::lock_guard lock(smbMutex);
        const auto& browsed = BrowsedGroups();
        const bool inBrowseList =
            std::any_of(browsed.begin(), browsed.end(),
                        [&](const std::u16string& known) { return EqualsNoCase(known, group); });
        if (inBrowseList)
            ListUrl("smb://" + UrlPart(group), nullptr, false, [&](const smbc_dirent& entry) {
                if (entry.smbc_type == SMBC_SERVER) {
                    AddUnique(computers, Utf8ToText(entry.name));
                }
            });
    }
    if (EqualsNoCase(group, LocalWorkgroup())) {
        for (std::u16string& computer : ParseDnsSdComputers(RunDnsSdBrowse())) {
            AddUnique(computers, std::move(computer));
        }
        for (const ShareMapping& share : ListShares()) {
            AddUnique(computers, share.server);
        }
    }
    // If no source names a computer, the result is a bad network path.
    return computers.empty() ? kErrorBadNetpath : kErrorSuccess;
}

// Finds the connected share whose mount covers hostPath and asks its server for the share's space.
// Byte counts are block counts times f_frsize, or times f_bsize when f_frsize is 0.
ErrorCode SpaceOfConnectedShare(const std::string& hostPath, std::uint64_t& availableToCaller,
                                std::uint64_t& totalBytes, std::uint64_t& totalFreeBytes) {
    availableToCaller = totalBytes = totalFreeBytes = 0;
    for (const ConnectedShare& connected : ConnectedShares()) {
        // Each share has a mount of its own: the folders above the share's
        // root in it (the volume's root among them) hold that share alone.
        auto within = [](const std::string& inner, const std::string& outer) {
            return inner.compare(0, outer.size(), outer) == 0 &&
                   (inner.size() == outer.size() || inner[outer.size()] == '/');
        };
        // Matches a path inside the share's root, or a folder above that root whose path is no
        // shorter than the share's mount point.
        if (!within(hostPath, connected.hostRoot) &&
            !(within(connected.hostRoot, hostPath) &&
              hostPath.size() >= connected.mountPoint.size())) {
            continue;
        }
        // The lock is taken only for the matching share and held until this iteration returns.
        std::lock_guard lock(smbMutex);
        SmbContext context(SessionOf(connected.computer));
        if (context.get() == nullptr) {
            return kErrorNotEnoughMemory;
        }
        const std::string url =
            "smb://" + UrlPart(connected.computer) + "/" + UrlPart(connected.share);
        struct statvfs fs {};
        if (Smb().statVfs(context.get())(context.get(), const_cast<char*>(url.c_str()), &fs) != 0) {
            return NetworkErrorOf(errno, true);
        }
        const std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
        // With f_bavail 1000 and a unit of 4096, this gives 4096000 bytes.
        availableToCaller = fs.f_bavail * unit;
        totalBytes = fs.f_blocks * unit;
        totalFreeBytes = fs.f_bfree * unit;
        return kErrorSuccess;
    }
    // No connected share covers the path.
    return kErrorFileNotFound;
}

// Typed credentials take the place of a kept session and are kept only when the listing succeeds;
// on failure the existing session is left as it was.
ErrorCode ConnectComputer(std::u16string_view computer, const NetCredentials* credentials) {
    std::lock_guard lock(smbMutex);
    // typed lives for the whole call, because the context holds only a pointer to it.
    SecretCredentials typed;
    const SecretCredentials* used = SessionOf(computer);
    if (credentials != nullptr) {
        SecretsOf(*credentials, typed);
        used = &typed;
    }
    const ErrorCode code =
        ListUrl("smb://" + UrlPart(computer), used, false, [](const smbc_dirent&) {});
    if (code == kErrorSuccess && credentials != nullptr) {
        Sessions()[SessionKey(computer)].CopyFrom(typed);
    }
    if (code == kErrorAccessDenied && used != nullptr) {
        return kErrorLogonFailure;
    }
    return code;
}

} // namespace platform
