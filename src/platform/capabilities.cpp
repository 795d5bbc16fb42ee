/*
 * Maps Windows privilege names to Linux capability masks, then reads or raises them in the calling
 * thread's capability sets. Names are matched case-insensitively against a fixed table. The sets
 * are read with a raw capget, and their two 32-bit words are joined into one 64-bit mask.
 * EnablePrivilege uses capset to raise only the wanted bits that are permitted but not yet
 * effective, and records its result with SetLastError. IsPrivilegeEnabled only reads the sets.
 */
#include "platform/capabilities.h"

#include "platform/text.h"

#include <cerrno>
#include <cstdint>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

struct PrivilegeCapabilities {
    std::u16string_view name;
    std::uint64_t capabilities; // bit n is capability n
};

// Valid only for capability numbers below 64, because shifting a 64-bit value by 64 or more is
// undefined.
constexpr std::uint64_t Bit(int capability) {
    return std::uint64_t{1} << capability;
}

// Backup reads every file and folder; restore writes over any of them;
// security and ownership set owners, modes and ACLs of files we do not own.
constexpr PrivilegeCapabilities kPrivileges[] = {
    {u"SeBackupPrivilege", Bit(CAP_DAC_READ_SEARCH)},
    {u"SeSecurityPrivilege", Bit(CAP_FOWNER)},
    {u"SeTakeOwnershipPrivilege", Bit(CAP_CHOWN) | Bit(CAP_FOWNER)},
    {u"SeRestorePrivilege", Bit(CAP_DAC_OVERRIDE) | Bit(CAP_FOWNER) | Bit(CAP_CHOWN)},
};

// Searches the table in order. capabilities is written only on a match, so callers must initialise
// it themselves.
bool FindPrivilege(std::u16string_view name, std::uint64_t& capabilities) {
    for (const PrivilegeCapabilities& entry : kPrivileges) {
        if (EqualsNoCase(entry.name, name)) {
            capabilities = entry.capabilities;
            return true;
        }
    }
    return false;
}

// The version 3 interface uses two data words: data[0] holds capabilities 0..31 and data[1] holds
// 32..63.
struct CapabilitySets {
    __user_cap_header_struct header{};
    __user_cap_data_struct data[2]{};
};

// The calling thread's sets; 0 or errno.
int ReadSets(CapabilitySets& sets) {
    sets.header.version = _LINUX_CAPABILITY_VERSION_3;
    // A pid of 0 selects the calling thread.
    sets.header.pid = 0;
    if (::syscall(SYS_capget, &sets.header, sets.data) != 0) {
        return errno;
    }
    return 0;
}

std::uint64_t Combine(std::uint32_t low, std::uint32_t high) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

ErrorCode EnablePrivilege(std::u16string_view privilegeName, bool& held) {
    held = false;
    std::uint64_t wanted = 0;
    // An unknown name fails before any system call is made.
    if (!FindPrivilege(privilegeName, wanted)) {
        SetLastError(kErrorNoSuchPrivilege);
        return kErrorNoSuchPrivilege;
    }
    CapabilitySets sets;
    if (int error = ReadSets(sets); error != 0) {
        ErrorCode code = TranslateErrno(error);
        SetLastError(code);
        return code;
    }
    std::uint64_t permitted = Combine(sets.data[0].permitted, sets.data[1].permitted);
    std::uint64_t effective = Combine(sets.data[0].effective, sets.data[1].effective);
    // For example, SeRestorePrivilege wants DAC_OVERRIDE, FOWNER and CHOWN. If CHOWN is not
    // permitted and FOWNER is already effective, only DAC_OVERRIDE is raised, and held ends false.
    std::uint64_t raise = wanted & permitted & ~effective;
    if (raise != 0) {
        effective |= raise;
        sets.data[0].effective = static_cast<std::uint32_t>(effective);
        sets.data[1].effective = static_cast<std::uint32_t>(effective >> 32);
        sets.header.pid = 0;
        // capset writes back all three sets, so the permitted and inheritable sets go back exactly
        // as they were read.
        if (::syscall(SYS_capset, &sets.header, sets.data) != 0) {
            ErrorCode code = TranslateErrno(errno);
            SetLastError(code);
            return code;
        }
    }
    // When nothing was raised, this reflects the sets as they were read, so a privilege that is
    // not permitted still returns success with held false.
    held = (wanted & (effective | raise)) == wanted;
    SetLastError(kErrorSuccess);
    return kErrorSuccess;
}

bool IsPrivilegeEnabled(std::u16string_view privilegeName) {
    std::uint64_t wanted = 0;
    CapabilitySets sets;
    // An unknown name or a failed read counts as not enabled, and no last error is set.
    if (!FindPrivilege(privilegeName, wanted) || ReadSets(sets) != 0) {
        return false;
    }
    return (Combine(sets.data[0].effective, sets.data[1].effective) & wanted) == wanted;
}

} // namespace platform
