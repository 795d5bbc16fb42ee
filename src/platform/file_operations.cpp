// Operations on files and folders by path: attributes, times, creating,
// deleting and moving.
#include "platform/confined.h"
#include "platform/dos_attributes.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/file_detail.h"
#include "platform/find.h"

#include <unistd.h>

namespace platform {

using namespace file_detail;

ErrorCode GetFileAttributes(std::u16string_view path, std::uint32_t& attributes) {
    attributes = kInvalidAttributes;
    FindData data;
    if (ErrorCode error = GetFindData(path, data)) {
        return Done(error);
    }
    attributes = data.attributes;
    return Done(kErrorSuccess);
}

ErrorCode GetExactFileAttributes(std::u16string_view path, std::uint32_t& attributes) {
    attributes = kInvalidAttributes;
    FindData data;
    if (ErrorCode error = GetExactFindData(path, data)) {
        return Done(error);
    }
    attributes = data.attributes;
    return Done(kErrorSuccess);
}

ErrorCode SetFileAttributes(std::u16string_view path, std::uint32_t attributes) {
    std::string hostPath;
    int error = 0;
    ErrorCode result = kErrorSuccess;
    // A run sets attributes on its sources too (their archive bits): beneath
    // a folder it only reads from, no link on the way is passed either.
    if (const ErrorCode mapError = OnMappedEntry(
            path, LastComponent::LookUp, hostPath, error,
            [&](int folder, const char* name) {
                return StoreAttributesAt(folder, name, attributes, result);
            },
            Confines::Both)) {
        return Done(mapError);
    }
    return Done(error != 0 ? TranslateMissing(error, hostPath) : result);
}

ErrorCode GetFileTimes(std::u16string_view path, FileTime* creation, FileTime* lastAccess,
                       FileTime* lastWrite) {
    FindData data;
    if (ErrorCode error = GetFindData(path, data)) {
        return Done(error);
    }
    if (creation != nullptr) {
        *creation = data.creationTime;
    }
    if (lastAccess != nullptr) {
        *lastAccess = data.lastAccessTime;
    }
    if (lastWrite != nullptr) {
        *lastWrite = data.lastWriteTime;
    }
    return Done(kErrorSuccess);
}

ErrorCode SetFileTimes(std::u16string_view path, const FileTime* /*creation*/,
                       const FileTime* lastAccess, const FileTime* lastWrite) {
    std::string hostPath;
    int error = 0;
    timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    if (const ErrorCode mapError = OnMappedEntry(
            path, LastComponent::LookUp, hostPath, error, [&times](int folder, const char* name) {
                struct stat st;
                if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    return -1;
                }
                KeepUnchangedTime(times, st);
                return ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
            })) {
        return Done(mapError);
    }
    return Done(error != 0 ? TranslateMissing(error, hostPath) : kErrorSuccess);
}

ErrorCode CreateDirectory(std::u16string_view path) {
    std::string hostPath;
    int error = 0;
    if (const ErrorCode mapError = OnMappedEntry(
            path, LastComponent::AsWritten, hostPath, error,
            [](int folder, const char* name) { return ::mkdirat(folder, name, 0777); })) {
        return Done(mapError);
    }
    if (error == 0) {
        return Done(kErrorSuccess);
    }
    if (error == EEXIST) {
        return Done(kErrorAlreadyExists);
    }
    return Done(error == ENOENT ? kErrorPathNotFound : TranslateErrno(error));
}

