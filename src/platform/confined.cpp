#include "platform/confined.h"

#include "platform/drives.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

struct Root {
    std::string written;  // the host path as the run named it
    std::string resolved; // the same with its case as on disk
    UniqueDescriptor fd;  // opened at first use: the root may not exist yet
    Confines what = Confines::Both;
};

bool ConfinesOperation(const Root& root, Confines operation) {
    return operation == Confines::Both || root.what == Confines::Both || root.what == operation;
}

std::mutex rootsMutex;
// Both forms of every root's path lead to it; a run may confine many
// folders (a restore of many items), so each ancestor of a path is looked up
// rather than every root compared.
std::unordered_map<std::uint64_t, std::unique_ptr<Root>>& Roots() {
    static std::unordered_map<std::uint64_t, std::unique_ptr<Root>> roots;
    return roots;
}
std::unordered_multimap<std::string, Root*>& RootsByPath() {
    static std::unordered_multimap<std::string, Root*> byPath;
    return byPath;
}
std::uint64_t lastId = 0;
// Changes with every root that comes or goes, so that a folder kept from
// before is never used under other roots.
std::atomic<std::uint64_t> generation{1};
std::atomic<int> rootCount{0};

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The innermost root that path lies strictly beneath and that confines the
// operation, and the length of its path as path spells it; null when there
// is none. Under rootsMutex.
Root* FindRoot(std::string_view path, std::size_t& rootLength, Confines operation) {
    const auto& byPath = RootsByPath();
    std::string prefix(path);
    while (true) {
        const std::size_t slash = prefix.rfind('/');
        if (slash == std::string::npos || prefix.size() <= 1) {
            return nullptr;
        }
        prefix.resize(slash == 0 ? 1 : slash);
        const auto [first, end] = byPath.equal_range(prefix);
        for (auto it = first; it != end; ++it) {
            if (ConfinesOperation(*it->second, operation)) {
                rootLength = prefix.size();
                return it->second;
            }
        }
    }
}

// Opens folder relative beneath the root's handle without following a link
// on the way. Returns the descriptor or -errno.
int OpenBeneath(int rootFd, const std::string& relative) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    static std::atomic<bool> haveOpenat2{true};
    if (haveOpenat2.load(std::memory_order_relaxed)) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
            if (fd >= 0) {
                return static_cast<int>(fd);
            }
            if (errno != EAGAIN) {
                break; // EAGAIN: a rename meanwhile, which only a new try can tell
            }
        }
        if (errno != ENOSYS) {
            return -errno;
        }
        haveOpenat2.store(false, std::memory_order_relaxed);
    }
    // Kernels before 5.6: one component at a time, none of them a link.
    int current = rootFd;
    UniqueDescriptor reached; // current, once it is no longer the root
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        int error = 0;
        int next = -1;
        if (component == "..") {
            error = EXDEV;
        } else {
            next =
                ::openat(current, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            error = next < 0 ? errno : 0;
            struct stat st;
            if (error == ENOTDIR &&
                ::fstatat(current, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode)) {
                error = ELOOP;
            }
        }
        if (error != 0) {
            return -error;
        }
        reached.reset(next);
        current = next;
    }
    return reached.valid() ? reached.release() : ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
}

// The folder of the last entry this thread worked on: entries come folder
// by folder, and most operations on one file share its folder.
struct KeptFolder {
    std::uint64_t generation = 0; // 0: nothing kept
    std::string hostFolder;
    int fd = AT_FDCWD;
    UniqueDescriptor owned; // fd, when it is ours to close (not a root's)
    bool confined = false;
    int borrowers = 0;
    bool typeKnown = false;
    long type = 0; // its file system's, once typeKnown

    ~KeptFolder() { Reset(); }
    void Reset() {
        owned.reset();
        generation = 0;
        hostFolder.clear();
        fd = AT_FDCWD;
        confined = false;
        typeKnown = false;
    }
};

// One for each kind of operation, as each kind is confined beneath other
// roots: a copy reads in a source folder and writes in a target folder,
// file after file.
thread_local KeptFolder keptFolders[3];

KeptFolder& KeptFor(Confines operation) {
    return keptFolders[static_cast<int>(operation)];
}

