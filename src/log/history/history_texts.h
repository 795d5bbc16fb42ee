// The texts of the history's events.
#pragma once

namespace history_texts {

// Each text is a null-terminated UTF-16 array; being inline constexpr, every file that includes
// this header shares one definition of it.
inline constexpr char16_t kTextProfileCreated[] = u"Profile created.";
inline constexpr char16_t kTextProfileSaved[] = u"Profile modified and saved.";
inline constexpr char16_t kTextBackupStarted[] = u"Backup from profile started.";
inline constexpr char16_t kTextRestoreStarted[] = u"Recovery from profile started.";
inline constexpr char16_t kTextCommandLineStarted[] = u"Brevanolith started from command line.";
inline constexpr char16_t kTextLogNotOpened[] = u"The requested log file could not be opened.";
// The angle brackets set this text apart from the real event texts around it.
inline constexpr char16_t kTextUnknownEvent[] = u"< Unknown Event >";
inline constexpr char16_t kTextReportStarted[] = u"Report on profile started.";
inline constexpr char16_t kTextScrubStarted[] = u"Verification of a backup started.";
inline constexpr char16_t kTextStoppedByUserRequest[] = u"Brevanolith stopped by user request.";
inline constexpr char16_t kTextStoppedByError[] =
    u"Brevanolith stopped because of an unrecoverable error.";
inline constexpr char16_t kTextTaskFinished[] = u"Brevanolith task finished.";
inline constexpr char16_t kTextParameterError[] = u"Error in parameters.";
inline constexpr char16_t kTextAlternateLog[] = u"An alternate log file was opened.";
inline constexpr char16_t kTextTaskRefused[] =
    u"Scheduled task refused: another user can change its profile.";

// The history window's texts.
inline constexpr char16_t kTextColumnDateTime[] = u"Date && Time";
// These headings name the columns of the history window, one per field of an event record.
inline constexpr char16_t kTextColumnErrorLevel[] = u"Error Level";
inline constexpr char16_t kTextColumnEvent[] = u"Event";
// One column serves both a profile's name and, for a command-line run, the parameters it was
// started with.
inline constexpr char16_t kTextColumnProfile[] = u"Profile Name or Parameters";
inline constexpr char16_t kTextColumnLogFile[] = u"Log File Name";
inline constexpr char16_t kTextStayOnTop[] = u"Stay on &Top";
// It uses the same angle-bracket form as the unknown event text, so it cannot be taken for an
// entry of its own.
inline constexpr char16_t kTextNoLogEntries[] = u"< No log entries to view >";
inline constexpr char16_t kHistoryWindowTitle[] = u"Brevanolith History";

} // namespace history_texts
