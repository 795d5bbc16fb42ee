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
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    struct stat st;
    if (const int error =
            WithCaseLookup(hostPath, LastComponent::LookUp,
                           [&st](const std::string& p) { return ::lstat(p.c_str(), &st); })) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(StoreAttributes(hostPath, attributes));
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
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    if (const int error =
            WithCaseLookup(hostPath, LastComponent::LookUp, [&times](const std::string& p) {
                return AtEntry(p, [&times](int folder, const char* name) {
                    struct stat st;
                    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                        return -1;
                    }
                    KeepUnchangedTime(times, st);
                    return ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
                });
            })) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(kErrorSuccess);
}

ErrorCode CreateDirectory(std::u16string_view path) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    const int error = WithCaseLookup(hostPath, LastComponent::AsWritten, [](const std::string& p) {
        return AtEntry(p,
                       [](int folder, const char* name) { return ::mkdirat(folder, name, 0777); });
    });
    if (error == 0) {
        return Done(kErrorSuccess);
    }
    if (error == EEXIST) {
        return Done(kErrorAlreadyExists);
    }
    return Done(error == ENOENT ? kErrorPathNotFound : TranslateErrno(error));
}

ErrorCode RemoveDirectory(std::u16string_view path) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    ForgetKeptFolder(); // the folder may be the one kept
    ErrorCode result = kErrorSuccess;
    const int error = WithCaseLookup(hostPath, LastComponent::LookUp, [&](const std::string& p) {
        return AtEntry(p, [&](int folder, const char* name) {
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
    });
    if (error != 0) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(result);
}

ErrorCode DeleteFile(std::u16string_view path, SpaceRelease release) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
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
            const int holder = release == SpaceRelease::Background && S_ISREG(st.st_mode) &&
                                       st.st_nlink == 1 && st.st_size > 0
                                   ? ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC)
                                   : -1;
            if (::unlinkat(folder, name, 0) != 0) {
                result = TranslateErrno(errno);
                if (holder >= 0) {
                    ::close(holder);
                }
                return 0;
            }
            CloseInBackground(holder);
            return 0;
        });
    });
    if (error != 0) {
        return Done(TranslateMissing(error, hostPath));
    }
    return Done(result);
}

ErrorCode FlushFolderOf(std::u16string_view path) {
    std::string hostPath;
    if (ErrorCode error = MapPath(path, hostPath)) {
        return Done(error);
    }
    const std::string folder = ParentOf(hostPath);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Done(TranslateErrno(errno, ErrnoContext::Folder));
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename stands all the same.
    return Done(result == 0 || error == EINVAL || error == EROFS ? kErrorSuccess
                                                                 : TranslateErrno(error));
}

ErrorCode MoveFile(std::u16string_view from, std::u16string_view to, MoveMode mode) {
    std::string hostFrom;
    std::string hostTo;
    if (ErrorCode error = MapPath(from, hostFrom)) {
        return Done(error);
    }
    if (ErrorCode error = MapPath(to, hostTo)) {
        return Done(error);
    }
    struct stat st;
    if (const int error =
            WithCaseLookup(hostFrom, LastComponent::LookUp, [&st](const std::string& p) {
                return AtEntry(p, [&st](int folder, const char* name) {
                    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW);
                });
            })) {
        return Done(TranslateMissing(error, hostFrom));
    }
    EntryFolder fromFolder;
    if (const int error = fromFolder.Open(hostFrom)) {
        return Done(TranslateErrno(error));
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
        return Done(result);
    }
    if (error == EEXIST) {
        return Done(kErrorAlreadyExists);
    }
    return Done(error == ENOENT ? kErrorPathNotFound : TranslateErrno(error));
}

} // namespace platform
