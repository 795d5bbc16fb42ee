#include "engine/file_copier_standard.h"

#include "engine/content_index_recorder.h"
#include "engine/engine.h"
#include "engine/engine_run.h"
#include "engine/file_copier_detail.h"
#include "engine/run_log.h"
#include "fs/file_system_types.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <array>
#include <thread>

namespace {

constexpr std::uint16_t kSpecialFlags = bvxEntryFlag::Virtual | bvxEntryFlag::Computer |
                                        bvxEntryFlag::Share | bvxEntryFlag::MyComputer |
                                        bvxEntryFlag::Drive | bvxEntryFlag::NetworkGroup;

bool IsJunctionLike(std::uint32_t attributes) {
    constexpr std::uint32_t bits =
        platform::kAttrHidden | platform::kAttrSystem | platform::kAttrReparsePoint;
    return attributes != platform::kInvalidAttributes && (attributes & bits) == bits;
}

// "\\server" or "\\server\share", with nothing below.
bool IsUncServerOrShare(std::u16string_view path) {
    if (!path.starts_with(u"\\\\") || path.starts_with(u"\\\\?\\")) {
        return false;
    }
    std::size_t separators = 0;
    for (std::size_t i = 2; i < path.size(); ++i) {
        if (path[i] == u'\\' && i + 1 < path.size()) {
            ++separators;
        }
    }
    return separators <= 1;
}

bool IsDriveRoot(std::u16string_view path) {
    return path.size() <= 3 && path.size() >= 2 && path[1] == u':';
}

} // namespace

// The run as the copy routines see it.
class bvxEngineCopierRun : public bvxCopierRun {
public:
    explicit bvxEngineCopierRun(bvxBrevanolithEngineForWorker& engineRun)
        : run(engineRun), log(engineRun.Log()) {}

    std::uint32_t Report(const bvxCopierEvent& event) override {
        return log.ReportCopierEvent(event);
    }
    bool KeepsRoutineEvents() const override { return log.KeepsRoutineEvents(); }
    int SetAskOverride(int mode) override { return log.SetCopierAskOverride(mode); }
    void SetAskModeIgnoreAll() override { run.ActiveOptions().Ignore = bvxCopyOptions::IgnoreAll; }

    bool Option(bvxCopierOption option) const override {
        const bvxCopyOptions& options = run.ActiveOptions();
        const bvxCopyOptions& backup = run.Profile().backupOptions;
        switch (option) {
        case bvxCopierOption::Verify:
            return options.Verify;
        case bvxCopierOption::NeverCopyZeroByteFiles:
            return options.NeverCopyZeroByteFiles;
        case bvxCopierOption::ResetArchiveBit:
            return options.ResetArchiveBit;
        case bvxCopierOption::RecopyAll:
            return options.RecopyAll;
        case bvxCopierOption::CopyOnlyArchiveBitFiles:
            return options.CopyOnlyArchiveBitFiles;
        case bvxCopierOption::NeverOverwriteNewer:
            return options.NeverOverwriteNewer;
        case bvxCopierOption::WarnBeforeOverwriteNewer:
            return options.WarnBeforeOverwriteNewer;
        case bvxCopierOption::BackupNeverOverwriteReadOnly:
            return backup.NeverOverwriteReadOnly;
        case bvxCopierOption::BackupWarnBeforeOverwriteReadOnly:
            return backup.WarnBeforeOverwriteReadOnly;
        case bvxCopierOption::DeleteDestination:
            return (options.DeleteDestination & bvxCopyOptions::DeleteOn) != 0;
        }
        return false;
    }
    bvxCopierSettings& Settings() override { return settings; }
    bvxDiskBuffer& DiskBuffer() override { return buffer; }

