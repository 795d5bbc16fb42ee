// What a file carries beside its data: encryption, security, the mark of a
// file being written, and the user's extended attributes.
#include "platform/confined.h"
#include "platform/dos_attributes.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/file_detail.h"

#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

using namespace file_detail;

// Encryption cannot be changed here. The call succeeds only when the wanted state already matches
// the kAttrEncrypted bit from GetFileAttributes; otherwise it returns kErrorCallNotImplemented.
ErrorCode SetEncryption(std::u16string_view path, bool encrypted) {
    std::uint32_t attributes = 0;
    if (ErrorCode error = GetFileAttributes(path, attributes)) {
        return Done(error);
    }
    if (((attributes & kAttrEncrypted) != 0) == encrypted) {
        return Done(kErrorSuccess);
    }
    return Done(kErrorCallNotImplemented);
}

// Copies owner, group, permission bits and POSIX ACLs from the template to path. Both paths are
// mapped and their case resolved before use. ::stat follows a link at the template, so its
// target's values are copied.
ErrorCode CopySecurity(std::u16string_view templatePath, std::u16string_view path) {
    std::string hostTemplate;
    std::string hostPath;
    if (const ErrorCode error = MapPaths(templatePath, hostTemplate, path, hostPath)) {
        return Done(error);
    }
    ResolveCase(hostTemplate, LastComponent::LookUp);
    ResolveCase(hostPath, LastComponent::LookUp);
    struct stat source;
    if (::stat(hostTemplate.c_str(), &source) != 0) {
        return Done(TranslateMissing(errno, hostTemplate));
    }
    ErrorCode result = kErrorSuccess;
    const int error = AtEntry(hostPath, [&](int folder, const char* name) {
        struct stat st;
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return -1;
        }
        // Ownership needs privileges the process may lack; that is not an error.
        if (::fchownat(folder, name, source.st_uid, source.st_gid, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno != EPERM) {
            // Any failure other than EPERM stops the copy before the permissions are set.
            result = TranslateErrno(errno);
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            return 0; // a link has no permissions of its own
        }
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type;
        // for example, st_mode 0100644 becomes 0644.
        if (::fchmodat(folder, name, source.st_mode & 07777,
                       folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
            result = TranslateErrno(errno);
            return 0;
        }
        // The access ACL and the default ACL are each copied only where getxattr reads one from
        // the template. An ACL the template lacks is skipped.
        for (const char* list : {"system.posix_acl_access", "system.posix_acl_default"}) {
            char value[4096];
            const ssize_t length = ::getxattr(hostTemplate.c_str(), list, value, sizeof value);
            if (length >= 0) {
                SetAttributeAt(folder, name, list, value, static_cast<std::size_t>(length));
            }
        }
        return 0;
    });
    if (error != 0) {
        return Done(TranslateMissing(errno, hostPath));
    }
    if (result != kErrorSuccess) {
        return Done(result);
    }
    return Done(kErrorSuccess);
}

namespace {

// These errnos are taken to mean that the file system keeps no extended attributes; EPERM counts
// among them.
bool IsNoAttributeSupport(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

// Names the program keeps for itself: they describe the copy, not the file.
bool IsProgramAttribute(std::string_view name) {
    // These names are left out when user attributes are copied.
    return name == kDosAttributeName || name.starts_with("user.brevanolith.");
}

} // namespace

// Sets the mark to the value "1" on the open file. A file system without extended attributes gives
// kErrorNotSupported rather than the raw error.
ErrorCode MarkAsPartial(File& file) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    if (::fsetxattr(file.Descriptor(), kPartialMarkName, "1", 1, 0) != 0) {
        return Done(IsNoAttributeSupport(errno) ? kErrorNotSupported : TranslateErrno(errno));
    }
    return Done(kErrorSuccess);
}

ErrorCode UnmarkPartial(File& file) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    // ENODATA means there was no mark, which counts as success, so unmarking can be repeated.
    if (::fremovexattr(file.Descriptor(), kPartialMarkName) != 0 && errno != ENODATA) {
        return Done(TranslateErrno(errno));
    }
    return Done(kErrorSuccess);
}

// Removes the mark by path through OnMappedEntry, finding the name without regard to case if
// needed. A missing mark again counts as success.
ErrorCode UnmarkPartial(std::u16string_view path) {
    std::string hostPath;
    int error = 0;
    if (const ErrorCode mapError = OnMappedEntry(
            path, LastComponent::LookUp, hostPath, error, [](int folder, const char* name) {
                const int result = RemoveAttributeAt(folder, name, kPartialMarkName);
                // Turning ENODATA into 0 keeps error at zero, so no missing-file error is reported
                // for it.
                return result != 0 && errno == ENODATA ? 0 : result;
            })) {
        return Done(mapError);
    }
    return Done(error != 0 ? TranslateMissing(error, hostPath) : kErrorSuccess);
}

