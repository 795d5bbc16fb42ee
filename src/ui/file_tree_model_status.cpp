// Where the backup tree's checked nodes land in the target, and their status
// against what is there, compared on the worker.
#include "profile/backup_profile.h"
#include "ui/file_tree_model.h"

#include <algorithm>
#include <unordered_map>

using namespace bvTreeText;

QString bvFileTreeModel::destinationOf(const bvFileTreeNode* node) const {
    std::u16string target = targetOf(node);
    if (target.empty()) {
        return {};
    }
    // A container's destination is its target folder followed by "*.*". An empty target gives an
    // empty string.
    if (node->IsContainer()) {
        target = JoinPath(target, u"*.*");
    }
    return FromText(target);
}

// Where the run puts the node: the name mapping of the run itself, so a
// folder taken back in below an excluded one lands inside its group's root.
std::u16string bvFileTreeModel::targetOf(const bvFileTreeNode* node) const {
    // No target is given for a node that is not included, when there is no name mapping, or when
    // the path is empty or starts with u'\x01'.
    if (!bvCheck::IsIncluded(node->check) || names_ == nullptr || node->path.empty() ||
        node->path[0] == u'\x01') {
        return {};
    }
    std::u16string target = names_->TargetOf(node->path);
    // Trailing backslashes are trimmed, but never below three characters. "D:\Backup\\" becomes
    // "D:\Backup", while "C:\" keeps its backslash.
    while (target.size() > 3 && target.back() == u'\\') {
        target.pop_back();
    }
    return target;
}

namespace {

// A node to compare and what the worker needs of it.
struct bvStatusRequest {
    // The tree node whose status is set from the result.
    bvFileTreeNode* node;
    std::u16string sourcePath;
    std::u16string targetPath;
    // The source side as known in the tree: whether it exists, whether it is a folder, its size
    // and its time.
    bvPairSide source;
};

// The source statuses of the requests; each target folder is listed once.
std::vector<int> CompareWithTargets(const std::vector<bvStatusRequest>& requests,
                                    const std::atomic<bool>& stopping, bvTreeLogin& login) {
    // Statuses start as None, so a skipped request, or one not reached before stopping, keeps
    // None.
    std::vector<int> statuses(requests.size(), bvPairStatus::None);
    // A target folder's listing, its name lookup and its file-system type, kept for every request
    // in that folder.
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
        // A target path without a backslash is not compared.
        if (slash == std::u16string::npos) {
            continue;
        }
        // The folder keeps at least three characters. With "C:\a" the slash is at 2, so the folder
        // is "C:\" and the name is "a".
        const std::u16string folderPath =
            request.targetPath.substr(0, std::max<std::size_t>(slash, 3));
        const std::u16string_view name = std::u16string_view(request.targetPath).substr(slash + 1);
        auto [at, added] = folders.try_emplace(folderPath);
        Folder& folder = at->second;
        // Only the first request for a folder lists it, on the target side and with the login.
        if (added) {
            ListFolderChildren(folderPath, bvFileNodeKind::Folder, stopping, folder.entries,
                               nullptr, bvListingSide::Target, &login);
            folder.names = std::make_unique<bvListedNames>(folder.entries);
            folder.fileSystemType = FileSystemTypeOf(folderPath);
        }
        // The source folder keeps its trailing backslash, and its file-system type is looked up
        // once per folder.
        const std::u16string sourceFolder =
            request.sourcePath.substr(0, request.sourcePath.rfind(u'\\') + 1);
        auto [type, newType] = sourceTypes.try_emplace(sourceFolder, 0);
        if (newType) {
            type->second = FileSystemTypeOf(sourceFolder);
        }
        bvPairSide source = request.source;
        source.fileSystemType = type->second;
        bvPairSide target;
        // A match index past the entries leaves target default-constructed.
        const std::size_t match = folder.names->Take(name);
        if (match < folder.entries.size()) {
            target = SideOf(folder.entries[match], folder.fileSystemType);
        }
        // Only the first part of ComparePair's result is kept.
        statuses[i] = ComparePair(source, target).first;
    }
    return statuses;
}

} // namespace

void bvFileTreeModel::compareWithTargets(bvFileTreeNode* top, std::size_t firstChild,
                                         std::size_t endChild) {
    // Without a first target, there is nothing to compare with.
    if (profile_.targets.empty() || profile_.targets.front().empty()) {
        return;
    }
    auto requests = std::make_shared<std::vector<bvStatusRequest>>();
    // Every loaded included node from here down, also those below a folder
    // that is left out.
    std::vector<bvFileTreeNode*> stack;
    // The range 0 to SIZE_MAX takes top itself and its subtree. Any other range takes those
    // children, clamped to the child count, with everything loaded below them.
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
        // A node without a target is not compared, but its children are still walked.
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
    // comparing_ counts comparisons in flight and is lowered when a result of the same generation
    // arrives.
    ++comparing_;
    // The comparison runs in lister_'s thread with the shared request list, and with the stop flag
    // and login as the model holds them now. The result is posted back through a second queued
    // call.
    QMetaObject::invokeMethod(
        lister_,
        [model = this, requests, generation = generation_, stopping = stopping_, login = login_] {
            auto statuses = std::make_shared<std::vector<int>>(
                CompareWithTargets(*requests, *stopping, *login));
            QMetaObject::invokeMethod(
                model,
                [model, requests, statuses, generation] {
                    // A rebuilt tree has a new generation, and then the node pointers in requests
                    // must not be used.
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
    // The profile's lists are taken first, so targetOf maps names by the current profile.
    takeProfileLists();
    compareWithTargets(root_.get());
    // The Destination column follows the names.
    for (const auto& root : root_->children) {
        std::vector<bvFileTreeNode*> stack{root.get()};
        while (!stack.empty()) {
            bvFileTreeNode* node = stack.back();
            stack.pop_back();
            // Each folder with children emits one change spanning its first to last child in the
            // Destination column.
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
