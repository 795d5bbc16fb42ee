// In-memory directory trees: the program's picture of a part of the file
// system (checked source items, a scanned source or target, the folders of
// the main window's trees).
//
// Trees are built for very large listings: every entry is one packed record
// cut from 16 KiB chunks, names live in a second chunk store, and a tree is
// freed at once. Child lists are always sorted (folders first, then names
// without regard to case, then names exactly), so a source folder and its
// target folder can be walked side by side. Names that differ only in case
// are two entries. A tree never follows a mount point or a symbolic link to a
// folder: a backup of C:\ stays on its own disk.
//
// A tree and its cursors belong to one thread; only the shell type table is
// shared.
#pragma once

#include "fs/memory_block.h"
#include "fs/retry.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/find.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class bvxDirectory;
class bvxFileUtilities;
class bvxFolderReadAhead;

// One packed entry record; only bvxDirectory and its cursors look inside.
struct bvxDirRecord;

// Record kinds.
enum class bvxEntryKind : std::uint8_t {
    Blank = 0,
    File = 1,
    FileWithAlias = 2,
    Folder = 3,
    FolderWithAlias = 4,
};

// Entry flags (16 bits).
struct bvxEntryFlag {
    static constexpr std::uint16_t Present = 0x0001;
    static constexpr std::uint16_t Listed = 0x0002;
    static constexpr std::uint16_t Unavailable = 0x0004;
    static constexpr std::uint16_t Virtual = 0x0008;
    static constexpr std::uint16_t Computer = 0x0010;
    static constexpr std::uint16_t Share = 0x0020;
    static constexpr std::uint16_t MyComputer = 0x0040;
    static constexpr std::uint16_t Network = 0x0080;
    static constexpr std::uint16_t Marked = 0x0100;
    static constexpr std::uint16_t Drive = 0x0200;
    static constexpr std::uint16_t New = 0x0400;
    static constexpr std::uint16_t NoChildTypes = 0x0800;
    static constexpr std::uint16_t NetworkGroup = 0x1000;
};

// The fixed first indexes of the shell type table.
struct bvxShellType {
    static constexpr std::uint16_t File = 0;
    static constexpr std::uint16_t Folder = 1;
    static constexpr std::uint16_t LocalDrive = 2;
    static constexpr std::uint16_t Computer = 3;
    static constexpr std::uint16_t NetworkShare = 4;
    static constexpr std::uint16_t NetworkGroup = 5;
    static constexpr std::uint16_t NetworkDrive = 6;
};

// The icons of a shell type (indexes into the shell's image lists).
struct bvxShellIcons {
    int small = 0;
    int selected = 0;
    int open = 0;
    bool operator==(const bvxShellIcons&) const = default;
};

// Process-wide table of distinct (type name, icons) pairs, indexed by the
// entries' type index. The first seven are the fallback types, taken lazily.
class bvxShellTypeTable {
public:
    // The index of the pair, adding it when new.
    static std::uint16_t IndexOf(std::u16string_view typeName, const bvxShellIcons& icons);
    // Empty name when the index is unknown.
    static std::u16string TypeName(std::uint16_t index);
    static bvxShellIcons Icons(std::uint16_t index);
    static std::size_t Count();
};

// A cursor into a tree: the current entry and the path of ancestors from the
// root. Cursors are cheap values; a copy walks on its own. A cursor is empty
// (not valid) when it stands past the end of a child list or was never set.
class bvxDirectoryEntry {
public:
    bvxDirectoryEntry() = default;
    explicit bvxDirectoryEntry(bvxDirectory* tree) : tree_(tree) {}

    // Walks. Each returns IsValid() afterwards.
    bool Begin(); // the first root
    bool First(); // the first root, to start a preorder walk
    bool Next();  // preorder: a folder is followed by its children
    bool NextSkippingChildren();
    bool FirstMarked(); // preorder over marked entries only, never entering
    bool NextMarked();  // the subtree of a marked entry
    bool Down();        // to the first child (empty cursor on an empty folder)
    bool Up();          // to the parent
    bool NextSibling(); // past the last one the cursor is empty but keeps its parent

