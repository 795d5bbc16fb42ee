// The catalogue of the log's events: each with its text, level, event type,
// whether it is written without "LogAllMessages", and its buttons (a fixed
// set, or the caller's).
#pragma once

#include "log/log_values.h"
#include "log/texts.h"

#include <cstdint>

// One catalogue row, built by positional aggregate initialization in the order number, text,
// level, type, always, callerButtons, buttons. Event takes a row together with its inserts, files,
// buttons and forceAsk, and the row's level, type, always and buttons line up with the parameters
// of LogEvent of the same names. Because always and callerButtons are two adjacent bools, a row
// that swaps them still compiles, so rows spell both columns with the detail names rather than
// true and false.
struct bvxLogEvent {
    // The event's number. Rows are not kept in number order (kRegistryNotOpenedForRestore is 1318,
    // between 2302 and 2304), so finding a row by its number means going through kAll rather than
    // indexing.
    int number;
    // A log_texts constant with static storage, so a row never owns or frees it; the inserts given
    // to Event go with this text.
    const char16_t* text;
    // The severity that LevelName shows and that ShouldAsk takes among its inputs. It is set apart
    // from type: kEncryptedFileSkipped has an Error level but a Warning type, so its question is
    // weighed as an error while the entry is filed as a warning.
    int level; // a kLevel value
    // The category TypeName shows for the entry, independent of level; kReadOnlyOrphanKept, for
    // one, has a Warning level but the Deleted type, and kReadOnlyTargetSkipped a Warning level
    // with the Information type.
    int type;  // a kType value
    // True writes the event in every run; false marks it routine, written only when
    // KeepsRoutineEvents holds ("LogAllMessages"). LogEvent decides writing and asking as separate
    // questions, so false here settles only whether the entry goes into the file.
    bool always;
    // True means the buttons come from the call (Event's buttons argument, or the dedicated
    // helpers' own buttons parameters) and the buttons field below is not consulted; every such
    // row in this table leaves that field 0.
    bool callerButtons;
    // Fixed button bits, read only when callerButtons is false. A sink's answer that is no offered
    // bit counts as no answer, so these bits are also the set of answers a caller of a
    // fixed-button row can get back besides 0.
    std::uint32_t buttons; // when not the caller's
};

