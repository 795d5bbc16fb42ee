// Symbolic links, the reparse points of this platform.
#include "platform/confined.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/file_detail.h"

#include <unistd.h>

namespace platform {

using namespace file_detail;

// Maps the path and reads the link stored at it, looking the name up without regard to case if
// needed. The target comes back in host form, trimmed to the length readlinkat returned.
ErrorCode ReadSymbolicLink(std::u16string_view path, std::string& hostTarget) {
    hostTarget.clear();
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    std::string buffer(4096, '\0');
    ssize_t length = -1;
    // Beneath a confined root the link is reached without following another.
    const int error = WithCaseLookup(hostPath, LastComponent::LookUp, [&](const std::string& p) {
        return AtEntry(
            p,
            [&](int folder, const char* name) {
                length = ::readlinkat(folder, name, buffer.data(), buffer.size());
                // Returning -1 leaves errno in place, and WithCaseLookup hands that errno back as
                // error.
                return length < 0 ? -1 : 0;
            },
            Confines::Reading);
    });
    // readlinkat gives EINVAL when the entry exists but is not a symbolic link.
    if (error == EINVAL) {
        return Done(kErrorNotAReparsePoint);
    }
    if (error != 0) {
        return Done(TranslateMissing(error, hostPath));
    }
    // length is not negative here, because error is zero only when readlinkat succeeded.
    buffer.resize(static_cast<std::size_t>(length));
    hostTarget = std::move(buffer);
    return Done(kErrorSuccess);
}

// Creates a link at path pointing to hostTarget. An existing entry that is not a folder is
// replaced, while a folder gives kErrorAlreadyExists. A failure during the replacement goes into
// result and the lambda returns 0, so error carries only failures of the first symlinkat or of the
// look-up.
ErrorCode CreateSymbolicLink(std::u16string_view path, std::string_view hostTarget) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    const std::string target(hostTarget);
    ErrorCode result = kErrorSuccess;
    const int error = WithCaseLookup(hostPath, LastComponent::AsWritten, [&](const std::string& p) {
        return AtEntry(p, [&](int folder, const char* name) {
            if (::symlinkat(target.c_str(), folder, name) == 0) {
                return 0;
            }
            if (errno != EEXIST) {
                return -1;
            }
            // Replace in one step, so the name never points nowhere.
            struct stat st;
            // A folder is never replaced by a link.
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                result = kErrorAlreadyExists;
                return 0;
            }
            // The temporary name adds ".bvlink-" and the process id to the name; for example,
            // "a.txt" becomes "a.txt.bvlink-4242" in the same folder, so the rename stays within
            // one folder.
            const std::string temporary =
                std::string(name) + ".bvlink-" + std::to_string(::getpid());
            if (::symlinkat(target.c_str(), folder, temporary.c_str()) != 0) {
                result = TranslateErrno(errno);
                return 0;
            }
            // renameat puts the new link over the old entry in one step. If it fails, the
            // temporary link is removed.
            if (::renameat(folder, temporary.c_str(), folder, name) != 0) {
                result = TranslateErrno(errno);
                ::unlinkat(folder, temporary.c_str(), 0);
            }
            return 0;
        });
    });
    if (error != 0) {
        // ENOENT means a folder on the way is missing, since the link's own name need not exist.
        return Done(error == ENOENT ? kErrorPathNotFound : TranslateErrno(error));
    }
    return Done(result);
}

// An empty name makes readlinkat read the link the descriptor itself refers to. ENOENT or EINVAL
// mean the descriptor is not on a link.
ErrorCode ReadSymbolicLink(const File& link, std::string& hostTarget) {
    hostTarget.clear();
    if (!link.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlinkat(link.Descriptor(), "", buffer.data(), buffer.size());
    if (length < 0) {
        return Done(errno == ENOENT || errno == EINVAL ? kErrorNotAReparsePoint
                                                       : TranslateErrno(errno));
    }
    buffer.resize(static_cast<std::size_t>(length));
    hostTarget = std::move(buffer);
    return Done(kErrorSuccess);
}

// Puts a link to hostTarget where the open file's entry is, then reopens the handle on the link
// itself. The new link is first made under a temporary name and then renamed over the entry.
ErrorCode ReplaceBySymbolicLink(File& file, std::string_view hostTarget) {
    if (!file.IsOpen()) {
        return Done(kErrorInvalidHandle);
    }
    // The path is taken before the handle is closed further down.
    const std::string hostPath = file.HostPath();
    struct stat st;
    if (::fstat(file.Descriptor(), &st) != 0) {
        return Done(TranslateErrno(errno));
    }
    const std::string target(hostTarget);
    ErrorCode result = kErrorSuccess;
    const int error = AtEntry(hostPath, [&](int folder, const char* name) {
        const std::string temporary = std::string(name) + ".bvlink-" + std::to_string(::getpid());
        if (::symlinkat(target.c_str(), folder, temporary.c_str()) != 0) {
            return -1;
        }
        // rename cannot put a link over a folder, so the folder is removed first.
        if (S_ISDIR(st.st_mode)) {
            // Only an empty folder gives way; rmdir refuses any other.
            if (::unlinkat(folder, name, AT_REMOVEDIR) != 0) {
                result = TranslateErrno(errno, ErrnoContext::Folder);
                ::unlinkat(folder, temporary.c_str(), 0);
                return 0;
            }
        }
        if (::renameat(folder, temporary.c_str(), folder, name) != 0) {
            result = TranslateErrno(errno);
            ::unlinkat(folder, temporary.c_str(), 0);
        }
        return 0;
    });
    if (error != 0 || result != kErrorSuccess) {
        return Done(error != 0 ? TranslateErrno(errno) : result);
    }
    // After the replacement the old handle is closed. If reopening fails, file stays closed and
    // the open error is returned.
    file.Close();
    File link;
    const ErrorCode openError = link.Open(FromHostPath(hostPath), Access::Attributes,
                                          Disposition::OpenExisting, kFlagOpenReparsePoint);
    if (openError == kErrorSuccess) {
        file = std::move(link);
    }
    return Done(openError);
}

} // namespace platform
