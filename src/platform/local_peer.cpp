/*
 * Reports this process's effective user and, through SO_PEERCRED, the user behind a connected
 * local socket.
 */
#include "platform/local_peer.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

std::uint32_t CurrentUserId() {
    return static_cast<std::uint32_t>(::geteuid());
}

ErrorCode LocalPeerUserId(std::intptr_t socketDescriptor, std::uint32_t& userId) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) < 0) {
        // A bad descriptor or a non-socket counts as an invalid handle; any other failure counts
        // as unsupported.
        return errno == ENOTSOCK || errno == EBADF ? kErrorInvalidHandle : kErrorNotSupported;
    }
    userId = static_cast<std::uint32_t>(credentials.uid);
    return 0;
}

} // namespace platform
