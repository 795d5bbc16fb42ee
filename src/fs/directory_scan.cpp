// Scanning: reading a folder's directory into its child list, and whole
// trees folder by folder.
#include "fs/directory.h"
#include "fs/directory_internal.h"
#include "fs/directory_record.h"
#include "fs/directory_texts.h"
#include "fs/folder_read_ahead.h"
#include "platform/drives.h"
#include "platform/file.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

using namespace bvx_record;
using namespace bvx_directory;
using platform::ErrorCode;

ErrorCode bvxDirectory::ListFolder(bvxDirectoryEntry& cursor, std::uint32_t options) {
    if (!cursor.IsFolder()) {
        return platform::kErrorInvalidFunction;
    }
    const std::uint16_t flags = cursor.Flags();
    if (flags & (bvxEntryFlag::Listed | bvxEntryFlag::Unavailable)) {
        return 0;
    }
    if (flags & bvxEntryFlag::MyComputer) {
        return ListDrives(cursor);
    }
    if (flags & (bvxEntryFlag::Network | bvxEntryFlag::NetworkGroup | bvxEntryFlag::Computer |
                 bvxEntryFlag::Share)) {
        return ListNetwork(cursor, options);
    }
    return ListDiskFolder(cursor);
}

// A listed folder is not read again; unless the tree fetches its children's
// shell types, it says that they are the fallback ones.
void bvxDirectory::MarkListed(bvxDirRecord* folder) {
    std::uint16_t flags = FlagsOf(folder) | bvxEntryFlag::Listed;
    if (!(options_ & kOptionChildTypes)) {
        flags |= bvxEntryFlag::NoChildTypes;
    }
    bvx_record::SetFlags(folder, flags);
}

void bvxDirectory::ReleaseListing() {
    listing_.clear();
    listing_.shrink_to_fit();
    listingNames_.clear();
    listingNames_.shrink_to_fit();
}

ErrorCode bvxDirectory::ListDrives(bvxDirectoryEntry& cursor) {
    bvxDirRecord* folder = cursor.Record();
    for (const platform::DriveMapping& drive : platform::ListDrives()) {
        const char16_t name[] = {drive.letter, u':', u'\0'};
        bvxDirRecord* existing = FindChild(folder, name, true);
        if (existing) {
            bvx_record::SetFlags(existing, FlagsOf(existing) | bvxEntryFlag::Present);
            continue;
        }
        bvxDirRecord* record = MakeRecord(bvxEntryKind::FolderWithAlias, name, {});
        if (!record) {
            lastError_ = platform::kErrorOutOfMemory;
            ReportError(0, lastError_, kActionCheckingLocalDrives, cursor.Path());
            return lastError_;
        }
        Put(record, kAttributes, platform::kAttrDirectory);
        bvx_record::SetFlags(record, bvxEntryFlag::Drive | bvxEntryFlag::Present);
        Put(record, kTypeIndex, bvxShellType::LocalDrive);
        LinkSorted(folder, record);
    }
    MarkListed(folder);
    return 0;
}

int bvxDirectory::FolderFileSystemType(const bvxDirectoryEntry& cursor,
                                       const std::u16string& folderPath) {
    bvxDirRecord* folder = cursor.Record();
    // A folder put in by a path may stand on another volume than its parent
    // (anything can be mounted anywhere here), so its own volume is asked; a
    // folder found by listing its parent is on the parent's volume, since
    // listings never cross a mount point, and already has its type (0 too,
    // for a file system the table does not know).
    int fileSystemType = FileSystemTypeOf(folder);
    const bvxDirRecord* parent = cursor.ParentRecord();
    const bool foundByListing = parent && (FlagsOf(parent) & bvxEntryFlag::Listed) &&
                                !(FlagsOf(parent) & bvxEntryFlag::Virtual);
    if (!foundByListing) {
        ErrorCode error = 0;
        const int ownType = ReadFileSystemType(folderPath, error);
        if (error == 0 || fileSystemType == 0) {
            fileSystemType = ownType;
            Put<std::int32_t>(folder, kFileSystemType, fileSystemType);
        }
    }
    return fileSystemType;
}

