/*
 * Implements the profile model: option sets are cleared, then built-in defaults are laid over
 * them, and profiles are compared and copied field by field. takeSnapshot keeps a full copy in
 * savedCopy. isModified then finds edits by comparing against that copy, not by tracking each
 * change. Item checks run removeInside before addChecked on the bvxFileList, so a folder's mark
 * replaces the items inside it. Errors queue in a deque and are taken oldest first; clearErrors
 * leaves them in place while readingCommandLine is set.
 */
#include "profile/backup_profile.h"

#include "platform/environment.h"
#include "platform/text.h"
#include "profile/copy_option_table.h"

#include <algorithm>

namespace {

// Gives a day count only for months 1 to 12 and otherwise returns false with days untouched.
// February follows the Gregorian leap rule: 2024 and 2000 give 29, 1900 gives 28.
bool DaysInMonthKnown(int year, int month, int& days) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return false;
    }
    days = kDays[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) {
        days = 29;
    }
    return true;
}

// The fields are read as local time and converted to UTC in two steps; the result is false if
// either step fails.
bool LocalFieldsToFileTime(platform::SystemTime fields, platform::FileTime& utc) {
    platform::FileTime local = 0;
    return platform::SystemTimeToFileTime(fields, local) &&
           platform::LocalFileTimeToFileTime(local, utc);
}

} // namespace

void ClearedDateLimits(const platform::SystemTime& localToday, platform::FileTime& fromDate,
                       platform::FileTime& toDate) {
    platform::SystemTime to = localToday;
    to.hour = 23;
    to.minute = 59;
    to.second = 59;
    to.milliseconds = 999;
    to.dayOfWeek = 0;
    LocalFieldsToFileTime(to, toDate);

    platform::SystemTime from = localToday;
    from.hour = 0;
    from.minute = 0;
    from.second = 0;
    from.milliseconds = 0;
    from.dayOfWeek = 0;
    // January wraps to December of the previous year, so 2024-01-15 gives 2023-12-15.
    if (from.month == 1) {
        from.month = 12;
        from.year -= 1;
    } else {
        from.month -= 1;
    }
    // March 31 has no February counterpart: the month's last day stands in.
    int days = 31;
    // Example: today is 2024-03-31, so the from-month is February 2024 with 29 days and the day
    // drops to 29. For an invalid month the day is left as it is.
    if (DaysInMonthKnown(from.year, from.month, days) && from.day > days) {
        from.day = days;
    }
    LocalFieldsToFileTime(from, fromDate);
}

void bvxCopyOptions::resetToCleared() {
    Log.clear();
    UIMode = Standard;
    AutoExit = false;
    PromptForDiskChange = false;
    WriteUpdatesOnly = false;
    RecopyAll = false;
    Span = false;
    NeverOverwriteNewer = false;
    NeverCopyZeroByteFiles = false;
    Verify = false;
    NeverOverwriteReadOnly = false;
    NoContentHashes = false;
    DeleteDestination = 0;
    Compression = CompressionSame;
    Registry = DontBackup;
    FromDate = false;
    ToDate = false;
    // Both date values are filled even though FromDate and ToDate are off. A limit switched on
    // later therefore already holds the range from one month ago through today.
    ClearedDateLimits(platform::LocalNow(), FromDateValue, ToDateValue);
    IncludeWildcards.clear();
    ExcludeWildcards.clear();
    NoHiddenFiles = false;
    NoSystemFiles = false;
    CopyOfflineFiles = false;
    CopyOnlyArchiveBitFiles = false;
    ResetArchiveBit = false;
    ResetReadOnly = false;
    Ignore = IgnoreNothing;
    WarnBeforeDelete = false;
    WarnBeforeOverwriteNewer = false;
    WarnVeryLongFileNames = false;
    WarnBeforeRegistryRestore = false;
    WarnBeforeOverwriteReadOnly = false;
    LogUseProfileName = false;
    ClearLog = false;
    LogAllMessages = false;
    MaxLogSize = false;
    MaxLogSizeValue = 0;
    KeepVersions = false;
    // A profile without these keywords has their defaults.
    for (const bvxCopyOptionRow& row : CopyOptionRows()) {
        if (row.kind == bvxOptionKind::Number) {
            this->*row.number = row.value;
        }
    }
}

// Comparison is driven by the option table and stops at the first row SameOption rejects. A field
// without a row is never compared.
bool bvxCopyOptions::equals(const bvxCopyOptions& o) const {
    for (const bvxCopyOptionRow& row : CopyOptionRows()) {
        if (!SameOption(row, *this, o)) {
            return false;
        }
    }
    return true;
}

// Pathname is compared exactly, case included, unlike the profile's targets.
bool bvxReportGroup::equals(const bvxReportGroup& o) const {
    return Pathname == o.Pathname && Type == o.Type && Output == o.Output &&
           AutoOpenReport == o.AutoOpenReport && JustShowDifferences == o.JustShowDifferences;
}

