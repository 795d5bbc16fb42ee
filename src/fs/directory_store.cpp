// The record store of a tree: making, linking, renaming and freeing the
// packed records and their names.
#include "fs/directory.h"
#include "fs/directory_internal.h"
#include "fs/directory_record.h"
#include "platform/text.h"

#include <new>

using namespace bvx_record;
using platform::ErrorCode;

namespace {

std::u16string_view TrimBackslashesAndSpaces(std::u16string_view text) {
    while (!text.empty() && (text.front() == u'\\' || text.front() == u' ')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == u'\\' || text.back() == u' ')) {
        text.remove_suffix(1);
    }
    return text;
}

// The first matching flag wins, in the order Computer, Share, NetworkGroup, Drive, so flags
// holding both Share and Drive give NetworkShare; with none of them set, the folder bit picks
// Folder or File.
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

// Both follow a stored block reference through Address; SetNext and SetFirstChild store 0 where
// there is no record.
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
    // Only a nonzero next reference is prefetched; the last sibling has none.
    if (const Ref next = NextRef(record)) {
        __builtin_prefetch(records_.Address(next));
    }
}
// Gives an empty view when Address yields null for the alias reference.
std::u16string_view bvxDirectory::AliasOf(const bvxDirRecord* record) const {
    const auto* alias = static_cast<const char16_t*>(names_.Address(AliasRef(record)));
    return alias ? std::u16string_view(alias) : std::u16string_view();
}
// Links hold block references, not pointers; a null target stores 0, which ends a sibling list or
// empties a folder.
void bvxDirectory::SetNext(bvxDirRecord* record, const bvxDirRecord* next) {
    Put<Ref>(record, kNext, next ? records_.RefOf(next) : 0);
}
void bvxDirectory::SetFirstChild(bvxDirRecord* folder, const bvxDirRecord* child) {
    Put<Ref>(folder, kFirstChild, child ? records_.RefOf(child) : 0);
}
// Sets the order of every child list: folders before files, then CompareNames; a folder and a file
// compare -1 or 1 by kind alone, whatever their names.
int bvxDirectory::CompareRecords(const bvxDirRecord* a, const bvxDirRecord* b) const {
    const bool folderA = IsFolder(a);
    if (folderA != IsFolder(b)) {
        return folderA ? -1 : 1;
    }
    return bvx_directory::CompareNames(NameOf(a), NameOf(b));
}

namespace {
// A copy of text with its terminator in the name store; 0 when memory is
// short.
Ref StoreName(bvxMemoryBlock& names, std::u16string_view text) {
    Ref ref = 0;
    // Room for the text plus its terminator: a 5-character name takes 12 bytes.
    auto* copy = static_cast<char16_t*>(names.Allocate((text.size() + 1) * sizeof(char16_t), ref));
    if (copy) {
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
        copy[text.size()] = u'\0';
    }
    return copy ? ref : 0;
}
void ReleaseName(bvxMemoryBlock& names, Ref ref) {
    // The size to release is worked out again from the terminator StoreName wrote, giving the same
    // length + 1 characters it allocated; nothing happens when Address yields null.
    if (auto* name = static_cast<char16_t*>(names.Address(ref))) {
        const std::size_t length = std::char_traits<char16_t>::length(name);
        names.Release(name, (length + 1) * sizeof(char16_t));
    }
}
} // namespace

