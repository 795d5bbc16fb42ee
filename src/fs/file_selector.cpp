#include "fs/file_selector.h"

#include "fs/omitted_paths.h"
#include "fs/own_target_entries.h"
#include "fs/paths.h"
#include "fs/selection_texts.h"
#include "platform/file.h"
#include "platform/text.h"

#include <atomic>
#include <cstring>

namespace {

std::u16string_view TrimSpaces(std::u16string_view text) {
    while (!text.empty() && platform::IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && platform::IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::u16string_view> SplitComponents(std::u16string_view path) {
    std::vector<std::u16string_view> components;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            components.push_back(path.substr(start));
            return components;
        }
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

// A new number for every change of any selector's omitted paths, so that a
// cache made for one set of rules is never taken for another's.
std::uint64_t NextGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

bool SameCharacter(char16_t a, char16_t b) {
    return a == b || platform::ToUpper(a) == platform::ToUpper(b);
}

} // namespace

bool MatchWildcard(std::u16string_view text, std::u16string_view pattern) {
    // Greedy matching that returns to the last star on a mismatch: linear in
    // practice and never recursive.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::u16string_view::npos;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            while (p < pattern.size() && pattern[p] == u'*') {
                ++p;
            }
            if (p == pattern.size()) {
                return true; // trailing stars take whatever is left
            }
            starPattern = p;
            starText = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || SameCharacter(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

namespace {

// Whether the components of folder match the pattern's components before its
// last one; the pattern has one component more than folder.
bool MatchLeadingComponents(std::u16string_view folder,
                            const std::vector<std::u16string>& pattern) {
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        std::size_t end = folder.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = folder.size();
        }
        if (!MatchWildcard(folder.substr(start, end - start), pattern[i])) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

bool MatchPath(std::u16string_view path, std::u16string_view pattern) {
    const auto pathParts = SplitComponents(TrimSpaces(path));
    const auto patternParts = SplitComponents(TrimSpaces(pattern));
    if (pathParts.size() != patternParts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pathParts.size(); ++i) {
        if (!MatchWildcard(pathParts[i], patternParts[i])) {
            return false;
        }
    }
    return true;
}

// ---- bvxFileNameMap ----

void bvxFileNameMap::Set(std::u16string_view path, std::uint32_t value) {
    map_[HostPathKey(path)] = value;
}

bool bvxFileNameMap::Lookup(std::u16string_view path, std::uint32_t& value) const {
    const auto found = map_.find(HostPathKey(path));
    if (found == map_.end()) {
        return false;
    }
    value = found->second;
    return true;
}

bool bvxFileNameMap::Contains(std::u16string_view path) const {
    return map_.contains(HostPathKey(path));
}

void bvxFileNameMap::Remove(std::u16string_view path) {
    map_.erase(HostPathKey(path));
}

// ---- bvxFileSelector ----

void bvxFileSelector::Reset() {
    excludedAttributes_ = 0;
    omittedPaths_.clear();
    omittedByDepth_.clear();
    generation_ = NextGeneration();
    fromDateSet_ = false;
    fromDate_ = 0;
    toDateSet_ = false;
    toDate_ = 0;
    includeWildcards_.clear();
    excludeWildcards_.clear();
    sourceExclusions_.RemoveAll();
    targetExclusions_.RemoveAll();
    deleteExcluded_ = false;
}

void bvxFileSelector::Configure(const bvxSelectionOptions& options) {
    Reset();
    if (options.NoHiddenFiles) {
        excludedAttributes_ |= platform::kAttrHidden;
    }
    if (options.NoSystemFiles) {
        excludedAttributes_ |= platform::kAttrSystem;
    }
    if (!options.CopyOfflineFiles) {
        excludedAttributes_ |= platform::kAttrOffline;
    }
    fromDateSet_ = options.FromDate;
    fromDate_ = options.FromDateValue;
    toDateSet_ = options.ToDate;
    toDate_ = options.ToDateValue;
    includeWildcards_ = options.IncludeWildcards;
    excludeWildcards_ = options.ExcludeWildcards;
    deleteExcluded_ = options.DeleteExcluded;
    for (const char16_t* pattern : kBuiltInOmittedPaths) {
        AddOmittedPath(pattern);
    }
    for (const std::u16string& pattern : UserOmittedPaths()) {
        AddOmittedPath(pattern);
    }
}

void bvxFileSelector::AddOmittedPath(std::u16string_view pattern) {
    omittedPaths_.emplace_back(pattern);
    std::vector<std::u16string> components;
    for (std::u16string_view part : SplitComponents(TrimSpaces(pattern))) {
        components.emplace_back(part);
    }
    if (omittedByDepth_.size() <= components.size()) {
        omittedByDepth_.resize(components.size() + 1);
    }
    omittedByDepth_[components.size()].push_back(std::move(components));
    generation_ = NextGeneration();
}

// Paths come in listing order, so one folder's entries come one after the
// other: the patterns whose leading components match the folder are found
// once per folder, and each entry's name is matched only against their last
// component. The cache is per thread because the source and the target trees
// are read at the same time through one selector.
bool bvxFileSelector::IsOmitted(std::u16string_view fullPath) const {
    if (omittedByDepth_.empty()) {
        return false;
    }
    const std::u16string_view path = TrimSpaces(fullPath);
    const std::size_t slash = path.rfind(u'\\');
    if (slash == std::u16string_view::npos) {
        if (omittedByDepth_.size() <= 1) {
            return false;
        }
        for (const auto& pattern : omittedByDepth_[1]) {
            if (MatchWildcard(path, pattern[0])) {
                return true;
            }
        }
        return false;
    }
    struct FolderCandidates {
        std::uint64_t generation = 0; // 0: nothing cached
        std::u16string folder;
        std::vector<const std::u16string*> lastComponents;
    };
    thread_local FolderCandidates cached;
    const std::u16string_view folder = path.substr(0, slash);
    // memcmp rather than the string's own comparison, which goes character
    // by character: this runs for every entry of every listing.
    if (cached.generation != generation_ || cached.folder.size() != folder.size() ||
        std::memcmp(cached.folder.data(), folder.data(), folder.size() * sizeof(char16_t)) != 0) {
        cached.generation = 0;
        cached.lastComponents.clear();
        std::size_t depth = 2;
        for (char16_t c : folder) {
            depth += c == u'\\';
        }
        if (depth < omittedByDepth_.size()) {
            for (const auto& pattern : omittedByDepth_[depth]) {
                if (MatchLeadingComponents(folder, pattern)) {
                    cached.lastComponents.push_back(&pattern.back());
                }
            }
        }
        cached.folder.assign(folder);
        cached.generation = generation_;
    }
    const std::u16string_view name = path.substr(slash + 1);
    for (const std::u16string* last : cached.lastComponents) {
        if (MatchWildcard(name, *last)) {
            return true;
        }
    }
    return false;
}

void bvxFileSelector::ExcludeSourcePath(std::u16string_view path) {
    sourceExclusions_.Set(path, 1);
}

int bvxFileSelector::SelectSource(std::u16string_view fullPath,
                                  const platform::FindData& data) const {
    if (IsProgramOwnTargetEntry(data.name)) {
        return 0;
    }
    if (!sourceExclusions_.IsEmpty() && sourceExclusions_.Contains(fullPath)) {
        return 0;
    }
    return Select(fullPath, data);
}

void bvxFileSelector::ExcludeTargetPath(std::u16string_view path) {
    targetExclusions_.Set(path, 1);
}

// The rules hide the target copies of what they leave out, so that those are
// never taken for orphans; when the user asks for them to be deleted, the
// target shows them all and the walk finds them without a source.
int bvxFileSelector::SelectTarget(std::u16string_view fullPath,
                                  const platform::FindData& data) const {
    if (IsProgramOwnTargetEntry(data.name)) {
        return 0;
    }
    if (!targetExclusions_.IsEmpty() && targetExclusions_.Contains(fullPath)) {
        return 0;
    }
    if (deleteExcluded_) {
        return 1;
    }
    return Select(fullPath, data);
}

int bvxFileSelector::Select(std::u16string_view fullPath, const platform::FindData& data) const {
    if (IsOmitted(fullPath)) {
        return 0;
    }
    const std::uint32_t attributes = data.attributes;
    const bool valid = attributes != platform::kInvalidAttributes;
    // Unknown attributes cannot say that a file should be left out; it is
    // judged by its name and time instead of being dropped unseen.
    if (valid && (attributes & excludedAttributes_)) {
        return 0;
    }
    constexpr std::uint32_t kJunction =
        platform::kAttrHidden | platform::kAttrSystem | platform::kAttrReparsePoint;
    if (valid && (attributes & kJunction) == kJunction) {
        return 0;
    }
    if (attributes & platform::kAttrDirectory) {
        return 1;
    }
    for (const std::u16string& wildcard : excludeWildcards_) {
        if (MatchWildcard(data.name, wildcard)) {
            return 0;
        }
    }
    if (fromDateSet_ || toDateSet_) {
        if (fromDateSet_ && data.lastWriteTime < fromDate_) {
            return 0;
        }
        if (toDateSet_ && data.lastWriteTime > toDate_) {
            return 0;
        }
        return 1;
    }
    if (includeWildcards_.empty()) {
        return 1;
    }
    for (const std::u16string& wildcard : includeWildcards_) {
        if (MatchWildcard(data.name, wildcard)) {
            return 1;
        }
    }
    return 0;
}

int bvxFileSelector::SourceFilterHook(void* selector, std::u16string_view fullPath,
                                      const platform::FindData& data) {
    return static_cast<const bvxFileSelector*>(selector)->SelectSource(fullPath, data);
}

int bvxFileSelector::TargetFilterHook(void* selector, std::u16string_view fullPath,
                                      const platform::FindData& data) {
    return static_cast<const bvxFileSelector*>(selector)->SelectTarget(fullPath, data);
}

std::vector<std::u16string_view> bvxFileSelector::BuiltInOmittedPaths() {
    return {std::begin(kBuiltInOmittedPaths), std::end(kBuiltInOmittedPaths)};
}

const char16_t* bvxFileSelector::CheckNewWildcard(std::u16string_view wildcard,
                                                  const std::vector<std::u16string>& includeList,
                                                  const std::vector<std::u16string>& excludeList) {
    if (wildcard.empty()) {
        return u"";
    }
    if (wildcard == u"*.*") {
        return kTextWildcardNotValid;
    }
    for (const std::u16string& entry : includeList) {
        if (entry == wildcard) {
            return kTextWildcardInIncludeList;
        }
    }
    for (const std::u16string& entry : excludeList) {
        if (entry == wildcard) {
            return kTextWildcardInExcludeList;
        }
    }
    return nullptr;
}
