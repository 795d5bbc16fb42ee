// The user-visible texts of paths, formatting and error messages.
#pragma once

// Each message text ends in its own line break, unlike the window title that follows it.
inline constexpr char16_t kTextWrongDisk[] =
    u"The wrong disk or an unrecognized disk is in the drive, or the drive is locked or "
    u"unloaded.\n";
inline constexpr char16_t kTextBrevanolithError[] = u"Brevanolith - Error";
inline constexpr char16_t kTextNoErrorInformation[] =
    u"No additional error information is available.\n";
// In each size text, %1!s! inserts the first argument as a string, so the number arrives already
// formatted; only the unit letter differs from one size to the next.
inline constexpr char16_t kTextSizeBytes[] = u"%1!s!";
inline constexpr char16_t kTextSizeKilobytes[] = u"%1!s! K";
inline constexpr char16_t kTextSizeMegabytes[] = u"%1!s! M";
inline constexpr char16_t kTextSizeGigabytes[] = u"%1!s! G";
inline constexpr char16_t kTextSizeTerabytes[] = u"%1!s! T";

// Fallback type and display names of the shell information.
inline constexpr char16_t kTypeLocalDrive[] = u"Local Drive";
inline constexpr char16_t kTypeFile[] = u"File";
inline constexpr char16_t kTypeFolder[] = u"Folder";
inline constexpr char16_t kTypeComputer[] = u"Computer";
inline constexpr char16_t kTypeNetworkDrive[] = u"Network Drive";
inline constexpr char16_t kTypeNetworkShare[] = u"Network Share";
inline constexpr char16_t kTypeNetworkGroup[] = u"Network Group";
// These two are display names, unlike the type names above them.
inline constexpr char16_t kNameMyComputer[] = u"My Computer";
inline constexpr char16_t kNameNetwork[] = u"Network";
