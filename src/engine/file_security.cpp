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

bvxSecurityDifference CompareCarriedSecurity(std::u16string_view source, std::u16string_view target,
                                             bool copyReadOnly) {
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
    if (expected != targetMode) {
        return bvxSecurityDifference::Permissions;
    }
    bool same = true;
    if (platform::SameAccessLists(source, target, false, same) == 0 && !same) {
        return bvxSecurityDifference::AccessList;
    }
    return bvxSecurityDifference::None;
}