    bool IsValid() const { return entry_ != nullptr; }
    bool IsFile() const;
    bool IsFolder() const;
    bool HasParent() const { return ancestors_.Count() > 0; }
    // Number of ancestors: 0 for a root.
    std::size_t Depth() const { return ancestors_.Count(); }
    // Path of the entry: the names of the ancestors that are not virtual,
    // each followed by a backslash, then the entry's name unless it is
    // virtual. An empty cursor gives its parent's path with the backslash.
    const std::u16string& Path() const;
    std::u16string_view Name() const;
    std::u16string_view Alias() const;
    std::int64_t Size() const;
    platform::FileTime Time() const;
    std::uint32_t Attributes() const;
    std::uint16_t Flags() const;
    std::uint16_t TypeIndex() const;
    int FileSystemType() const;
    bvxEntryKind Kind() const;
    void* Item() const;
    // Files: what the listing saw of the security (owner, group, type and
    // permission bits, change time); SecurityKnown() is false for entries
    // that were not listed, and for folders.
    bool SecurityKnown() const;
    std::uint32_t Owner() const;
    std::uint32_t Group() const;
    std::uint32_t Mode() const;
    platform::FileTime ChangeTime() const;
    // Files: which file the listing saw (FindData's volumeSerial and
    // fileIndex), 0 when unknown.
    std::uint64_t VolumeSerial() const;
    std::uint64_t FileIndex() const;

    void SetSize(std::int64_t size);
    void SetTime(platform::FileTime time);
    void SetAttributes(std::uint32_t attributes);
    void SetFlags(std::uint16_t flags);
    void AddFlags(std::uint16_t flags) { SetFlags(Flags() | flags); }
    void RemoveFlags(std::uint16_t flags) { SetFlags(Flags() & ~flags); }
    void SetTypeIndex(std::uint16_t index);
    void SetFileSystemType(int type);
    void SetItem(void* item); // only entries with alias records keep it
    // Files: owner, group, mode and change time from the entry's find data.
    void SetSecurity(const platform::FindData& data);

    bvxDirectory* Tree() const { return tree_; }
    bvxDirRecord* Record() const { return entry_; }
    bvxDirRecord* ParentRecord() const { return static_cast<bvxDirRecord*>(ancestors_.Top()); }

    // Two cursors are equal when they stand on the same entry of one tree.
    bool operator==(const bvxDirectoryEntry& other) const {
        return tree_ == other.tree_ && entry_ == other.entry_;
    }

private:
    friend class bvxDirectory;
    static constexpr std::size_t kNoPrefix = static_cast<std::size_t>(-1);
    void InvalidatePath() {
        pathValid_ = false;
        prefixLength_ = kNoPrefix;
    }
    void Set(bvxDirRecord* entry) {
        entry_ = entry;
        InvalidatePath();
    }
    // Up to the parent, keeping the known part of the path.
    void PopAncestor();

    bvxDirectory* tree_ = nullptr;
    bvxDirRecord* entry_ = nullptr;
    bvxPointerStack ancestors_; // the root first
    // The path of the entry when pathValid_; its first prefixLength_
    // characters are the ancestors' part, which a walk keeps while it moves
    // between siblings, down and up, so that each step only appends a name.
    mutable std::u16string path_;
    mutable bool pathValid_ = false;
    mutable std::size_t prefixLength_ = kNoPrefix;
};

// Hooks. Contexts are the caller's; a null function restores the default.
// Filter: non-zero includes the entry (default: everything).
using bvxFilterHook = int (*)(void* context, std::u16string_view fullPath,
                              const platform::FindData& data);
// Progress: for every file added and every folder visited by a whole-tree
// scan; non-zero stops the work (default 0).
using bvxProgressHook = int (*)(void* context, std::u16string_view fullPath, bool isFile,
                                int reserved, std::int64_t size);
// Error: the caller's answer (default 4, Skip); 16 asks for a retry where a
// retry is offered.
using bvxErrorHook = int (*)(void* context, std::uint32_t severity, platform::ErrorCode code,
                             int actionText, std::u16string_view path,
                             std::u16string_view secondPath);
