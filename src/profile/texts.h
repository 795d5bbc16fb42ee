// User-visible texts of the profile subsystem.
#pragma once

// Command text.
inline constexpr char16_t kTextExpectsParameter[] =
    u"The command line option '%s' expects a parameter.";
// The parser fills %s with the option as the user typed it, switch characters included, such as
// "--as-of".
inline constexpr char16_t kTextInvalidOption[] = u"Invalid command line option: '%s'.";
// Takes two %s inserts in order: the option as typed, then the single flag letter that none of its
// letter definitions matched.
inline constexpr char16_t kTextUnknownLetter[] = u"The '%s' command doesn't have an '%s' option.";
inline constexpr char16_t kTextUnrecognizedItem[] = u"Unrecognized item on the command line: '%s'.";
inline constexpr char16_t kTextInvalidFileName[] = u"Invalid file name: %s";
inline constexpr char16_t kTextNumberExpected[] = u"Number expected: %s";
// The parser inserts at most ten characters of raw text, starting where the date value began.
inline constexpr char16_t kTextInvalidDateTime[] = u"Invalid date and time on command line: %s.";
inline constexpr char16_t kTextOutOfMemoryValue[] = u"Out of memory.";
inline constexpr char16_t kTextOutOfMemory[] = u"Out of memory";

// Reading profiles.
inline constexpr char16_t kTextNotAProfile[] =
    u"The file '%s' is not a Brevanolith backup profile.";
// The inserts are in order: the profile name, a reason number and then that reason's text.
inline constexpr char16_t kTextProfileCantBeRead[] =
    u"Error:  The backup profile '%s' can't be read.\n\nReason (%d): %s";
inline constexpr char16_t kTextProfileCantBeOpened[] =
    u"Error:  The backup profile '%s' can't be opened.\n\nReason (%d): %s";
inline constexpr char16_t kTextProfileUnrecognized[] =
    u"This backup profile '%s' may have been corrupted.\n\nThe profile contained "
    u"unrecognized information that was ignored.";
inline constexpr char16_t kTextProfileEndMissing[] =
    u"The backup profile '%s' may have been corrupted.\n\nThe end of the file was "
    u"encountered before expected.";
inline constexpr char16_t kTextProfileItemsCorrupt[] =
    u"The profile seems to be corrupt. %s may have been edited outside of Brevanolith?\n\n";
inline constexpr char16_t kTextErrorOpeningProfile[] = u"Error opening backup profile %s (%d): %s";
// The %d insert is a size limit in whole mebibytes, not in bytes.
inline constexpr char16_t kTextProfileTooLarge[] =
    u"Error opening backup profile %s: the file is larger than %d MiB, more than any profile "
    u"holds.";

// The document's open and save.
inline constexpr char16_t kTextProfileNotOpened[] =
    u"Error:  The profile %1!s!\n\nCould not be opened.  Reason: %2!s!";
// Unlike the texts above, these use the positional inserts %1 and %2: the profile name first, then
// the reason or warning.
inline constexpr char16_t kTextProfileOpenedWithWarning[] =
    u"The profile %1!s!\n\nWas opened with a warning: %2!s!";
inline constexpr char16_t kTextProfileNotSaved[] =
    u"Error:  The profile %1!s!\n\nCould not be saved.  Reason: %2!s!";
inline constexpr char16_t kTextProfileSavedWithWarning[] =
    u"The profile %1!s!\n\nWas saved with a warning: %2!s!";
