// Shares that are not mounted are mounted in user space with smbnetfs, one
// helper per share, under the user's private runtime folder (one no other
// user can have made first or can change), each in a folder of its own made
// with mkdtemp:
//
//   <runtime>/net-<pid>-<random>/mnt/<computer>/<share>   the share
//   <runtime>/net-<pid>-<random>/helper                   the helper's process id
//   <runtime>/net-<pid>-<random>/auth                     credentials, 0600, only
//                                                         while the helper starts
//
// smbnetfs reads its configuration once (periodic re-reading is switched
// off), so the credentials file is gone before the first file is touched.
// The folder name carries the owning process's id: a folder whose process is
// gone belongs to a killed run, and the next start takes it down.
#include "platform/drives.h"
#include "platform/mount_table.h"
#include "platform/network/network.h"
#include "platform/network/network_detail.h"
#include "platform/own_folders.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "platform/unique_descriptor.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kHelperProgram = "/usr/bin/smbnetfs";
constexpr const char* kUnmountProgram = "/usr/bin/fusermount";
constexpr auto kMountWait = std::chrono::seconds(15);

struct OwnMount {
    std::u16string computer;
    std::u16string share;
    std::string folder;
    std::string hostRoot;
    pid_t helper = 0;
};

std::mutex mountMutex;
std::vector<OwnMount>& OwnMounts() {
    static std::vector<OwnMount> mounts;
    return mounts;
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// Why the last connection of this thread could not make its mount folder.
thread_local std::u16string mountFolderProblem;

// The private parent of the mount folders; empty, with the problem told,
// when there is none this user can trust.
std::string MountParent(std::u16string& problem) {
    std::string parent;
    OwnershipProblem ownership;
    if (PrivateRuntimeFolder(parent, ownership) != kErrorSuccess) {
        problem = OwnershipProblemText(ownership);
        return {};
    }
    return parent;
}

// A new folder of its own for one mount, named so that the next start can
// tell whether its process is gone; nobody can have made it beforehand.
std::string MakeMountFolder(std::u16string& problem) {
    const std::string parent = MountParent(problem);
    if (parent.empty()) {
        return {};
    }
    std::string folder = parent + "/net-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        OwnershipProblem unusable;
        unusable.kind = OwnershipProblem::Kind::Unusable;
        unusable.path = parent;
        unusable.error = TranslateErrno(errno, ErrnoContext::Folder);
        problem = OwnershipProblemText(unusable);
        return {};
    }
    const std::string mountPoint = folder + "/mnt";
    if (::mkdir(mountPoint.c_str(), 0700) != 0) {
        OwnershipProblem unusable;
        unusable.kind = OwnershipProblem::Kind::Unusable;
        unusable.path = mountPoint;
        unusable.error = TranslateErrno(errno, ErrnoContext::Folder);
        problem = OwnershipProblemText(unusable);
        ::rmdir(folder.c_str());
        return {};
    }
    return folder;
}

bool WriteNewPrivateFile(const std::string& path, const std::string& text) {
    UniqueDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fd.reset();
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd.close() == 0;
}

std::string ReadSmallFile(const std::string& path) {
    const UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        return {};
    }
    char buffer[64];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

bool ProcessAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool IsMountPoint(const std::string& path) {
    for (const MountEntry& entry : *CurrentMountTable()) {
        if (entry.mountPoint == path) {
            return true;
        }
    }
    return false;
}

