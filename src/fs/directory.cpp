#include "fs/directory.h"

#include "fs/directory_record.h"
#include "fs/directory_texts.h"
#include "fs/file_utilities.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>

using namespace bvx_record;
using platform::ErrorCode;

namespace {

// The order of every child list: folders first, then names without regard to
// case, then names exactly, so that two names differing only in case are two
// neighbours in a fixed order on every side of a comparison.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    const int noCase = platform::CompareNoCase(a, b);
    if (noCase != 0) {
        return noCase;
    }
    const int exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

// The first four characters of a name in upper case, packed so that
// comparing two keys orders names as CompareNames does as far as the keys
// reach (a shorter name is padded with zeros, which sort first as the end of
// a name does).
std::uint64_t SortPrefix(std::u16string_view name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        key <<= 16;
        if (i < name.size()) {
            key |= platform::ToUpper(name[i]);
        }
    }
    return key;
}

bool IsUncServerName(std::u16string_view name) {
    return name.size() > 2 && name[0] == u'\\' && name[1] == u'\\' &&
           name.find(u'\\', 2) == std::u16string_view::npos;
}

// Compatibility junctions carry all four of these.
constexpr std::uint32_t kJunctionAttributes = platform::kAttrDirectory | platform::kAttrHidden |
                                              platform::kAttrSystem | platform::kAttrReparsePoint;

bool IsLinkToFolder(const platform::FindData& data) {
    const std::uint32_t both = platform::kAttrDirectory | platform::kAttrReparsePoint;
    return (data.attributes & both) == both &&
           (data.reparseTag == platform::kReparseTagMountPoint ||
            data.reparseTag == platform::kReparseTagSymlink);
}

std::u16string_view TrimBackslashesAndSpaces(std::u16string_view text) {
    while (!text.empty() && (text.front() == u'\\' || text.front() == u' ')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == u'\\' || text.back() == u' ')) {
        text.remove_suffix(1);
    }
    return text;
}

// The process-wide list of trees.
std::mutex& TreeListLock() {
    static std::mutex lock;
    return lock;
}
std::vector<bvxDirectory*>& TreeList() {
    static std::vector<bvxDirectory*> trees;
    return trees;
}

// The shell type table.
struct ShellTypeRow {
    std::u16string name;
    bvxShellIcons icons;
};
std::timed_mutex& ShellTypeLock() {
    static std::timed_mutex lock;
    return lock;
}
std::vector<ShellTypeRow>& ShellTypes() {
    static std::vector<ShellTypeRow> rows;
    return rows;
}
// Called with the lock held.
void EnsureFallbackTypes() {
    auto& rows = ShellTypes();
    if (!rows.empty()) {
        return;
    }
    for (const char16_t* name :
         {kTextTypeFile, kTextTypeFolder, kTextTypeLocalDrive, kTextTypeComputer,
          kTextTypeNetworkShare, kTextTypeNetworkGroup, kTextTypeNetworkDrive}) {
        rows.push_back({name, {}});
    }
}

std::uint16_t TypeIndexForFlags(std::uint16_t flags, bool folder) {
    if (flags & bvxEntryFlag::Computer) {
        return bvxShellType::Computer;
    }
    if (flags & bvxEntryFlag::Share) {
        return bvxShellType::NetworkShare;
    }
    if (flags & bvxEntryFlag::NetworkGroup) {
        return bvxShellType::NetworkGroup;
    }
    if (flags & bvxEntryFlag::Drive) {
        return bvxShellType::LocalDrive;
    }
    return folder ? bvxShellType::Folder : bvxShellType::File;
}

} // namespace

// ---- bvxShellTypeTable ----

std::uint16_t bvxShellTypeTable::IndexOf(std::u16string_view typeName, const bvxShellIcons& icons) {
    std::unique_lock lock(ShellTypeLock(), std::chrono::milliseconds(1500));
    if (!lock.owns_lock()) {
        return bvxShellType::File; // a stuck table must not stop a listing
    }
    EnsureFallbackTypes();
    auto& rows = ShellTypes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].icons == icons && rows[i].name == typeName) {
            return static_cast<std::uint16_t>(i);
        }
    }
    if (rows.size() >= 0xFFFF) {
        return bvxShellType::File;
    }
    rows.push_back({std::u16string(typeName), icons});
    return static_cast<std::uint16_t>(rows.size() - 1);
}

std::u16string bvxShellTypeTable::TypeName(std::uint16_t index) {
    std::unique_lock lock(ShellTypeLock(), std::chrono::milliseconds(1500));
    if (!lock.owns_lock()) {
        return {};
    }
    EnsureFallbackTypes();
    return index < ShellTypes().size() ? ShellTypes()[index].name : std::u16string();
}

bvxShellIcons bvxShellTypeTable::Icons(std::uint16_t index) {
    std::unique_lock lock(ShellTypeLock(), std::chrono::milliseconds(1500));
    if (!lock.owns_lock()) {
        return {};
    }
    EnsureFallbackTypes();
    return index < ShellTypes().size() ? ShellTypes()[index].icons : bvxShellIcons{};
}

std::size_t bvxShellTypeTable::Count() {
    std::unique_lock lock(ShellTypeLock(), std::chrono::milliseconds(1500));
    if (!lock.owns_lock()) {
        return 0;
    }
    EnsureFallbackTypes();
    return ShellTypes().size();
}

// ---- Record links ----

bvxDirRecord* bvxDirectory::NextOf(const bvxDirRecord* record) const {
    return static_cast<bvxDirRecord*>(records_.Address(NextRef(record)));
}
bvxDirRecord* bvxDirectory::FirstChildOf(const bvxDirRecord* record) const {
    return static_cast<bvxDirRecord*>(records_.Address(FirstChildRef(record)));
}
// Walks go from sibling to sibling: while the caller works on one entry, the
// next record and this entry's name are brought into the cache.
void bvxDirectory::Prefetch(const bvxDirRecord* record) const {
    __builtin_prefetch(names_.Address(NameRef(record)));
    if (const Ref next = NextRef(record)) {
        __builtin_prefetch(records_.Address(next));
    }
}
std::u16string_view bvxDirectory::AliasOf(const bvxDirRecord* record) const {
    const auto* alias = static_cast<const char16_t*>(names_.Address(AliasRef(record)));
    return alias ? std::u16string_view(alias) : std::u16string_view();
}
void bvxDirectory::SetNext(bvxDirRecord* record, const bvxDirRecord* next) {
    Put<Ref>(record, kNext, next ? records_.RefOf(next) : 0);
}
void bvxDirectory::SetFirstChild(bvxDirRecord* folder, const bvxDirRecord* child) {
    Put<Ref>(folder, kFirstChild, child ? records_.RefOf(child) : 0);
}
int bvxDirectory::CompareRecords(const bvxDirRecord* a, const bvxDirRecord* b) const {
    const bool folderA = IsFolder(a);
    if (folderA != IsFolder(b)) {
        return folderA ? -1 : 1;
    }
    return CompareNames(NameOf(a), NameOf(b));
}

