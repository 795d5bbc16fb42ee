// Entries by path: inserting a child, and walking a path down from the root
// that holds it, making what is missing on the way when asked to.
#include "fs/directory.h"
#include "fs/directory_internal.h"
#include "fs/directory_record.h"
#include "platform/file.h"
#include "platform/text.h"

#include <algorithm>

using namespace bvx_record;
using platform::ErrorCode;

namespace {

bool IsUncServerName(std::u16string_view name) {
    return name.size() > 2 && name[0] == u'\\' && name[1] == u'\\' &&
           name.find(u'\\', 2) == std::u16string_view::npos;
}

} // namespace

bvxDirectoryEntry bvxDirectory::InsertChild(const bvxDirectoryEntry* parent,
                                            std::u16string_view name, std::uint32_t flags,
                                            std::uint32_t attributes, std::u16string_view alias,
                                            std::uint16_t entryFlags) {
    return PlaceChild(parent, name, flags, attributes, alias, entryFlags, true);
}

bvxDirectoryEntry bvxDirectory::PlaceChild(const bvxDirectoryEntry* parent,
                                           std::u16string_view name, std::uint32_t flags,
                                           std::uint32_t attributes, std::u16string_view alias,
                                           std::uint16_t entryFlags, bool mayExist) {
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
    if (const ChildIndex* index = mayExist ? ChildIndexOf(parentRecord) : nullptr) {
        for (auto [at, end] = index->byName.equal_range(platform::NoCaseHash(name)); at != end;
             ++at) {
            if (bvx_record::IsFolder(at->second) == folder && NameOf(at->second) == name) {
                cursor.Set(at->second);
                return cursor;
            }
        }
    } else if (mayExist) {
        for (bvxDirRecord* child = parentRecord ? FirstChildOf(parentRecord) : roots_; child;
             child = NextOf(child)) {
            if (bvx_record::IsFolder(child) == folder && NameOf(child) == name) {
                cursor.Set(child);
                return cursor;
            }
        }
    }

    bvxDirRecord* record = MakeRecord(kind, name, alias);
    if (!record) {
        lastError_ = platform::kErrorOutOfMemory;
        cursor.Set(nullptr);
        return cursor;
    }
    Put(record, kAttributes, attributes == platform::kInvalidAttributes ? 0u : attributes);
    TypeNewEntry(record, parent, name, entryFlags);
    LinkSorted(parentRecord, record);
    cursor.Set(record);
    return cursor;
}

// What a new entry is follows from where it stands: a root is a drive, a
// computer or a virtual folder by its name and flags, a child of a computer
// is a share, and so on; drives and shares ask their own volume for its file
// system, other entries take their parent's.
void bvxDirectory::TypeNewEntry(bvxDirRecord* record, const bvxDirectoryEntry* parent,
                                std::u16string_view name, std::uint16_t entryFlags) {
    bvxDirRecord* parentRecord = parent ? parent->Record() : nullptr;
    const std::uint16_t parentFlags = parentRecord ? FlagsOf(parentRecord) : 0;
    const bool folder = bvx_record::IsFolder(record);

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
}

struct bvxDirectory::PathComponents {
    // The path without long-name prefix, "/" as "\": the caller's own text
    // where it needs no change (most paths), else owned.
    std::u16string_view text;
    std::u16string owned;
    bool unc = false;
    // (offset, length) of every component in text; for a UNC path the first
    // is the server (without its backslashes), for a drive path "X:".
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::u16string_view Part(std::size_t i) const {
        return text.substr(parts[i].first, parts[i].second);
    }
};

bool bvxDirectory::SplitPath(std::u16string_view path, PathComponents& out) {
    const bool asGiven = path.find(u'/') == std::u16string_view::npos &&
                         !path.starts_with(u"\\\\?\\") &&
                         !(path.size() > 1 && path.back() == u'\\');
    if (asGiven) {
        out.text = path;
    } else {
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
        out.owned = std::move(text);
        out.text = out.owned;
    }
    out.parts.clear();
    // Room for the components of most paths at once.
    out.parts.reserve(16);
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

// A UNC path begins at its computer below the network root (the cursor),
// directly or below a network group; a missing computer is made when asked.
bool bvxDirectory::PlaceOnNetwork(const PathComponents& parts, bool create,
                                  bvxDirectoryEntry& cursor) {
    bvxDirRecord* network = cursor.Record();
    // The computer may stand below a network group.
    const std::u16string computerName = u"\\\\" + std::u16string(parts.Part(0));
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
    return true;
}

// Among the roots: the longest root name that the path starts with,
// matching exactly before matching without case; bestLength is its length.
bvxDirRecord* bvxDirectory::LongestRootOf(std::u16string_view text, std::size_t& bestLength) const {
    bestLength = 0;
    bvxDirRecord* best = nullptr;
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
    return best;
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
        cursor.Set(network);
        if (!PlaceOnNetwork(parts, create, cursor)) {
            return false;
        }
        nextComponent = 1;
        return true;
    }

    std::size_t bestLength = 0;
    bvxDirRecord* best = LongestRootOf(parts.text, bestLength);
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

// Whether a folder of the tree holds, on the disk, an entry of exactly this
// name (not only one that differs in case).
bool bvxDirectory::ExistsAsWritten(const bvxDirectoryEntry& folder, std::u16string_view name) {
    if (folder.Flags() & (bvxEntryFlag::Virtual | bvxEntryFlag::Computer)) {
        return false;
    }
    std::u16string path = folder.Path();
    if (path.empty() || path.back() != u'\\') {
        path += u'\\';
    }
    path += name;
    platform::FindData data;
    return platform::GetExactFindData(path, data) == 0;
}

// Walks a path from where it begins down its components, one child list at a
// time. A walk that creates makes what is missing; one that checks the disk
// stops at a folder that is gone or leads onto another volume.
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
            } else if (bvx_directory::IsLinkToFolder(data)) {
                return bvxDirectoryEntry(this);
            }
        }
        bvxDirRecord* child = FindChild(cursor.Record(), name, false);
        if (child && create && NameOf(child) != name && ExistsAsWritten(cursor, name)) {
            // Only the case differs, and the disk holds both names: the
            // path is the other file, a twin of its own.
            child = nullptr;
        }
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
        // The search above found no child of exactly this name, so the new
        // entry needs no second search for one.
        const bvxDirectoryEntry parent = cursor;
        const bool makeFolder = !last || wantFolder;
        cursor = PlaceChild(&parent, name, last ? flags : (flags & kAddAlias),
                            makeFolder ? platform::kAttrDirectory : 0,
                            last ? alias : std::u16string_view(), 0, false);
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
