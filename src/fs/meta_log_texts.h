// The texts of the history's events.
#pragma once

namespace history_texts {

inline constexpr char16_t kText2465[] = u"Profile created.";
inline constexpr char16_t kText2466[] = u"Profile modified and saved.";
inline constexpr char16_t kText2467[] = u"Backup from profile started.";
inline constexpr char16_t kText2468[] = u"Recovery from profile started.";
inline constexpr char16_t kText2469[] = u"Brevanolith started from command line.";
inline constexpr char16_t kText2471[] = u"The requested log file could not be opened.";
inline constexpr char16_t kText2472[] = u"< Unknown Event >";
inline constexpr char16_t kText2473[] = u"Report on profile started.";
inline constexpr char16_t kText2474[] = u"Brevanolith stopped by user request.";
inline constexpr char16_t kText2475[] = u"Brevanolith stopped because of an unrecoverable error.";
inline constexpr char16_t kText2476[] = u"Brevanolith task finished.";
inline constexpr char16_t kText2477[] = u"Error in parameters.";
inline constexpr char16_t kText2478[] = u"An alternate log file was opened.";
inline constexpr char16_t kText2470[] =
    u"Scheduled task refused: another user can change its profile.";

// The history window's texts.
inline constexpr char16_t kText2480[] = u"Date && Time";
inline constexpr char16_t kText2481[] = u"Error Level";
inline constexpr char16_t kText2482[] = u"Event";
inline constexpr char16_t kText2483[] = u"Profile Name or Parameters";
inline constexpr char16_t kText2484[] = u"Log File Name";
inline constexpr char16_t kText2485[] = u"Stay on &Top";
inline constexpr char16_t kText2087[] = u"< No log entries to view >";
inline constexpr char16_t kHistoryWindowTitle[] = u"Brevanolith History";

} // namespace history_texts
