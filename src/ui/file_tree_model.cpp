#include "ui/file_tree_model.h"

#include "fs/directory.h"
#include "fs/error_message.h"
#include "fs/file_selector.h"
#include "fs/formatting.h"
#include "fs/name_mangler.h"
#include "fs/paths.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <QBrush>
#include <QFont>
#include <QPalette>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <unordered_map>

using namespace bvTreeText;

void bvFolderLister::list(quint64 id, const QString& path, int kind,
                          const std::shared_ptr<const bvxFileSelector>& selector) {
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
    qRegisterMetaType<std::shared_ptr<std::vector<bvListedChild>>>();
    thread_ = std::make_unique<QThread>();
    lister_ = new bvFolderLister(stopping_, login_);
    lister_->moveToThread(thread_.get());
    connect(thread_.get(), &QThread::finished, lister_, &QObject::deleteLater);
    connect(lister_, &bvFolderLister::listed, this, &bvFileTreeModel::takeListing,
            Qt::QueuedConnection);
    thread_->start();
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
    ++generation_;
    comparing_ = 0;
    inserting_ = nullptr;
    if (filteredOnly_) {
        auto selector = std::make_shared<bvxFileSelector>();
        selector->ConfigureFrom(profile_.activeOptions());
        selector_ = std::move(selector);
    } else {
        selector_.reset();
    }
    pending_.clear();
    arriving_.clear();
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

bvFileTreeNode* bvFileTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<bvFileTreeNode*>(index.internalPointer()) : root_.get();
}

QModelIndex bvFileTreeModel::indexOf(const bvFileTreeNode* node, int column) const {
    if (node == nullptr || node == root_.get()) {
        return {};
    }
    return createIndex(node->row, column, const_cast<bvFileTreeNode*>(node));
}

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
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex bvFileTreeModel::parent(const QModelIndex& child) const {
    const bvFileTreeNode* node = nodeOf(child);
    if (!child.isValid() || node->parent == root_.get()) {
        return {};
    }
    return indexOf(node->parent);
}

int bvFileTreeModel::rowCount(const QModelIndex& parent) const {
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
    return node->listed ? !node->children.empty() : node->IsContainer() && node->exists;
}

bool bvFileTreeModel::canFetchMore(const QModelIndex& parent) const {
    const bvFileTreeNode* node = nodeOf(parent);
    return parent.isValid() && !node->listed && !node->listing && node->IsContainer() &&
           node->exists;
}

void bvFileTreeModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) {
        startListing(nodeOf(parent));
    }
}

void bvFileTreeModel::startListing(bvFileTreeNode* node) {
    node->listing = true;
    const quint64 id = nextRequest_++;
    pending_.emplace(id, node);
    QMetaObject::invokeMethod(
        lister_,
        [lister = lister_, id, path = FromText(node->path), kind = static_cast<int>(node->kind),
         selector = selector_] { lister->list(id, path, kind, selector); },
        Qt::QueuedConnection);
}

void bvFileTreeModel::takeListing(quint64 id, std::shared_ptr<std::vector<bvListedChild>> children,
                                  quint32 error) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return; // the tree was rebuilt meanwhile
    }
    bvFileTreeNode* node = found->second;
    pending_.erase(found);
    node->error = error;
    if (error != 0) {
        node->listing = false;
        node->listed = true;
        recordedErrors_[platform::ToUpper(node->path)] = error;
        const QModelIndex index = indexOf(node);
        emit dataChanged(index, index.siblingAtColumn(ColumnCount - 1));
        if (error != 1223) {
            const QString place = node->kind == bvFileNodeKind::Computer
                                      ? tr("Network Computer: %1")
                                      : tr("Directory: %1");
            // The system's text ends its own line.
            QString system = FromText(bvErrorMessage(error).String());
            if (!system.endsWith(u'\n')) {
                system += u'\n';
            }
            emit scanFailed(FromText(node->path),
                            tr("Error while scanning\n\nError (%1): %2").arg(error).arg(system) +
                                place.arg(FromText(node->path)));
        }
        emit folderFilled(index);
        return;
    }
    arriving_.push_back(Arrival{node, std::move(children)});
    insertNextBatch();
}

