/*
 * Serves a lazily filled Qt tree that pairs each backed-up source path with its copy on the
 * target. rebuild makes the top level from the profile's roots at once, then one worker job looks
 * at both sides and hands the results back to takeTopLevel on the model's thread; expanding a
 * folder posts PairFolder through fetchMore, and takeChildren inserts what it returns. Each
 * rebuild raises generation_, so results queued for an older tree are dropped, and listings_
 * counts jobs still out for isBusy. Check states come from restoreChecks_ and backupChecks_, which
 * takeProfileLists refreshes; a click writes the profile, then syncChecks recomputes every loaded
 * node.
 */
#include "ui/restore_tree_model.h"

#include "engine/run_preparation.h"
#include "engine/versions.h"
#include "fs/directory.h"
#include "fs/file_selector.h"
#include "fs/formatting.h"
#include "fs/paths.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <QBrush>
#include <QFont>
#include <QPalette>
#include <algorithm>

using namespace bvTreeText;

namespace {

// The status a top-level node with a target path carries from rebuild until takeTopLevel replaces
// it with the worker's comparison.
constexpr int kStatusUpdating = 2;

// Lists both sides of a folder pair and pairs their entries by name (an
// exact match first, then without regard to case); on the worker.
std::vector<std::unique_ptr<bvRestoreNode>> PairFolder(const bvRestoreNode& node,
                                                       const bvxFileSelector& selector,
                                                       const std::atomic<bool>& stopping,
                                                       bvTreeLogin& login) {
    std::vector<bvListedChild> sources;
    std::vector<bvListedChild> targets;
    // Only a side that is a folder is listed, so a missing or file side leaves its vector empty
    // and every entry of the other side goes unpaired.
    if (node.source.folder) {
        ListFolderChildren(node.sourcePath, bvFileNodeKind::Folder, stopping, sources, &selector,
                           bvListingSide::Source, &login);
    }
    if (node.target.folder) {
        ListFolderChildren(node.targetPath, bvFileNodeKind::Folder, stopping, targets, &selector,
                           bvListingSide::Target, &login);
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
    // Take gives an index into targets, or a value not below targets.size() when nothing pairs,
    // and marks the target it gives so the second loop skips it.
    bvListedNames targetNames(targets);
    for (const bvListedChild& source : sources) {
        const std::size_t match = targetNames.Take(source.name);
        bvRestoreNode* child = newChild(source.name);
        child->sourcePath = JoinPath(node.sourcePath, source.name);
        child->source = SideOf(source, node.source.fileSystemType);
        // A paired child uses the target's own spelling, so source "Report.txt" paired with target
        // "report.txt" gets a target path ending in "report.txt".
        child->targetPath =
            JoinPath(node.targetPath, match < targets.size() ? targets[match].name : source.name);
        if (match < targets.size()) {
            child->target = SideOf(targets[match], node.target.fileSystemType);
        }
        // The second member of ComparePair's result is the status the Status column shows.
        child->status = ComparePair(child->source, child->target).second;
        child->kind = child->source.folder || child->target.folder ? bvFileNodeKind::Folder
                                                                   : bvFileNodeKind::File;
        // Files count as listed since they have nothing to fetch; folders stay unlisted so
        // fetchMore lists them when opened.
        child->listed = !(child->source.folder || child->target.folder);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targetNames.Taken(i)) {
            continue;
        }
        bvRestoreNode* child = newChild(targets[i].name);
        // A child only the backup holds still gets a source path, built from the target's name,
        // since checks and pathOf key on source paths.
        child->sourcePath = JoinPath(node.sourcePath, targets[i].name);
        child->targetPath = JoinPath(node.targetPath, targets[i].name);
        child->target = SideOf(targets[i], node.target.fileSystemType);
        child->status = ComparePair(child->source, child->target).second;
        child->kind = child->target.folder ? bvFileNodeKind::Folder : bvFileNodeKind::File;
        child->listed = !child->target.folder;
    }
    // What only the backup holds goes among the rest: folders first, then
    // by name, as both listings are.
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        if (a->IsFolder() != b->IsFolder()) {
            return a->IsFolder();
        }
        const int order = a->name.compare(b->name, Qt::CaseInsensitive);
        // Names equal apart from case are ordered case-sensitively, so the order does not depend
        // on listing order: "B" and "b" compare equal without case, then "B" sorts first.
        return order != 0 ? order < 0 : a->name < b->name;
    });
    // Rows are renumbered after sorting because index() and indexOf rely on a node's row being its
    // position in its parent's children.
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i]->row = static_cast<int>(i);
    }
    return children;
}

} // namespace

