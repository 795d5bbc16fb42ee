// The copy routines of a run: one file copied with its data, times,
// attributes, security, compression and holes; a copy verified; a target
// folder made after its source; and the copier's decisions for new, updated,
// matching and orphan files. They work on plain descriptions of the entries,
// so that the copier's tree walk and the in-use log copy share them.
//
// A copy never damages a good target: a file that already exists is written
// under a temporary name beside it and renamed over it only when complete,
// and a new file whose copy fails is removed. Times are set after the data,
// so a copy cut short (a killed run) always compares as different and is
// copied again.
#pragma once

#include "engine/file_copier_run.h"
#include "engine/file_security.h"
#include "platform/copy.h"
#include "platform/file.h"
#include "platform/format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct bvxLogEvent;

// What the copier knows of one side of a pair.
struct bvxCopyEntry {
    bool exists = false;  // the cursor designates an entry
    bool special = false; // a drive root, server or share rather than a folder
    std::u16string path;
    std::uint32_t attributes = 0xFFFFFFFF;
    std::int64_t size = 0;
    platform::FileTime time = 0;
    std::uint16_t flags = 0; // the tree's entry flags (4, 0x80)
    int fileSystemType = 0;
    // Which file the scan saw there (0: unknown), so that the copy reads
    // that file and no other put in its place since.
    std::uint64_t volumeSerial = 0;
    std::uint64_t fileIndex = 0;

    bool AttributesValid() const { return exists && attributes != 0xFFFFFFFF; }
    bool IsFolder() const { return AttributesValid() && (attributes & 0x10) != 0; }
};

class bvxFileCopyRoutines {
public:
    explicit bvxFileCopyRoutines(bvxCopierRun& copierRun) : run(copierRun) {}
    bvxFileCopyRoutines(const bvxFileCopyRoutines&) = delete;
    bvxFileCopyRoutines& operator=(const bvxFileCopyRoutines&) = delete;

    // The copier's operations on one pair; target paths come mapped.
    void CopyNewFile(const bvxCopyEntry& source, const std::u16string& mappedTarget);
    void UpdateFile(const bvxCopyEntry& source, const bvxCopyEntry& target);
    void MatchingFile(const bvxCopyEntry& source, const bvxCopyEntry& target);
    void OrphanFile(const bvxCopyEntry& target);
    // The target folder of a folder found only in the source.
    void SourceOnlyFolder(const bvxCopyEntry& source, const std::u16string& mappedTarget);
    // After a folder's contents: read-only and the folder's own times.
    void LeaveFolder(const bvxCopyEntry& source, const std::u16string& mappedTarget);
    // After a folder's contents too: the source folder's owner, group,
    // permissions and access lists onto a target folder that differs, where
    // the run carries security.
    void CarryFolderSecurity(const bvxCopyEntry& source, const std::u16string& mappedTarget);

    // 0 or a Windows error code (206 for a skipped long name).
    platform::ErrorCode CopyOneFile(const std::u16string& targetPath, int targetType,
                                    const bvxCopyEntry& source, int sourceType,
                                    bvxCopyCounter countCopied, bvxCopyCounter countSkipped);
    // 0 when verified, otherwise an answer.
    std::uint32_t VerifyCopy(const std::u16string& targetPath, int targetType,
                             const bvxCopyEntry& source, int sourceType, bool retryAllowed);
    enum class FolderMode { Create, Refresh };
    // existing: the target's attributes, or 0xFFFFFFFF when it does not exist.
    platform::ErrorCode MakeTargetFolder(const std::u16string& path, std::uint32_t existing,
                                         int targetType, const bvxCopyEntry& source,
                                         FolderMode mode);
    platform::ErrorCode SetTargetAttributes(std::u16string_view path, std::uint32_t attributes);
    static bool IsInOfflineCache(std::u16string_view path);

    // The name a copy over an existing file is written under until complete:
    // the target's name with a random part, created only where nothing is.
    static std::u16string PartialName(std::u16string_view targetPath, std::uint32_t randomPart);
    static bool IsPartialName(std::u16string_view path);
    // What a killed run left: a partial name that carries the program's mark
    // too. A user's file of a like name never is one.
    static bool IsLeftover(std::u16string_view path);

    // For tests only: called after each part of a file's data is written, so
    // that a test can act while a copy is under way.
    static inline void (*whileCopyingData)(bvxCopierRun& run) = nullptr;
    // For tests only: gives the random parts of partial names, so that a test
    // can put a file of the user's where the next partial name falls.
    static inline std::uint32_t (*partialRandomPart)() = nullptr;
    // For tests only: called once the partial file of an update is made.
    static inline void (*afterPartialMade)() = nullptr;

    // The measured target type, refreshed as a run's walk does it.
    int TargetTypeFor(std::u16string_view path, bool reset);

    // A new file's copy made by another thread (see copy_ahead.h): the
    // volume types it is made with, whether it can be made there at all (no
    // question to ask while nothing goes wrong), and the steps on this
    // thread once it is made.
    void NewFileTypes(const bvxCopyEntry& source, const std::u16string& mappedTarget,
                      int& targetType, int& sourceType);
    bool CopiesQuietly(const bvxCopyEntry& source, const std::u16string& mappedTarget) const;
    void NewFileCopiedElsewhere(const bvxCopyEntry& source, const std::u16string& mappedTarget,
                                int targetType);

private:
    struct FileCopy;
    // The steps of VerifyCopy (file_copier_verify.cpp).
    class Verification;

