// The restore tree of a profile window: every selected item seen from the
// target side, under the name it has there, with the status of each source
// and target pair.
#pragma once

#include "platform/clock.h"

#include <QAbstractItemModel>
#include <memory>
#include <string>
#include <vector>

class bvxBackupProfile;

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
    // at both sides afresh.
    void rebuild();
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

private:
    QModelIndex indexOf(const bvRestoreNode* node) const;
    void lookAt(bvRestoreNode& node);

    bvxBackupProfile& profile_;
    std::unique_ptr<bvRestoreNode> root_;
    quint64 generation_ = 0;
};