bvRestoreTreeModel::bvRestoreTreeModel(bvxBackupProfile& profile, QObject* parent)
    : bvCheckTreeModel(parent), profile_(profile), login_(std::make_shared<bvTreeLogin>(this)),
      worker_(std::make_unique<bvTreeWorker>()) {
    // Building at once means root_ is never null when a view first asks the model.
    rebuild();
}

bvRestoreTreeModel::~bvRestoreTreeModel() {
    // The worker's jobs read the nodes: they end before the tree goes, and
    // a log-in one waits for ends as cancelled.
    login_->Close();
    worker_.reset();
}

void bvRestoreTreeModel::takeProfileLists() {
    bvxFileList run;
    AddProfileItems(profile_, true, run);
    run.normalise();
    // restoreChecks_ is built from the same normalised item list a run uses; backupChecks_ comes
    // from the backup items alone.
    restoreChecks_ = bvCheckItems(run);
    backupChecks_ = bvCheckItems(profile_.backupItems);
}

// What a restore does with the node, as the run's list says; a node the
// backup leaves out keeps the state for what lies below it but shows no box.
void bvRestoreTreeModel::decideCheck(bvRestoreNode& node) const {
    if (node.placeholder) {
        node.check = bvCheck::None;
        return;
    }
    // No backup item covering the path (Nearest below zero) puts the node outside the backup,
    // which removes its box.
    node.outsideBackup = backupChecks_.Nearest(node.sourcePath) < 0;
    int below = restoreChecks_.IncludedBelow(node.sourcePath);
    // Top-level nodes read root_'s check, which stays at its default Unchecked, since decideCheck
    // is never run on root_.
    const int parentState = node.parent != nullptr ? node.parent->check : bvCheck::Unchecked;
    node.check = bvCheck::Of(parentState, restoreChecks_.Own(node.sourcePath), below, true);
    // The count is kept on the node along with the check it went into.
    node.includedBelow = below;
}

std::vector<bvRestoreTreeModel::Root> bvRestoreTreeModel::roots() const {
    // The roots of the backup and of the restore together: a backup root
    // that the restore leaves out still shows, to be checked.
    bvxFileList items;
    AddProfileItems(profile_, true, items);
    for (std::size_t i = 0; i < items.count(); ++i) {
        // Clearing Excluded on every item keeps each backup root in names.Roots() even when the
        // run leaves it out.
        items.item(i).flags &= ~bvxFileItem::Excluded;
    }
    // Only the first target names the copies; with none the string is empty, and rebuild labels
    // any root whose target path comes back empty "(no destination)".
    const std::u16string target =
        profile_.targets.empty() ? std::u16string() : profile_.targets.front();
    const bvxRunTargetNames names(std::move(items), target,
                                  static_cast<bvxNameMode>(profile_.nameMode));
    std::vector<Root> roots;
    for (const bvxRunTargetNames::Root& root : names.Roots()) {
        std::u16string targetPath = names.TargetOf(root.path);
        // Trailing backslashes go, but a length of three or less is kept so a drive root keeps its
        // slash: "D:\Backup\" becomes "D:\Backup", while "D:\" stays.
        while (targetPath.size() > 3 && targetPath.back() == u'\\') {
            targetPath.pop_back();
        }
        roots.push_back({root.path, std::move(targetPath), root.allContents});
    }
    return roots;
}