    // The files an event is about, by name ({.sourcePath = ..., .targetPath =
    // ...}); empty paths and zero times are none.
    struct EventFiles {
        std::u16string_view sourcePath = {};
        platform::FileTime sourceTime = 0;
        std::u16string_view targetPath = {};
        platform::FileTime targetTime = 0;
    };
    // A pair's paths with their times.
    static EventFiles PairFiles(const bvxCopyEntry& source, const bvxCopyEntry& target) {
        return {.sourcePath = source.path,
                .sourceTime = source.time,
                .targetPath = target.path,
                .targetTime = target.time};
    }
    // An event of the log's catalogue (log_events.h), which gives its number,
    // level, type, whether it is kept without "LogAllMessages" and, unless
    // they are the caller's, its buttons. Each returns the answer, 0 when
    // nothing was asked.
    std::uint32_t Event(const bvxLogEvent& event, const EventFiles& files,
                        std::uint32_t buttons = 0);
    std::uint32_t Event(const bvxLogEvent& event, platform::FormatArgs inserts,
                        const EventFiles& files, std::uint32_t buttons = 0);
    // An event about a Windows error, whose code and text are its inserts; a
    // fatal error leaves Cancel Copy as the only button.
    std::uint32_t ErrorEvent(const bvxLogEvent& event, platform::ErrorCode code,
                             const EventFiles& files, std::uint32_t buttons);
    // The event as the run takes it, with its text already formatted.
    std::uint32_t Report(const bvxLogEvent& event, std::u16string message, const EventFiles& files,
                         std::uint32_t buttons, platform::ErrorCode code = 0);
    std::uint32_t Adjusted(std::uint32_t attributes) const;
    // Compression is neither set nor cleared on a volume that has none.
    void DropCompressionFor(int targetType);
    // The steps of CopyOneFile in their order; each returns false when it
    // ended the copy (FileCopy says how).
    bool OpenSource(FileCopy& copy);
    // One try of OpenSource: 0 once the source is open and its first block
    // read, or once the try ended the copy (copy says how); otherwise the
    // failure, and failedStep the event that asks about it.
    platform::ErrorCode TryOpenSource(FileCopy& copy, const bvxLogEvent*& failedStep);
    bool IsScannedFile(const FileCopy& copy);
    bool ReadSourceSecurity(FileCopy& copy);
    bool OpenTarget(FileCopy& copy);
    platform::ErrorCode OpenPartialTarget(FileCopy& copy, std::uint32_t finalPermissions);
    bool CompressTarget(FileCopy& copy);
    bool MarkSparse(FileCopy& copy);
    bool CopyData(FileCopy& copy, platform::ErrorCode& code);
    // The copy's contents hashed by reading the target, where the kernel
    // wrote them without the program seeing them (a reflink).
    bool HashWrittenData(FileCopy& copy, platform::ErrorCode& code);
    bool CompleteTarget(FileCopy& copy);
    bool GiveFinalAttributes(FileCopy& copy);
    bool ResetSourceArchiveBit(FileCopy& copy);
    // A copy given up: what it wrote goes, its bytes are taken back and the
    // file counts as skipped.
    platform::ErrorCode SkipCopy(FileCopy& copy, platform::ErrorCode code);
    platform::ErrorCode CopyLink(FileCopy& copy);
    platform::ErrorCode CopySpecial(FileCopy& copy);
    std::uint32_t ParentAttributes(std::u16string_view path);
    // What the copy of a file lacks of its source's security, where the run
    // carries security; and bringing it up to date.
    bvxSecurityDifference CarriedSecurityDifference(const bvxCopyEntry& source,
                                                    const bvxCopyEntry& target,
                                                    std::uint32_t adjusted);
    platform::ErrorCode UpdateSecurity(const bvxCopyEntry& source, const bvxCopyEntry& target,
                                       std::uint32_t adjusted);
    // Asks the overwrite warning text and whether the answer lets the copy
    // go ahead; when not, the target is kept and counted as skipped.
    enum class FileTimes { Shown, Left };
    bool OverwriteAnswered(const bvxLogEvent& question, FileTimes times, const bvxCopyEntry& source,
                           const bvxCopyEntry& target);
    // The steps of MakeTargetFolder after the checks.
    platform::ErrorCode CreateFolderLike(const std::u16string& path, const bvxCopyEntry& source,
                                         bool hasTemplate, bool& finished);
    platform::ErrorCode GiveFolderTimes(const std::u16string& path, const bvxCopyEntry& source);
    void SetFolderCompression(const std::u16string& path, std::uint32_t wanted,
                              const bvxCopyEntry& source);
    // The steps of UpdateFile.
    bool OverwritesNewer(const bvxCopyEntry& source, const bvxCopyEntry& target);
    void UpdateWithoutData(const bvxCopyEntry& source, const bvxCopyEntry& target,
                           std::uint32_t adjusted, int sourceType, int targetType);
    void UpdateByCopy(const bvxCopyEntry& source, const bvxCopyEntry& target, int sourceType,
                      int targetType);
    bool VerifyAgain(const std::u16string& targetPath, int targetType, const bvxCopyEntry& source,
                     int sourceType, int attempt, bvxCopyCounter countCopied);

    bvxCopierRun& run;
    // The size of the copy an update replaces, while it is copied (-1:
    // unknown, looked at when a version of it is kept).
    std::int64_t replacedSize_ = -1;
    bvxFileSecurity security;
    std::unique_ptr<platform::ContentHasher> hasher; // made by the first copy that hashes
    std::u16string cachedParent;
    std::uint32_t cachedParentAttributes = 0;
};