void bvxOTMOptions::applyBuiltInDefaults() {
    // UseOTM takes kOpenFileCopyAvailable, which is false, so open-file copy stays off even with
    // defaults applied.
    UseOTM = kOpenFileCopyAvailable;
    UseDefaults = true;
    CacheSizeMB = 0;
    QuietTime = 3;
    QuietTimeTimeout = 30;
    Cache = platform::TempFolder();
}

bool bvxOTMOptions::equals(const bvxOTMOptions& o) const {
    return UseOTM == o.UseOTM && UseDefaults == o.UseDefaults && CacheSizeMB == o.CacheSizeMB &&
           Cache == o.Cache && QuietTime == o.QuietTime && QuietTimeTimeout == o.QuietTimeTimeout;
}

// Without a data folder the bare file name is returned, which is a relative path. A backslash is
// added only when missing, so "C:\Data" gives "C:\Data\Brevanolith.bul".
std::u16string DefaultLogPath() {
    std::u16string folder = platform::UserDataFolder();
    if (folder.empty()) {
        return u"Brevanolith.bul";
    }
    if (folder.back() != u'\\') {
        folder += u'\\';
    }
    return folder + u"Brevanolith.bul";
}

bvxBackupProfile::bvxBackupProfile() {
    resetToCleared();
}

bvxBackupProfile::~bvxBackupProfile() = default;

// The direction is reset to backup, and both option sets are cleared to the same state. Only
// Registry then differs between them. Because clearErrors does nothing while readingCommandLine is
// set, errors from the command line survive a reset.
void bvxBackupProfile::resetToCleared() {
    selectDirection(false);
    backupOptions.resetToCleared();
    restoreOptions.resetToCleared();
    backupOptions.Registry = bvxCopyOptions::BackupWithWindows;
    restoreOptions.Registry = bvxCopyOptions::DontBackup;
    targets.clear();
    backupItems.clear();
    restoreItems.clear();
    comments.clear();
    reportOptions.resetToCleared();
    runMode = RunNone;
    scrubRepair = false;
    startedFromCommandLine = false;
    commandLineText.clear();
    restoreAsOf = 0;
    nameMode = Relative;
    clearErrors();
    otmOptions.resetToCleared();
}

// Starting from the cleared state means no earlier value leaks through. Both directions get the
// same log settings and the same default path, with a maximum log size of 40000 KB.
void bvxBackupProfile::applyBuiltInDefaults() {
    resetToCleared();
    const std::u16string logPath = DefaultLogPath();
    for (bvxCopyOptions* options : {&backupOptions, &restoreOptions}) {
        options->LogUseProfileName = true;
        options->ClearLog = false;
        options->MaxLogSize = true;
        options->MaxLogSizeValue = 40000;
        options->LogAllMessages = false;
        options->Log = logPath;
        options->WarnBeforeRegistryRestore = true;
        options->ResetArchiveBit = false;
        options->KeepVersions = true;
    }
    restoreOptions.Compression = bvxCopyOptions::CompressionIgnore;
    reportOptions.Type = bvxReportGroup::Compare;
    reportOptions.Output = bvxReportGroup::OutputLog;
    reportOptions.JustShowDifferences = true;
    reportOptions.AutoOpenReport = false;
    otmOptions.applyBuiltInDefaults();
}

void bvxBackupProfile::selectDirection(bool restore) {
    restoreDirection = restore;
}

// Errors are appended after clearErrors runs. While readingCommandLine is set, this profile's own
// errors stay and the other profile's follow them. Title, path, isNew, items and targets are left
// untouched, and the profile always ends up marked modified.
void bvxBackupProfile::copySettingsFrom(const bvxBackupProfile& other) {
    if (&other == this) {
        return;
    }
    backupOptions = other.backupOptions;
    restoreOptions = other.restoreOptions;
    selectDirection(other.restoreDirection);
    comments = other.comments;
    reportOptions = other.reportOptions;
    nameMode = other.nameMode;
    runMode = other.runMode;
    scrubRepair = other.scrubRepair;
    startedFromCommandLine = other.startedFromCommandLine;
    restoreAsOf = other.restoreAsOf;
    commandLineText = other.commandLineText;
    clearErrors();
    for (const bvxBackupProfileError& error : other.errors) {
        errors.push_back(error);
    }
    otmOptions = other.otmOptions;
    modifiedFlag = true;
}

// The modified flag is saved around copySettingsFrom, which would otherwise set it to true.
void bvxBackupProfile::copyAllFrom(const bvxBackupProfile& other) {
    if (&other == this) {
        return;
    }
    title = other.title;
    pathName = other.pathName;
    isNew = other.isNew;
    const bool wasModified = modifiedFlag;
    copySettingsFrom(other);
    modifiedFlag = wasModified;
    backupItems = other.backupItems;
    restoreItems = other.restoreItems;
    targets = other.targets;
    otmOptions = other.otmOptions;
}

