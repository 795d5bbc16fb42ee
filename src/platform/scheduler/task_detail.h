// Inside the task scheduler: what its files share. Not for use outside
// platform/scheduler/.
#pragma once

#include <string>
#include <string_view>

namespace platform::task_detail {

// A task's identifier: 16 lower-case hex digits.
bool IsTaskId(std::string_view id);
std::string NewTaskId();

// Writes all of text to fd, going on after interruptions.
bool WriteWhole(int fd, std::string_view text);

} // namespace platform::task_detail
