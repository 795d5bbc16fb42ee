// The backup tree of a profile window: the computer with its drives and the
// network with its computers and shares, each node with a check state that
// says what the profile backs up.
//
// Folders are listed when they are first expanded, on a worker thread, and
// their rows arrive in batches, so a folder of any size never stops the
// window. A node's check state comes from the profile's item list and its
// parent's state, when it is made and again after every click, so nodes that
// appear later never lose a check and the tree always shows what the list
// says. The model changes no file; a click records its change in the
// profile's backup list.
#pragma once

#include "engine/run_preparation.h"
#include "platform/clock.h"
#include "profile/file_list.h"
#include "ui/tree_support.h"

#include <QAbstractItemModel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QThread;
class bvxBackupProfile;
class bvxFileSelector;

struct bvFileTreeNode {
    bvFileTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<bvFileTreeNode>> children;
    int row = 0;
    std::u16string path; // empty for nodes without a file-system path
    QString name;
    bvFileNodeKind kind = bvFileNodeKind::Folder;
    int check = bvCheck::Unchecked;
    int includedBelow = 0; // included descendants
    int status = 0;
    bool exists = true;
    bool listed = false;  // children known
    bool listing = false; // a listing is under way
    std::int64_t size = 0;
    platform::FileTime time = 0;
    std::uint32_t attributes = 0;
    std::uint32_t error = 0; // met while listing it

    bool IsContainer() const { return kind != bvFileNodeKind::File; }
    bool HasCheckBox() const {
        return kind != bvFileNodeKind::ComputerRoot && kind != bvFileNodeKind::NetworkRoot &&
               kind != bvFileNodeKind::Group;
    }
    int PlainState() const { return HasCheckBox() ? bvCheck::Unchecked : bvCheck::None; }
};

// Lists folders on its own thread, one request after the other.
class bvFolderLister : public QObject {
    Q_OBJECT

public:
    bvFolderLister(std::shared_ptr<std::atomic<bool>> stopping, std::shared_ptr<bvTreeLogin> login)
        : stopping_(std::move(stopping)), login_(std::move(login)) {}
    // With a selector only what a run would take is listed.
    void list(quint64 id, const QString& path, int kind,
              const std::shared_ptr<const bvxFileSelector>& selector);

signals:
    void listed(quint64 id, std::shared_ptr<std::vector<bvListedChild>> children, quint32 error);

private:
    std::shared_ptr<std::atomic<bool>> stopping_;
    std::shared_ptr<bvTreeLogin> login_;
};

class bvFileTreeModel : public bvCheckTreeModel {
    Q_OBJECT

public:
    enum Column {
        NameColumn,
        DestinationColumn,
        StatusColumn,
        SizeColumn,
        DateColumn,
        TypeColumn,
        AttributesColumn,
        ColumnCount
    };
    // Rows inserted per turn of the event loop while a big folder arrives.
    static constexpr int kRowsPerBatch = 2000;

    explicit bvFileTreeModel(bvxBackupProfile& profile, QObject* parent = nullptr);
    ~bvFileTreeModel() override;

    // Empties the tree and makes the roots again from the profile; errors
    // recorded by earlier listings stay on their nodes unless cleared.
    void rebuild(bool clearErrors = false);
    // The user chose to ignore an error met on the path: its node is
    // usable again.
    void ignoreError(const QString& path);

