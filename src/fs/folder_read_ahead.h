// Folders of a tree scan read on a second thread, ahead of the scan.
//
// Reading a folder is almost all system calls (the entries, then the status
// of each one), and a scan reads one folder after another while the other
// processor idles. The scan says which folders come next, in the order it
// will list them; a helper thread reads them from the front, and the scan's
// own thread, when the folder it needs is still being read, reads the next
// one itself instead of waiting. What is read ahead is only the raw entries:
// filtering, progress and errors stay with the scan, so a folder read ahead
// is handled exactly like one read on the spot.
#pragma once

#include "platform/errors.h"
#include "platform/find.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class bvxFolderReadAhead {
public:
    // One folder as it was read: its entries, the error that ended the
    // reading (kErrorNoMoreFiles when it reached the end), and whether the
    // folder could not be opened at all.
    struct Listing {
        std::vector<platform::FindData> entries;
        platform::ErrorCode error = 0;
        bool opened = false;
    };

    // Without a second processor nothing is read ahead and Take always
    // leaves the folder to the scan.
    bvxFolderReadAhead();
    // Waits for the folder being read, if any; what was read is dropped.
    ~bvxFolderReadAhead();
    bvxFolderReadAhead(const bvxFolderReadAhead&) = delete;
    bvxFolderReadAhead& operator=(const bvxFolderReadAhead&) = delete;

    // The folders the scan lists next, in its order, before those it was
    // told of earlier (the children of a folder come before its siblings).
    void ExpectNext(std::vector<std::u16string> folders);
    // The listing of folder if it was read ahead (waiting for it, or reading
    // other folders meanwhile, while the helper is on it); nothing when the
    // scan is to read it itself. Folders expected before it are forgotten:
    // the scan passed them by.
    std::optional<Listing> Take(std::u16string_view folder);

private:
    struct Slot {
        std::u16string folder;
        enum State { Waiting, Reading, Done } state = Waiting;
        bool passedBy = false; // the scan went past it while it was read
        std::optional<Listing> listing;
    };

    // Reads one folder whole; nothing when it holds too many entries to be
    // kept waiting.
    static std::optional<Listing> Read(platform::DirectoryReader& reader,
                                       const std::u16string& folder);

    void Work();
    // Reads the first waiting slot with the lock held on entry and exit.
    void ReadNextLocked(std::unique_lock<std::mutex>& lock, platform::DirectoryReader& reader);
    bool HasWaitingLocked() const;

    std::mutex mutex_;
    std::condition_variable workArrived_;
    std::condition_variable folderDone_;
    std::deque<std::shared_ptr<Slot>> queue_; // in the scan's order
    std::size_t readAhead_ = 0;               // slots being read or read, not taken
    bool quit_ = false;
    // One reader for each thread, so that each makes its buffer once.
    platform::DirectoryReader helperReader_;
    platform::DirectoryReader ownReader_;
    std::thread helper_;
};
