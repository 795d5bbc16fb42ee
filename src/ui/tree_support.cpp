/*
 * Supports the program's file trees in several ways. It lists the children of a tree node, from
 * the drive and network pseudo nodes down to real folders. It computes check-box states from
 * include and exclude marks, compares a source entry with its target, and matches listed names to
 * one another. Listing runs off the GUI thread: bvTreeWorker owns a thread and queues jobs that
 * receive a stop flag. When a listing needs network credentials, bvTreeLogin sends a password
 * dialog to the GUI thread and blocks the worker until the dialog is answered or the login is
 * closed. bvCheckItems turns a file list into per-path marks and counts of included items below
 * each folder, and bvCheck turns those into states.
 */
#include "ui/tree_support.h"

#include "fs/directory.h"
#include "fs/file_selector.h"
#include "fs/file_system_types.h"
#include "fs/file_utilities.h"
#include "fs/network_resources.h"
#include "fs/own_target_entries.h"
#include "fs/paths.h"
#include "platform/drives.h"
#include "platform/find.h"
#include "platform/network/network.h"
#include "platform/text.h"
#include "platform/volume.h"
#include "profile/file_list.h"
#include "ui/question_dialog.h"

#include <QObject>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <iterator>

namespace {

// Folders first, then names without regard to case, then exactly.
bool ListedBefore(const bvListedChild& a, const bvListedChild& b) {
    // Anything that is not a File, including drives, shares and computers, sorts with the folders.
    const bool aFolder = a.kind != bvFileNodeKind::File;
    const bool bFolder = b.kind != bvFileNodeKind::File;
    if (aFolder != bFolder) {
        return aFolder;
    }
    const int order = platform::CompareNoCase(a.name, b.name);
    // The exact comparison breaks case ties so that the order is strict: "A" and "a" are equal
    // without case, and then "A" goes first because its code unit is smaller.
    return order != 0 ? order < 0 : a.name < b.name;
}

} // namespace

namespace bvTreeText {

// A backslash is added only between a non-empty folder and the name. "C:" and "x" give "C:\x",
// "C:\" gives the same, and an empty folder gives just "x".
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\') {
        path.push_back(u'\\');
    }
    path.append(name);
    return path;
}

} // namespace bvTreeText

using namespace bvTreeText;

QString TypeText(bvFileNodeKind kind, const QString& name) {
    switch (kind) {
    case bvFileNodeKind::ComputerRoot:
    case bvFileNodeKind::NetworkRoot:
        return QObject::tr("System Folder");
    case bvFileNodeKind::Group:
        return QObject::tr("Network Group");
    case bvFileNodeKind::Computer:
        return QObject::tr("Computer");
    case bvFileNodeKind::Share:
        return QObject::tr("Network Share");
    case bvFileNodeKind::Drive:
        return QObject::tr("Local Disk");
    case bvFileNodeKind::Folder:
        return QObject::tr("File Folder");
    case bvFileNodeKind::File:
        break;
    }
    // A file's type comes from the text after its last dot, upper-cased: "a.tar.gz" gives "GZ
    // File". A name with no dot, or whose only dot comes first such as ".profile", gives "File".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? QObject::tr("%1 File").arg(name.mid(dot + 1).toUpper()) : QObject::tr("File");
}

QVariant TreeColumnHeader(int section, Qt::Orientation orientation, int role,
                          const QString& firstColumn) {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    const QString headers[] = {
        firstColumn,
        QObject::tr("Destination"),
        QObject::tr("Status"),
        QObject::tr("Size"),
        QObject::tr("Modification Date"),
        QObject::tr("Type"),
        QObject::tr("Attributes"),
    };
    // There are seven columns, the first named by the caller; any other section, any other role
    // and the vertical header all yield an empty QVariant.
    if (section < 0 || section >= static_cast<int>(std::size(headers))) {
        return {};
    }
    return headers[section];
}

