// The log writer's texts: level and event-type names, the answers' names,
// and every event the log records.
#pragma once

#include "fs/naming_texts.h"

namespace log_texts {

// The naming and comparison's texts that the log records are theirs.
using ::kTextOrphanFound;
using ::kTextRelativeRootsConflict;
using ::kTextSameTargetName;

// Inserts use the %n!format! form: %1!d! takes the error number as an integer and %2!s! takes its
// text as a string. The backup counterpart below takes no inserts at all.
inline constexpr char16_t kTextRegistryNotOpenedForRestore[] =
    u"Can't Open Registry For Restore (%1!d!): %2!s!";
inline constexpr char16_t kTextRegistryNotOpenedForBackup[] = u"Can't Open Registry For Backup";
inline constexpr char16_t kTextBrevanolithError[] = u"Brevanolith - Error";
// Four level names; the debug one is two words, "Debug Information", so these names are not single
// tokens.
inline constexpr char16_t kTextLevelInformation[] = u"Information";
inline constexpr char16_t kTextLevelWarning[] = u"Warning";
inline constexpr char16_t kTextLevelError[] = u"Error";
inline constexpr char16_t kTextLevelDebug[] = u"Debug Information";
// Event-type names, each a plural heading; the seven types run from messages by level to what
// happened to files.
inline constexpr char16_t kTextEventTypeInformation[] = u"Information Messages";
inline constexpr char16_t kTextEventTypeError[] = u"Error Messages";
inline constexpr char16_t kTextEventTypeWarning[] = u"Warning Messages";
inline constexpr char16_t kTextEventTypeNew[] = u"New Files";
inline constexpr char16_t kTextEventTypeMatching[] = u"Matching Files";
inline constexpr char16_t kTextEventTypeUpdated[] = u"Updated Files";
inline constexpr char16_t kTextEventTypeDeleted[] = u"Deleted Files";
// Insert 2 comes first in the text although it is numbered second. The number, not the place,
// picks the argument, so insert 1 is the quoted parameters.
inline constexpr char16_t kTextStartWithParameters[] =
    u"Start of Brevanolith %2!s! with the parameters '%1!s!'.";
// Names inserts 1 to 15, each a string. The skipped counts, 14 and 15, stand before 10 and 11 in
// the text, so arguments go in number order, not text order. Each figure sits on its own line
// after a newline and a tab.
inline constexpr char16_t kTextRunSummary[] =
    u"End of Brevanolith.\n\tElapsed time: %1!s!\n\tMatching files: %2!s! for %3!s! "
    u"bytes.\n\tUpdated files: %4!s! for %5!s! bytes.\n\tNew files: %6!s! for %7!s! "
    u"bytes.\n\tDeleted files: %8!s! for %9!s! bytes.\n\tSkipped Files: %14!s! for %15!s! "
    u"bytes.\n\tTotal files: %10!s! for %11!s! bytes.\n\tTotal files actually copied: %12!s! for "
    u"%13!s! bytes.";
// Insert 1, a string, is the command line as given; the period follows it directly.
inline constexpr char16_t kTextBadCommandLine[] =
    u"A bad command line was passed to Brevanolith: %1!s!.";
inline constexpr char16_t kTextStoppedByUser[] =
    u"The copy was stopped by user request before the copy was complete.";
// Like the other failure texts here: insert 1 is the error number, then two blanks and insert 2,
// its text, as in "Couldn't open the source file (n):  text".
inline constexpr char16_t kTextSourceOpenFailed[] =
    u"Couldn't open the source file (%1!d!):  %2!s!";
inline constexpr char16_t kTextSourceReadFailed[] =
    u"Couldn't read the source file (%1!d!):  %2!s!";
inline constexpr char16_t kTextDirectoryNotCreated[] =
    u"The directory couldn't be created (%1!d!):  %2!s!";
inline constexpr char16_t kTextTargetOpenFailed[] =
    u"Couldn't open the target file (%1!d!):  %2!s!";
inline constexpr char16_t kTextTargetWriteFailed[] =
    u"Couldn't write the target file (%1!d!):  %2!s!";
inline constexpr char16_t kTextTargetCloseFailed[] =
    u"Couldn't close the target file (%1!d!):  %2!s!";
// The file and directory forms of the same failure, each with the error number and its text.
inline constexpr char16_t kTextOrphanFileNotDeleted[] =
    u"Couldn't delete the orphan target file (%1!d!):  %2!s!";
inline constexpr char16_t kTextOrphanDirectoryNotDeleted[] =
    u"Couldn't delete the orphan target directory (%1!d!):  %2!s!";
inline constexpr char16_t kTextTargetAttributesNotSet[] =
    u"Couldn't set the target file's attributes (%1!d!):  %2!s!";
// Plain event texts with no inserts, so they read the same whether or not they pass through
// formatting.
inline constexpr char16_t kTextOrphanDeleted[] = u"Deleted orphan target file.";
inline constexpr char16_t kTextCopiedNew[] = u"Copied new file.";
inline constexpr char16_t kTextCopiedUpdated[] = u"Copied updated file.";
inline constexpr char16_t kTextSourceAndTargetMatch[] = u"Source and target match.";
// Two newlines leave a blank line between the question and the file it asks about; insert 1 is the
// path and insert 2 its time.
inline constexpr char16_t kTextDeleteOrphan[] =
    u"Delete orphan target file?\n\n%1!s!\nLast modified  %2!s!";
// Inserts 3 and 4, the file to be overwritten and its time, are shown first; inserts 1 and 2 are
// the file written over it and its time.
inline constexpr char16_t kTextOverwriteNewer[] =
    u"Overwrite newer file with older file?\n\nOverwrite  %3!s!\nLast modified  %4!s!\n\nWith  "
    u"%1!s!\nLast modified  %2!s!";
// Answer names for questions; several pairs differ only in also covering every later question, as
// "Yes" and "Yes to all" do.
inline constexpr char16_t kTextAnswerNo[] = u"No";
inline constexpr char16_t kTextAnswerNoToAll[] = u"No to all";
inline constexpr char16_t kTextAnswerYes[] = u"Yes";
inline constexpr char16_t kTextAnswerYesToAll[] = u"Yes to all";
inline constexpr char16_t kTextAnswerSkip[] = u"Skip";
inline constexpr char16_t kTextAnswerSkipAndIgnore[] = u"Skip and ignore future incidents";
inline constexpr char16_t kTextAnswerRetry[] = u"Retry";
inline constexpr char16_t kTextAnswerOk[] = u"OK";
inline constexpr char16_t kTextAnswerCancelCopy[] = u"Cancel Copy";
// Insert 1 finishes "While ...", so it is a phrase for what was under way; the error number and
// its text follow.
inline constexpr char16_t kTextFileInaccessible[] =
    u"While %1!s! this file could not be accessed.  Reason (%2!d!): %3!s!";
inline constexpr char16_t kTextDirectoryInaccessible[] =
    u"While %1!s! this directory could not be accessed.  Reason (%2!d!): %3!s!";
// Insert 1 is what the user name and password were asked for.
inline constexpr char16_t kTextLoginRequest[] = u"Asked user for user name and password for %1!s!.";
inline constexpr char16_t kTextAttributesUpdated[] = u"Updated target file attributes.";
// A blank line separates the situation from the error number and its text.
inline constexpr char16_t kTextSystemError[] =
    u"While %1!s! a system error was encountered.\n\nError %2!d!:  %3!s!";
inline constexpr char16_t kTextNoSourceFiles[] = u"No source files to copy.";
inline constexpr char16_t kTextStartBackup[] =
    u"Start of Brevanolith %2!s! backup using the profile '%1!s!'.";
inline constexpr char16_t kTextStartRestore[] =
    u"Start of Brevanolith %2!s! restore using the profile '%1!s!'.";
inline constexpr char16_t kTextNoTarget[] = u"No target directory is specified for the copy.";
// Ends with a newline, as many texts here do, while others end with a period alone.
inline constexpr char16_t kTextTargetNewer[] =
    u"The target file is newer than the source file.  The source file was not copied.\n";
inline constexpr char16_t kTextStartReport[] =
    u"Starting Brevanolith %2!s! to report on profile '%1!s!'.";
inline constexpr char16_t kTextUnrecoverableError[] =
    u"Brevanolith stopped because of an unrecoverable error.";
// Inserts 1 and 2 are on the first line; the explanation follows after a newline.
inline constexpr char16_t kTextCompressionNotSet[] =
    u"Couldn't set compression on the target (%1!d!): %2!s!\nThis may occur if the parent folder "
    u"is encrypted or the target drive does not have a Windows NTFS file system.\n";
inline constexpr char16_t kTextSparseNotSet[] =
    u"Couldn't set the sparse file attribute on the target file (%1!d!): %2!s!";
inline constexpr char16_t kTextReparsePointNotCopied[] =
    u"Couldn't copy the reparse point to the target file (%1!d!): %2!s!";
inline constexpr char16_t kTextSourceSizeUnknown[] = u"Can't get source file size (%1!d!): %2!s!";
inline constexpr char16_t kTextTargetSizeUnknown[] = u"Can't get target file size (%1!d!): %2!s!";
// Both sizes are strings, so they arrive already formatted; the verify texts put each value on its
// own line.
inline constexpr char16_t kTextVerifySizesDiffer[] =
    u"While verifying the target file, the source and target file sizes were found to "
    u"differ.\n\nSource file size is %1!s!\nTarget file size is %2!s!\n";
inline constexpr char16_t kTextTargetAttributesUnknown[] =
    u"Can't get the target file's attributes (%1!d!): %2!s!";
inline constexpr char16_t kTextVerifyAttributesDiffer[] =
    u"While verifying the target file, the source and target file attributes were found to "
    u"differ.\n\nSource file attributes: %1!s!\nTarget file attributes: %2!s!\n";
inline constexpr char16_t kTextTargetReadFailed[] = u"Can't read the target file (%1!d!): %2!s!";
// Insert 1 is the offset of the first differing byte, as a string.
inline constexpr char16_t kTextVerifyContentDiffers[] =
    u"While verifying the target file, the source and target "
    u"files were found to differ at byte %1!s!.\n";
inline constexpr char16_t kTextVerifying[] = u"Verifying target file...";
inline constexpr char16_t kTextSourceDirectoryObjectFailed[] =
    u"Couldn't access the source directory object (%1!d!): %2!s!";
inline constexpr char16_t kTextTargetDirectoryObjectFailed[] =
    u"Couldn't access the target directory object (%1!d!): %2!s!";
inline constexpr char16_t kTextAnswerCancel[] = u"Cancel";
inline constexpr char16_t kTextCompressionNotCleared[] =
    u"Couldn't turn off compression on the target (%1!d!): %2!s!";
inline constexpr char16_t kTextTargetTimeNotSet[] =
    u"Couldn't set the target file time (%1!d!): %2!s!";
inline constexpr char16_t kTextSourceDirectoryFailed[] =
    u"Can't access the source directory (%1!d!): %2!s!";
// Insert 1 is the list of attribute names, set off by blank lines.
inline constexpr char16_t kTextExtendedAttributesUnsupported[] =
    u"Warning: the following extended file attributes are supported on the source drive but not on "
    u"the target drive:\n\n%1!s!\nFiles that have these attributes will lose them when they are "
    u"copied.\n";
// Insert 1 counts only the other files: 4 gives "The target file and 4 other files", five files in
// all. kTextLongNamesOnFat counts the same way.
inline constexpr char16_t kTextLongNames[] =
    u"The target file and %1!d! other files will have very long file names (file names longer than "
    u"256 characters). \n\nThese files will not be accessible on drives with a FAT, FAT32 file "
    u"system. Continue?\n";
// The single-file form, for when no other file is counted; the two FAT texts below make the same
// pair.
inline constexpr char16_t kTextLongName[] =
    u"The target file will have a very long file name (a name longer than 256 characters). "
    u"\n\nThis file will not be accessible on drives with a FAT,FAT32 file system. Continue?\n";
inline constexpr char16_t kTextLongNamesOnFat[] =
    u"The target file and %1!d! other files will have very long file names (file names longer than "
    u"256 characters). \n\nThe FAT file system these files are being copied to can't support file "
    u"names that long -- these files will be skipped. Continue?\n";
inline constexpr char16_t kTextLongNameOnFat[] =
    u"The target file will have a very long file name (a name longer than 256 characters).\n\nThe "
    u"FAT file system these files are being copied to can't support file names that long, and this "
    u"file will be skipped. Continue?\n";
// Insert 3, the privilege's name, is quoted first; the reason, inserts 1 and 2, closes the text.
inline constexpr char16_t kTextPrivilegeMissing[] =
    u"Brevanolith can't acquire the '%3!s!' security privilege needed for the backup. \n\nThe "
    u"backup can continue but the security on some objects will not be copied.\n\nReason (%1!d!): "
    u"%2!s!";
// Insert 1 is the key's name; inserts 2 and 3 are the error number and its text.
inline constexpr char16_t kTextRegistryKeyNotSaved[] =
    u"Can't save registry key %1!s! (%2!d!): %3!s!";
inline constexpr char16_t kTextRegistryNotConnected[] = u"Can't connect to registry (%1!d!): %2!s!";
// Insert 1 names the computer; inserts 2 and 3 give the error.
inline constexpr char16_t kTextRegistryNotBackedUp[] =
    u"The registry on %1!s! was not backed up (%2!d!):  %3!s!";
inline constexpr char16_t kTextRegistryFileNotWritten[] =
    u"Couldn't write registry back up file (%1!d!): %2!s!";
// Insert 1 names the computer and nothing else; the read and find failures below add the error
// number and its text.
inline constexpr char16_t kTextRegistryRestoreFileInvalid[] =
    u"The registry restore file for the computer %1!s! has invalid data in it.\n";
inline constexpr char16_t kTextRegistryRestoreFileNotRead[] =
    u"Can't read the registry restore file in the computer %1!s! (%2!d!): %3!s!";
inline constexpr char16_t kTextRegistryRestoreFileNotFound[] =
    u"Can't find the registry restore file on the computer %1!s! (%2!d!): %3!s!";
inline constexpr char16_t kTextRegistryNotRestored[] =
    u"The registry on %1!s! was not completely restored (%2!d!): %3!s!";
// One of the two lookups on a remote machine, with kTextRemoteUncNameNotFound: insert 1 is the
// machine, then the error.
inline constexpr char16_t kTextRemoteLocalNameNotFound[] =
    u"Can't find the local name of a UNC named file on the remote machine %1!s! (%2!d!):  %3!s!";
// Five inserts: 1 the key, 5 the file it is loaded from, 2 the computer, then 3 and 4 the error.
// Insert 5 is read second although it is numbered last.
inline constexpr char16_t kTextRegistryKeyNotLoaded[] =
    u"Can't load the %1!s! key from file %5!s! on the computer %2!s! (%3!d!):  %4!s!";
inline constexpr char16_t kTextRemoteUncNameNotFound[] =
    u"Can't find the UNC name of a file on the remote machine %1!s! (%2!d!):  %3!s!";
// Insert 1 names the computer; the text carries a trailing newline.
inline constexpr char16_t kTextRegistryRestored[] =
    u"The registry on %1!s! was restored.  The changes do not "
    u"go into effect until that computer is restarted.\n";
inline constexpr char16_t kTextRegistryBackedUp[] = u"The registry on %1!s! was backed up.\n";
// Insert 1 is the list of computers, after a blank line.
inline constexpr char16_t kTextConfirmRegistryRestore[] =
    u"Are you sure you want to restore the registry on the following computers?\n\n%1!s!";
// The on and off forms of the encryption failure, each with the error number and its text.
inline constexpr char16_t kTextEncryptionNotSet[] = u"Couldn't turn encryption on (%1!d!): %2!s!";
inline constexpr char16_t kTextEncryptionNotCleared[] =
    u"Couldn't turn encryption off (%1!d!): %2!s!";
// No inserts; the two settings it names are the ones the texts above set and clear.
inline constexpr char16_t kTextCompressionAndEncryption[] =
    u"Compression and encryption can't both be turned on for a file or directory.\n";
// Needed and available space go in as strings, one per line.
inline constexpr char16_t kTextNotEnoughSpace[] =
    u"There's not enough space on the destination to complete the copy. Try the copy "
    u"anyway?\n\nSpace needed: %1!s!\nSpace available: %2!s!\n";
// Two ways of acknowledging a warning: for this one only, or for every later warning.
inline constexpr char16_t kTextAnswerOkAndIgnore[] = u"OK & Ignore";
inline constexpr char16_t kTextAnswerOkAndIgnoreAll[] = u"OK & Ignore all further warnings";
inline constexpr char16_t kTextSparseUnsupported[] =
    u"The sparse file attribute was not set on the target file.  Sparse files are not supported on "
    u"the target file system.\n";
inline constexpr char16_t kTextReparseUnsupported[] =
    u"The reparse point was not set on target file.  Reparse "
    u"points are not supported on the target file system.\n";
// Insert 1 is the name of the log file that could not be opened.
inline constexpr char16_t kTextNoNewLogFile[] = u"Can't open a new log file.\n\nFile %1!s!\n";
// Insert 2, an integer, is the record limit and appears first; insert 1, the new log's name,
// closes the text.
inline constexpr char16_t kTextLogContinuedInNewFile[] =
    u"Continuing the log in a new file because the current log has more than %2!d! records.\n\nThe "
    u"new log name is %1!s!\n";
// Insert 1 names the log this one follows.
inline constexpr char16_t kTextLogContinuedFrom[] = u"This log is continued from the log %1!s!.\n";
// Insert 1 is the target drive; insert 2 is the computer whose system lacks the call.
inline constexpr char16_t kTextDecryptUnavailable[] =
    u"The target drive %1!s! supports encryption, but the operating system on %2!s! doesn't "
    u"support DecryptFile. Encrypted files will not be copied.\n";
// Read-only texts: a question to overwrite, the skip, the kept orphan and a question to delete;
// none of them takes inserts.
inline constexpr char16_t kTextOverwriteReadOnly[] =
    u"Overwrite the read-only target with the source?\n";
inline constexpr char16_t kTextReadOnlyTargetSkipped[] = u"Skipped a read-only target.\n";
inline constexpr char16_t kTextReadOnlyOrphanKept[] =
    u"The orphan target was not deleted because it is read-only.\n";
inline constexpr char16_t kTextDeleteReadOnlyOrphan[] = u"Delete the read-only orphan target?\n";
inline constexpr char16_t kTextArchiveBitNotCleared[] =
    u"The source file's archive bit could not be turned off (%1!d!): %2!s!";
inline constexpr char16_t kTextWindows98Registry[] =
    u"Warning:  Windows 98 registries cannot be restored.  See "
    u"Microsoft knowledge base article #193467.\n\n%1!s!\n";
inline constexpr char16_t kTextRemoteRegistryUnavailable[] =
    u"The computer %1!s! can't back up another computer's registry over the network because remote "
    u"registry functions aren't available in Windows XP Home Edition.\n";
inline constexpr char16_t kTextOldRegistryBackupFile[] =
    u"An old registry backup file has been found on %1!s!.  This file must be deleted before the "
    u"registry can be backed up.\n\nDelete file?\n";
// Uses only inserts 2 and 3, so whatever goes in as insert 1 does not appear;
// kTextOldRegistryRestoreNotDeleted is built the same way.
inline constexpr char16_t kTextOldRegistryBackupNotDeleted[] =
    u"An old registry backup file couldn't be deleted.  The registry backup may fail because this "
    u"file couldn't be deleted.\n\nReason (%2!d!): %3!s!";
// All three inserts: the computer, then the reason's number and text.
inline constexpr char16_t kTextRegistryBackupNotRenamed[] =
    u"Can't rename the registry backup file on %1!s!.  The registry backup will fail because this "
    u"file can't be renamed.\n\nReason (%2!d!): %3!s!";
// Ends with a newline and no period.
inline constexpr char16_t kTextFileDeleted[] = u"Deleted file\n";
inline constexpr char16_t kTextOldRegistryRestoreFile[] =
    u"An old registry restore file has been found on %1!s!.  This file must be deleted before the "
    u"registry can restored.\n\nDelete file?\n";
inline constexpr char16_t kTextRegistryRestoreNotRenamed[] =
    u"Can't rename the registry restore file on %1!s!.  The registry restore will fail because "
    u"this file can't be renamed.\n\nReason (%2!d!): %3!s!";
inline constexpr char16_t kTextOldRegistryRestoreNotDeleted[] =
    u"An old registry restore file couldn't be deleted.  The registry restore may fail because "
    u"this file couldn't be deleted.\n\nReason (%2!d!): %3!s!";
inline constexpr char16_t kTextVerified[] = u"Verified file.\n";
// Insert 1, an integer, is how many tries were made.
inline constexpr char16_t kTextVerifyRetriesExhausted[] =
    u"After %1!d! tries, the file could not be copied and verified.\n";
inline constexpr char16_t kTextRecopying[] = u"Recopying file...\n";
// Insert 1 is the drive; insert 2 is the name of the file system type, in parentheses.
inline constexpr char16_t kTextUnknownFileSystem[] =
    u"The drive %1!s! is using a file system type that Brevanolith doesn't recognize "
    u"(%2!s!).\n\nAll files will be copied O.K., but during an incremental backup, Brevanolith may "
    u"recopy some extra files due to file time stamp mismatches.\n\nContact Quenmark and the file "
    u"system type will be added to the next release of Brevanolith.";
// Insert 1 is the chosen answer, quoted.
inline constexpr char16_t kTextUserAnswer[] = u"The user responded with '%1!s!'.\n";
inline constexpr char16_t kTextNoFilesToCopy[] = u"No files to copy.\n";
inline constexpr char16_t kTextFileNameTooLong[] =
    u"File skipped because the target name would be very long.\n";
inline constexpr char16_t kTextDirectoryNameTooLong[] =
    u"Directory skipped because the target name would be very long.\n";
inline constexpr char16_t kTextNoTimeStamps[] =
    u"Warning: The BeeWeeb online file system does not keep track of file time stamps.\n\nUse the "
    u"'Incremental Backup Using Archive Bit' option when doing incremental backups.\n";
// Four inserts in order: the quiet point in seconds, its timeout in minutes, the cache size in MB,
// and where the cache file is placed.
inline constexpr char16_t kTextOpenFileCopyStarting[] =
    u"Starting open file copy with a %1!d! second quiet point, %2!d! minute quiet point timeout, a "
    u"%3!d! MB cache file, and cache file location: %4!s!.\n";
// Here insert 1 is !s!, a string, where most failure texts take the error number as !d!;
// kTextSourceSecurityNotRead and kTextTargetSecurityNotWritten do the same.
inline constexpr char16_t kTextTargetEndNotSet[] =
    u"Couldn't set the end of file position on the target file (%1!s!): %2!s!.\n\n The target file "
    u"seems to be locked by another program.\n Could be anti-virus software?";
inline constexpr char16_t kTextInUseLogSkipped[] = u"Skipped the copy of the in-use log file.\n";
inline constexpr char16_t kTextSourceSecurityNotRead[] =
    u"Couldn't read the source file's security settings (%1!s!): %2!s!";
inline constexpr char16_t kTextTargetSecurityNotWritten[] =
    u"Couldn't write the destination file's security settings (%1!s!): %2!s!";
// Insert 3, the log's name, follows the error on its own line.
inline constexpr char16_t kTextNoLogFileOpened[] =
    u"Can't open any log file (%1!d!): %2!s!\nLog name: %3!s!\n\nBrevanolith needs to be able to "
    u"open a log file, so this copy operation will quit.";
// Four inserts: the error number and its text, the name first tried, and the name actually opened.
inline constexpr char16_t kTextAlternateLogOpened[] =
    u"An alternate log file was opened because the original log file couldn't be opened (%1!d!): "
    u"%2!s!\nOriginal log file name: %3!s!\nLog file opened: %4!s!";
inline constexpr char16_t kTextTargetNotOpenedForEnd[] =
    u"Couldn't open the target file to set EOF (%1!d!):  %2!s!";
inline constexpr char16_t kTextTargetIncomplete[] =
    u"Couldn't write the target file completely; file sizes differ. (%1!d!):  %2!s!";
// The error number and its text close the explanation.
inline constexpr char16_t kTextEncryptionNotPermitted[] =
    u"The source indicates that the target directory should be encrypted.\n\nEncryption is not "
    u"permitted unless the target is written to a Windows NTFS volume that allows Windows EFS "
    u"encryption. (%1!d!): %2!s!";
inline constexpr char16_t kTextDecryptionNotPermitted[] =
    u"The source indicates that the target file should be decrypted.\n\nDecryption is not "
    u"permitted unless both source and target are\\Windows NTFS volumes and using Windows EFS "
    u"encryption. (%1!d!): %2!s!";
inline constexpr char16_t kTextEncryptedFileSkipped[] =
    u"Skipped copying encrypted file. Windows EFS encryption is not support on the target drive.\n";
inline constexpr char16_t kTextNoVersionInformation[] = u"< No version information >";
inline constexpr char16_t kTextFileNotFound[] = u"< File not found >";
inline constexpr char16_t kTextTargetFolderAccessDenied[] =
    u"Access denied while trying to create the target folder.";
// Repeats the access-denied sentence of kTextTargetFolderAccessDenied and adds the cause and what
// to do about it.
inline constexpr char16_t kTextTargetFolderIsAFile[] =
    u"Access denied while trying to create the target folder.\n\nA file with the same name already "
    u"exists.\n\nEither remove the file, change the file name or don't try to copy a folder to a "
    u"file name.";
inline constexpr char16_t kTextZeroByteFile[] =
    u"The source file has a file size of zero bytes.\n\nIf the Copy Option to 'Never Copy Zero "
    u"Byte Files' is selected, this file is not copied.\n";
inline constexpr char16_t kTextJunctionSkipped[] = u"Skipped Copying Junction Point File Link.";
// Insert 1 is the folder left out; kTextBackupInsideRestoreTarget and kTextMountPointSkipped take
// theirs the same way.
inline constexpr char16_t kTextTargetInsideSource[] =
    u"The target folder %1!s! is inside the source, so it is left out of the backup.";
inline constexpr char16_t kTextBackupInsideRestoreTarget[] =
    u"The backup folder %1!s! is inside the restore's target, so it is left out of the restore.";
inline constexpr char16_t kTextMountPointSkipped[] =
    u"The folder %1!s! is the mount point of another file system, so it is left out and its "
    u"backup is kept.";
// Insert 1 names the damaged store; insert 2 is the name it is kept under.
inline constexpr char16_t kTextSettingsStoreReplaced[] =
    u"The settings store %1!s! was damaged. It is kept as %2!s!, and a new store with the "
    u"default settings took its place.";
// Insert 1 is the reason, after the colon.
inline constexpr char16_t kTextStoppedBecause[] = u"The run was stopped: %1!s!";
// Insert 1 is the share; insert 2, a string, follows the explanation.
inline constexpr char16_t kTextShareMountFolderUnusable[] =
    u"The share %1!s! cannot be connected: there is no private folder to mount it in. %2!s!";
inline constexpr char16_t kTextNothingSelectedForRestore[] =
    u"Nothing is selected for restore in this profile.";

// A target the user wanted to be asked about, kept because nobody could answer.
inline constexpr char16_t kTextUnansweredTargetKept[] =
    u"Nobody answered the question, so the target file was kept and the source file was not "
    u"copied.\n";
// A source entry that is no file and cannot be made again on the target.
inline constexpr char16_t kTextSpecialFileSkipped[] =
    u"Skipped a socket, named pipe or device that cannot be copied to the target (%1!d!): "
    u"%2!s!";
// Security brought up to date without copying the data again; the insert
// says why.
inline constexpr char16_t kTextTargetSecurityUpdated[] =
    u"Updated the target file's security: %1!s!.";
// The file and folder forms of the same failure, each with the error number and its text.
inline constexpr char16_t kTextTargetSecurityNotUpdated[] =
    u"Couldn't update the target file's security (%1!d!):  %2!s!";
inline constexpr char16_t kTextFolderSecurityNotUpdated[] =
    u"Couldn't update the target folder's security (%1!d!):  %2!s!";
// No inserts; the parenthesis gives the two ways the source may have been replaced.
inline constexpr char16_t kTextSourceReplacedSinceScan[] =
    u"The source file was replaced since it was scanned (a link or another file stands in its "
    u"place now), so it is not copied in this run.";
// A read-only orphan the user wanted to be asked about, kept because nobody
// could answer.
inline constexpr char16_t kTextUnansweredReadOnlyOrphanKept[] =
    u"Nobody answered the question, so the read-only orphan target was not deleted.\n";

// The index of a backup's copies and its scrub.
inline constexpr char16_t kTextContentIndexUnusable[] =
    u"The content index %1!s! cannot be used (%2!d!): %3!s! The run goes on and keeps no hashes "
    u"of its copies.";
// Insert 1 names the index; the text says what the new start costs: files without a hash until
// they are copied or verified again.
inline constexpr char16_t kTextContentIndexRenewed[] =
    u"The content index %1!s! was damaged, so a new one was started. The files copied before "
    u"have no hash until they are copied again or the backup is verified.";
// Insert 2 comes before insert 1 here too, as in the other start texts.
inline constexpr char16_t kTextStartScrub[] =
    u"Start of Brevanolith %2!s! verification of the backup of the profile '%1!s!'.";
// Inserts 1 and 2 are the two hash values as strings: the one recorded when the file was copied
// and the one read now.
inline constexpr char16_t kTextScrubDamaged[] =
    u"The backup file is damaged: its contents changed while its size and time stayed as they "
    u"were copied (hash %1!s! when copied, %2!s! now).";
// The counterpart of kTextScrubDamaged: here the size or time changed, while there both stayed the
// same and only the contents differ.
inline constexpr char16_t kTextScrubChangedOutside[] =
    u"The backup file was changed outside the program: its size or time is not the one it was "
    u"copied with.";
inline constexpr char16_t kTextScrubMissing[] = u"The backup file is missing.";
inline constexpr char16_t kTextScrubHashRecorded[] =
    u"The backup file had no hash yet; its hash is recorded now.";
inline constexpr char16_t kTextScrubReadFailed[] = u"Couldn't read the backup file (%1!d!):  %2!s!";
// Ten string inserts, in text order, one figure or pair to each tab-indented line.
inline constexpr char16_t kTextScrubSummary[] =
    u"End of Brevanolith.\n\tElapsed time: %1!s!\n\tFiles read: %2!s! for %3!s! bytes.\n\tWhole "
    u"files: %4!s!.\n\tDamaged files: %5!s!.\n\tFiles changed outside the program: %6!s!.\n\t"
    u"Missing files: %7!s!.\n\tFiles whose hash was recorded now: %8!s!.\n\tFiles not read: "
    u"%9!s!.\n\tDamaged files marked for the next backup: %10!s!.";
// Insert 1, a string, is the count of damaged files found.
inline constexpr char16_t kTextScrubAskMark[] =
    u"Damaged backup files found: %1!s!. Mark them so that the next backup copies them again from "
    u"their sources?";
// Success in marking one damaged file; kTextScrubMarkFailed, its failure, carries the error number
// and its text.
inline constexpr char16_t kTextScrubMarked[] =
    u"Marked the damaged backup file: the next backup copies it again from its source.";
inline constexpr char16_t kTextScrubMarkFailed[] =
    u"Couldn't mark the damaged backup file (%1!d!):  %2!s!";
// No inserts; the text states that unread files are counted neither way.
inline constexpr char16_t kTextScrubStopped[] =
    u"The verification was stopped before it read every file: the files it did not read are "
    u"neither counted nor reported as missing.";
// Insert 1 names the index, as in kTextContentIndexRenewed, whose wording this extends for a
// verification run.
inline constexpr char16_t kTextScrubIndexDamaged[] =
    u"The content index %1!s! was damaged, so a new one was started: the backup's files could not "
    u"be checked against it, and their hashes are recorded anew.";
// The deletion budget: a run that would delete a large share of its target.
inline constexpr char16_t kTextDeletionBudgetQuestion[] =
    u"This run would delete %1!s! of the %2!s! files in the target (%3!d!%%), more than its "
    u"deletion budget of %4!d!%% allows. A source that vanished or came back empty looks like "
    u"this.\n\nDelete them?";
// %% prints one percent sign: with insert 3 = 40 and insert 4 = 25 the text reads "(40%), more
// than its deletion budget of 25% allows". The question before it uses the same four inserts.
inline constexpr char16_t kTextDeletionsHeldBack[] =
    u"Nothing was deleted: the run would have deleted %1!s! of the %2!s! files in the target "
    u"(%3!d!%%), more than its deletion budget of %4!d!%% allows, and nobody confirmed it. "
    u"Everything else was copied. To let the deletions go ahead, run it with someone to answer, "
    u"or with -delete-budget:off.";

// Earlier versions: the copies a run replaces or deletes, kept in the target's
// versions folder.
inline constexpr char16_t kTextVersionKeptOfReplaced[] =
    u"Kept the copy being replaced as an earlier version.";
inline constexpr char16_t kTextVersionKeptOfOrphan[] =
    u"Moved the orphan into the versions folder instead of deleting it.";
// When the move fails, the orphan stays where it is; the error number and its text explain why.
inline constexpr char16_t kTextVersionNotKeptOrphanStays[] =
    u"Couldn't move the orphan into the versions folder (%1!d!): %2!s! It was not deleted.";
// Here a failure does not stop the replacement, unlike the orphan case above, where the file
// stays.
inline constexpr char16_t kTextVersionNotKeptUpdated[] =
    u"Couldn't keep the copy being replaced as an earlier version (%1!d!): %2!s! It was replaced "
    u"all the same.";
// Insert 2 is a reason made from one of the two texts below: kTextVersionPastDays with 30 gives
// "Removed an earlier version kept at X: it is older than 30 days."
inline constexpr char16_t kTextVersionRemoved[] =
    u"Removed an earlier version kept at %1!s!: %2!s!.";
inline constexpr char16_t kTextVersionPastDays[] = u"it is older than %1!d! days";
// Insert 1 is the count of newer versions the file has.
inline constexpr char16_t kTextVersionPastCount[] = u"the file has %1!d! newer versions";
inline constexpr char16_t kTextVersionNotRemoved[] =
    u"Couldn't remove an earlier version (%1!d!): %2!s!";
// Three string inserts: versions kept, their bytes, and versions removed.
inline constexpr char16_t kTextVersionsSummary[] =
    u"Earlier versions: %1!s! kept by this run for %2!s! bytes, %3!s! removed.";
// Insert 1 is the moment restored, insert 2 the number of files restored, and insert 3 how many of
// them come from earlier versions.
inline constexpr char16_t kTextRestoringAsOf[] =
    u"Restoring the backup as it was at %1!s!: %2!s! files as they were then, %3!s! of them "
    u"earlier versions.";
// Insert 1 is the moment asked for, followed by the error number and its text.
inline constexpr char16_t kTextAsOfNotPrepared[] =
    u"Couldn't prepare the backup as it was at %1!s! (%2!d!): %3!s!";

} // namespace log_texts
