// What the file copier needs of the run it works for: the log through which
// it reports and asks, the options it reads, the counters it moves, and the
// run-wide copy settings it reads and (for the compression masks and the
// cached target type) changes. The engine's run hands an implementation to
// the copier; tests give one of their own.
#pragma once

#include "engine/disk_buffer.h"
#include "log/log_values.h"
#include "platform/clock.h"
#include "platform/content_hash.h"
#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>

class bvxVersionKeeper;

// The run's counter operations that the copier moves.
enum class bvxCopyCounter { NewCopied, NewSkipped, UpdatedCopied, UpdatedSkipped, MatchingDone };

// The copy options the copier reads; the read-only pair comes from the
// backup direction's options in both directions.
enum class bvxCopierOption {
    Verify,
    NeverCopyZeroByteFiles,
    ResetArchiveBit,
    RecopyAll,
    CopyOnlyArchiveBitFiles,
    NeverOverwriteNewer,
    WarnBeforeOverwriteNewer,
    BackupNeverOverwriteReadOnly,
    BackupWarnBeforeOverwriteReadOnly,
    DeleteDestination,
};

// One event as the copier hands it to the log: the number of its event in
// the log's catalogue (log_events.h), its text formatted, where it goes, and
// the paths and times it carries (empty paths and zero times are none).
struct bvxCopierEvent {
    int number = 0;
    std::u16string message;
    int level = kLevelInformation;
    int type = kTypeInformation;
    bool always = true;
    std::uint32_t buttons = 0;
    std::u16string_view sourcePath;
    platform::FileTime sourceTime = 0;
    std::u16string_view targetPath;
    platform::FileTime targetTime = 0;
    // The Windows error the event is about, for the log's own formatting of
    // the warnings it may stop asking about (0 when none).
    platform::ErrorCode code = 0;
};

// Run-wide settings of the copy, prepared by the run and the walk.
struct bvxCopierSettings {
    std::uint32_t setMask = 0;
    std::uint32_t clearMask = 0;
    std::uint32_t neverCopyMask = 0;
    std::uint32_t notAppliedMask = 0;
    bool skipLongNames = false;
    bool plainTargetCreation = true;
    bool bufferedTargetWrites = true;
    std::uint32_t missingVolumeFeatures = 0; // 0x40 sparse, 0x80 reparse points
    int cachedTargetType = 0;
    bool restoreCopy = false; // a restore run that copies
    // Each copy's contents are hashed as they pass (RecordHashedCopy).
    bool hashContents = false;
};

// A complete copy whose contents were hashed on their way: where it is, its
// size and modification time as the target's volume keeps them, and the hash.
struct bvxHashedCopy {
    std::u16string_view targetPath;
    std::int64_t size = 0;
    platform::FileTime time = 0;
    platform::ContentHash hash;
};

class bvxCopierRun {
public:
    virtual ~bvxCopierRun() = default;

    // Logs the event and, where the log's rules say so, asks it; returns the
    // answer, 0 when nothing was asked. The questions with a policy
    // (overwriting a newer or a read-only target) and the attribute warnings
    // with suppression flags go through the log's own operations for them.
    virtual std::uint32_t Report(const bvxCopierEvent& event) = 0;
    // Whether the log keeps events that are not always kept (the routine
    // ones); when not, they are not built.
    virtual bool KeepsRoutineEvents() const = 0;
    // Returns the previous override.
    virtual int SetAskOverride(int mode) = 0;
    virtual void SetAskModeIgnoreAll() = 0;

    virtual bool Option(bvxCopierOption option) const = 0;
    virtual bvxCopierSettings& Settings() = 0;
    virtual bvxDiskBuffer& DiskBuffer() = 0;

    virtual void Count(bvxCopyCounter counter, std::int64_t files, std::int64_t bytes) = 0;
    virtual bool IsStopping() const = 0;
    virtual void Finish(platform::ErrorCode code) = 0;
    virtual bool IsFatalError(platform::ErrorCode code) const = 0;
    virtual int Phase() const = 0;
    virtual void SetPhase(int phase) = 0;

    // The file-system type of the volume that holds path (1 to 79, 0 unknown).
    virtual int FileSystemTypeOf(std::u16string_view path) = 0;
    // Whether a type keeps what NTFS keeps beside the data (compression,
    // encryption, security).
    virtual bool IsNtfsType(int type) const = 0;
    // Below 0 when first is older, 0 when equal for the two file systems.
    virtual int CompareFileTimes(platform::FileTime first, int firstType, platform::FileTime second,
                                 int secondType) const = 0;
    // A copy made complete while its contents were hashed
    // (bvxCopierSettings::hashContents).
    virtual void RecordHashedCopy(const bvxHashedCopy& /*copy*/) {}
    // Where the copies the run replaces are kept; none when it keeps no
    // versions.
    virtual bvxVersionKeeper* Versions() { return nullptr; }
};
