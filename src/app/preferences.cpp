/*
 * Keeps the user's preferences in one bvPreferences object, reached through thePreferences. It
 * reads and writes them section by section in the per-user settings store and hands the values
 * other layers use down through applyToLowerLayers. load passes each member's current value as the
 * fallback, so the defaults set by the constructor fill whatever the store lacks. load ends by
 * applying the values to the lower layers, and save does not. Recent destinations are kept newest
 * first, normalized, deduplicated without regard to case and capped at destinationsMaximum. The
 * free functions at the end reset the store, open it and report its recoveries.
 */
#include "app/preferences.h"

#include "app/preferences_texts.h"
#include "fs/error_message.h"
#include "fs/formatting.h"
#include "fs/omitted_paths.h"
#include "log/history/history.h"
#include "log/log.h"
#include "log/printable_text.h"
#include "log/texts.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/format.h"
#include "platform/own_folders.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "platform/volume.h"
#include "report/html_reports.h"

#include <algorithm>
#include <cstdio>

namespace {

using platform::GetProfileInt;
using platform::GetProfileString;
using platform::WriteProfileInt;
using platform::WriteProfileString;

// One value per log colour index, read by DefaultLogColor and resetToDefaults.
constexpr std::array<std::uint32_t, bvPreferences::kLogColorCount> kDefaultLogColors = {
    0xff0000, 0xff, 0x80ff, 0x8000, 0xff0000, 0x4080, 0xff};

// Entry names File0, File1, ...; the destination list and the omitted-file list both use them.
std::u16string FileEntry(int index) {
    return platform::Sprintf(u"File%d", {index});
}

// Strips leading and trailing characters that platform::IsSpace accepts; text that is all spaces
// gives an empty string.
std::u16string Trimmed(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && platform::IsSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && platform::IsSpace(text[end - 1])) {
        --end;
    }
    return std::u16string(text.substr(begin, end - begin));
}

// A destination's normal form: a drive path "X:\..." or a share path
// "\\server\share\...", one backslash between components, no trailing one
// but at a drive's root. Wildcards and anything else are not destinations.
std::optional<std::u16string> NormalizeDestination(std::u16string_view text) {
    // Example: "d:/Backups//Work/" becomes "D:\Backups\Work", "d:" becomes "D:\", "\\srv\data\"
    // becomes "\\srv\data", and "\\srv" is refused. The drive letter must be ASCII.
    std::u16string path = platform::AcceptTypedPath(Trimmed(text));
    if (path.empty() || path.find_first_of(u"*?") != std::u16string::npos) {
        return std::nullopt;
    }
    std::replace(path.begin(), path.end(), u'/', u'\\');
    std::u16string prefix;
    std::u16string_view rest;
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        prefix = u"\\\\";
        rest = std::u16string_view(path).substr(2);
    } else if (path.size() >= 2 && path[1] == u':' && platform::IsAlpha(path[0]) &&
               path[0] < 0x80 && (path.size() == 2 || path[2] == u'\\')) {
        prefix = std::u16string(1, platform::ToUpper(path[0])) + u":\\";
        rest = std::u16string_view(path).substr(2);
    } else {
        return std::nullopt;
    }
    std::vector<std::u16string> components;
    std::size_t position = 0;
    // The loop runs up to rest.size() inclusive, so a last component without a trailing backslash
    // is still taken. The empty pieces that doubled or trailing backslashes leave are dropped.
    while (position <= rest.size()) {
        std::size_t next = rest.find(u'\\', position);
        if (next == std::u16string_view::npos) {
            next = rest.size();
        }
        if (next > position) {
            components.emplace_back(rest.substr(position, next - position));
        }
        position = next + 1;
    }
    if (prefix == u"\\\\" && components.size() < 2) {
        return std::nullopt; // a server alone is not a folder
    }
    // The components are joined by single backslashes after the prefix; a drive with no components
    // stays "D:\".
    std::u16string normal = prefix;
    for (std::size_t i = 0; i < components.size(); ++i) {
        normal += (i ? u"\\" : u"") + components[i];
    }
    return normal;
}

