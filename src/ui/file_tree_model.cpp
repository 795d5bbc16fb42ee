// The backup tree's nodes and what the views ask of them: the roots made
// again from the profile, the way from a node to its index and back, and the
// cells' texts and looks.
#include "ui/file_tree_model.h"

#include "fs/directory.h"
#include "fs/file_selector.h"
#include "fs/formatting.h"
#include "fs/paths.h"
#include "platform/drives.h"
#include "profile/backup_profile.h"

#include <QBrush>
#include <QFont>
#include <QPalette>
#include <QThread>

// Runs on the worker thread that the constructor moves the lister to. It fills a fresh vector,
// then sends the request id with the children and the error code. The model's stopping flag can
// cut a listing short, and the selector is null unless the tree shows filtered items only.
void bvFolderLister::list(quint64 id, const QString& path, int kind,
                          const std::shared_ptr<const bvxFileSelector>& selector) {
    // Held by a shared pointer so that the signal can carry the result to the model's thread; the
    // constructor registers this type for the queued connection.
    auto children = std::make_shared<std::vector<bvListedChild>>();
    const std::uint32_t error =
        ListFolderChildren(ToText(path), static_cast<bvFileNodeKind>(kind), *stopping_, *children,
                           selector.get(), bvListingSide::Source, login_.get());
    emit listed(id, children, error);
}

bvFileTreeModel::bvFileTreeModel(bvxBackupProfile& profile, QObject* parent)
    : bvCheckTreeModel(parent), profile_(profile),
      stopping_(std::make_shared<std::atomic<bool>>(false)),
      login_(std::make_shared<bvTreeLogin>(this)) {
    // Without this registration the queued connection could not deliver the shared vector across
    // threads.
    qRegisterMetaType<std::shared_ptr<std::vector<bvListedChild>>>();
    thread_ = std::make_unique<QThread>();
    lister_ = new bvFolderLister(stopping_, login_);
    // From here the lister lives on the worker thread, and the thread's finished signal deletes it
    // there, so the model never deletes it directly.
    lister_->moveToThread(thread_.get());
    connect(thread_.get(), &QThread::finished, lister_, &QObject::deleteLater);
    // Queued, so takeListing always runs on the model's thread and nodes are only touched there.
    connect(lister_, &bvFolderLister::listed, this, &bvFileTreeModel::takeListing,
            Qt::QueuedConnection);
    thread_->start();
    // The two roots exist before any view asks for rows.
    rebuild();
}

bvFileTreeModel::~bvFileTreeModel() {
    // A listing under way stops at its next entry, and a log-in it waits
    // for ends as cancelled; its result is dropped.
    stopping_->store(true);
    login_->Close();
    thread_->quit();
    thread_->wait();
}

void bvFileTreeModel::rebuild(bool clearErrors) {
    if (clearErrors) {
        recordedErrors_.clear();
    }
    beginResetModel();
    // Every old node is about to go, so pending requests, arriving rows, comparisons and the
    // placeholder being named are all dropped with them.
    ++generation_;
    comparing_ = 0;
    inserting_ = nullptr;
    // Rebuilt from the active options each time, so a change of options shows only after a
    // rebuild.
    if (filteredOnly_) {
        auto selector = std::make_shared<bvxFileSelector>();
        selector->ConfigureFrom(profile_.activeOptions());
        selector_ = std::move(selector);
    } else {
        selector_.reset();
    }
    pending_.clear();
    arriving_.clear();
    // checks_ and names_ must match the profile before any node's state is worked out.
    takeProfileLists();
    root_ = std::make_unique<bvFileTreeNode>();
    root_->listed = true;
    root_->kind = bvFileNodeKind::Group;
    for (const auto kind : {bvFileNodeKind::ComputerRoot, bvFileNodeKind::NetworkRoot}) {
        auto node = std::make_unique<bvFileTreeNode>();
        node->parent = root_.get();
        node->row = static_cast<int>(root_->children.size());
        node->kind = kind;
        node->name = kind == bvFileNodeKind::ComputerRoot ? tr("My Computer") : tr("Network");
        // Alias paths: nothing on disk has them, and they sort before any.
        node->path = std::u16string(1, u'\x01') + ToText(node->name);
        // Everything included lies under one of the two roots.
        int below = 0;
        // Items that are not excluded count toward the network root when their path starts with
        // two backslashes, and toward My Computer otherwise. For example, C:\Data, \\srv\share and
        // an excluded D:\Tmp give 1 and 1.
        for (const bvxFileItem& item : profile_.backupItems.items()) {
            if (!item.excluded() &&
                item.path.starts_with(u"\\\\") == (kind == bvFileNodeKind::NetworkRoot)) {
                ++below;
            }
        }
        node->includedBelow = below;
        node->check = below > 0 ? bvCheck::NoBoxSomethingBelow : bvCheck::None;
        root_->children.push_back(std::move(node));
    }
    endResetModel();
    // The roots are there at once.
    emit folderFilled(QModelIndex());
}

