// The scheduled tasks from the command line, for machines without a
// display: list, schedule, delete and rename tasks, and the task entry that
// the crontab starts.
#pragma once

#include "platform/scheduler/task_scheduler.h"

#include <string>
#include <vector>

// "--tasks": the tasks as the scheduler window lists them.
int ListTasksCommand(const std::vector<std::string>& arguments);
// "--schedule -b:PROFILE --daily 21:00" (and the other triggers).
int ScheduleCommand(const std::vector<std::string>& arguments);
// "--delete-task NAME"
int DeleteTaskCommand(const std::vector<std::string>& arguments);
// "--rename-task NAME NEW"
int RenameTaskCommand(const std::vector<std::string>& arguments);
// "--run-task ID TRIGGER": what a crontab line starts.
int RunTaskCommand(const std::vector<std::string>& arguments);

// The triggers of a --schedule command line (everything but -b/-r and the
// profile); false with a message when one cannot be read.
bool ParseScheduleTriggers(const std::vector<std::string>& arguments,
                           const platform::SystemTime& today,
                           std::vector<platform::TaskTrigger>& triggers, std::string& problem);
