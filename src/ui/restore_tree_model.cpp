#include "ui/restore_tree_model.h"

#include "fs/file_system_types.h"
#include "fs/file_utilities.h"
#include "fs/formatting.h"
#include "fs/name_mangler.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "ui/file_tree_model.h"

#include <QBrush>
#include <QPalette>
#include <QTimer>
#include <algorithm>
#include <map>

namespace {

QString FromText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\') {
        path.push_back(u'\\');
    }
    path.append(name);
    return path;
}

int FileSystemTypeOf(std::u16string_view path) {
    bvxFileUtilities utilities;
    platform::ErrorCode error = 0;
    const int type = utilities.GetFileSystemType(path, error);
    return error == 0 ? type : 0;
}

bvPairSide SideOf(std::u16string_view path, int fileSystemType) {
    bvPairSide side;
    platform::FindData data;
    if (path.empty() || platform::GetFindData(path, data) != 0) {
        return side;
    }
    side.exists = true;
    side.folder = (data.attributes & platform::kAttrDirectory) != 0;
    side.size = data.size;
    side.time = data.lastWriteTime;
    side.fileSystemType = fileSystemType;
    return side;
}

bvPairSide SideOf(const bvListedChild& child, int fileSystemType) {
    bvPairSide side;
    side.exists = true;
    side.folder = child.kind != bvFileNodeKind::File;
    side.size = child.size;
    side.time = child.time;
    side.fileSystemType = fileSystemType;
    return side;
}

} // namespace

std::pair<int, int> ComparePair(const bvPairSide& source, const bvPairSide& target) {
    if (!source.exists) {
        return {bvPairStatus::NoSource, bvPairStatus::NoSource};
    }
    if (!target.exists) {
        return {bvPairStatus::NoTarget, bvPairStatus::NoTarget};
    }
    if (source.folder != target.folder) {
        return {bvPairStatus::NoSource, bvPairStatus::NoTarget};
    }
    if (source.folder) {
        return {bvPairStatus::None, bvPairStatus::None};
    }
    const int order =
        CompareFileTimes(source.time, source.fileSystemType, target.time, target.fileSystemType);
    if (order < 0) {
        return {bvPairStatus::SourceOlder, bvPairStatus::TargetOlder};
    }
    if (order > 0) {
        return {bvPairStatus::SourceNewer, bvPairStatus::TargetNewer};
    }
    return source.size == target.size
               ? std::pair{bvPairStatus::Matching, bvPairStatus::Matching}
               : std::pair{bvPairStatus::SizesDiffer, bvPairStatus::SizesDiffer};
}

QString StatusText(int status) {
    static const char* const kTexts[] = {
        "",      "< Off >", "< Updating >", "< No File >", "Newer",    "Older",
        "Newer", "Older",   "No Source",    "No Target",   "Matching", "Sizes Differ",
    };
    return status > 0 && status < 12 ? QObject::tr(kTexts[status]) : QString();
}

bvRestoreTreeModel::bvRestoreTreeModel(bvxBackupProfile& profile, QObject* parent)
    : QAbstractItemModel(parent), profile_(profile) {
    rebuild();
}

bvRestoreTreeModel::~bvRestoreTreeModel() = default;

