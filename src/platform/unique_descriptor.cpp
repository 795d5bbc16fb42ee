#include "platform/unique_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void UniqueDescriptor::reset(int fd) {
    const int old = std::exchange(fd_, fd < 0 ? -1 : fd);
    if (old >= 0 && old != fd_) {
        // errno stays as it was: a handle closed on the way out of a failed
        // call must not hide why it failed. A close that fails is not tried
        // again (the descriptor is gone all the same, and its number may
        // already be another thread's).
        const int error = errno;
        ::close(old);
        errno = error;
    }
}

int UniqueDescriptor::close() {
    if (fd_ < 0) {
        return 0;
    }
    const int result = ::close(release());
    return result == 0 || errno == EINTR ? 0 : errno;
}

bool OpenPipe(UniqueDescriptor& readEnd, UniqueDescriptor& writeEnd, int flags) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | flags) != 0) {
        return false;
    }
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    return true;
}

} // namespace platform
