// Nodes the user adds to the backup tree by typing their names, for paths
// that may not exist yet.
#include "platform/find.h"
#include "platform/text.h"
#include "ui/file_tree_model.h"

#include <algorithm>

QModelIndex bvFileTreeModel::beginInsert(const QModelIndex& parentIndex, bool folder) {
    // Only one placeholder exists at a time; asking on a file puts it under the file's folder.
    cancelInsert();
    bvFileTreeNode* parent = nodeOf(parentIndex);
    if (!parentIndex.isValid()) {
        return {};
    }
    if (!parent->IsContainer()) {
        parent = parent->parent;
    }
    const int row = static_cast<int>(parent->children.size());
    beginInsertRows(indexOf(parent), row, row);
    auto node = std::make_unique<bvFileTreeNode>();
    node->parent = parent;
    node->row = row;
    node->kind = folder ? bvFileNodeKind::Folder : bvFileNodeKind::File;
    node->name = tr("< New Backup Item >");
    node->check = bvCheck::None;
    node->exists = false;
    // Marked listed so the view never tries to fetch children for it.
    node->listed = true;
    inserting_ = node.get();
    insertingFolder_ = folder;
    parent->children.push_back(std::move(node));
    endInsertRows();
    return indexOf(inserting_);
}

void bvFileTreeModel::cancelInsert() {
    if (inserting_ == nullptr) {
        return;
    }
    bvFileTreeNode* parent = inserting_->parent;
    const int row = inserting_->row;
    // Cleared before the rows go, so data and flags no longer treat the node as the placeholder
    // while it is being removed.
    inserting_ = nullptr;
    beginRemoveRows(indexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
}

namespace {

// What a name typed under a container stands for: the node's shown name,
// kind and path, or the message that refuses the name.
struct bvTypedNode {
    QString name;
    bvFileNodeKind kind = bvFileNodeKind::Folder;
    std::u16string path;
    QString refusal;
};

bvTypedNode ReadTypedName(const bvFileTreeNode& parent, const QString& typedName, bool folder) {
    bvTypedNode typed;
    QString& name = typed.name;
    name = typedName;
    while (!name.isEmpty() &&
           (name.front().isSpace() || name.front() == u'\\' || name.front() == u'/')) {
        name.remove(0, 1);
    }
    while (!name.isEmpty() &&
           (name.back().isSpace() || name.back() == u'\\' || name.back() == u'/')) {
        name.chop(1);
    }
    typed.kind = folder ? bvFileNodeKind::Folder : bvFileNodeKind::File;
    if (parent.kind == bvFileNodeKind::ComputerRoot) {
        if (name.size() != 2 || !name[0].isLetter() || name[1] != u':') {
            typed.refusal = bvFileTreeModel::tr(
                "Invalid name for a local drive.  Drive letters should be entered like 'C:'.");
            return typed;
        }
        name = name.toUpper();
        typed.kind = bvFileNodeKind::Drive;
        typed.path = ToText(name);
        return typed;
    }
    static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
    // An empty name is refused with the same message as a forbidden character.
    if (name.isEmpty() ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return kForbidden.contains(c); })) {
        typed.refusal = bvFileTreeModel::tr(
            "A filename cannot contain any of the following characters:\n\t\t\\ / : * ? \" < > |");
        return typed;
    }
    if (parent.kind == bvFileNodeKind::NetworkRoot || parent.kind == bvFileNodeKind::Group) {
        name = QStringLiteral("\\\\%1").arg(name);
        typed.kind = bvFileNodeKind::Computer;
        typed.path = ToText(name);
    } else {
        if (parent.kind == bvFileNodeKind::Computer) {
            typed.kind = bvFileNodeKind::Share;
        }
        typed.path = ToText(QStringLiteral("%1\\%2").arg(FromText(parent.path), name));
    }
    return typed;
}

} // namespace

QString bvFileTreeModel::insertNode(const QModelIndex& parentIndex, const QString& typedName,
                                    bool folder, QModelIndex* inserted) {
    bvFileTreeNode* parent = nodeOf(parentIndex);
    if (!parentIndex.isValid()) {
        return tr("Item already exists!");
    }
    if (!parent->IsContainer()) {
        parent = parent->parent;
    }
    bvTypedNode typed = ReadTypedName(*parent, typedName, folder);
    if (!typed.refusal.isEmpty()) {
        return typed.refusal;
    }
    // A sibling with the same name or path, compared ignoring case, refuses the name.
    for (const auto& sibling : parent->children) {
        if (sibling->name.compare(typed.name, Qt::CaseInsensitive) == 0 ||
            platform::EqualsNoCase(sibling->path, typed.path)) {
            return tr("Item already exists!");
        }
    }
    const int row = static_cast<int>(parent->children.size());
    beginInsertRows(indexOf(parent), row, row);
    auto node = std::make_unique<bvFileTreeNode>();
    node->parent = parent;
    node->row = row;
    node->kind = typed.kind;
    node->name = typed.name;
    node->path = std::move(typed.path);
    platform::FindData data;
    // A computer has no entry to look at: its listing tells whether it is
    // there.
    node->exists =
        node->kind == bvFileNodeKind::Computer || platform::GetFindData(node->path, data) == 0;
    node->attributes = node->exists ? data.attributes : 0;
    node->size = data.size;
    node->time = data.lastWriteTime;
    node->check = initialState(parent, node->path, node->includedBelow);
    // Under a parent that is neither included nor excluded, the new node starts unchecked.
    if (!bvCheck::IsIncluded(parent->check) && !bvCheck::IsExcluded(parent->check)) {
        node->check = bvCheck::Unchecked;
    }
    // A missing path is marked listed, so nothing is fetched for it.
    node->listed = !node->exists;
    parent->children.push_back(std::move(node));
    endInsertRows();
    // Compares just the new row with its target, the range being the last child only.
    compareWithTargets(parent, parent->children.size() - 1, parent->children.size());
    if (inserted != nullptr) {
        *inserted = indexOf(parent->children.back().get());
    }
    return {};
}
