// The security of one file or folder (owner, group, permissions and access
// lists), read from a source and written to its copy.
#pragma once

#include "fs/directory.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/security.h"

#include <string_view>

class bvxFileSecurity {
public:
    bvxFileSecurity() = default;

    // fails: 2, 3, 5, 123
    platform::ErrorCode ReadFrom(std::u16string_view path);
    // fails: 5, 6
    platform::ErrorCode ReadFrom(const platform::File& file);
    // fails: 2, 3, 5, 50, 87 (nothing was read)
    platform::ErrorCode WriteTo(std::u16string_view path) const;
    platform::ErrorCode WriteTo(platform::File& file) const;

    // What a new file is created with: the descriptor, or none when nothing
    // was read.
    const platform::SecurityDescriptor* AsSecurityAttributes() const {
        return valid ? &descriptor : nullptr;
    }
    bool IsValid() const { return valid; }
    bool SameOwnerAndGroup(const bvxFileSecurity& other) const;
    void Clear() {
        valid = false;
        descriptor = platform::SecurityDescriptor{};
    }

private:
    platform::SecurityDescriptor descriptor;
    bool valid = false;
};

// What differs between the security a copy of a file carries and its
// source's.
enum class bvxSecurityDifference { None, Owner, Permissions, AccessList };

// Compares the security of a file's copy with what the copy of source should carry:
// owner and group (only where the process may give files away, else they
// could never be made equal), the permission bits (the owner's write bit as
// the copy's read-only attribute decides it), then the access lists, which
// are looked at only when everything else agrees. A side that cannot be read
// counts as no difference: the copy is never repeated for a guess.
bvxSecurityDifference CompareCarriedSecurity(std::u16string_view source, std::u16string_view target,
                                             bool copyReadOnly);

// Which side of a pair a run writes: a backup writes the copy, a restore
// the user's own file from its copy.
enum class bvxCopyDirection { Backup, Restore };

// The same for a folder's copy, whose access lists include the ones it hands
// down to new entries. Folders are few, so their lists are always read.
bvxSecurityDifference CompareCarriedFolderSecurity(std::u16string_view source,
                                                   std::u16string_view target, bool copyReadOnly);

// The same comparison for a pair of listed files, without a look at the disk
// for owner, group and permission bits (the listings saw them). The access
// lists are read only where the change times say they may differ (see
// AccessListsMayDiffer); entries whose security the listing did not see are
// compared on disk.
bvxSecurityDifference CompareCarriedSecurity(const bvxDirectoryEntry& source,
                                             const bvxDirectoryEntry& target, bool copyReadOnly,
                                             bvxCopyDirection direction);

// Whether the access lists of a pair whose owner, group and permission bits
// agree may still differ, by the entries' change times.
bool AccessListsMayDiffer(platform::FileTime sourceChange, platform::FileTime targetChange,
                          bvxCopyDirection direction);