// An invalid index stands for the invisible root, so the top level is handled like any other
// parent.
bvFileTreeNode* bvFileTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<bvFileTreeNode*>(index.internalPointer()) : root_.get();
}

QModelIndex bvFileTreeModel::indexOf(const bvFileTreeNode* node, int column) const {
    if (node == nullptr || node == root_.get()) {
        return {};
    }
    // The node's row must equal its position in its parent's children, or views get the wrong
    // rows.
    return createIndex(node->row, column, const_cast<bvFileTreeNode*>(node));
}

// Searches only loaded nodes, depth first. For \\srv\share\a it skips My Computer, goes through
// Network and its groups, then \\srv, and returns \\srv\share\a.
QModelIndex bvFileTreeModel::indexOfPath(std::u16string_view path) const {
    // Down the one child whose path holds the path; through every root and
    // group (no file-system path) on the path's side.
    std::vector<const bvFileTreeNode*> stack{root_.get()};
    while (!stack.empty()) {
        const bvFileTreeNode* node = stack.back();
        stack.pop_back();
        for (const auto& child : node->children) {
            if (SameHostPath(child->path, path)) {
                return indexOf(child.get());
            }
            // A real path is entered only when it is a prefix of the path sought; an alias or
            // empty path is entered only on the matching side (UNC or not).
            if (!child->path.empty() && child->path[0] != u'\x01') {
                if (IsPathPrefix(child->path, path)) {
                    stack.push_back(child.get());
                }
            } else if ((child->kind == bvFileNodeKind::ComputerRoot) != path.starts_with(u"\\\\")) {
                stack.push_back(child.get());
            }
        }
    }
    return {};
}

QModelIndex bvFileTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const bvFileTreeNode* node = nodeOf(parent);
    if (node == nullptr || row < 0 || row >= static_cast<int>(node->children.size()) ||
        column < 0 || column >= ColumnCount) {
        return {};
    }
    // The internal pointer is the child node itself, which nodeOf reads back.
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex bvFileTreeModel::parent(const QModelIndex& child) const {
    const bvFileTreeNode* node = nodeOf(child);
    // The two roots have the invisible root as parent, which views see as no parent.
    if (!child.isValid() || node->parent == root_.get()) {
        return {};
    }
    return indexOf(node->parent);
}

int bvFileTreeModel::rowCount(const QModelIndex& parent) const {
    // Only the first column has children, as Qt trees expect.
    if (parent.column() > 0) {
        return 0;
    }
    return static_cast<int>(nodeOf(parent)->children.size());
}

int bvFileTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

bool bvFileTreeModel::hasChildren(const QModelIndex& parent) const {
    const bvFileTreeNode* node = nodeOf(parent);
    if (parent.column() > 0) {
        return false;
    }
    // Before listing, an existing container is assumed to have children so that the view shows an
    // expander and asks to fetch; after listing, the real count decides.
    return node->listed ? !node->children.empty() : node->IsContainer() && node->exists;
}

QString bvFileTreeModel::pathOf(const QModelIndex& index) const {
    return index.isValid() ? FromText(nodeOf(index)->path) : QString();
}

bool bvFileTreeModel::isListing(const QModelIndex& index) const {
    return nodeOf(index)->listing;
}

bool bvFileTreeModel::isGroup(const QModelIndex& index) const {
    return index.isValid() && nodeOf(index)->kind == bvFileNodeKind::Group;
}