void bvFileTreeModel::insertNextBatch() {
    batchQueued_ = false;
    if (arriving_.empty()) {
        return;
    }
    Arrival& arrival = arriving_.front();
    bvFileTreeNode* node = arrival.node;
    const std::size_t total = arrival.children->size();
    const std::size_t end = std::min(total, arrival.next + kRowsPerBatch);
    if (end > arrival.next) {
        const int first = static_cast<int>(node->children.size());
        beginInsertRows(indexOf(node), first, first + static_cast<int>(end - arrival.next) - 1);
        node->children.reserve(node->children.size() + total - arrival.next);
        for (std::size_t i = arrival.next; i < end; ++i) {
            appendChild(node, (*arrival.children)[i]);
        }
        endInsertRows();
        compareWithTargets(node, static_cast<std::size_t>(first),
                           static_cast<std::size_t>(first) + (end - arrival.next));
        arrival.next = end;
    }
    if (arrival.next >= total) {
        node->listing = false;
        node->listed = true;
        arriving_.erase(arriving_.begin());
        emit folderFilled(indexOf(node));
    }
    if (!arriving_.empty() && !batchQueued_) {
        batchQueued_ = true;
        QTimer::singleShot(0, this, &bvFileTreeModel::insertNextBatch);
    }
}

void bvFileTreeModel::appendChild(bvFileTreeNode* parent, const bvListedChild& listed) {
    auto node = std::make_unique<bvFileTreeNode>();
    node->parent = parent;
    node->row = static_cast<int>(parent->children.size());
    node->kind = listed.kind;
    node->name = FromText(listed.name);
    if (listed.kind == bvFileNodeKind::Group) {
        node->path = parent->path + u"/" + listed.name; // no file-system path
    } else if (parent->kind == bvFileNodeKind::ComputerRoot ||
               parent->kind == bvFileNodeKind::NetworkRoot ||
               parent->kind == bvFileNodeKind::Group) {
        node->path = listed.name;
    } else {
        node->path = JoinPath(parent->path, listed.name);
    }
    if (!listed.displayName.empty()) {
        node->name = FromText(listed.displayName);
    }
    node->size = listed.size;
    node->time = listed.time;
    node->attributes = listed.attributes;
    node->check = initialState(parent, node->path, node->includedBelow);
    if (!node->HasCheckBox()) {
        node->check = node->includedBelow > 0 ? bvCheck::NoBoxSomethingBelow : bvCheck::None;
    }
    if (!recordedErrors_.empty()) {
        if (const auto found = recordedErrors_.find(platform::ToUpper(node->path));
            found != recordedErrors_.end()) {
            node->error = found->second;
            node->listed = true; // unavailable until the errors are cleared
        }
    }
    parent->children.push_back(std::move(node));
}

void bvFileTreeModel::ignoreError(const QString& path) {
    recordedErrors_.erase(platform::ToUpper(ToText(path)));
    const QModelIndex index = indexOfPath(ToText(path));
    if (!index.isValid()) {
        return;
    }
    bvFileTreeNode* node = nodeOf(index);
    node->error = 0;
    // The folder may be tried again.
    node->listed = false;
    emit dataChanged(index, index.siblingAtColumn(ColumnCount - 1));
}

// A node's state: its own item in the profile, else what it inherits from
// its parent, else whether something below it is included.
int bvFileTreeModel::initialState(const bvFileTreeNode* parent, std::u16string_view path,
                                  int& includedBelow) const {
    includedBelow = checks_.IncludedBelow(path);
    return bvCheck::Of(parent->check, checks_.Own(path), includedBelow, true);
}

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
    if (!index.isValid() || node->path.empty() || node->path[0] == u'\x01') {
        return {};
    }
    return node->path;
}

