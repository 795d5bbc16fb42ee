/*
 * Carries out file, folder, volume and shell-display requests for one owner, each by passing a
 * converted path to the platform layer and handing back its ErrorCode. Every path first goes
 * through Long, which gives LongPathName one of the six scratch_ strings. Methods that hold two
 * converted paths at once put them in slots 0 and 1, so the second conversion leaves the first
 * alone. WriteSparse turns long zero runs into zeroed ranges plus seeks, and needs a closing call
 * with a negative count. DisplayInformation and SpecialFolderInformation fill the single
 * shellInformation_ member and return it by reference, so each call overwrites the previous
 * result.
 */
#include "fs/file_utilities.h"

#include "fs/file_system_types.h"
#include "fs/paths.h"
#include "fs/texts.h"
#include "platform/find.h"
#include "platform/text.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

bool IsUnc(std::u16string_view path) {
    return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

// Windows wildcard matching without regard to case: "*" any run, "?" one
// character.
bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern) {
    // Greedy match that backtracks to the last '*'. On a mismatch, the star swallows one more name
    // character and matching resumes after it. For example, name ab.txt with pattern *.t?t: the
    // star first takes nothing, fails on 'a', then grows until '.' lines up. An empty pattern
    // matches only an empty name.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::u16string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || ToUpper(pattern[p]) == ToUpper(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name, so abc matches abc**.
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

// A zero run must be longer than this to be skipped; exactly 256 zero bytes are written as data.
constexpr std::size_t kSparseRunMinimum = 256;

} // namespace

// Callers that need two converted paths alive together pass different slots, as MoveFile does with
// 0 and 1.
std::u16string_view bvxFileUtilities::Long(std::u16string_view path, int slot) {
    return LongPathName(path, scratch_[slot]);
}

ErrorCode bvxFileUtilities::CreateFolder(std::u16string_view path) {
    const ErrorCode error = CreateDirectory(Long(path, 0));
    // An already existing folder is not a failure.
    return error == kErrorAlreadyExists ? kErrorSuccess : error;
}

ErrorCode bvxFileUtilities::CreateFolderLike(std::u16string_view path,
                                             std::u16string_view templatePath,
                                             std::uint32_t attributes) {
    // The folder stays in slot 0 through every later step, so the template goes through slot 1.
    const std::u16string_view folder = Long(path, 0);
    ErrorCode error = CreateDirectory(folder);
    if (error != kErrorSuccess && error != kErrorAlreadyExists) {
        return error;
    }
    if (!templatePath.empty()) {
        if ((error = CopySecurity(Long(templatePath, 1), folder)) != kErrorSuccess) {
            return error;
        }
    }
    // kInvalidAttributes leaves the folder's attributes as they are; only the security copy is
    // applied.
    if (attributes == kInvalidAttributes) {
        return kErrorSuccess;
    }
    // Every wanted attribute except read-only is set first; read-only waits until compression has
    // been changed through the read-write handle below.
    if ((error = SetFileAttributes(folder, attributes & ~kAttrReadOnly)) != kErrorSuccess) {
        return error;
    }
    File handle;
    if ((error = handle.Open(folder, Access::ReadWrite, Disposition::OpenExisting,
                             kFlagBackupSemantics)) != kErrorSuccess) {
        return error;
    }
    if ((error = platform::SetCompression(handle, (attributes & kAttrCompressed) != 0)) !=
        kErrorSuccess) {
        return error;
    }
    handle.Close();
    // The full attributes, read-only included, are set only after the handle is closed. Without
    // read-only, the earlier call has already set everything.
    if ((attributes & kAttrReadOnly) != 0) {
        return SetFileAttributes(folder, attributes);
    }
    return kErrorSuccess;
}

ErrorCode bvxFileUtilities::OpenForReading(std::u16string_view path, File& file,
                                           std::uint32_t flags) {
    return file.Open(Long(path, 0), Access::Read, Disposition::OpenExisting, flags);
}

