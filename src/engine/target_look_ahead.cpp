/*
 * A thread walks the list's wanted items in index order and stores each target's find data in a
 * ring of kAhead looks, which the worker takes with Take in rising index order. made_ and taken_
 * count every look ever made and taken, under mutex_, so made_ - taken_ is the number waiting and
 * never exceeds kAhead. Each side sets a waiting flag so the other notifies only then, and the
 * destructor sets stop_ and joins the thread.
 */
#include "engine/target_look_ahead.h"

#include "profile/file_list.h"

#include <new>
#include <utility>

TargetLookAhead::TargetLookAhead(const bvxFileList& list, std::function<bool(std::size_t)> wanted)
    : list_(list), wanted_(std::move(wanted)), ring_(kAhead) {
    // The thread starts in the body, after every member, ring_ included, has been built.
    thread_ = std::thread([this] { LookAll(); });
}

TargetLookAhead::~TargetLookAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ both ends a wait for room and breaks the loop at its next check; join then waits
        // out any GetFindData in progress.
        stop_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void TargetLookAhead::LookAll() {
    for (std::size_t index = 0; index < list_.count(); ++index) {
        if (!wanted_(index)) {
            continue;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With kAhead 256, after 256 untaken looks the thread sleeps until the worker has
            // taken 128 of them.
            if (!stop_ && made_ - taken_ >= kAhead) {
                // Woken once half the ring is free, not for every look taken.
                waitingForRoom_ = true;
                changed_.wait(lock, [this] { return stop_ || made_ - taken_ <= kAhead / 2; });
                waitingForRoom_ = false;
            }
            if (stop_) {
                break;
            }
        }
        // The worker reads only the looks made and not yet taken: this slot
        // is none of them until made_ counts it.
        Look& look = ring_[made_ % kAhead];
        look.index = index;
        try {
            look.error = platform::GetFindData(list_.item(index).secondPath, look.data);
        } catch (const std::bad_alloc&) {
            look.error = platform::kErrorOutOfMemory;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++made_;
        // Waking the other side is a system call: only when it waits.
        if (waitingForLook_) {
            changed_.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

bool TargetLookAhead::Take(std::size_t index, platform::FindData& data,
                           platform::ErrorCode& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (taken_ == made_ && !ended_) {
            waitingForLook_ = true;
            changed_.wait(lock, [this] { return taken_ < made_ || ended_; });
            waitingForLook_ = false;
        }
        // The thread has ended and everything it made is taken, so no look for this index exists.
        if (taken_ == made_) {
            return false;
        }
        Look& look = ring_[taken_ % kAhead];
        // A later item's look means this index was not wanted; the look stays in the ring for a
        // later Take.
        if (look.index > index) {
            return false;
        }
        // Looks for smaller indexes are counted as taken and dropped: Take(5) with looks for 3 and
        // 5 waiting skips 3 and returns 5.
        ++taken_;
        if (waitingForRoom_ && made_ - taken_ <= kAhead / 2) {
            changed_.notify_all();
        }
        if (look.index == index) {
            // Moved out because the slot is reused once taken_ has passed it.
            data = std::move(look.data);
            error = look.error;
            return true;
        }
    }
}