// Returns the state one click moves state to, given the parent's state. With a parent for which
// neither IsIncluded nor IsExcluded holds, clicks cycle Unchecked, Included, Unchecked. Under an
// including parent they cycle IncludedByParent, Excluded, IncludedByParent. Under an excluding
// parent they cycle ExcludedByParent, Included, ExcludedByParent. Unknown states come back
// unchanged.
int bvCheck::AfterClick(int state, int parentState) {
    switch (state) {
    case Unchecked:
        return IsExcluded(parentState)   ? ExcludedByParent
               : IsIncluded(parentState) ? IncludedByParent
                                         : Included;
    case Included:
        return IsExcluded(parentState) ? ExcludedByParent : Unchecked;
    case IncludedByParent:
        return Excluded;
    case SomethingBelow:
        // What is below goes, and the node is clicked as an unchecked one.
        return AfterClick(Unchecked, parentState);
    case Excluded:
        return parentState == Excluded ? Included : IncludedByParent;
    case ExcludedByParent:
        return Included;
    default:
        return state;
    }
}

// Combines the parent state, the node's own mark (positive to include, negative to exclude, zero
// for none) and the count of included items below. When the parent or the own mark decides the
// state, includedBelow is set to 0. For example, a neutral parent, own 0 and a count of 3 give
// SomethingBelow; the same under an including parent gives IncludedByParent and a count of 0.
int bvCheck::Of(int parentState, int own, int& includedBelow, bool hasCheckBox) {
    if (!hasCheckBox) {
        return includedBelow > 0 ? NoBoxSomethingBelow : None;
    }
    if (IsIncluded(parentState)) {
        includedBelow = 0;
        return own < 0 ? Excluded : IncludedByParent;
    }
    if (IsExcluded(parentState)) {
        includedBelow = 0;
        return own > 0 ? Included : ExcludedByParent;
    }
    if (own > 0) {
        includedBelow = 0;
        return Included;
    }
    return includedBelow > 0 ? SomethingBelow : Unchecked;
}

// Included states show checked, SomethingBelow partly checked, and the unchecked and exclusion
// states unchecked; any other state gives an empty QVariant.
QVariant bvCheck::CheckStateValue(int state) {
    switch (state) {
    case Included:
    case IncludedByParent:
        return Qt::Checked;
    case SomethingBelow:
        return Qt::PartiallyChecked;
    case Unchecked:
    case Excluded:
    case ExcludedByParent:
        return Qt::Unchecked;
    default:
        return {};
    }
}

bvCheckItems::bvCheckItems(const bvxFileList& list) {
    for (const bvxFileItem& item : list.items()) {
        // An excluded item is marked -1 and an included one +1. Keys pass through HostPathKey here
        // and in every lookup below.
        const int mark = item.excluded() ? -1 : 1;
        std::u16string key = HostPathKey(item.path);
        marks_.emplace(key, mark);
        if (mark < 0) {
            continue;
        }
        // Every folder above the item holds one more included item.
        for (std::size_t slash = key.rfind(u'\\'); slash != std::u16string::npos && slash > 0;
             slash = key.rfind(u'\\', slash - 1)) {
            // For example, "C:\A\B\f.txt" counts once for "C:\A\B", "C:\A" and "C:".
            // "\\srv\share\f" counts for "\\srv\share" and "\\srv", then stops at the leading
            // double backslash.
            if (slash == 1 && key.starts_with(u"\\\\")) {
                break; // the start of a network path
            }
            ++below_[key.substr(0, slash)];
        }
    }
}

int bvCheckItems::Own(std::u16string_view path) const {
    const auto found = marks_.find(HostPathKey(path));
    return found != marks_.end() ? found->second : 0;
}

int bvCheckItems::IncludedBelow(std::u16string_view path) const {
    std::u16string key = HostPathKey(path);
    // Trailing backslashes are removed, so "C:\" finds the count stored for "C:", and "C:\A\"
    // finds the one for "C:\A".
    while (!key.empty() && key.back() == u'\\') {
        key.pop_back();
    }
    const auto found = below_.find(key);
    return found != below_.end() ? found->second : 0;
}

// Tries the path and then each folder above it, returning the first non-zero mark, or 0. "C:\A\B"
// tries "C:\A\B", "C:\A" and "C:". "\\srv\share" tries itself and "\\srv" and stops before the
// leading double backslash.
int bvCheckItems::Nearest(std::u16string_view path) const {
    for (;;) {
        if (const int own = Own(path); own != 0) {
            return own;
        }
        const std::size_t slash = path.rfind(u'\\');
        if (slash == std::u16string_view::npos || slash < 2) {
            return 0;
        }
        path = path.substr(0, slash);
    }
}