// The record is linked nowhere yet: next sibling and first child are none.
bvxDirRecord* bvxDirectory::MakeRecord(bvxEntryKind kind, std::u16string_view name,
                                       std::u16string_view alias, Ref* refOut) {
    // Allocation runs record, then name, then alias, and each failure undoes the earlier steps, so
    // a null return leaves both stores and recordsMade_ unchanged.
    const std::size_t size = SizeOfKind(kind);
    Ref ref = 0;
    auto* record = static_cast<bvxDirRecord*>(records_.Allocate(size, ref));
    if (!record) {
        return nullptr;
    }
    Ref storedName = StoreName(names_, name);
    Ref storedAlias = 0;
    // An alias is stored only when the kind has a slot for it and the text is not empty; otherwise
    // any slot keeps reference 0.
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
    // Zeroing comes only after the strings are stored; it clears every field, including both
    // links, before kind, name and alias are written.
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

// Frees this one record and does not visit its children, which is why DeleteSubtree and
// RebuildRecord unlink it and empty its child list first; its child index is dropped so no freed
// address stays as a key.
void bvxDirectory::FreeRecord(bvxDirRecord* record) {
    const bvxEntryKind kind = KindOf(record);
    DropChildIndex(record);
    ReleaseName(names_, NameRef(record));
    ReleaseName(names_, AliasRef(record));
    records_.Release(record, SizeOfKind(kind));
    ++recordsFreed_;
}

bvxDirectory::ChildIndex* bvxDirectory::ChildIndexOf(const bvxDirRecord* folder) const {
    // The emptiness test skips the hash lookup while no folder is indexed; the roots (null folder)
    // never have an index.
    if (folder == nullptr || childIndexes_.empty()) {
        return nullptr;
    }
    const auto found = childIndexes_.find(folder);
    return found != childIndexes_.end() ? &found->second : nullptr;
}

// Maps the NoCaseHash of each child's name to the child, in list order; after this, LinkSorted and
// Unlink keep the map current.
void bvxDirectory::IndexChildren(bvxDirRecord* folder) const {
    ChildIndex& index = childIndexes_[folder];
    for (bvxDirRecord* child = FirstChildOf(folder); child; child = NextOf(child)) {
        index.byName.emplace(platform::NoCaseHash(NameOf(child)), child);
    }
}

void bvxDirectory::DropChildIndex(const bvxDirRecord* folder) {
    if (!childIndexes_.empty()) {
        childIndexes_.erase(folder);
    }
}

// Looks among parent's children, or the roots when parent is null: an exact name wins; otherwise,
// unless exactOnly, the first child in list order that is equal ignoring case; null when there is
// neither.
bvxDirRecord* bvxDirectory::FindChild(bvxDirRecord* parent, std::u16string_view name,
                                      bool exactOnly) const {
    if (ChildIndex* index = ChildIndexOf(parent)) {
        // Children are mostly looked for in their order, each a few times.
        if (bvxDirRecord* last = index->lastFound) {
            if (NameOf(last) == name) {
                return last;
            }
            if (bvxDirRecord* next = NextOf(last); next && NameOf(next) == name) {
                index->lastFound = next;
                return next;
            }
        }
        bvxDirRecord* noCaseMatch = nullptr;
        int noCaseMatches = 0;
        // Only children whose NoCaseHash equals that of name are compared; an exact match returns
        // at once and becomes lastFound.
        for (auto [at, end] = index->byName.equal_range(platform::NoCaseHash(name)); at != end;
             ++at) {
            const std::u16string_view childName = NameOf(at->second);
            if (childName == name) {
                index->lastFound = at->second;
                return at->second;
            }
            if (!exactOnly && platform::EqualsNoCase(childName, name)) {
                noCaseMatch = at->second;
                ++noCaseMatches;
            }
        }
        // Of names that differ from it only in case, the first in the list
        // is the one: only the list knows which.
        if (noCaseMatches <= 1) {
            // With zero or one case-only match the index answer is final, and null then means
            // absent; with two or more, the list walk below picks the first in list order.
            return noCaseMatch;
        }
    }
    bvxDirRecord* noCaseMatch = nullptr;
    bvxDirRecord* exactMatch = nullptr;
    std::size_t passed = 0;
    // This walk runs when there is no index or there are several case-only matches; passed counts
    // the children stepped over before the exact match or the end.
    for (bvxDirRecord* child = parent ? FirstChildOf(parent) : roots_; child;
         child = NextOf(child), ++passed) {
        const std::u16string_view childName = NameOf(child);
        if (childName == name) {
            exactMatch = child;
            break;
        }
        if (!noCaseMatch && !exactOnly && platform::EqualsNoCase(childName, name)) {
            noCaseMatch = child;
        }
    }
    // A folder whose search stepped over at least kIndexedChildren children gets an index for
    // later lookups; the roots never get one.
    if (parent && passed >= kIndexedChildren && !ChildIndexOf(parent)) {
        IndexChildren(parent);
    }
    return exactMatch ? exactMatch : noCaseMatch;
}

// Inserts record after every child that sorts before or equal to it, so entries that compare equal
// stay in the order they were linked.
void bvxDirectory::LinkSorted(bvxDirRecord* parent, bvxDirRecord* record) {
    ChildIndex* index = ChildIndexOf(parent);
    bvxDirRecord* previous = nullptr;
    bvxDirRecord* current = parent ? FirstChildOf(parent) : roots_;
    // Starting after the last linked record, when it sorts no later than the new one, makes
    // linking children in sorted order one step each instead of a walk from the head.
    if (index && index->lastLinked && CompareRecords(index->lastLinked, record) <= 0) {
        previous = index->lastLinked;
        current = NextOf(previous);
    }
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
    // An indexed folder gets the new child's hash at once, so later lookups find it without a
    // rebuild.
    if (index) {
        index->byName.emplace(platform::NoCaseHash(NameOf(record)), record);
        index->lastLinked = record;
    }
}

// Takes entry out of parent's child list (the roots when parent is null);
// false when it is not there.
bool bvxDirectory::Unlink(bvxDirRecord* parent, const bvxDirRecord* entry) {
    bvxDirRecord* previous = nullptr;
    bvxDirRecord* current = parent ? FirstChildOf(parent) : roots_;
    while (current && current != entry) {
        previous = current;
        current = NextOf(current);
    }
    if (!current) {
        return false;
    }
    // The predecessor, the parent's first-child reference or roots_ is pointed past entry; entry's
    // own next link is left as it was.
    if (previous) {
        SetNext(previous, NextOf(entry));
    } else if (parent) {
        SetFirstChild(parent, NextOf(entry));
    } else {
        roots_ = NextOf(entry);
    }
    // Among the entries sharing the name's hash, only the one at this address is erased;
    // lastLinked and lastFound are cleared so a freed record is never used as a shortcut.
    if (ChildIndex* index = ChildIndexOf(parent)) {
        auto [at, end] = index->byName.equal_range(platform::NoCaseHash(NameOf(entry)));
        while (at != end) {
            at = at->second == entry ? index->byName.erase(at) : std::next(at);
        }
        if (index->lastLinked == entry) {
            index->lastLinked = nullptr;
        }
        if (index->lastFound == entry) {
            index->lastFound = nullptr;
        }
    }
    return true;
}

// Does nothing unless entry is in parent's list, so a wrong parent frees nothing.
void bvxDirectory::DeleteSubtree(bvxDirRecord* parent, bvxDirRecord* entry) {
    if (!entry) {
        return;
    }
    if (!Unlink(parent, entry)) {
        return; // not a child of parent
    }
    // Iterative, so that no depth of tree can exhaust the stack: a folder
    // gives up its first child until it is empty, then it is freed.
    std::vector<bvxDirRecord*> pending{entry};
    // For A with children B and C, where B holds D: A gives up B, B gives up D, D is freed, then
    // B; A gives up C, C is freed, then A, so each record is freed after all its descendants.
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
    // The cursor is cleared because its record has just been freed.
    if (cursor.IsValid()) {
        DeleteSubtree(cursor.ParentRecord(), cursor.Record());
        cursor.Set(nullptr);
    }
}

// A null record gives invalid parameter, and both texts are trimmed; a computer gets a
// double-backslash prefix and an empty alias becomes its old name, so renaming computer \\old to
// "srv " gives name \\srv with alias \\old.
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
    // The record is always rebuilt, even when no text changed, so any pointer to the old record
    // becomes invalid.
    return RebuildRecord(cursor, newName, newAlias, false);
}