// Meant for normalized paths, where three characters with ':' second can only be "X:\".
bool IsDriveRoot(std::u16string_view path) {
    return path.size() == 3 && path[1] == u':';
}

// Exactly one backslash after the leading pair: "\\srv\data" is a share root, while "\\srv\data\x"
// is not.
bool IsShareRoot(std::u16string_view path) {
    return path.size() > 2 && path[0] == u'\\' && path[1] == u'\\' &&
           std::count(path.begin() + 2, path.end(), u'\\') == 1;
}

// The name the file manager shows for a drive or share root.
std::u16string RootDisplayName(const std::u16string& path) {
    if (IsDriveRoot(path)) {
        platform::VolumeInformation info;
        std::u16string label;
        if (platform::GetVolumeInformation(path, info) == 0) {
            label = info.volumeName;
        }
        if (label.empty()) {
            label = u"Local Disk";
        }
        return platform::Sprintf(u"%s (%c:)", {label, path[0]});
    }
    // IsShareRoot has already ensured a second backslash, so "\\srv\data" gives "data on srv".
    const std::size_t slash = path.find(u'\\', 2);
    return platform::Sprintf(u"%s on %s", {path.substr(slash + 1), path.substr(2, slash - 2)});
}

} // namespace

// An index out of range gives 0.
std::uint32_t DefaultLogColor(int index) {
    return index >= 0 && index < bvPreferences::kLogColorCount ? kDefaultLogColors[index] : 0;
}

std::u16string LogColorName(int index) {
    // The colours are those of the log's event types, named as the log names them.
    return index >= 0 && index < bvPreferences::kLogColorCount
               ? std::u16string(bvxLog::TypeName(index))
               : u"";
}

// Digits accumulate into up to four dot-separated parts; other characters are skipped, parts
// beyond the fourth are ignored, and missing parts stay 0. Example: "3.5.12" gives "3.05.0012.0".
std::u16string ProgramFileVersionText() {
    int parts[4] = {0, 0, 0, 0};
    int index = 0;
    for (const char* c = BREVANOLITH_VERSION_TEXT; *c && index < 4; ++c) {
        if (*c == '.') {
            ++index;
        } else if (*c >= '0' && *c <= '9') {
            parts[index] = parts[index] * 10 + (*c - '0');
        }
    }
    return platform::Sprintf(u"%d.%02d.%04d.%d", {parts[0], parts[1], parts[2], parts[3]});
}

// Defaults come first because load uses each current value as the fallback for entries missing
// from the store.
bvPreferences::bvPreferences() {
    resetToDefaults();
}

void bvPreferences::resetToDefaults() {
    showSplash = 0;
    ignoreBadDLLs = 0;
    // The program's folder is not the user's to write here; the help file
    // lives in the data folder, where the default log does.
    helpFile = platform::UserDataFolder() + u"\\" + preferences_texts::kTextHelpFileName;
    recentFilesMaximum = 16;
    showDetails = 1;
    showSummary = 0;
    showBoth = 0;
    showTreeLines = 1;
    showTreeBoxes = 1;
    localFileTime = 1;
    schedulerLastPath.clear();
    schedulerLastMode = 1;
    destinationsMaximum = 16;
    destinations_.clear();
    omittedFiles.clear();
    logColors = kDefaultLogColors;
    metaLogMaxEntries = 20;
    metaLogMaxDays = 31;
    warnBeforeRestore = 1;
    warnBeforeMajorDelete = 1;
    warnOpenFileNetworkCopy = 1;
    lastDefaultSetting = ProgramFileVersionText();
}