// Runs a program without a shell and waits for it; its exit status, -1 when
// it could not run.
int RunProgram(const char* program, std::initializer_list<const char*> arguments) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const char* argument : arguments) {
        argv.push_back(const_cast<char*>(argument));
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::execv(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Unmount(const std::string& mountPoint) {
    if (!IsMountPoint(mountPoint)) {
        return;
    }
    // Root may unmount directly; a user needs the FUSE helper.
    if (::umount2(mountPoint.c_str(), MNT_DETACH) != 0) {
        RunProgram(kUnmountProgram, {"-u", "-z", mountPoint.c_str()});
    }
}

void StopHelper(pid_t helper, bool ourChild) {
    if (helper <= 0) {
        return;
    }
    ::kill(helper, SIGTERM);
    if (!ourChild) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(helper, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(helper, SIGKILL);
            ::waitpid(helper, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Takes one mount folder down: helper, mount, files, folder.
void RemoveMountFolder(const std::string& folder, pid_t helper, bool ourChild) {
    const std::string mountPoint = folder + "/mnt";
    Unmount(mountPoint);
    StopHelper(helper, ourChild);
    Unmount(mountPoint);
    ::unlink((folder + "/auth").c_str());
    ::unlink((folder + "/smbnetfs.conf").c_str());
    ::unlink((folder + "/helper").c_str());
    ::rmdir(mountPoint.c_str());
    ::rmdir(folder.c_str());
}

// A quoted value of the helper's configuration; its lines hold no escapes.
bool QuotableValue(std::string_view value) {
    return value.find_first_of("\"\n\r") == std::string_view::npos &&
           value.find('\0') == std::string_view::npos && value.size() < 128;
}

ErrorCode MountWithHelper(std::u16string_view computer, std::u16string_view share,
                          const SecretCredentials* credentials, std::string& hostRoot) {
    if (::access(kHelperProgram, X_OK) != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
        return kErrorNotSupported;
    }
    const std::string computerName = TextToUtf8(computer);
    const std::string shareName = TextToUtf8(share);
    const std::string userName = credentials != nullptr ? credentials->userName : "";
    if (!QuotableValue(computerName) || !QuotableValue(shareName) || !QuotableValue(userName) ||
        (credentials != nullptr && !QuotableValue(credentials->password))) {
        return kErrorInvalidParameter;
    }
    // Not access denied: that would read, and be answered, as a wrong
    // password.
    const std::string folder = MakeMountFolder(mountFolderProblem);
    if (folder.empty()) {
        return kErrorCannotMake;
    }
    // A mount that does not come about takes its folder down again, and its
    // helper while that runs.
    pid_t running = 0;
    auto undo = OnScopeExit([&] { RemoveMountFolder(folder, running, true); });
    const std::string mountPoint = folder + "/mnt";
    const std::string authPath = folder + "/auth";
    const std::string configPath = folder + "/smbnetfs.conf";
    // Names the helper would hide ("HEAD", "desktop.ini", ...) are real
    // files of a backup; free space is what the server says, not a figure of
    // the helper's own.
    const std::string config = "config_update_period 0\n"
                               "smb_query_browsers \"false\"\n"
                               "show_$_shares \"true\"\n"
                               "use_libsecret \"false\"\n"
                               "stat_workaround_enable_default_entries \"false\"\n"
                               "stat_workaround_depth 0\n"
                               "include \"" +
                               authPath + "\"\n";
    std::string auth = "auth \"" + computerName + "/" + shareName + "\" \"" + userName + "\" \"" +
                       (credentials != nullptr ? credentials->password : std::string()) + "\"\n";
    const bool written =
        WriteNewPrivateFile(configPath, config) && WriteNewPrivateFile(authPath, auth);
    WipeBytes(auth);
    if (!written) {
        return kErrorAccessDenied;
    }

    const std::string options = "config=" + configPath;
    // One request at a time, in the order they came: the close of a copy
    // reaches the server before the times set on it after the close, which
    // would otherwise be stamped over (file.cpp).
    const char* argv[] = {kHelperProgram, mountPoint.c_str(), "-f",   "-s",
                          "-o",           options.c_str(),    nullptr};
    const pid_t helper = ::fork();
    if (helper < 0) {
        return kErrorNotEnoughMemory;
    }
    if (helper == 0) {
        // Its own session: a Ctrl+C meant for the run must not take the
        // share away under it.
        ::setsid();
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::execv(kHelperProgram, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    running = helper;
    WriteNewPrivateFile(folder + "/helper", std::to_string(helper) + "\n");

    const auto deadline = std::chrono::steady_clock::now() + kMountWait;
    bool mounted = false;
    bool helperEnded = false;
    while (!mounted && !helperEnded && std::chrono::steady_clock::now() < deadline) {
        mounted = IsMountPoint(mountPoint);
        int status = 0;
        helperEnded = !mounted && ::waitpid(helper, &status, WNOHANG) == helper;
        if (!mounted && !helperEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ::unlink(authPath.c_str());
    if (!mounted) {
        running = helperEnded ? 0 : helper;
        return kErrorNotSupported;
    }
    hostRoot = mountPoint + "/" + computerName + "/" + shareName;
    DIR* dir = ::opendir(hostRoot.c_str());
    if (dir == nullptr) {
        const int error = errno;
        return error == ENOENT
                   ? kErrorBadNetName
                   : (error == EACCES || error == EPERM ? kErrorAccessDenied : kErrorBadNetpath);
    }
    ::closedir(dir);
    undo.Dismiss();
    std::lock_guard lock(mountMutex);
    OwnMounts().push_back(
        {std::u16string(computer), std::u16string(share), folder, hostRoot, helper});
    return kErrorSuccess;
}

bool ShareIsMapped(std::u16string_view computer, std::u16string_view share) {
    for (const ShareMapping& mapping : ListShares()) {
        if (EqualsNoCase(mapping.server, computer) && EqualsNoCase(mapping.share, share)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string NetworkRuntimeFolder() {
    std::u16string ignored;
    return MountParent(ignored);
}

ErrorCode CheckShareMountFolder(std::u16string& problem) {
    problem.clear();
    return MountParent(problem).empty() ? kErrorCannotMake : kErrorSuccess;
}

std::u16string ShareMountFolderProblem() {
    return mountFolderProblem;
}

ErrorCode ConnectShare(std::u16string_view computer, std::u16string_view share,
                       const NetCredentials* credentials) {
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        // What the exit handler uses must outlive it: statics made after its
        // registration are destroyed before it runs.
        OwnMounts();
        ForgetSessions();
        CurrentMountTable();
        std::atexit(&DisconnectAllShares);
    });
    mountFolderProblem.clear();
    if (computer.empty() || share.empty()) {
        return kErrorBadNetName;
    }
    if (ShareIsMapped(computer, share)) {
        return kErrorSuccess;
    }
    SecretCredentials typed;
    const SecretCredentials* used = SessionCredentials(computer);
    if (credentials != nullptr) {
        SecretsOf(*credentials, typed);
        used = &typed;
    }
    const ErrorCode access = CheckShareAccess(computer, share, used);
    if (access != kErrorSuccess) {
        return access;
    }
    if (credentials != nullptr) {
        KeepSession(computer, typed);
    }
    std::string hostRoot;
    return MountWithHelper(computer, share, used, hostRoot);
}

std::vector<ConnectedShare> ConnectedShares() {
    std::lock_guard lock(mountMutex);
    std::vector<ConnectedShare> shares;
    for (const OwnMount& mount : OwnMounts()) {
        shares.push_back({mount.computer, mount.share, mount.hostRoot, mount.folder + "/mnt"});
    }
    return shares;
}

bool IsOnConnectedShare(std::u16string_view path) {
    auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (path.size() < 3 || !separator(path[0]) || !separator(path[1])) {
        return false;
    }
    std::u16string_view rest = path.substr(2);
    if (rest.size() >= 4 && rest[0] == u'?' && separator(rest[1])) {
        rest.remove_prefix(2);
        if (rest.size() < 4 || !EqualsNoCase(rest.substr(0, 3), u"UNC") || !separator(rest[3])) {
            return false;
        }
        rest.remove_prefix(4);
    }
    const std::size_t serverEnd = rest.find_first_of(u"\\/");
    if (serverEnd == std::u16string_view::npos) {
        return false;
    }
    const std::u16string_view computer = rest.substr(0, serverEnd);
    rest.remove_prefix(serverEnd + 1);
    const std::u16string_view share = rest.substr(0, rest.find_first_of(u"\\/"));
    std::lock_guard lock(mountMutex);
    for (const OwnMount& mount : OwnMounts()) {
        if (EqualsNoCase(mount.computer, computer) && EqualsNoCase(mount.share, share)) {
            return true;
        }
    }
    return false;
}

void DisconnectAllShares() {
    std::vector<OwnMount> mounts;
    {
        std::lock_guard lock(mountMutex);
        mounts.swap(OwnMounts());
    }
    for (const OwnMount& mount : mounts) {
        RemoveMountFolder(mount.folder, mount.helper, true);
    }
    ForgetSessions();
}

void CleanStaleShareMounts() {
    const std::string runtime = NetworkRuntimeFolder();
    if (runtime.empty()) {
        return;
    }
    DIR* dir = ::opendir(runtime.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!name.starts_with("net-")) {
            continue;
        }
        const pid_t owner = static_cast<pid_t>(std::strtol(name.c_str() + 4, nullptr, 10));
        if (owner != ::getpid() && !ProcessAlive(owner)) {
            stale.push_back(runtime + "/" + name);
        }
    }
    ::closedir(dir);
    for (const std::string& folder : stale) {
        if (!IsPrivateFolder(folder)) {
            continue;
        }
        pid_t helper = static_cast<pid_t>(std::atol(ReadSmallFile(folder + "/helper").c_str()));
        // Only a helper of ours is stopped: the id may have been reused.
        if (helper > 0 &&
            ReadSmallFile("/proc/" + std::to_string(helper) + "/comm") != "smbnetfs\n") {
            helper = 0;
        }
        RemoveMountFolder(folder, helper, false);
    }
}

} // namespace platform