// Credentials for a network resource: userName holds the resource's path on
// entry; the hook fills both and returns 1 to log in with them, 0 when the
// user cancelled, -1 when nobody can be asked (default: empties both and
// proceeds).
using bvxCredentialsHook = int (*)(void* context, int kind, std::u16string& userName,
                                   std::u16string& password);

// Mount point: a folder of a listing on which another file system is
// mounted, which the listing leaves out (default: nothing).
using bvxMountPointHook = void (*)(void* context, std::u16string_view fullPath);

class bvxDirectory {
public:
    // Tree options.
    static constexpr std::uint32_t kOptionAliasRecords = 1; // user-interface trees
    static constexpr std::uint32_t kOptionChildTypes = 2;   // fetch children's shell types
    // AddPath and Mark flags.
    static constexpr std::uint32_t kAddFolder = 1;
    static constexpr std::uint32_t kAddAlias = 2;
    // Error hook answers that the tree acts on.
    static constexpr int kAnswerSkip = 4;
    static constexpr int kAnswerRetry = static_cast<int>(kRetryAnswer);
    // The marker that starts the paths of virtual roots.
    static constexpr char16_t kVirtualMarker = u'\x0001';

    explicit bvxDirectory(std::uint32_t options = 0);
    ~bvxDirectory();
    bvxDirectory(const bvxDirectory&) = delete;
    bvxDirectory& operator=(const bvxDirectory&) = delete;

    // Frees every entry and both stores; hooks and options stay.
    void Clear();

    void SetFilterHook(void* context, bvxFilterHook hook);
    void SetProgressHook(void* context, bvxProgressHook hook);
    void SetErrorHook(void* context, bvxErrorHook hook);
    void SetCredentialsHook(void* context, bvxCredentialsHook hook);
    void SetMountPointHook(void* context, bvxMountPointHook hook);

    // The entry for a path, creating missing entries: intermediate folders
    // without the present flag, the last one a folder with kAddFolder, else a
    // file. An empty cursor on failure (LastError).
    // fails: 14, 53, 123, 267 (a component is a file, or the last one is of
    // the other kind)
    bvxDirectoryEntry AddPath(std::u16string_view path, std::uint32_t flags,
                              std::u16string_view alias = {});
    // The existing entry for a path, or an empty cursor. Without skipChecks
    // every intermediate folder must exist on disk and must not be a mount
    // point or a symbolic link.
    bvxDirectoryEntry FindPath(std::u16string_view path, bool skipChecks = false);
    // AddPath with alias records, then the marked flag and the caller's data.
    bvxDirectoryEntry Mark(std::u16string_view path, std::uint32_t flags, void* data);
    // The child of parent (a root when parent is null or empty) with the name,
    // existing or new. attributes with the directory bit make a folder.
    // fails: 14, 267 (the parent is not a folder)
    bvxDirectoryEntry InsertChild(const bvxDirectoryEntry* parent, std::u16string_view name,
                                  std::uint32_t flags, std::uint32_t attributes,
                                  std::u16string_view alias = {}, std::uint16_t entryFlags = 0);

    // Reads the folder's directory into its child list, once.
    // fails: 1 (not a folder), 2, 3, 5, 14, and what listing the folder met
    platform::ErrorCode ListFolder(bvxDirectoryEntry& cursor, std::uint32_t options = 0);
    // Lists the folder and every folder below it; the last listing error.
    platform::ErrorCode ScanTree(bvxDirectoryEntry& cursor, std::uint32_t options = 0);
    void SortChildren(bvxDirectoryEntry& cursor);
    // Unlinks entry from parent's child list (from the roots when parent is
    // null) and frees it with everything below it. Cursors on the freed
    // entries are no longer usable.
    void DeleteSubtree(bvxDirRecord* parent, bvxDirRecord* entry);
    void DeleteSubtree(bvxDirectoryEntry& cursor);

    // Replace the name or alias of an entry (the record and its name are
    // reallocated, so cursors below it must be re-read).
    platform::ErrorCode SetName(bvxDirectoryEntry& cursor, std::u16string_view name,
                                std::u16string_view alias);
    platform::ErrorCode SetAlias(bvxDirectoryEntry& cursor, std::u16string_view alias);