// Blocks the calling thread until the dialog on context_'s thread answers, so it must not be
// called on that thread. The request is shared with the dialog's handler, so the handler can still
// write to it after Ask has returned through Close. Returns 1 with the entered credentials on OK,
// and 0 on cancel or once closed.
int bvTreeLogin::Ask(const std::u16string& resource, std::u16string& userName,
                     std::u16string& password) {
    struct Request {
        bool done = false;
        int answer = 0;
        std::u16string userName;
        std::u16string password;
    };
    auto request = std::make_shared<Request>();
    {
        std::lock_guard lock(state_->mutex);
        // A closed login answers 0 at once, without a dialog.
        if (state_->closed) {
            return 0;
        }
    }
    QMetaObject::invokeMethod(
        context_,
        [context = context_, state = state_, request, resource] {
            // The dialog is built on context_'s thread, parented to context_'s parent when that is
            // a widget, and deletes itself when closed.
            auto* dialog =
                new bvPasswordDialog(qobject_cast<QWidget*>(context->parent()), FromText(resource));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(dialog, &QDialog::finished, dialog,
                             [state, dialog, request](int result) {
                                 // The handler writes under the mutex the waiter sleeps on, so
                                 // done and the credentials become visible together.
                                 std::lock_guard lock(state->mutex);
                                 if (result == QDialog::Accepted) {
                                     dialog->TakeCredentials(request->userName, request->password);
                                     request->answer = 1;
                                 } else {
                                     // On cancel the dialog wipes what was typed.
                                     dialog->Wipe();
                                 }
                                 request->done = true;
                                 state->answered.notify_all();
                             });
            dialog->open();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state_->mutex);
    // Wakes on an answer or on Close; after Close, the request's strings are still moved out and 0
    // is returned.
    state_->answered.wait(lock, [&] { return request->done || state_->closed; });
    userName = std::move(request->userName);
    password = std::move(request->password);
    return request->done ? request->answer : 0;
}

void bvTreeLogin::Close() {
    // Every waiting Ask wakes and returns 0, and later calls return 0 without asking.
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->answered.notify_all();
}

namespace {

int AskTreeLogin(void* context, int, std::u16string& userName, std::u16string& password) {
    // The resource comes in the user name.
    const std::u16string resource = userName;
    // context is the bvTreeLogin given with the hook; the int argument is not used.
    return static_cast<bvTreeLogin*>(context)->Ask(resource, userName, password);
}

} // namespace

// Connects to the share part only: "\\srv\docs\sub" connects to "\\srv\docs". A path that does not
// split or names no share, such as "\\srv", returns 0 without connecting.
std::uint32_t ConnectForListing(std::u16string_view path, bvTreeLogin& login) {
    std::u16string server;
    std::u16string share;
    if (!SplitResourcePath(path, server, share) || share.empty()) {
        return 0;
    }
    bvxDirectory tree;
    tree.SetCredentialsHook(&login, &AskTreeLogin);
    return ConnectResource(tree, u"\\\\" + server + u"\\" + share, bvxResourceKind::Share);
}

std::uint32_t ListFolderChildren(const std::u16string& path, bvFileNodeKind kind,
                                 const std::atomic<bool>& stopping,
                                 std::vector<bvListedChild>& children,
                                 const bvxFileSelector* selector, bvListingSide side,
                                 bvTreeLogin* login) {
    // Drives come unsorted, in the order ListDrives gives, and the stop flag is not checked here.
    if (kind == bvFileNodeKind::ComputerRoot) {
        for (const platform::DriveMapping& drive : platform::ListDrives()) {
            bvListedChild child;
            child.name = std::u16string(1, drive.letter) + u":";
            child.kind = bvFileNodeKind::Drive;
            // Named as the volumes layer names it: its label, else its type.
            bvxFileUtilities utilities;
            platform::VolumeInformation volume;
            std::u16string label;
            if (utilities.GetVolumeInfo(child.name + u"\\", volume) == 0) {
                label = volume.volumeName;
            }
            if (label.empty()) {
                label = utilities.DisplayInformation(child.name + u"\\", platform::kAttrDirectory)
                            .typeName;
            }
            // For example, a volume labelled "Data" on D gives "Data (D:)".
            child.displayName = label + u" (" + child.name + u")";
            child.attributes = platform::kAttrDirectory;
            children.push_back(std::move(child));
        }
        return 0;
    }
    if (kind == bvFileNodeKind::NetworkRoot) {
        // The workgroups and domains the network announces, and always our
        // own, under which the computers of mounted shares are found.
        std::vector<std::u16string> groups;
        platform::EnumerateWorkgroups(groups);
        groups.push_back(platform::LocalWorkgroup());
        for (std::u16string& group : groups) {
            // Names already in children, compared without case, are skipped, as are empty names,
            // so the local workgroup appears only once.
            const bool known = std::any_of(children.begin(), children.end(), [&](const auto& c) {
                return platform::EqualsNoCase(c.name, group);
            });
            if (!known && !group.empty()) {
                bvListedChild child;
                child.name = std::move(group);
                child.kind = bvFileNodeKind::Group;
                child.attributes = platform::kAttrDirectory;
                children.push_back(std::move(child));
            }
        }
        std::sort(children.begin(), children.end(), ListedBefore);
        return 0;
    }
    if (kind == bvFileNodeKind::Group) {
        // An alias path: the group's name is its last part.
        const std::u16string group = path.substr(path.rfind(u'/') + 1);
        std::vector<std::u16string> computers;
        if (const platform::ErrorCode error = platform::EnumerateComputers(group, computers);
            error != 0) {
            return error;
        }
        for (const std::u16string& computer : computers) {
            bvListedChild child;
            child.name = u"\\\\" + computer;
            child.kind = bvFileNodeKind::Computer;
            child.attributes = platform::kAttrDirectory;
            children.push_back(std::move(child));
        }
        std::sort(children.begin(), children.end(), ListedBefore);
        return 0;
    }
    if (kind == bvFileNodeKind::Computer) {
        // The shares the computer offers, and those mounted here already
        // (which it may not list to a guest).
        const std::u16string computer = path.size() > 2 ? path.substr(2) : std::u16string();
        auto add = [&](std::u16string name) {
            const bool known = std::any_of(children.begin(), children.end(), [&](const auto& c) {
                return platform::EqualsNoCase(c.name, name);
            });
            if (!known) {
                bvListedChild child;
                child.name = std::move(name);
                child.kind = bvFileNodeKind::Share;
                child.attributes = platform::kAttrDirectory;
                children.push_back(std::move(child));
            }
        };
        // The computer name drops the leading "\\": "\\srv" gives "srv". Mounted shares of that
        // server are added first.
        for (const platform::ShareMapping& share : platform::ListShares()) {
            if (platform::EqualsNoCase(share.server, computer)) {
                add(share.share);
            }
        }
        std::vector<platform::NetShare> shares;
        platform::ErrorCode error = platform::EnumerateShares(computer, shares);
        // Retries once after logging in, only for access denied or logon failure and only when a
        // login is given.
        if (login != nullptr &&
            (error == platform::kErrorAccessDenied || error == platform::kErrorLogonFailure)) {
            // A computer that shows its shares only to a user is logged in
            // to, as a run does.
            bvxDirectory tree;
            tree.SetCredentialsHook(login, &AskTreeLogin);
            if (ConnectResource(tree, path, bvxResourceKind::Server) == 0) {
                error = platform::EnumerateShares(computer, shares);
            }
        }
        // An error counts only when no mounted share was found; otherwise the mounted shares are
        // listed alone.
        if (error != 0 && children.empty()) {
            return error;
        }
        // Only disk shares are added; duplicates of mounted ones are skipped by add.
        for (platform::NetShare& share : shares) {
            if (share.type == platform::kShareTypeDisk) {
                add(std::move(share.name));
            }
        }
        std::sort(children.begin(), children.end(), ListedBefore);
        return 0;
    }
    // UNC folders are connected first, with the login's credentials prompt, before the reader
    // opens them.
    if (login != nullptr && path.starts_with(u"\\\\")) {
        if (const std::uint32_t error = ConnectForListing(path, *login); error != 0) {
            return error;
        }
    }
    platform::DirectoryReader reader;
    if (const platform::ErrorCode error = reader.Open(path); error != 0) {
        return error;
    }
    platform::FindData data;
    platform::ErrorCode error = 0;
    // The stop flag is read before each entry; a stopped listing leaves error at 0 and returns the
    // partial, sorted list as success.
    while (!stopping.load(std::memory_order_relaxed) && (error = reader.Next(data)) == 0) {
        if (IsProgramOwnTargetEntry(data.name)) {
            continue;
        }
        // A selector answer of 0 hides the entry; which test is used follows side.
        if (selector != nullptr) {
            const std::u16string full = JoinPath(path, data.name);
            const int selected = side == bvListingSide::Source ? selector->SelectSource(full, data)
                                                               : selector->SelectTarget(full, data);
            if (selected == 0) {
                continue;
            }
        }
        bvListedChild child;
        child.name = std::move(data.name);
        child.kind = (data.attributes & platform::kAttrDirectory) ? bvFileNodeKind::Folder
                                                                  : bvFileNodeKind::File;
        child.size = data.size;
        child.time = data.lastWriteTime;
        child.attributes = data.attributes;
        children.push_back(std::move(child));
    }
    std::sort(children.begin(), children.end(), ListedBefore);
    // Error 18 from Next counts as success; any other error is returned, with the children read so
    // far already sorted.
    return error == 18 ? 0 : error;
}

// Returns the status of the source column and of the target column. A missing source wins over a
// missing target. A file facing a folder shows NoSource on one side and NoTarget on the other, and
// two folders get None. Files are ordered by time through CompareFileTimes using each side's file
// system type; only equal times lead to the size test.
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
    // Only statuses 1 to 11 have a text; 0, negative and larger values give an empty string.
    return status > 0 && status < 12 ? QObject::tr(kTexts[status]) : QString();
}

