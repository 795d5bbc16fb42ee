// The backup profile: what to copy, where to, and how.
//
// A profile holds two complete option sets (backup and restore), the items of
// each direction, the targets, the report and open-file-copy settings, the
// comments and the run request that the command line put into it. It is the
// model behind a profile window; the window side (views, update hints) lives
// with the user interface. Nothing here runs a copy.
#pragma once

#include "platform/clock.h"
#include "profile/file_list.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class bvxFile;
class bvxFileScanner;
class bvxFileWriter;

// One option set. Fields bear the names of their profile keywords.
class bvxCopyOptions {
public:
    // UIMode
    static constexpr std::int32_t Invisible = 0;
    static constexpr std::int32_t CommandLine = 1;
    static constexpr std::int32_t Minimized = 2;
    static constexpr std::int32_t Standard = 3;
    // DeleteDestination bits
    static constexpr std::int16_t DeleteOn = 0x1;
    static constexpr std::int16_t DeleteExcluded = 0x2;
    static constexpr std::int16_t DeleteTargetEqual = 0x4;
    // Compression
    static constexpr std::int32_t CompressionSame = 0;
    static constexpr std::int32_t CompressionOn = 1;
    static constexpr std::int32_t CompressionOff = 2;
    static constexpr std::int32_t CompressionIgnore = 3;
    // Registry
    static constexpr std::int32_t DontBackup = 0;
    static constexpr std::int32_t BackupWithWindows = 1;
    static constexpr std::int32_t AlwaysBackup = 2;
    // Ignore
    static constexpr std::int32_t IgnoreNothing = 0;
    static constexpr std::int32_t IgnoreWarnings = 1;
    static constexpr std::int32_t IgnoreErrors = 2;
    static constexpr std::int32_t IgnoreAll = 3;

    bvxCopyOptions() { resetToCleared(); }
    bvxCopyOptions(const bvxCopyOptions&) = default;
    bvxCopyOptions& operator=(const bvxCopyOptions&) = default;
    virtual ~bvxCopyOptions() = default;

    void resetToCleared();
    // Dates only when used, the log size only when used, wildcards in order.
    bool equals(const bvxCopyOptions& other) const;

    std::u16string Log;
    std::int32_t UIMode = Standard;
    bool AutoExit = false;
    bool PromptForDiskChange = false;
    bool WriteUpdatesOnly = false;
    bool RecopyAll = false;
    bool Span = false;
    bool NeverOverwriteNewer = false;
    bool NeverCopyZeroByteFiles = false;
    bool Verify = false;
    bool NeverOverwriteReadOnly = false;
    // A backup records no hash of its copies in the target's index.
    bool NoContentHashes = false;
    std::int16_t DeleteDestination = 0;
    std::int32_t Compression = CompressionSame;
    std::int32_t Registry = DontBackup;
    bool FromDate = false; // the from-date is used
    platform::FileTime FromDateValue = 0;
    bool ToDate = false; // the to-date is used
    platform::FileTime ToDateValue = 0;
    std::vector<std::u16string> IncludeWildcards;
    std::vector<std::u16string> ExcludeWildcards;
    bool NoHiddenFiles = false;
    bool NoSystemFiles = false;
    bool CopyOfflineFiles = false;
    bool CopyOnlyArchiveBitFiles = false;
    bool ResetArchiveBit = false;
    bool ResetReadOnly = false;
    std::int32_t Ignore = IgnoreNothing;
    bool WarnBeforeDelete = false;
    bool WarnBeforeOverwriteNewer = false;
    bool WarnVeryLongFileNames = false;
    bool WarnBeforeRegistryRestore = false;
    bool WarnBeforeOverwriteReadOnly = false;
    bool LogUseProfileName = false;
    bool ClearLog = false;
    bool LogAllMessages = false;
    bool MaxLogSize = false;          // the maximum log size is used
    std::int32_t MaxLogSizeValue = 0; // kilobytes
    // A run that would delete more than this share (percent; 0: no limit)
    // of the target's files, and at least the minimum count, asks first, and
    // without anyone to ask deletes nothing.
    std::int32_t DeleteBudget = kDefaultDeleteBudget;
    std::int32_t DeleteBudgetMinimum = kDefaultDeleteBudgetMinimum;
    // A file a run replaces or deletes in the target goes into the target's
    // versions folder first, kept for VersionDays days and at most
    // VersionCount versions of a file (0: without that limit).
    bool KeepVersions = false;
    std::int32_t VersionDays = kDefaultVersionDays;
    std::int32_t VersionCount = kDefaultVersionCount;