    // The rules of a click on a node's check box; false when nothing changed
    // (a node without box only becomes selected).
    bool clickCheck(const QModelIndex& index) override;
    int checkState(const QModelIndex& index) const override;
    bool hasCheckBox(const QModelIndex& index) const override;
    QString pathOf(const QModelIndex& index) const override;
    QModelIndex indexOfPathText(const QString& path) const override {
        return indexOfPath(ToText(path));
    }
    bool isListing(const QModelIndex& index) const override;
    bool isGroup(const QModelIndex& index) const override;
    std::u16string propertiesPath(const QModelIndex& index) const override;
    // Every loaded node's state again from the profile's list (after the list
    // changed elsewhere: Undo, a restore click that mirrored nothing here).
    void syncChecks();
    // The folders to open so that every included item shows; computers of
    // checked shares go into seek (their workgroup is found by listing).
    QStringList foldersToChecked(QSet<QString>& seek) const;
    bvFileTreeNode* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const bvFileTreeNode* node, int column = 0) const;
    // A loaded node by its path (as the host tells paths apart), else an invalid index.
    QModelIndex indexOfPath(std::u16string_view path) const;
    // Whether any folder is being listed or its rows are still arriving.
    bool isBusy() const override { return !pending_.empty() || !arriving_.empty(); }

    // A new node under a container for a path that may not exist yet. Returns
    // the message that refuses the name, or an empty text.
    QString insertNode(const QModelIndex& parent, const QString& typedName, bool folder,
                       QModelIndex* inserted = nullptr);

    // A node named "< New Backup Item >" under the container (or the file's
    // folder) whose name the user types in place; the name typed ends it
    // through insertNode, and cancelInsert takes it away.
    QModelIndex beginInsert(const QModelIndex& parent, bool folder);
    void cancelInsert();
    bool isInserting() const { return inserting_ != nullptr; }

    // Where an included node lands in the target (with "\*.*" for a folder
    // with all its contents); empty for the others.
    QString destinationOf(const bvFileTreeNode* node) const;
    // Lists only what passes the selection rules of the profile's active
    // options (from the next rebuild on).
    void setShowFilteredOnly(bool on) { filteredOnly_ = on; }
    bool showsFilteredOnly() const { return filteredOnly_; }
    // Compares the loaded included nodes with their targets again (after the
    // destination changed); the statuses arrive from the worker.
    void refreshStatuses();
    // Whether statuses are still being compared.
    bool isComparing() const { return comparing_ > 0; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The name typed for a new node was refused with the message.
    void insertRefused(const QString& message);
    // A node typed in place was added.
    void nodeInserted(const QModelIndex& index);
    // An error met while listing the folder at the path (not sent for a
    // cancelled network connection), with the text to show.
    void scanFailed(const QString& path, const QString& text);

private:
    void startListing(bvFileTreeNode* node);
    void takeListing(quint64 id, std::shared_ptr<std::vector<bvListedChild>> children,
                     quint32 error);
    void insertNextBatch();
    void appendChild(bvFileTreeNode* parent, const bvListedChild& child);
    int initialState(const bvFileTreeNode* parent, std::u16string_view path,
                     int& includedBelow) const;
    void takeProfileLists();
    std::u16string targetOf(const bvFileTreeNode* node) const;
    void compareWithTargets(bvFileTreeNode* top, std::size_t firstChild = 0,
                            std::size_t endChild = SIZE_MAX);

    bvxBackupProfile& profile_;
    std::unique_ptr<bvFileTreeNode> root_; // invisible: its children are the two roots
    std::unique_ptr<QThread> thread_;
    bvFolderLister* lister_ = nullptr;
    std::shared_ptr<std::atomic<bool>> stopping_;
    std::shared_ptr<bvTreeLogin> login_;
    quint64 nextRequest_ = 1;
    std::unordered_map<quint64, bvFileTreeNode*> pending_;
    // Folders whose rows are still being inserted, with what is left.
    struct Arrival {
        bvFileTreeNode* node;
        std::shared_ptr<std::vector<bvListedChild>> children;
        std::size_t next = 0;
    };
    std::vector<Arrival> arriving_;
    bool batchQueued_ = false;
    quint64 generation_ = 0;
    int comparing_ = 0;
    bool filteredOnly_ = false;
    bvFileTreeNode* inserting_ = nullptr; // the node being named
    bool insertingFolder_ = false;
    std::shared_ptr<const bvxFileSelector> selector_; // while filtered only
    // What the profile's list says, and where a backup puts each path.
    bvCheckItems checks_;
    std::unique_ptr<bvxRunTargetNames> names_;
    // Errors met while listing, by upper-case path: such a node is shown
    // unavailable and not listed again until they are cleared.
    std::unordered_map<std::u16string, std::uint32_t> recordedErrors_;
};
