// Security descriptors of this platform: owner, group, permission bits and
// the POSIX access lists (the system.posix_acl_* extended attributes, kept
// in their on-disk form so that any file system that has them reads them).
//
// Writing gives a file away (owner, group) only where the process may do so
// (CAP_CHOWN); without it those two parts are left as they are, as a Windows
// process without the restore privilege could not set them either.
#pragma once

#include "platform/errors.h"
#include "platform/file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct SecurityDescriptor {
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;  // the permission bits, 07777
    std::string accessList;  // the raw access list, empty when the file has none
    std::string defaultList; // folders: the list new entries inherit
};

// fails: 2, 3, 5, 123
ErrorCode ReadSecurity(std::u16string_view path, SecurityDescriptor& descriptor);
// fails: 5, 6
ErrorCode ReadSecurity(const File& file, SecurityDescriptor& descriptor);

// Owner, group and permission bits alone: one look at the entry (links
// themselves, never followed), without the access lists.
// fails: 2, 3, 5
ErrorCode ReadOwnership(std::u16string_view path, std::uint32_t& owner, std::uint32_t& group,
                        std::uint32_t& mode);

// Whether two entries have the same access lists (for folders the lists
// they hand down too). Only the lengths are asked at first; the lists
// themselves are read only when both sides have one of the same length.
// fails: 2, 3, 5, 50 (a file system that keeps no access lists)
ErrorCode SameAccessLists(std::u16string_view first, std::u16string_view second, bool folders,
                          bool& same);

// Owner and group where the process holds CAP_CHOWN (else left alone), then
// the lists, then the permission bits.
// fails: 2, 3, 5, 50 (the file system keeps no access lists), 1307
ErrorCode WriteSecurity(std::u16string_view path, const SecurityDescriptor& descriptor);
ErrorCode WriteSecurity(File& file, const SecurityDescriptor& descriptor);

// Only the permission bits, where the rest of the security is not carried:
// a copy must never be readable by more people than its original.
// fails: 2, 3, 5
ErrorCode WritePermissions(std::u16string_view path, std::uint32_t mode);
ErrorCode WritePermissions(File& file, std::uint32_t mode);

// Whether the process may give files to other owners and groups.
bool CanChangeOwner();

} // namespace platform