    void Count(bvxCopyCounter counter, std::int64_t files, std::int64_t bytes) override {
        switch (counter) {
        case bvxCopyCounter::MatchingDone:
            // The most frequent count by far.
            if (pendingMatching.Add(files, bytes)) {
                FlushCounts();
            }
            break;
        case bvxCopyCounter::NewCopied:
            run.AddNewCopied(files, bytes);
            break;
        case bvxCopyCounter::NewSkipped:
            run.AddNewSkipped(files, bytes);
            break;
        case bvxCopyCounter::UpdatedCopied:
            run.AddUpdatedCopied(files, bytes);
            break;
        case bvxCopyCounter::UpdatedSkipped:
            run.AddUpdatedSkipped(files, bytes);
            break;
        }
    }
    void FlushCounts() {
        if (!pendingMatching.Empty()) {
            const bvxEngineCounter counted = pendingMatching.Take();
            run.AddMatchingDone(counted.files, counted.bytes);
        }
    }
    bool IsStopping() const override { return run.IsStopping(); }
    void Finish(platform::ErrorCode code) override { run.Finish(static_cast<std::int32_t>(code)); }
    bool IsFatalError(platform::ErrorCode code) const override {
        return bvxBrevanolithEngineForWorker::IsFatalError(code);
    }
    int Phase() const override { return run.Phase(); }
    void SetPhase(int phase) override { run.SetPhase(static_cast<bvxEnginePhase>(phase)); }

    int FileSystemTypeOf(std::u16string_view path) override {
        // Files of one folder come one after the other: one measurement
        // serves them all. A restore asks for its source folder and its
        // target folder in turn, so both are kept; measuring a target that
        // does not exist yet looks through its folder, which must not happen
        // for every new file.
        const std::u16string_view folder = path.substr(0, path.find_last_of(u'\\'));
        for (std::size_t i = 0; i < measured.size(); ++i) {
            if (!measured[i].folder.empty() && measured[i].folder == folder) {
                std::rotate(measured.begin(), measured.begin() + i, measured.begin() + i + 1);
                return measured.front().type;
            }
        }
        platform::ErrorCode ignored = 0;
        std::rotate(measured.begin(), measured.end() - 1, measured.end());
        measured.front().type = run.Utilities().GetFileSystemType(path, ignored);
        measured.front().folder = std::u16string(folder);
        return measured.front().type;
    }
    bool IsNtfsType(int type) const override {
        return type == kFsTypeNtfs || IsNonWindowsNtfsType(type);
    }
    int CompareFileTimes(platform::FileTime first, int firstType, platform::FileTime second,
                         int secondType) const override {
        return ::CompareFileTimes(first, firstType, second, secondType);
    }
    void RecordHashedCopy(const bvxHashedCopy& copy) override {
        if (run.contentIndex != nullptr) {
            run.contentIndex->Record(copy);
        }
    }
    bvxVersionKeeper* Versions() override { return run.versions; }

    // The run's copy settings, read before each operation and what the
    // copier changed written back after it.
    void Pull() {
        settings.setMask = run.setMask;
        settings.clearMask = run.clearMask;
        settings.neverCopyMask = run.neverCopyMask;
        settings.notAppliedMask = run.notAppliedMask;
        settings.skipLongNames = run.skipLongNames;
        settings.plainTargetCreation = run.plainTargetCreation != 0;
        settings.bufferedTargetWrites = run.bufferedTargetWrites != 0;
        settings.missingVolumeFeatures = run.missingVolumeFeatures;
        settings.cachedTargetType = run.targetFileSystemType;
        const bvxBackupProfile& profile = run.Profile();
        settings.restoreCopy =
            profile.restoreDirection && profile.runMode == bvxBackupProfile::RunCopy;
        settings.hashContents = run.contentIndex != nullptr;
    }
    void Push() {
        run.setMask = settings.setMask;
        run.clearMask = settings.clearMask;
        run.targetFileSystemType = settings.cachedTargetType;
    }

private:
    bvxBrevanolithEngineForWorker& run;
    bvxRunLog& log;
    bvxCounterBatch pendingMatching;
    bvxCopierSettings settings;
    bvxDiskBuffer buffer;
    struct MeasuredFolder {
        std::u16string folder;
        int type = 0;
    };
    std::array<MeasuredFolder, 2> measured; // the most recent first
};

// The run as a copy made on another thread sees it (copy_ahead.h): the
// job's settings and options, the run's stop and byte counts, and no log.
// Anything the copy would report or ask makes it give the file back.
class bvxQuietCopierRun : public bvxCopierRun {
public:
    bvxQuietCopierRun(bvxBrevanolithEngineForWorker& engineRun, const bvxCopierRun& copierRun)
        : run(engineRun), pure(copierRun) {}

