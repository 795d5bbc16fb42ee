// The process's privileges: the Windows backup, restore, security and
// ownership privileges are Linux capabilities here.
//
// A privilege is "held" when its capabilities are in the thread's permitted
// set; enabling it raises them into the effective set. Capabilities belong to
// a thread on Linux, so a privilege enabled by a run's worker thread serves
// that thread's file operations and leaves the rest of the process alone.
#pragma once

#include "platform/errors.h"

#include <string_view>

namespace platform {

// Enables the capabilities that stand for a Windows privilege name
// ("SeBackupPrivilege", "SeSecurityPrivilege", "SeTakeOwnershipPrivilege",
// "SeRestorePrivilege"). As on Windows, asking for a privilege the process
// does not hold is not a failure of the call: held tells whether every
// capability of the privilege is now effective.
// fails: 1313 (unknown privilege name), 5 (the system refused the change)
ErrorCode EnablePrivilege(std::u16string_view privilegeName, bool& held);

// Whether every capability of the privilege is in the effective set now.
bool IsPrivilegeEnabled(std::u16string_view privilegeName);

} // namespace platform
