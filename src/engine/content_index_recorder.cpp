#include "engine/content_index_recorder.h"

#include "engine/run_log.h"
#include "platform/drives.h"
#include "profile/file_list.h"

namespace {

std::u16string IndexPath(std::u16string_view targetFolder) {
    std::u16string path(targetFolder);
    if (path.empty() || path.back() != u'\\') {
        path += u'\\';
    }
    return path + std::u16string(platform::kContentIndexName);
}

} // namespace

bvxContentIndexRecorder::bvxContentIndexRecorder(std::u16string_view targetFolder, bvxRunLog& log)
    : targetFolder_(targetFolder), log_(log) {}

bool bvxContentIndexRecorder::Usable() {
    if (index_ || givenUp_) {
        return !givenUp_;
    }
    using platform::ContentIndex;
    platform::ErrorCode code =
        ContentIndex::Open(targetFolder_, ContentIndex::Creation::CreateIfMissing, index_);
    if (code == platform::kErrorFileCorrupt) {
        // The hashes it held are lost either way; a new index keeps the
        // ones of this run and those after it.
        code = ContentIndex::Discard(targetFolder_);
        if (code == 0) {
            code =
                ContentIndex::Open(targetFolder_, ContentIndex::Creation::CreateIfMissing, index_);
        }
        if (code == 0) {
            log_.LogContentIndexRenewed(IndexPath(targetFolder_));
        }
    }
    if (code != 0) {
        GiveUp(code);
    }
    return !givenUp_;
}

bvxContentIndexRecorder::~bvxContentIndexRecorder() {
    Commit();
}

bool bvxContentIndexRecorder::RelativePath(std::u16string_view targetFolder,
                                           std::u16string_view path, std::string& relative) {
    while (!targetFolder.empty() && targetFolder.back() == u'\\') {
        targetFolder.remove_suffix(1);
    }
    if (path.size() <= targetFolder.size() + 1 || !IsPathPrefix(targetFolder, path)) {
        return false;
    }
    relative.clear();
    std::u16string_view rest = path.substr(targetFolder.size() + 1);
    while (!rest.empty()) {
        const std::size_t separator = rest.find(u'\\');
        const std::u16string_view name = rest.substr(0, separator);
        if (name.empty()) {
            return false;
        }
        if (!relative.empty()) {
            relative += '/';
        }
        relative += platform::TextToHostName(name);
        rest = separator == std::u16string_view::npos ? std::u16string_view()
                                                      : rest.substr(separator + 1);
    }
    return !relative.empty();
}

void bvxContentIndexRecorder::Record(const bvxHashedCopy& copy) {
    if (!RelativePath(targetFolder_, copy.targetPath, entry_.path) || !Usable()) {
        return;
    }
    entry_.size = copy.size;
    entry_.time = copy.time;
    entry_.hash = copy.hash;
    AfterChange(index_->Put(entry_));
}

void bvxContentIndexRecorder::Forget(std::u16string_view targetPath) {
    if (!RelativePath(targetFolder_, targetPath, relative_) || !Usable()) {
        return;
    }
    AfterChange(index_->Forget(relative_));
}

void bvxContentIndexRecorder::AfterChange(platform::ErrorCode code) {
    if (code != 0) {
        GiveUp(code);
        return;
    }
    const std::int64_t pending = index_->Pending();
    if (pending == 1) {
        batchStart_ = std::chrono::steady_clock::now();
    }
    if (afterChange != nullptr) {
        afterChange(pending);
    }
    if (pending >= batchChanges || std::chrono::steady_clock::now() - batchStart_ >= kBatchAge) {
        Commit();
    }
}

void bvxContentIndexRecorder::Commit() {
    if (index_) {
        if (const platform::ErrorCode code = index_->Commit()) {
            GiveUp(code);
        }
    }
}

void bvxContentIndexRecorder::GiveUp(platform::ErrorCode code) {
    // The entries committed so far stay true; the files after them have no
    // hash until their next copy or a scrub.
    log_.LogContentIndexUnusable(code, IndexPath(targetFolder_));
    givenUp_ = true;
    index_.reset();
}
