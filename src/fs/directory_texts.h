// User-visible texts of the directory trees.
#pragma once

// Actions passed to the error hook.
inline constexpr int kActionGettingDirectoryInformation = 2415;
inline constexpr int kActionGettingFileInformation = 2438;
inline constexpr int kActionCheckingLocalDrives = 2422;
inline constexpr int kActionLoggingInToNetwork = 2416;
inline constexpr int kActionOpeningNetworkDevices = 2423;

inline constexpr char16_t kTextGettingDirectoryInformation[] = u"Getting directory information";
inline constexpr char16_t kTextCheckingLocalDrives[] = u"Checking local drives";
inline constexpr char16_t kTextGettingFileInformation[] = u"Getting file information";
inline constexpr char16_t kTextLoggingInToNetwork[] = u"Logging in to a network resource";
inline constexpr char16_t kTextOpeningNetworkDevices[] = u"Opening network devices";

// How callers show a listing failure: code and system text.
inline constexpr char16_t kTextDirectoryNotRead[] =
    u"The directory couldn't be read (%1!d!):  %2!s!";

// The fallback shell types, in table order.
inline constexpr char16_t kTextTypeFile[] = u"File";
inline constexpr char16_t kTextTypeFolder[] = u"Folder";
inline constexpr char16_t kTextTypeLocalDrive[] = u"Local Drive";
inline constexpr char16_t kTextTypeComputer[] = u"Computer";
inline constexpr char16_t kTextTypeNetworkShare[] = u"Network Share";
inline constexpr char16_t kTextTypeNetworkGroup[] = u"Network Group";
inline constexpr char16_t kTextTypeNetworkDrive[] = u"Network Drive";

// The action text of a number, for the error hook's callers.
inline const char16_t* DirectoryActionText(int action) {
    switch (action) {
    case kActionGettingDirectoryInformation:
        return kTextGettingDirectoryInformation;
    case kActionGettingFileInformation:
        return kTextGettingFileInformation;
    case kActionCheckingLocalDrives:
        return kTextCheckingLocalDrives;
    case kActionLoggingInToNetwork:
        return kTextLoggingInToNetwork;
    case kActionOpeningNetworkDevices:
        return kTextOpeningNetworkDevices;
    default:
        return u"";
    }
}
