#include "engine/file_security.h"

platform::ErrorCode bvxFileSecurity::ReadFrom(std::u16string_view path) {
    const platform::ErrorCode error = platform::ReadSecurity(path, descriptor);
    valid = error == platform::kErrorSuccess;
    return error;
}

platform::ErrorCode bvxFileSecurity::ReadFrom(const platform::File& file) {
    const platform::ErrorCode error = platform::ReadSecurity(file, descriptor);
    valid = error == platform::kErrorSuccess;
    return error;
}

platform::ErrorCode bvxFileSecurity::WriteTo(std::u16string_view path) const {
    if (!valid) {
        return platform::kErrorInvalidParameter;
    }
    return platform::WriteSecurity(path, descriptor);
}

platform::ErrorCode bvxFileSecurity::WriteTo(platform::File& file) const {
    if (!valid) {
        return platform::kErrorInvalidParameter;
    }
    return platform::WriteSecurity(file, descriptor);
}

bool bvxFileSecurity::SameOwnerAndGroup(const bvxFileSecurity& other) const {
    return valid && other.valid && descriptor.owner == other.descriptor.owner &&
           descriptor.group == other.descriptor.group;
}

namespace {

// Owner and group, then the permission bits (07777) of a copy against what
// the source's should become.
bvxSecurityDifference CompareOwnershipAndMode(std::uint32_t sourceOwner, std::uint32_t sourceGroup,
                                              std::uint32_t sourceMode, std::uint32_t targetOwner,
                                              std::uint32_t targetGroup, std::uint32_t targetMode,
                                              bool copyReadOnly) {
    if (platform::CanChangeOwner() && (sourceOwner != targetOwner || sourceGroup != targetGroup)) {
        return bvxSecurityDifference::Owner;
    }
    // The copy's read-only attribute is the owner's write bit; setting it
    // takes every write bit away.
    std::uint32_t expected = sourceMode;
    if (copyReadOnly && (sourceMode & 0200) != 0) {
        expected &= ~0222u;
    } else if (!copyReadOnly) {
        expected |= 0200;
    }
    return expected != targetMode ? bvxSecurityDifference::Permissions
                                  : bvxSecurityDifference::None;
}

bvxSecurityDifference CompareAccessLists(std::u16string_view source, std::u16string_view target,
                                         bool folders = false) {
    bool same = true;
    if (platform::SameAccessLists(source, target, folders, same) == 0 && !same) {
        return bvxSecurityDifference::AccessList;
    }
    return bvxSecurityDifference::None;
}

bvxSecurityDifference CompareOnDisk(std::u16string_view source, std::u16string_view target,
                                    bool copyReadOnly, bool folders) {
    std::uint32_t sourceOwner = 0;
    std::uint32_t sourceGroup = 0;
    std::uint32_t sourceMode = 0;
    std::uint32_t targetOwner = 0;
    std::uint32_t targetGroup = 0;
    std::uint32_t targetMode = 0;
    if (platform::ReadOwnership(source, sourceOwner, sourceGroup, sourceMode) != 0 ||
        platform::ReadOwnership(target, targetOwner, targetGroup, targetMode) != 0) {
        return bvxSecurityDifference::None;
    }
    const bvxSecurityDifference difference = CompareOwnershipAndMode(
        sourceOwner, sourceGroup, sourceMode, targetOwner, targetGroup, targetMode, copyReadOnly);
    return difference != bvxSecurityDifference::None ? difference
                                                     : CompareAccessLists(source, target, folders);
}

} // namespace

bvxSecurityDifference CompareCarriedFolderSecurity(std::u16string_view source,
                                                   std::u16string_view target, bool copyReadOnly) {
    return CompareOnDisk(source, target, copyReadOnly, true);
}

bvxSecurityDifference CompareCarriedSecurity(std::u16string_view source, std::u16string_view target,
                                             bool copyReadOnly) {
    return CompareOnDisk(source, target, copyReadOnly, false);
}

bvxSecurityDifference CompareCarriedSecurity(const bvxDirectoryEntry& source,
                                             const bvxDirectoryEntry& target, bool copyReadOnly,
                                             bvxCopyDirection direction) {
    if (!source.SecurityKnown() || !target.SecurityKnown()) {
        return CompareCarriedSecurity(source.Path(), target.Path(), copyReadOnly);
    }
    const bvxSecurityDifference difference = CompareOwnershipAndMode(
        source.Owner(), source.Group(), source.Mode() & 07777, target.Owner(), target.Group(),
        target.Mode() & 07777, copyReadOnly);
    if (difference != bvxSecurityDifference::None ||
        !AccessListsMayDiffer(source.ChangeTime(), target.ChangeTime(), direction)) {
        return difference;
    }
    return CompareAccessLists(source.Path(), target.Path());
}

// Reading the access lists of both sides costs two look-ups per file, for
// lists that nearly never change, so they are read only where they may have
// changed since they were made equal. Every change of a file's security
// (setfacl, chmod, chown) moves its change time to the moment of the change,
// and a copy is written after the security it carries was read from its
// original, so its change time is later than any change of the original it
// carries:
// - a backup writes the copy: a change of the source's lists since its copy
//   was written leaves the source's change time later than the copy's (ties
//   count as later, for file systems with coarse times);
// - a restore writes the user's file from the copy, which a backup wrote
//   after the user's file last changed: a change of the user's file since
//   then leaves its change time later than the copy's.
// What this cannot see: lists changed on the copy's side after it was
// written (by hand, or by a run or tool that did not carry them), and a
// change of the original made while its copy was being written. Such a copy
// is set right with the next change of its original.
bool AccessListsMayDiffer(platform::FileTime sourceChange, platform::FileTime targetChange,
                          bvxCopyDirection direction) {
    return direction == bvxCopyDirection::Backup ? sourceChange >= targetChange
                                                 : targetChange >= sourceChange;
}