// ---- bvxDirectoryEntry ----

bool bvxDirectoryEntry::Begin() {
    ancestors_.Clear();
    Set(tree_ ? tree_->roots_ : nullptr);
    return IsValid();
}

bool bvxDirectoryEntry::First() {
    return Begin();
}

bool bvxDirectoryEntry::Down() {
    if (!entry_ || !bvx_record::IsFolder(entry_)) {
        return false;
    }
    if (!ancestors_.Push(entry_)) {
        return false;
    }
    bvxDirRecord* child = tree_->FirstChildOf(entry_);
    if (prefixLength_ == kNoPrefix && pathValid_) {
        // The folder's own path is known: its children's part follows from it.
        if (!(FlagsOf(entry_) & bvxEntryFlag::Virtual)) {
            path_.push_back(u'\\');
        }
        prefixLength_ = path_.size();
    } else if (prefixLength_ != kNoPrefix) {
        path_.resize(prefixLength_);
        if (!(FlagsOf(entry_) & bvxEntryFlag::Virtual)) {
            path_.append(tree_->NameOf(entry_));
            path_.push_back(u'\\');
        }
        prefixLength_ = path_.size();
    }
    entry_ = child;
    pathValid_ = false;
    if (entry_) {
        tree_->Prefetch(entry_);
    }
    return IsValid();
}

void bvxDirectoryEntry::PopAncestor() {
    auto* parent = static_cast<bvxDirRecord*>(ancestors_.Pop());
    if (prefixLength_ != kNoPrefix && parent) {
        const std::size_t own =
            (FlagsOf(parent) & bvxEntryFlag::Virtual) ? 0 : tree_->NameOf(parent).size() + 1;
        prefixLength_ = own <= prefixLength_ ? prefixLength_ - own : kNoPrefix;
    } else {
        prefixLength_ = kNoPrefix;
    }
    entry_ = parent;
    pathValid_ = false;
}

bool bvxDirectoryEntry::Up() {
    if (ancestors_.Count() == 0) {
        Set(nullptr);
        return false;
    }
    PopAncestor();
    return true;
}

bool bvxDirectoryEntry::NextSibling() {
    if (entry_) {
        entry_ = tree_->NextOf(entry_);
        pathValid_ = false;
        if (entry_) {
            tree_->Prefetch(entry_);
        }
    }
    return IsValid();
}

bool bvxDirectoryEntry::Next() {
    if (entry_ && bvx_record::IsFolder(entry_) && tree_->FirstChildOf(entry_)) {
        return Down();
    }
    return NextSkippingChildren();
}

bool bvxDirectoryEntry::NextSkippingChildren() {
    while (true) {
        if (entry_) {
            if (bvxDirRecord* next = tree_->NextOf(entry_)) {
                entry_ = next;
                pathValid_ = false;
                return true;
            }
        }
        if (ancestors_.Count() == 0) {
            Set(nullptr);
            return false;
        }
        PopAncestor();
    }
}

bool bvxDirectoryEntry::FirstMarked() {
    First();
    while (IsValid() && !(Flags() & bvxEntryFlag::Marked)) {
        Next();
    }
    return IsValid();
}

bool bvxDirectoryEntry::NextMarked() {
    if (!IsValid()) {
        return false;
    }
    if (Flags() & bvxEntryFlag::Marked) {
        NextSkippingChildren();
    } else {
        Next();
    }
    while (IsValid() && !(Flags() & bvxEntryFlag::Marked)) {
        Next();
    }
    return IsValid();
}

const std::u16string& bvxDirectoryEntry::Path() const {
    if (pathValid_) {
        return path_;
    }
    if (prefixLength_ == kNoPrefix) {
        path_.clear();
        for (std::size_t i = 1; i <= ancestors_.Count(); ++i) {
            const auto* ancestor = static_cast<const bvxDirRecord*>(ancestors_[i]);
            if (!(FlagsOf(ancestor) & bvxEntryFlag::Virtual)) {
                path_.append(tree_->NameOf(ancestor));
                path_.push_back(u'\\');
            }
        }
        prefixLength_ = path_.size();
    } else {
        path_.resize(prefixLength_);
    }
    if (entry_ && !(FlagsOf(entry_) & bvxEntryFlag::Virtual)) {
        path_.append(tree_->NameOf(entry_));
    }
    pathValid_ = true;
    return path_;
}

std::u16string_view bvxDirectoryEntry::Alias() const {
    return entry_ ? tree_->AliasOf(entry_) : std::u16string_view();
}
std::uint16_t bvxDirectoryEntry::TypeIndex() const {
    return entry_ ? Get<std::uint16_t>(entry_, kTypeIndex) : 0;
}
void* bvxDirectoryEntry::Item() const {
    if (!entry_ || !HasAliasSlot(KindOf(entry_))) {
        return nullptr;
    }
    return Get<void*>(entry_, ItemOffset(KindOf(entry_)));
}

void bvxDirectoryEntry::SetSize(std::int64_t size) {
    if (IsFile()) {
        Put(entry_, kSize, size);
    }
}
void bvxDirectoryEntry::SetTime(platform::FileTime time) {
    if (IsFile()) {
        Put<std::int64_t>(entry_, kTime, time);
    }
}
void bvxDirectoryEntry::SetSecurity(const platform::FindData& data) {
    if (IsFile()) {
        PutSecurity(entry_, data.owner, data.group, data.mode, data.changeTime);
    }
}
void bvxDirectoryEntry::SetAttributes(std::uint32_t attributes) {
    if (entry_) {
        Put(entry_, kAttributes, attributes);
    }
}
void bvxDirectoryEntry::SetFlags(std::uint16_t flags) {
    if (entry_) {
        bvx_record::SetFlags(entry_, flags);
    }
}
void bvxDirectoryEntry::SetTypeIndex(std::uint16_t index) {
    if (entry_) {
        Put(entry_, kTypeIndex, index);
    }
}
void bvxDirectoryEntry::SetFileSystemType(int type) {
    if (entry_) {
        Put<std::int32_t>(entry_, kFileSystemType, type);
    }
}
void bvxDirectoryEntry::SetItem(void* item) {
    if (entry_ && HasAliasSlot(KindOf(entry_))) {
        Put(entry_, ItemOffset(KindOf(entry_)), item);
    }
}

// ---- bvxDirectory: life, hooks, records ----

namespace {
int DefaultError(void*, std::uint32_t, ErrorCode, int, std::u16string_view, std::u16string_view) {
    return bvxDirectory::kAnswerSkip;
}
int DefaultCredentials(void*, int, std::u16string& userName, std::u16string& password) {
    userName.clear();
    password.clear();
    return 1;
}
} // namespace