    void Begin(bvxCopyJob& next) {
        job = &next;
        spoke = false;
        skipped = false;
        copiedFiles = 0;
    }
    // Whether the copy that returned code went through without a word.
    bool Copied(platform::ErrorCode code) const {
        return code == 0 && !spoke && !skipped && copiedFiles == 1;
    }
    // Whether what was done since Begin went through without a word.
    bool Silent() const { return !spoke && !skipped; }

    std::uint32_t Report(const bvxCopierEvent&) override {
        spoke = true;
        return kAnswerCancelCopy;
    }
    bool KeepsRoutineEvents() const override { return true; }
    int SetAskOverride(int) override {
        spoke = true;
        return 0;
    }
    void SetAskModeIgnoreAll() override { spoke = true; }
    bool Option(bvxCopierOption option) const override {
        return (job->options >> static_cast<int>(option) & 1) != 0;
    }
    bvxCopierSettings& Settings() override { return job->settings; }
    bvxDiskBuffer& DiskBuffer() override { return buffer; }
    void Count(bvxCopyCounter counter, std::int64_t files, std::int64_t bytes) override {
        if (counter != bvxCopyCounter::NewCopied) {
            skipped = true;
            return;
        }
        // The bytes move the run's progress as they go, large files
        // included; the file itself is counted when the job is finished.
        copiedFiles += files;
        if (bytes != 0) {
            run.AddNewCopied(0, bytes);
        }
    }
    bool IsStopping() const override { return run.IsStopping(); }
    void Finish(platform::ErrorCode) override { spoke = true; }
    bool IsFatalError(platform::ErrorCode code) const override { return pure.IsFatalError(code); }
    int Phase() const override { return 0; }
    void SetPhase(int) override { spoke = true; }
    int FileSystemTypeOf(std::u16string_view) override { return job->targetType; }
    bool IsNtfsType(int type) const override { return pure.IsNtfsType(type); }
    int CompareFileTimes(platform::FileTime first, int firstType, platform::FileTime second,
                         int secondType) const override {
        return pure.CompareFileTimes(first, firstType, second, secondType);
    }
    // Kept for the run's thread, which records it with the job.
    void RecordHashedCopy(const bvxHashedCopy& copy) override {
        job->hashed = true;
        job->hashedCopy = copy;
        job->hashedCopy.targetPath = {};
    }

private:
    bvxBrevanolithEngineForWorker& run;
    const bvxCopierRun& pure; // for its answers that hold on every thread
    bvxCopyJob* job = nullptr;
    bvxDiskBuffer buffer;
    bool spoke = false;
    bool skipped = false;
    std::int64_t copiedFiles = 0;
};

// What copies on one thread of the copy ahead.
struct bvxFileCopierStandard::QuietCopier {
    QuietCopier(bvxBrevanolithEngineForWorker& engineRun, const bvxCopierRun& copierRun)
        : run(engineRun, copierRun), routines(run) {}
    bvxQuietCopierRun run;
    bvxFileCopyRoutines routines;
};

