/*
 * Reads and writes an entry's owner, group, permission bits and POSIX access lists, either by path
 * or through an open File. Entry hides the difference: with a descriptor it uses the f* calls, and
 * with a folder descriptor plus a name it uses the *at calls on the link itself, so Read and Write
 * serve both ways alike. The path functions map the path first, then do their work in an AtEntry
 * callback that builds an Entry from the folder and name it is given. Write sets the owner first,
 * then the mode, then the lists. Every public function returns through Done, so the last error
 * always matches the code it answers.
 */
#include "platform/security.h"

#include "platform/confined.h"
#include "platform/drives.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// The attribute names under which the kernel keeps the access list and the list a folder hands
// down, in their on-disk form.
constexpr char kAccessListName[] = "system.posix_acl_access";
constexpr char kDefaultListName[] = "system.posix_acl_default";

// Every public function returns through here, so SetLastError sees the same code the caller gets.
ErrorCode Done(ErrorCode code) {
    SetLastError(code);
    return code;
}

// Where a descriptor's parts are read from and written to: an entry of a
// folder as for the *at calls (links themselves, never followed) or an open
// file.
struct Entry {
    int fd = -1;
    const char* path = nullptr;
    const File::StateAtOpen* known = nullptr; // what the open saw, if anything
    bool hasNoList = false;                   // known to have no access list
    // The folder that path is relative to; AT_FDCWD when the path stands alone.
    int folder = AT_FDCWD;
    const std::string* names = nullptr; // its attributes' names, where listed

    // Whether the entry may have the attribute: a list of its names that
    // lacks it spares the look.
    bool MayHave(std::string_view name) const {
        if (names == nullptr) {
            return true;
        }
        // The names lie back to back, each ending in a zero byte. For
        // "user.a\0system.posix_acl_access\0" the first look sees "user.a" (6 bytes), and start
        // moves to 7.
        for (std::size_t start = 0; start < names->size();) {
            const std::string_view listed(names->c_str() + start);
            if (listed == name) {
                return true;
            }
            start += listed.size() + 1;
        }
        return false;
    }

    // With a recorded open state, only mode, owner and group are filled and no system call is
    // made; callers read nothing else.
    int Stat(struct stat& st) const {
        if (known != nullptr) {
            st = {};
            st.st_mode = known->mode;
            st.st_uid = known->owner;
            st.st_gid = known->group;
            return 0;
        }
        // A descriptor wins; otherwise the entry is looked at relative to folder, without
        // following a final link.
        return fd >= 0 ? ::fstat(fd, &st) : ::fstatat(folder, path, &st, AT_SYMLINK_NOFOLLOW);
    }
    ssize_t GetList(const char* name, char* buffer, std::size_t size) const {
        return fd >= 0 ? ::fgetxattr(fd, name, buffer, size)
                       : GetAttributeAt(folder, path, name, buffer, size);
    }
    int SetList(const char* name, const std::string& value) const {
        return fd >= 0 ? ::fsetxattr(fd, name, value.data(), value.size(), 0)
                       : SetAttributeAt(folder, path, name, value.data(), value.size());
    }
    int RemoveList(const char* name) const {
        return fd >= 0 ? ::fremovexattr(fd, name) : RemoveAttributeAt(folder, path, name);
    }
    int Own(uid_t owner, gid_t group) const {
        return fd >= 0 ? ::fchown(fd, owner, group)
                       : ::fchownat(folder, path, owner, group, AT_SYMLINK_NOFOLLOW);
    }
    int Mode(mode_t mode) const {
        // Never called for a link; beneath a confined root not even a link
        // swapped in meanwhile is followed.
        return fd >= 0
                   ? ::fchmod(fd, mode)
                   : ::fchmodat(folder, path, mode, folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW);
    }
};

// The list's value, empty when the entry has none (or the file system keeps none).
int ReadList(const Entry& entry, const char* name, std::string& value) {
    // Cleared first, so every early return leaves an empty value.
    value.clear();
    if (!entry.MayHave(name)) {
        return 0;
    }
    // One call is enough for most lists; a larger one fails here with ERANGE.
    char small[512];
    ssize_t length = entry.GetList(name, small, sizeof small);
    if (length >= 0) {
        value.assign(small, static_cast<std::size_t>(length));
        return 0;
    }
    // Larger than expected: ask for the length, then read, while it keeps growing.
    while (errno == ERANGE) {
        length = entry.GetList(name, nullptr, 0);
        if (length < 0) {
            break;
        }
        // The list can grow between the length query and the read, which fails with ERANGE again
        // and repeats the loop.
        value.resize(static_cast<std::size_t>(length));
        length = entry.GetList(name, value.data(), value.size());
        if (length >= 0) {
            value.resize(static_cast<std::size_t>(length));
            return 0;
        }
    }
    const int error = errno;
    value.clear();
    // A missing list, or a file system that keeps none, counts as an empty list and not as an
    // error.
    return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP ? 0 : error;
}

