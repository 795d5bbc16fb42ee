// The engine's own texts: the phases of a run, the actions it names in its
// questions, and the parts of the texts it composes.
#pragma once

namespace engine_texts {

// Phases.
inline constexpr char16_t kTextPhaseInitializing[] = u"Initializing...";
inline constexpr char16_t kTextPhaseScanningSources[] = u"Scanning source directories...";
inline constexpr char16_t kTextPhaseScanningTarget[] = u"Scanning target directory...";
inline constexpr char16_t kTextPhaseComparing[] = u"Comparing directories...";
inline constexpr char16_t kTextPhaseDeleting[] = u"Deleting files...";
inline constexpr char16_t kTextPhaseCopying[] = u"Copying files...";
inline constexpr char16_t kTextPhaseStoppedByUser[] = u"Stopped by user request.";
inline constexpr char16_t kTextPhaseFinished[] = u"Finished";
inline constexpr char16_t kTextPhaseParsingParameters[] = u"Parsing parameters...";
inline constexpr char16_t kTextPhaseNotStarted[] =
    u"The Brevanolith engine hasn't been started yet.";
inline constexpr char16_t kTextPhaseReporting[] = u"Reporting on files...";
inline constexpr char16_t kTextPhaseCounting[] = u"Counting files...";
inline constexpr char16_t kTextPhaseUnrecoverableError[] =
    u"An unrecoverable error was encountered. ";
inline constexpr char16_t kTextPhaseCheckingSourceDrives[] =
    u"Checking source drives and network shares";
inline constexpr char16_t kTextPhaseCheckingTargetDrives[] = u"Checking target drives";
inline constexpr char16_t kTextPhaseCheckingNetwork[] = u"Checking network connections";
inline constexpr char16_t kTextPhaseVerifying[] = u"Verifying files...";
inline constexpr char16_t kTextPhaseDeletingTemporaryFiles[] = u"Deleting temporary files...";
inline constexpr char16_t kTextPhaseBackingUpRegistries[] =
    u"Backing up registries. Expect a 'System Pause' during this action...";
inline constexpr char16_t kTextPhaseRestoringRegistries[] = u"Restoring registries...";
inline constexpr char16_t kTextPhaseStartingOpenFileCopy[] = u"Starting Open File Copy...";
inline constexpr char16_t kTextPhaseWaitingForQuietPoint[] =
    u"Creating cache file... Waiting for an open file quiet point...";
inline constexpr char16_t kTextPhaseSettingSecurity[] = u"Setting security...";
inline constexpr char16_t kTextPhaseStopping[] = u"Stopping...";

// The current item of a failed run.
inline constexpr char16_t kTryCheckingLog[] = u"Try checking the log for more information.";
// The problem text of a report run without a file name.
inline constexpr char16_t kNoReportFileName[] = u"No report file name set for report";

// The lines of the list of attributes a target volume cannot keep.
inline constexpr char16_t kLostEncrypted[] = u"Encrypted files: Will be 'Skipped'\n";
inline constexpr char16_t kLostSparse[] = u"Sparse files\n";
inline constexpr char16_t kLostReparsePoints[] = u"Reparse points\n";
inline constexpr char16_t kLostCompression[] = u"Compression\n";
inline constexpr char16_t kLostVirtual[] = u"Virtual\n";
inline constexpr char16_t kLostOffline[] = u"Offline\n";
inline constexpr char16_t kLostNormal[] = u"Normal\n";
inline constexpr char16_t kLostDevice[] = u"Device\n";
inline constexpr char16_t kLostTemporary[] = u"Temporary\n";
inline constexpr char16_t kLostReadOnly[] = u"Read only\n";
inline constexpr char16_t kLostHidden[] = u"Hidden\n";
inline constexpr char16_t kLostSystem[] = u"System\n";

// The names of the rights a backup asks for.
inline constexpr char16_t kBackupRights[] = u"Backup Rights";
inline constexpr char16_t kFileSecurityRights[] = u"File Security Rights";
inline constexpr char16_t kFileOwnershipRights[] = u"File Ownership Rights";
inline constexpr char16_t kRestoreRights[] = u"Restore Rights";

} // namespace engine_texts
