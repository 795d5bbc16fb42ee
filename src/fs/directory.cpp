// The life of a tree: the process-wide list of trees, the hooks through which
// a tree reports and asks, and the small helpers that belong to no walk.
#include "fs/directory.h"

#include "fs/directory_record.h"
#include "fs/file_utilities.h"
#include "fs/folder_read_ahead.h"

#include <algorithm>
#include <mutex>

using platform::ErrorCode;

namespace {

// The process-wide list of trees.
std::mutex& TreeListLock() {
    // A function-local static is made once, on first use, even when threads race to it.
    static std::mutex lock;
    return lock;
}
std::vector<bvxDirectory*>& TreeList() {
    static std::vector<bvxDirectory*> trees;
    return trees;
}

} // namespace

namespace {
// Without a hook every error is answered Skip (4).
int DefaultError(void*, std::uint32_t, ErrorCode, int, std::u16string_view, std::u16string_view) {
    return bvxDirectory::kAnswerSkip;
}
// Without a hook the login goes ahead with an empty user name and password.
int DefaultCredentials(void*, int, std::u16string& userName, std::u16string& password) {
    userName.clear();
    password.clear();
    return 1;
}
} // namespace

bvxDirectory::bvxDirectory(std::uint32_t options) : options_(options) {
    // Every tree registers itself so ForEachTree can reach it.
    std::lock_guard lock(TreeListLock());
    TreeList().push_back(this);
}

bvxDirectory::~bvxDirectory() {
    {
        // The visitor in ForEachTree runs under this same lock, so a tree is never removed
        // mid-visit; a visitor must not make or destroy a tree itself, since the lock is not
        // recursive.
        std::lock_guard lock(TreeListLock());
        auto& trees = TreeList();
        trees.erase(std::remove(trees.begin(), trees.end(), this), trees.end());
    }
    // Unlisted first, so no visit sees a tree while its stores are freed.
    Clear();
}

void bvxDirectory::ForEachTree(const std::function<void(bvxDirectory&)>& visit) {
    // The lock is held for the whole walk.
    std::lock_guard lock(TreeListLock());
    for (bvxDirectory* tree : TreeList()) {
        visit(*tree);
    }
}

std::size_t bvxDirectory::TreeCount() {
    std::lock_guard lock(TreeListLock());
    return TreeList().size();
}

void bvxDirectory::Clear() {
    // Freeing a whole tree is one release per chunk: the records need no
    // walk of their own.
    roots_ = nullptr;
    // The indexes point at records, so they go before the records do.
    childIndexes_.clear();
    names_.ReleaseAll();
    records_.ReleaseAll();
    // The counters start again, so RecordsMade and RecordsFreed describe the cleared tree only.
    recordsMade_ = 0;
    recordsFreed_ = 0;
    lastError_ = 0;
    // A stop asked during an earlier scan must not stop the next one.
    stopRequested_ = false;
    ReleaseSortArray();
    ReleaseListing();
}

void bvxDirectory::SetFilterHook(void* context, bvxFilterHook hook) {
    // A null hook makes ReportError, ReportProgress or AskCredentials fall back to its default;
    // the context is stored all the same.
    filterContext_ = context;
    filterHook_ = hook;
}
void bvxDirectory::SetProgressHook(void* context, bvxProgressHook hook) {
    progressContext_ = context;
    progressHook_ = hook;
}
void bvxDirectory::SetErrorHook(void* context, bvxErrorHook hook) {
    errorContext_ = context;
    errorHook_ = hook;
}
void bvxDirectory::SetCredentialsHook(void* context, bvxCredentialsHook hook) {
    credentialsContext_ = context;
    credentialsHook_ = hook;
}
void bvxDirectory::SetMountPointHook(void* context, bvxMountPointHook hook) {
    mountPointContext_ = context;
    mountPointHook_ = hook;
}

int bvxDirectory::ReportError(std::uint32_t severity, ErrorCode code, int actionText,
                              std::u16string_view path, std::u16string_view secondPath) {
    if (!errorHook_) {
        return DefaultError(nullptr, severity, code, actionText, path, secondPath);
    }
    // The hook's answer is passed back as is; Skip (4) and Retry (16) are the answers a tree acts
    // on.
    return errorHook_(errorContext_, severity, code, actionText, path, secondPath);
}

int bvxDirectory::ReportProgress(std::u16string_view path, bool isFile, std::int64_t size) {
    if (!progressHook_) {
        return 0;
    }
    // The reserved argument is always 0; a non-zero answer asks the work to stop.
    return progressHook_(progressContext_, path, isFile, 0, size);
}

int bvxDirectory::AskCredentials(int kind, std::u16string& userName, std::u16string& password) {
    if (!credentialsHook_) {
        return DefaultCredentials(nullptr, kind, userName, password);
    }
    return credentialsHook_(credentialsContext_, kind, userName, password);
}

std::size_t bvxDirectory::RecordSize(bvxEntryKind kind) {
    return bvx_record::SizeOfKind(kind);
}

bvxDirectoryEntry bvxDirectory::Begin() {
    bvxDirectoryEntry cursor(this);
    cursor.Begin();
    return cursor;
}

int bvxDirectory::ReadFileSystemType(std::u16string_view path, ErrorCode& error) {
    if (!utilities_) {
        // Made on first use and kept for the tree's life, so later type reads reuse it.
        utilities_ = std::make_unique<bvxFileUtilities>();
    }
    return utilities_->GetFileSystemType(path, error);
}

std::u16string bvxDirectory::AttributeLetters(std::uint32_t attributes) {
    static constexpr struct {
        std::uint32_t bit;
        char16_t letter;
    } kLetters[] = {
        {platform::kAttrReadOnly, u'R'},
        {platform::kAttrHidden, u'H'},
        {platform::kAttrSystem, u'S'},
        {platform::kAttrArchive, u'A'},
        {platform::kAttrCompressed, u'C'},
        {platform::kAttrEncrypted, u'E'},
        {platform::kAttrDirectory, u'D'},
        {platform::kAttrNotContentIndexed, u'I'},
        {platform::kAttrOffline, u'O'},
        {platform::kAttrReparsePoint, u'L'},
        {platform::kAttrSparseFile, u'P'},
        {platform::kAttrTemporary, u'T'},
        {0x10000, u'V'},
        {platform::kAttrDevice, u'd'},
    };
    // Letters come in the table's order, not by bit value: ReadOnly with Archive gives "RA", and
    // unknown bits give nothing.
    std::u16string letters;
    for (const auto& entry : kLetters) {
        if (attributes & entry.bit) {
            letters.push_back(entry.letter);
        }
    }
    return letters;
}
