// The backup tree's check boxes: each node's state from the profile's list,
// the rules of a click, and finding what is checked.
#include "profile/backup_profile.h"
#include "ui/file_tree_model.h"

// A node's state: its own item in the profile, else what it inherits from
// its parent, else whether something below it is included.
int bvFileTreeModel::initialState(const bvFileTreeNode* parent, std::u16string_view path,
                                  int& includedBelow) const {
    // IncludedBelow is counted first because the state depends on it: a node with nothing of its
    // own can still show that something below it is included.
    includedBelow = checks_.IncludedBelow(path);
    return bvCheck::Of(parent->check, checks_.Own(path), includedBelow, true);
}

// Called before any state is computed, since checks_ and names_ otherwise hold the list as it was
// at the last call.
void bvFileTreeModel::takeProfileLists() {
    checks_ = bvCheckItems(profile_.backupItems);
    names_ = std::make_unique<bvxRunTargetNames>(profile_, false);
}

int bvFileTreeModel::checkState(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->check : bvCheck::None;
}

bool bvFileTreeModel::hasCheckBox(const QModelIndex& index) const {
    return index.isValid() && nodeOf(index)->HasCheckBox() && nodeOf(index) != inserting_;
}

bool bvFileTreeModel::clickCheck(const QModelIndex& index) {
    bvFileTreeNode* node = nodeOf(index);
    // Nodes without a box, unnamed nodes, the "." entry and the placeholder being named ignore
    // clicks.
    if (!index.isValid() || !node->HasCheckBox() || node->name.isEmpty() ||
        node->name == QStringLiteral(".") || node == inserting_) {
        return false;
    }
    const int before = node->check;
    const int after =
        bvCheck::AfterClick(before, node->parent != nullptr ? node->parent->check : bvCheck::None);
    if (after == before) {
        return false;
    }
    emit aboutToCheck();
    // The list decides; the tree then shows what it says, below the node
    // and above it.
    profile_.checkBackupItem(node->path, bvCheck::IsIncluded(after), node->IsContainer());
    // The new state comes from the list, so node->check below holds what the list says, which may
    // differ from after.
    syncChecks();
    refreshStatuses();
    emit checkChanged(FromText(node->path), node->check, node->IsContainer());
    return true;
}

// A parent's state is always updated before it is pushed, so its children are computed from its
// new state. For each parent, one dataChanged covers the first through the last changed row: if
// rows 2 and 7 change, rows 2 to 7 are reported across all columns.
void bvFileTreeModel::syncChecks() {
    takeProfileLists();
    std::vector<bvFileTreeNode*> stack{root_.get()};
    while (!stack.empty()) {
        bvFileTreeNode* parent = stack.back();
        stack.pop_back();
        int first = -1;
        int last = -1;
        for (const auto& child : parent->children) {
            int below = 0;
            int state = 0;
            // The roots are counted as in rebuild, from the not-excluded items on their side.
            if (child->kind == bvFileNodeKind::ComputerRoot ||
                child->kind == bvFileNodeKind::NetworkRoot) {
                below = 0;
                for (const bvxFileItem& item : profile_.backupItems.items()) {
                    if (!item.excluded() && item.path.starts_with(u"\\\\") ==
                                                (child->kind == bvFileNodeKind::NetworkRoot)) {
                        ++below;
                    }
                }
                state = below > 0 ? bvCheck::NoBoxSomethingBelow : bvCheck::None;
            } else if (child.get() == inserting_) {
                state = child->check;
                below = child->includedBelow;
            } else {
                state = initialState(parent, child->path, below);
                // Nodes without a box only show whether something below them is included.
                if (!child->HasCheckBox()) {
                    state = below > 0 ? bvCheck::NoBoxSomethingBelow : bvCheck::None;
                }
            }
            if (state != child->check || below != child->includedBelow) {
                child->check = state;
                child->includedBelow = below;
                first = first < 0 ? child->row : first;
                last = child->row;
            }
            if (!child->children.empty()) {
                stack.push_back(child.get());
            }
        }
        if (first >= 0) {
            emit dataChanged(
                indexOf(parent->children[static_cast<std::size_t>(first)].get()),
                indexOf(parent->children[static_cast<std::size_t>(last)].get(), ColumnCount - 1));
        }
    }
}

QStringList bvFileTreeModel::foldersToChecked(QSet<QString>& seek) const {
    QStringList folders;
    for (const bvxFileItem& item : profile_.backupItems.items()) {
        if (item.excluded()) {
            continue;
        }
        const QString path = FromText(item.path);
        folders.append(
            FromText(item.path.starts_with(u"\\\\") ? u"\x01Network" : u"\x01My Computer"));
        qsizetype end = path.startsWith(QStringLiteral("\\\\")) ? path.indexOf(u'\\', 2) : -1;
        if (end > 0) {
            // The computer, in whichever workgroup it is listed.
            folders.append(path.left(end));
            seek.insert(path.left(end));
        } else {
            // A path with no backslash, such as C:, adds only its root alias.
            end = path.indexOf(u'\\');
            if (end >= 0) {
                folders.append(path.left(end)); // the drive
            }
        }
        while (end >= 0) {
            const qsizetype next = path.indexOf(u'\\', end + 1);
            if (next < 0) {
                break;
            }
            folders.append(path.left(next));
            end = next;
        }
    }
    return folders;
}
