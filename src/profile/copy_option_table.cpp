/*
 * Holds one row per copy option, giving its profile keyword, kind, the bvxCopyOptions members it
 * lives in, its command-line prefix and letters, its default or limits and its check box name.
 * CopyOptionRows hands out the whole table as a read-only span. The other two functions each work
 * on one row. OptionValueName turns a stored number into the name a profile spells it with.
 * SameOption reads the row's kind to pick which members of two option sets to compare.
 */
#include "profile/copy_option_table.h"

#include <iterator>

namespace {

using Kind = bvxOptionKind;
using O = bvxCopyOptions;

// UIMode is the only row with a fallback. A UIMode value missing from this list still gets the
// name "Standard" from OptionValueName.
constexpr bvxOptionName kUIModeNames[] = {
    {O::Invisible, u"Invisible"},
    {O::CommandLine, u"CommandLine"},
    {O::Minimized, u"Minimized"},
    {O::Standard, u"Standard"},
};
// The Compression row has no fallback, so OptionValueName returns null for any value other than
// these three.
constexpr bvxOptionName kCompressionNames[] = {
    {O::CompressionOn, u"On"},
    {O::CompressionOff, u"Off"},
    {O::CompressionIgnore, u"Ignore"},
};
// Like Compression, the Registry row has no fallback, so a value outside these three gets a null
// name.
constexpr bvxOptionName kRegistryNames[] = {
    {O::DontBackup, u"DontBackup"},
    {O::BackupWithWindows, u"BackupWithWindows"},
    {O::AlwaysBackup, u"AlwaysBackup"},
};

// No limit at all.
constexpr bvxOptionName kDeleteBudgetNames[] = {{0, u"Off"}};

// Each of these prefixes is shared by every row whose letters follow it. Within one prefix, every
// letter, whether setting or clearing, belongs to one row only. The same letter under two prefixes
// is two options: 'a' after "-ops:" is RecopyAll, and after "-reset:" it is ResetArchiveBit.
constexpr char16_t kOperations[] = u"-ops:";
constexpr char16_t kAttributes[] = u"-a:";
constexpr char16_t kReset[] = u"-reset:";
constexpr char16_t kIgnore[] = u"-ignore:";
constexpr char16_t kWarn[] = u"-warn:";
constexpr char16_t kLog[] = u"-log:";

// Rows with no commandLine or control, such as Span, are left out of the command line or the
// option pages. Rows of kind DeleteBits, Wildcards and Path carry no member pointers, because
// SameOption reads fixed members for them.
const bvxCopyOptionRow kRows[] = {
    {.keyword = u"UIMode",
     .kind = Kind::Choice,
     .number = &O::UIMode,
     .names = kUIModeNames,
     .fallback = u"Standard"},
    {.keyword = u"AutoExit",
     .kind = Kind::Switch,
     .flag = &O::AutoExit,
     .commandLine = kOperations,
     .letter = u'x',
     .control = "autoExit"},
    {.keyword = u"PromptForDiskChange",
     .kind = Kind::Switch,
     .flag = &O::PromptForDiskChange,
     .commandLine = kOperations,
     .letter = u'p'},
    {.keyword = u"WriteUpdatesOnly",
     .kind = Kind::Switch,
     .flag = &O::WriteUpdatesOnly,
     .commandLine = kOperations,
     .letter = u'u'},
    {.keyword = u"RecopyAll",
     .kind = Kind::Switch,
     .flag = &O::RecopyAll,
     .commandLine = kOperations,
     .letter = u'a'},
    {.keyword = u"Span", .kind = Kind::Switch, .flag = &O::Span},
    {.keyword = u"NeverOverwriteNewer",
     .kind = Kind::Switch,
     .flag = &O::NeverOverwriteNewer,
     .commandLine = kOperations,
     .letter = u'n',
     .control = "neverOverwriteNewer"},
    {.keyword = u"NeverCopyZeroByteFiles",
     .kind = Kind::Switch,
     .flag = &O::NeverCopyZeroByteFiles,
     .commandLine = kOperations,
     .letter = u'z',
     .control = "neverCopyZeroByteFiles"},
    // The command line names what is copied: "-a:h" copies hidden files.
    {.keyword = u"NoHiddenFiles",
     .kind = Kind::Switch,
     .flag = &O::NoHiddenFiles,
     .commandLine = kAttributes,
     .clearingLetter = u'h',
     .control = "noHiddenFiles"},
    {.keyword = u"NoSystemFiles",
     .kind = Kind::Switch,
     .flag = &O::NoSystemFiles,
     .commandLine = kAttributes,
     .clearingLetter = u's',
     .control = "noSystemFiles"},
    {.keyword = u"CopyOfflineFiles",
     .kind = Kind::Switch,
     .flag = &O::CopyOfflineFiles,
     .commandLine = kAttributes,
     .letter = u'o',
     .control = "copyOfflineFiles"},
    {.keyword = u"CopyOnlyArchiveBitFiles",
     .kind = Kind::Switch,
     .flag = &O::CopyOnlyArchiveBitFiles,
     .commandLine = kAttributes,
     .letter = u'a'},
    {.keyword = u"ResetArchiveBit",
     .kind = Kind::Switch,
     .flag = &O::ResetArchiveBit,
     .commandLine = kReset,
     .letter = u'a',
     .control = "resetArchiveBit"},
    {.keyword = u"ResetReadOnly",
     .kind = Kind::Switch,
     .flag = &O::ResetReadOnly,
     .commandLine = kReset,
     .letter = u'r',
     .control = "resetReadOnly"},
    {.keyword = u"Verify",
     .kind = Kind::Switch,
     .flag = &O::Verify,
     .commandLine = kOperations,
     .letter = u'v',
     .control = "verify"},
    {.keyword = u"NeverOverwriteReadOnly",
     .kind = Kind::Switch,
     .flag = &O::NeverOverwriteReadOnly,
     .commandLine = kOperations,
     .letter = u'r',
     .control = "neverOverwriteReadOnly"},
    // "-ops:-k" keeps no hashes of the copies, "-ops:k" keeps them again.
    {.keyword = u"NoContentHashes",
     .kind = Kind::Switch,
     .flag = &O::NoContentHashes,
     .commandLine = kOperations,
     .clearingLetter = u'k'},
    {.keyword = u"DeleteDestination", .kind = Kind::DeleteBits},
    {.keyword = u"Compression",
     .kind = Kind::Choice,
     .number = &O::Compression,
     .names = kCompressionNames},
    {.keyword = u"Registry", .kind = Kind::Choice, .number = &O::Registry, .names = kRegistryNames},
    {.keyword = u"FromDate",
     .kind = Kind::Date,
     .flag = &O::FromDate,
     .time = &O::FromDateValue,
     .value = 0},
    {.keyword = u"ToDate",
     .kind = Kind::Date,
     .flag = &O::ToDate,
     .time = &O::ToDateValue,
     .value = 999},
    {.keyword = u"Wildcards", .kind = Kind::Wildcards},
    // Of several ignore letters the strongest wins.
    {.keyword = u"IgnoreAll",
     .kind = Kind::Level,
     .number = &O::Ignore,
     .value = O::IgnoreAll,
     .commandLine = kIgnore,
     .letter = u'a'},
    {.keyword = u"IgnoreErrors",
     .kind = Kind::Level,
     .number = &O::Ignore,
     .value = O::IgnoreErrors,
     .commandLine = kIgnore,
     .letter = u'e'},
    {.keyword = u"IgnoreWarnings",
     .kind = Kind::Level,
     .number = &O::Ignore,
     .value = O::IgnoreWarnings,
     .commandLine = kIgnore,
     .letter = u'w'},
    {.keyword = u"WarnBeforeDelete",
     .kind = Kind::Switch,
     .flag = &O::WarnBeforeDelete,
     .commandLine = kWarn,
     .letter = u'd',
     .control = "warnBeforeDelete"},
    {.keyword = u"WarnBeforeOverwriteNewer",
     .kind = Kind::Switch,
     .flag = &O::WarnBeforeOverwriteNewer,
     .commandLine = kWarn,
     .letter = u'n',
     .control = "warnBeforeOverwriteNewer"},
    {.keyword = u"WarnBeforeOverwriteReadOnly",
     .kind = Kind::Switch,
     .flag = &O::WarnBeforeOverwriteReadOnly,
     .commandLine = kWarn,
     .letter = u'r',
     .control = "warnBeforeOverwriteReadOnly"},
    {.keyword = u"WarnVeryLongFileNames",
     .kind = Kind::Switch,
     .flag = &O::WarnVeryLongFileNames,
     .commandLine = kWarn,
     .letter = u'l',
     .control = "warnVeryLongFileNames"},
    {.keyword = u"WarnBeforeRegistryRestore",
     .kind = Kind::Switch,
     .flag = &O::WarnBeforeRegistryRestore,
     .commandLine = kWarn,
     .letter = u'z',
     .control = "warnBeforeRegistryRestore"},
    {.keyword = u"ClearLog",
     .kind = Kind::Switch,
     .flag = &O::ClearLog,
     .commandLine = kLog,
     .letter = u'c',
     .control = "clearLog"},
    {.keyword = u"LogUseProfileName",
     .kind = Kind::Switch,
     .flag = &O::LogUseProfileName,
     .commandLine = kLog,
     .letter = u'p'},
    // "-log:s": a summary only.
    {.keyword = u"LogAllMessages",
     .kind = Kind::Switch,
     .flag = &O::LogAllMessages,
     .commandLine = kLog,
     .letter = u'a',
     .clearingLetter = u's'},
    {.keyword = u"MaxLogSize",
     .kind = Kind::Limit,
     .flag = &O::MaxLogSize,
     .number = &O::MaxLogSizeValue},
    {.keyword = u"Log", .kind = Kind::Path},
    {.keyword = u"DeleteBudget",
     .kind = Kind::Number,
     .number = &O::DeleteBudget,
     .value = O::kDefaultDeleteBudget,
     .maximum = 100,
     .names = kDeleteBudgetNames},
    {.keyword = u"DeleteBudgetMinimum",
     .kind = Kind::Number,
     .number = &O::DeleteBudgetMinimum,
     .value = O::kDefaultDeleteBudgetMinimum,
     .maximum = 0x7FFFFFFF},
    {.keyword = u"KeepVersions",
     .kind = Kind::Switch,
     .flag = &O::KeepVersions,
     .commandLine = kOperations,
     .letter = u'o',
     .control = "keepVersions"},
    {.keyword = u"VersionDays",
     .kind = Kind::Number,
     .number = &O::VersionDays,
     .value = O::kDefaultVersionDays,
     .maximum = 36500},
    {.keyword = u"VersionCount",
     .kind = Kind::Number,
     .number = &O::VersionCount,
     .value = O::kDefaultVersionCount,
     .maximum = 0x7FFFFFFF},
};

} // namespace

