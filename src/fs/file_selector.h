// File selection: which entries of a listing take part in a run.
//
// One selector is configured per run from the run's copy options and hooked
// into the source and the target tree, so the same rules hide entries on both
// sides. It never fails and never touches the disk.
#pragma once

#include "platform/clock.h"
#include "platform/find.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Matches text against a pattern of "*" and "?" over the whole text, without
// regard to case. No escapes, no classes; "." is an ordinary character.
bool MatchWildcard(std::u16string_view text, std::u16string_view pattern);
// Matches a path against a path pattern component by component: both must
// have the same number of backslash-separated components (a leading
// backslash makes an empty first component), each matched by MatchWildcard.
// White space around both is ignored.
bool MatchPath(std::u16string_view path, std::u16string_view pattern);

// A map from a path to a 32-bit value. Paths are told apart as the host tells
// them (HostPathKey): a folder's twin that differs only in case is another
// key.
class bvxFileNameMap {
public:
    void Set(std::u16string_view path, std::uint32_t value);
    bool Lookup(std::u16string_view path, std::uint32_t& value) const;
    bool Contains(std::u16string_view path) const;
    void Remove(std::u16string_view path);
    void RemoveAll() { map_.clear(); }
    std::size_t Count() const { return map_.size(); }
    bool IsEmpty() const { return map_.empty(); }

private:
    std::unordered_map<std::u16string, std::uint32_t> map_;
};

// The copy options that selection reads, under their option names.
struct bvxSelectionOptions {
    bool NoHiddenFiles = false;
    bool NoSystemFiles = false;
    bool CopyOfflineFiles = false;
    bool FromDate = false; // the from-date is used
    platform::FileTime FromDateValue = 0;
    bool ToDate = false; // the to-date is used
    platform::FileTime ToDateValue = 0;
    std::vector<std::u16string> IncludeWildcards;
    std::vector<std::u16string> ExcludeWildcards;
    // "Delete Excluded Files": the target copies of what the rules leave out
    // take part in the run (as orphans) instead of being hidden.
    bool DeleteExcluded = false;
};

class bvxFileSelector {
public:
    bvxFileSelector() = default;
    bvxFileSelector(const bvxFileSelector&) = delete;
    bvxFileSelector& operator=(const bvxFileSelector&) = delete;

    // No rules at all: everything is selected.
    void Reset();
    // The options' rules, the built-in omitted paths and then the user's
    // (UserOmittedPaths of the preferences, as the application last set them).
    void Configure(const bvxSelectionOptions& options);
    // A copy option set of the profile (bvxCopyOptions), read through its
    // option names; a template because the profile library sits above this
    // one.
    template <class CopyOptions> void ConfigureFrom(const CopyOptions& options);

    // A full path that is never selected on the source side.
    void ExcludeSourcePath(std::u16string_view path);
    // A full path that is never selected on the target side, whatever the
    // options say (the folder a restore reads from, inside its target).
    void ExcludeTargetPath(std::u16string_view path);
    bool DeletesExcluded() const { return deleteExcluded_; }

    int SelectSource(std::u16string_view fullPath, const platform::FindData& data) const;
    int SelectTarget(std::u16string_view fullPath, const platform::FindData& data) const;
    // 1 to include the entry, 0 to leave it out.
    int Select(std::u16string_view fullPath, const platform::FindData& data) const;

    // For bvxDirectory::SetFilterHook with the selector as context.
    static int SourceFilterHook(void* selector, std::u16string_view fullPath,
                                const platform::FindData& data);
    static int TargetFilterHook(void* selector, std::u16string_view fullPath,
                                const platform::FindData& data);

    std::uint32_t ExcludedAttributes() const { return excludedAttributes_; }
    const std::vector<std::u16string>& OmittedPaths() const { return omittedPaths_; }

    // The 42 built-in patterns, in table order.
    static std::vector<std::u16string_view> BuiltInOmittedPaths();

    // The refusal text for a wildcard typed into the include or exclude list,
    // or null when it may be added; an empty entry is refused with an empty
    // text (it is ignored).
    static const char16_t* CheckNewWildcard(std::u16string_view wildcard,
                                            const std::vector<std::u16string>& includeList,
                                            const std::vector<std::u16string>& excludeList);

private:
    void AddOmittedPath(std::u16string_view pattern);
    bool IsOmitted(std::u16string_view fullPath) const;

    std::uint32_t excludedAttributes_ = 0;
    std::vector<std::u16string> omittedPaths_;
    // The omitted paths split into components, grouped by their number of
    // components, so a path is only matched against patterns of its depth.
    std::vector<std::vector<std::vector<std::u16string>>> omittedByDepth_;
    // Tells the per-thread cache of IsOmitted which rules it was made for.
    std::uint64_t generation_ = 0;
    bool fromDateSet_ = false;
    platform::FileTime fromDate_ = 0;
    bool toDateSet_ = false;
    platform::FileTime toDate_ = 0;
    std::vector<std::u16string> includeWildcards_;
    std::vector<std::u16string> excludeWildcards_;
    bvxFileNameMap sourceExclusions_;
    bvxFileNameMap targetExclusions_;
    bool deleteExcluded_ = false;
};

template <class CopyOptions> void bvxFileSelector::ConfigureFrom(const CopyOptions& options) {
    bvxSelectionOptions selection;
    selection.NoHiddenFiles = options.NoHiddenFiles != 0;
    selection.NoSystemFiles = options.NoSystemFiles != 0;
    selection.CopyOfflineFiles = options.CopyOfflineFiles != 0;
    selection.FromDate = options.FromDate != 0;
    selection.FromDateValue = options.FromDateValue;
    selection.ToDate = options.ToDate != 0;
    selection.ToDateValue = options.ToDateValue;
    selection.IncludeWildcards.assign(options.IncludeWildcards.begin(),
                                      options.IncludeWildcards.end());
    selection.ExcludeWildcards.assign(options.ExcludeWildcards.begin(),
                                      options.ExcludeWildcards.end());
    // Bit 1 counts only together with the on bit 0.
    selection.DeleteExcluded = (options.DeleteDestination & 0x3) == 0x3;
    Configure(selection);
}