// The folder of hostPath (its host path folder) resolved under the roots;
// owned holds fd when it is not the root's own. fd AT_FDCWD and confined
// false when no root holds it. 0 or errno.
int ResolveFolder(std::string_view folder, const std::string& hostPath, Confines operation, int& fd,
                  UniqueDescriptor& owned, bool& confined) {
    fd = AT_FDCWD;
    owned.reset();
    confined = false;
    int rootFd = -1;
    std::size_t rootLength = 0;
    std::string written;
    {
        std::lock_guard<std::mutex> lock(rootsMutex);
        Root* best = FindRoot(hostPath, rootLength, operation);
        if (best == nullptr) {
            return 0;
        }
        rootFd = best->fd.get();
        written = best->written;
    }
    if (rootFd < 0) {
        // Made since the run began, perhaps: its case as on disk now. The
        // look-up may list folders through this module, so the roots are not
        // held meanwhile.
        std::string now = written;
        ResolveCase(now, LastComponent::LookUp);
        UniqueDescriptor opened(::open(now.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!opened.valid()) {
            return errno;
        }
        std::lock_guard<std::mutex> lock(rootsMutex);
        Root* best = FindRoot(hostPath, rootLength, operation);
        if (best == nullptr) {
            return 0;
        }
        if (!best->fd.valid()) {
            best->fd = std::move(opened); // else another thread was first
        }
        rootFd = best->fd.get();
    }
    confined = true;
    if (folder.size() <= rootLength) {
        fd = rootFd; // the root itself
        return 0;
    }
    // The root "/" ends in its slash; any other root is followed by one.
    const std::size_t start = rootLength == 1 ? 1 : rootLength + 1;
    const int result = OpenBeneath(rootFd, std::string(folder.substr(start)));
    if (result < 0) {
        return -result;
    }
    fd = result;
    owned.reset(result);
    return 0;
}

#ifndef SYS_setxattrat
#define SYS_setxattrat 463
#endif
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
#ifndef SYS_removexattrat
#define SYS_removexattrat 466
#endif

struct XattrArguments {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

// The *xattrat calls came with Linux 6.13; before, the folder's entry in
// /proc stands for the folder.
std::atomic<bool> haveXattrAt{true};

bool ProcPath(int folder, const char* name, char (&path)[64 + 4096]) {
    const int length = std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folder, name);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

bool ByPath(int folder, const char* name) {
    return folder == AT_FDCWD || name[0] == '/';
}

} // namespace

ConfinedRoot::ConfinedRoot(std::u16string_view path, Confines what) {
    std::string hostPath;
    if (MapPath(path, hostPath) != kErrorSuccess || hostPath.empty()) {
        return;
    }
    auto root = std::make_unique<Root>();
    root->written = WithoutTrailingSlashes(std::move(hostPath));
    root->resolved = root->written;
    root->what = what;
    ResolveCase(root->resolved, LastComponent::LookUp);
    std::lock_guard<std::mutex> lock(rootsMutex);
    id_ = ++lastId;
    RootsByPath().emplace(root->written, root.get());
    if (root->resolved != root->written) {
        RootsByPath().emplace(root->resolved, root.get());
    }
    Roots().emplace(id_, std::move(root));
    rootCount.fetch_add(1);
    generation.fetch_add(1);
}

ConfinedRoot::~ConfinedRoot() {
    if (id_ == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(rootsMutex);
    auto& roots = Roots();
    const auto it = roots.find(id_);
    if (it != roots.end()) {
        Root* root = it->second.get();
        auto& byPath = RootsByPath();
        for (const std::string* form : {&root->written, &root->resolved}) {
            auto [entry, end] = byPath.equal_range(*form);
            while (entry != end) {
                entry = entry->second == root ? byPath.erase(entry) : std::next(entry);
            }
        }
        roots.erase(it); // with its handle
    }
    rootCount.fetch_sub(1);
    generation.fetch_add(1);
}

bool IsBeneathConfinedRoot(std::u16string_view path) {
    std::string hostPath;
    if (rootCount.load() == 0 || MapPath(path, hostPath) != kErrorSuccess) {
        return false;
    }
    std::lock_guard<std::mutex> lock(rootsMutex);
    std::size_t rootLength = 0;
    return FindRoot(hostPath, rootLength, Confines::Writing) != nullptr;
}

void ForgetKeptFolder() {
    for (KeptFolder& kept : keptFolders) {
        if (kept.borrowers == 0) {
            kept.Reset();
        } else {
            kept.generation = 0; // closed once its last user is done
        }
    }
}

bool KeptFolderFileSystemType(int folder, long& type) {
    KeptFolder& kept = KeptFor(Confines::Writing);
    if (kept.generation == 0 || !kept.confined || kept.fd != folder || folder < 0) {
        return false;
    }
    if (!kept.typeKnown) {
        struct statfs fs {};
        if (::fstatfs(folder, &fs) != 0) {
            return false;
        }
        kept.type = static_cast<long>(fs.f_type);
        kept.typeKnown = true;
    }
    type = kept.type;
    return true;
}

EntryFolder::~EntryFolder() {
    if (fromCache_) {
        KeptFolder& kept = KeptFor(operation_);
        if (--kept.borrowers == 0 && kept.generation == 0) {
            kept.Reset();
        }
    }
}

int EntryFolder::Open(const std::string& hostPath, Confines operation) {
    hostPath_ = &hostPath;
    name_ = hostPath.c_str();
    operation_ = operation;
    KeptFolder& kept = KeptFor(operation);
    if (rootCount.load(std::memory_order_relaxed) == 0) {
        return 0;
    }
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) {
        return 0;
    }
    const std::string_view folder = std::string_view(hostPath).substr(0, slash == 0 ? 1 : slash);
    const std::uint64_t now = generation.load();
    if (kept.generation == now && kept.hostFolder == folder) {
        if (kept.confined) {
            fd_ = kept.fd;
            name_ = hostPath.c_str() + slash + 1;
            confined_ = true;
            fromCache_ = true;
            ++kept.borrowers;
        }
        return 0;
    }
    int fd = AT_FDCWD;
    UniqueDescriptor owned;
    bool confined = false;
    if (const int error = ResolveFolder(folder, hostPath, operation, fd, owned, confined)) {
        return error;
    }
    if (!confined) {
        if (kept.borrowers == 0) {
            kept.Reset();
            kept.generation = now;
            kept.hostFolder.assign(folder);
        }
        return 0;
    }
    name_ = hostPath.c_str() + slash + 1;
    confined_ = true;
    if (kept.borrowers == 0) {
        kept.Reset();
        kept.generation = now;
        kept.hostFolder.assign(folder);
        kept.fd = fd;
        kept.owned = std::move(owned);
        kept.confined = true;
        kept.borrowers = 1;
        fd_ = fd;
        fromCache_ = true;
        return 0;
    }
    // The kept folder is in use by another entry of this operation (a rename
    // between two folders): this one is resolved for the moment only. A
    // root's own handle is never given out uncached.
    if (!owned.valid()) {
        owned.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!owned.valid()) {
            return errno;
        }
    }
    owned_ = std::move(owned);
    fd_ = owned_.get();
    return 0;
}