ErrorCode Read(const Entry& entry, SecurityDescriptor& descriptor) {
    descriptor = SecurityDescriptor{};
    struct stat st;
    if (entry.Stat(st) != 0) {
        return TranslateErrno(errno);
    }
    descriptor.owner = st.st_uid;
    descriptor.group = st.st_gid;
    // Keeps the set-id, sticky and permission bits and drops the file type.
    descriptor.mode = st.st_mode & 07777;
    // A link has only owner, group and mode; no lists are read for it.
    if (S_ISLNK(st.st_mode)) {
        return kErrorSuccess;
    }
    if (const int error = ReadList(entry, kAccessListName, descriptor.accessList)) {
        return TranslateErrno(error);
    }
    // Only folders have a list they hand down.
    if (S_ISDIR(st.st_mode)) {
        if (const int error = ReadList(entry, kDefaultListName, descriptor.defaultList)) {
            return TranslateErrno(error);
        }
    }
    return kErrorSuccess;
}

bool IsNoListSupport(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

ErrorCode Write(const Entry& entry, const SecurityDescriptor& descriptor) {
    struct stat st;
    if (entry.Stat(st) != 0) {
        return TranslateErrno(errno);
    }
    // Without the right to change owners, a different owner or group is left as it is, and nothing
    // is reported.
    if ((st.st_uid != descriptor.owner || st.st_gid != descriptor.group) && CanChangeOwner()) {
        if (entry.Own(descriptor.owner, descriptor.group) != 0) {
            // EINVAL means an owner or group the system cannot take.
            return errno == EINVAL ? kErrorInvalidOwner : TranslateErrno(errno);
        }
    }
    if (S_ISLNK(st.st_mode)) {
        return kErrorSuccess; // a link has no permissions of its own
    }
    // The permission bits first: setting an access list afterwards would
    // otherwise be overruled by them, and chown above may have dropped the
    // set-id bits.
    if ((st.st_mode & 07777) != descriptor.mode && entry.Mode(descriptor.mode) != 0) {
        return TranslateErrno(errno);
    }
    // A failure with a list is kept, not returned, so the default list is still written; the first
    // failure wins.
    ErrorCode result = kErrorSuccess;
    if (!descriptor.accessList.empty()) {
        if (entry.SetList(kAccessListName, descriptor.accessList) != 0) {
            result = IsNoListSupport(errno) ? kErrorNotSupported : TranslateErrno(errno);
        }
    } else if (!entry.hasNoList && entry.RemoveList(kAccessListName) != 0 && errno != ENODATA &&
               !IsNoListSupport(errno)) {
        result = TranslateErrno(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        if (!descriptor.defaultList.empty()) {
            if (entry.SetList(kDefaultListName, descriptor.defaultList) != 0 &&
                result == kErrorSuccess) {
                result = IsNoListSupport(errno) ? kErrorNotSupported : TranslateErrno(errno);
            }
        } else if (entry.RemoveList(kDefaultListName) != 0 && errno != ENODATA &&
                   !IsNoListSupport(errno) && result == kErrorSuccess) {
            result = TranslateErrno(errno);
        }
    }
    return result;
}

// A new file has an access list only when its folder hands one down. The
// answer is kept for the folder asked last, as files come folder by folder.
bool FolderHandsDownList(const std::string& fileHostPath) {
    // Kept per thread, so threads do not share or race on the cache.
    thread_local std::string lastFolder;
    thread_local bool lastAnswer = true;
    const std::size_t slash = fileHostPath.rfind('/');
    if (slash == std::string::npos) {
        return true;
    }
    // "/a/b" asks about "/a"; "/b" asks about "/", because the slash is at 0.
    const std::string_view folder =
        std::string_view(fileHostPath).substr(0, slash == 0 ? 1 : slash);
    if (folder != lastFolder) {
        lastFolder.assign(folder);
        char probe[1];
        // A size of 0 asks only for the length. A list that is there, or any error other than
        // "absent" or "unsupported", counts as handing one down, so in doubt Write still tries the
        // removal.
        lastAnswer = ::getxattr(lastFolder.c_str(), kDefaultListName, probe, 0) >= 0 ||
                     (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP);
    }
    return lastAnswer;
}

bool HostPathOf(std::u16string_view path, std::string& hostPath, ErrorCode& error) {
    if ((error = MapPath(path, hostPath)) != kErrorSuccess) {
        return false;
    }
    struct stat st;
    // Only an entry that is not there under its exact name goes to ResolveCase.
    if (::lstat(hostPath.c_str(), &st) != 0 && errno == ENOENT) {
        ResolveCase(hostPath, LastComponent::LookUp);
    }
    return true;
}

} // namespace

ErrorCode ReadSecurity(std::u16string_view path, SecurityDescriptor& descriptor) {
    descriptor = SecurityDescriptor{};
    std::string hostPath;
    if (const ErrorCode mapError = MapPath(path, hostPath)) {
        return Done(mapError);
    }
    // Beneath a confined root no link on the way is passed: a source folder
    // swapped for one lends no other folder's owner or lists.
    ErrorCode error = kErrorSuccess;
    const int failed = WithCaseLookup(hostPath, LastComponent::LookUp, [&](const std::string& p) {
        return AtEntry(
            p,
            [&](int folder, const char* name) {
                struct stat st;
                // A failed look returns -1 so that the failure comes out of AtEntry; Read's own
                // result travels through error instead.
                if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    return -1;
                }
                error = Read(Entry{-1, name, nullptr, false, folder}, descriptor);
                return 0;
            },
            Confines::Reading);
    });
    if (failed != 0) {
        error = TranslateErrno(failed);
    }
    // When the parent folder is missing too, the answer becomes "path not found": for "/x/y/z"
    // with no "/x/y" it is 3, not 2.
    if (error == kErrorFileNotFound) {
        struct stat st;
        std::string parent = hostPath.substr(0, hostPath.rfind('/'));
        if (parent.empty() || ::stat(parent.c_str(), &st) != 0) {
            error = kErrorPathNotFound;
        }
    }
    return Done(error);
}

