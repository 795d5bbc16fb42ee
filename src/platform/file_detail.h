// Inside the file layer: the helpers its files share. Not for use outside
// platform/file*.cpp and platform/copy.cpp.
#pragma once

#include "platform/clock.h"
#include "platform/confined.h"
#include "platform/drives.h"
#include "platform/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform::file_detail {

inline ErrorCode Done(ErrorCode code) {
    SetLastError(code);
    return code;
}

inline FileTime FromStatx(const statx_timestamp& t) {
    return FileTimeFromUnix(static_cast<std::int64_t>(t.tv_sec), t.tv_nsec);
}

inline timespec ToTimespec(const FileTime* time) {
    timespec stamp{};
    // Windows leaves a time alone for a null pointer and for the value 0.
    if (time == nullptr || *time == 0) {
        stamp.tv_nsec = UTIME_OMIT;
        return stamp;
    }
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    FileTimeToUnix(*time, seconds, nanoseconds);
    stamp.tv_sec = static_cast<time_t>(seconds);
    stamp.tv_nsec = static_cast<long>(nanoseconds);
    return stamp;
}

// Some file systems (FUSE ones among them) ignore a change of one time when
// the other is left alone, so a time left alone is passed as it is now.
inline void KeepUnchangedTime(timespec times[2], const struct stat& st) {
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec != UTIME_OMIT) {
        times[0] = st.st_atim;
    } else if (times[1].tv_nsec == UTIME_OMIT && times[0].tv_nsec != UTIME_OMIT) {
        times[1] = st.st_mtim;
    }
}

// The creation time: the birth time where the file system keeps one, else
// the earlier of the write and change times.
inline FileTime CreationTimeOf(const struct statx& st) {
    if ((st.stx_mask & STATX_BTIME) != 0 && st.stx_btime.tv_sec != 0) {
        return FromStatx(st.stx_btime);
    }
    const FileTime write = FromStatx(st.stx_mtime);
    const FileTime change = FromStatx(st.stx_ctime);
    return write < change ? write : change;
}

inline std::string ParentOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

// ENOENT means 2 when the folder exists and 3 when a folder on the way is
// missing, as Windows tells the two apart.
inline ErrorCode TranslateMissing(int error, const std::string& hostPath) {
    if (error == ENOENT) {
        struct stat st;
        if (::stat(ParentOf(hostPath).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return kErrorPathNotFound;
        }
        return kErrorFileNotFound;
    }
    return TranslateErrno(error);
}

// The extended attribute that marks a file the program writes under a
// passing name (MarkAsPartial).
inline constexpr char kPartialMarkName[] = "user.brevanolith.partial";

inline bool IsReadOnlyFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// Whether the path lies on a share mounted by the user-space SMB helper
// (smbnetfs), which needs care with times and extended attributes.
bool OnUserSpaceSmbMount(const std::string& hostPath);

// Two paths mapped for one operation: the first failure, or 0.
inline ErrorCode MapPaths(std::u16string_view first, std::string& hostFirst,
                          std::u16string_view second, std::string& hostSecond) {
    if (const ErrorCode error = MapPath(first, hostFirst)) {
        return error;
    }
    return MapPath(second, hostSecond);
}

// The shape of the operations by path: the path mapped once, then
// operation(folder, name) run on its entry as AtEntry runs it, once more
// after the look-up without regard to case when a component is not there
// as written. Returns the mapping's failure, or 0 with the errno of the last
// try (0 when it succeeded) in error; hostPath is the path as found. kind:
// the operation's, as for AtEntry.
template <typename Operation>
ErrorCode OnMappedEntry(std::u16string_view path, LastComponent last, std::string& hostPath,
                        int& error, Operation operation, Confines kind = Confines::Writing) {
    error = 0;
    if (const ErrorCode mapped = MapPath(path, hostPath)) {
        return mapped;
    }
    error = WithCaseLookup(hostPath, last, [&operation, kind](const std::string& p) {
        return AtEntry(p, operation, kind);
    });
    return kErrorSuccess;
}

} // namespace platform::file_detail
