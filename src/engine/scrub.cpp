#include "engine/scrub.h"

#include "engine/content_index_recorder.h"
#include "engine/engine.h"
#include "engine/file_copier_routines.h"
#include "engine/run_log.h"
#include "engine/scan_hooks.h"
#include "fs/directory.h"
#include "fs/file_system_types.h"
#include "fs/own_target_entries.h"
#include "log/log_events.h"
#include "platform/confined.h"
#include "platform/content_index.h"
#include "platform/copy.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::ContentIndex;
using platform::ErrorCode;

// Threads that read and hash, and how many files they may be ahead of the
// comparison.
constexpr int kReaders = 2;
constexpr std::size_t kFilesAhead = 64;
constexpr std::uint32_t kReadBlock = 1 << 20;
// How far back a damaged file's time is set, so that its source is newer.
constexpr std::int64_t kMarkSeconds = 24 * 60 * 60;

// One file of the backup, read on a reader thread.
struct FileToRead {
    std::u16string path;
    std::string relative;
    // What the reading found: the hash of the contents and the file's size
    // and time once they were read.
    ErrorCode error = 0;
    platform::ContentHash hash;
    std::int64_t size = 0;
    platform::FileTime time = 0;
    bool done = false;
};

// The reader threads and the files in their hands, oldest first.
class Readers {
public:
    explicit Readers(bvxBrevanolithEngineForWorker& run) : run_(run) {
        for (int i = 0; i < kReaders; ++i) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break; // the run's thread reads what no reader takes
            }
        }
    }
    ~Readers() {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        arrived_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;

    void Submit(std::unique_ptr<FileToRead> file) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(file));
        }
        arrived_.notify_one();
    }
    std::size_t Waiting() const {
        const std::lock_guard lock(mutex_);
        return queue_.size();
    }
    // The oldest file, once it is read; none when nothing waits.
    std::unique_ptr<FileToRead> TakeOldest() {
        std::unique_lock lock(mutex_);
        if (queue_.empty()) {
            return nullptr;
        }
        if (threads_.empty() && !queue_.front()->done) {
            FileToRead& file = *queue_.front();
            ++taken_;
            lock.unlock();
            Read(file);
            lock.lock();
            file.done = true;
        }
        finished_.wait(lock, [this] { return queue_.front()->done; });
        std::unique_ptr<FileToRead> oldest = std::move(queue_.front());
        queue_.pop_front();
        --taken_;
        return oldest;
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            arrived_.wait(lock, [this] { return quit_ || taken_ < queue_.size(); });
            if (quit_) {
                return;
            }
            FileToRead& file = *queue_[taken_++];
            lock.unlock();
            Read(file);
            lock.lock();
            file.done = true;
            finished_.notify_all();
        }
    }

    void Read(FileToRead& file) {
        thread_local std::vector<unsigned char> buffer;
        thread_local std::unique_ptr<platform::ContentHasher> hasher;
        if (!hasher) {
            buffer.resize(kReadBlock);
            hasher = std::make_unique<platform::ContentHasher>();
        }
        hasher->Reset();
        platform::File in;
        file.error = in.Open(file.path, platform::Access::Read, platform::Disposition::OpenExisting,
                             platform::kFlagSequentialScan | platform::kFlagNoAccessTime |
                                 platform::kFlagNoLinkInName | platform::kFlagRegularFileOnly);
        std::int64_t counted = 0;
        for (std::uint32_t got = kReadBlock; file.error == 0 && got > 0 && !run_.IsStopping();) {
            file.error = in.Read(buffer.data(), kReadBlock, got);
            if (file.error == 0) {
                hasher->Update(buffer.data(), got);
                counted += got;
                run_.AddVerified(0, got);
            }
        }
        if (run_.IsStopping() && file.error == 0) {
            file.error = platform::kErrorCancelled;
        }
        platform::ExactFileTimes times;
        if (file.error == 0) {
            file.error = platform::GetExactTimes(in, times);
        }
        if (file.error == 0) {
            file.error = in.GetSize(file.size);
        }
        if (file.error != 0) {
            run_.AddVerified(0, -counted); // what counts is what was read whole
            return;
        }
        file.time = platform::FileTimeFromUnix(times.writeSeconds, times.writeNanoseconds);
        file.hash = hasher->Digest();
        run_.AddVerified(1, 0);
    }

    bvxBrevanolithEngineForWorker& run_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable finished_;
    std::deque<std::unique_ptr<FileToRead>> queue_;
    std::size_t taken_ = 0; // queue_[0, taken_) were taken by a reader
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