int FileSystemTypeOf(std::u16string_view path) {
    bvxFileUtilities utilities;
    platform::ErrorCode error = 0;
    const int type = utilities.GetFileSystemType(path, error);
    // A failing lookup gives 0.
    return error == 0 ? type : 0;
}

bvPairSide SideOf(std::u16string_view path, int fileSystemType) {
    bvPairSide side;
    platform::FindData data;
    // An empty path or a failed lookup gives a side whose exists stays false.
    if (path.empty() || platform::GetFindData(path, data) != 0) {
        return side;
    }
    side.exists = true;
    side.folder = (data.attributes & platform::kAttrDirectory) != 0;
    side.attributes = data.attributes;
    side.size = data.size;
    side.time = data.lastWriteTime;
    side.fileSystemType = fileSystemType;
    return side;
}

bvPairSide SideOf(const bvListedChild& child, int fileSystemType) {
    bvPairSide side;
    side.exists = true;
    // A listed child always exists, and any non-File kind counts as a folder.
    side.folder = child.kind != bvFileNodeKind::File;
    side.attributes = child.attributes;
    side.size = child.size;
    side.time = child.time;
    side.fileSystemType = fileSystemType;
    return side;
}

// Each entry is indexed twice, by its exact name and by its upper-cased name; taken_ marks the
// entries already matched.
bvListedNames::bvListedNames(const std::vector<bvListedChild>& entries)
    : count_(entries.size()), taken_(entries.size(), false) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        exact_.emplace(entries[i].name, i);
        folded_.emplace(platform::ToUpper(entries[i].name), i);
    }
}

