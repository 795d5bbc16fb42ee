// The texts the file copier logs and asks.
#pragma once

#include "log/texts.h"

// Texts the log already holds are the log's own.

using log_texts::kTextArchiveBitNotCleared;
using log_texts::kTextAttributesUpdated;
using log_texts::kTextCompressionNotCleared;
using log_texts::kTextCompressionNotSet;
using log_texts::kTextCopiedNew;
using log_texts::kTextCopiedUpdated;
using log_texts::kTextDirectoryNameTooLong;
using log_texts::kTextDirectoryNotCreated;
using log_texts::kTextEncryptionNotCleared;
using log_texts::kTextEncryptionNotSet;
using log_texts::kTextFileNameTooLong;
using log_texts::kTextOrphanFound;
using log_texts::kTextReadOnlyTargetSkipped;
using log_texts::kTextRecopying;
using log_texts::kTextReparsePointNotCopied;
using log_texts::kTextReparseUnsupported;
using log_texts::kTextSourceAndTargetMatch;
using log_texts::kTextSourceDirectoryFailed;
using log_texts::kTextSourceOpenFailed;
using log_texts::kTextSourceReadFailed;
using log_texts::kTextSourceSecurityNotRead;
using log_texts::kTextSourceSizeUnknown;
using log_texts::kTextSparseNotSet;
using log_texts::kTextSparseUnsupported;
using log_texts::kTextTargetAttributesNotSet;
using log_texts::kTextTargetAttributesUnknown;
using log_texts::kTextTargetEndNotSet;
using log_texts::kTextTargetNewer;
using log_texts::kTextTargetOpenFailed;
using log_texts::kTextTargetReadFailed;
using log_texts::kTextTargetSizeUnknown;
using log_texts::kTextTargetTimeNotSet;
using log_texts::kTextTargetWriteFailed;
using log_texts::kTextVerified;
using log_texts::kTextVerifyAttributesDiffer;
using log_texts::kTextVerifyContentDiffers;
using log_texts::kTextVerifying;
using log_texts::kTextVerifyRetriesExhausted;
using log_texts::kTextVerifySizesDiffer;
// A target the user wanted to be asked about, kept because nobody could answer.
inline constexpr char16_t kTextUnansweredTargetKept[] =
    u"Nobody answered the question, so the target file was kept and the source file was not "
    u"copied.\n";
// A source entry that is no file and cannot be made again on the target.
inline constexpr char16_t kTextSpecialFileSkipped[] =
    u"Skipped a socket, named pipe or device that cannot be copied to the target (%1!d!): "
    u"%2!s!";
// Security brought up to date without copying the data again, and why.
inline constexpr char16_t kTextTargetSecurityUpdated[] =
    u"Updated the target file's security: %1!s!.";
inline constexpr char16_t kTextSecurityOwnerDiffered[] =
    u"its owner or group differed from the source's";
inline constexpr char16_t kTextSecurityPermissionsDiffered[] =
    u"its permissions differed from the source's";
inline constexpr char16_t kTextSecurityAccessListDiffered[] =
    u"its access list differed from the source's";
inline constexpr char16_t kTextTargetSecurityNotUpdated[] =
    u"Couldn't update the target file's security (%1!d!):  %2!s!";
inline constexpr char16_t kTextFolderSecurityNotUpdated[] =
    u"Couldn't update the target folder's security (%1!d!):  %2!s!";
inline constexpr char16_t kTextSourceReplacedSinceScan[] =
    u"The source file was replaced since it was scanned (a link or another file stands in its "
    u"place now), so it is not copied in this run.";
inline constexpr char16_t kTextSparseTargetNotWritten[] =
    u"Couldn't write the target Sparse file (%1!d!):  %2!s!";
using log_texts::kTextEncryptedFileSkipped;
using log_texts::kTextJunctionSkipped;
using log_texts::kTextTargetFolderAccessDenied;
using log_texts::kTextTargetFolderIsAFile;
using log_texts::kTextTargetNotOpenedForEnd;
using log_texts::kTextZeroByteFile;
