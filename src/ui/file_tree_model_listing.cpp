// The backup tree's folders listed on the worker and their rows inserted in
// batches, with the errors a listing meets.
#include "fs/error_message.h"
#include "platform/text.h"
#include "ui/file_tree_model.h"

#include <QTimer>

using namespace bvTreeText;

// Only a valid index can fetch, so the invisible root never does. The node must be an existing
// container that is neither listed nor being listed, which keeps a folder from being listed twice
// at once.
bool bvFileTreeModel::canFetchMore(const QModelIndex& parent) const {
    const bvFileTreeNode* node = nodeOf(parent);
    return parent.isValid() && !node->listed && !node->listing && node->IsContainer() &&
           node->exists;
}

// The check is repeated here so that a second fetch, made while a listing is still in flight,
// starts nothing.
void bvFileTreeModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) {
        startListing(nodeOf(parent));
    }
}

// The listing flag is set before the request goes out, so canFetchMore refuses repeats. The id
// keys the node in pending_ so takeListing can find it again. The lambda captures path, kind and
// selector by value, so the worker never reads the node itself.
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
    // An id missing from pending_ is dropped without touching any node.
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return; // the tree was rebuilt meanwhile
    }
    bvFileTreeNode* node = found->second;
    pending_.erase(found);
    node->error = error;
    // A failed folder is marked listed so it is not tried again. Its error is kept under the
    // upper-cased path, so appendChild restores it on the node that stands at that path after a
    // rebuild.
    if (error != 0) {
        node->listing = false;
        node->listed = true;
        recordedErrors_[platform::ToUpper(node->path)] = error;
        const QModelIndex index = indexOf(node);
        emit dataChanged(index, index.siblingAtColumn(ColumnCount - 1));
        // Error 1223 is recorded like any other but raises no scanFailed message.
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
        // folderFilled goes out on failure as well, so whoever waits for this folder's rows goes
        // on.
        emit folderFilled(index);
        return;
    }
    // Arrivals queue in order, and insertNextBatch inserts their rows.
    arriving_.push_back(Arrival{node, std::move(children)});
    insertNextBatch();
}

// Each call inserts at most kRowsPerBatch rows of the front arrival, then yields to the event loop
// through a zero timer. If kRowsPerBatch were 100, 250 children would take three calls: 0–99,
// 100–199 and 200–249.
void bvFileTreeModel::insertNextBatch() {
    // The flag is cleared first so this call can queue the next one.
    batchQueued_ = false;
    if (arriving_.empty()) {
        return;
    }
    Arrival& arrival = arriving_.front();
    bvFileTreeNode* node = arrival.node;
    const std::size_t total = arrival.children->size();
    const std::size_t end = std::min(total, arrival.next + kRowsPerBatch);
    // An empty listing skips the insert and goes straight to marking the node listed.
    if (end > arrival.next) {
        // New rows follow the rows already present, so first is the current child count.
        const int first = static_cast<int>(node->children.size());
        beginInsertRows(indexOf(node), first, first + static_cast<int>(end - arrival.next) - 1);
        // Room is reserved once for the whole remaining listing, not only for this batch.
        node->children.reserve(node->children.size() + total - arrival.next);
        for (std::size_t i = arrival.next; i < end; ++i) {
            appendChild(node, (*arrival.children)[i]);
        }
        endInsertRows();
        // Only the rows just added are compared with the targets.
        compareWithTargets(node, static_cast<std::size_t>(first),
                           static_cast<std::size_t>(first) + (end - arrival.next));
        arrival.next = end;
    }
    // The node counts as listed only once every batch is in, and it stays in the listing state
    // until then.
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

// The row is the child count before push_back, so it matches the child's place in the vector.
void bvFileTreeModel::appendChild(bvFileTreeNode* parent, const bvListedChild& listed) {
    auto node = std::make_unique<bvFileTreeNode>();
    node->parent = parent;
    node->row = static_cast<int>(parent->children.size());
    node->kind = listed.kind;
    node->name = FromText(listed.name);
    if (listed.kind == bvFileNodeKind::Group) {
        // A group's path joins the parent's path and its name with "/" and names no file-system
        // location.
        node->path = parent->path + u"/" + listed.name; // no file-system path
    } else if (parent->kind == bvFileNodeKind::ComputerRoot ||
               parent->kind == bvFileNodeKind::NetworkRoot ||
               parent->kind == bvFileNodeKind::Group) {
        // Children of the two roots and of a group take their listed name as their whole path.
        node->path = listed.name;
    } else {
        node->path = JoinPath(parent->path, listed.name);
    }
    // A display name replaces the shown name only; the path still comes from the listed name.
    if (!listed.displayName.empty()) {
        node->name = FromText(listed.displayName);
    }
    node->size = listed.size;
    node->time = listed.time;
    node->attributes = listed.attributes;
    node->check = initialState(parent, node->path, node->includedBelow);
    // A node without a checkbox only shows whether something below it is included.
    if (!node->HasCheckBox()) {
        node->check = node->includedBelow > 0 ? bvCheck::NoBoxSomethingBelow : bvCheck::None;
    }
    // A child at a path with a recorded error comes back marked listed and carrying that error, so
    // it is not listed again.
    if (!recordedErrors_.empty()) {
        if (const auto found = recordedErrors_.find(platform::ToUpper(node->path));
            found != recordedErrors_.end()) {
            node->error = found->second;
            node->listed = true; // unavailable until the errors are cleared
        }
    }
    parent->children.push_back(std::move(node));
}

// The record is removed even when the path is not in the tree. When the node is found, its error
// is cleared and it is made fetchable again.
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
