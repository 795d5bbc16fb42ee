// The worker of a run's copy pass: creates target folders, copies new and
// changed files, refreshes attributes and verifies copies, over the walk of
// the source and target trees. The copying itself is bvxFileCopyRoutines'.
//
// What the copier reports goes through the run's log (bvxRunLog); a log that
// does not take the copier's events leaves the copier working with every
// question unasked (answer 0).
#pragma once

#include "engine/copy_ahead.h"
#include "engine/file_arbeiter.h"
#include "engine/file_copier_routines.h"
#include "engine/simple_file_list.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class bvxEngineCopierRun;

class bvxFileCopierStandard : public bvxFileArbeiter {
public:
    bvxFileCopierStandard(bvxBrevanolithEngineForWorker& run, std::u16string_view targetRoot);
    ~bvxFileCopierStandard() override;

    void NewFile(bvxDirectoryEntry& source) override;
    void UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void OrphanFile(bvxDirectoryEntry& target) override;
    void BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) override;
    void EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;
    void LeaveFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;

    // One file outside the walk (the run's own log): copied as new when the
    // target does not exist, else updated.
    void CopyFile(const bvxCopyEntry& source, const bvxCopyEntry& target,
                  const std::u16string& targetPath);

    void AfterWalk() override;

    // What the copier knows of a tree entry.
    static bvxCopyEntry Describe(const bvxDirectoryEntry& entry);

private:
    // Brings the run's settings in before an operation and its changes back after.
    class Operation;
    struct QuietCopier;

    // New files are copied ahead (copy_ahead.h) by this many threads at most
    // besides the run's own, which copies too once more than kWaitingJobs
    // wait; the walk goes on while fewer than kUnfinishedJobs are unfinished.
    static constexpr int kMaxWorkers = 3;
    static constexpr std::size_t kWaitingJobs = 32;
    static constexpr std::size_t kUnfinishedJobs = 256;

    // Finishes every file copied ahead: before anything else the walk does.
    void CatchUp();
    void FinishJob(bvxCopyJob& job);
    // The run's options as a job carries them (an option's bit is 1 << its value).
    std::uint32_t OptionBits() const;
    // Makes a new target folder while files copied ahead are still being
    // finished, where making it has nothing to say; false when it is to be
    // made the ordinary way after them.
    bool MakeFolderAhead(const bvxDirectoryEntry& source);
    // Whether an item's root is a plain file whose target the scan found as
    // a plain file below the backup's target folder, where nothing is to be
    // made or removed before the pair is compared.
    bool PlainFileOverPlainFile(const bvxCopyEntry& source, const bvxCopyEntry& target) const;
    // The folder's attributes and times, once everything is written into it.
    void FinishFolder(const bvxCopyEntry& source, const std::u16string& target, bool targetExisted);

    // Describe into an entry that is used again, so that its path keeps its
    // memory from one file to the next.
    static void DescribeInto(const bvxDirectoryEntry& entry, bvxCopyEntry& described);
    // Whether leaving the folder need not touch its target: it already has
    // the source's modification time and no read-only bit is to be set.
    bool TargetFolderUpToDate(const bvxCopyEntry& source, const std::u16string& target);

    std::u16string targetRoot;
    std::u16string mappedTarget;
    bvxCopyEntry describedSource;
    bvxCopyEntry describedTarget;
    bvxSimpleFileList createdRoots;
    std::unique_ptr<bvxEngineCopierRun> copierRun;
    std::unique_ptr<bvxFileCopyRoutines> routines;
    std::vector<std::unique_ptr<QuietCopier>> quietCopiers; // one per thread that copies ahead
    std::unique_ptr<bvxCopyAhead> ahead;
    bvxCopyAhead::Finish finishJob;
    bvxCopyJob folderAhead; // what MakeFolderAhead's quiet attempt runs under
    // Numbers the folders the walk is in, for the jobs (bvxCopyJob::folder).
    std::uint64_t walkFolder = 1;
};