    static std::u16string AttributeLetters(std::uint32_t attributes);

    platform::ErrorCode LastError() const { return lastError_; }
    void SetLastError(platform::ErrorCode code) { lastError_ = code; }
    std::uint32_t Options() const { return options_; }
    std::uint32_t RecordsMade() const { return recordsMade_; }
    std::uint32_t RecordsFreed() const { return recordsFreed_; }
    // Memory held by both stores.
    std::size_t MemoryInUse() const {
        return names_.BytesInUse() + records_.BytesInUse() +
               sortArray_.capacity() * sizeof(bvxDirRecord*) +
               listing_.capacity() * sizeof(ListedEntry) +
               listingNames_.capacity() * sizeof(char16_t);
    }
    bvxDirRecord* FirstRoot() const { return roots_; }
    bvxDirectoryEntry Begin();

    // Hooks for the network branch and the tree walkers.
    int ReportError(std::uint32_t severity, platform::ErrorCode code, int actionText,
                    std::u16string_view path, std::u16string_view secondPath = {});
    int ReportProgress(std::u16string_view path, bool isFile, std::int64_t size);
    int AskCredentials(int kind, std::u16string& userName, std::u16string& password);

    // The process-wide list of trees, walked under its lock.
    static void ForEachTree(const std::function<void(bvxDirectory&)>& visit);
    static std::size_t TreeCount();

    // Record layout, for the cursors and the tests.
    static std::size_t RecordSize(bvxEntryKind kind);

private:
    friend class bvxDirectoryEntry;

    struct PathComponents;
    bool SplitPath(std::u16string_view path, PathComponents& parts);
    bool PlaceFirst(const PathComponents& parts, bool create, bvxDirectoryEntry& cursor,
                    std::size_t& nextComponent);
    bool PlaceOnNetwork(const PathComponents& parts, bool create, bvxDirectoryEntry& cursor);
    bvxDirRecord* LongestRootOf(std::u16string_view text, std::size_t& bestLength) const;
    bvxDirectoryEntry WalkPath(std::u16string_view path, std::uint32_t flags,
                               std::u16string_view alias, bool create, bool checkDisk);
    platform::ErrorCode RebuildRecord(bvxDirectoryEntry& cursor, std::u16string_view newName,
                                      std::u16string_view newAlias, bool withAliasSlot);
    bvxDirectoryEntry FailIfUnreachable(const bvxDirectoryEntry& cursor);
    bvxDirectoryEntry VirtualRoot(std::u16string_view path, bool create);
    void TypeNewEntry(bvxDirRecord* record, const bvxDirectoryEntry* parent,
                      std::u16string_view name, std::uint16_t entryFlags);
    // InsertChild; with mayExist false the caller knows that the parent has
    // no child of the name, and no search is made for one.
    bvxDirectoryEntry PlaceChild(const bvxDirectoryEntry* parent, std::u16string_view name,
                                 std::uint32_t flags, std::uint32_t attributes,
                                 std::u16string_view alias, std::uint16_t entryFlags,
                                 bool mayExist);

    // Links and names of records, through the stores' references.
    bvxDirRecord* NextOf(const bvxDirRecord* record) const;
    bvxDirRecord* FirstChildOf(const bvxDirRecord* record) const;
    std::u16string_view NameOf(const bvxDirRecord* record) const;
    std::u16string_view AliasOf(const bvxDirRecord* record) const;
    void Prefetch(const bvxDirRecord* record) const;
    void SetNext(bvxDirRecord* record, const bvxDirRecord* next);
    void SetFirstChild(bvxDirRecord* folder, const bvxDirRecord* child);
    int CompareRecords(const bvxDirRecord* a, const bvxDirRecord* b) const;