ErrorCode RemoveDirectory(std::u16string_view path) {
    ForgetKeptFolder(); // the folder may be the one kept
    std::string hostPath;
    int error = 0;
    ErrorCode result = kErrorSuccess;
    const ErrorCode mapError = OnMappedEntry(
        path, LastComponent::LookUp, hostPath, error, [&](int folder, const char* name) {
            struct stat st;
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return -1;
            }
            if (S_ISLNK(st.st_mode)) {
                // A link to a folder goes like a folder; the folder it
                // points to stays.
                struct stat target;
                if (::fstatat(folder, name, &target, 0) != 0 || !S_ISDIR(target.st_mode)) {
                    result = kErrorDirectory;
                    return 0;
                }
                result = ::unlinkat(folder, name, 0) == 0 ? kErrorSuccess : TranslateErrno(errno);
                return 0;
            }
            if (!S_ISDIR(st.st_mode)) {
                result = kErrorDirectory;
                return 0;
            }
            if (::unlinkat(folder, name, AT_REMOVEDIR) != 0) {
                result = TranslateErrno(errno, ErrnoContext::Folder);
            }
            return 0;
        });
    if (mapError != kErrorSuccess) {
        return Done(mapError);
    }
    if (error != 0) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(result);
}

namespace {

// DeleteFile and MoveFile on host paths already mapped; hostPath becomes the
// path as found.
ErrorCode DeleteHostFile(std::string& hostPath, SpaceRelease release) {
    ErrorCode result = kErrorSuccess;
    const int error = WithCaseLookup(hostPath, LastComponent::LookUp, [&](const std::string& p) {
        return AtEntry(p, [&](int folder, const char* name) {
            struct stat st;
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return -1;
            }
            if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) {
                result = kErrorAccessDenied;
                return 0;
            }
            // A handle without data access keeps the file's blocks after
            // the name is gone; closing it later frees them. Only the
            // last name frees anything.
            UniqueDescriptor holder;
            if (release == SpaceRelease::Background && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                st.st_size > 0) {
                holder.reset(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
            }
            if (::unlinkat(folder, name, 0) != 0) {
                result = TranslateErrno(errno);
                return 0;
            }
            CloseInBackground(std::move(holder));
            return 0;
        });
    });
    if (error != 0) {
        return TranslateMissing(error, hostPath);
    }
    return result;
}

ErrorCode MoveHostFile(std::string& hostFrom, std::string& hostTo, MoveMode mode) {
    struct stat st;
    if (const int error =
            WithCaseLookup(hostFrom, LastComponent::LookUp, [&st](const std::string& p) {
                return AtEntry(p, [&st](int folder, const char* name) {
                    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW);
                });
            })) {
        return TranslateMissing(error, hostFrom);
    }
    EntryFolder fromFolder;
    if (const int error = fromFolder.Open(hostFrom)) {
        return TranslateErrno(error);
    }
    const unsigned renameFlags = mode == MoveMode::FailIfExists ? RENAME_NOREPLACE : 0;
    ErrorCode result = kErrorSuccess;
    const int error = WithCaseLookup(hostTo, LastComponent::AsWritten, [&](const std::string& p) {
        return AtEntry(p, [&](int folder, const char* name) {
            struct stat target;
            if (p != hostFrom && ::fstatat(folder, name, &target, AT_SYMLINK_NOFOLLOW) == 0) {
                if (mode == MoveMode::FailIfExists) {
                    result = kErrorAlreadyExists;
                    return 0;
                }
                if (S_ISDIR(target.st_mode) || IsReadOnlyFile(target)) {
                    result = kErrorAccessDenied;
                    return 0;
                }
            }
            if (::renameat2(fromFolder.Descriptor(), fromFolder.Name(), folder, name,
                            renameFlags) == 0) {
                return 0;
            }
            if (errno == EINVAL && renameFlags != 0) {
                // A file system without no-replace renames: the check above stands.
                return ::renameat(fromFolder.Descriptor(), fromFolder.Name(), folder, name);
            }
            return -1;
        });
    });
    if (error == 0) {
        return result;
    }
    if (error == EEXIST) {
        return kErrorAlreadyExists;
    }
    return error == ENOENT ? kErrorPathNotFound : TranslateErrno(error);
}

} // namespace

ErrorCode DeleteFile(std::u16string_view path, SpaceRelease release) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    return Done(DeleteHostFile(hostPath, release));
}

