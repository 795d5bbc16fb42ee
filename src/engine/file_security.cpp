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
