// What the backup and the restore tree share: text conversion, folder
// listings (filtered like a run when asked), and the status of a source and
// its target.
#pragma once

#include "platform/clock.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QThread;
class QObject;
class bvxFileSelector;

// Kept in a namespace of their own: many files have helpers of these names.
namespace bvTreeText {
QString FromText(std::u16string_view text);
std::u16string ToText(const QString& text);
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);
} // namespace bvTreeText

// What a node stands for.
enum class bvFileNodeKind {
    ComputerRoot,
    NetworkRoot,
    Group,
    Computer,
    Share,
    Drive,
    Folder,
    File,
};

// One entry found in a folder listing.
struct bvListedChild {
    std::u16string name;
    std::u16string displayName; // when it is not the name (a drive's label)
    bvFileNodeKind kind = bvFileNodeKind::File;
    std::int64_t size = 0;
    platform::FileTime time = 0;
    std::uint32_t attributes = 0;
};

// Which side of a pair a listing reads, for the selection rules.
enum class bvListingSide { Source, Target };

// Fills one folder's listing, sorted folders first and then by name; runs on
// a worker thread. With a selector, only the entries a run would take part
// in are kept. Error 0 or the code of the failed listing.
std::uint32_t ListFolderChildren(const std::u16string& path, bvFileNodeKind kind,
                                 const std::atomic<bool>& stopping,
                                 std::vector<bvListedChild>& children,
                                 const bvxFileSelector* selector = nullptr,
                                 bvListingSide side = bvListingSide::Source);

// Status indexes of a pair (shown as texts in the trees).
struct bvPairStatus {
    static constexpr int None = 0;
    static constexpr int SourceNewer = 4;
    static constexpr int SourceOlder = 5;
    static constexpr int TargetOlder = 6; // the source is older: the target is newer
    static constexpr int TargetNewer = 7;
    static constexpr int NoSource = 8;
    static constexpr int NoTarget = 9;
    static constexpr int Matching = 10;
    static constexpr int SizesDiffer = 11;
};

// One side of a pair as the listing saw it.
struct bvPairSide {
    bool exists = false;
    bool folder = false;
    std::int64_t size = 0;
    platform::FileTime time = 0;
    int fileSystemType = 0;
};

// The statuses of a source and its target, for the source and the target.
std::pair<int, int> ComparePair(const bvPairSide& source, const bvPairSide& target);

// The text of a status index; empty for none.
QString StatusText(int status);

// The file-system type of the volume holding the path (0 when unknown);
// touches the disk.
int FileSystemTypeOf(std::u16string_view path);
// A side looked up on disk, or taken from a listing.
bvPairSide SideOf(std::u16string_view path, int fileSystemType);
bvPairSide SideOf(const bvListedChild& child, int fileSystemType);

// Pairs names with a listing's entries: the exact name first, then without
// regard to case; each entry pairs once.
class bvListedNames {
public:
    explicit bvListedNames(const std::vector<bvListedChild>& entries);
    // The index of the entry, or the listing's size when none is left.
    std::size_t Take(std::u16string_view name);
    bool Taken(std::size_t index) const { return taken_[index]; }

private:
    std::size_t count_;
    std::unordered_multimap<std::u16string, std::size_t> exact_;
    std::unordered_multimap<std::u16string, std::size_t> folded_;
    std::vector<bool> taken_;
};

// A thread of its own for a tree's disk work: jobs run one after the other;
// each posts its result back to its model. Destroying the worker stops the
// running job at its next entry and waits for it, so no job outlives the
// model that owns the worker.
class bvTreeWorker {
public:
    bvTreeWorker();
    ~bvTreeWorker();
    bvTreeWorker(const bvTreeWorker&) = delete;
    bvTreeWorker& operator=(const bvTreeWorker&) = delete;

    void Post(std::function<void(const std::atomic<bool>& stopping)> job);

private:
    std::shared_ptr<std::atomic<bool>> stopping_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr;
};