class bvxFileCopierStandard::Operation {
public:
    explicit Operation(bvxEngineCopierRun& copierRun) : run(copierRun) { run.Pull(); }
    ~Operation() { run.Push(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    bvxEngineCopierRun& run;
};

bvxFileCopierStandard::bvxFileCopierStandard(bvxBrevanolithEngineForWorker& engineRun,
                                             std::u16string_view target)
    : targetRoot(target), copierRun(std::make_unique<bvxEngineCopierRun>(engineRun)),
      routines(std::make_unique<bvxFileCopyRoutines>(*copierRun)) {
    // The run's thread copies too, so one worker fewer than processors.
    const int workers =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, kMaxWorkers);
    for (int slot = 0; slot <= workers; ++slot) {
        quietCopiers.push_back(std::make_unique<QuietCopier>(engineRun, *copierRun));
    }
    ahead = std::make_unique<bvxCopyAhead>(workers, [this](bvxCopyJob& job, int slot) {
        QuietCopier& quiet = *quietCopiers[static_cast<std::size_t>(slot)];
        quiet.run.Begin(job);
        return quiet.run.Copied(
            quiet.routines.CopyOneFile(job.target, job.targetType, job.source, job.sourceType,
                                       bvxCopyCounter::NewCopied, bvxCopyCounter::NewSkipped));
    });
    finishJob = [this](bvxCopyJob& job) { FinishJob(job); };
}

bvxFileCopierStandard::~bvxFileCopierStandard() {
    {
        // Only a walk that ended without AfterWalk leaves jobs here: the
        // copies in progress are finished, the others are not started.
        Operation operation(*copierRun);
        ahead->Drain(finishJob, true);
    }
    ahead.reset();
    copierRun->FlushCounts();
}

void bvxFileCopierStandard::AfterWalk() {
    CatchUp();
    copierRun->FlushCounts();
}

void bvxFileCopierStandard::CatchUp() {
    if (!ahead->Idle()) {
        Operation operation(*copierRun);
        ahead->Drain(finishJob, copierRun->IsStopping());
    }
}

void bvxFileCopierStandard::FinishJob(bvxCopyJob& job) {
    if (job.leavesFolder) {
        FinishFolder(job.source, job.target, job.targetExisted);
    } else if (job.copied) {
        if (job.hashed) {
            bvxHashedCopy hashed = job.hashedCopy;
            hashed.targetPath = job.target;
            copierRun->RecordHashedCopy(hashed);
        }
        routines->NewFileCopiedElsewhere(job.source, job.target, job.targetType);
    } else if (!job.attempted || copierRun->IsStopping()) {
        // The run stopped before the file's copy was made, as if the walk
        // had stopped before the file: a copy cut short left nothing.
    } else {
        routines->CopyNewFile(job.source, job.target);
    }
}

bvxCopyEntry bvxFileCopierStandard::Describe(const bvxDirectoryEntry& entry) {
    bvxCopyEntry described;
    DescribeInto(entry, described);
    return described;
}

void bvxFileCopierStandard::DescribeInto(const bvxDirectoryEntry& entry, bvxCopyEntry& described) {
    if (!entry.IsValid()) {
        described.exists = false;
        described.special = false;
        described.path.clear();
        described.attributes = platform::kInvalidAttributes;
        described.size = 0;
        described.time = 0;
        described.flags = 0;
        described.fileSystemType = 0;
        described.volumeSerial = 0;
        described.fileIndex = 0;
        return;
    }
    described.exists = true;
    described.flags = entry.Flags();
    described.special = (described.flags & kSpecialFlags) != 0;
    described.path.assign(entry.Path());
    described.attributes = entry.Attributes();
    described.size = entry.Size();
    described.time = entry.Time();
    described.fileSystemType = entry.FileSystemType();
    described.volumeSerial = entry.VolumeSerial();
    described.fileIndex = entry.FileIndex();
}

void bvxFileCopierStandard::NewFile(bvxDirectoryEntry& source) {
    Operation operation(*copierRun);
    DescribeInto(source, describedSource);
    mappedTarget = mangler.Map(describedSource.path);
    if (!routines->CopiesQuietly(describedSource, mappedTarget) || ahead->Writes(mappedTarget)) {
        ahead->Drain(finishJob, copierRun->IsStopping());
        routines->CopyNewFile(describedSource, mappedTarget);
        return;
    }
    bvxCopyJob& job = ahead->Next();
    job.source = describedSource;
    job.target = mappedTarget;
    routines->NewFileTypes(job.source, job.target, job.targetType, job.sourceType);
    job.settings = copierRun->Settings();
    job.options = OptionBits();
    job.folder = walkFolder;
    ahead->Submit();
    ahead->Pump(finishJob, kWaitingJobs, kUnfinishedJobs);
}

void bvxFileCopierStandard::UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    CatchUp();
    Operation operation(*copierRun);
    DescribeInto(source, describedSource);
    DescribeInto(target, describedTarget);
    routines->UpdateFile(describedSource, describedTarget);
}

void bvxFileCopierStandard::MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    CatchUp();
    if (!copierRun->Option(bvxCopierOption::ResetArchiveBit) && !copierRun->KeepsRoutineEvents()) {
        // Nothing to change and nothing to log: the file is only counted,
        // without building its two paths (most files of most runs).
        copierRun->Count(bvxCopyCounter::MatchingDone, 1, source.Size());
        return;
    }
    Operation operation(*copierRun);
    DescribeInto(source, describedSource);
    DescribeInto(target, describedTarget);
    routines->MatchingFile(describedSource, describedTarget);
}