// Each call takes one untaken entry, trying the exact name first and then ignoring case. With
// "a.txt" (0) and "A.TXT" (1): Take("A.TXT") gives 1; Take("a.TXT") finds no exact match and gets
// 0 from the folded index; a third Take("a.txt") gets count_, meaning none is left.
std::size_t bvListedNames::Take(std::u16string_view name) {
    auto take = [this](auto range) {
        for (auto it = range.first; it != range.second; ++it) {
            if (!taken_[it->second]) {
                taken_[it->second] = true;
                return it->second;
            }
        }
        return count_;
    };
    const std::size_t exact = take(exact_.equal_range(std::u16string(name)));
    return exact != count_ ? exact : take(folded_.equal_range(platform::ToUpper(name)));
}

bvTreeWorker::bvTreeWorker()
    : stopping_(std::make_shared<std::atomic<bool>>(false)), thread_(std::make_unique<QThread>()) {
    // context_ lives on the worker thread, so queued calls to it run there; it is deleted through
    // deleteLater when the thread finishes.
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
    thread_->start();
}

bvTreeWorker::~bvTreeWorker() {
    // The stop flag is set first so that a running job can end early; quit and wait then end the
    // thread before the members are destroyed.
    stopping_->store(true);
    thread_->quit();
    thread_->wait();
}

// Each job runs on the worker thread, one at a time, and gets the stop flag, which its own
// shared_ptr copy keeps alive.
void bvTreeWorker::Post(std::function<void(const std::atomic<bool>& stopping)> job) {
    QMetaObject::invokeMethod(
        context_, [job = std::move(job), stopping = stopping_] { job(*stopping); },
        Qt::QueuedConnection);
}