bool EntryFolder::Refresh() {
    if (!fromCache_ || hostPath_ == nullptr) {
        return false;
    }
    KeptFolder& kept = KeptFor(operation_);
    // Others may still hold the kept handle; it goes with the last of them.
    kept.generation = 0;
    fromCache_ = false;
    if (--kept.borrowers == 0) {
        kept.Reset();
    }
    const std::string& hostPath = *hostPath_;
    const std::size_t slash = hostPath.rfind('/');
    const std::string_view folder = std::string_view(hostPath).substr(0, slash == 0 ? 1 : slash);
    int fd = AT_FDCWD;
    bool confined = false;
    if (const int error = ResolveFolder(folder, hostPath, operation_, fd, owned_, confined)) {
        fd_ = AT_FDCWD;
        confined_ = false;
        errno = error;
        return false;
    }
    if (confined && !owned_.valid()) {
        owned_.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!owned_.valid()) {
            fd_ = AT_FDCWD;
            confined_ = false;
            return false;
        }
        fd = owned_.get();
    }
    confined_ = confined;
    fd_ = fd;
    if (!confined_) {
        name_ = hostPath.c_str();
    }
    return true;
}

std::ptrdiff_t GetAttributeAt(int folder, const char* name, const char* attribute, void* value,
                              std::size_t size) {
    if (ByPath(folder, name)) {
        return ::lgetxattr(name, attribute, value, size);
    }
    if (haveXattrAt.load(std::memory_order_relaxed)) {
        XattrArguments arguments{reinterpret_cast<std::uintptr_t>(value),
                                 static_cast<std::uint32_t>(size), 0};
        const long result = ::syscall(SYS_getxattrat, folder, name, AT_SYMLINK_NOFOLLOW, attribute,
                                      &arguments, sizeof arguments);
        if (result >= 0 || errno != ENOSYS) {
            return result;
        }
        haveXattrAt.store(false, std::memory_order_relaxed);
    }
    char path[64 + 4096];
    return ProcPath(folder, name, path) ? ::lgetxattr(path, attribute, value, size) : -1;
}

int SetAttributeAt(int folder, const char* name, const char* attribute, const void* value,
                   std::size_t size) {
    if (ByPath(folder, name)) {
        return ::lsetxattr(name, attribute, value, size, 0);
    }
    if (haveXattrAt.load(std::memory_order_relaxed)) {
        XattrArguments arguments{reinterpret_cast<std::uintptr_t>(value),
                                 static_cast<std::uint32_t>(size), 0};
        const long result = ::syscall(SYS_setxattrat, folder, name, AT_SYMLINK_NOFOLLOW, attribute,
                                      &arguments, sizeof arguments);
        if (result >= 0 || errno != ENOSYS) {
            return result < 0 ? -1 : 0;
        }
        haveXattrAt.store(false, std::memory_order_relaxed);
    }
    char path[64 + 4096];
    return ProcPath(folder, name, path) ? ::lsetxattr(path, attribute, value, size, 0) : -1;
}

int RemoveAttributeAt(int folder, const char* name, const char* attribute) {
    if (ByPath(folder, name)) {
        return ::lremovexattr(name, attribute);
    }
    if (haveXattrAt.load(std::memory_order_relaxed)) {
        const long result =
            ::syscall(SYS_removexattrat, folder, name, AT_SYMLINK_NOFOLLOW, attribute);
        if (result >= 0 || errno != ENOSYS) {
            return result < 0 ? -1 : 0;
        }
        haveXattrAt.store(false, std::memory_order_relaxed);
    }
    char path[64 + 4096];
    return ProcPath(folder, name, path) ? ::lremovexattr(path, attribute) : -1;
}

} // namespace platform