bvxDirectory::bvxDirectory(std::uint32_t options) : options_(options) {
    std::lock_guard lock(TreeListLock());
    TreeList().push_back(this);
}

bvxDirectory::~bvxDirectory() {
    {
        std::lock_guard lock(TreeListLock());
        auto& trees = TreeList();
        trees.erase(std::remove(trees.begin(), trees.end(), this), trees.end());
    }
    Clear();
}

void bvxDirectory::ForEachTree(const std::function<void(bvxDirectory&)>& visit) {
    std::lock_guard lock(TreeListLock());
    for (bvxDirectory* tree : TreeList()) {
        visit(*tree);
    }
}

std::size_t bvxDirectory::TreeCount() {
    std::lock_guard lock(TreeListLock());
    return TreeList().size();
}

void bvxDirectory::Clear() {
    // Freeing a whole tree is one release per chunk: the records need no
    // walk of their own.
    roots_ = nullptr;
    names_.ReleaseAll();
    records_.ReleaseAll();
    recordsMade_ = 0;
    recordsFreed_ = 0;
    lastError_ = 0;
    stopRequested_ = false;
    sortArray_.clear();
    sortArray_.shrink_to_fit();
    listing_.clear();
    listing_.shrink_to_fit();
    listingNames_.clear();
    listingNames_.shrink_to_fit();
}

void bvxDirectory::SetFilterHook(void* context, bvxFilterHook hook) {
    filterContext_ = context;
    filterHook_ = hook;
}
void bvxDirectory::SetProgressHook(void* context, bvxProgressHook hook) {
    progressContext_ = context;
    progressHook_ = hook;
}
void bvxDirectory::SetErrorHook(void* context, bvxErrorHook hook) {
    errorContext_ = context;
    errorHook_ = hook;
}
void bvxDirectory::SetCredentialsHook(void* context, bvxCredentialsHook hook) {
    credentialsContext_ = context;
    credentialsHook_ = hook;
}
void bvxDirectory::SetMountPointHook(void* context, bvxMountPointHook hook) {
    mountPointContext_ = context;
    mountPointHook_ = hook;
}

int bvxDirectory::ReportError(std::uint32_t severity, ErrorCode code, int actionText,
                              std::u16string_view path, std::u16string_view secondPath) {
    if (!errorHook_) {
        return DefaultError(nullptr, severity, code, actionText, path, secondPath);
    }
    return errorHook_(errorContext_, severity, code, actionText, path, secondPath);
}

int bvxDirectory::ReportProgress(std::u16string_view path, bool isFile, std::int64_t size) {
    if (!progressHook_) {
        return 0;
    }
    return progressHook_(progressContext_, path, isFile, 0, size);
}

int bvxDirectory::AskCredentials(int kind, std::u16string& userName, std::u16string& password) {
    if (!credentialsHook_) {
        return DefaultCredentials(nullptr, kind, userName, password);
    }
    return credentialsHook_(credentialsContext_, kind, userName, password);
}

std::size_t bvxDirectory::RecordSize(bvxEntryKind kind) {
    return SizeOfKind(kind);
}

bvxDirectoryEntry bvxDirectory::Begin() {
    bvxDirectoryEntry cursor(this);
    cursor.Begin();
    return cursor;
}

namespace {
// A copy of text with its terminator in the name store; 0 when memory is
// short.
Ref StoreName(bvxMemoryBlock& names, std::u16string_view text) {
    Ref ref = 0;
    auto* copy = static_cast<char16_t*>(names.Allocate((text.size() + 1) * sizeof(char16_t), ref));
    if (copy) {
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
        copy[text.size()] = u'\0';
    }
    return copy ? ref : 0;
}
void ReleaseName(bvxMemoryBlock& names, Ref ref) {
    if (auto* name = static_cast<char16_t*>(names.Address(ref))) {
        const std::size_t length = std::char_traits<char16_t>::length(name);
        names.Release(name, (length + 1) * sizeof(char16_t));
    }
}
} // namespace

// The record is linked nowhere yet: next sibling and first child are none.
bvxDirRecord* bvxDirectory::MakeRecord(bvxEntryKind kind, std::u16string_view name,
                                       std::u16string_view alias, Ref* refOut) {
    const std::size_t size = SizeOfKind(kind);
    Ref ref = 0;
    auto* record = static_cast<bvxDirRecord*>(records_.Allocate(size, ref));
    if (!record) {
        return nullptr;
    }
    Ref storedName = StoreName(names_, name);
    Ref storedAlias = 0;
    if (storedName && HasAliasSlot(kind) && !alias.empty()) {
        storedAlias = StoreName(names_, alias);
        if (!storedAlias) {
            ReleaseName(names_, storedName);
            storedName = 0;
        }
    }
    if (!storedName) {
        records_.Release(record, size);
        return nullptr;
    }
    std::memset(record, 0, size);
    Put<std::uint8_t>(record, kKind, static_cast<std::uint8_t>(kind));
    Put<Ref>(record, kName, storedName);
    if (HasAliasSlot(kind)) {
        Put<Ref>(record, AliasOffset(kind), storedAlias);
    }
    ++recordsMade_;
    if (refOut) {
        *refOut = ref;
    }
    return record;
}

void bvxDirectory::FreeRecord(bvxDirRecord* record) {
    const bvxEntryKind kind = KindOf(record);
    ReleaseName(names_, NameRef(record));
    ReleaseName(names_, AliasRef(record));
    records_.Release(record, SizeOfKind(kind));
    ++recordsFreed_;
}

bvxDirRecord* bvxDirectory::FindChild(bvxDirRecord* parent, std::u16string_view name,
                                      bool exactOnly) const {
    bvxDirRecord* noCaseMatch = nullptr;
    for (bvxDirRecord* child = parent ? FirstChildOf(parent) : roots_; child;
         child = NextOf(child)) {
        const std::u16string_view childName = NameOf(child);
        if (childName == name) {
            return child;
        }
        if (!noCaseMatch && !exactOnly && platform::EqualsNoCase(childName, name)) {
            noCaseMatch = child;
        }
    }
    return noCaseMatch;
}

void bvxDirectory::LinkSorted(bvxDirRecord* parent, bvxDirRecord* record) {
    bvxDirRecord* previous = nullptr;
    bvxDirRecord* current = parent ? FirstChildOf(parent) : roots_;
    while (current && CompareRecords(current, record) <= 0) {
        previous = current;
        current = NextOf(current);
    }
    SetNext(record, current);
    if (previous) {
        SetNext(previous, record);
    } else if (parent) {
        SetFirstChild(parent, record);
    } else {
        roots_ = record;
    }
}

// ---- Inserting ----