void bvRestoreTreeModel::rebuild() {
    beginResetModel();
    // Queued results check this number; a stale job never reaches takeTopLevel or takeChildren, so
    // it never decrements listings_, and the count is reset here instead.
    ++generation_;
    listings_ = 0;
    // A fresh selector is shared with new jobs while jobs already posted keep the one they
    // captured.
    auto selector = std::make_shared<bvxFileSelector>();
    selector->ConfigureFrom(profile_.activeOptions());
    selector_ = std::move(selector);
    takeProfileLists();
    // The old tree is freed inside the reset; pointers held by older jobs are only used after the
    // generation check.
    root_ = std::make_unique<bvRestoreNode>();
    root_->listed = true;
    const std::u16string target =
        profile_.targets.empty() ? std::u16string() : profile_.targets.front();
    // Names now; both sides are looked at on the worker, since a source or
    // a target may sit on a computer that takes its time to answer.
    auto pairs = std::make_shared<std::vector<bvRestoreNode>>();
    for (Root& root : roots()) {
        auto node = std::make_unique<bvRestoreNode>();
        node->parent = root_.get();
        node->row = static_cast<int>(root_->children.size());
        node->sourcePath = std::move(root.sourcePath);
        node->targetPath = std::move(root.targetPath);
        // The kind is a guess from the root until takeTopLevel knows the sides.
        node->kind = root.allContents ? bvFileNodeKind::Folder : bvFileNodeKind::File;
        node->listed = true;
        if (!node->targetPath.empty()) {
            node->name = FromText(node->targetPath);
            node->status = kStatusUpdating;
        } else {
            node->name = tr("%1 (no destination)").arg(FromText(node->sourcePath));
        }
        // decideCheck reads node->parent, so the parent is set first.
        decideCheck(*node);
        bvRestoreNode pair;
        pair.sourcePath = node->sourcePath;
        pair.targetPath = node->targetPath;
        pairs->push_back(std::move(pair));
        root_->children.push_back(std::move(node));
    }
    if (!pairs->empty()) {
        ++listings_;
        worker_->Post([this, pairs, target, login = login_,
                       generation = generation_](const std::atomic<bool>&) {
            // A target on a share nobody mounted yet is connected first.
            if (target.starts_with(u"\\\\")) {
                ConnectForListing(target, *login);
            }
            // The target's file-system type is looked up once for all roots; 0 when there is no
            // target.
            const int targetType = target.empty() ? 0 : FileSystemTypeOf(target);
            for (bvRestoreNode& pair : *pairs) {
                if (pair.sourcePath.starts_with(u"\\\\")) {
                    ConnectForListing(pair.sourcePath, *login);
                }
                pair.source = SideOf(pair.sourcePath, FileSystemTypeOf(pair.sourcePath));
                // Without a target, the target side stays default and the status stays 0.
                if (!target.empty()) {
                    pair.target = SideOf(pair.targetPath, targetType);
                    pair.status = ComparePair(pair.source, pair.target).second;
                }
            }
            // The queued call runs on the model's thread; a rebuild since the post makes the
            // generation differ and the results are dropped.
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
    // An empty top level still shows one row: a placeholder with no box, no children and no
    // searchable path.
    if (root_->children.empty()) {
        auto node = std::make_unique<bvRestoreNode>();
        node->parent = root_.get();
        node->placeholder = true;
        node->listed = true;
        node->name = tr("< No items are selected for backup >");
        root_->children.push_back(std::move(node));
    }
    endResetModel();
    // With nothing posted, takeTopLevel will not emit folderFilled, so it is emitted here.
    if (pairs->empty()) {
        emit folderFilled(QModelIndex());
    }
}

void bvRestoreTreeModel::takeTopLevel(const std::vector<bvRestoreNode>& pairs) {
    --listings_;
    // Which items can open changes: the view learns it from a new layout.
    emit layoutAboutToBeChanged();
    // pairs was pushed in the same order as root_'s children, so index i names the same root on
    // both sides.
    for (std::size_t i = 0; i < pairs.size() && i < root_->children.size(); ++i) {
        bvRestoreNode& node = *root_->children[i];
        node.source = pairs[i].source;
        node.target = pairs[i].target;
        node.status = pairs[i].status;
        // When neither side exists the kind guessed in rebuild stays.
        if (node.source.exists || node.target.exists) {
            node.kind = node.source.folder || node.target.folder ? bvFileNodeKind::Folder
                                                                 : bvFileNodeKind::File;
        }
        // Folders become unlisted so they can be opened; a root without a target path stays listed
        // with no children, since there is nothing to pair.
        node.listed = !(node.source.folder || node.target.folder) || node.targetPath.empty();
    }
    emit layoutChanged();
    emit topLevelKnown();
    emit folderFilled(QModelIndex());
}

void bvRestoreTreeModel::update() {
    const auto now = roots();
    bool same = now.size() == root_->children.size();
    for (std::size_t i = 0; same && i < now.size(); ++i) {
        const bvRestoreNode& node = *root_->children[i];
        // A placeholder never matches, so a top level that gains roots is rebuilt.
        same = !node.placeholder && node.sourcePath == now[i].sourcePath &&
               node.targetPath == now[i].targetPath;
    }
    // Both empty counts as unchanged: no roots and only the placeholder.
    if (now.empty() && root_->children.size() == 1 && root_->children.front()->placeholder) {
        same = true;
    }
    if (same) {
        syncChecks();
    } else {
        rebuild();
    }
}

void bvRestoreTreeModel::syncChecks() {
    takeProfileLists();
    // Children are decided only after their parent, as the parent is popped before its children
    // are pushed, and decideCheck reads the parent's check.
    std::vector<bvRestoreNode*> stack{root_.get()};
    while (!stack.empty()) {
        bvRestoreNode* parent = stack.back();
        stack.pop_back();
        int first = -1;
        int last = -1;
        for (const auto& child : parent->children) {
            const int check = child->check;
            const bool outside = child->outsideBackup;
            decideCheck(*child);
            if (check != child->check || outside != child->outsideBackup) {
                // Changed rows are spanned from first to last, so one dataChanged per parent
                // covers them, along with any unchanged rows between.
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

bool bvRestoreTreeModel::clickCheck(const QModelIndex& index) {
    bvRestoreNode* node = nodeOf(index);
    // An invalid index maps to root_, which has no box, so the early return also covers it.
    if (!index.isValid() || !node->HasCheckBox()) {
        return false;
    }
    const int before = node->check;
    // The next state depends on the parent's, so a click may leave the state as it is, and the
    // profile is then not touched.
    const int after = bvCheck::AfterClick(before, node->parent->check);
    if (after == before) {
        return false;
    }
    emit aboutToCheck();
    // The click is recorded in the restore list only, as an inclusion or exclusion of the source
    // path.
    profile_.checkRestoreItem(node->sourcePath, bvCheck::IsIncluded(after), node->IsFolder());
    syncChecks();
    // node->check is read after syncChecks, so the signal carries the state the lists produce,
    // which may differ from after.
    emit checkChanged(FromText(node->sourcePath), node->check, node->IsFolder());
    return true;
}

int bvRestoreTreeModel::checkState(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->check : bvCheck::None;
}

bool bvRestoreTreeModel::hasCheckBox(const QModelIndex& index) const {
    return index.isValid() && nodeOf(index)->HasCheckBox();
}

// A node is known by its source path: it stays the same when the
// destination or the name mode gives the copies other names.
QString bvRestoreTreeModel::pathOf(const QModelIndex& index) const {
    return index.isValid() ? FromText(nodeOf(index)->sourcePath) : QString();
}

QModelIndex bvRestoreTreeModel::indexOfPathText(const QString& path) const {
    return indexOfSource(ToText(path));
}

bool bvRestoreTreeModel::isListing(const QModelIndex& index) const {
    // An invalid index reads root_, which is never listing.
    return nodeOf(index)->listing;
}

std::u16string bvRestoreTreeModel::propertiesPath(const QModelIndex& index) const {
    const bvRestoreNode* node = nodeOf(index);
    // Properties are offered only for a copy that exists on the target.
    return index.isValid() && node->target.exists ? node->targetPath : std::u16string();
}

bool bvRestoreTreeModel::hasVersions(const QModelIndex& index) const {
    const bvRestoreNode* node = nodeOf(index);
    return index.isValid() && !node->placeholder && !node->outsideBackup &&
           !node->targetPath.empty() && !VersionRootOf(node->targetPath).empty();
}

// Appends source paths, the keys pathOf and indexOfPathText use, and a path may appear more than
// once when items share folders.
QStringList bvRestoreTreeModel::foldersToChecked() const {
    QStringList folders;
    for (const bvxFileItem& item : profile_.restoreItems.items()) {
        if (item.excluded()) {
            continue;
        }
        // The root that holds the item, and every folder below it on the way.
        for (const auto& top : root_->children) {
            if (top->placeholder || !IsPathPrefix(top->sourcePath, item.path)) {
                continue;
            }
            folders.append(FromText(top->sourcePath));
            // The search starts past the slash after the root, so only deeper folders are added.
            // For root "C:\Data" and item "C:\Data\A\B\f.txt" the list gets "C:\Data",
            // "C:\Data\A", "C:\Data\A\B"; the item itself is not added.
            for (std::size_t slash = item.path.find(u'\\', top->sourcePath.size() + 1);
                 slash != std::u16string::npos; slash = item.path.find(u'\\', slash + 1)) {
                folders.append(FromText(item.path.substr(0, slash)));
            }
        }
    }
    return folders;
}

bvRestoreNode* bvRestoreTreeModel::nodeOf(const QModelIndex& index) const {
    // The invalid index stands for the hidden root_, as Qt marks the top of a tree.
    return index.isValid() ? static_cast<bvRestoreNode*>(index.internalPointer()) : root_.get();
}

QModelIndex bvRestoreTreeModel::indexOf(const bvRestoreNode* node, int column) const {
    // Top-level nodes have root_ as parent, so they report an invalid parent index.
    if (node == nullptr || node == root_.get()) {
        return {};
    }
    return createIndex(node->row, column, const_cast<bvRestoreNode*>(node));
}

QModelIndex bvRestoreTreeModel::indexOfTarget(std::u16string_view path) const {
    // Depth first over loaded nodes only; the first match found is returned.
    std::vector<const bvRestoreNode*> stack{root_.get()};
    while (!stack.empty()) {
        const bvRestoreNode* node = stack.back();
        stack.pop_back();
        for (const auto& child : node->children) {
            if (!child->placeholder && SameHostPath(child->targetPath, path)) {
                return indexOf(child.get());
            }
            stack.push_back(child.get());
        }
    }
    return {};
}

QModelIndex bvRestoreTreeModel::indexOfSource(std::u16string_view path) const {
    std::vector<const bvRestoreNode*> stack{root_.get()};
    while (!stack.empty()) {
        const bvRestoreNode* node = stack.back();
        stack.pop_back();
        for (const auto& child : node->children) {
            if (!child->placeholder && SameHostPath(child->sourcePath, path)) {
                return indexOf(child.get());
            }
            stack.push_back(child.get());
        }
    }
    return {};
}

QModelIndex bvRestoreTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const bvRestoreNode* node = nodeOf(parent);
    // Only columns below ColumnCount and existing rows give an index.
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
    // Only column 0 has children, as Qt's tree views expect.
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
    // An unlisted node claims children so the view draws an expander before listing; once listed,
    // an empty folder loses it.
    return node->listed ? !node->children.empty() : true;
}

bool bvRestoreTreeModel::canFetchMore(const QModelIndex& parent) const {
    const bvRestoreNode* node = nodeOf(parent);
    // The hidden root is never fetched, and a node already listing is not listed twice.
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
    // node is a raw pointer into the tree, dereferenced only in the queued call after the
    // generation check.
    worker_->Post([this, node, pair, selector = selector_, login = login_,
                   generation = generation_](const std::atomic<bool>& stopping) {
        auto children = std::make_shared<std::vector<std::unique_ptr<bvRestoreNode>>>(
            PairFolder(*pair, *selector, stopping, *login));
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
    // Nothing to insert: dataChanged lets the view drop the expander, since hasChildren is now
    // false.
    if (children.empty()) {
        const QModelIndex index = indexOf(node);
        emit dataChanged(index, index);
        emit folderFilled(index);
        return;
    }
    for (const auto& child : children) {
        // The parent is set before decideCheck, which reads its check.
        child->parent = node;
        decideCheck(*child);
    }
    // An unlisted node had no children, so the new rows are 0 to n-1.
    beginInsertRows(indexOf(node), 0, static_cast<int>(children.size()) - 1);
    node->children = std::move(children);
    endInsertRows();
    emit folderFilled(indexOf(node));
}

QVariant bvRestoreTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const bvRestoreNode& node = *nodeOf(index);
    // Size, date and attributes are shown only for a file that exists on the target.
    const bool file = node.target.exists && !node.target.folder;
    if (role == Qt::CheckStateRole && index.column() == NameColumn) {
        return node.HasCheckBox() ? bvCheck::CheckStateValue(node.check) : QVariant();
    }
    if (role == Qt::ForegroundRole) {
        // Greyed when nothing can come back from the node or the restore leaves it out.
        if (node.placeholder || !node.target.exists || node.outsideBackup ||
            bvCheck::IsExcluded(node.check)) {
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        }
        if (index.column() == DestinationColumn) {
            return QBrush(QPalette().color(QPalette::Link));
        }
        return {};
    }
    if (role == Qt::FontRole && index.column() == NameColumn &&
        (node.check == bvCheck::Excluded || node.outsideBackup)) {
        QFont font;
        font.setStrikeOut(true);
        return font;
    }
    if (role == Qt::ToolTipRole && index.column() == NameColumn && !node.placeholder) {
        if (node.outsideBackup) {
            return tr("The backup leaves this out, so a restore does too.");
        }
        return FromText(node.targetPath);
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
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case NameColumn:
        return node.name;
    case DestinationColumn: {
        // Where a restore puts it: only for what it brings back.
        if (node.placeholder || !bvCheck::IsIncluded(node.check)) {
            return QString();
        }
        // A folder shows its contents: a source "C:\Data" shows "C:\Data\*.*".
        return FromText(node.IsFolder() ? JoinPath(node.sourcePath, u"*.*") : node.sourcePath);
    }
    case StatusColumn:
        return StatusText(node.status);
    case SizeColumn:
        return file ? FromText(FormatSize(node.target.size)) : QString();
    case DateColumn:
        return file ? FromText(FormatDisplayDateTime(node.target.time)) : QString();
    case TypeColumn:
        return node.placeholder ? QString() : TypeText(node.kind, node.name);
    case AttributesColumn:
        return file ? FromText(bvxDirectory::AttributeLetters(node.target.attributes)) : QString();
    default:
        return {};
    }
}

bool bvRestoreTreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
    // The view's own toggle stands for a click on the box: the rules decide.
    if (role != Qt::CheckStateRole || index.column() != NameColumn) {
        return false;
    }
    return clickCheck(index);
}

Qt::ItemFlags bvRestoreTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the name column of a node with a box is checkable, matching CheckStateRole in data.
    if (index.column() == NameColumn && nodeOf(index)->HasCheckBox()) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant bvRestoreTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // TreeColumnHeader is shared, so this model's columns must keep the shared order and count.
    static_assert(AttributesColumn == 6 && ColumnCount == 7, "the trees share their columns");
    return TreeColumnHeader(section, orientation, role, tr("Backup Copy"));
}
