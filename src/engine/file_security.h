// The security of one file or folder (owner, group, permissions and access
// lists), read from a source and written to its copy.
#pragma once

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