ErrorCode CreateHardLink(std::u16string_view existing, std::u16string_view path) {
    std::string hostExisting;
    std::string hostPath;
    if (const ErrorCode error = MapPaths(existing, hostExisting, path, hostPath)) {
        return Done(error);
    }
    EntryFolder fromFolder;
    if (const int error = fromFolder.Open(hostExisting, Confines::Reading)) {
        return Done(TranslateErrno(error));
    }
    if (AtEntry(hostPath, [&](int folder, const char* name) {
            return ::linkat(fromFolder.Descriptor(), fromFolder.Name(), folder, name, 0);
        }) == 0) {
        return Done(kErrorSuccess);
    }
    const int error = errno;
    switch (error) {
    case EEXIST:
        return Done(kErrorAlreadyExists);
    case ENOENT:
        return Done(kErrorPathNotFound);
    case EPERM:
    case EMLINK:
    case ENOTSUP:
        // A file system without such links, or one that refuses this file one.
        return Done(kErrorNotSupported);
    default:
        return Done(TranslateErrno(error));
    }
}

ErrorCode FlushFolderOf(std::u16string_view path) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    const std::string folder = ParentOf(hostPath);
    const UniqueDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return Done(TranslateErrno(errno, ErrnoContext::Folder));
    }
    const int result = ::fsync(fd.get());
    const int error = errno;
    // Some file systems cannot sync a folder; the rename stands all the same.
    return Done(result == 0 || error == EINVAL || error == EROFS ? kErrorSuccess
                                                                 : TranslateErrno(error));
}

ErrorCode MoveFile(std::u16string_view from, std::u16string_view to, MoveMode mode) {
    std::string hostFrom;
    std::string hostTo;
    if (const ErrorCode error = MapPaths(from, hostFrom, to, hostTo)) {
        return Done(error);
    }
    return Done(MoveHostFile(hostFrom, hostTo, mode));
}

ErrorCode ReplaceFile(std::u16string_view complete, std::u16string_view path) {
    std::string hostComplete;
    std::string hostPath;
    if (const ErrorCode error = MapPaths(complete, hostComplete, path, hostPath)) {
        return Done(error);
    }
    // One rename over the old file: removing it first would leave the name
    // holding nothing until the rename, and a crash there loses both. Some
    // file systems flush the new file's data on such a rename; that flush is
    // what keeps the new file whole after a power loss.
    std::string oldHostPath = hostPath;
    // A handle on the old file keeps its blocks past the rename, to be
    // given back in the background (space_release.h).
    UniqueDescriptor holder;
    const bool oldFound =
        WithCaseLookup(oldHostPath, LastComponent::LookUp, [&holder](const std::string& p) {
            return AtEntry(p, [&holder](int folder, const char* name) {
                struct stat st;
                if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    return -1;
                }
                if (S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size > 0) {
                    holder.reset(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
                }
                return 0;
            });
        }) == 0;
    const auto nameOf = [](const std::string& host) {
        return std::string_view(host).substr(host.rfind('/') + 1);
    };
    const bool otherCase = oldFound && nameOf(oldHostPath) != nameOf(hostPath);
    if (beforeReplaceStep) {
        beforeReplaceStep();
    }
    const ErrorCode result =
        MoveHostFile(hostComplete, otherCase ? oldHostPath : hostPath, MoveMode::ReplaceExisting);
    if (result == kErrorSuccess) {
        CloseInBackground(std::move(holder));
    } else {
        holder.reset(); // the old file stays
    }
    if (result == kErrorSuccess && otherCase) {
        // Replaced under the old file's name, which then becomes the one
        // given, where no other file has it.
        if (beforeReplaceStep) {
            beforeReplaceStep();
        }
        MoveHostFile(oldHostPath, hostPath, MoveMode::FailIfExists);
    }
    return Done(result);
}

} // namespace platform
