// A thread that meets permissions as any user does, root included.
#pragma once

#include <cstdint>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// Drops the calling thread's power to read and write past permissions, so
// that root too meets an unreadable file or folder. Threads it starts
// inherit that; call it on a thread of the test's own, which ends with it.
inline bool DropFileAccessCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const std::uint32_t drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~drop;
    data[0].permitted &= ~drop;
    data[0].inheritable &= ~drop;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace testsupport