bvxDirectoryEntry bvxDirectory::InsertChild(const bvxDirectoryEntry* parent,
                                            std::u16string_view name, std::uint32_t flags,
                                            std::uint32_t attributes, std::u16string_view alias,
                                            std::uint16_t entryFlags) {
    bvxDirectoryEntry cursor(this);
    bvxDirRecord* parentRecord = parent ? parent->Record() : nullptr;
    if (parentRecord && !bvx_record::IsFolder(parentRecord)) {
        lastError_ = platform::kErrorDirectory;
        return cursor;
    }
    const std::uint16_t parentFlags = parentRecord ? FlagsOf(parentRecord) : 0;
    const bool folder =
        attributes != platform::kInvalidAttributes && (attributes & platform::kAttrDirectory);
    const bool withAlias = (options_ & kOptionAliasRecords) || (flags & kAddAlias) ||
                           !alias.empty() || !parentRecord ||
                           (parentFlags & (bvxEntryFlag::MyComputer | bvxEntryFlag::Network |
                                           bvxEntryFlag::NetworkGroup));
    const bvxEntryKind kind =
        folder ? (withAlias ? bvxEntryKind::FolderWithAlias : bvxEntryKind::Folder)
               : (withAlias ? bvxEntryKind::FileWithAlias : bvxEntryKind::File);

    if (parent && parentRecord) {
        cursor = *parent;
        cursor.ancestors_.Push(parentRecord);
    }

    // An equal entry (same kind, same name) is returned as it is.
    for (bvxDirRecord* child = parentRecord ? FirstChildOf(parentRecord) : roots_; child;
         child = NextOf(child)) {
        if (bvx_record::IsFolder(child) == folder && NameOf(child) == name) {
            cursor.Set(child);
            return cursor;
        }
    }

    bvxDirRecord* record = MakeRecord(kind, name, alias);
    if (!record) {
        lastError_ = platform::kErrorOutOfMemory;
        cursor.Set(nullptr);
        return cursor;
    }
    Put(record, kAttributes, attributes == platform::kInvalidAttributes ? 0u : attributes);

    std::uint16_t newFlags = entryFlags;
    std::uint16_t typeIndex = folder ? bvxShellType::Folder : bvxShellType::File;
    int fileSystemType = 0;
    bool readType = false;
    std::u16string typePath;
    if (!parentRecord) {
        if (entryFlags & (bvxEntryFlag::MyComputer | bvxEntryFlag::Network)) {
            newFlags |= bvxEntryFlag::Virtual;
            typeIndex = bvxShellType::Folder;
        } else if (IsUncServerName(name)) {
            newFlags |= bvxEntryFlag::Computer;
            typeIndex = bvxShellType::Computer;
        } else if (entryFlags & bvxEntryFlag::NetworkGroup) {
            newFlags |= bvxEntryFlag::Virtual;
            typeIndex = bvxShellType::NetworkGroup;
        } else {
            newFlags |= bvxEntryFlag::Drive;
            typeIndex = bvxShellType::LocalDrive;
            readType = true;
            typePath = name;
        }
    } else if (parentFlags & bvxEntryFlag::MyComputer) {
        newFlags |= bvxEntryFlag::Drive;
        typeIndex = bvxShellType::LocalDrive;
        readType = true;
        typePath = name;
    } else if (parentFlags & bvxEntryFlag::Network) {
        if (IsUncServerName(name)) {
            newFlags |= bvxEntryFlag::Computer;
            typeIndex = bvxShellType::Computer;
        } else {
            newFlags |= bvxEntryFlag::NetworkGroup | bvxEntryFlag::Virtual;
            typeIndex = bvxShellType::NetworkGroup;
        }
    } else if (parentFlags & bvxEntryFlag::NetworkGroup) {
        newFlags |= bvxEntryFlag::Computer;
        typeIndex = bvxShellType::Computer;
    } else if (parentFlags & bvxEntryFlag::Computer) {
        newFlags |= bvxEntryFlag::Share;
        typeIndex = bvxShellType::NetworkShare;
        readType = true;
        typePath = parent->Path();
        typePath.push_back(u'\\');
        typePath.append(name);
    } else {
        fileSystemType = FileSystemTypeOf(parentRecord);
        if (fileSystemType == 0) {
            ErrorCode error = 0;
            fileSystemType = ReadFileSystemType(parent->Path(), error);
            if (error == 0) {
                Put<std::int32_t>(parentRecord, kFileSystemType, fileSystemType);
            } else {
                lastError_ = error;
                newFlags |= bvxEntryFlag::Unavailable;
            }
        }
    }
    if (readType) {
        ErrorCode error = 0;
        fileSystemType = ReadFileSystemType(typePath, error);
        if (error != 0) {
            lastError_ = error;
            newFlags |= bvxEntryFlag::Unavailable;
        }
    }
    Put<std::int32_t>(record, kFileSystemType, fileSystemType);
    bvx_record::SetFlags(record, newFlags);
    Put(record, kTypeIndex, typeIndex);
    LinkSorted(parentRecord, record);
    cursor.Set(record);
    return cursor;
}

// ---- Paths ----

struct bvxDirectory::PathComponents {
    std::u16string text; // the path without long-name prefix, "/" as "\"
    bool unc = false;
    // (offset, length) of every component in text; for a UNC path the first
    // is the server (without its backslashes), for a drive path "X:".
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::u16string_view Part(std::size_t i) const {
        return std::u16string_view(text).substr(parts[i].first, parts[i].second);
    }
};

bool bvxDirectory::SplitPath(std::u16string_view path, PathComponents& out) {
    std::u16string text(path);
    std::replace(text.begin(), text.end(), u'/', u'\\');
    if (text.size() >= 8 && text.starts_with(u"\\\\?\\") &&
        platform::EqualsNoCase(std::u16string_view(text).substr(4, 4), u"UNC\\")) {
        text = u"\\\\" + text.substr(8);
    } else if (text.starts_with(u"\\\\?\\")) {
        text.erase(0, 4);
    }
    while (text.size() > 1 && text.back() == u'\\' && !(text.size() == 2 && text[0] == u'\\')) {
        text.pop_back();
    }
    out.text = std::move(text);
    out.parts.clear();
    const std::u16string_view view(out.text);
    std::size_t position = 0;
    if (view.starts_with(u"\\\\")) {
        out.unc = true;
        position = 2;
    } else if (view.size() >= 2 && view[1] == u':' && platform::IsAlpha(view[0]) &&
               (view.size() == 2 || view[2] == u'\\')) {
        out.unc = false;
        out.parts.emplace_back(0, 2);
        position = 3;
        if (view.size() <= 2) {
            return true;
        }
    } else {
        return false;
    }
    while (position <= view.size()) {
        const std::size_t end = std::min(view.find(u'\\', position), view.size());
        if (end == position) {
            return false; // an empty component
        }
        out.parts.emplace_back(position, end - position);
        position = end + 1;
    }
    return !out.parts.empty();
}

