#include "fs/folder_read_ahead.h"

#include <new>
#include <system_error>
#include <utility>

namespace {

// Folders read ahead and not yet taken, at most; with the entry limit below
// this keeps what waits in memory to a few megabytes.
constexpr std::size_t kMaxReadAhead = 8;
// A folder with more entries than this is left to the scan, which keeps its
// listing in a more compact form.
constexpr std::size_t kMaxEntries = 16384;
// How far Take looks for the folder; a folder not among the first ones was
// not expected, and the slots before it are kept for the folders to come.
constexpr std::size_t kSearchDepth = 64;

} // namespace

bvxFolderReadAhead::bvxFolderReadAhead() {
    if (std::thread::hardware_concurrency() < 2) {
        return;
    }
    try {
        helper_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: the scan reads every folder itself.
    }
}

bvxFolderReadAhead::~bvxFolderReadAhead() {
    if (!helper_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    workArrived_.notify_all();
    helper_.join();
}

void bvxFolderReadAhead::ExpectNext(std::vector<std::u16string> folders) {
    if (!helper_.joinable() || folders.empty()) {
        return;
    }
    std::vector<std::shared_ptr<Slot>> slots;
    slots.reserve(folders.size());
    for (std::u16string& folder : folders) {
        auto slot = std::make_shared<Slot>();
        slot->folder = std::move(folder);
        slots.push_back(std::move(slot));
    }
    {
        const std::lock_guard lock(mutex_);
        queue_.insert(queue_.begin(), std::make_move_iterator(slots.begin()),
                      std::make_move_iterator(slots.end()));
    }
    workArrived_.notify_one();
}

std::optional<bvxFolderReadAhead::Listing> bvxFolderReadAhead::Take(std::u16string_view folder) {
    if (!helper_.joinable()) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    std::size_t found = 0;
    while (found < queue_.size() && found < kSearchDepth && queue_[found]->folder != folder) {
        ++found;
    }
    if (found == queue_.size() || found == kSearchDepth) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < found; ++i) {
        Slot& passed = *queue_.front();
        if (passed.state != Slot::Waiting) {
            // One being read is finished by the helper and then dropped.
            passed.passedBy = true;
            --readAhead_;
        }
        queue_.pop_front();
    }
    std::shared_ptr<Slot> slot = std::move(queue_.front());
    queue_.pop_front();
    if (slot->state == Slot::Waiting) {
        return std::nullopt;
    }
    while (slot->state != Slot::Done) {
        if (HasWaitingLocked()) {
            ReadNextLocked(lock, ownReader_);
        } else {
            folderDone_.wait(lock);
        }
    }
    --readAhead_;
    lock.unlock();
    workArrived_.notify_one();
    return std::move(slot->listing);
}

std::optional<bvxFolderReadAhead::Listing>
bvxFolderReadAhead::Read(platform::DirectoryReader& reader, const std::u16string& folder) {
    Listing listing;
    platform::ErrorCode error = reader.Open(folder);
    if (error != 0) {
        listing.error = error;
        return listing;
    }
    listing.opened = true;
    platform::FindData data;
    while ((error = reader.Next(data)) == 0) {
        if (listing.entries.size() == kMaxEntries) {
            reader.Close();
            return std::nullopt;
        }
        listing.entries.push_back(std::move(data));
    }
    reader.Close();
    listing.error = error;
    return listing;
}

bool bvxFolderReadAhead::HasWaitingLocked() const {
    if (readAhead_ >= kMaxReadAhead) {
        return false;
    }
    // Only slots being read or read lie before the first waiting one.
    for (const std::shared_ptr<Slot>& slot : queue_) {
        if (slot->state == Slot::Waiting) {
            return true;
        }
    }
    return false;
}

void bvxFolderReadAhead::ReadNextLocked(std::unique_lock<std::mutex>& lock,
                                        platform::DirectoryReader& reader) {
    std::shared_ptr<Slot> slot;
    for (const std::shared_ptr<Slot>& waiting : queue_) {
        if (waiting->state == Slot::Waiting) {
            slot = waiting;
            break;
        }
    }
    slot->state = Slot::Reading;
    ++readAhead_;
    lock.unlock();
    std::optional<Listing> listing;
    try {
        listing = Read(reader, slot->folder);
    } catch (const std::bad_alloc&) {
        // Given up: the scan reads the folder itself, where running out of
        // memory is met as everywhere else.
        listing.reset();
    }
    lock.lock();
    if (!slot->passedBy) {
        slot->listing = std::move(listing);
    }
    slot->state = Slot::Done;
    folderDone_.notify_all();
}

void bvxFolderReadAhead::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!quit_ && !HasWaitingLocked()) {
            workArrived_.wait(lock);
        }
        if (quit_) {
            return;
        }
        ReadNextLocked(lock, helperReader_);
    }
}
