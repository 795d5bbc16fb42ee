// Windows attributes of host entries, for the platform modules.
//
// Read-only is the owner's missing write permission (on folders, where that
// would stop the owner from creating files, it is only remembered). Hidden is
// a name starting with "." or the remembered bit. The bits the host has no
// place for are remembered in the extended attribute user.DOSATTRIB as the
// text "0x%x", a form Samba reads as well. The archive bit is set again by any
// change of a file: when it is cleared, the file's write time, size and
// change time are recorded beside it, and a file that no longer matches the
// record reads as changed.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

inline constexpr char kDosAttributeName[] = "user.DOSATTRIB";
inline constexpr char kArchiveStampName[] = "user.brevanolith.archive";

// What the extended attributes of one entry say.
struct StoredAttributes {
    bool present = false; // user.DOSATTRIB exists
    std::uint32_t bits = 0;
    bool stampPresent = false;
    std::int64_t stampWriteTime = 0; // nanoseconds since 1970
    std::int64_t stampSize = 0;
    std::int64_t stampChangeTime = 0; // nanoseconds since 1970
};

// Reads both attributes of the entry; dirfd and name as for the *at calls
// (dirfd AT_FDCWD and an absolute name work too). Links are not followed.
StoredAttributes ReadStoredAttributes(int dirfd, const char* name);

// The attributes of an entry from its statx record and stored attributes.
// name is the entry's own name (for the leading-dot rule).
std::uint32_t ComposeAttributes(const struct statx& st, std::string_view name,
                                const StoredAttributes& stored);

// Sets the settable attributes of the entry name of folder, as an operation
// of AtEntry (confined.h): -1 with errno when the entry cannot be looked
// at, else 0 with the outcome in result.
// result: 0, 5, 50 (a bit that the file system has no place for)
int StoreAttributesAt(int folder, const char* name, std::uint32_t attributes, ErrorCode& result);

// statx of an entry with the fields the attributes and find data need.
// Returns 0 or errno.
int StatEntry(int dirfd, const char* name, bool followLinks, struct statx& st);

} // namespace platform