// The program's own entries and what a killed run left of a copy are no
// files of the backup.
int BackupFilesOnly(void*, std::u16string_view fullPath, const platform::FindData& data) {
    if (IsProgramOwnTargetEntry(data.name)) {
        return 0;
    }
    return bvxFileCopyRoutines::IsPartialName(fullPath) && bvxFileCopyRoutines::IsLeftover(fullPath)
               ? 0
               : 1;
}

// A program path inside the target folder for a path of the index.
std::u16string ProgramPath(std::u16string_view targetFolder, std::string_view relative) {
    std::u16string path(targetFolder);
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        if (path.empty() || path.back() != u'\\') {
            path += u'\\';
        }
        path += platform::HostNameToText(relative.substr(0, slash));
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    }
    return path;
}

class Scrub {
public:
    explicit Scrub(bvxBrevanolithEngineForWorker& run)
        : run_(run), log_(run.Log()), target_(run.Profile().targets.front()) {
        while (target_.size() > 3 && target_.back() == u'\\') {
            target_.pop_back();
        }
    }

    void Go() {
        if (!ScanTarget() || !OpenIndex()) {
            return;
        }
        ReadEveryFile();
        if (!index_) {
            return;
        }
        if (!run_.IsStopping()) {
            FindMissingFiles();
        } else {
            log_.LogScrubEvent(log_events::kScrubStopped, {}, {});
        }
        CommitIndex();
        if (!run_.IsStopping()) {
            RepairDamagedFiles();
        }
        run_.SetScrubFindings(found_);
        if (found_.FoundProblems() && !run_.IsStopping()) {
            run_.Finish(kExitScrubFoundProblems);
        }
    }

private:
    struct Damaged {
        std::u16string path;
        ContentIndex::Entry entry;
    };

    bool ScanTarget();
    bool OpenIndex();
    template <typename Visit> void ForEachFile(Visit visit);
    void ReadEveryFile();
    void Compare(FileToRead& file);
    void FindMissingFiles();
    void RepairDamagedFiles();
    void Mark(Damaged& damaged);
    ErrorCode BeginBatch();
    void Put(const ContentIndex::Entry& entry);
    void CommitWhenDue();
    void CommitIndex();
    bool UnderUnreadFolder(std::string_view relative) const;
    // The index cannot be read or written: the scrub ends here.
    void IndexFailed(ErrorCode code) {
        index_.reset();
        log_.LogContentIndexUnusable(code, ProgramPath(target_, ".brevanolith-index.db"));
        run_.Finish(code);
    }

    bvxBrevanolithEngineForWorker& run_;
    bvxRunLog& log_;
    std::u16string target_;
    int fileSystemType_ = 0;
    bvxDirectory tree_;
    std::unique_ptr<ContentIndex> index_;
    std::int64_t knownIds_ = 0;              // the entries before this scrub added any
    std::vector<bool> seen_;                 // by entry number
    std::vector<std::string> unreadFolders_; // relative, each ending in "/"
    std::vector<Damaged> damaged_;
    std::chrono::steady_clock::time_point batchStart_;
    bvxScrubFindings found_;
};

bool Scrub::ScanTarget() {
    run_.SetPhase(bvxEnginePhase::ScanningTarget);
    // Nothing below the target folder is followed through a link.
    const platform::ConfinedRoot confined(target_, platform::Confines::Reading);
    SetTargetHooks(tree_, run_);
    tree_.SetFilterHook(nullptr, &BackupFilesOnly);
    platform::FindData data;
    ErrorCode error = platform::GetFindData(target_, data);
    if (error == 0 && (data.attributes & platform::kAttrDirectory) == 0) {
        error = platform::kErrorDirectory;
    }
    if (error != 0) {
        log_.LogTargetNotAccessible(error, {}, target_);
        run_.Finish(error);
        return false;
    }
    bvxDirectoryEntry root = tree_.AddPath(target_, bvxDirectory::kAddFolder);
    if (!root.IsValid()) {
        run_.Finish(tree_.LastError() != 0 ? tree_.LastError() : platform::kErrorPathNotFound);
        return false;
    }
    root.AddFlags(bvxEntryFlag::Present);
    tree_.ScanTree(root);
    if ((root.Flags() & bvxEntryFlag::Unavailable) != 0 && !run_.IsStopping()) {
        run_.Finish(platform::kErrorAccessDenied);
    }
    platform::ErrorCode ignored = 0;
    fileSystemType_ = run_.Utilities().GetFileSystemType(target_, ignored);
    return !run_.IsStopping();
}