ErrorCode ReadSecurity(const File& file, SecurityDescriptor& descriptor) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    // The open's recorded state spares Read a fstat.
    Entry entry{file.Descriptor(), nullptr, file.KnownState()};
    // The names are listed once for the access list and the user's
    // attributes together (CopyUserAttributes).
    int listError = 0;
    // listError goes unchecked; when no names are given, MayHave lets every attribute be looked
    // up.
    entry.names = file.AttributeNames(listError);
    return Done(Read(entry, descriptor));
}

ErrorCode ReadOwnership(std::u16string_view path, std::uint32_t& owner, std::uint32_t& group,
                        std::uint32_t& mode) {
    std::string hostPath;
    if (const ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    // One look per entry: this runs for every file of a run that carries
    // security, most of which match.
    struct stat st;
    if (const int error =
            WithCaseLookup(hostPath, LastComponent::LookUp, [&st](const std::string& p) {
                return AtEntry(
                    p,
                    [&st](int folder, const char* name) {
                        return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW);
                    },
                    Confines::Reading);
            })) {
        return Done(TranslateErrno(error));
    }
    owner = st.st_uid;
    group = st.st_gid;
    mode = st.st_mode & 07777;
    return Done(kErrorSuccess);
}

ErrorCode SameAccessLists(std::u16string_view first, std::u16string_view second, bool folders,
                          bool& same) {
    same = false;
    std::string paths[2];
    // The first path that cannot be mapped ends the comparison with its error.
    if (ErrorCode error = MapPath(first, paths[0]);
        error != kErrorSuccess || (error = MapPath(second, paths[1])) != kErrorSuccess) {
        return Done(error);
    }
    for (const char* name : {kAccessListName, kDefaultListName}) {
        // The default list comes last, so leaving the loop skips only it.
        if (name == kDefaultListName && !folders) {
            break;
        }
        // The lengths first (0 for none): most files have no list at all.
        ssize_t lengths[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            const int error =
                WithCaseLookup(paths[side], LastComponent::LookUp, [&](const std::string& p) {
                    return AtEntry(
                        p,
                        [&](int folder, const char* entry) {
                            lengths[side] = GetAttributeAt(folder, entry, name, nullptr, 0);
                            // A missing list counts as length 0, so two entries without lists
                            // compare equal.
                            if (lengths[side] < 0 && errno == ENODATA) {
                                lengths[side] = 0;
                            }
                            return lengths[side] < 0 ? -1 : 0;
                        },
                        Confines::Reading);
                });
            if (error != 0) {
                return Done(IsNoListSupport(error) ? kErrorNotSupported : TranslateErrno(error));
            }
        }
        // Different lengths settle the answer as "not the same", with success.
        if (lengths[0] != lengths[1]) {
            return Done(kErrorSuccess);
        }
        // Neither side has this list: go on to the next.
        if (lengths[0] == 0) {
            continue;
        }
        std::string lists[2];
        for (int side = 0; side < 2; ++side) {
            int error = 0;
            if (AtEntry(
                    paths[side],
                    [&](int folder, const char* entry) {
                        error =
                            ReadList(Entry{-1, entry, nullptr, false, folder}, name, lists[side]);
                        return 0;
                    },
                    Confines::Reading) != 0) {
                error = errno;
            }
            if (error != 0) {
                return Done(TranslateErrno(error));
            }
        }
        if (lists[0] != lists[1]) {
            return Done(kErrorSuccess);
        }
    }
    // Reached only when every list compared has matched.
    same = true;
    return Done(kErrorSuccess);
}

