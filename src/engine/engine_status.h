// What a run is doing and how far it got: the record that the run's worker
// writes and its caller copies, always under the engine's status lock.
#pragma once

#include "engine/elapsed_timer.h"

#include <cstdint>
#include <string>
#include <utility>

// The phases of a run, in the order a run passes them.
enum class bvxEnginePhase : std::int32_t {
    NotStarted = 0,
    Initializing = 1,
    ParsingParameters = 2,
    CheckingSources = 3,
    CheckingTargets = 4,
    SettingSecurity = 5,
    ScanningSources = 6,
    ScanningTarget = 7,
    BackingUpRegistries = 8,
    RestoringRegistries = 9,
    Comparing = 10,
    Counting = 11,
    Reporting = 12,
    Deleting = 13,
    Copying = 14,
    Verifying = 15,
    DeletingTemporaryFiles = 16,
    Finished = 17,
    Stopping = 18,
    Stopped = 19,
    Failed = 20,
    StartingOpenFileCopy = 21,
    WaitingForQuietPoint = 22,
};

// The text of a phase; empty for a number that is no phase.
const char16_t* EnginePhaseText(std::int32_t phase);

class bvxEngineStatus;
// The end of a scrub's log and of its terminal output: the elapsed time,
// what it read and what it found.
std::u16string ScrubSummaryText(const bvxEngineStatus& status);

// One counter pair: files and their bytes.
struct bvxEngineCounter {
    std::int64_t files = 0;
    std::int64_t bytes = 0;

    void Add(std::int64_t addFiles, std::int64_t addBytes) {
        files += addFiles;
        bytes += addBytes;
    }
    bool operator==(const bvxEngineCounter&) const = default;
};

// Counts gathered before they go to the status in one step: the most frequent
// ones (matching files, the bulk of most runs) would otherwise take the
// status lock for every file.
class bvxCounterBatch {
public:
    // True when the batch is full and is to be taken.
    bool Add(std::int64_t files, std::int64_t bytes) {
        pending_.Add(files, bytes);
        return pending_.files >= kSize;
    }
    bool Empty() const { return pending_ == bvxEngineCounter{}; }
    // What was gathered; the batch is left empty.
    bvxEngineCounter Take() { return std::exchange(pending_, {}); }

private:
    static constexpr std::int64_t kSize = 256;
    bvxEngineCounter pending_;
};

// What a scrub found (scrub.h), by file.
struct bvxScrubFindings {
    std::int64_t whole = 0;
    std::int64_t damaged = 0;        // contents changed, size and time as copied
    std::int64_t changedOutside = 0; // size or time not as copied
    std::int64_t missing = 0;
    std::int64_t hashRecorded = 0; // had no hash until now
    std::int64_t notRead = 0;
    std::int64_t marked = 0;   // damaged, marked for the next backup
    bool indexRenewed = false; // the index was damaged: nothing could be checked

    // Whether the backup is not as the program wrote it.
    bool FoundProblems() const { return damaged + changedOutside + missing > 0 || indexRenewed; }
};

class bvxEngineStatus {
public:
    bvxEngineStatus() = default;
    bvxEngineStatus(const bvxEngineStatus&) = default;
    bvxEngineStatus& operator=(const bvxEngineStatus&) = default;

    // Sets the phase and loads its text.
    void SetPhase(std::int32_t newPhase);

    std::int32_t phase = 0;
    std::u16string phaseText = EnginePhaseText(0);
    std::u16string errorText;
    std::u16string currentItem;

    // The fifteen counter pairs, in the order they are stored.
    bvxEngineCounter sourceFound;        // source scan: files found
    bvxEngineCounter targetFound;        // target scan: files found
    bvxEngineCounter matchingTotal;      // counting: pairs that match
    bvxEngineCounter orphanTotal;        // counting: target files without source
    bvxEngineCounter newTotal;           // counting: source files without target
    bvxEngineCounter updatedTotal;       // counting: pairs to update, source sizes
    bvxEngineCounter updatedTargetTotal; // counting: pairs to update, target sizes
    bvxEngineCounter matchingDone;       // copier: matching pairs passed
    bvxEngineCounter deleted;            // deleter: orphans deleted
    bvxEngineCounter newCopied;          // copier: new files copied
    bvxEngineCounter updatedCopied;      // copier: files updated
    bvxEngineCounter matchingSkipped;    // the log file's own copy
    bvxEngineCounter orphanSkipped;      // orphans not deleted
    bvxEngineCounter newSkipped;         // new files not copied
    bvxEngineCounter updatedSkipped;     // updates not done

    // A scrub's files to read and read, and what it found.
    bool scrub = false;
    bvxEngineCounter verifyTotal;
    bvxEngineCounter verified;
    bvxScrubFindings findings;

    bvxElapsedTimer runTimer;
    bvxElapsedTimer copyTimer; // paused while a question waits
    std::int32_t exitCode = 0;
};