bool Scrub::OpenIndex() {
    ErrorCode code = ContentIndex::Open(target_, ContentIndex::Creation::CreateIfMissing, index_);
    if (code == 0) {
        code = index_->Check();
    }
    if (code == platform::kErrorFileCorrupt) {
        // Nothing in it can be trusted: the files are read and recorded
        // anew, and the scrub says that it could not check them.
        index_.reset();
        code = ContentIndex::Discard(target_);
        if (code == 0) {
            code = ContentIndex::Open(target_, ContentIndex::Creation::CreateIfMissing, index_);
        }
        if (code == 0) {
            found_.indexRenewed = true;
            log_.LogScrubEvent(log_events::kScrubIndexDamaged,
                               {ProgramPath(target_, ".brevanolith-index.db")}, {});
        }
    }
    if (code == 0) {
        code = index_->MaxId(knownIds_);
    }
    if (code != 0) {
        IndexFailed(code);
        return false;
    }
    seen_.assign(static_cast<std::size_t>(knownIds_) + 1, false);
    return true;
}

// Every file of the backup in the tree's order, with its path below the
// target folder; folders that could not be listed are noted on the way.
template <typename Visit> void Scrub::ForEachFile(Visit visit) {
    const bvxDirectoryEntry root = tree_.FindPath(target_, true);
    std::string relative;
    for (bvxDirectoryEntry cursor = root; cursor.IsValid(); cursor.Next()) {
        if (cursor.Depth() < root.Depth() ||
            (cursor.Depth() == root.Depth() && !(cursor == root))) {
            break; // past the target folder
        }
        if (!bvxContentIndexRecorder::RelativePath(target_, cursor.Path(), relative)) {
            continue;
        }
        if (cursor.IsFolder()) {
            if ((cursor.Flags() & bvxEntryFlag::Unavailable) != 0) {
                unreadFolders_.push_back(relative + "/");
            }
            continue;
        }
        constexpr std::uint32_t kNoData = platform::kAttrReparsePoint | platform::kAttrDevice;
        if ((cursor.Attributes() & kNoData) == 0) { // a link or a special file has no contents
            visit(cursor, relative);
        }
    }
}

void Scrub::ReadEveryFile() {
    const platform::ConfinedRoot confined(target_, platform::Confines::Reading);
    // The whole first, for the progress; the files are described one by
    // one as they are handed to the readers, so that only those in their
    // hands take memory besides the tree.
    bvxEngineCounter total;
    ForEachFile(
        [&](const bvxDirectoryEntry& file, const std::string&) { total.Add(1, file.Size()); });
    unreadFolders_.clear();
    run_.AddVerifyTotal(total.files, total.bytes);
    run_.SetScrubFindings(found_);
    run_.SetPhase(bvxEnginePhase::Verifying);
    run_.StartCopyTimer();
    Readers readers(run_);
    ForEachFile([&](const bvxDirectoryEntry& cursor, const std::string& relative) {
        if (run_.IsStopping()) {
            return;
        }
        auto file = std::make_unique<FileToRead>();
        file->path = cursor.Path();
        file->relative = relative;
        readers.Submit(std::move(file));
        while (readers.Waiting() >= kFilesAhead) {
            Compare(*readers.TakeOldest());
            CommitWhenDue();
        }
    });
    while (std::unique_ptr<FileToRead> oldest = readers.TakeOldest()) {
        Compare(*oldest);
        CommitWhenDue();
    }
    run_.PauseCopyTimer();
}

void Scrub::Compare(FileToRead& file) {
    if (!index_ || (file.error == platform::kErrorCancelled && run_.IsStopping())) {
        return;
    }
    // What was found so far, for whoever watches the run; every finding
    // at once, the whole files now and again.
    const bvxScrubFindings before = found_;
    const auto tell = platform::OnScopeExit([&] {
        if (found_.whole == before.whole || found_.whole % kFilesAhead == 0) {
            run_.SetScrubFindings(found_);
        }
    });
    run_.SetCurrentItem(file.path);
    if (const ErrorCode code = BeginBatch()) {
        IndexFailed(code);
        return;
    }
    if (file.error != 0) {
        ++found_.notRead;
        log_.LogScrubEvent(log_events::kScrubReadFailed,
                           {file.error, platform::SystemErrorText(file.error)}, file.path);
        // Its entry is not looked at: the file is there, only unread.
        ContentIndex::Entry entry;
        std::int64_t id = 0;
        if (index_->Find(file.relative, entry, id) == 0 && id <= knownIds_) {
            seen_[static_cast<std::size_t>(id)] = true;
        }
        return;
    }
    ContentIndex::Entry entry;
    std::int64_t id = 0;
    const ErrorCode code = index_->Find(file.relative, entry, id);
    if (code == platform::kErrorFileNotFound) {
        ++found_.hashRecorded;
        log_.LogScrubEvent(log_events::kScrubHashRecorded, {}, file.path);
        Put({.path = file.relative, .size = file.size, .time = file.time, .hash = file.hash});
        return;
    }
    if (code != 0) {
        IndexFailed(code);
        return;
    }
    if (id <= knownIds_) {
        seen_[static_cast<std::size_t>(id)] = true;
    }
    if (entry.size != file.size ||
        CompareFileTimes(entry.time, fileSystemType_, file.time, fileSystemType_) != 0) {
        ++found_.changedOutside;
        log_.LogScrubEvent(log_events::kScrubChangedOutside, {}, file.path);
    } else if (entry.hash != file.hash) {
        ++found_.damaged;
        log_.LogScrubEvent(
            log_events::kScrubDamaged,
            {platform::AsciiToText(entry.hash.Text()), platform::AsciiToText(file.hash.Text())},
            file.path);
        damaged_.push_back({file.path, std::move(entry)});
    } else {
        ++found_.whole;
    }
}

