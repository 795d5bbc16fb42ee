// Ordering a child list, and pairing the entries of a fresh listing with
// those the folder held before it was listed.
#include "fs/directory.h"
#include "fs/directory_internal.h"
#include "fs/directory_record.h"
#include "fs/directory_texts.h"
#include "platform/text.h"

#include <algorithm>
#include <new>

using namespace bvx_record;
using namespace bvx_directory;
using platform::ErrorCode;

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
        ReportError(0, lastError_, kActionGettingDirectoryInformation, NameOf(folder));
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
        RelinkChildList(folder);
    }
    if (!keepSortArray_) {
        ReleaseSortArray();
    }
}

// The folder's child list becomes the sorted array, less the records a
// merge dropped (null).
void bvxDirectory::RelinkChildList(bvxDirRecord* folder) {
    DropChildIndex(folder);
    bvxDirRecord* previous = nullptr;
    for (bvxDirRecord* child : sortArray_) {
        if (!child) {
            continue;
        }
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
}

void bvxDirectory::ReleaseSortArray() {
    sortArray_.clear();
    sortArray_.shrink_to_fit();
}

namespace {

bool IsFresh(const bvxDirRecord* record) {
    return record && (FlagsOf(record) & bvxEntryFlag::New);
}

} // namespace

// The old entry takes the data of its fresh copy when both are of one kind;
// the fresh copy goes either way.
void bvxDirectory::TakeFresh(bvxDirRecord* old, bvxDirRecord*& fresh) {
    if (bvx_record::IsFolder(old) == bvx_record::IsFolder(fresh)) {
        Put(old, kAttributes, AttributesOf(fresh));
        Put(old, kTypeIndex, Get<std::uint16_t>(fresh, kTypeIndex));
        Put<std::int32_t>(old, kFileSystemType, FileSystemTypeOf(fresh));
        if (!bvx_record::IsFolder(old)) {
            Put(old, kSize, Get<std::int64_t>(fresh, kSize));
            Put(old, kTime, Get<std::int64_t>(fresh, kTime));
            std::memcpy(reinterpret_cast<unsigned char*>(old) + kOwner,
                        reinterpret_cast<const unsigned char*>(fresh) + kOwner, kFileSize - kOwner);
        }
        bvx_record::SetFlags(old, FlagsOf(old) | bvxEntryFlag::Present);
    }
    FreeRecord(fresh);
    fresh = nullptr;
}

// Same kind and same name: neighbours in the sorted list.
void bvxDirectory::PairEqualNames(std::vector<bvxDirRecord*>& children) {
    for (std::size_t i = 0; i + 1 < children.size(); ++i) {
        bvxDirRecord*& a = children[i];
        bvxDirRecord*& b = children[i + 1];
        if (!a || !b || CompareRecords(a, b) != 0) {
            continue;
        }
        if (IsFresh(a) && !IsFresh(b)) {
            TakeFresh(b, a);
        } else if (IsFresh(b) && !IsFresh(a)) {
            TakeFresh(a, b);
        }
    }
}

// An old entry whose name is on disk as the other kind: the fresh copy goes;
// one whose name differs from the disk only in case takes the one fresh entry
// of its kind that nothing else claims, as the host's own lookup without case
// would find it.
void bvxDirectory::PairCaseVariants(std::vector<bvxDirRecord*>& children) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        bvxDirRecord* old = children[i];
        if (!old || IsFresh(old) || (FlagsOf(old) & bvxEntryFlag::Present)) {
            continue;
        }
        const std::u16string_view name = NameOf(old);
        bvxDirRecord** sameNoCase = nullptr;
        int candidates = 0;
        for (std::size_t j = 0; j < children.size(); ++j) {
            bvxDirRecord*& other = children[j];
            if (!IsFresh(other) || !platform::EqualsNoCase(NameOf(other), name)) {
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
                if (another && another != old && !IsFresh(another) &&
                    NameOf(another) == NameOf(*sameNoCase)) {
                    claimed = true;
                }
            }
            if (!claimed) {
                TakeFresh(old, *sameNoCase);
            }
        }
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
    const bool anyOld = std::any_of(children.begin(), children.end(),
                                    [](const bvxDirRecord* child) { return !IsFresh(child); });
    if (anyOld) {
        PairEqualNames(children);
        PairCaseVariants(children);
    }
    for (bvxDirRecord* child : children) {
        if (child) {
            bvx_record::SetFlags(child, FlagsOf(child) & ~bvxEntryFlag::New);
        }
    }
    RelinkChildList(folder);
    if (!keepSortArray_) {
        ReleaseSortArray();
    }
}
