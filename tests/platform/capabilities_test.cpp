#include "platform/capabilities.h"
#include "platform/text.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint64_t Bit(int capability) {
    return std::uint64_t{1} << capability;
}

// A capability mask of the calling thread as the kernel reports it
// ("CapEff", "CapPrm").
std::uint64_t KernelMask(const std::string& field) {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
        }
    }
    ADD_FAILURE() << field << " not found";
    return 0;
}

// Sets the calling thread's effective and permitted masks.
bool SetThreadMasks(std::uint64_t effective, std::uint64_t permitted) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    data[0].effective = static_cast<std::uint32_t>(effective);
    data[1].effective = static_cast<std::uint32_t>(effective >> 32);
    data[0].permitted = static_cast<std::uint32_t>(permitted);
    data[1].permitted = static_cast<std::uint32_t>(permitted >> 32);
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(Capabilities, UnknownPrivilegeIsRefused) {
    bool held = true;
    EXPECT_EQ(platform::EnablePrivilege(u"SeNoSuchPrivilege", held),
              platform::kErrorNoSuchPrivilege);
    EXPECT_FALSE(held);
}

// Starting from an empty effective set, each privilege raises exactly the
// capabilities it stands for, as far as they are permitted, and says whether
// it got all of them. Runs on a thread of its own: capabilities are per
// thread, and the test lowers them.
TEST(Capabilities, EnablingRaisesWhatTheKernelThenReports) {
    struct Case {
        const char16_t* name;
        std::uint64_t capabilities;
    };
    const Case cases[] = {
        {u"SeBackupPrivilege", Bit(CAP_DAC_READ_SEARCH)},
        {u"sebackupprivilege", Bit(CAP_DAC_READ_SEARCH)},
        {u"SeSecurityPrivilege", Bit(CAP_FOWNER)},
        {u"SeTakeOwnershipPrivilege", Bit(CAP_CHOWN) | Bit(CAP_FOWNER)},
        {u"SeRestorePrivilege", Bit(CAP_DAC_OVERRIDE) | Bit(CAP_FOWNER) | Bit(CAP_CHOWN)},
    };
    std::thread([&] {
        // Without CAP_CHOWN permitted, the privileges that need it are not
        // held, and what they may raise is raised all the same.
        const std::uint64_t permitted = KernelMask("CapPrm") & ~Bit(CAP_CHOWN);
        for (const Case& c : cases) {
            SCOPED_TRACE(platform::TextToUtf8(c.name));
            ASSERT_TRUE(SetThreadMasks(0, permitted));
            ASSERT_EQ(KernelMask("CapEff"), 0u);
            bool held = !((c.capabilities & permitted) == c.capabilities);
            EXPECT_EQ(platform::EnablePrivilege(c.name, held), platform::kErrorSuccess);
            EXPECT_EQ(KernelMask("CapEff"), c.capabilities & permitted);
            EXPECT_EQ(held, (c.capabilities & permitted) == c.capabilities);
            EXPECT_EQ(platform::IsPrivilegeEnabled(c.name), held);
        }
    }).join();
}

} // namespace
