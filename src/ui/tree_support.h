// What the backup and the restore tree share: text conversion, folder
// listings (filtered like a run when asked), the status of a source and its
// target, and the check boxes: their states, the rules of a click, and the
// items of a profile's list that decide them.
#pragma once

#include "platform/clock.h"
#include "ui/qt_text.h"

#include <QAbstractItemModel>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QThread;
class QObject;
class bvxFileList;
class bvxFileSelector;

// A name's path in a folder, one backslash between them.
namespace bvTreeText {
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

// The name of a node's type, as the Type column shows it.
QString TypeText(bvFileNodeKind kind, const QString& name);

// A column's header in either tree: both have the same columns in the same
// order, but for the first, which is named after the tree's side.
QVariant TreeColumnHeader(int section, Qt::Orientation orientation, int role,
                          const QString& firstColumn);

// Check states (the image a node's check box shows).
struct bvCheck {
    static constexpr int None = 0;      // no check box
    static constexpr int Unchecked = 2; //
    static constexpr int Included = 3;  // checked, no checked folder above
    static constexpr int IncludedByParent = 4;
    static constexpr int SomethingBelow = 5; // not included, something below is
    static constexpr int Excluded = 6;       // unchecked below an included folder
    static constexpr int NoBoxSomethingBelow = 7;
    static constexpr int ExcludedByParent = 8;
    static bool IsIncluded(int state) { return state == Included || state == IncludedByParent; }
    static bool IsExcluded(int state) { return state == Excluded || state == ExcludedByParent; }

    // The state a click on the box gives a node, under a parent in
    // parentState.
    static int AfterClick(int state, int parentState);
    // A node's state from its own item (+1 included, -1 excluded, 0 none),
    // its parent's state and the included items inside it; includedBelow
    // comes back as the count the node keeps (none inside an inclusion or
    // an exclusion).
    static int Of(int parentState, int own, int& includedBelow, bool hasCheckBox);
    // The check box a view shows for a state.
    static QVariant CheckStateValue(int state);
};

// The items of a list that decide the check boxes of a tree: a node's own
// item, and how many included items lie inside it.
class bvCheckItems {
public:
    bvCheckItems() = default;
    explicit bvCheckItems(const bvxFileList& list);

    // +1 included, -1 excluded, 0 no item; names told apart as the host
    // tells them ("Doc" and "doc" are two folders).
    int Own(std::u16string_view path) const;
    int IncludedBelow(std::u16string_view path) const;
    // The mark of the nearest item at or above the path (0 none).
    int Nearest(std::u16string_view path) const;

private:
    // By the host's key of a path.
    std::unordered_map<std::u16string, int> marks_;
    std::unordered_map<std::u16string, int> below_;
};

// What the profile window's two trees share: nodes known by a path across
// rebuilds, whose check boxes the profile's lists decide.
class bvCheckTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    using QAbstractItemModel::QAbstractItemModel;

    // The path a node keeps across rebuilds; empty for none.
    virtual QString pathOf(const QModelIndex& index) const = 0;
    // A loaded node by that path (as the host tells paths apart), else an invalid index.
    virtual QModelIndex indexOfPathText(const QString& path) const = 0;
    virtual int checkState(const QModelIndex& index) const = 0;
    virtual bool hasCheckBox(const QModelIndex& index) const = 0;
    // The rules of a click on the node's box; the profile records the change.
    // False when nothing changed.
    virtual bool clickCheck(const QModelIndex& index) = 0;
    // Whether the node's rows are still being listed or inserted.
    virtual bool isListing(const QModelIndex& index) const = 0;
    // Whether any folder is.
    virtual bool isBusy() const = 0;
    // A node listed only to find what lies inside it (a workgroup).
    virtual bool isGroup(const QModelIndex&) const { return false; }
    // The file-system path whose properties the node shows; empty for none.
    virtual std::u16string propertiesPath(const QModelIndex& index) const = 0;

signals:
    // The folder's rows are all in (the top level's: an invalid index).
    void folderFilled(const QModelIndex& folder);
    // A click is about to change the profile.
    void aboutToCheck();
    // A click changed the profile's list at the path.
    void checkChanged(const QString& path, int state, bool folder);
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

// Log-ins a tree's worker asks for: the Network Password dialog over the
// tree's window, on the window's thread, while the worker waits. Closing
// ends every wait as cancelled, so a tree that goes away never leaves its
// worker waiting for a dialog nobody will answer.
class bvTreeLogin {
public:
    // context: the tree's model, on the window's thread; its parent widget
    // owns the dialog.
    explicit bvTreeLogin(QObject* context) : context_(context), state_(std::make_shared<State>()) {}
    bvTreeLogin(const bvTreeLogin&) = delete;
    bvTreeLogin& operator=(const bvTreeLogin&) = delete;

    // On a worker: 1 with what was typed, 0 when cancelled or closed.
    int Ask(const std::u16string& resource, std::u16string& userName, std::u16string& password);
    // On the window's thread, before the worker is waited for.
    void Close();

private:
    // Shared with the dialogs, which may outlive the tree.
    struct State {
        std::mutex mutex;
        std::condition_variable answered;
        bool closed = false;
    };
    QObject* context_;
    std::shared_ptr<State> state_;
};

// Makes the computer's share of a network path usable as a run does (a
// share not mounted yet is mounted, asking for a log-in when the computer
// wants one). 0, or why it could not: 1223 when the log-in was cancelled.
std::uint32_t ConnectForListing(std::u16string_view path, bvTreeLogin& login);

// Which side of a pair a listing reads, for the selection rules.
enum class bvListingSide { Source, Target };

// Fills one folder's listing, sorted folders first and then by name; runs on
// a worker thread. With a selector, only the entries a run would take part
// in are kept. With a log-in, a network folder's share is connected first.
// Error 0 or the code of the failed listing.
std::uint32_t ListFolderChildren(const std::u16string& path, bvFileNodeKind kind,
                                 const std::atomic<bool>& stopping,
                                 std::vector<bvListedChild>& children,
                                 const bvxFileSelector* selector = nullptr,
                                 bvListingSide side = bvListingSide::Source,
                                 bvTreeLogin* login = nullptr);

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
    std::uint32_t attributes = 0;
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
