// What a backup run keeps in its target's index of copies
// (platform/content_index.h): the hash, size and time of every file it
// writes, and no entry for a file it deletes. Changes are committed a batch
// at a time, from the run's thread alone; a run killed between two commits
// loses at most the entries of one batch, whose files then have no hash
// until their next copy or a scrub.
//
// An index that cannot be used costs the run its hashes, never a file: the
// run says so once in its log and goes on without one.
#pragma once

#include "engine/file_copier_run.h"
#include "platform/content_index.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class bvxRunLog;

class bvxContentIndexRecorder {
public:
    // The index of the target folder, opened with the first change (the
    // folder may not exist before the run's first copy), created where there
    // is none and started anew where it is damaged.
    bvxContentIndexRecorder(std::u16string_view targetFolder, bvxRunLog& log);
    ~bvxContentIndexRecorder(); // commits what is pending
    bvxContentIndexRecorder(const bvxContentIndexRecorder&) = delete;
    bvxContentIndexRecorder& operator=(const bvxContentIndexRecorder&) = delete;

    // Paths are program paths inside the target folder; others are ignored.
    void Record(const bvxHashedCopy& copy);
    void Forget(std::u16string_view targetPath);
    void Commit();

    // The path below targetFolder as the index keeps it ("a/b.txt", the
    // host's bytes of each name); false for a path not below it.
    static bool RelativePath(std::u16string_view targetFolder, std::u16string_view path,
                             std::string& relative);

    // For tests only: called after each change is added to a batch, with
    // the changes the batch holds now, so that a test can end the process
    // in the middle of one.
    static inline void (*afterChange)(std::int64_t pendingInBatch) = nullptr;
    // A batch is committed once it holds this many changes, or once it is
    // this old.
    static inline std::int64_t batchChanges = 4096;
    static constexpr std::chrono::seconds kBatchAge{2};

private:
    // Whether the index can take a change, opened on the first.
    bool Usable();
    void AfterChange(platform::ErrorCode code);
    void GiveUp(platform::ErrorCode code);

    std::u16string targetFolder_;
    std::unique_ptr<platform::ContentIndex> index_;
    bool givenUp_ = false;
    bvxRunLog& log_;
    std::chrono::steady_clock::time_point batchStart_;
    std::string relative_; // kept for its memory
    platform::ContentIndex::Entry entry_;
};