void bvxFileCopierStandard::OrphanFile(bvxDirectoryEntry& target) {
    CatchUp();
    Operation operation(*copierRun);
    DescribeInto(target, describedTarget);
    routines->OrphanFile(describedTarget);
}

void bvxFileCopierStandard::BeginItem(bvxDirectoryEntry& sourceRoot,
                                      bvxDirectoryEntry& targetRootEntry) {
    // Files copied ahead are finished first only where there is a folder to
    // make: an item of a file without a target yet, or over its target,
    // lets the copies of the items before it go on side by side.
    const bvxCopyEntry target = Describe(targetRootEntry);
    if (!target.exists || target.special || IsDriveRoot(target.path) ||
        IsUncServerOrShare(target.path) || createdRoots.Find(target.path) >= 0) {
        return;
    }
    bvxCopyEntry source = Describe(sourceRoot);
    if (!source.exists || IsJunctionLike(source.AttributesValid() ? source.attributes
                                                                  : platform::kInvalidAttributes)) {
        return;
    }
    createdRoots.Add(target.path);
    {
        Operation operation(*copierRun);
        if (PlainFileOverPlainFile(source, target)) {
            // The scan reached this file, so the folders above it are there,
            // and it is no link to be removed: a folder's making has nothing
            // to do. The target's type is known from here on all the same.
            routines->TargetTypeFor(target.path, false);
            return;
        }
    }
    CatchUp();
    Operation operation(*copierRun);
    const int targetType = routines->TargetTypeFor(target.path, false);
    std::uint32_t existing = platform::kInvalidAttributes;
    if (platform::GetFileAttributes(target.path, existing) != 0) {
        existing = platform::kInvalidAttributes;
    }
    if (existing != platform::kInvalidAttributes && (existing & platform::kAttrDirectory) != 0) {
        routines->MakeTargetFolder(target.path, existing, targetType, source,
                                   bvxFileCopyRoutines::FolderMode::Refresh);
    } else {
        routines->MakeTargetFolder(target.path, existing, targetType, source,
                                   bvxFileCopyRoutines::FolderMode::Create);
    }
}

bool bvxFileCopierStandard::PlainFileOverPlainFile(const bvxCopyEntry& source,
                                                   const bvxCopyEntry& target) const {
    // A backup reads its target without following a link on the way, so a
    // file the scan found there has real folders above it; a restore's
    // target may have been reached through one.
    const bvxCopierSettings& settings = copierRun->Settings();
    constexpr std::uint32_t kNotPlain = platform::kAttrDirectory | platform::kAttrReparsePoint;
    return !settings.restoreCopy && !(settings.skipLongNames && target.path.size() > 248) &&
           source.AttributesValid() && !source.special && (source.attributes & kNotPlain) == 0 &&
           target.AttributesValid() && (target.attributes & kNotPlain) == 0 &&
           file_copier_detail::RootLength(source.path) < source.path.size() &&
           file_copier_detail::RootLength(target.path) < target.path.size();
}

std::uint32_t bvxFileCopierStandard::OptionBits() const {
    std::uint32_t options = 0;
    for (int option = 0; option <= static_cast<int>(bvxCopierOption::DeleteDestination); ++option) {
        if (copierRun->Option(static_cast<bvxCopierOption>(option))) {
            options |= 1u << option;
        }
    }
    return options;
}

void bvxFileCopierStandard::EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) {
    ++walkFolder;
    if (source == nullptr || target != nullptr) {
        return; // nothing to make: the files before it need not be finished
    }
    if (!ahead->Idle() && MakeFolderAhead(*source)) {
        return;
    }
    CatchUp();
    Operation operation(*copierRun);
    DescribeInto(*source, describedSource);
    mappedTarget = mangler.Map(describedSource.path);
    routines->SourceOnlyFolder(describedSource, mappedTarget);
}

