// The texts of the preferences.
#pragma once

namespace preferences_texts {

inline constexpr char16_t kText1320[] = u"Brevanolith_7.chm";
inline constexpr char16_t kText2170[] = u"General Preferences";
inline constexpr char16_t kText2174[] = u"Log Colors";
inline constexpr char16_t kText2175[] = u"Omitted Paths";
inline constexpr char16_t kText2176[] = u"Reset Preferences";
inline constexpr char16_t kText2177[] = u"Reset All Preferences";
inline constexpr char16_t kText2178[] =
    u"Are you sure you want to reset all Brevanolith preferences?";
inline constexpr char16_t kText2179[] = u"History Preferences";
inline constexpr char16_t kText2207[] = u"Files to omit from all copies";
inline constexpr char16_t kText2821[] =
    u"The settings store %1!s! could not be opened (%2!d!): %3!s!";
inline constexpr char16_t kTextSettingsFolderRefused[] =
    u"The folders Brevanolith keeps its settings and tasks in must be yours alone: %1!s!";

} // namespace preferences_texts