bool Scrub::UnderUnreadFolder(std::string_view relative) const {
    return std::any_of(
        unreadFolders_.begin(), unreadFolders_.end(),
        [relative](const std::string& folder) { return relative.starts_with(folder); });
}

void Scrub::FindMissingFiles() {
    if (!index_) {
        return;
    }
    std::vector<std::string> missing;
    const ErrorCode code = index_->ForEach([&](std::int64_t id, const ContentIndex::Entry& entry) {
        if (id <= knownIds_ && !seen_[static_cast<std::size_t>(id)]) {
            missing.push_back(entry.path);
        }
        return !run_.IsStopping();
    });
    if (code != 0) {
        IndexFailed(code);
        return;
    }
    for (const std::string& relative : missing) {
        if (UnderUnreadFolder(relative)) {
            ++found_.notRead; // its folder could not be listed
            continue;
        }
        ++found_.missing;
        log_.LogScrubEvent(log_events::kScrubMissing, {}, ProgramPath(target_, relative));
    }
}

ErrorCode Scrub::BeginBatch() {
    if (index_->InBatch()) {
        return 0;
    }
    batchStart_ = std::chrono::steady_clock::now();
    return index_->BeginBatch();
}

void Scrub::Put(const ContentIndex::Entry& entry) {
    if (!index_) {
        return;
    }
    if (const ErrorCode code = BeginBatch()) {
        IndexFailed(code);
        return;
    }
    if (const ErrorCode code = index_->Put(entry)) {
        IndexFailed(code);
    }
}

void Scrub::CommitWhenDue() {
    // A batch holds the index's lock: a backup of the same folder writes
    // its own batches in between.
    if (index_ && index_->InBatch() &&
        (index_->Pending() >= bvxContentIndexRecorder::batchChanges ||
         std::chrono::steady_clock::now() - batchStart_ >= bvxContentIndexRecorder::kBatchAge)) {
        CommitIndex();
    }
}

void Scrub::CommitIndex() {
    if (index_) {
        if (const ErrorCode code = index_->Commit()) {
            IndexFailed(code);
        }
    }
}

void Scrub::RepairDamagedFiles() {
    // Whoever is asked sees every finding first.
    run_.SetScrubFindings(found_);
    if (damaged_.empty()) {
        return;
    }
    if (!run_.Profile().scrubRepair &&
        log_.LogScrubEvent(log_events::kScrubAskMark, {static_cast<long long>(damaged_.size())},
                           {}) != kAnswerYes) {
        return;
    }
    const platform::ConfinedRoot confined(target_);
    for (Damaged& damaged : damaged_) {
        Mark(damaged);
    }
    CommitIndex();
}

void Scrub::Mark(Damaged& damaged) {
    platform::ExactFileTimes times;
    ErrorCode code = platform::GetExactTimes(damaged.path, times);
    if (code == 0) {
        times.writeSeconds -= kMarkSeconds;
        code = platform::SetExactTimes(damaged.path, times);
    }
    if (code == 0) {
        code = platform::GetExactTimes(damaged.path, times);
    }
    if (code != 0) {
        log_.LogScrubEvent(log_events::kScrubMarkFailed, {code, platform::SystemErrorText(code)},
                           damaged.path);
        return;
    }
    // The index keeps the hash the file was copied with: until the next
    // backup copies it again, a scrub finds it damaged still.
    damaged.entry.time = platform::FileTimeFromUnix(times.writeSeconds, times.writeNanoseconds);
    Put(damaged.entry);
    ++found_.marked;
    log_.LogScrubEvent(log_events::kScrubMarked, {}, damaged.path);
}

} // namespace

void ScrubBackup(bvxBrevanolithEngineForWorker& run) {
    Scrub(run).Go();
}