// Any failure reads as not marked, whether the mapping fails, the file is missing or the attribute
// is absent. lgetxattr does not follow a link at the last component.
bool IsMarkedPartial(std::u16string_view path) {
    std::string hostPath;
    if (MapPath(path, hostPath) != kErrorSuccess) {
        return false;
    }
    char value[8];
    return ::lgetxattr(hostPath.c_str(), kPartialMarkName, value, sizeof value) >= 0;
}

// Lists the extended attribute names once per open file and caches the list and its errno in
// open_. Later calls return the cache. The names are stored back to back, each ending in a NUL; on
// failure the result is nullptr and error holds the errno.
const std::string* File::AttributeNames(int& error) const {
    // On a user-space SMB share, ENOTSUP is cached without any listing.
    if (!open_.namesListed && OnUserSpaceSmbShare()) {
        // Never listed there (CopyUserAttributes): a listing makes the SMB
        // helper drop its connection. Each attribute is asked for instead.
        open_.namesListed = true;
        open_.namesError = ENOTSUP;
        open_.names.clear();
    }
    if (!open_.namesListed) {
        open_.names.resize(1024);
        ssize_t length = ::flistxattr(fd_.get(), open_.names.data(), open_.names.size());
        // ERANGE means the list is larger than the buffer. The size is asked for and the list read
        // again, and the loop repeats if the list grew in between.
        while (length < 0 && errno == ERANGE) {
            length = ::flistxattr(fd_.get(), nullptr, 0);
            if (length >= 0) {
                open_.names.resize(static_cast<std::size_t>(length));
                length = ::flistxattr(fd_.get(), open_.names.data(), open_.names.size());
            }
        }
        open_.namesError = length < 0 ? errno : 0;
        // A failed listing leaves the cached names empty.
        open_.names.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        open_.namesListed = true;
    }
    error = open_.namesError;
    return open_.namesError == 0 ? &open_.names : nullptr;
}

// Copies the source's "user." attributes to the target, leaving out the program's own names. The
// copy stops at the first failure on the target.
ErrorCode CopyUserAttributes(const File& source, File& target) {
    if (!source.IsOpen() || !target.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    // The SMB helper keeps no user attributes, and a listing makes it drop
    // its connection to the server for seconds, failing every file meanwhile.
    if (source.OnUserSpaceSmbShare()) {
        return Done(kErrorSuccess);
    }
    int listError = 0;
    const std::string* listed = source.AttributeNames(listError);
    if (listed == nullptr || listed->empty()) {
        // Nothing to copy, or a source that keeps none.
        return Done(listed != nullptr || IsNoAttributeSupport(listError)
                        ? kErrorSuccess
                        : TranslateErrno(listError));
    }
    const std::string& names = *listed;
    std::string value;
    // Walks the NUL-separated list. Example: "user.a\0user.bc\0" gives "user.a" and moves start to
    // 7, then gives "user.bc" and moves start to 15, the end.
    for (std::size_t start = 0; start < names.size();) {
        const char* name = names.c_str() + start;
        const std::string_view view(name);
        start += view.size() + 1;
        if (!view.starts_with("user.") || IsProgramAttribute(view)) {
            continue;
        }
        // Each value starts in a 256-byte buffer, which grows on ERANGE as the name list does in
        // AttributeNames.
        value.resize(256);
        ssize_t size = ::fgetxattr(source.Descriptor(), name, value.data(), value.size());
        while (size < 0 && errno == ERANGE) {
            size = ::fgetxattr(source.Descriptor(), name, nullptr, 0);
            if (size >= 0) {
                value.resize(static_cast<std::size_t>(size));
                size = ::fgetxattr(source.Descriptor(), name, value.data(), value.size());
            }
        }
        if (size < 0) {
            continue; // gone meanwhile
        }
        if (::fsetxattr(target.Descriptor(), name, value.data(), static_cast<std::size_t>(size),
                        0) != 0) {
            if (IsNoAttributeSupport(errno)) {
                // The first set refused for lack of support ends the copy as a success.
                return Done(kErrorSuccess); // the target's file system keeps none
            }
            // ENOSPC or E2BIG mean there is no room for the attribute, reported as kErrorDiskFull.
            return Done(errno == ENOSPC || errno == E2BIG ? kErrorDiskFull : TranslateErrno(errno));
        }
    }
    return Done(kErrorSuccess);
}

} // namespace platform