    bvxDirRecord* MakeRecord(bvxEntryKind kind, std::u16string_view name, std::u16string_view alias,
                             bvxMemoryBlock::Ref* ref = nullptr);
    void FreeRecord(bvxDirRecord* record);
    bvxDirRecord* FindChild(bvxDirRecord* parent, std::u16string_view name, bool exactOnly) const;
    static bool ExistsAsWritten(const bvxDirectoryEntry& folder, std::u16string_view name);
    void LinkSorted(bvxDirRecord* parent, bvxDirRecord* record);
    bool Unlink(bvxDirRecord* parent, const bvxDirRecord* entry);
    struct ChildIndex;
    ChildIndex* ChildIndexOf(const bvxDirRecord* folder) const;
    void IndexChildren(bvxDirRecord* folder) const;
    void DropChildIndex(const bvxDirRecord* folder);
    int ReadFileSystemType(std::u16string_view path, platform::ErrorCode& error);

    platform::ErrorCode ListDrives(bvxDirectoryEntry& cursor);
    platform::ErrorCode ListDiskFolder(bvxDirectoryEntry& cursor);
    int FolderFileSystemType(const bvxDirectoryEntry& cursor, const std::u16string& folderPath);
    platform::ErrorCode
    ReadListing(const std::function<platform::ErrorCode(platform::FindData&)>& next,
                const std::u16string& folderPath);
    void ExpectSubfolders(const bvxDirectoryEntry& cursor);
    platform::ErrorCode FolderUnavailable(bvxDirRecord* folder, platform::ErrorCode error,
                                          const std::u16string& folderPath);
    // The network branch: the network root, its groups and computers.
    platform::ErrorCode ListNetwork(bvxDirectoryEntry& cursor, std::uint32_t options);
    void ListWorkgroups(bvxDirectoryEntry& cursor);
    platform::ErrorCode ListComputers(bvxDirectoryEntry& cursor);
    platform::ErrorCode ListComputerShares(bvxDirectoryEntry& cursor);
    bool LinkListing(bvxDirRecord* folder, int fileSystemType);
    void MergeListing(bvxDirRecord* folder);
    bool SortChildList(bvxDirRecord* folder);
    void RelinkChildList(bvxDirRecord* folder);
    void ReleaseSortArray();
    void ReleaseListing();
    void MarkListed(bvxDirRecord* folder);
    void TakeFresh(bvxDirRecord* old, bvxDirRecord*& fresh);
    void PairEqualNames(std::vector<bvxDirRecord*>& children);
    void PairCaseVariants(std::vector<bvxDirRecord*>& children);

    bvxDirRecord* roots_ = nullptr;
    // A long child list is searched by name through an index, made the first
    // time a search has to pass many children and kept up to date as
    // children come and go: a run over many single files looks up and adds
    // each of them in one folder. The last child linked is where the next
    // one in order is linked from; the last child found, and the one after
    // it, are tried before the index.
    struct ChildIndex {
        std::unordered_multimap<std::uint64_t, bvxDirRecord*> byName; // NoCaseHash of the name
        bvxDirRecord* lastLinked = nullptr;
        bvxDirRecord* lastFound = nullptr;
    };
    static constexpr std::size_t kIndexedChildren = 64;
    mutable std::unordered_map<const bvxDirRecord*, ChildIndex> childIndexes_;
    std::uint32_t recordsMade_ = 0;
    std::uint32_t recordsFreed_ = 0;
    platform::ErrorCode lastError_ = 0;
    std::uint32_t options_ = 0;
    std::vector<bvxDirRecord*> sortArray_;
    // A folder's listing before it becomes records: the entries, their
    // names one after the other.
    struct ListedEntry {
        std::uint64_t prefix; // the first characters in upper case, for sorting
        std::int64_t size;
        platform::FileTime time;
        platform::FileTime changeTime;
        std::uint32_t owner;
        std::uint32_t group;
        std::uint32_t mode;
        std::uint64_t volumeSerial;
        std::uint64_t fileIndex;
        std::uint32_t nameOffset;
        std::uint32_t nameLength;
        std::uint32_t attributes;
        bool folder;
    };
    std::vector<ListedEntry> listing_;
    std::vector<char16_t> listingNames_;
    bool keepSortArray_ = false;
    bool stopRequested_ = false; // the progress hook asked to stop

