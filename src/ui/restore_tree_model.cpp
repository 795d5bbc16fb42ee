#include "ui/restore_tree_model.h"

#include "fs/file_selector.h"
#include "fs/formatting.h"
#include "fs/name_mangler.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <QBrush>
#include <QPalette>
#include <algorithm>

using namespace bvTreeText;

namespace {

constexpr int kStatusUpdating = 2;

// Lists both sides of a folder pair and pairs their entries by name (an
// exact match first, then without regard to case); on the worker.
std::vector<std::unique_ptr<bvRestoreNode>> PairFolder(const bvRestoreNode& node,
                                                       const bvxFileSelector& selector,
                                                       const std::atomic<bool>& stopping) {
    std::vector<bvListedChild> sources;
    std::vector<bvListedChild> targets;
    if (node.source.folder) {
        ListFolderChildren(node.sourcePath, bvFileNodeKind::Folder, stopping, sources, &selector,
                           bvListingSide::Source);
    }
    if (node.target.folder) {
        ListFolderChildren(node.targetPath, bvFileNodeKind::Folder, stopping, targets, &selector,
                           bvListingSide::Target);
    }
    std::vector<std::unique_ptr<bvRestoreNode>> children;
    children.reserve(sources.size() + targets.size());
    auto newChild = [&](std::u16string_view name) {
        auto child = std::make_unique<bvRestoreNode>();
        child->row = static_cast<int>(children.size());
        child->name = FromText(name);
        children.push_back(std::move(child));
        return children.back().get();
    };
    bvListedNames targetNames(targets);
    for (const bvListedChild& source : sources) {
        const std::size_t match = targetNames.Take(source.name);
        bvRestoreNode* child = newChild(source.name);
        child->sourcePath = JoinPath(node.sourcePath, source.name);
        child->source = SideOf(source, node.source.fileSystemType);
        child->targetPath =
            JoinPath(node.targetPath, match < targets.size() ? targets[match].name : source.name);
        if (match < targets.size()) {
            child->target = SideOf(targets[match], node.target.fileSystemType);
        }
        child->status = ComparePair(child->source, child->target).second;
        child->listed = !(child->source.folder || child->target.folder);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targetNames.Taken(i)) {
            continue;
        }
        bvRestoreNode* child = newChild(targets[i].name);
        child->sourcePath = JoinPath(node.sourcePath, targets[i].name);
        child->targetPath = JoinPath(node.targetPath, targets[i].name);
        child->target = SideOf(targets[i], node.target.fileSystemType);
        child->status = ComparePair(child->source, child->target).second;
        child->listed = !child->target.folder;
    }
    return children;
}

} // namespace

bvRestoreTreeModel::bvRestoreTreeModel(bvxBackupProfile& profile, QObject* parent)
    : QAbstractItemModel(parent), profile_(profile), worker_(std::make_unique<bvTreeWorker>()) {
    rebuild();
}

bvRestoreTreeModel::~bvRestoreTreeModel() {
    // The worker's jobs read the nodes: they end before the tree goes.
    worker_.reset();
}

void bvRestoreTreeModel::rebuild() {
    beginResetModel();
    ++generation_;
    listings_ = 0;
    auto selector = std::make_shared<bvxFileSelector>();
    selector->ConfigureFrom(profile_.activeOptions());
    selector_ = std::move(selector);
    root_ = std::make_unique<bvRestoreNode>();
    root_->listed = true;
    const std::u16string target =
        profile_.targets.empty() ? std::u16string() : profile_.targets.front();
    // Names now; both sides are looked at on the worker, since a source or
    // a target may sit on a computer that takes its time to answer.
    auto pairs = std::make_shared<std::vector<bvRestoreNode>>();
    for (const bvxFileItem& item : profile_.backupItems.items()) {
        if (item.excluded()) {
            continue;
        }
        auto node = std::make_unique<bvRestoreNode>();
        node->parent = root_.get();
        node->row = static_cast<int>(root_->children.size());
        node->sourcePath = item.path;
        node->listed = true;
        if (!target.empty()) {
            bvxFileNameMangler mangler;
            mangler.Setup(target, item.path, item.allContents(),
                          static_cast<bvxNameMode>(profile_.nameMode), false);
            node->targetPath = mangler.MapForward(mangler.SourceRoot());
            while (node->targetPath.size() > 3 && node->targetPath.back() == u'\\') {
                node->targetPath.pop_back();
            }
            node->name = FromText(node->targetPath);
            node->status = kStatusUpdating;
        } else {
            node->name = tr("%1 (no destination)").arg(FromText(item.path));
        }
        bvRestoreNode pair;
        pair.sourcePath = node->sourcePath;
        pair.targetPath = node->targetPath;
        pairs->push_back(std::move(pair));
        root_->children.push_back(std::move(node));
    }
    if (!pairs->empty()) {
        ++listings_;
        worker_->Post([this, pairs, target, generation = generation_](const std::atomic<bool>&) {
            const int targetType = target.empty() ? 0 : FileSystemTypeOf(target);
            for (bvRestoreNode& pair : *pairs) {
                pair.source = SideOf(pair.sourcePath, FileSystemTypeOf(pair.sourcePath));
                if (!target.empty()) {
                    pair.target = SideOf(pair.targetPath, targetType);
                    pair.status = ComparePair(pair.source, pair.target).second;
                }
            }
            QMetaObject::invokeMethod(
                this,
                [this, pairs, generation] {
                    if (generation == generation_) {
                        takeTopLevel(*pairs);
                    }
                },
                Qt::QueuedConnection);
        });
    }
    if (root_->children.empty()) {
        auto node = std::make_unique<bvRestoreNode>();
        node->parent = root_.get();
        node->placeholder = true;
        node->listed = true;
        node->name = tr("< No items are selected for backup >");
        root_->children.push_back(std::move(node));
    }
    endResetModel();
}