// Replaces an entry's record by one with new strings (and an alias slot when
// needed or asked for); everything else carries over, children included.
ErrorCode bvxDirectory::RebuildRecord(bvxDirectoryEntry& cursor, std::u16string_view newName,
                                      std::u16string_view newAlias, bool withAliasSlot) {
    bvxDirRecord* old = cursor.Record();
    const std::uint16_t flags = FlagsOf(old);
    bvxEntryKind kind = KindOf(old);
    // A nonempty alias, or an asked-for slot, turns a kind without an alias slot into
    // FolderWithAlias or FileWithAlias; a kind that already has a slot is kept.
    if ((withAliasSlot || !newAlias.empty()) && !HasAliasSlot(kind)) {
        kind =
            bvx_record::IsFolder(old) ? bvxEntryKind::FolderWithAlias : bvxEntryKind::FileWithAlias;
    }
    // The new record is made before the old one is touched, so running out of memory leaves the
    // entry as it was and sets lastError_.
    bvxDirRecord* record = MakeRecord(kind, newName, newAlias);
    if (!record) {
        lastError_ = platform::kErrorOutOfMemory;
        return lastError_;
    }
    // Everything but the strings carries over.
    const std::size_t common = bvx_record::IsFolder(old) ? kFolderSize : kFileSize;
    const Ref storedName = NameRef(record);
    // The copy also carries the old kind and name reference, so both are written back right after
    // it.
    std::memcpy(record, old, common);
    Put<std::uint8_t>(record, kKind, static_cast<std::uint8_t>(kind));
    Put<Ref>(record, kName, storedName);
    // The item pointer sits at an offset that depends on the kind, so it is read at the old kind's
    // offset and written at the new one's; an old kind without an alias slot has nothing copied
    // here.
    if (HasAliasSlot(KindOf(old))) {
        Put(record, ItemOffset(kind), Get<void*>(old, ItemOffset(KindOf(old))));
    }
    // The type index is reset to the fallback chosen from the flags, whatever table index the old
    // record held.
    Put(record, kTypeIndex, TypeIndexForFlags(flags, bvx_record::IsFolder(old)));

    bvxDirRecord* parent = cursor.ParentRecord();
    // Unlink the old record (its children now hang below the new one).
    Unlink(parent, old);
    // The copied first-child reference already hangs the children below the new record; clearing
    // it on the old one leaves them attached only there before the old record is freed.
    if (bvx_record::IsFolder(old)) {
        SetFirstChild(old, nullptr);
    }
    FreeRecord(old);
    // Relinked in sorted position because the new name can move it; the cursor then points at the
    // new record.
    LinkSorted(parent, record);
    cursor.Set(record);
    return 0;
}

ErrorCode bvxDirectory::SetAlias(bvxDirectoryEntry& cursor, std::u16string_view alias) {
    if (!cursor.IsValid()) {
        return platform::kErrorInvalidParameter;
    }
    // The name is copied into a string before SetName runs, since SetName frees the old record and
    // its stored name.
    const std::u16string name(cursor.Name());
    // SetName would put a second pair of backslashes before a computer name.
    const std::u16string_view plain = (cursor.Flags() & bvxEntryFlag::Computer)
                                          ? TrimBackslashesAndSpaces(name)
                                          : std::u16string_view(name);
    std::u16string aliasText(TrimBackslashesAndSpaces(alias));
    // An empty alias on a computer keeps the current alias; SetName would otherwise set the alias
    // to the old name.
    if (aliasText.empty() && (cursor.Flags() & bvxEntryFlag::Computer)) {
        aliasText = cursor.Alias();
    }
    return SetName(cursor, plain, aliasText);
}
