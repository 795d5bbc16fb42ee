// The restore tree of a profile window: what the backup holds, seen from the
// target side under the names a run gives it, with the status of each source
// and target pair and a check box for what a restore brings back.
//
// Its top level is the run's group roots. A node's check box shows what a
// restore of the profile would do there (the backup's items excluded, the
// restore list over them, as the run prepares them); a click records into
// the restore list only. What the backup leaves out has no box: there is
// nothing of it to bring back, and a restore stays out of it.
#pragma once

#include "ui/tree_support.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class bvxBackupProfile;
class bvxFileSelector;

struct bvRestoreNode {
    bvRestoreNode* parent = nullptr;
    std::vector<std::unique_ptr<bvRestoreNode>> children;
    int row = 0;
    QString name;
    std::u16string sourcePath;
    std::u16string targetPath;
    bvPairSide source;
    bvPairSide target;
    bvFileNodeKind kind = bvFileNodeKind::Folder;
    int status = 0; // the target's
    int check = bvCheck::Unchecked;
    int includedBelow = 0;
    bool outsideBackup = false; // the backup leaves it out: no box
    bool listed = false;
    bool listing = false;
    bool placeholder = false; // a line of text, not an item

    bool HasCheckBox() const { return !placeholder && !outsideBackup; }
    bool IsFolder() const { return kind != bvFileNodeKind::File; }
};

class bvRestoreTreeModel : public bvCheckTreeModel {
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

    explicit bvRestoreTreeModel(bvxBackupProfile& profile, QObject* parent = nullptr);
    ~bvRestoreTreeModel() override;

    // Makes the top level again from the profile's items, looking at both
    // sides afresh. Folders are listed on the model's worker, with the
    // selection rules of the profile's active options.
    void rebuild();
    // After the profile's lists changed: the check boxes again from them, or
    // a rebuild when the top level is no longer the same.
    void update();
    // Every loaded node's state again from the profile's lists.
    void syncChecks();
    // Whether a folder is being listed.
    bool isBusy() const override { return listings_ > 0; }
    bvRestoreNode* nodeOf(const QModelIndex& index) const;
    // A loaded node by its target path (as the host tells paths apart), else an invalid index.
    QModelIndex indexOfTarget(std::u16string_view path) const;
    // A loaded node by its source path (as the host tells paths apart), else an invalid index.
    QModelIndex indexOfSource(std::u16string_view path) const;
    // The target paths of the folders to open so that every item the
    // restore brings back shows.
    QStringList foldersToChecked() const;

    bool clickCheck(const QModelIndex& index) override;
    int checkState(const QModelIndex& index) const override;
    bool hasCheckBox(const QModelIndex& index) const override;
    QString pathOf(const QModelIndex& index) const override;
    QModelIndex indexOfPathText(const QString& path) const override;
    bool isListing(const QModelIndex& index) const override;
    std::u16string propertiesPath(const QModelIndex& index) const override;
    // Whether the backup has a versions folder that may hold earlier
    // versions of the node (Restore Version).
    bool hasVersions(const QModelIndex& index) const;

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
    // Both sides of the selected items are known after a rebuild.
    void topLevelKnown();

private:
    QModelIndex indexOf(const bvRestoreNode* node, int column = 0) const;
    void takeChildren(bvRestoreNode* node, std::vector<std::unique_ptr<bvRestoreNode>> children);
    void takeTopLevel(const std::vector<bvRestoreNode>& pairs);
    void takeProfileLists();
    void decideCheck(bvRestoreNode& node) const;
    // The group roots with their target paths, as a rebuild would make them.
    struct Root {
        std::u16string sourcePath;
        std::u16string targetPath;
        bool allContents = true;
    };
    std::vector<Root> roots() const;

    bvxBackupProfile& profile_;
    std::unique_ptr<bvRestoreNode> root_;
    quint64 generation_ = 0;
    int listings_ = 0;
    std::shared_ptr<const bvxFileSelector> selector_;
    // What a restore of the profile takes, and what the backup leaves out.
    bvCheckItems restoreChecks_;
    bvCheckItems backupChecks_;
    std::shared_ptr<bvTreeLogin> login_;
    std::unique_ptr<bvTreeWorker> worker_;
};