// The span covers a namespace-scope array with a fixed row count, so it stays valid for the whole
// program run.
std::span<const bvxCopyOptionRow> CopyOptionRows() {
    return kRows;
}

const char16_t* OptionValueName(const bvxCopyOptionRow& row, std::int32_t value) {
    // The search is linear and the first row with an equal value wins. A row with no names skips
    // straight to the fallback.
    for (const bvxOptionName& name : row.names) {
        if (name.value == value) {
            return name.name;
        }
    }
    // Take DeleteBudget with value 5: no name matches and the row has no fallback, so the result
    // is null, while 0 gives "Off".
    return row.fallback;
}

// Each case reads only the members its kind fills in the row. A Switch row is compared through
// flag, for example, and never through number.
bool SameOption(const bvxCopyOptionRow& row, const bvxCopyOptions& a, const bvxCopyOptions& b) {
    switch (row.kind) {
    case bvxOptionKind::Switch:
        return a.*row.flag == b.*row.flag;
    case bvxOptionKind::Choice:
    // The three Ignore rows share one member. If a holds IgnoreErrors and b holds IgnoreAll, all
    // three rows report a difference, not just the two rows involved.
    case bvxOptionKind::Level:
        return a.*row.number == b.*row.number;
    case bvxOptionKind::DeleteBits:
        return a.DeleteDestination == b.DeleteDestination;
    case bvxOptionKind::Date:
        // The times count only when the flag is on. If both flags are off, two sets with different
        // FromDateValue are still the same; if both are on, the times must match exactly.
        return a.*row.flag == b.*row.flag && (!(a.*row.flag) || a.*row.time == b.*row.time);
    case bvxOptionKind::Wildcards:
        // The wildcard lists are compared in order with their own equality, so the same patterns
        // in another order count as a difference.
        return a.IncludeWildcards == b.IncludeWildcards && a.ExcludeWildcards == b.ExcludeWildcards;
    case bvxOptionKind::Limit:
        // The log size is compared only when MaxLogSize is on. With the flag off, a leftover
        // MaxLogSizeValue makes no difference.
        return a.*row.flag == b.*row.flag && (!(a.*row.flag) || a.*row.number == b.*row.number);
    case bvxOptionKind::Path:
        return a.Log == b.Log;
    case bvxOptionKind::Number:
        // Number rows compare the stored value even when it equals the default.
        return a.*row.number == b.*row.number;
    }
    // This is reached only for a kind value outside the enumerators, which then counts as unequal.
    return false;
}
