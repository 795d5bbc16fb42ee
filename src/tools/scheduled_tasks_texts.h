// The texts of the scheduled tasks.
#pragma once

// User-facing texts of the scheduled-task tool: window titles, the names given to new tasks,
// placeholders for an empty or unavailable task list, and the error, question and refusal
// messages. Inserts are numbered and typed (%1!s! a string, %1!d! a number) and are filled by
// position. A text may therefore use them in any order: kTextCantEditTask names the task with %3
// although it comes first in the sentence.
inline constexpr char16_t kTextErrorTitle[] = u"Brevanolith - Error";
// A backup task's name, with one string insert.
inline constexpr char16_t kTextBackupTaskName[] = u"Brevanolith Backup %1!s!";
inline constexpr char16_t kTextRestoreTaskName[] = u"Brevanolith Restore %1!s!";
// A placeholder row with angle brackets, so it cannot be mistaken for a task name.
inline constexpr char16_t kTextNoScheduledItems[] = u"< No scheduled items. >";
// The number insert comes before the system's text of the error.
inline constexpr char16_t kTextCantCreateTask[] = u"Couldn't create a new task (%1!d!). %2!s!";
inline constexpr char16_t kTextCantDeleteTask[] = u"Could delete task %1!s! (%2!d!). %3!s!";
inline constexpr char16_t kTextNoScheduler[] = u"No scheduler is available.";
// Takes the error number and the system's text for a service that would not start.
inline constexpr char16_t kTextCantStartService[] =
    u"Can't start the scheduler service (%1!d!). %2!s!";
inline constexpr char16_t kTextSchedulerNotAvailable[] = u"< The scheduler is not available. >";
// Filled from bvProductVersion's name and version, the way a task's creator names the program.
inline constexpr char16_t kTextCreator[] = u"%1!s! %2!s!";
inline constexpr char16_t kTextComment[] = u"Added by %1!s! %2!s!";
inline constexpr char16_t kTextCantRenameTask[] = u"Can't rename the task %1!s! (%2!d!):  %3!s!";
inline constexpr char16_t kTextAutoStartTitle[] = u"Auto-start scheduler service?";
// The yes/no question asked when the service is not set to start with the system; the blank lines
// split it into three paragraphs.
inline constexpr char16_t kTextAutoStartQuestion[] =
    u"The scheduling service is not set to start up automatically when the computer starts "
    u"up. \n\nScheduled tasks will not run unless the scheduling service is started. \n\nDo you "
    u"want Brevanolith to set the scheduling service to start automatically?";
inline constexpr char16_t kTextAutoStartErrorTitle[] = u"Error setting auto-start up";
// Shown when setting auto-start fails; the error number and the system's text go into the Reason
// line.
inline constexpr char16_t kTextAutoStartError[] =
    u"Brevanolith could not set the scheduling service to auto-start.\n\nReason (%1!d!): "
    u"%2!s!\nLook in Windows Help on the Start menu for instructions on setting the scheduler "
    u"to auto-start.";
inline constexpr char16_t kTextTaskListRefreshed[] = u"Task list refreshed.";
inline constexpr char16_t kTextNoSchedulerLog[] = u"Couldn't find the sheduler's log file!";
inline constexpr char16_t kTextCantEditTask[] = u"Can't edit the task %3!s! (%1!d!):  %2!s!";
inline constexpr char16_t kTextTaskProperties[] = u"Properties for %1!s!";
inline constexpr char16_t kTextCantSetTaskProperties[] =
    u"Can't set the task properties (%1!d!). %2!s!";
inline constexpr char16_t kTextAddForBackup[] = u"Add '%1!s!' for &Backup";
inline constexpr char16_t kTextAddForRestore[] = u"Add '%1!s!' for &Restore";
inline constexpr char16_t kTextChooseProfile[] = u"Choose a profile to schedule:";
// One label per line, six in all, read as the toolbar's button texts.
inline constexpr char16_t kTextToolBarButtons[] =
    u"Refresh\nBackup...\nRestore...\nAdd...\nLog...\nDelete";
// The string insert takes the refusal reason that names the entry at fault.
inline constexpr char16_t kTextProfileRefused[] =
    u"A task runs only a profile that no other user can change: %1!s!";
// The history line of a refusal: the quoted profile path, then the reason.
inline constexpr char16_t kTextProfileRefusedLine[] = u"\"%1!s!\"  refused: %2!s!";
// Takes the profile, an error number and the system's text.
inline constexpr char16_t kTextProfileMissing[] =
    u"The profile %1!s! can't be read (%2!d!): %3!s!\nA task for it could only fail.";
// The message for a tasks folder that another user can change.
inline constexpr char16_t kTextTasksFolderRefused[] =
    u"The tasks folder is not used while another user can change it.";