bvxDirectoryEntry bvxDirectory::VirtualRoot(std::u16string_view path, bool create) {
    std::size_t markers = 0;
    while (markers < path.size() && path[markers] == kVirtualMarker) {
        ++markers;
    }
    const std::uint16_t rootFlag = markers >= 2 ? bvxEntryFlag::Network : bvxEntryFlag::MyComputer;
    bvxDirectoryEntry cursor(this);
    for (bvxDirRecord* root = roots_; root; root = NextOf(root)) {
        if (FlagsOf(root) & rootFlag) {
            cursor.Set(root);
            return cursor;
        }
    }
    if (!create) {
        return cursor;
    }
    return InsertChild(nullptr, path.substr(markers), kAddAlias, platform::kAttrDirectory, {},
                       rootFlag);
}

// Finds the entry where a path's walk begins: a drive below My Computer, a
// computer below the network root, or the root that holds the longest leading
// part of the path. nextComponent is the first component left to walk.
bool bvxDirectory::PlaceFirst(const PathComponents& parts, bool create, bvxDirectoryEntry& cursor,
                              std::size_t& nextComponent) {
    bvxDirRecord* myComputer = nullptr;
    bvxDirRecord* network = nullptr;
    for (bvxDirRecord* root = roots_; root; root = NextOf(root)) {
        if (FlagsOf(root) & bvxEntryFlag::MyComputer) {
            myComputer = root;
        } else if (FlagsOf(root) & bvxEntryFlag::Network) {
            network = root;
        }
    }
    cursor = bvxDirectoryEntry(this);

    if (!parts.unc && myComputer) {
        cursor.Set(myComputer);
        nextComponent = 0;
        return true;
    }
    if (parts.unc && network) {
        // The computer may stand below a network group.
        const std::u16string computerName = u"\\\\" + std::u16string(parts.Part(0));
        cursor.Set(network);
        bvxDirRecord* computer = FindChild(network, computerName, false);
        if (!computer) {
            for (bvxDirRecord* group = FirstChildOf(network); group && !computer;
                 group = NextOf(group)) {
                if (FlagsOf(group) & bvxEntryFlag::NetworkGroup) {
                    if ((computer = FindChild(group, computerName, false))) {
                        cursor.ancestors_.Push(network);
                        cursor.Set(group);
                    }
                }
            }
        }
        if (computer) {
            cursor.ancestors_.Push(cursor.Record());
            cursor.Set(computer);
        } else if (create) {
            const bvxDirectoryEntry networkCursor = cursor;
            cursor = InsertChild(&networkCursor, computerName, kAddAlias, platform::kAttrDirectory);
            if (!cursor.IsValid()) {
                return false;
            }
        } else {
            cursor.Set(nullptr);
            return false;
        }
        nextComponent = 1;
        return true;
    }

    // Among the roots: the longest root name that the path starts with,
    // matching exactly before matching without case.
    const std::u16string_view text(parts.text);
    bvxDirRecord* best = nullptr;
    std::size_t bestLength = 0;
    bool bestExact = false;
    for (bvxDirRecord* root = roots_; root; root = NextOf(root)) {
        const std::u16string_view name = NameOf(root);
        if (name.empty() || name.size() > text.size() ||
            (name.size() < text.size() && text[name.size()] != u'\\')) {
            continue;
        }
        const std::u16string_view head = text.substr(0, name.size());
        const bool exact = head == name;
        if (!exact && !platform::EqualsNoCase(head, name)) {
            continue;
        }
        if (name.size() > bestLength || (name.size() == bestLength && exact && !bestExact)) {
            best = root;
            bestLength = name.size();
            bestExact = exact;
        }
    }
    if (best) {
        cursor.Set(best);
        nextComponent = parts.parts.size();
        for (std::size_t i = 0; i < parts.parts.size(); ++i) {
            if (parts.parts[i].first >= bestLength) {
                nextComponent = i;
                break;
            }
        }
        return true;
    }
    if (!create) {
        return false;
    }
    // A new root: the drive, the share (\\server\share) or the computer.
    std::u16string rootName;
    std::size_t used = 1;
    if (parts.unc) {
        rootName = u"\\\\" + std::u16string(parts.Part(0));
        if (parts.parts.size() > 1) {
            rootName += u"\\" + std::u16string(parts.Part(1));
            used = 2;
        }
    } else {
        rootName = std::u16string(parts.Part(0));
        rootName[0] = platform::ToUpper(rootName[0]);
    }
    cursor = InsertChild(nullptr, rootName, kAddAlias, platform::kAttrDirectory);
    nextComponent = used;
    return cursor.IsValid();
}

bvxDirectoryEntry bvxDirectory::WalkPath(std::u16string_view path, std::uint32_t flags,
                                         std::u16string_view alias, bool create, bool checkDisk) {
    bvxDirectoryEntry cursor(this);
    if (!path.empty() && path[0] == kVirtualMarker) {
        return VirtualRoot(path, create);
    }
    if (create) {
        lastError_ = 0;
    }
    PathComponents parts;
    if (!SplitPath(path, parts)) {
        lastError_ = platform::kErrorInvalidName;
        return cursor;
    }
    std::size_t next = 0;
    if (!PlaceFirst(parts, create, cursor, next)) {
        if (create && lastError_ == 0) {
            lastError_ = parts.unc ? platform::kErrorBadNetpath : platform::kErrorInvalidName;
        }
        return bvxDirectoryEntry(this);
    }
    const bool wantFolder = flags & kAddFolder;
    if (next >= parts.parts.size()) {
        // The path names the entry where the walk began.
        if (create && !cursor.IsFolder() && wantFolder) {
            lastError_ = platform::kErrorDirectory;
            return bvxDirectoryEntry(this);
        }
        return create && parts.unc ? FailIfUnreachable(cursor) : cursor;
    }
    for (std::size_t i = next; i < parts.parts.size(); ++i) {
        const bool last = i + 1 == parts.parts.size();
        const std::u16string_view name = parts.Part(i);
        if (!cursor.IsFolder()) {
            lastError_ = platform::kErrorDirectory;
            return bvxDirectoryEntry(this);
        }
        if (checkDisk && !(cursor.Flags() & (bvxEntryFlag::Virtual | bvxEntryFlag::Drive |
                                             bvxEntryFlag::Share | bvxEntryFlag::Computer))) {
            // A folder that is gone, or that leads onto another volume, ends
            // the search; snapshot folders (@GMT-...) are virtual on disk.
            platform::FindData data;
            const bool snapshot = NameOf(cursor.Record()).starts_with(u"@GMT-");
            if (platform::GetFindData(cursor.Path(), data) != 0) {
                if (!snapshot) {
                    return bvxDirectoryEntry(this);
                }
            } else if (IsLinkToFolder(data)) {
                return bvxDirectoryEntry(this);
            }
        }
        bvxDirRecord* child = FindChild(cursor.Record(), name, false);
        if (child) {
            const bool childFolder = bvx_record::IsFolder(child);
            if ((!last && !childFolder) || (last && create && childFolder != wantFolder)) {
                lastError_ = platform::kErrorDirectory;
                return bvxDirectoryEntry(this);
            }
            cursor.ancestors_.Push(cursor.Record());
            cursor.Set(child);
            continue;
        }
        if (!create) {
            return bvxDirectoryEntry(this);
        }
        const bvxDirectoryEntry parent = cursor;
        const bool makeFolder = !last || wantFolder;
        cursor = InsertChild(&parent, name, last ? flags : (flags & kAddAlias),
                             makeFolder ? platform::kAttrDirectory : 0,
                             last ? alias : std::u16string_view(), 0);
        if (!cursor.IsValid()) {
            return cursor;
        }
    }
    return create && parts.unc ? FailIfUnreachable(cursor) : cursor;
}