bool bvxFileCopierStandard::MakeFolderAhead(const bvxDirectoryEntry& source) {
    Operation operation(*copierRun);
    DescribeInto(source, describedSource);
    if (!describedSource.AttributesValid() || describedSource.special ||
        (describedSource.attributes & platform::kAttrReparsePoint) != 0) {
        return false;
    }
    mappedTarget = mangler.Map(describedSource.path);
    std::uint32_t existing = platform::kInvalidAttributes;
    if (ahead->Writes(mappedTarget) ||
        platform::GetExactFileAttributes(mappedTarget, existing) == 0) {
        return false;
    }
    bvxCopyJob& folder = folderAhead;
    folder.targetType = routines->TargetTypeFor(mappedTarget, false);
    if (copierRun->IsNtfsType(folder.targetType)) {
        return false; // compression may change the run's settings
    }
    folder.settings = copierRun->Settings();
    folder.options = OptionBits();
    QuietCopier& quiet = *quietCopiers.front(); // the run's thread's own
    quiet.run.Begin(folder);
    quiet.routines.SourceOnlyFolder(describedSource, mappedTarget);
    if (quiet.run.Silent()) {
        return true;
    }
    // Made the ordinary way after the files before it, where what there is
    // to say is said in its place. Nothing has been written into the
    // folder yet, so whatever the attempt left goes again.
    if (platform::GetExactFileAttributes(mappedTarget, existing) == 0 &&
        (existing & platform::kAttrDirectory) != 0) {
        platform::RemoveDirectory(mappedTarget);
    }
    return false;
}

void bvxFileCopierStandard::LeaveFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) {
    ++walkFolder; // back in the parent, whose files come next
    if (source == nullptr || !source->IsValid()) {
        return; // nothing to finish: the files before it need not be finished
    }
    Operation operation(*copierRun);
    if (ahead->Idle()) {
        DescribeInto(*source, describedSource);
        mappedTarget = mangler.Map(describedSource.path);
        FinishFolder(describedSource, mappedTarget, target != nullptr);
        return;
    }
    // The folder's times come after everything written into it: it is
    // finished in its turn, after the files still being copied into it.
    bvxCopyJob& job = ahead->Next();
    DescribeInto(*source, job.source);
    job.target = mangler.Map(job.source.path);
    job.leavesFolder = true;
    job.targetExisted = target != nullptr;
    ahead->Submit();
    ahead->Pump(finishJob, kWaitingJobs, kUnfinishedJobs);
}

void bvxFileCopierStandard::FinishFolder(const bvxCopyEntry& source, const std::u16string& target,
                                         bool targetExisted) {
    // Setting a folder's times costs a write to the disk even when they are
    // the same; a folder that existed before the run mostly has them
    // already. Whatever changed inside it during the run moved its
    // modification time, so the comparison catches that too.
    if (targetExisted) {
        routines->CarryFolderSecurity(source, target);
        if (TargetFolderUpToDate(source, target)) {
            return;
        }
    }
    routines->LeaveFolder(source, target);
}

bool bvxFileCopierStandard::TargetFolderUpToDate(const bvxCopyEntry& source,
                                                 const std::u16string& target) {
    if (!source.AttributesValid() || source.special ||
        (source.attributes & platform::kAttrReparsePoint) != 0) {
        return false;
    }
    const bvxCopierSettings& settings = copierRun->Settings();
    const std::uint32_t wanted = (source.attributes | settings.setMask) & ~settings.clearMask;
    if ((wanted & platform::kAttrReadOnly) != 0) {
        return false;
    }
    // Only the modification time is compared: the access time of a target
    // folder never stays put, since the run's own scan reads the folder and
    // the system then moves it (setting the times changes the folder's
    // change time, after which the next read moves the access time again).
    platform::ExactFileTimes sourceTimes;
    platform::ExactFileTimes targetTimes;
    return platform::GetExactTimes(source.path, sourceTimes) == 0 &&
           platform::GetExactTimes(target, targetTimes) == 0 &&
           sourceTimes.writeSeconds == targetTimes.writeSeconds &&
           sourceTimes.writeNanoseconds == targetTimes.writeNanoseconds;
}

void bvxFileCopierStandard::CopyFile(const bvxCopyEntry& source, const bvxCopyEntry& target,
                                     const std::u16string& targetPath) {
    CatchUp();
    Operation operation(*copierRun);
    if (target.exists) {
        routines->UpdateFile(source, target);
    } else {
        routines->CopyNewFile(source, targetPath);
    }
}
