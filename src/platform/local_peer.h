// Who is at the other end of a local (Unix) socket: a running instance takes
// requests from its own user only.
#pragma once

#include "platform/errors.h"

#include <cstdint>

namespace platform {

// The effective user of this process.
std::uint32_t CurrentUserId();
// The user of the process that connected the socket descriptor.
// fails: 6 (not a socket), 50 (no credentials on this kind of socket)
ErrorCode LocalPeerUserId(std::intptr_t socketDescriptor, std::uint32_t& userId);

} // namespace platform