// Each Get call passes the member's current value, so an absent entry keeps the value already
// held.
void bvPreferences::load() {
    showSplash = GetProfileInt(u"General", u"ShowSplash", showSplash);
    ignoreBadDLLs = GetProfileInt(u"General", u"IgnoreBadDLLs", ignoreBadDLLs);
    helpFile = GetProfileString(u"General", u"HelpFile", helpFile);
    recentFilesMaximum = GetProfileInt(u"RecentFiles", u"Maximum", recentFilesMaximum);
    showDetails = GetProfileInt(u"MainWindow", u"ShowDetails", showDetails);
    showSummary = GetProfileInt(u"MainWindow", u"ShowSummary", showSummary);
    showBoth = GetProfileInt(u"MainWindow", u"ShowBoth", showBoth);
    showTreeLines = GetProfileInt(u"MainWindow", u"ShowTreeLines", showTreeLines);
    showTreeBoxes = GetProfileInt(u"MainWindow", u"ShowTreeBoxes", showTreeBoxes);
    localFileTime = GetProfileInt(u"MainWindow", u"LocalFileTime", localFileTime);
    schedulerLastPath = GetProfileString(u"Scheduler", u"LastPath", schedulerLastPath);
    schedulerLastMode = GetProfileInt(u"Scheduler", u"LastMode", schedulerLastMode);
    destinationsMaximum = GetProfileInt(u"Destinations", u"Maximum", destinationsMaximum);

    // The list was saved head first. Remembering puts each path at the head,
    // so the saved entries are remembered from the last to the first to come
    // back in the order they were saved.
    const int savedDestinations =
        std::min(GetProfileInt(u"Destinations", u"Saved", 0), destinationsMaximum);
    // Remembering normalizes each path and merges duplicates and equal display names, so the list
    // may come back shorter than it was saved.
    std::vector<std::u16string> paths;
    for (int i = 0; i < savedDestinations; ++i) {
        paths.push_back(GetProfileString(u"Destinations", FileEntry(i)));
    }
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        if (!path->empty()) {
            rememberDestination(*path);
        }
    }

    // Omitted files are taken as stored, in order, with empty entries skipped and no cap applied.
    omittedFiles.clear();
    const int savedOmitted = GetProfileInt(u"OmittedFiles", u"Saved", 0);
    for (int i = 0; i < savedOmitted; ++i) {
        std::u16string path = GetProfileString(u"OmittedFiles", FileEntry(i));
        if (!path.empty()) {
            omittedFiles.push_back(std::move(path));
        }
    }

    // Stored as ints; the casts carry the 32-bit value through unchanged.
    for (int i = 0; i < kLogColorCount; ++i) {
        logColors[i] = static_cast<std::uint32_t>(GetProfileInt(
            u"LogColors", platform::Sprintf(u"Color%d", {i}), static_cast<int>(logColors[i])));
    }
    metaLogMaxEntries = GetProfileInt(u"MetaLog", u"MaxEntries", metaLogMaxEntries);
    metaLogMaxDays = GetProfileInt(u"MetaLog", u"MaxDays", metaLogMaxDays);
    warnBeforeRestore = GetProfileInt(u"MetaLog", u"WarnBeforeRestore", warnBeforeRestore);
    warnBeforeMajorDelete =
        GetProfileInt(u"MetaLog", u"WarnBeforeMajorDelete", warnBeforeMajorDelete);
    warnOpenFileNetworkCopy =
        GetProfileInt(u"MetaLog", u"WarnOpenFileNetworkCopy", warnOpenFileNetworkCopy);
    lastDefaultSetting = GetProfileString(u"MetaLog", u"LastDefaultSetting", lastDefaultSetting);

    // Mappings are one entry per name, so they are enumerated rather than counted.
    drives.clear();
    for (const std::u16string& letter : platform::ProfileEntryNames(u"Drives")) {
        drives.emplace_back(letter, GetProfileString(u"Drives", letter));
    }
    shares.clear();
    for (const std::u16string& share : platform::ProfileEntryNames(u"Shares")) {
        shares.emplace_back(share, GetProfileString(u"Shares", share));
    }
    // Only load pushes the values down here. A change made in memory reaches the lower layers
    // through load or an explicit applyToLowerLayers call, not through save.
    applyToLowerLayers();
}

