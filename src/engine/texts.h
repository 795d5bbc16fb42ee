// The engine's own texts: the phases of a run, the actions it names in its
// questions, and the parts of the texts it composes.
#pragma once

namespace engine_texts {

// Phases.
inline constexpr char16_t kText2400[] = u"Initializing...";
inline constexpr char16_t kText2401[] = u"Scanning source directories...";
inline constexpr char16_t kText2402[] = u"Scanning target directory...";
inline constexpr char16_t kText2403[] = u"Comparing directories...";
inline constexpr char16_t kText2404[] = u"Deleting files...";
inline constexpr char16_t kText2405[] = u"Copying files...";
inline constexpr char16_t kText2406[] = u"Stopped by user request.";
inline constexpr char16_t kText2407[] = u"Finished";
inline constexpr char16_t kText2409[] = u"Parsing parameters...";
inline constexpr char16_t kText2411[] = u"The Brevanolith engine hasn't been started yet.";
inline constexpr char16_t kText2412[] = u"Reporting on files...";
inline constexpr char16_t kText2413[] = u"Counting files...";
inline constexpr char16_t kText2414[] = u"An unrecoverable error was encountered. ";
inline constexpr char16_t kText2417[] = u"Checking source drives and network shares";
inline constexpr char16_t kText2418[] = u"Checking target drives";
inline constexpr char16_t kText2419[] = u"Checking network connections";
inline constexpr char16_t kText2421[] = u"Verifying files...";
inline constexpr char16_t kText2426[] = u"Deleting temporary files...";
inline constexpr char16_t kText2427[] =
    u"Backing up registries. Expect a 'System Pause' during this action...";
inline constexpr char16_t kText2428[] = u"Restoring registries...";
inline constexpr char16_t kText2429[] = u"Starting Open File Copy...";
inline constexpr char16_t kText2430[] =
    u"Creating cache file... Waiting for an open file quiet point...";
inline constexpr char16_t kText2431[] = u"Setting security...";
inline constexpr char16_t kText2432[] = u"Stopping...";

// An orphan file that could not be deleted.
inline constexpr char16_t kText2235[] = u"Couldn't delete the orphan target file (%1!d!):  %2!s!";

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

// A read-only orphan the user wanted to be asked about, kept because nobody
// could answer.
inline constexpr char16_t kText2852[] =
    u"Nobody answered the question, so the read-only orphan target was not deleted.\n";

} // namespace engine_texts
