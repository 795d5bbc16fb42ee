// Listing folders: the find data of every entry, one entry at a time.
#pragma once

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/unique_descriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct FindData {
    std::uint32_t attributes = 0;
    FileTime creationTime = 0;
    FileTime lastAccessTime = 0;
    FileTime lastWriteTime = 0;
    std::int64_t size = 0;
    // kReparseTagSymlink for symbolic links, kReparseTagMountPoint for a
    // folder on which another file system is mounted, else 0.
    std::uint32_t reparseTag = 0;
    std::u16string name;
    // Owner, group, type and permission bits (st_mode) and the change time,
    // which moves with every change of the entry's security; mode 0 when the
    // file system did not tell them.
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
    FileTime changeTime = 0;
    // Which file this is: its file system's device and its number there, as
    // File::GetIdentity tells them of an open file. Only a listing tells
    // them, and only on a file system whose numbers last (0: unknown).
    std::uint64_t volumeSerial = 0;
    std::uint64_t fileIndex = 0;
};

// Reads the entries of one folder; "." and ".." are never returned. A
// symbolic link is described itself (reparse point, plus directory when it
// points to a folder), never followed. A sub-folder that is the mount point of
// another file system is a directory with the reparse point attribute. A
// folder beneath a confined root (confined.h) is reached from the root
// without following a link on the way, nor one in its own place (1921).
class DirectoryReader {
public:
    DirectoryReader() = default;
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // fails: 2, 3, 5, 123, 267 (the path is a file)
    ErrorCode Open(std::u16string_view folderPath);
    // 18 (no more files) at the end.
    ErrorCode Next(FindData& data);
    void Close();

    // The host path of the open folder.
    const std::string& HostPath() const { return hostPath_; }

private:
    bool Fill();

    UniqueDescriptor fd_;
    std::uint64_t device_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t filled_ = 0;
    std::size_t position_ = 0;
    bool atEnd_ = false;
    bool storedAttributesSupported_ = true;
    bool keepsFileNumbers_ = false;
    std::string hostPath_;
};

// The find data of one entry (links not followed).
// fails: 2, 3, 5, 123
ErrorCode GetFindData(std::u16string_view path, FindData& data);
// The same, but the entry's own name must match exactly: one that differs
// only in case is another entry (the folders above may still differ in case).
ErrorCode GetExactFindData(std::u16string_view path, FindData& data);

// What an entry is, by its exact name and without following a link: one
// look, for callers that need no more than that.
enum class EntryKind { Missing, File, Folder, Other };
EntryKind KindOfEntry(std::u16string_view path);

// The kinds of all the entries of one folder from one listing, for callers
// that ask about many of them: an entry of the folder is what KindOfEntry
// would have said of it when the folder was read.
class FolderKinds {
public:
    // False when the folder cannot be listed whole.
    bool Read(std::u16string_view folder);
    // False when the path does not name an entry of the folder read (ask
    // KindOfEntry then); else kind is its kind there, Missing when the
    // listing held no such name.
    bool KindOf(std::u16string_view path, EntryKind& kind);

private:
    std::string hostFolder_;
    // By name. Names are mostly asked about in order: the one after the
    // last found is tried first.
    std::vector<std::pair<std::string, EntryKind>> kinds_;
    std::size_t next_ = 0;
};

} // namespace platform