void bvPreferences::save() const {
    // One transaction: another instance saving at the same moment gets all of
    // its preferences or all of ours, never a mixture.
    platform::RegistryTransaction transaction(platform::RegistryRoot::CurrentUser);
    WriteProfileInt(u"General", u"ShowSplash", showSplash);
    WriteProfileInt(u"General", u"IgnoreBadDLLs", ignoreBadDLLs);
    WriteProfileInt(u"RecentFiles", u"Maximum", recentFilesMaximum);
    WriteProfileInt(u"MainWindow", u"ShowDetails", showDetails);
    WriteProfileInt(u"MainWindow", u"ShowSummary", showSummary);
    WriteProfileInt(u"MainWindow", u"ShowBoth", showBoth);
    WriteProfileInt(u"MainWindow", u"ShowTreeLines", showTreeLines);
    WriteProfileInt(u"MainWindow", u"ShowTreeBoxes", showTreeBoxes);
    WriteProfileInt(u"MainWindow", u"LocalFileTime", localFileTime);
    WriteProfileString(u"Scheduler", u"LastPath", schedulerLastPath);
    WriteProfileInt(u"Scheduler", u"LastMode", schedulerLastMode);
    WriteProfileInt(u"Destinations", u"Maximum", destinationsMaximum);

    // Clamped to the range 0 to destinationsMaximum, so a negative maximum saves none. Older FileN
    // entries past the count stay in the store, but load reads only as many as Saved gives.
    const int savedDestinations =
        std::max(0, std::min(static_cast<int>(destinations_.size()), destinationsMaximum));
    WriteProfileInt(u"Destinations", u"Saved", savedDestinations);
    int index = 0;
    for (const bvRecentDestination& destination : destinations_) {
        if (index == savedDestinations) {
            break;
        }
        WriteProfileString(u"Destinations", FileEntry(index++), destination.path);
    }

    // Every omitted file is written, and the count written with them limits what load reads back.
    WriteProfileInt(u"OmittedFiles", u"Saved", static_cast<int>(omittedFiles.size()));
    for (std::size_t i = 0; i < omittedFiles.size(); ++i) {
        WriteProfileString(u"OmittedFiles", FileEntry(static_cast<int>(i)), omittedFiles[i]);
    }

    for (int i = 0; i < kLogColorCount; ++i) {
        WriteProfileInt(u"LogColors", platform::Sprintf(u"Color%d", {i}),
                        static_cast<int>(logColors[i]));
    }
    WriteProfileInt(u"MetaLog", u"MaxEntries", metaLogMaxEntries);
    WriteProfileInt(u"MetaLog", u"MaxDays", metaLogMaxDays);
    WriteProfileInt(u"MetaLog", u"WarnBeforeRestore", warnBeforeRestore);
    WriteProfileInt(u"MetaLog", u"WarnBeforeMajorDelete", warnBeforeMajorDelete);
    WriteProfileInt(u"MetaLog", u"WarnOpenFileNetworkCopy", warnOpenFileNetworkCopy);
    WriteProfileString(u"MetaLog", u"LastDefaultSetting", lastDefaultSetting);

    saveMappings();
    transaction.Commit();
}

// Each section is deleted and then rewritten whole, so a mapping removed from the lists also
// disappears from the store.
void bvPreferences::saveMappings() const {
    platform::RegistryTransaction transaction(platform::RegistryRoot::CurrentUser);
    platform::DeleteProfileSection(u"Drives");
    for (const auto& [letter, folder] : drives) {
        WriteProfileString(u"Drives", letter, folder);
    }
    platform::DeleteProfileSection(u"Shares");
    for (const auto& [share, folder] : shares) {
        WriteProfileString(u"Shares", share, folder);
    }
    transaction.Commit();
}

