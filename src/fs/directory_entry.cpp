// The cursors: walks over a tree, and the reads and writes of the entry a
// cursor stands on.
#include "fs/directory.h"
#include "fs/directory_record.h"

using namespace bvx_record;

// Starts a walk at the tree's first root with no ancestors, so every walk after it runs in
// pre-order from the top; with no tree the cursor ends invalid.
bool bvxDirectoryEntry::Begin() {
    ancestors_.Clear();
    Set(tree_ ? tree_->roots_ : nullptr);
    return IsValid();
}

bool bvxDirectoryEntry::First() {
    return Begin();
}

// Descends into the current folder's first child and pushes the folder so Up and PopAncestor can
// return to it. An empty folder is still pushed and leaves the cursor invalid, so
// NextSkippingChildren climbs back out. If the entry is no folder or the push fails, the cursor
// stays where it was.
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

// Returns to the parent by dropping its name and separator from the cached prefix. Leaving
// "C:\Docs\" (8) for parent "Docs" subtracts 5 and gives 3, for "C:\". A virtual parent added
// nothing, so it subtracts nothing; a name longer than the prefix makes the prefix unknown.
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

// At the top there is no parent, so the cursor is cleared and becomes invalid.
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

// Pre-order step: into the first child of a folder that has one, otherwise on to the next entry
// outside it.
bool bvxDirectoryEntry::Next() {
    if (entry_ && bvx_record::IsFolder(entry_) && tree_->FirstChildOf(entry_)) {
        return Down();
    }
    return NextSkippingChildren();
}

// Climbs until some ancestor has a next sibling; after the tree's last entry the cursor is cleared
// and false is returned.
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
    // A marked entry stands for its whole subtree, so its children are not visited.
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

// The path is cached until the cursor moves. The prefix of ancestor names is kept apart, so a move
// between siblings only swaps the last name.
const std::u16string& bvxDirectoryEntry::Path() const {
    if (pathValid_) {
        return path_;
    }
    if (prefixLength_ == kNoPrefix) {
        path_.clear();
        // Ancestors are read from index 1 through Count; virtual ones add neither a name nor a
        // separator.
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
// Only kinds with an alias slot hold an item, at an offset that depends on the kind; every other
// entry gives null.
void* bvxDirectoryEntry::Item() const {
    if (!entry_ || !HasAliasSlot(KindOf(entry_))) {
        return nullptr;
    }
    return Get<void*>(entry_, ItemOffset(KindOf(entry_)));
}

// Size, time and security are stored only for files; on folders or an invalid cursor these setters
// do nothing.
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
