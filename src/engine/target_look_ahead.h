// The look at the targets of a backup's file items ahead of the scan: a
// list of many files named one by one reads each target's find data on a
// thread of its own while the worker reads the sources.
#pragma once

#include "platform/errors.h"
#include "platform/find.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class bvxFileList;

// Only the find data is read ahead: the worker still puts every entry into
// its tree, reports its progress and asks its questions itself, in the order
// of the list, and a look that failed is tried again by the worker as any
// scan would. The thread stays a bounded number of items ahead of the
// worker, and only reads: what a later look would answer differently is what
// a target changed between two scans could show anyway. Paths are read under
// the confined roots the worker holds while this lives.
class TargetLookAhead {
public:
    // wanted: whether the item at an index has its target looked at.
    TargetLookAhead(const bvxFileList& list, std::function<bool(std::size_t)> wanted);
    ~TargetLookAhead();
    TargetLookAhead(const TargetLookAhead&) = delete;
    TargetLookAhead& operator=(const TargetLookAhead&) = delete;

    // On the worker, with indexes rising: the look at the target of the item
    // at index, waited for; false when it was not wanted. What the looks at
    // earlier items found and nobody took is dropped.
    bool Take(std::size_t index, platform::FindData& data, platform::ErrorCode& error);

private:
    struct Look {
        std::size_t index = 0;
        platform::ErrorCode error = 0;
        platform::FindData data;
    };
    // How far the thread may run ahead of the worker.
    static constexpr std::size_t kAhead = 256;

    void LookAll();

    const bvxFileList& list_;
    std::function<bool(std::size_t)> wanted_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Look> ring_;
    std::size_t made_ = 0;  // looks made so far
    std::size_t taken_ = 0; // looks the worker is done with
    bool ended_ = false;    // the thread has looked at every item it wants
    bool stop_ = false;
    // Which side waits for the other, if any.
    bool waitingForRoom_ = false;
    bool waitingForLook_ = false;
    std::thread thread_;
};