// The report takes logColors 3 to 6 as added, matching, updated and orphan; the other indices are
// not passed here.
void bvPreferences::applyToLowerLayers() const {
    SetUserOmittedPaths(omittedFiles);
    SetShowTimesInUtc(localFileTime == 0);
    SetHistoryLimits(metaLogMaxEntries, metaLogMaxDays);
    bvxReportColors reportColors;
    reportColors.added = logColors[3];
    reportColors.matching = logColors[4];
    reportColors.updated = logColors[5];
    reportColors.orphan = logColors[6];
    SetReportColors(reportColors);

    // Only the first character of the name picks the drive. Drive C: is skipped, and the folder
    // must be an absolute host path. Trailing slashes are trimmed, but a lone "/" is kept.
    // Example: "d:\" with "/mnt/data/" maps D to "/mnt/data".
    std::vector<platform::DriveMapping> driveMappings;
    for (const auto& [letter, folder] : drives) {
        const std::u16string name = Trimmed(letter);
        // "D", "D:" or "D:\" name drive D:; C: is always the host's root.
        if (name.empty() || name.size() > 3 || !platform::IsAlpha(name[0]) || name[0] >= 0x80 ||
            platform::ToUpper(name[0]) == u'C' || folder.empty() || folder[0] != u'/') {
            continue;
        }
        std::string host = platform::TextToHost(folder);
        while (host.size() > 1 && host.back() == '/') {
            host.pop_back();
        }
        driveMappings.push_back({platform::ToUpper(name[0]), host});
    }
    platform::SetConfiguredDrives(std::move(driveMappings));

    // Leading slashes are stripped, and the name must then be "server\share" with both parts
    // non-empty. "\\srv\data\" gives server "srv" and share "data", and the host folder must be
    // absolute.
    std::vector<platform::ShareMapping> shareMappings;
    for (const auto& [share, folder] : shares) {
        std::u16string_view name = share;
        while (!name.empty() && (name.front() == u'\\' || name.front() == u'/')) {
            name.remove_prefix(1);
        }
        const std::size_t slash = name.find_first_of(u"\\/");
        if (slash == std::u16string_view::npos || slash == 0 || slash + 1 >= name.size() ||
            folder.empty() || folder[0] != u'/') {
            continue;
        }
        std::u16string shareName(name.substr(slash + 1));
        while (!shareName.empty() && (shareName.back() == u'\\' || shareName.back() == u'/')) {
            shareName.pop_back();
        }
        std::string host = platform::TextToHost(folder);
        while (host.size() > 1 && host.back() == '/') {
            host.pop_back();
        }
        shareMappings.push_back({std::u16string(name.substr(0, slash)), shareName, host, ""});
    }
    platform::SetConfiguredShares(std::move(shareMappings));
}

// A path is looked up in its normalized form; other text is trimmed, so a display name such as
// "data on srv" also matches. The comparison ignores case.
const bvRecentDestination* bvPreferences::findDestination(std::u16string_view text) const {
    const std::u16string wanted = NormalizeDestination(text).value_or(Trimmed(text));
    if (wanted.empty()) {
        return nullptr;
    }
    for (const bvRecentDestination& destination : destinations_) {
        if (platform::EqualsNoCase(destination.path, wanted) ||
            (!destination.displayName.empty() &&
             platform::EqualsNoCase(destination.displayName, wanted))) {
            return &destination;
        }
    }
    return nullptr;
}