    void* filterContext_ = nullptr;
    bvxFilterHook filterHook_ = nullptr;
    void* progressContext_ = nullptr;
    bvxProgressHook progressHook_ = nullptr;
    void* errorContext_ = nullptr;
    bvxErrorHook errorHook_ = nullptr;
    void* credentialsContext_ = nullptr;
    bvxCredentialsHook credentialsHook_ = nullptr;
    void* mountPointContext_ = nullptr;
    bvxMountPointHook mountPointHook_ = nullptr;

    bvxMemoryBlock names_;
    bvxMemoryBlock records_;
    std::unique_ptr<bvxFileUtilities> utilities_;
    // One reader for every listing of the tree, so its buffer is made once.
    std::unique_ptr<platform::DirectoryReader> reader_;
    // While a tree is scanned: its folders read ahead on another thread.
    std::unique_ptr<bvxFolderReadAhead> readAhead_;
};

// The reads that walks make for every entry are inline; they need the record
// layout.
#include "fs/directory_record.h"

inline std::u16string_view bvxDirectory::NameOf(const bvxDirRecord* record) const {
    const auto* name = static_cast<const char16_t*>(names_.Address(bvx_record::NameRef(record)));
    return name ? std::u16string_view(name) : std::u16string_view();
}
inline bool bvxDirectoryEntry::IsFile() const {
    return entry_ && bvx_record::IsFileKind(bvx_record::KindOf(entry_));
}
inline bool bvxDirectoryEntry::IsFolder() const {
    return entry_ && bvx_record::IsFolder(entry_);
}
inline std::u16string_view bvxDirectoryEntry::Name() const {
    return entry_ ? tree_->NameOf(entry_) : std::u16string_view();
}
inline std::int64_t bvxDirectoryEntry::Size() const {
    return IsFile() ? bvx_record::Get<std::int64_t>(entry_, bvx_record::kSize) : 0;
}
inline platform::FileTime bvxDirectoryEntry::Time() const {
    return IsFile() ? bvx_record::Get<std::int64_t>(entry_, bvx_record::kTime) : 0;
}
inline std::uint32_t bvxDirectoryEntry::Attributes() const {
    return entry_ ? bvx_record::AttributesOf(entry_) : 0;
}
inline std::uint16_t bvxDirectoryEntry::Flags() const {
    return entry_ ? bvx_record::FlagsOf(entry_) : 0;
}
inline int bvxDirectoryEntry::FileSystemType() const {
    return entry_ ? bvx_record::FileSystemTypeOf(entry_) : 0;
}
inline bool bvxDirectoryEntry::SecurityKnown() const {
    return IsFile() && bvx_record::Get<std::uint16_t>(entry_, bvx_record::kMode) != 0;
}
inline std::uint32_t bvxDirectoryEntry::Owner() const {
    return IsFile() ? bvx_record::Get<std::uint32_t>(entry_, bvx_record::kOwner) : 0;
}
inline std::uint32_t bvxDirectoryEntry::Group() const {
    return IsFile() ? bvx_record::Get<std::uint32_t>(entry_, bvx_record::kGroup) : 0;
}
inline std::uint32_t bvxDirectoryEntry::Mode() const {
    return IsFile() ? bvx_record::Get<std::uint16_t>(entry_, bvx_record::kMode) : 0;
}
inline platform::FileTime bvxDirectoryEntry::ChangeTime() const {
    return IsFile() ? bvx_record::Get<std::int64_t>(entry_, bvx_record::kChangeTime) : 0;
}
inline std::uint64_t bvxDirectoryEntry::VolumeSerial() const {
    return IsFile() ? bvx_record::Get<std::uint64_t>(entry_, bvx_record::kVolumeSerial) : 0;
}
inline std::uint64_t bvxDirectoryEntry::FileIndex() const {
    return IsFile() ? bvx_record::Get<std::uint64_t>(entry_, bvx_record::kFileIndex) : 0;
}
inline bvxEntryKind bvxDirectoryEntry::Kind() const {
    return entry_ ? bvx_record::KindOf(entry_) : bvxEntryKind::Blank;
}