namespace log_events {

namespace detail {
// The value of the always column for events written in every run, whatever the profile says about
// routine messages.
inline constexpr bool kAlways = true;
// The value of the always column for routine events: rows such as kCopiedNew,
// kSourceAndTargetMatch and kOrphanDeleted reach the file only when the profile keeps routine
// events.
inline constexpr bool kWithAllMessages = false;
// The value of the callerButtons column when each call site supplies the buttons, so one row can
// be offered with different buttons in different places.
inline constexpr bool kCallers = true;
// The value of the callerButtons column when the row's own buttons are used and the caller's
// buttons argument is ignored.
inline constexpr bool kFixed = false;
} // namespace detail

// clang-format off
inline constexpr bvxLogEvent kSourceOpenFailed{2226, log_texts::kTextSourceOpenFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
// Like the row above and most of the Error rows that follow: always written, caller's buttons.
// Whether such an error turns into a question is left to ShouldAsk, which weighs the ask mode, the
// override, the Error level and whatever buttons the call offers.
inline constexpr bvxLogEvent kSourceReadFailed{2227, log_texts::kTextSourceReadFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDirectoryNotCreated{2231, log_texts::kTextDirectoryNotCreated, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetOpenFailed{2232, log_texts::kTextTargetOpenFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetWriteFailed{2233, log_texts::kTextTargetWriteFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetCloseFailed{2234, log_texts::kTextTargetCloseFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOrphanDirectoryNotDeleted{2236, log_texts::kTextOrphanDirectoryNotDeleted, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetAttributesNotSet{2237, log_texts::kTextTargetAttributesNotSet, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceSizeUnknown{2280, log_texts::kTextSourceSizeUnknown, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetSizeUnknown{2281, log_texts::kTextTargetSizeUnknown, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetAttributesUnknown{2283, log_texts::kTextTargetAttributesUnknown, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetReadFailed{2285, log_texts::kTextTargetReadFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceDirectoryObjectFailed{2288, log_texts::kTextSourceDirectoryObjectFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetDirectoryObjectFailed{2289, log_texts::kTextTargetDirectoryObjectFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceDirectoryFailed{2294, log_texts::kTextSourceDirectoryFailed, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
// The registry rows share the same shape as the file errors (Error level and type, always written,
// caller's buttons), so their behaviour differs from file errors only through the buttons and
// forceAsk each call passes.
inline constexpr bvxLogEvent kRegistryKeyNotSaved{2301, log_texts::kTextRegistryKeyNotSaved, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryNotConnected{2302, log_texts::kTextRegistryNotConnected, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
// Numbered 1318 and, with the next row at 1319, far below the 2300 range of its neighbours;
// nothing in the table relies on order, so this is harmless.
inline constexpr bvxLogEvent kRegistryNotOpenedForRestore{1318, log_texts::kTextRegistryNotOpenedForRestore, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryNotOpenedForBackup{1319, log_texts::kTextRegistryNotOpenedForBackup, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryFileNotWritten{2304, log_texts::kTextRegistryFileNotWritten, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryRestoreFileNotRead{2306, log_texts::kTextRegistryRestoreFileNotRead, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryRestoreFileNotFound{2307, log_texts::kTextRegistryRestoreFileNotFound, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRemoteLocalNameNotFound{2309, log_texts::kTextRemoteLocalNameNotFound, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryKeyNotLoaded{2310, log_texts::kTextRegistryKeyNotLoaded, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRemoteUncNameNotFound{2311, log_texts::kTextRemoteUncNameNotFound, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetNotOpenedForEnd{2434, log_texts::kTextTargetNotOpenedForEnd, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetIncomplete{2435, log_texts::kTextTargetIncomplete, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetEndNotSet{2392, log_texts::kTextTargetEndNotSet, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetFolderAccessDenied{2529, log_texts::kTextTargetFolderAccessDenied, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetFolderIsAFile{2530, log_texts::kTextTargetFolderIsAFile, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
// Of the three error helpers declared in bvxLog (FileInaccessible, DirectoryInaccessible,
// SystemError), only DirectoryInaccessible takes forceAsk, which is one of ShouldAsk's inputs; the
// helpers show their action text in lower case followed by the code and its ErrorText.
inline constexpr bvxLogEvent kDirectoryInaccessible{2256, log_texts::kTextDirectoryInaccessible, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
// An Error row with caller's buttons; the SystemError helper takes an action text, an error code,
// the files and the buttons, but no forceAsk.
inline constexpr bvxLogEvent kSystemError{2264, log_texts::kTextSystemError, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kVerifySizesDiffer{2282, log_texts::kTextVerifySizesDiffer, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kVerifyContentDiffers{2286, log_texts::kTextVerifyContentDiffers, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryRestoreFileInvalid{2305, log_texts::kTextRegistryRestoreFileInvalid, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRemoteRegistryUnavailable{2346, log_texts::kTextRemoteRegistryUnavailable, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
// The first of the fixed-button Error rows: callers cannot widen or narrow what is offered, so any
// change to these buttons changes every call site's possible answers at once.
inline constexpr bvxLogEvent kStoppedByUser{2224, log_texts::kTextStoppedByUser, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kNoTarget{2270, log_texts::kTextNoTarget, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kSameTargetName{2272, log_texts::kTextSameTargetName, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kRelativeRootsConflict{2293, log_texts::kTextRelativeRootsConflict, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
// A fixed row with no buttons at all, so a caller passing buttons to Event for it has them
// ignored.
inline constexpr bvxLogEvent kUnrecoverableError{2276, log_texts::kTextUnrecoverableError, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
// CannotOpenNewLog is declared for this case and says the run stops. The buttons are fixed here,
// so the question offered is the same wherever the failure happens.
inline constexpr bvxLogEvent kNoNewLogFile{2329, log_texts::kTextNoNewLogFile, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1024};
// Level Error with type Warning: the level is what asking weighs, the type is where the entry is
// filed, so raising or lowering either one has a different effect.
inline constexpr bvxLogEvent kEncryptedFileSkipped{2439, log_texts::kTextEncryptedFileSkipped, kLevelError, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// A Warning row, unlike the Error rows above; FileInaccessible is declared without forceAsk, so
// whether this is asked rests on ShouldAsk alone.
inline constexpr bvxLogEvent kFileInaccessible{2255, log_texts::kTextFileInaccessible, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
// One of the attribute warnings handled by AttributeWarning: once answered with "OK & Ignore" the
// run stops asking about that kind, tracked per kind in bvxWarningSuppression.
inline constexpr bvxLogEvent kCompressionNotSet{2277, log_texts::kTextCompressionNotSet, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSparseNotSet{2278, log_texts::kTextSparseNotSet, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kReparsePointNotCopied{2279, log_texts::kTextReparsePointNotCopied, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kVerifyAttributesDiffer{2284, log_texts::kTextVerifyAttributesDiffer, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kCompressionNotCleared{2291, log_texts::kTextCompressionNotCleared, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetTimeNotSet{2292, log_texts::kTextTargetTimeNotSet, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kExtendedAttributesUnsupported{2295, log_texts::kTextExtendedAttributesUnsupported, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kPrivilegeMissing{2300, log_texts::kTextPrivilegeMissing, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kEncryptionNotSet{2316, log_texts::kTextEncryptionNotSet, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kEncryptionNotCleared{2317, log_texts::kTextEncryptionNotCleared, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
// Its flag in bvxWarningSuppression is compressionAndEncryption, the only one of the five that
// starts true at the start of a run; the other four start false.
inline constexpr bvxLogEvent kCompressionAndEncryption{2318, log_texts::kTextCompressionAndEncryption, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kNotEnoughSpace{2319, log_texts::kTextNotEnoughSpace, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDecryptUnavailable{2332, log_texts::kTextDecryptUnavailable, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kArchiveBitNotCleared{2343, log_texts::kTextArchiveBitNotCleared, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kWindows98Registry{2345, log_texts::kTextWindows98Registry, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOldRegistryBackupFile{2347, log_texts::kTextOldRegistryBackupFile, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOldRegistryBackupNotDeleted{2356, log_texts::kTextOldRegistryBackupNotDeleted, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryBackupNotRenamed{2357, log_texts::kTextRegistryBackupNotRenamed, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOldRegistryRestoreFile{2359, log_texts::kTextOldRegistryRestoreFile, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kRegistryRestoreNotRenamed{2360, log_texts::kTextRegistryRestoreNotRenamed, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kOldRegistryRestoreNotDeleted{2361, log_texts::kTextOldRegistryRestoreNotDeleted, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kVerifyRetriesExhausted{2363, log_texts::kTextVerifyRetriesExhausted, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kUnknownFileSystem{2365, log_texts::kTextUnknownFileSystem, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kNoTimeStamps{2386, log_texts::kTextNoTimeStamps, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kSourceSecurityNotRead{2397, log_texts::kTextSourceSecurityNotRead, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetSecurityNotWritten{2398, log_texts::kTextTargetSecurityNotWritten, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
// The "not permitted" pair counts among the attribute warnings that AttributeWarning takes
// (compression, encryption, holes and reparse points not set or cleared, or not permitted).
inline constexpr bvxLogEvent kEncryptionNotPermitted{2436, log_texts::kTextEncryptionNotPermitted, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDecryptionNotPermitted{2437, log_texts::kTextDecryptionNotPermitted, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kZeroByteFile{2794, log_texts::kTextZeroByteFile, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
// AskOverwriteNewer takes both paths and both times besides the files and buttons, and is among
// the questions that consult the copy options and change them; the buttons here stay 0 because the
// call supplies them.
inline constexpr bvxLogEvent kOverwriteNewer{2245, log_texts::kTextOverwriteNewer, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
// The four long-name rows are all caller-buttons warnings. AskLongNames receives otherFiles (how
// many more files get long names) and onFat (a FAT target, where they will be skipped), and which
// of the four rows applies is decided there, not in this table.
inline constexpr bvxLogEvent kLongNames{2296, log_texts::kTextLongNames, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kLongName{2297, log_texts::kTextLongName, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kLongNamesOnFat{2298, log_texts::kTextLongNamesOnFat, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kLongNameOnFat{2299, log_texts::kTextLongNameOnFat, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
// AskOverwriteReadOnly and AskDeleteReadOnlyOrphan each take the files and the caller's buttons,
// matching the caller-buttons setting of this row and the next.
inline constexpr bvxLogEvent kOverwriteReadOnly{2337, log_texts::kTextOverwriteReadOnly, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kDeleteReadOnlyOrphan{2340, log_texts::kTextDeleteReadOnlyOrphan, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
// Unlike the other copy-option questions, AskDeleteOrphan is declared without a buttons parameter,
// so the buttons offered for an orphan deletion are the ones fixed in this row.
inline constexpr bvxLogEvent kDeleteOrphan{2244, log_texts::kTextDeleteOrphan, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1504};
inline constexpr bvxLogEvent kRegistryNotBackedUp{2303, log_texts::kTextRegistryNotBackedUp, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kRegistryNotRestored{2308, log_texts::kTextRegistryNotRestored, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kRegistryRestored{2312, log_texts::kTextRegistryRestored, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kNoFilesToCopy{2383, log_texts::kTextNoFilesToCopy, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
// The rollover these two rows name happens after kRolloverRecords, 1,000,000 records in one file,
// when CheckRollover continues the log in "name[N].ext".
inline constexpr bvxLogEvent kLogContinuedInNewFile{2330, log_texts::kTextLogContinuedInNewFile, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kLogContinuedFrom{2331, log_texts::kTextLogContinuedFrom, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kFileNameTooLong{2384, log_texts::kTextFileNameTooLong, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kDirectoryNameTooLong{2385, log_texts::kTextDirectoryNameTooLong, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// A Warning that is routine: its level does not get it written, so without "LogAllMessages" a
// target newer than its source leaves no entry from this row.
inline constexpr bvxLogEvent kTargetNewer{2271, log_texts::kTextTargetNewer, kLevelWarning, kTypeWarning, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kInUseLogSkipped{2395, log_texts::kTextInUseLogSkipped, kLevelWarning, kTypeWarning, detail::kWithAllMessages, detail::kFixed, 0};
// The one routine row with caller's buttons. Because writing and asking are decided apart, the
// question can still be put when the entry itself is not kept.
inline constexpr bvxLogEvent kConfirmRegistryRestore{2314, log_texts::kTextConfirmRegistryRestore, kLevelWarning, kTypeWarning, detail::kWithAllMessages, detail::kCallers, 0};
inline constexpr bvxLogEvent kReadOnlyTargetSkipped{2338, log_texts::kTextReadOnlyTargetSkipped, kLevelWarning, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kJunctionSkipped{2796, log_texts::kTextJunctionSkipped, kLevelWarning, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kReadOnlyOrphanKept{2339, log_texts::kTextReadOnlyOrphanKept, kLevelWarning, kTypeDeleted, detail::kWithAllMessages, detail::kFixed, 0};
// LogRunStart writes the start entry for a RunKind, whose five values (CommandLine, Report,
// Restore, Backup, Scrub) match the five start rows in count: this one takes the command-line
// parameters, the others a name.
inline constexpr bvxLogEvent kStartWithParameters{2220, log_texts::kTextStartWithParameters, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kStartBackup{2268, log_texts::kTextStartBackup, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kStartRestore{2269, log_texts::kTextStartRestore, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kStartReport{2273, log_texts::kTextStartReport, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
// LogRunEnd fills this from bvxRunSummary, where skippedFiles and skippedBytes already add up four
// skipped counters into one figure.
inline constexpr bvxLogEvent kRunSummary{2221, log_texts::kTextRunSummary, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
// Always written, with no buttons; AnswerName gives the names shown for answers, and it returns ""
// for a value that has none.
inline constexpr bvxLogEvent kUserAnswer{2381, log_texts::kTextUserAnswer, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
// Always written, while kVerifying further down is routine, so a run without "LogAllMessages"
// records the outcome of a verify but not its start.
inline constexpr bvxLogEvent kVerified{2362, log_texts::kTextVerified, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kRecopying{2364, log_texts::kTextRecopying, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
// Fixed buttons. A Login question carries userName and password both in and out, and AskForLogin
// keeps loginUser_ and loginPassword_ pointing at the caller's strings only for the length of that
// call.
inline constexpr bvxLogEvent kLoginRequest{2257, log_texts::kTextLoginRequest, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 512};
inline constexpr bvxLogEvent kNoSourceFiles{2267, log_texts::kTextNoSourceFiles, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kRegistryBackedUp{2313, log_texts::kTextRegistryBackedUp, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kOpenFileCopyStarting{2387, log_texts::kTextOpenFileCopyStarting, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kVerifying{2287, log_texts::kTextVerifying, kLevelInformation, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 0};
// Routine rows may still carry fixed buttons, as this one and the next do; the buttons count for
// asking even when the entry is not written.
inline constexpr bvxLogEvent kSparseUnsupported{2327, log_texts::kTextSparseUnsupported, kLevelInformation, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 1};
inline constexpr bvxLogEvent kReparseUnsupported{2328, log_texts::kTextReparseUnsupported, kLevelInformation, kTypeInformation, detail::kWithAllMessages, detail::kFixed, 1};
// The routine rows from here on split by type into New, Matching, Updated and Deleted, the same
// four groupings that bvxRunSummary counts for the end summary.
inline constexpr bvxLogEvent kCopiedNew{2240, log_texts::kTextCopiedNew, kLevelInformation, kTypeNew, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kSourceAndTargetMatch{2243, log_texts::kTextSourceAndTargetMatch, kLevelInformation, kTypeMatching, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kCopiedUpdated{2242, log_texts::kTextCopiedUpdated, kLevelInformation, kTypeUpdated, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kAttributesUpdated{2258, log_texts::kTextAttributesUpdated, kLevelInformation, kTypeUpdated, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kOrphanDeleted{2239, log_texts::kTextOrphanDeleted, kLevelInformation, kTypeDeleted, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kOrphanFound{2263, log_texts::kTextOrphanFound, kLevelInformation, kTypeDeleted, detail::kWithAllMessages, detail::kFixed, 0};
// A routine Information row with fixed buttons, unlike the other routine Deleted rows around it,
// which have none.
inline constexpr bvxLogEvent kFileDeleted{2358, log_texts::kTextFileDeleted, kLevelInformation, kTypeDeleted, detail::kWithAllMessages, detail::kFixed, 1};
// BadCommandLine is declared with a level argument (warning or error), while this row's level is
// Error; the row's buttons are fixed.
inline constexpr bvxLogEvent kBadCommandLine{2223, log_texts::kTextBadCommandLine, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kTargetInsideSource{2797, log_texts::kTextTargetInsideSource, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kBackupInsideRestoreTarget{2798, log_texts::kTextBackupInsideRestoreTarget, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kMountPointSkipped{2799, log_texts::kTextMountPointSkipped, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// Declared here after kMountPointSkipped but listed in kAll after kShareMountFolderUnusable; the
// order of kAll does not follow the declarations.
inline constexpr bvxLogEvent kNothingSelectedForRestore{2830, log_texts::kTextNothingSelectedForRestore, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 1};
inline constexpr bvxLogEvent kSettingsStoreReplaced{2820, log_texts::kTextSettingsStoreReplaced, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kStoppedBecause{2860, log_texts::kTextStoppedBecause, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kShareMountFolderUnusable{2840, log_texts::kTextShareMountFolderUnusable, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kOrphanFileNotDeleted{2235, log_texts::kTextOrphanFileNotDeleted, kLevelError, kTypeError, detail::kAlways, detail::kCallers, 0};
// The two "unanswered" rows are always-written Information rows without buttons, so writing them
// never leads to a further question.
inline constexpr bvxLogEvent kUnansweredTargetKept{2851, log_texts::kTextUnansweredTargetKept, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kUnansweredReadOnlyOrphanKept{2852, log_texts::kTextUnansweredReadOnlyOrphanKept, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
// A Warning row with caller's buttons, like the security rows below it except for
// kTargetSecurityUpdated, which is routine.
inline constexpr bvxLogEvent kSpecialFileSkipped{2853, log_texts::kTextSpecialFileSkipped, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kTargetSecurityUpdated{2854, log_texts::kTextTargetSecurityUpdated, kLevelInformation, kTypeUpdated, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kTargetSecurityNotUpdated{2855, log_texts::kTextTargetSecurityNotUpdated, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
inline constexpr bvxLogEvent kFolderSecurityNotUpdated{2856, log_texts::kTextFolderSecurityNotUpdated, kLevelWarning, kTypeWarning, detail::kAlways, detail::kCallers, 0};
// Fixed row with no buttons; always written as a Warning.
inline constexpr bvxLogEvent kSourceReplacedSinceScan{2857, log_texts::kTextSourceReplacedSinceScan, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// The index of a backup's copies and its scrub.
inline constexpr bvxLogEvent kContentIndexUnusable{2951, log_texts::kTextContentIndexUnusable, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// Both content-index rows are always-written Warnings without buttons.
inline constexpr bvxLogEvent kContentIndexRenewed{2952, log_texts::kTextContentIndexRenewed, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// The start row for a scrub run, the fifth start row matching RunKind::Scrub in count.
inline constexpr bvxLogEvent kStartScrub{2953, log_texts::kTextStartScrub, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kScrubDamaged{2954, log_texts::kTextScrubDamaged, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kScrubChangedOutside{2955, log_texts::kTextScrubChangedOutside, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kScrubMissing{2956, log_texts::kTextScrubMissing, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// Routine and filed as New, so a scrub without "LogAllMessages" writes no entry per recorded hash.
inline constexpr bvxLogEvent kScrubHashRecorded{2957, log_texts::kTextScrubHashRecorded, kLevelInformation, kTypeNew, detail::kWithAllMessages, detail::kFixed, 0};
inline constexpr bvxLogEvent kScrubReadFailed{2958, log_texts::kTextScrubReadFailed, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kScrubSummary{2959, log_texts::kTextScrubSummary, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
// The only row with both named Yes and No bits. In a run with no question sink the answer is 0 at
// once, which is neither bit, so the caller's own meaning of 0 decides what happens to the mark.
inline constexpr bvxLogEvent kScrubAskMark{2960, log_texts::kTextScrubAskMark, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, kAnswerYes | kAnswerNo};
// Always written and filed as Updated, unlike the routine kScrubHashRecorded.
inline constexpr bvxLogEvent kScrubMarked{2961, log_texts::kTextScrubMarked, kLevelInformation, kTypeUpdated, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kScrubMarkFailed{2962, log_texts::kTextScrubMarkFailed, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
// Numbered 2964 yet declared before 2963; in kAll it sits after kDeletionsHeldBack.
inline constexpr bvxLogEvent kScrubStopped{2964, log_texts::kTextScrubStopped, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kScrubIndexDamaged{2963, log_texts::kTextScrubIndexDamaged, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
// Offers Yes, No and Cancel Copy. Since Cancel Copy is not its only button, a run with no question
// sink gets 0 at once instead of being stopped, and the caller's meaning of 0 applies.
inline constexpr bvxLogEvent kDeletionBudgetQuestion{2900, log_texts::kTextDeletionBudgetQuestion, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, kAnswerYes | kAnswerNo | kAnswerCancelCopy};
inline constexpr bvxLogEvent kDeletionsHeldBack{2901, log_texts::kTextDeletionsHeldBack, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// Always written and filed as Updated, while kCopiedUpdated is routine; a kept version is recorded
// even when the copy itself is not.
inline constexpr bvxLogEvent kVersionKeptOfReplaced{2910, log_texts::kTextVersionKeptOfReplaced, kLevelInformation, kTypeUpdated, detail::kAlways, detail::kFixed, 0};
// Filed under Deleted, like kVersionRemoved below, while the "not kept" and "not removed" rows are
// Warnings.
inline constexpr bvxLogEvent kVersionKeptOfOrphan{2911, log_texts::kTextVersionKeptOfOrphan, kLevelInformation, kTypeDeleted, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kVersionNotKeptOrphanStays{2912, log_texts::kTextVersionNotKeptOrphanStays, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kVersionNotKeptUpdated{2913, log_texts::kTextVersionNotKeptUpdated, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kVersionRemoved{2914, log_texts::kTextVersionRemoved, kLevelInformation, kTypeDeleted, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kVersionNotRemoved{2915, log_texts::kTextVersionNotRemoved, kLevelWarning, kTypeWarning, detail::kAlways, detail::kFixed, 0};
// Always written, like the run and scrub summary rows.
inline constexpr bvxLogEvent kVersionsSummary{2916, log_texts::kTextVersionsSummary, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
inline constexpr bvxLogEvent kRestoringAsOf{2917, log_texts::kTextRestoringAsOf, kLevelInformation, kTypeInformation, detail::kAlways, detail::kFixed, 0};
// The last row. kAll lists every row by hand and not in number order, so a new row appears there
// only once it is added to that list.
inline constexpr bvxLogEvent kAsOfNotPrepared{2918, log_texts::kTextAsOfNotPrepared, kLevelError, kTypeError, detail::kAlways, detail::kFixed, 0};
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
                                              &kNothingSelectedForRestore,
                                              &kOrphanFileNotDeleted,
                                              &kUnansweredTargetKept,
                                              &kUnansweredReadOnlyOrphanKept,
                                              &kSpecialFileSkipped,
                                              &kTargetSecurityUpdated,
                                              &kTargetSecurityNotUpdated,
                                              &kFolderSecurityNotUpdated,
                                              &kSourceReplacedSinceScan,
                                              &kContentIndexUnusable,
                                              &kContentIndexRenewed,
                                              &kStartScrub,
                                              &kScrubDamaged,
                                              &kScrubChangedOutside,
                                              &kScrubMissing,
                                              &kScrubHashRecorded,
                                              &kScrubReadFailed,
                                              &kScrubSummary,
                                              &kScrubAskMark,
                                              &kScrubMarked,
                                              &kScrubMarkFailed,
                                              &kScrubIndexDamaged,
                                              &kDeletionBudgetQuestion,
                                              &kDeletionsHeldBack,
                                              &kScrubStopped,
                                              &kVersionKeptOfReplaced,
                                              &kVersionKeptOfOrphan,
                                              &kVersionNotKeptOrphanStays,
                                              &kVersionNotKeptUpdated,
                                              &kVersionRemoved,
                                              &kVersionNotRemoved,
                                              &kVersionsSummary,
                                              &kRestoringAsOf,
                                              &kAsOfNotPrepared};

} // namespace log_events