std::u16string bvFileTreeModel::propertiesPath(const QModelIndex& index) const {
    const bvFileTreeNode* node = nodeOf(index);
    // Alias roots and groups have no file-system path to show properties for.
    if (!index.isValid() || node->path.empty() || node->path[0] == u'\x01') {
        return {};
    }
    return node->path;
}

QVariant bvFileTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const bvFileTreeNode& node = *nodeOf(index);
    const bool existingFile = node.kind == bvFileNodeKind::File && node.exists;
    if (role == Qt::CheckStateRole && index.column() == NameColumn) {
        if (!node.HasCheckBox()) {
            // Roots and groups show no box, while other nodes report whatever state they hold.
            return {}; // a group has no box, whatever it inherits
        }
        return bvCheck::CheckStateValue(node.check);
    }
    if (role == Qt::ForegroundRole) {
        // Excluded, missing or failed nodes are greyed in every column.
        if (bvCheck::IsExcluded(node.check) || !node.exists || node.error != 0) {
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        }
        if (index.column() == DestinationColumn) {
            return QBrush(QPalette().color(QPalette::Link));
        }
        return {};
    }
    // Only the plain Excluded state is struck out; other states that IsExcluded accepts are only
    // greyed.
    if (role == Qt::FontRole && index.column() == NameColumn && node.check == bvCheck::Excluded) {
        QFont font;
        font.setStrikeOut(true);
        return font;
    }
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case SizeColumn:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        case StatusColumn:
        case DateColumn:
        case AttributesColumn:
            return QVariant(Qt::AlignCenter);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == NameColumn) {
        if (node.kind == bvFileNodeKind::Drive) {
            // Where the drive is on this host: C: is its root folder.
            std::string host;
            // The backslash makes a drive such as C: map to its root folder rather than a current
            // folder.
            platform::ToHostPath(node.path + u"\\", host);
            return QStringLiteral("%1 = %2").arg(FromText(node.path), QString::fromStdString(host));
        }
        return FromText(node.path.starts_with(u'\x01') ? std::u16string() : node.path);
    }
    if (role == Qt::EditRole && index.column() == NameColumn) {
        return node.name;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case NameColumn:
        return node.name;
    case DestinationColumn:
        return destinationOf(&node);
    case StatusColumn:
        // Status only means something for nodes the backup takes.
        return bvCheck::IsIncluded(node.check) ? StatusText(node.status) : QString();
    case SizeColumn:
        // Size, date and attributes are shown only for files that exist.
        return existingFile ? FromText(FormatSize(node.size)) : QString();
    case DateColumn:
        return existingFile ? FromText(FormatDisplayDateTime(node.time)) : QString();
    case TypeColumn:
        return TypeText(node.kind, node.name);
    case AttributesColumn:
        return existingFile ? FromText(bvxDirectory::AttributeLetters(node.attributes)) : QString();
    default:
        return {};
    }
}

bool bvFileTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The name typed for the placeholder: parent and kind are read first, because cancelInsert
    // destroys the placeholder, and the real node is then appended.
    if (role == Qt::EditRole && inserting_ != nullptr && nodeOf(index) == inserting_) {
        const QModelIndex parent = indexOf(inserting_->parent);
        const bool folder = insertingFolder_;
        cancelInsert();
        QModelIndex inserted;
        const QString refusal = insertNode(parent, value.toString(), folder, &inserted);
        if (!refusal.isEmpty()) {
            emit insertRefused(refusal);
        } else {
            emit nodeInserted(inserted);
        }
        // True even on refusal, so the view ends editing; the refusal goes out by signal.
        return true;
    }
    // The view's own toggle stands for a click on the box: the rules, not the
    // value it offers, decide the new state.
    if (role != Qt::CheckStateRole || index.column() != NameColumn) {
        return false;
    }
    return clickCheck(index);
}

QVariant bvFileTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static_assert(AttributesColumn == 6 && ColumnCount == 7, "the trees share their columns");
    return TreeColumnHeader(section, orientation, role, tr("Source"));
}

Qt::ItemFlags bvFileTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The placeholder is editable by name and gets no check box.
    if (index.column() == NameColumn && nodeOf(index) == inserting_) {
        return flags | Qt::ItemIsEditable;
    }
    if (index.column() == NameColumn && nodeOf(index)->HasCheckBox()) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}