ErrorCode WriteSecurity(std::u16string_view path, const SecurityDescriptor& descriptor) {
    std::string hostPath;
    ErrorCode error = kErrorSuccess;
    if (!HostPathOf(path, hostPath, error)) {
        return Done(error);
    }
    ErrorCode result = kErrorSuccess;
    if (AtEntry(hostPath, [&](int folder, const char* name) {
            // Write's result travels through result; AtEntry's own failure is reported from errno.
            result = Write(Entry{-1, name, nullptr, false, folder}, descriptor);
            return 0;
        }) != 0) {
        return Done(TranslateErrno(errno));
    }
    return Done(result);
}

ErrorCode WriteSecurity(File& file, const SecurityDescriptor& descriptor) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    // The Entry below has no recorded state, so Write makes a fresh fstat.
    file.ForgetState();
    Entry entry{file.Descriptor(), nullptr};
    // A file this open made, in a folder that hands down no list, cannot have an access list yet,
    // so Write skips removing one.
    entry.hasNoList = file.CreatedByOpen() && !FolderHandsDownList(file.HostPath());
    return Done(Write(entry, descriptor));
}

ErrorCode WritePermissions(std::u16string_view path, std::uint32_t mode) {
    std::string hostPath;
    ErrorCode error = kErrorSuccess;
    if (!HostPathOf(path, hostPath, error)) {
        return Done(error);
    }
    const int failed = AtEntry(hostPath, [&](int folder, const char* name) {
        struct stat st;
        const Entry entry{-1, name, nullptr, false, folder};
        if (entry.Stat(st) != 0) {
            return -1;
        }
        // A link has no permission bits to set, and bits that already match need no call.
        if (S_ISLNK(st.st_mode) || (st.st_mode & 07777) == (mode & 07777)) {
            return 0;
        }
        return entry.Mode(mode & 07777);
    });
    return Done(failed == 0 ? kErrorSuccess : TranslateErrno(errno));
}

ErrorCode WritePermissions(File& file, std::uint32_t mode) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    file.ForgetState();
    struct stat st;
    // When fstat fails, the code falls through to fchmod, which reports any error.
    if (::fstat(file.Descriptor(), &st) == 0 && (st.st_mode & 07777) == (mode & 07777)) {
        return Done(kErrorSuccess);
    }
    return Done(::fchmod(file.Descriptor(), mode & 07777) == 0 ? kErrorSuccess
                                                               : TranslateErrno(errno));
}

bool CanChangeOwner() {
    // Worked out once per process; the answer does not change afterwards.
    static const bool canChange = [] {
        __user_cap_header_struct header{};
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // If the capability query fails, running as effective user 0 counts as having the right.
        if (::syscall(SYS_capget, &header, data) != 0) {
            return ::geteuid() == 0;
        }
        // The CAP_CHOWN bit of the effective set: capability n is bit n % 32 of word n / 32, so
        // CAP_CHOWN (0) is bit 0 of word 0.
        return (data[CAP_CHOWN / 32].effective & (1u << (CAP_CHOWN % 32))) != 0;
    }();
    return canChange;
}

} // namespace platform
