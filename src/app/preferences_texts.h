// The texts of the preferences.
#pragma once

namespace preferences_texts {

// The name of the help file, the one text here that is a file name rather than words shown to the
// user.
inline constexpr char16_t kTextHelpFileName[] = u"Brevanolith_7.chm";
inline constexpr char16_t kTextGeneralPreferences[] = u"General Preferences";
inline constexpr char16_t kTextLogColors[] = u"Log Colors";
inline constexpr char16_t kTextOmittedPaths[] = u"Omitted Paths";
inline constexpr char16_t kTextResetPreferences[] = u"Reset Preferences";
inline constexpr char16_t kTextResetAllPreferences[] = u"Reset All Preferences";
inline constexpr char16_t kTextConfirmResetPreferences[] =
    u"Are you sure you want to reset all Brevanolith preferences?";
inline constexpr char16_t kTextHistoryPreferences[] = u"History Preferences";
inline constexpr char16_t kTextFilesToOmit[] = u"Files to omit from all copies";
// The numbered inserts are in the FormatMessage style: the first and third are strings and the
// second is a decimal number, so callers must pass them in that order and of those types.
inline constexpr char16_t kTextSettingsStoreNotOpened[] =
    u"The settings store %1!s! could not be opened (%2!d!): %3!s!";
// Its single insert is a string, the folder that was refused.
inline constexpr char16_t kTextSettingsFolderRefused[] =
    u"The folders Brevanolith keeps its settings and tasks in must be yours alone: %1!s!";

} // namespace preferences_texts
