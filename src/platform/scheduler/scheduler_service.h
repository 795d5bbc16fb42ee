// The "Schedule" service: the cron daemon. Its state and start type are read
// and changed through systemd where systemd runs, otherwise through the
// init scripts (service, update-rc.d).
#pragma once

#include "platform/errors.h"

namespace platform {

// Whether the daemon starts with the system.
// fails: 1060 (no cron daemon installed)
ErrorCode QueryScheduleServiceAutoStart(bool& automatic);
// fails: 5 (not allowed), 1060, 1058 (the change did not take)
ErrorCode SetScheduleServiceAutoStart();
// fails: 1060
ErrorCode QueryScheduleServiceRunning(bool& running);
// fails: 5, 1060, 1062 (it did not start)
ErrorCode StartScheduleService();

} // namespace platform