ErrorCode bvxFileUtilities::OpenForWriting(std::u16string_view path, File& file,
                                           Disposition disposition, std::uint32_t flags) {
    return file.Open(Long(path, 0), Access::ReadWrite, disposition, flags);
}

ErrorCode bvxFileUtilities::GetFileTimes(std::u16string_view path, FileTime* creation,
                                         FileTime* lastAccess, FileTime* lastWrite) {
    return platform::GetFileTimes(Long(path, 0), creation, lastAccess, lastWrite);
}

ErrorCode bvxFileUtilities::GetFileTimes(const File& file, FileTime* creation, FileTime* lastAccess,
                                         FileTime* lastWrite) {
    return file.GetTimes(creation, lastAccess, lastWrite);
}

ErrorCode bvxFileUtilities::SetFileTimes(std::u16string_view path, const FileTime* creation,
                                         const FileTime* lastAccess, const FileTime* lastWrite) {
    return platform::SetFileTimes(Long(path, 0), creation, lastAccess, lastWrite);
}

ErrorCode bvxFileUtilities::SetFileTimes(File& file, const FileTime* creation,
                                         const FileTime* lastAccess, const FileTime* lastWrite) {
    return file.SetTimes(creation, lastAccess, lastWrite);
}

ErrorCode bvxFileUtilities::SetFileTimesLike(std::u16string_view templatePath,
                                             std::u16string_view path) {
    File source;
    ErrorCode error = source.Open(Long(templatePath, 0), Access::Read, Disposition::OpenExisting,
                                  kFlagBackupSemantics);
    if (error != kErrorSuccess) {
        return error;
    }
    FileTime creation = 0;
    FileTime lastAccess = 0;
    FileTime lastWrite = 0;
    if ((error = source.GetTimes(&creation, &lastAccess, &lastWrite)) != kErrorSuccess) {
        return error;
    }
    // OpenAlways creates a missing target, so its three times can be set even when it did not
    // exist.
    File target;
    error = target.Open(Long(path, 1), Access::ReadWrite, Disposition::OpenAlways,
                        kFlagNoBuffering | kFlagBackupSemantics);
    if (error != kErrorSuccess) {
        return error;
    }
    return target.SetTimes(&creation, &lastAccess, &lastWrite);
}

ErrorCode bvxFileUtilities::GetAttributes(std::u16string_view path, std::uint32_t& attributes) {
    const ErrorCode error = GetFileAttributes(Long(path, 0), attributes);
    if (error != kErrorSuccess) {
        attributes = 0;
    }
    return error;
}

ErrorCode bvxFileUtilities::SetAttributes(std::u16string_view path, std::uint32_t attributes) {
    return SetFileAttributes(Long(path, 0), attributes);
}

ErrorCode bvxFileUtilities::DeleteFile(std::u16string_view path, platform::SpaceRelease release) {
    return platform::DeleteFile(Long(path, 0), release);
}

ErrorCode bvxFileUtilities::RemoveFolder(std::u16string_view path) {
    return RemoveDirectory(Long(path, 0));
}

ErrorCode bvxFileUtilities::MoveFile(std::u16string_view from, std::u16string_view to,
                                     MoveMode mode) {
    return platform::MoveFile(Long(from, 0), Long(to, 1), mode);
}

ErrorCode bvxFileUtilities::Encrypt(std::u16string_view path) {
    return platform::SetEncryption(Long(path, 0), true);
}

ErrorCode bvxFileUtilities::Decrypt(std::u16string_view path) {
    return platform::SetEncryption(Long(path, 0), false);
}

ErrorCode bvxFileUtilities::SetEncryption(std::u16string_view path, bool encrypted) {
    return platform::SetEncryption(Long(path, 0), encrypted);
}

ErrorCode bvxFileUtilities::SetCompression(File& file, bool compressed) {
    return platform::SetCompression(file, compressed);
}

ErrorCode bvxFileUtilities::SetSparse(File& file) {
    return platform::SetSparse(file);
}