// A path on a share that cannot be reached is an error of its own: its
// entries would otherwise stand in the tree as if the share were empty.
bvxDirectoryEntry bvxDirectory::FailIfUnreachable(const bvxDirectoryEntry& cursor) {
    for (std::size_t i = 0; i <= cursor.Depth(); ++i) {
        const auto* record = i < cursor.Depth()
                                 ? static_cast<const bvxDirRecord*>(cursor.ancestors_[i + 1])
                                 : cursor.Record();
        const std::uint16_t flags = FlagsOf(record);
        const bool networkRoot =
            (flags & bvxEntryFlag::Share) ||
            ((flags & bvxEntryFlag::Drive) && NameOf(record).starts_with(u"\\\\"));
        if (networkRoot && (flags & bvxEntryFlag::Unavailable)) {
            if (lastError_ == 0) {
                lastError_ = platform::kErrorBadNetpath;
            }
            return bvxDirectoryEntry(this);
        }
    }
    return cursor;
}

bvxDirectoryEntry bvxDirectory::AddPath(std::u16string_view path, std::uint32_t flags,
                                        std::u16string_view alias) {
    return WalkPath(path, flags, alias, true, false);
}

bvxDirectoryEntry bvxDirectory::FindPath(std::u16string_view path, bool skipChecks) {
    return WalkPath(path, 0, {}, false, !skipChecks);
}

bvxDirectoryEntry bvxDirectory::Mark(std::u16string_view path, std::uint32_t flags, void* data) {
    bvxDirectoryEntry cursor = AddPath(path, flags | kAddAlias);
    if (cursor.IsValid() && !HasAliasSlot(KindOf(cursor.Record()))) {
        // An entry made earlier without room for the caller's data.
        const std::u16string name(cursor.Name());
        if (RebuildRecord(cursor, name, {}, true) != 0) {
            return bvxDirectoryEntry(this);
        }
    }
    if (cursor.IsValid()) {
        cursor.AddFlags(bvxEntryFlag::Marked);
        cursor.SetItem(data);
    }
    return cursor;
}

int bvxDirectory::ReadFileSystemType(std::u16string_view path, ErrorCode& error) {
    if (!utilities_) {
        utilities_ = std::make_unique<bvxFileUtilities>();
    }
    return utilities_->GetFileSystemType(path, error);
}

// ---- Listing ----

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
    if (flags & (bvxEntryFlag::Network | bvxEntryFlag::NetworkGroup | bvxEntryFlag::Computer)) {
        return ListNetwork(cursor, options);
    }
    return ListDiskFolder(cursor);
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
            ReportError(0, lastError_, kTextCheckingLocalDrives, cursor.Path());
            return lastError_;
        }
        Put(record, kAttributes, platform::kAttrDirectory);
        bvx_record::SetFlags(record, bvxEntryFlag::Drive | bvxEntryFlag::Present);
        Put(record, kTypeIndex, bvxShellType::LocalDrive);
        LinkSorted(folder, record);
    }
    std::uint16_t flags = FlagsOf(folder) | bvxEntryFlag::Listed;
    if (!(options_ & kOptionChildTypes)) {
        flags |= bvxEntryFlag::NoChildTypes;
    }
    bvx_record::SetFlags(folder, flags);
    return 0;
}

ErrorCode bvxDirectory::ListDiskFolder(bvxDirectoryEntry& cursor) {
    stopRequested_ = false;
    bvxDirRecord* folder = cursor.Record();
    const std::u16string folderPath = cursor.Path();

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
    if ((AttributesOf(folder) & kJunctionAttributes) == kJunctionAttributes) {
        bvx_record::SetFlags(folder, FlagsOf(folder) | bvxEntryFlag::Listed);
        return 0;
    }

    if (!reader_) {
        reader_ = std::make_unique<platform::DirectoryReader>();
    }
    platform::DirectoryReader& reader = *reader_;
    std::u16string openPath = folderPath;
    if (openPath.size() == 2 && openPath[1] == u':') {
        openPath.push_back(u'\\'); // a drive's root folder, not its current folder
    }
    ErrorCode error = reader.Open(openPath);
    if (error != 0) {
        bvx_record::SetFlags(folder, FlagsOf(folder) | bvxEntryFlag::Unavailable);
        lastError_ = error;
        ReportError(0, error, kTextGettingDirectoryInformation, folderPath);
        return error;
    }

    // The entries are gathered first and made into records in the order of
    // the child list, so that a folder's records and names lie in memory in
    // the order in which every walk visits them.
    listing_.clear();
    listingNames_.clear();
    std::u16string fullPath = folderPath;
    fullPath.push_back(u'\\');
    const std::size_t nameStart = fullPath.size();
    ErrorCode result = 0;
    platform::FindData data;
    // Memory running out mid-listing ends it; what was gathered so far stays.
    try {
        while ((error = reader.Next(data)) == 0) {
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
                 data.changeTime, data.owner, data.group, data.mode,
                 static_cast<std::uint32_t>(listingNames_.size()),
                 static_cast<std::uint32_t>(data.name.size()), data.attributes, isFolder});
            listingNames_.insert(listingNames_.end(), data.name.begin(), data.name.end());
            if (!isFolder && ReportProgress(fullPath, true, data.size) != 0) {
                stopRequested_ = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        result = lastError_ = platform::kErrorOutOfMemory;
        ReportError(0, result, kTextGettingDirectoryInformation, folderPath);
    }
    if (result == 0 && !stopRequested_ && error != platform::kErrorNoMoreFiles) {
        result = lastError_ = error;
        ReportError(0, error, kTextGettingDirectoryInformation, folderPath);
    }
    reader.Close();

    std::uint16_t flags = FlagsOf(folder) | bvxEntryFlag::Listed;
    if (!(options_ & kOptionChildTypes)) {
        flags |= bvxEntryFlag::NoChildTypes;
    }
    bvx_record::SetFlags(folder, flags);
    if (!LinkListing(folder, fileSystemType) && result == 0) {
        result = lastError_ = platform::kErrorOutOfMemory;
        ReportError(0, result, kTextGettingDirectoryInformation, folderPath);
    }
    if (!keepSortArray_) {
        listing_.clear();
        listing_.shrink_to_fit();
        listingNames_.clear();
        listingNames_.shrink_to_fit();
    }
    return result;
}

