// The restore tree of a profile window: every selected item seen from the
// target side, under the name it has there, with the status of each source
// and target pair.
#pragma once

#include "ui/tree_support.h"

#include <QAbstractItemModel>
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
    int status = 0; // the target's
    bool listed = false;
    bool listing = false;
    bool placeholder = false; // a line of text, not an item
};

class bvRestoreTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { NameColumn, SourceColumn, StatusColumn, SizeColumn, DateColumn, ColumnCount };

    explicit bvRestoreTreeModel(bvxBackupProfile& profile, QObject* parent = nullptr);
    ~bvRestoreTreeModel() override;

    // Makes the top level again from the profile's included items, looking
    // at both sides afresh. Folders are listed on the model's worker, with
    // the selection rules of the profile's active options.
    void rebuild();
    // Whether a folder is being listed.
    bool isBusy() const { return listings_ > 0; }
    bvRestoreNode* nodeOf(const QModelIndex& index) const;
    // A loaded node by its target path (no case), else an invalid index.
    QModelIndex indexOfTarget(std::u16string_view path) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // Both sides of the selected items are known after a rebuild.
    void topLevelKnown();

private:
    QModelIndex indexOf(const bvRestoreNode* node) const;
    void takeChildren(bvRestoreNode* node, std::vector<std::unique_ptr<bvRestoreNode>> children);
    void takeTopLevel(const std::vector<bvRestoreNode>& pairs);

    bvxBackupProfile& profile_;
    std::unique_ptr<bvRestoreNode> root_;
    quint64 generation_ = 0;
    int listings_ = 0;
    std::shared_ptr<const bvxFileSelector> selector_;
    std::unique_ptr<bvTreeWorker> worker_;
};