// Gathers the folder's entries that the filter lets through into the
// listing; what went wrong is reported and returned, and a stop asked for by
// the progress hook ends the reading without an error.
ErrorCode bvxDirectory::ReadListing(const std::function<ErrorCode(platform::FindData&)>& next,
                                    const std::u16string& folderPath) {
    std::u16string fullPath = folderPath;
    fullPath.push_back(u'\\');
    const std::size_t nameStart = fullPath.size();
    ErrorCode result = 0;
    ErrorCode error = 0;
    platform::FindData data;
    // Memory running out mid-listing ends it; what was gathered so far stays.
    try {
        while ((error = next(data)) == 0) {
            if (data.name == u"." || data.name == u"..") {
                continue;
            }
            // Another disk mounted here is left out, and a link to a folder
            // is never followed: a scan stays on the volume and cannot loop.
            // The link itself is kept, as the link it is, like a link to a
            // file, so that it is copied as a link.
            const bool linkToFolder = IsLinkToFolder(data);
            const bool mountPoint = linkToFolder && data.reparseTag != platform::kReparseTagSymlink;
            if (linkToFolder && !mountPoint) {
                data.attributes &= ~platform::kAttrDirectory;
            }
            fullPath.resize(nameStart);
            fullPath.append(data.name);
            if (filterHook_ && !filterHook_(filterContext_, fullPath, data)) {
                continue;
            }
            // Left out silently, its contents would look deleted to whoever
            // compares the tree with an earlier one.
            if (mountPoint) {
                if (mountPointHook_) {
                    mountPointHook_(mountPointContext_, fullPath);
                }
                continue;
            }
            const bool isFolder = data.attributes & platform::kAttrDirectory;
            listing_.push_back(
                {SortPrefix(data.name), isFolder ? 0 : data.size, isFolder ? 0 : data.lastWriteTime,
                 data.changeTime, data.owner, data.group, data.mode, data.volumeSerial,
                 data.fileIndex, static_cast<std::uint32_t>(listingNames_.size()),
                 static_cast<std::uint32_t>(data.name.size()), data.attributes, isFolder});
            listingNames_.insert(listingNames_.end(), data.name.begin(), data.name.end());
            if (!isFolder && ReportProgress(fullPath, true, data.size) != 0) {
                stopRequested_ = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        result = lastError_ = platform::kErrorOutOfMemory;
        ReportError(0, result, kActionGettingDirectoryInformation, folderPath);
    }
    if (result == 0 && !stopRequested_ && error != platform::kErrorNoMoreFiles) {
        result = lastError_ = error;
        ReportError(0, error, kActionGettingDirectoryInformation, folderPath);
    }
    return result;
}

ErrorCode bvxDirectory::ListDiskFolder(bvxDirectoryEntry& cursor) {
    stopRequested_ = false;
    bvxDirRecord* folder = cursor.Record();
    const std::u16string folderPath = cursor.Path();

    const int fileSystemType = FolderFileSystemType(cursor, folderPath);
    if ((AttributesOf(folder) & kJunctionAttributes) == kJunctionAttributes) {
        bvx_record::SetFlags(folder, FlagsOf(folder) | bvxEntryFlag::Listed);
        return 0;
    }

    std::optional<bvxFolderReadAhead::Listing> readAhead;
    if (readAhead_) {
        readAhead = readAhead_->Take(folderPath);
    }
    ErrorCode result = 0;
    // The entries are gathered first and made into records in the order of
    // the child list, so that a folder's records and names lie in memory in
    // the order in which every walk visits them.
    listing_.clear();
    listingNames_.clear();
    if (readAhead) {
        if (!readAhead->opened) {
            return FolderUnavailable(folder, readAhead->error, folderPath);
        }
        std::size_t taken = 0;
        result = ReadListing(
            [&readAhead, &taken](platform::FindData& data) {
                if (taken == readAhead->entries.size()) {
                    return readAhead->error;
                }
                data = std::move(readAhead->entries[taken++]);
                return ErrorCode{0};
            },
            folderPath);
    } else {
        if (!reader_) {
            reader_ = std::make_unique<platform::DirectoryReader>();
        }
        platform::DirectoryReader& reader = *reader_;
        std::u16string openPath = folderPath;
        if (openPath.size() == 2 && openPath[1] == u':') {
            openPath.push_back(u'\\'); // a drive's root folder, not its current folder
        }
        const ErrorCode error = reader.Open(openPath);
        if (error != 0) {
            return FolderUnavailable(folder, error, folderPath);
        }
        result = ReadListing([&reader](platform::FindData& data) { return reader.Next(data); },
                             folderPath);
        reader.Close();
    }

    MarkListed(folder);
    if (!LinkListing(folder, fileSystemType) && result == 0) {
        result = lastError_ = platform::kErrorOutOfMemory;
        ReportError(0, result, kActionGettingDirectoryInformation, folderPath);
    }
    if (readAhead_ && result == 0 && !stopRequested_) {
        ExpectSubfolders(cursor);
    }
    if (!keepSortArray_) {
        ReleaseListing();
    }
    return result;
}

ErrorCode bvxDirectory::FolderUnavailable(bvxDirRecord* folder, ErrorCode error,
                                          const std::u16string& folderPath) {
    bvx_record::SetFlags(folder, FlagsOf(folder) | bvxEntryFlag::Unavailable);
    lastError_ = error;
    ReportError(0, error, kActionGettingDirectoryInformation, folderPath);
    return error;
}

// The scan lists a folder's subfolders next, in the order of its child list.
void bvxDirectory::ExpectSubfolders(const bvxDirectoryEntry& cursor) {
    try {
        std::vector<std::u16string> subfolders;
        bvxDirectoryEntry child = cursor;
        for (bool more = child.Down(); more; more = child.NextSibling()) {
            if (child.IsFolder()) {
                subfolders.push_back(child.Path());
            }
        }
        readAhead_->ExpectNext(std::move(subfolders));
    } catch (const std::bad_alloc&) {
        // Nothing read ahead: the scan reads these folders itself.
    }
}

// Makes the gathered entries into records of the folder's child list, in
// its order. A folder that held entries before (put in by a path or marked)
// is merged with its listing; false when memory ran out on the way.
bool bvxDirectory::LinkListing(bvxDirRecord* folder, int fileSystemType) {
    if (listing_.empty()) {
        return true;
    }
    DropChildIndex(folder);
    const char16_t* names = listingNames_.data();
    // Sorted through small keys that lead to the entries, so that the sort
    // moves 16 bytes per step rather than whole entries.
    struct Key {
        std::uint64_t prefix;
        std::uint32_t entry;
        bool folder;
    };
    std::vector<Key> keys;
    try {
        keys.reserve(listing_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < listing_.size(); ++i) {
        keys.push_back({listing_[i].prefix, static_cast<std::uint32_t>(i), listing_[i].folder});
    }
    std::sort(keys.begin(), keys.end(), [this, names](const Key& a, const Key& b) {
        if (a.folder != b.folder) {
            return a.folder;
        }
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        const ListedEntry& first = listing_[a.entry];
        const ListedEntry& second = listing_[b.entry];
        return CompareNames({names + first.nameOffset, first.nameLength},
                            {names + second.nameOffset, second.nameLength}) < 0;
    });
    const bool withAlias = options_ & kOptionAliasRecords;
    const bvxEntryKind fileKind = withAlias ? bvxEntryKind::FileWithAlias : bvxEntryKind::File;
    const bvxEntryKind folderKind =
        withAlias ? bvxEntryKind::FolderWithAlias : bvxEntryKind::Folder;
    bvxDirRecord* tail = FirstChildOf(folder);
    const bool merge = tail != nullptr;
    while (tail && NextOf(tail)) {
        tail = NextOf(tail);
    }
    // Fresh entries are marked as such only where they meet older ones.
    const std::uint16_t entryFlags =
        merge ? bvxEntryFlag::Present | bvxEntryFlag::New : bvxEntryFlag::Present;
    bool complete = true;
    for (const Key& key : keys) {
        const ListedEntry& entry = listing_[key.entry];
        Ref ref = 0;
        bvxDirRecord* record = MakeRecord(entry.folder ? folderKind : fileKind,
                                          {names + entry.nameOffset, entry.nameLength}, {}, &ref);
        if (!record) {
            complete = false;
            break;
        }
        Put<std::int32_t>(record, kFileSystemType, fileSystemType);
        Put(record, kAttributes, entry.attributes);
        bvx_record::SetFlags(record, entryFlags);
        Put(record, kTypeIndex, entry.folder ? bvxShellType::Folder : bvxShellType::File);
        if (!entry.folder) {
            Put(record, kSize, entry.size);
            Put<std::int64_t>(record, kTime, entry.time);
            PutSecurity(record, entry.owner, entry.group, entry.mode, entry.changeTime);
            PutIdentity(record, entry.volumeSerial, entry.fileIndex);
        }
        if (tail) {
            Put<Ref>(tail, kNext, ref);
        } else {
            Put<Ref>(folder, kFirstChild, ref);
        }
        tail = record;
    }
    if (merge) {
        MergeListing(folder);
    }
    return complete;
}

ErrorCode bvxDirectory::ScanTree(bvxDirectoryEntry& start, std::uint32_t options) {
    keepSortArray_ = true;
    try {
        readAhead_ = std::make_unique<bvxFolderReadAhead>();
    } catch (const std::bad_alloc&) {
        // The scan reads every folder itself.
    }
    stopRequested_ = false;
    ErrorCode result = ListFolder(start, options);
    bvxDirectoryEntry cursor = start;
    const std::size_t startDepth = cursor.Depth();
    bool more = !stopRequested_ && cursor.IsFolder() && cursor.Down();
    while (more) {
        if (cursor.IsFolder()) {
            if (ReportProgress(cursor.Path(), false, 0) != 0) {
                stopRequested_ = true;
                break;
            }
            const ErrorCode error = ListFolder(cursor, options);
            if (error != 0) {
                result = error;
            }
            if (stopRequested_) {
                break;
            }
            if (cursor.Down()) {
                continue;
            }
        }
        // To the next entry of the subtree: a sibling, or a sibling of an
        // ancestor below the start.
        while (!cursor.NextSibling()) {
            if (cursor.Depth() <= startDepth + 1) {
                more = false;
                break;
            }
            cursor.Up();
        }
    }
    keepSortArray_ = false;
    readAhead_.reset();
    ReleaseSortArray();
    ReleaseListing();
    return result;
}
