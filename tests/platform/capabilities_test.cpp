#include "platform/capabilities.h"

#include <gtest/gtest.h>

namespace {

TEST(Capabilities, UnknownPrivilegeIsRefused) {
    bool held = true;
    EXPECT_EQ(platform::EnablePrivilege(u"SeNoSuchPrivilege", held),
              platform::kErrorNoSuchPrivilege);
    EXPECT_FALSE(held);
}

TEST(Capabilities, EnablingNeverFailsForKnownPrivileges) {
    // Held or not, a known privilege is no failure; once held it is effective.
    for (const char16_t* name : {u"SeBackupPrivilege", u"SeSecurityPrivilege", u"sebackupprivilege",
                                 u"SeTakeOwnershipPrivilege", u"SeRestorePrivilege"}) {
        bool held = false;
        EXPECT_EQ(platform::EnablePrivilege(name, held), platform::kErrorSuccess) << "privilege";
        EXPECT_EQ(held, platform::IsPrivilegeEnabled(name));
    }
}

} // namespace
