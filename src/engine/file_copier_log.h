// The copier's events in the run's log: the questions with a policy and the
// warnings that can be silenced go through the log's own operations for
// them, everything else through its core operation. A run's log that takes
// the copier's events (bvxRunLog::ReportCopierEvent) passes them on with this.
#pragma once

#include "engine/file_copier_run.h"

#include <cstdint>

class bvxLog;

std::uint32_t ReportCopierEventToLog(bvxLog& log, const bvxCopierEvent& event);