// Makes the gathered entries into records of the folder's child list, in
// its order. A folder that held entries before (put in by a path or marked)
// is merged with its listing; false when memory ran out on the way.
bool bvxDirectory::LinkListing(bvxDirRecord* folder, int fileSystemType) {
    if (listing_.empty()) {
        return true;
    }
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

bool bvxDirectory::SortChildList(bvxDirRecord* folder) {
    // Sorted through keys that hold each name's length, so no comparison has
    // to measure a name again.
    struct Key {
        bvxDirRecord* record;
        const char16_t* name;
        std::uint64_t prefix;
        std::uint32_t length;
        bool folder;
    };
    std::vector<Key> keys;
    sortArray_.clear();
    try {
        for (bvxDirRecord* child = FirstChildOf(folder); child; child = NextOf(child)) {
            if (sortArray_.size() == sortArray_.capacity()) {
                sortArray_.reserve(sortArray_.capacity() + 512);
            }
            sortArray_.push_back(child);
        }
        keys.reserve(sortArray_.size());
    } catch (const std::bad_alloc&) {
        lastError_ = platform::kErrorOutOfMemory;
        ReportError(0, lastError_, kTextGettingDirectoryInformation, NameOf(folder));
        return false;
    }
    for (bvxDirRecord* child : sortArray_) {
        const std::u16string_view name = NameOf(child);
        keys.push_back({child, name.data(), SortPrefix(name),
                        static_cast<std::uint32_t>(name.size()), bvx_record::IsFolder(child)});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.folder != b.folder) {
            return a.folder;
        }
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        return CompareNames({a.name, a.length}, {b.name, b.length}) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        sortArray_[i] = keys[i].record;
    }
    return true;
}

void bvxDirectory::SortChildren(bvxDirectoryEntry& cursor) {
    bvxDirRecord* folder = cursor.Record();
    if (!folder || !bvx_record::IsFolder(folder)) {
        return;
    }
    if (SortChildList(folder)) {
        bvxDirRecord* previous = nullptr;
        for (bvxDirRecord* child : sortArray_) {
            if (previous) {
                SetNext(previous, child);
            } else {
                SetFirstChild(folder, child);
            }
            previous = child;
        }
        if (previous) {
            SetNext(previous, nullptr);
        }
    }
    if (!keepSortArray_) {
        sortArray_.clear();
        sortArray_.shrink_to_fit();
    }
}

// Joins a fresh listing with what the folder held before: an entry that was
// already there (made by AddPath or Mark, perhaps marked) stays and takes the
// data of its fresh copy, which is dropped.
void bvxDirectory::MergeListing(bvxDirRecord* folder) {
    if (!SortChildList(folder)) {
        return;
    }
    std::vector<bvxDirRecord*>& children = sortArray_;
    bool anyOld = false;
    for (bvxDirRecord* child : children) {
        if (!(FlagsOf(child) & bvxEntryFlag::New)) {
            anyOld = true;
            break;
        }
    }
    if (anyOld) {
        auto takeFresh = [&](bvxDirRecord* old, bvxDirRecord*& fresh) {
            if (bvx_record::IsFolder(old) == bvx_record::IsFolder(fresh)) {
                Put(old, kAttributes, AttributesOf(fresh));
                Put(old, kTypeIndex, Get<std::uint16_t>(fresh, kTypeIndex));
                Put<std::int32_t>(old, kFileSystemType, FileSystemTypeOf(fresh));
                if (!bvx_record::IsFolder(old)) {
                    Put(old, kSize, Get<std::int64_t>(fresh, kSize));
                    Put(old, kTime, Get<std::int64_t>(fresh, kTime));
                    std::memcpy(reinterpret_cast<unsigned char*>(old) + kOwner,
                                reinterpret_cast<const unsigned char*>(fresh) + kOwner,
                                kFileSize - kOwner);
                }
                bvx_record::SetFlags(old, FlagsOf(old) | bvxEntryFlag::Present);
            }
            FreeRecord(fresh);
            fresh = nullptr;
        };
        auto isFresh = [](const bvxDirRecord* r) { return r && (FlagsOf(r) & bvxEntryFlag::New); };
        // Same kind and same name: neighbours in the sorted list.
        for (std::size_t i = 0; i + 1 < children.size(); ++i) {
            bvxDirRecord*& a = children[i];
            bvxDirRecord*& b = children[i + 1];
            if (!a || !b || CompareRecords(a, b) != 0) {
                continue;
            }
            if (isFresh(a) && !isFresh(b)) {
                takeFresh(b, a);
            } else if (isFresh(b) && !isFresh(a)) {
                takeFresh(a, b);
            }
        }
        // An old entry whose name is on disk as the other kind: the fresh
        // copy goes; one whose name differs from the disk only in case takes
        // the one fresh entry of its kind that nothing else claims, as the
        // host's own lookup without case would find it.
        for (std::size_t i = 0; i < children.size(); ++i) {
            bvxDirRecord* old = children[i];
            if (!old || isFresh(old) || (FlagsOf(old) & bvxEntryFlag::Present)) {
                continue;
            }
            const std::u16string_view name = NameOf(old);
            bvxDirRecord** sameNoCase = nullptr;
            int candidates = 0;
            for (std::size_t j = 0; j < children.size(); ++j) {
                bvxDirRecord*& other = children[j];
                if (!isFresh(other) || !platform::EqualsNoCase(NameOf(other), name)) {
                    continue;
                }
                if (NameOf(other) == name) { // the other kind
                    FreeRecord(other);
                    other = nullptr;
                    candidates = -1;
                    break;
                }
                if (bvx_record::IsFolder(other) == bvx_record::IsFolder(old)) {
                    ++candidates;
                    sameNoCase = &other;
                }
            }
            if (candidates == 1) {
                bool claimed = false;
                for (bvxDirRecord* another : children) {
                    if (another && another != old && !isFresh(another) &&
                        NameOf(another) == NameOf(*sameNoCase)) {
                        claimed = true;
                    }
                }
                if (!claimed) {
                    takeFresh(old, *sameNoCase);
                }
            }
        }
    }
    bvxDirRecord* previous = nullptr;
    for (bvxDirRecord* child : children) {
        if (!child) {
            continue;
        }
        bvx_record::SetFlags(child, FlagsOf(child) & ~bvxEntryFlag::New);
        if (previous) {
            SetNext(previous, child);
        } else {
            SetFirstChild(folder, child);
        }
        previous = child;
    }
    if (previous) {
        SetNext(previous, nullptr);
    } else {
        SetFirstChild(folder, nullptr);
    }
    if (!keepSortArray_) {
        sortArray_.clear();
        sortArray_.shrink_to_fit();
    }
}