bool bvxFileUtilities::IsMountPointOrSymlink(std::u16string_view path, std::uint32_t attributes) {
    // Attributes must mark both a directory and a reparse point before the reparse tag is read
    // from disk. kInvalidAttributes, and any tag other than mount point or symlink, give false.
    if (attributes == kInvalidAttributes || (attributes & (kAttrDirectory | kAttrReparsePoint)) !=
                                                (kAttrDirectory | kAttrReparsePoint)) {
        return false;
    }
    FindData data;
    if (GetFindData(Long(path, 0), data) != kErrorSuccess) {
        return false;
    }
    return data.reparseTag == kReparseTagMountPoint || data.reparseTag == kReparseTagSymlink;
}

ErrorCode bvxFileUtilities::CopyReparsePoint(File& source, File& target) {
    std::string link;
    // A non-zero ErrorCode is a failure; otherwise the link text read from source is written onto
    // target.
    if (ErrorCode error = ReadSymbolicLink(source, link)) {
        return error;
    }
    return ReplaceBySymbolicLink(target, link);
}

ErrorCode bvxFileUtilities::WriteSparse(File& file, const void* buffer, std::int64_t count,
                                        std::uint32_t& written) {
    // Reset first, so after an error it counts only the bytes written or skipped before the
    // failure.
    written = 0;
    if (count < 0) {
        // The end of a sparse copy: holes skipped at the end still belong to
        // the file's length.
        std::int64_t size = 0;
        if (ErrorCode error = file.GetSize(size)) {
            return error;
        }
        const std::int64_t position = file.Position();
        if (position < 0) {
            return GetLastError();
        }
        // Only a file shorter than the current position is extended. When the last bytes were
        // data, the size already reaches the position and nothing changes.
        return position > size ? file.SetEnd() : kErrorSuccess;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const std::size_t length = static_cast<std::size_t>(count);
    std::size_t pending = 0; // start of the bytes not yet written
    std::size_t i = 0;
    // Writes bytes from pending up to end in chunks of at most 1 << 30. It advances by what each
    // write reports, so a short write continues from where it stopped.
    auto flush = [&](std::size_t end) -> ErrorCode {
        while (pending < end) {
            std::uint32_t done = 0;
            const std::uint32_t chunk =
                static_cast<std::uint32_t>(std::min<std::size_t>(end - pending, 1u << 30));
            if (ErrorCode error = file.Write(bytes + pending, chunk, done)) {
                return error;
            }
            pending += done;
            written += done;
        }
        return kErrorSuccess;
    };
    // Non-zero bytes and short zero runs stay in the pending stretch; only a longer run splits it.
    // For example, 100 data bytes, 300 zeros and 50 data bytes: 100 are written, the 300 are
    // zeroed and seeked over, and the final flush writes 50, leaving written at 450.
    while (i < length) {
        if (bytes[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < length && bytes[end] == 0) {
            ++end;
        }
        if (end - i > kSparseRunMinimum) {
            if (ErrorCode error = flush(i)) {
                return error;
            }
            // The flush before this puts the position exactly where the run starts. The seek
            // afterward moves past the zeroed range, so the next write lands after it.
            const std::int64_t position = file.Position();
            if (position < 0) {
                return GetLastError();
            }
            const std::int64_t run = static_cast<std::int64_t>(end - i);
            if (ErrorCode error = ZeroRange(file, position, run)) {
                return error;
            }
            if (ErrorCode error = file.Seek(run, SeekOrigin::Current)) {
                return error;
            }
            // Skipped bytes count as written, and pending jumps past the run so flush never writes
            // them.
            written += static_cast<std::uint32_t>(run);
            pending = end;
        }
        i = end;
    }
    return flush(length);
}

ErrorCode bvxFileUtilities::GetFileSize(const File& file, std::int64_t& size) {
    return file.GetSize(size);
}

std::int64_t bvxFileUtilities::GetFilePosition(const File& file) {
    return file.Position();
}

ErrorCode bvxFileUtilities::SetFilePosition(File& file, std::int64_t position) {
    return file.Seek(position, SeekOrigin::Begin);
}

bool bvxFileUtilities::EntryExists(std::u16string_view path, std::uint32_t* attributes) {
    const std::u16string_view longPath = Long(path, 0);
    // The name is the part after the last slash or backslash. A wildcard is expanded only when
    // there is a folder part: that folder is listed, and the first matching entry supplies the
    // data. A bare name goes to GetFindData unchanged.
    const std::size_t separator = longPath.find_last_of(u"\\/");
    const std::u16string_view name =
        separator == std::u16string_view::npos ? longPath : longPath.substr(separator + 1);
    FindData data;
    bool found = false;
    if (name.find_first_of(u"*?") != std::u16string_view::npos &&
        separator != std::u16string_view::npos) {
        DirectoryReader reader;
        if (reader.Open(longPath.substr(0, separator + 1)) == kErrorSuccess) {
            while (reader.Next(data) == kErrorSuccess) {
                if (MatchesWildcard(data.name, name)) {
                    found = true;
                    break;
                }
            }
        }
    } else {
        found = GetFindData(longPath, data) == kErrorSuccess;
    }
    if (!found) {
        return false;
    }
    const std::uint32_t hiddenSystemLink = kAttrHidden | kAttrSystem | kAttrReparsePoint;
    // Only all three bits together hide an entry; any two of them alone do not.
    if ((data.attributes & hiddenSystemLink) == hiddenSystemLink) {
        return false;
    }
    // On a false result, attributes is left untouched.
    if (attributes != nullptr) {
        *attributes = data.attributes;
    }
    return true;
}

ErrorCode bvxFileUtilities::GetFreeSpace(std::u16string_view path, std::uint64_t& bytes) {
    std::uint64_t total = 0;
    std::uint64_t totalFree = 0;
    // Only the first free-space figure reaches bytes; total and totalFree are dropped.
    return GetDiskFreeSpace(Long(path, 0), bytes, total, totalFree);
}

ErrorCode bvxFileUtilities::GetVolumeInfo(std::u16string_view path, VolumeInformation& info) {
    return GetVolumeInformation(Long(path, 0), info);
}

int bvxFileUtilities::GetFileSystemType(std::u16string_view path, ErrorCode& error) {
    if (IsUnc(path)) {
        const std::size_t shareStart = path.find(u'\\', 2);
        if (shareStart == std::u16string_view::npos || shareStart + 1 >= path.size()) {
            error = kErrorBadPathname;
            return kFsTypeUnknown;
        }
    }
    VolumeInformation info;
    error = GetVolumeInformation(Long(path, 0), info);
    if (error != kErrorSuccess) {
        return kFsTypeUnknown;
    }
    return FileSystemTypeOf(info.fileSystemName, info.flags);
}

const bvShellInformation& bvxFileUtilities::DisplayInformation(std::u16string_view path,
                                                               std::uint32_t attributes) {
    bvShellInformation& info = shellInformation_;
    // Reset on every call, so a reference kept from an earlier call now shows this call's values.
    info = bvShellInformation{};
    std::u16string trimmed(path);
    while (trimmed.size() > 3 && trimmed.back() == u'\\') {
        trimmed.pop_back();
    }
    const std::size_t separator = trimmed.find_last_of(u'\\');
    const std::u16string lastComponent =
        separator == std::u16string::npos ? trimmed : trimmed.substr(separator + 1);
    if (!IsUnc(trimmed) && trimmed.size() >= 2 && trimmed[1] == u':' &&
        (trimmed.size() == 2 || (trimmed.size() == 3 && trimmed[2] == u'\\'))) {
        info.typeName = kTypeLocalDrive;
        info.displayName = ToUpper(trimmed.substr(0, 2)) + u"\\";
        info.smallIconIndex = info.selectedIconIndex = info.openIconIndex = 8;
    } else if (IsUnc(trimmed) && trimmed.find(u'\\', 2) == std::u16string::npos) {
        info.typeName = kTypeComputer;
        info.displayName = trimmed.substr(2);
        info.smallIconIndex = info.selectedIconIndex = info.openIconIndex = 15;
    } else if (IsUnc(trimmed) &&
               trimmed.find(u'\\', trimmed.find(u'\\', 2) + 1) == std::u16string::npos) {
        // Exactly one separator after the server: \\srv\data is a share shown as data.
        info.typeName = kTypeNetworkShare;
        info.displayName = lastComponent;
        info.smallIconIndex = info.selectedIconIndex = info.openIconIndex = 9;
        info.sharedOverlay = true;
    } else if (attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0) {
        info.typeName = kTypeFolder;
        info.displayName = lastComponent;
        info.smallIconIndex = info.selectedIconIndex = 3;
        info.openIconIndex = 4;
        info.sharedOverlay = (attributes & kAttrReparsePoint) != 0;
    } else {
        info.typeName = kTypeFile;
        info.displayName = lastComponent;
        info.sharedOverlay =
            attributes != kInvalidAttributes && (attributes & kAttrReparsePoint) != 0;
    }
    return info;
}

const bvShellInformation& bvxFileUtilities::SpecialFolderInformation(bvSpecialFolder folder) {
    bvShellInformation& info = shellInformation_;
    info = bvShellInformation{};
    // Any folder other than MyComputer gets the network entry.
    if (folder == bvSpecialFolder::MyComputer) {
        info.typeName = kTypeComputer;
        info.displayName = kNameMyComputer;
        info.smallIconIndex = info.selectedIconIndex = info.openIconIndex = 15;
    } else {
        info.typeName = kNameNetwork;
        info.displayName = kNameNetwork;
        info.smallIconIndex = info.selectedIconIndex = info.openIconIndex = 17;
    }
    return info;
}

ErrorCode bvxFileUtilities::NetworkTypeName(bvNetworkDisplayType type, std::u16string& typeName,
                                            std::u16string* name) {
    // Only domain, server, share, group and admin-share names are capitalized, and only when name
    // is given. Generic, File and any unlisted value clear typeName and fail.
    bool capitalize = false;
    switch (type) {
    case bvNetworkDisplayType::Root:
        typeName = u"Entire Network";
        break;
    case bvNetworkDisplayType::Network:
        typeName = u"Network";
        break;
    case bvNetworkDisplayType::Domain:
        typeName = u"Network Domain";
        capitalize = true;
        break;
    case bvNetworkDisplayType::Server:
        typeName = u"Network Server";
        capitalize = true;
        break;
    case bvNetworkDisplayType::Share:
        typeName = u"Network Share";
        capitalize = true;
        break;
    case bvNetworkDisplayType::Group:
        typeName = u"Network Group";
        capitalize = true;
        break;
    case bvNetworkDisplayType::ShareAdmin:
        typeName = u"Admin Share";
        capitalize = true;
        break;
    case bvNetworkDisplayType::Directory:
        typeName = u"Network Directory";
        break;
    case bvNetworkDisplayType::Tree:
        typeName = u"NetWare Directory Tree";
        break;
    case bvNetworkDisplayType::NdsContainer:
        typeName = u"NetWare Directory Container";
        break;
    default:
        typeName.clear();
        return kErrorBadNetName;
    }
    if (capitalize && name != nullptr) {
        CapitalizeName(*name);
    }
    return kErrorSuccess;
}

ErrorCode bvxFileUtilities::EjectDrive(std::u16string_view path) {
    // Never carried out: UNC paths get kErrorNotSupported, and every other path gets
    // kErrorBadCommand.
    return IsUnc(path) ? kErrorNotSupported : kErrorBadCommand;
}

ErrorCode bvxFileUtilities::FormatDrive(std::u16string_view path) {
    return IsUnc(path) ? kErrorNotSupported : kErrorBadCommand;
}

bool bvxFileUtilities::CanFormatDrive(std::u16string_view) {
    // Always false, in line with FormatDrive never succeeding.
    return false;
}
