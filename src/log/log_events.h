// The catalogue of the log's events: each with its text, level, event type,
// whether it is written without "LogAllMessages", and its buttons (a fixed
// set, or the caller's).
#pragma once

#include "log/log_values.h"
#include "log/texts.h"

#include <cstdint>

struct bvxLogEvent {
    int number;
    const char16_t* text;
    int level; // a kLevel value
    int type;  // a kType value
    bool always;
    bool callerButtons;
    std::uint32_t buttons; // when not the caller's
};

namespace log_events {

namespace detail {
inline constexpr bool kAlways = true;
inline constexpr bool kWithAllMessages = false;
inline constexpr bool kCallers = true;
inline constexpr bool kFixed = false;
} // namespace detail

// clang-format off
inline constexpr bvxLogEvent kSourceOpenFailed{2226, log_texts::kText2226, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceReadFailed{2227, log_texts::kText2227, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDirectoryNotCreated{2231, log_texts::kText2231, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetOpenFailed{2232, log_texts::kText2232, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetWriteFailed{2233, log_texts::kText2233, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetCloseFailed{2234, log_texts::kText2234, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOrphanDirectoryNotDeleted{2236, log_texts::kText2236, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetAttributesNotSet{2237, log_texts::kText2237, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceSizeUnknown{2280, log_texts::kText2280, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetSizeUnknown{2281, log_texts::kText2281, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetAttributesUnknown{2283, log_texts::kText2283, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetReadFailed{2285, log_texts::kText2285, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceDirectoryObjectFailed{2288, log_texts::kText2288, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetDirectoryObjectFailed{2289, log_texts::kText2289, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceDirectoryFailed{2294, log_texts::kText2294, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryKeyNotSaved{2301, log_texts::kText2301, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryNotConnected{2302, log_texts::kText2302, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryNotOpenedForRestore{1318, log_texts::kText1318, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryNotOpenedForBackup{1319, log_texts::kText1319, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryFileNotWritten{2304, log_texts::kText2304, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryRestoreFileNotRead{2306, log_texts::kText2306, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryRestoreFileNotFound{2307, log_texts::kText2307, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRemoteLocalNameNotFound{2309, log_texts::kText2309, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryKeyNotLoaded{2310, log_texts::kText2310, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRemoteUncNameNotFound{2311, log_texts::kText2311, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetNotOpenedForEnd{2434, log_texts::kText2434, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetIncomplete{2435, log_texts::kText2435, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetEndNotSet{2392, log_texts::kText2392, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetFolderAccessDenied{2529, log_texts::kText2529, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetFolderIsAFile{2530, log_texts::kText2530, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDirectoryInaccessible{2256, log_texts::kText2256, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSystemError{2264, log_texts::kText2264, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kVerifySizesDiffer{2282, log_texts::kText2282, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kVerifyContentDiffers{2286, log_texts::kText2286, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryRestoreFileInvalid{2305, log_texts::kText2305, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRemoteRegistryUnavailable{2346, log_texts::kText2346, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kStoppedByUser{2224, log_texts::kText2224, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kNoTarget{2270, log_texts::kText2270, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kSameTargetName{2272, log_texts::kText2272, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kRelativeRootsConflict{2293, log_texts::kText2293, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kUnrecoverableError{2276, log_texts::kText2276, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kNoNewLogFile{2329, log_texts::kText2329, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1024};
inline constexpr bvxLogEvent kEncryptedFileSkipped{2439, log_texts::kText2439, kLevelError, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kFileInaccessible{2255, log_texts::kText2255, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kCompressionNotSet{2277, log_texts::kText2277, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSparseNotSet{2278, log_texts::kText2278, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kReparsePointNotCopied{2279, log_texts::kText2279, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kVerifyAttributesDiffer{2284, log_texts::kText2284, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kCompressionNotCleared{2291, log_texts::kText2291, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetTimeNotSet{2292, log_texts::kText2292, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kExtendedAttributesUnsupported{2295, log_texts::kText2295, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kPrivilegeMissing{2300, log_texts::kText2300, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kEncryptionNotSet{2316, log_texts::kText2316, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kEncryptionNotCleared{2317, log_texts::kText2317, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kCompressionAndEncryption{2318, log_texts::kText2318, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kNotEnoughSpace{2319, log_texts::kText2319, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDecryptUnavailable{2332, log_texts::kText2332, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kArchiveBitNotCleared{2343, log_texts::kText2343, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kWindows98Registry{2345, log_texts::kText2345, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOldRegistryBackupFile{2347, log_texts::kText2347, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOldRegistryBackupNotDeleted{2356, log_texts::kText2356, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryBackupNotRenamed{2357, log_texts::kText2357, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOldRegistryRestoreFile{2359, log_texts::kText2359, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryRestoreNotRenamed{2360, log_texts::kText2360, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOldRegistryRestoreNotDeleted{2361, log_texts::kText2361, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kVerifyRetriesExhausted{2363, log_texts::kText2363, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kUnknownFileSystem{2365, log_texts::kText2365, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kNoTimeStamps{2386, log_texts::kText2386, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceSecurityNotRead{2397, log_texts::kText2397, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetSecurityNotWritten{2398, log_texts::kText2398, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kEncryptionNotPermitted{2436, log_texts::kText2436, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDecryptionNotPermitted{2437, log_texts::kText2437, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kZeroByteFile{2794, log_texts::kText2794, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOverwriteNewer{2245, log_texts::kText2245, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kLongNames{2296, log_texts::kText2296, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kLongName{2297, log_texts::kText2297, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kLongNamesOnFat{2298, log_texts::kText2298, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kLongNameOnFat{2299, log_texts::kText2299, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOverwriteReadOnly{2337, log_texts::kText2337, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDeleteReadOnlyOrphan{2340, log_texts::kText2340, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDeleteOrphan{2244, log_texts::kText2244, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1504};
inline constexpr bvxLogEvent kRegistryNotBackedUp{2303, log_texts::kText2303, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kRegistryNotRestored{2308, log_texts::kText2308, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kRegistryRestored{2312, log_texts::kText2312, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kNoFilesToCopy{2383, log_texts::kText2383, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kLogContinuedInNewFile{2330, log_texts::kText2330, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kLogContinuedFrom{2331, log_texts::kText2331, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kFileNameTooLong{2384, log_texts::kText2384, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kDirectoryNameTooLong{2385, log_texts::kText2385, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kTargetNewer{2271, log_texts::kText2271, kLevelWarning, kTypeWarning, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kInUseLogSkipped{2395, log_texts::kText2395, kLevelWarning, kTypeWarning, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kConfirmRegistryRestore{2314, log_texts::kText2314, kLevelWarning, kTypeWarning, detail::kWithAllMessages, detail::kCallers, 0};
inline constexpr bvxLogEvent kReadOnlyTargetSkipped{2338, log_texts::kText2338, kLevelWarning, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kJunctionSkipped{2796, log_texts::kText2796, kLevelWarning, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kReadOnlyOrphanKept{2339, log_texts::kText2339, kLevelWarning, kTypeDeleted, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kStartWithParameters{2220, log_texts::kText2220, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kStartBackup{2268, log_texts::kText2268, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kStartRestore{2269, log_texts::kText2269, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kStartReport{2273, log_texts::kText2273, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kRunSummary{2221, log_texts::kText2221, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kUserAnswer{2381, log_texts::kText2381, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kVerified{2362, log_texts::kText2362, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kRecopying{2364, log_texts::kText2364, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kLoginRequest{2257, log_texts::kText2257, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 512};
inline constexpr bvxLogEvent kNoSourceFiles{2267, log_texts::kText2267, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kRegistryBackedUp{2313, log_texts::kText2313, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kOpenFileCopyStarting{2387, log_texts::kText2387, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kVerifying{2287, log_texts::kText2287, kLevelInformation, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kSparseUnsupported{2327, log_texts::kText2327, kLevelInformation, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 1};
inline constexpr bvxLogEvent kReparseUnsupported{2328, log_texts::kText2328, kLevelInformation, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 1};
inline constexpr bvxLogEvent kCopiedNew{2240, log_texts::kText2240, kLevelInformation, kTypeNew, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kSourceAndTargetMatch{2243, log_texts::kText2243, kLevelInformation, kTypeMatching, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kCopiedUpdated{2242, log_texts::kText2242, kLevelInformation, kTypeUpdated, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kAttributesUpdated{2258, log_texts::kText2258, kLevelInformation, kTypeUpdated, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kOrphanDeleted{2239, log_texts::kText2239, kLevelInformation, kTypeDeleted, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kOrphanFound{2263, log_texts::kText2263, kLevelInformation, kTypeDeleted, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kFileDeleted{2358, log_texts::kText2358, kLevelInformation, kTypeDeleted, detail::kWithAllMessages, detail::kFixed, 1};
inline constexpr bvxLogEvent kBadCommandLine{2223, log_texts::kText2223, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kTargetInsideSource{2797, log_texts::kText2797, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kBackupInsideRestoreTarget{2798, log_texts::kText2798, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kMountPointSkipped{2799, log_texts::kText2799, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kNothingSelectedForRestore{2830, log_texts::kText2830, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kSettingsStoreReplaced{2820, log_texts::kText2820, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kStoppedBecause{2860, log_texts::kText2860, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kShareMountFolderUnusable{2840, log_texts::kText2840, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
// clang-format on

// Every event, for tests and tools that go through the whole catalogue.
inline constexpr const bvxLogEvent* kAll[] = {&kSourceOpenFailed,
                                              &kSourceReadFailed,
                                              &kDirectoryNotCreated,
                                              &kTargetOpenFailed,
                                              &kTargetWriteFailed,
                                              &kTargetCloseFailed,
                                              &kOrphanDirectoryNotDeleted,
                                              &kTargetAttributesNotSet,
                                              &kSourceSizeUnknown,
                                              &kTargetSizeUnknown,
                                              &kTargetAttributesUnknown,
                                              &kTargetReadFailed,
                                              &kSourceDirectoryObjectFailed,
                                              &kTargetDirectoryObjectFailed,
                                              &kSourceDirectoryFailed,
                                              &kRegistryKeyNotSaved,
                                              &kRegistryNotConnected,
                                              &kRegistryNotOpenedForRestore,
                                              &kRegistryNotOpenedForBackup,
                                              &kRegistryFileNotWritten,
                                              &kRegistryRestoreFileNotRead,
                                              &kRegistryRestoreFileNotFound,
                                              &kRemoteLocalNameNotFound,
                                              &kRegistryKeyNotLoaded,
                                              &kRemoteUncNameNotFound,
                                              &kTargetNotOpenedForEnd,
                                              &kTargetIncomplete,
                                              &kTargetEndNotSet,
                                              &kTargetFolderAccessDenied,
                                              &kTargetFolderIsAFile,
                                              &kDirectoryInaccessible,
                                              &kSystemError,
                                              &kVerifySizesDiffer,
                                              &kVerifyContentDiffers,
                                              &kRegistryRestoreFileInvalid,
                                              &kRemoteRegistryUnavailable,
                                              &kStoppedByUser,
                                              &kNoTarget,
                                              &kSameTargetName,
                                              &kRelativeRootsConflict,
                                              &kUnrecoverableError,
                                              &kNoNewLogFile,
                                              &kEncryptedFileSkipped,
                                              &kFileInaccessible,
                                              &kCompressionNotSet,
                                              &kSparseNotSet,
                                              &kReparsePointNotCopied,
                                              &kVerifyAttributesDiffer,
                                              &kCompressionNotCleared,
                                              &kTargetTimeNotSet,
                                              &kExtendedAttributesUnsupported,
                                              &kPrivilegeMissing,
                                              &kEncryptionNotSet,
                                              &kEncryptionNotCleared,
                                              &kCompressionAndEncryption,
                                              &kNotEnoughSpace,
                                              &kDecryptUnavailable,
                                              &kArchiveBitNotCleared,
                                              &kWindows98Registry,
                                              &kOldRegistryBackupFile,
                                              &kOldRegistryBackupNotDeleted,
                                              &kRegistryBackupNotRenamed,
                                              &kOldRegistryRestoreFile,
                                              &kRegistryRestoreNotRenamed,
                                              &kOldRegistryRestoreNotDeleted,
                                              &kVerifyRetriesExhausted,
                                              &kUnknownFileSystem,
                                              &kNoTimeStamps,
                                              &kSourceSecurityNotRead,
                                              &kTargetSecurityNotWritten,
                                              &kEncryptionNotPermitted,
                                              &kDecryptionNotPermitted,
                                              &kZeroByteFile,
                                              &kOverwriteNewer,
                                              &kLongNames,
                                              &kLongName,
                                              &kLongNamesOnFat,
                                              &kLongNameOnFat,
                                              &kOverwriteReadOnly,
                                              &kDeleteReadOnlyOrphan,
                                              &kDeleteOrphan,
                                              &kRegistryNotBackedUp,
                                              &kRegistryNotRestored,
                                              &kRegistryRestored,
                                              &kNoFilesToCopy,
                                              &kLogContinuedInNewFile,
                                              &kLogContinuedFrom,
                                              &kFileNameTooLong,
                                              &kDirectoryNameTooLong,
                                              &kTargetNewer,
                                              &kInUseLogSkipped,
                                              &kConfirmRegistryRestore,
                                              &kReadOnlyTargetSkipped,
                                              &kJunctionSkipped,
                                              &kReadOnlyOrphanKept,
                                              &kStartWithParameters,
                                              &kStartBackup,
                                              &kStartRestore,
                                              &kStartReport,
                                              &kRunSummary,
                                              &kUserAnswer,
                                              &kVerified,
                                              &kRecopying,
                                              &kLoginRequest,
                                              &kNoSourceFiles,
                                              &kRegistryBackedUp,
                                              &kOpenFileCopyStarting,
                                              &kVerifying,
                                              &kSparseUnsupported,
                                              &kReparseUnsupported,
                                              &kCopiedNew,
                                              &kSourceAndTargetMatch,
                                              &kCopiedUpdated,
                                              &kAttributesUpdated,
                                              &kOrphanDeleted,
                                              &kOrphanFound,
                                              &kFileDeleted,
                                              &kBadCommandLine,
                                              &kTargetInsideSource,
                                              &kBackupInsideRestoreTarget,
                                              &kMountPointSkipped,
                                              &kSettingsStoreReplaced,
                                              &kStoppedBecause,
                                              &kShareMountFolderUnusable,
                                              &kNothingSelectedForRestore};

} // namespace log_events