bool bvFileTreeModel::clickCheck(const QModelIndex& index) {
    bvFileTreeNode* node = nodeOf(index);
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
    syncChecks();
    refreshStatuses();
    emit checkChanged(FromText(node->path), node->check, node->IsContainer());
    return true;
}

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

QModelIndex bvFileTreeModel::beginInsert(const QModelIndex& parentIndex, bool folder) {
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
    inserting_ = nullptr;
    beginRemoveRows(indexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
}

QString bvFileTreeModel::insertNode(const QModelIndex& parentIndex, const QString& typedName,
                                    bool folder, QModelIndex* inserted) {
    bvFileTreeNode* parent = nodeOf(parentIndex);
    if (!parentIndex.isValid()) {
        return tr("Item already exists!");
    }
    if (!parent->IsContainer()) {
        parent = parent->parent;
    }
    QString name = typedName;
    while (!name.isEmpty() &&
           (name.front().isSpace() || name.front() == u'\\' || name.front() == u'/')) {
        name.remove(0, 1);
    }
    while (!name.isEmpty() &&
           (name.back().isSpace() || name.back() == u'\\' || name.back() == u'/')) {
        name.chop(1);
    }
    bvFileNodeKind kind = folder ? bvFileNodeKind::Folder : bvFileNodeKind::File;
    std::u16string path;
    if (parent->kind == bvFileNodeKind::ComputerRoot) {
        if (name.size() != 2 || !name[0].isLetter() || name[1] != u':') {
            return tr("Invalid name for a local drive.  Drive letters should be entered like "
                      "'C:'.");
        }
        name = name.toUpper();
        kind = bvFileNodeKind::Drive;
        path = ToText(name);
    } else {
        static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
        if (name.isEmpty() ||
            std::any_of(name.begin(), name.end(), [](QChar c) { return kForbidden.contains(c); })) {
            return tr("A filename cannot contain any of the following characters:\n\t\t\\ / : * ? "
                      "\" < > |");
        }
        if (parent->kind == bvFileNodeKind::NetworkRoot || parent->kind == bvFileNodeKind::Group) {
            name = QStringLiteral("\\\\%1").arg(name);
            kind = bvFileNodeKind::Computer;
            path = ToText(name);
        } else {
            if (parent->kind == bvFileNodeKind::Computer) {
                kind = bvFileNodeKind::Share;
            }
            path = ToText(QStringLiteral("%1\\%2").arg(FromText(parent->path), name));
        }
    }
    for (const auto& sibling : parent->children) {
        if (sibling->name.compare(name, Qt::CaseInsensitive) == 0 ||
            platform::EqualsNoCase(sibling->path, path)) {
            return tr("Item already exists!");
        }
    }
    const int row = static_cast<int>(parent->children.size());
    beginInsertRows(indexOf(parent), row, row);
    auto node = std::make_unique<bvFileTreeNode>();
    node->parent = parent;
    node->row = row;
    node->kind = kind;
    node->name = name;
    node->path = std::move(path);
    platform::FindData data;
    // A computer has no entry to look at: its listing tells whether it is
    // there.
    node->exists = kind == bvFileNodeKind::Computer || platform::GetFindData(node->path, data) == 0;
    node->attributes = node->exists ? data.attributes : 0;
    node->size = data.size;
    node->time = data.lastWriteTime;
    node->check = initialState(parent, node->path, node->includedBelow);
    if (!bvCheck::IsIncluded(parent->check) && !bvCheck::IsExcluded(parent->check)) {
        node->check = bvCheck::Unchecked;
    }
    node->listed = !node->exists;
    parent->children.push_back(std::move(node));
    endInsertRows();
    compareWithTargets(parent, parent->children.size() - 1, parent->children.size());
    if (inserted != nullptr) {
        *inserted = indexOf(parent->children.back().get());
    }
    return {};
}

QString bvFileTreeModel::destinationOf(const bvFileTreeNode* node) const {
    std::u16string target = targetOf(node);
    if (target.empty()) {
        return {};
    }
    if (node->IsContainer()) {
        target = JoinPath(target, u"*.*");
    }
    return FromText(target);
}

// Where the run puts the node: the name mapping of the run itself, so a
// folder taken back in below an excluded one lands inside its group's root.
std::u16string bvFileTreeModel::targetOf(const bvFileTreeNode* node) const {
    if (!bvCheck::IsIncluded(node->check) || names_ == nullptr || node->path.empty() ||
        node->path[0] == u'\x01') {
        return {};
    }
    std::u16string target = names_->TargetOf(node->path);
    while (target.size() > 3 && target.back() == u'\\') {
        target.pop_back();
    }
    return target;
}

namespace {

// A node to compare and what the worker needs of it.
struct bvStatusRequest {
    bvFileTreeNode* node;
    std::u16string sourcePath;
    std::u16string targetPath;
    bvPairSide source;
};

// The source statuses of the requests; each target folder is listed once.
std::vector<int> CompareWithTargets(const std::vector<bvStatusRequest>& requests,
                                    const std::atomic<bool>& stopping, bvTreeLogin& login) {
    std::vector<int> statuses(requests.size(), bvPairStatus::None);
    struct Folder {
        std::vector<bvListedChild> entries;
        std::unique_ptr<bvListedNames> names;
        int fileSystemType = 0;
    };
    std::unordered_map<std::u16string, Folder> folders;
    std::unordered_map<std::u16string, int> sourceTypes;
    for (std::size_t i = 0; i < requests.size() && !stopping.load(); ++i) {
        const bvStatusRequest& request = requests[i];
        const std::size_t slash = request.targetPath.rfind(u'\\');
        if (slash == std::u16string::npos) {
            continue;
        }
        const std::u16string folderPath =
            request.targetPath.substr(0, std::max<std::size_t>(slash, 3));
        const std::u16string_view name = std::u16string_view(request.targetPath).substr(slash + 1);
        auto [at, added] = folders.try_emplace(folderPath);
        Folder& folder = at->second;
        if (added) {
            ListFolderChildren(folderPath, bvFileNodeKind::Folder, stopping, folder.entries,
                               nullptr, bvListingSide::Target, &login);
            folder.names = std::make_unique<bvListedNames>(folder.entries);
            folder.fileSystemType = FileSystemTypeOf(folderPath);
        }
        const std::u16string sourceFolder =
            request.sourcePath.substr(0, request.sourcePath.rfind(u'\\') + 1);
        auto [type, newType] = sourceTypes.try_emplace(sourceFolder, 0);
        if (newType) {
            type->second = FileSystemTypeOf(sourceFolder);
        }
        bvPairSide source = request.source;
        source.fileSystemType = type->second;
        bvPairSide target;
        const std::size_t match = folder.names->Take(name);
        if (match < folder.entries.size()) {
            target = SideOf(folder.entries[match], folder.fileSystemType);
        }
        statuses[i] = ComparePair(source, target).first;
    }
    return statuses;
}

} // namespace

void bvFileTreeModel::compareWithTargets(bvFileTreeNode* top, std::size_t firstChild,
                                         std::size_t endChild) {
    if (profile_.targets.empty() || profile_.targets.front().empty()) {
        return;
    }
    auto requests = std::make_shared<std::vector<bvStatusRequest>>();
    // Every loaded included node from here down, also those below a folder
    // that is left out.
    std::vector<bvFileTreeNode*> stack;
    if (firstChild == 0 && endChild == SIZE_MAX) {
        stack.push_back(top);
    } else {
        for (std::size_t i = firstChild; i < std::min(endChild, top->children.size()); ++i) {
            stack.push_back(top->children[i].get());
        }
    }
    while (!stack.empty()) {
        bvFileTreeNode* node = stack.back();
        stack.pop_back();
        if (std::u16string target = targetOf(node); !target.empty()) {
            bvPairSide source;
            source.exists = node->exists;
            source.folder = node->IsContainer();
            source.size = node->size;
            source.time = node->time;
            requests->push_back({node, node->path, std::move(target), source});
        }
        for (const auto& child : node->children) {
            stack.push_back(child.get());
        }
    }
    if (requests->empty()) {
        return;
    }
    ++comparing_;
    QMetaObject::invokeMethod(
        lister_,
        [model = this, requests, generation = generation_, stopping = stopping_, login = login_] {
            auto statuses = std::make_shared<std::vector<int>>(
                CompareWithTargets(*requests, *stopping, *login));
            QMetaObject::invokeMethod(
                model,
                [model, requests, statuses, generation] {
                    if (generation != model->generation_) {
                        return; // the nodes are gone
                    }
                    --model->comparing_;
                    // One change per folder: a big folder's rows repaint once.
                    std::unordered_map<bvFileTreeNode*, std::pair<int, int>> rows;
                    for (std::size_t i = 0; i < requests->size(); ++i) {
                        bvFileTreeNode* node = (*requests)[i].node;
                        node->status = (*statuses)[i];
                        auto [at, added] =
                            rows.try_emplace(node->parent, std::pair{node->row, node->row});
                        at->second.first = std::min(at->second.first, node->row);
                        at->second.second = std::max(at->second.second, node->row);
                    }
                    for (const auto& [parent, range] : rows) {
                        const bvFileTreeNode* first =
                            parent->children[static_cast<std::size_t>(range.first)].get();
                        const bvFileTreeNode* last =
                            parent->children[static_cast<std::size_t>(range.second)].get();
                        emit model->dataChanged(model->indexOf(first, StatusColumn),
                                                model->indexOf(last, StatusColumn));
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void bvFileTreeModel::refreshStatuses() {
    takeProfileLists();
    compareWithTargets(root_.get());
    // The Destination column follows the names.
    for (const auto& root : root_->children) {
        std::vector<bvFileTreeNode*> stack{root.get()};
        while (!stack.empty()) {
            bvFileTreeNode* node = stack.back();
            stack.pop_back();
            if (!node->children.empty()) {
                emit dataChanged(indexOf(node->children.front().get(), DestinationColumn),
                                 indexOf(node->children.back().get(), DestinationColumn));
                for (const auto& child : node->children) {
                    stack.push_back(child.get());
                }
            }
        }
    }
}

QVariant bvFileTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const bvFileTreeNode& node = *nodeOf(index);
    const bool existingFile = node.kind == bvFileNodeKind::File && node.exists;
    if (role == Qt::CheckStateRole && index.column() == NameColumn) {
        if (!node.HasCheckBox()) {
            return {}; // a group has no box, whatever it inherits
        }
        return bvCheck::CheckStateValue(node.check);
    }
    if (role == Qt::ForegroundRole) {
        if (bvCheck::IsExcluded(node.check) || !node.exists || node.error != 0) {
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        }
        if (index.column() == DestinationColumn) {
            return QBrush(QPalette().color(QPalette::Link));
        }
        return {};
    }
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
        return bvCheck::IsIncluded(node.check) ? StatusText(node.status) : QString();
    case SizeColumn:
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
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case NameColumn:
        return tr("Source");
    case DestinationColumn:
        return tr("Destination");
    case StatusColumn:
        return tr("Status");
    case SizeColumn:
        return tr("Size");
    case DateColumn:
        return tr("Modification Date");
    case TypeColumn:
        return tr("Type");
    case AttributesColumn:
        return tr("Attributes");
    default:
        return {};
    }
}

Qt::ItemFlags bvFileTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == NameColumn && nodeOf(index) == inserting_) {
        return flags | Qt::ItemIsEditable;
    }
    if (index.column() == NameColumn && nodeOf(index)->HasCheckBox()) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}