// A match by path or display name moves to the head and keeps its stored path; otherwise a new
// entry is added. The display name is computed again each time, so a root shows its current volume
// label. The tail is then trimmed to the maximum. With a maximum of 0 or less the list ends empty
// and nullptr is returned.
const bvRecentDestination* bvPreferences::rememberDestination(std::u16string_view path) {
    const std::u16string normal = NormalizeDestination(path).value_or(Trimmed(path));
    if (normal.empty()) {
        return nullptr;
    }
    bvRecentDestination entry;
    auto found = std::find_if(destinations_.begin(), destinations_.end(),
                              [&](const bvRecentDestination& destination) {
                                  return platform::EqualsNoCase(destination.path, normal) ||
                                         (!destination.displayName.empty() &&
                                          platform::EqualsNoCase(destination.displayName, normal));
                              });
    if (found != destinations_.end()) {
        entry = std::move(*found);
        destinations_.erase(found);
    } else {
        entry.path = normal;
    }
    entry.displayName = IsDriveRoot(entry.path) || IsShareRoot(entry.path)
                            ? RootDisplayName(entry.path)
                            : std::u16string();
    destinations_.push_front(std::move(entry));
    while (static_cast<int>(destinations_.size()) > std::max(destinationsMaximum, 0)) {
        destinations_.pop_back();
    }
    return destinations_.empty() ? nullptr : &destinations_.front();
}

// Only the upper bound is enforced here.
void bvPreferences::setRecentFilesMaximum(int maximum) {
    recentFilesMaximum = std::min(maximum, kMaxRecentFiles);
}

// Entries are clamped to 0 to 200 and days to 0 to 365. The limits are handed to the history at
// once, and the history is then consolidated under them.
void bvPreferences::setHistoryLimits(int maxEntries, int maxDays) {
    metaLogMaxEntries = std::clamp(maxEntries, 0, 200);
    metaLogMaxDays = std::clamp(maxDays, 0, 365);
    SetHistoryLimits(metaLogMaxEntries, metaLogMaxDays);
    bvxMetaLog::ConsolidateHistory();
}

// Created on first use and shared by every caller.
bvPreferences& thePreferences() {
    static bvPreferences preferences;
    return preferences;
}

// Drives and Shares survive a reset, compared without regard to case. The in-memory preferences
// are not touched.
void resetAllSettings() {
    for (const std::u16string& section : platform::ProfileSectionNames()) {
        if (!platform::EqualsNoCase(section, u"Drives") &&
            !platform::EqualsNoCase(section, u"Shares")) {
            platform::DeleteProfileSection(section);
        }
    }
}

// The program folders are checked first. A refusal returns its code with a message, and the store
// is not opened. A failure to open the store has trailing line ends stripped from its error text
// before that text is formatted with the store's path and the code. On success the message is left
// empty.
std::uint32_t OpenSettingsStore(std::u16string& message) {
    message.clear();
    if (platform::OwnershipProblem problem;
        const platform::ErrorCode refused = platform::CheckProgramFolders(problem)) {
        message = platform::FormatMessageText(preferences_texts::kTextSettingsFolderRefused,
                                              {platform::OwnershipProblemText(problem)});
        return refused;
    }
    const platform::ErrorCode code =
        platform::OpenRegistryStore(platform::RegistryRoot::CurrentUser);
    if (code != platform::kErrorSuccess) {
        std::u16string reason = bvErrorMessage(code).String();
        while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r')) {
            reason.pop_back();
        }
        message = platform::FormatMessageText(
            preferences_texts::kTextSettingsStoreNotOpened,
            {platform::HostToText(platform::RegistryStorePath(platform::RegistryRoot::CurrentUser)),
             static_cast<int>(code), reason});
    }
    return code;
}

// Gives one notice for each store that was replaced, naming the store and where its old contents
// were kept.
std::vector<std::u16string> SettingsRecoveryNotices() {
    std::vector<std::u16string> notices;
    for (const platform::RegistryStoreRecovery& recovery : platform::RegistryStoreRecoveries()) {
        notices.push_back(platform::FormatMessageText(
            log_texts::kTextSettingsStoreReplaced,
            {platform::HostToText(recovery.store), platform::HostToText(recovery.keptAs)}));
    }
    return notices;
}

// Each notice goes to standard error with the program's name in front, and its line breaks are
// kept.
void PrintSettingsRecoveryNotices() {
    for (const std::u16string& notice : SettingsRecoveryNotices()) {
        std::fprintf(stderr, "brevanolith: %s\n",
                     PrintableText(notice, bvxLineBreaks::Kept).c_str());
    }
}