// Targets must match in order but without regard to case. runMode, restoreAsOf, errors, title and
// pathName are not compared, so they never make isModified true.
bool bvxBackupProfile::equals(const bvxBackupProfile& other) const {
    if (isNew != other.isNew || !backupOptions.equals(other.backupOptions) ||
        !restoreOptions.equals(other.restoreOptions) || !backupItems.equals(other.backupItems) ||
        !restoreItems.equals(other.restoreItems) || targets.size() != other.targets.size()) {
        return false;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!platform::EqualsNoCase(targets[i], other.targets[i])) {
            return false;
        }
    }
    return comments == other.comments && reportOptions.equals(other.reportOptions) &&
           nameMode == other.nameMode && otmOptions.equals(other.otmOptions);
}

// The snapshot object is allocated once and reused on later calls.
void bvxBackupProfile::takeSnapshot() {
    if (!savedCopy) {
        savedCopy = std::make_unique<bvxBackupProfile>();
    }
    savedCopy->copyAllFrom(*this);
}

// A profile without a snapshot always counts as modified.
bool bvxBackupProfile::isModified() {
    const bool modified = !savedCopy || !equals(*savedCopy);
    if (modified != modifiedFlag) {
        modifiedFlag = modified;
    }
    return modified;
}

void bvxBackupProfile::setTarget(std::u16string_view path) {
    targets.clear();
    targets.emplace_back(path);
}

void bvxBackupProfile::checkBackupItem(std::u16string_view path, bool checked,
                                       bool withAllContents) {
    for (bvxFileList* list : {&backupItems, &restoreItems}) {
        list->removeInside(path);
        list->addChecked(path, checked, withAllContents);
    }
}

void bvxBackupProfile::checkRestoreItem(std::u16string_view path, bool checked,
                                        bool withAllContents) {
    // Each backup exclusion lying strictly above path is copied into the restore list with its
    // flags, unless an entry with the same path order is already there. Example: the backup
    // excludes "C:\A" and a click marks "C:\A\B". The restore list gets the "C:\A" exclusion
    // first, and removeInside then drops only entries inside "C:\A\B".
    for (const bvxFileItem& item : backupItems.items()) {
        if (!item.excluded() || item.path.size() >= path.size() || !IsPathPrefix(item.path, path)) {
            continue;
        }
        const auto& held = restoreItems.items();
        if (std::none_of(held.begin(), held.end(), [&](const bvxFileItem& restore) {
                return ComparePathOrder(restore.path, item.path) == 0;
            })) {
            restoreItems.add(item.path, item.flags);
        }
    }
    restoreItems.removeInside(path);
    restoreItems.addChecked(path, checked, withAllContents);
}

void bvxBackupProfile::addError(std::int32_t severity, std::int32_t code, std::u16string message) {
    errors.push_back(bvxBackupProfileError{severity, code, std::move(message)});
}

// Entries are taken oldest first; an empty queue gives nullopt.
std::optional<bvxBackupProfileError> bvxBackupProfile::takeFirstError() {
    if (errors.empty()) {
        return std::nullopt;
    }
    bvxBackupProfileError first = std::move(errors.front());
    errors.pop_front();
    return first;
}

void bvxBackupProfile::clearErrors() {
    if (!readingCommandLine) {
        errors.clear();
    }
}

// A request is recorded only when no run was asked for.
void bvxBackupProfile::requestErrorDisplay() {
    if (runMode == RunNone) {
        errorDisplayPending = true;
    }
}

// With LogUseProfileName set and a saved profile, the log sits beside the profile:
// "D:\p\daily.bvp" gives "D:\p\daily.bul". A dot inside a folder name is not cut, so
// "D:\p.v\daily" gives "D:\p.v\daily.bul". Otherwise Log is returned, and it may be empty.
std::u16string bvxBackupProfile::logFilePath() const {
    const bvxCopyOptions& options = activeOptions();
    if (options.LogUseProfileName && !pathName.empty()) {
        const std::size_t slash = pathName.find_last_of(u"\\/");
        const std::size_t dot = pathName.find_last_of(u'.');
        std::u16string base = pathName;
        if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
            base.resize(dot);
        }
        return base + u".bul";
    }
    return options.Log;
}

// HTML and text reports go to their own Pathname; any other output goes into the log.
std::u16string bvxBackupProfile::reportFilePath() const {
    if (reportOptions.Output == bvxReportGroup::OutputHTML ||
        reportOptions.Output == bvxReportGroup::OutputText) {
        return reportOptions.Pathname;
    }
    return logFilePath();
}

// The snapshot is taken while the old title and path are still set. equals ignores both fields, so
// clearing them afterwards does not make the document modified.
void bvxBackupProfile::newDocument() {
    deleteContents();
    title.clear();
    pathName.clear();
    modifiedFlag = false;
}

// The loaded defaults, or the built-in ones when loading fails, become the baseline snapshot. A
// fresh document therefore starts unmodified.
void bvxBackupProfile::deleteContents() {
    loadSavedDefaults();
    takeSnapshot();
}