    static constexpr std::int32_t kDefaultDeleteBudget = 50;
    static constexpr std::int32_t kDefaultDeleteBudgetMinimum = 100;
    static constexpr std::int32_t kDefaultVersionDays = 30;
    static constexpr std::int32_t kDefaultVersionCount = 10;
};

// The cleared date limits: the from-date is the same day of the previous
// month at 00:00:00.000 local time (the last day of that month when it is
// shorter), the to-date today at 23:59:59.999 local time; both in UTC.
void ClearedDateLimits(const platform::SystemTime& localToday, platform::FileTime& fromDate,
                       platform::FileTime& toDate);

class bvxReportGroup {
public:
    static constexpr std::int32_t FileList = 0;
    static constexpr std::int32_t Compare = 1;
    static constexpr std::int32_t OutputLog = 0;
    static constexpr std::int32_t OutputHTML = 1;
    static constexpr std::int32_t OutputText = 2;

    bvxReportGroup() = default;
    bvxReportGroup(const bvxReportGroup&) = default;
    bvxReportGroup& operator=(const bvxReportGroup&) = default;
    virtual ~bvxReportGroup() = default;

    void resetToCleared() { *this = bvxReportGroup(); }
    bool equals(const bvxReportGroup& other) const;

    std::u16string Pathname;
    std::int32_t Type = FileList;
    std::int32_t Output = OutputLog;
    bool AutoOpenReport = false;
    bool JustShowDifferences = false;
};

class bvxOTMOptions {
public:
    bvxOTMOptions() = default;
    bvxOTMOptions(const bvxOTMOptions&) = default;
    bvxOTMOptions& operator=(const bvxOTMOptions&) = default;
    virtual ~bvxOTMOptions() = default;

    void resetToCleared() { *this = bvxOTMOptions(); }
    void applyBuiltInDefaults();
    bool equals(const bvxOTMOptions& other) const;

    bool UseOTM = false;
    bool UseDefaults = true;
    std::int32_t CacheSizeMB = 0;
    std::u16string Cache;
    std::int32_t QuietTime = 0;
    std::int32_t QuietTimeTimeout = 0;
};

// Copying open files through volume snapshots is not provided here, so the
// profile's open-file-copy option is never in effect.
inline constexpr bool kOpenFileCopyAvailable = false;

struct bvxBackupProfileError {
    static constexpr std::int32_t Warning = 1;
    static constexpr std::int32_t Error = 2;

    std::int32_t severity = Error;
    std::int32_t code = Error; // 87 for command-line errors, else the severity
    std::u16string message;
};

// Results of the profile readers and writers.
inline constexpr int kProfileOk = 0;
inline constexpr int kProfileWarning = 1;
inline constexpr int kProfileFailed = 2;

// The outcome of reading or writing a profile: 0, 1 or 2 and a message.
struct bvxProfileResult {
    int result = kProfileOk;
    std::u16string message;
};

class bvxBackupProfile {
public:
    // runMode
    static constexpr std::int32_t RunNone = 0;
    static constexpr std::int32_t RunCopy = 1;
    static constexpr std::int32_t RunReport = 2;
    // Re-reads the backup in targets.front() against its index of copies.
    static constexpr std::int32_t RunScrub = 3;
    // nameMode
    static constexpr std::int32_t Relative = 0;
    static constexpr std::int32_t RelativeMinusOne = 1;
    static constexpr std::int32_t Absolute = 2;

    // Cleared, as a document is before anything fills it.
    bvxBackupProfile();
    ~bvxBackupProfile();
    // A profile is a document: copies are made on purpose (copyAllFrom).
    bvxBackupProfile(const bvxBackupProfile&) = delete;
    bvxBackupProfile& operator=(const bvxBackupProfile&) = delete;