void bvRestoreTreeModel::rebuild() {
    beginResetModel();
    ++generation_;
    root_ = std::make_unique<bvRestoreNode>();
    root_->listed = true;
    const std::u16string target =
        profile_.targets.empty() ? std::u16string() : profile_.targets.front();
    const int targetType = target.empty() ? 0 : FileSystemTypeOf(target);
    for (const bvxFileItem& item : profile_.backupItems.items()) {
        if (item.excluded()) {
            continue;
        }
        auto node = std::make_unique<bvRestoreNode>();
        node->parent = root_.get();
        node->row = static_cast<int>(root_->children.size());
        node->sourcePath = item.path;
        node->source = SideOf(item.path, FileSystemTypeOf(item.path));
        if (!target.empty()) {
            bvxFileNameMangler mangler;
            mangler.Setup(target, item.path, item.allContents(),
                          static_cast<bvxNameMode>(profile_.nameMode), false);
            node->targetPath = mangler.MapForward(mangler.SourceRoot());
            while (node->targetPath.size() > 3 && node->targetPath.back() == u'\\') {
                node->targetPath.pop_back();
            }
            node->target = SideOf(node->targetPath, targetType);
            node->status = ComparePair(node->source, node->target).second;
            node->name = FromText(node->targetPath);
        } else {
            node->name = tr("%1 (no destination)").arg(FromText(item.path));
        }
        node->listed = !(node->source.folder || node->target.folder) || target.empty();
        root_->children.push_back(std::move(node));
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

// Lists both sides of a folder pair and pairs their entries by name (an
// exact match first, then without regard to case).
void bvRestoreTreeModel::lookAt(bvRestoreNode& node) {
    std::atomic<bool> never{false};
    std::vector<bvListedChild> sources;
    std::vector<bvListedChild> targets;
    if (node.source.folder) {
        ListFolderChildren(node.sourcePath, bvFileNodeKind::Folder, never, sources);
    }
    if (node.target.folder) {
        ListFolderChildren(node.targetPath, bvFileNodeKind::Folder, never, targets);
    }
    std::vector<bool> paired(targets.size(), false);
    auto newChild = [&](const QString& name) {
        auto child = std::make_unique<bvRestoreNode>();
        child->parent = &node;
        child->row = static_cast<int>(node.children.size());
        child->name = name;
        node.children.push_back(std::move(child));
        return node.children.back().get();
    };
    for (const bvListedChild& source : sources) {
        std::size_t match = targets.size();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!paired[i] && targets[i].name == source.name) {
                match = i;
                break;
            }
        }
        for (std::size_t i = 0; match == targets.size() && i < targets.size(); ++i) {
            if (!paired[i] && platform::EqualsNoCase(targets[i].name, source.name)) {
                match = i;
            }
        }
        bvRestoreNode* child = newChild(FromText(source.name));
        child->sourcePath = JoinPath(node.sourcePath, source.name);
        child->source = SideOf(source, node.source.fileSystemType);
        child->targetPath =
            JoinPath(node.targetPath, match < targets.size() ? targets[match].name : source.name);
        if (match < targets.size()) {
            paired[match] = true;
            child->target = SideOf(targets[match], node.target.fileSystemType);
        }
        child->status = ComparePair(child->source, child->target).second;
        child->listed = !(child->source.folder || child->target.folder);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (paired[i]) {
            continue;
        }
        bvRestoreNode* child = newChild(FromText(targets[i].name));
        child->sourcePath = JoinPath(node.sourcePath, targets[i].name);
        child->targetPath = JoinPath(node.targetPath, targets[i].name);
        child->target = SideOf(targets[i], node.target.fileSystemType);
        child->status = ComparePair(child->source, child->target).second;
        child->listed = !child->target.folder;
    }
    node.listed = true;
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
    // The rows go in on the next turn of the event loop, never inside the
    // caller's own handling of the tree.
    nodeOf(parent)->listing = true;
    QTimer::singleShot(0, this, [this, node = nodeOf(parent), generation = generation_] {
        if (generation != generation_) {
            return; // rebuilt meanwhile: the node is gone
        }
        bvRestoreNode scratch;
        scratch.sourcePath = node->sourcePath;
        scratch.targetPath = node->targetPath;
        scratch.source = node->source;
        scratch.target = node->target;
        lookAt(scratch);
        node->listing = false;
        node->listed = true;
        if (scratch.children.empty()) {
            const QModelIndex index = indexOf(node);
            emit dataChanged(index, index);
            return;
        }
        beginInsertRows(indexOf(node), 0, static_cast<int>(scratch.children.size()) - 1);
        node->children = std::move(scratch.children);
        for (const auto& child : node->children) {
            child->parent = node;
        }
        endInsertRows();
    });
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