void bvRestoreTreeModel::takeTopLevel(const std::vector<bvRestoreNode>& pairs) {
    --listings_;
    // Which items can open changes: the view learns it from a new layout.
    emit layoutAboutToBeChanged();
    for (std::size_t i = 0; i < pairs.size() && i < root_->children.size(); ++i) {
        bvRestoreNode& node = *root_->children[i];
        node.source = pairs[i].source;
        node.target = pairs[i].target;
        node.status = pairs[i].status;
        node.listed = !(node.source.folder || node.target.folder) || node.targetPath.empty();
    }
    emit layoutChanged();
    emit topLevelKnown();
}

bvRestoreNode* bvRestoreTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<bvRestoreNode*>(index.internalPointer()) : root_.get();
}

QModelIndex bvRestoreTreeModel::indexOf(const bvRestoreNode* node) const {
    if (node == nullptr || node == root_.get()) {
        return {};
    }
    return createIndex(node->row, 0, const_cast<bvRestoreNode*>(node));
}

QModelIndex bvRestoreTreeModel::indexOfTarget(std::u16string_view path) const {
    std::vector<const bvRestoreNode*> stack{root_.get()};
    while (!stack.empty()) {
        const bvRestoreNode* node = stack.back();
        stack.pop_back();
        for (const auto& child : node->children) {
            if (platform::EqualsNoCase(child->targetPath, path)) {
                return indexOf(child.get());
            }
            stack.push_back(child.get());
        }
    }
    return {};
}

QModelIndex bvRestoreTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const bvRestoreNode* node = nodeOf(parent);
    if (row < 0 || row >= static_cast<int>(node->children.size()) || column < 0 ||
        column >= ColumnCount) {
        return {};
    }
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex bvRestoreTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    return indexOf(nodeOf(child)->parent);
}

int bvRestoreTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.column() > 0 ? 0 : static_cast<int>(nodeOf(parent)->children.size());
}

int bvRestoreTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

bool bvRestoreTreeModel::hasChildren(const QModelIndex& parent) const {
    const bvRestoreNode* node = nodeOf(parent);
    if (parent.column() > 0) {
        return false;
    }
    return node->listed ? !node->children.empty() : true;
}

bool bvRestoreTreeModel::canFetchMore(const QModelIndex& parent) const {
    const bvRestoreNode* node = nodeOf(parent);
    return parent.isValid() && !node->listed && !node->listing;
}

void bvRestoreTreeModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) {
        return;
    }
    bvRestoreNode* node = nodeOf(parent);
    node->listing = true;
    ++listings_;
    // The worker gets a copy of what it reads: the tree may be rebuilt while
    // it lists.
    auto pair = std::make_shared<bvRestoreNode>();
    pair->sourcePath = node->sourcePath;
    pair->targetPath = node->targetPath;
    pair->source = node->source;
    pair->target = node->target;
    worker_->Post([this, node, pair, selector = selector_,
                   generation = generation_](const std::atomic<bool>& stopping) {
        auto children = std::make_shared<std::vector<std::unique_ptr<bvRestoreNode>>>(
            PairFolder(*pair, *selector, stopping));
        QMetaObject::invokeMethod(
            this,
            [this, node, children, generation] {
                if (generation == generation_) { // else the node is gone
                    takeChildren(node, std::move(*children));
                }
            },
            Qt::QueuedConnection);
    });
}

void bvRestoreTreeModel::takeChildren(bvRestoreNode* node,
                                      std::vector<std::unique_ptr<bvRestoreNode>> children) {
    --listings_;
    node->listing = false;
    node->listed = true;
    if (children.empty()) {
        const QModelIndex index = indexOf(node);
        emit dataChanged(index, index);
        return;
    }
    beginInsertRows(indexOf(node), 0, static_cast<int>(children.size()) - 1);
    node->children = std::move(children);
    for (const auto& child : node->children) {
        child->parent = node;
    }
    endInsertRows();
}

QVariant bvRestoreTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const bvRestoreNode& node = *nodeOf(index);
    const bool file = node.target.exists && !node.target.folder;
    if (role == Qt::ForegroundRole && (node.placeholder || !node.target.exists)) {
        return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == SizeColumn) {
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        }
        if (index.column() == StatusColumn || index.column() == DateColumn) {
            return QVariant(Qt::AlignCenter);
        }
        return {};
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case NameColumn:
        return node.name;
    case SourceColumn:
        return node.placeholder ? QString() : FromText(node.sourcePath);
    case StatusColumn:
        return StatusText(node.status);
    case SizeColumn:
        return file ? FromText(FormatSize(node.target.size)) : QString();
    case DateColumn:
        return file ? FromText(FormatDisplayDateTime(node.target.time)) : QString();
    default:
        return {};
    }
}

QVariant bvRestoreTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case NameColumn:
        return tr("Backup Copy");
    case SourceColumn:
        return tr("Source");
    case StatusColumn:
        return tr("Status");
    case SizeColumn:
        return tr("Size");
    case DateColumn:
        return tr("Modification Date");
    default:
        return {};
    }
}