ErrorCode bvxDirectory::ScanTree(bvxDirectoryEntry& start, std::uint32_t options) {
    keepSortArray_ = true;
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
    sortArray_.clear();
    sortArray_.shrink_to_fit();
    listing_.clear();
    listing_.shrink_to_fit();
    listingNames_.clear();
    listingNames_.shrink_to_fit();
    return result;
}

// ---- Deleting and renaming ----

void bvxDirectory::DeleteSubtree(bvxDirRecord* parent, bvxDirRecord* entry) {
    if (!entry) {
        return;
    }
    bvxDirRecord* previous = nullptr;
    bvxDirRecord* current = parent ? FirstChildOf(parent) : roots_;
    while (current && current != entry) {
        previous = current;
        current = NextOf(current);
    }
    if (!current) {
        return; // not a child of parent
    }
    if (previous) {
        SetNext(previous, NextOf(entry));
    } else if (parent) {
        SetFirstChild(parent, NextOf(entry));
    } else {
        roots_ = NextOf(entry);
    }
    // Iterative, so that no depth of tree can exhaust the stack: a folder
    // gives up its first child until it is empty, then it is freed.
    std::vector<bvxDirRecord*> pending{entry};
    while (!pending.empty()) {
        bvxDirRecord* top = pending.back();
        bvxDirRecord* child = FirstChildOf(top);
        if (child) {
            SetFirstChild(top, NextOf(child));
            pending.push_back(child);
            continue;
        }
        pending.pop_back();
        FreeRecord(top);
    }
}

void bvxDirectory::DeleteSubtree(bvxDirectoryEntry& cursor) {
    if (cursor.IsValid()) {
        DeleteSubtree(cursor.ParentRecord(), cursor.Record());
        cursor.Set(nullptr);
    }
}

ErrorCode bvxDirectory::SetName(bvxDirectoryEntry& cursor, std::u16string_view name,
                                std::u16string_view alias) {
    bvxDirRecord* old = cursor.Record();
    if (!old) {
        return platform::kErrorInvalidParameter;
    }
    std::u16string newName(TrimBackslashesAndSpaces(name));
    std::u16string newAlias(TrimBackslashesAndSpaces(alias));
    const std::uint16_t flags = FlagsOf(old);
    if ((flags & bvxEntryFlag::Computer)) {
        if (newAlias.empty()) {
            newAlias = NameOf(old);
        }
        newName = u"\\\\" + newName;
    }
    return RebuildRecord(cursor, newName, newAlias, false);
}

// Replaces an entry's record by one with new strings (and an alias slot when
// needed or asked for); everything else carries over, children included.
ErrorCode bvxDirectory::RebuildRecord(bvxDirectoryEntry& cursor, std::u16string_view newName,
                                      std::u16string_view newAlias, bool withAliasSlot) {
    bvxDirRecord* old = cursor.Record();
    const std::uint16_t flags = FlagsOf(old);
    bvxEntryKind kind = KindOf(old);
    if ((withAliasSlot || !newAlias.empty()) && !HasAliasSlot(kind)) {
        kind =
            bvx_record::IsFolder(old) ? bvxEntryKind::FolderWithAlias : bvxEntryKind::FileWithAlias;
    }
    bvxDirRecord* record = MakeRecord(kind, newName, newAlias);
    if (!record) {
        lastError_ = platform::kErrorOutOfMemory;
        return lastError_;
    }
    // Everything but the strings carries over.
    const std::size_t common = bvx_record::IsFolder(old) ? kFolderSize : kFileSize;
    const Ref storedName = NameRef(record);
    std::memcpy(record, old, common);
    Put<std::uint8_t>(record, kKind, static_cast<std::uint8_t>(kind));
    Put<Ref>(record, kName, storedName);
    if (HasAliasSlot(KindOf(old))) {
        Put(record, ItemOffset(kind), Get<void*>(old, ItemOffset(KindOf(old))));
    }
    Put(record, kTypeIndex, TypeIndexForFlags(flags, bvx_record::IsFolder(old)));

    bvxDirRecord* parent = cursor.ParentRecord();
    // Unlink the old record (its children now hang below the new one).
    bvxDirRecord* previous = nullptr;
    bvxDirRecord* current = parent ? FirstChildOf(parent) : roots_;
    while (current && current != old) {
        previous = current;
        current = NextOf(current);
    }
    if (previous) {
        SetNext(previous, NextOf(old));
    } else if (parent) {
        SetFirstChild(parent, NextOf(old));
    } else {
        roots_ = NextOf(old);
    }
    if (bvx_record::IsFolder(old)) {
        SetFirstChild(old, nullptr);
    }
    FreeRecord(old);
    LinkSorted(parent, record);
    cursor.Set(record);
    return 0;
}

ErrorCode bvxDirectory::SetAlias(bvxDirectoryEntry& cursor, std::u16string_view alias) {
    if (!cursor.IsValid()) {
        return platform::kErrorInvalidParameter;
    }
    const std::u16string name(cursor.Name());
    // SetName would put a second pair of backslashes before a computer name.
    const std::u16string_view plain = (cursor.Flags() & bvxEntryFlag::Computer)
                                          ? TrimBackslashesAndSpaces(name)
                                          : std::u16string_view(name);
    std::u16string aliasText(TrimBackslashesAndSpaces(alias));
    if (aliasText.empty() && (cursor.Flags() & bvxEntryFlag::Computer)) {
        aliasText = cursor.Alias();
    }
    return SetName(cursor, plain, aliasText);
}

std::u16string bvxDirectory::AttributeLetters(std::uint32_t attributes) {
    static constexpr struct {
        std::uint32_t bit;
        char16_t letter;
    } kLetters[] = {
        {platform::kAttrReadOnly, u'R'},
        {platform::kAttrHidden, u'H'},
        {platform::kAttrSystem, u'S'},
        {platform::kAttrArchive, u'A'},
        {platform::kAttrCompressed, u'C'},
        {platform::kAttrEncrypted, u'E'},
        {platform::kAttrDirectory, u'D'},
        {platform::kAttrNotContentIndexed, u'I'},
        {platform::kAttrOffline, u'O'},
        {platform::kAttrReparsePoint, u'L'},
        {platform::kAttrSparseFile, u'P'},
        {platform::kAttrTemporary, u'T'},
        {0x10000, u'V'},
        {platform::kAttrDevice, u'd'},
    };
    std::u16string letters;
    for (const auto& entry : kLetters) {
        if (attributes & entry.bit) {
            letters.push_back(entry.letter);
        }
    }
    return letters;
}