    void resetToCleared();
    void applyBuiltInDefaults();
    // 0, 1 or 2; anything but 0 leaves the built-in defaults in place.
    int loadSavedDefaults();
    // 0 or 2.
    int saveAsDefaults();

    void selectDirection(bool restore);
    bvxCopyOptions& activeOptions() { return restoreDirection ? restoreOptions : backupOptions; }
    const bvxCopyOptions& activeOptions() const {
        return restoreDirection ? restoreOptions : backupOptions;
    }

    // Everything but the sources and targets (File Import).
    void copySettingsFrom(const bvxBackupProfile& other);
    void copyAllFrom(const bvxBackupProfile& other);
    bool equals(const bvxBackupProfile& other) const;

    void takeSnapshot();
    const bvxBackupProfile* snapshot() const { return savedCopy.get(); }
    // Compares with the snapshot and brings the modified flag up to date.
    bool isModified();
    void setModified(bool modified) { modifiedFlag = modified; }

    void setTarget(std::u16string_view path);
    // A click on a tree's check box: the item takes the new mark and
    // everything inside a folder follows it, as the tree shows (the items
    // inside are dropped). A backup click is repeated in the restore list,
    // so that a profile made in a window restores what it backs up until
    // the restore is narrowed.
    void checkBackupItem(std::u16string_view path, bool checked, bool withAllContents);
    // Only the restore list changes. The backup's exclusions above the path
    // are kept in it too: a restore never reaches into what the backup left
    // out, and an item taken back in below one of them must stay in.
    void checkRestoreItem(std::u16string_view path, bool checked, bool withAllContents);
    void addError(std::int32_t severity, std::int32_t code, std::u16string message);
    std::optional<bvxBackupProfileError> takeFirstError();
    void clearErrors();
    // The errors are shown only to someone editing the profile.
    void requestErrorDisplay();
    bool errorDisplayRequested() const { return errorDisplayPending; }
    void errorDisplayDone() { errorDisplayPending = false; }

    std::u16string logFilePath() const;
    std::u16string reportFilePath() const;

    // Document operations.
    void newDocument();
    void deleteContents();
    // The profile text (file format in profile_file.cpp).
    // fails: 2 with the writer's error text
    bvxProfileResult writeProfileText(bvxFileWriter& writer);
    bvxProfileResult readProfileText(bvxFileScanner& scanner, std::u16string_view name);
    bvxProfileResult openProfileFile(std::u16string_view path);
    bvxProfileResult saveProfileFile(std::u16string_view path);
    // The document's open and save: results other than 0 become error
    // records; true unless the result was 2.
    bool openDocument(std::u16string_view path);
    bool saveDocument(std::u16string_view path);

    bool restoreDirection = false;
    bvxCopyOptions backupOptions;
    bvxCopyOptions restoreOptions;
    std::unique_ptr<bvxBackupProfile> savedCopy;
    bool isNew = true;
    std::deque<bvxBackupProfileError> errors;
    bool startedFromCommandLine = false;
    std::int32_t runMode = RunNone;
    // A scrub marks the damaged files it finds for the next backup without
    // asking.
    bool scrubRepair = false;
    std::u16string commandLineText;
    bool readingCommandLine = false;
    // A restore of the backup as it was at this time (UTC; 0: as it is now):
    // a request of the command line or the window, never saved.
    platform::FileTime restoreAsOf = 0;
    std::vector<std::u16string> targets;
    bvxFileList backupItems;
    bvxFileList restoreItems;
    std::u16string comments;
    std::int32_t nameMode = Relative;
    bvxReportGroup reportOptions;
    bvxOTMOptions otmOptions;

    // What the document frame keeps.
    std::u16string title;
    std::u16string pathName;
    bool modifiedFlag = false;

private:
    bool errorDisplayPending = false;
};

// The log path a profile uses when it names none: the program's data folder
// and "Brevanolith.bul".
std::u16string DefaultLogPath();

// Where saved profile defaults live in the settings.
inline constexpr char16_t kProfileDefaultsSection[] = u"Profile Defaults";
inline constexpr char16_t kProfileDefaultsEntry[] = u"Default";
