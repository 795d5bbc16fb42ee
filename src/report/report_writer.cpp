/*
 * Holds what every report shares: turning paths and names into printable or HTML-safe text,
 * bvxReportPagePath, and bvxReportWriter, the base of the writers. bvxReportPagePath keeps the
 * chain of folder names a page has shown, so that each new row repeats only what changed. The base
 * reaches the run through run_ for the profile, the log, the counters and Finish, which ends the
 * run with an error code. Before a page is opened, RefusesReportPath checks that the report's path
 * is not the profile, a log, a source or a target.
 */
#include "report/report_writer.h"

#include "engine/engine.h"
#include "engine/file_copier_standard.h"
#include "engine/run_log.h"
#include "engine/versions.h"
#include "fs/own_target_entries.h"
#include "fs/paths.h"
#include "log/log.h"
#include "log/printable_text.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "profile/file_list.h"
#include "report/texts.h"

#include <algorithm>

std::u16string ReportPath(std::u16string_view path) {
    return platform::Utf8ToText(PrintablePath(path));
}

namespace {

// Most names are printable ASCII, which every escaping leaves as it is: they
// need no trip through the host's bytes.
bool IsPlainAscii(std::u16string_view name) {
    // Any control character or any code unit above the printable ASCII range sends the name
    // through the slower path.
    for (const char16_t c : name) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace

std::u16string ReportName(std::u16string_view name) {
    if (IsPlainAscii(name)) {
        return std::u16string(name);
    }
    // Escaped line breaks keep a name on one line of the report.
    return platform::Utf8ToText(PrintableText(name, bvxLineBreaks::Escaped));
}

void AppendReportName(std::u16string& out, std::u16string_view name) {
    if (IsPlainAscii(name)) {
        out.append(name);
    } else {
        out.append(ReportName(name));
    }
}

std::u16string HtmlEscaped(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        // Not characters at all to an XML reader: the page would not load.
        case u'\xFFFE':
            // These two are written as the visible text of their UTF-8 bytes, backslashes
            // included, rather than as the characters themselves.
            out += u"\\xef\\xbf\\xbe";
            break;
        case u'\xFFFF':
            out += u"\\xef\\xbf\\xbf";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

bool IsStandardOutputName(std::u16string_view path) {
    // "CON" in any letter case, or any name the host resolves to /dev/stdout, counts as standard
    // output.
    if (platform::EqualsNoCase(path, u"CON")) {
        return true;
    }
    std::string host;
    return platform::ToHostPath(path, host) == 0 && host == "/dev/stdout";
}

// Two code units per level; for example, level 3 gives ". . . ".
std::u16string Indentation(std::size_t level) {
    std::u16string text;
    text.reserve(level * 2);
    for (std::size_t i = 0; i < level; ++i) {
        text += u". ";
    }
    return text;
}

// ---- The page's path ----

void bvxReportPagePath::Clear() {
    names_.clear();
    lastParent_ = nullptr;
}

void bvxReportPagePath::SetRoots(const bvxDirectoryEntry& sourceRoot,
                                 const bvxDirectoryEntry& targetRoot) {
    // The previous item's path is dropped. The source root's chain becomes the prefix that
    // target-side entries are placed under.
    Clear();
    sourceRootChain_.clear();
    haveTargetRoot_ = targetRoot.IsValid();
    targetRootDepth_ = haveTargetRoot_ ? targetRoot.Depth() : 0;
    if (sourceRoot.IsValid()) {
        ChainOf(sourceRoot, false, sourceRootChain_);
    } else if (haveTargetRoot_) {
        // Without a source the target's own path is all there is to show.
        ChainOf(targetRoot, false, sourceRootChain_);
    }
}

void bvxReportPagePath::Assume(std::vector<std::u16string> names) {
    names_ = std::move(names);
    lastParent_ = nullptr;
}

// A target entry shows under the source's folders: the target root stands
// in for the source root, whatever the two are called above the item.
void bvxReportPagePath::ChainOf(const bvxDirectoryEntry& entry, bool targetSide,
                                std::vector<std::u16string>& chain) const {
    chain.clear();
    // Target-side walks stop at the target root's depth. All others climb to depth 0 and keep the
    // name of that top entry.
    const std::size_t stop = targetSide && haveTargetRoot_ ? targetRootDepth_ : 0;
    bvxDirectoryEntry cursor = entry;
    std::vector<std::u16string_view> reversed;
    while (cursor.IsValid() && cursor.Depth() > stop) {
        reversed.emplace_back(cursor.Name());
        cursor.Up();
    }
    // For example, with a source root chain [S, docs] and a target root at depth 2, a target file
    // y in folder x at depth 4 collects y and x, and the chain becomes [S, docs, x, y].
    if (targetSide && haveTargetRoot_) {
        chain = sourceRootChain_;
    } else if (cursor.IsValid()) {
        reversed.emplace_back(cursor.Name());
    }
    for (auto name = reversed.rbegin(); name != reversed.rend(); ++name) {
        chain.emplace_back(*name);
    }
}

std::size_t bvxReportPagePath::Place(const bvxDirectoryEntry& entry, bool targetSide) {
    // The parent record is compared only by its address, to spot files of the folder that was
    // placed last.
    const void* parent = entry.ParentRecord();
    if (parent != nullptr && parent == lastParent_ && targetSide == lastTargetSide_ &&
        names_.size() >= lastParentLength_) {
        // The next file of the same folder: only its own line is new.
        if (names_.size() == lastParentLength_ + 1) {
            names_.back().assign(entry.Name()); // keeps the room of the last name
        } else {
            names_.resize(lastParentLength_);
            names_.emplace_back(entry.Name());
        }
        return lastParentLength_;
    }
    // Otherwise the full chain is built and compared with the names shown. With shown [R, a, b,
    // f1] and chain [R, a, c, f2], common is 2, names_ becomes [R, a, c, f2], and rows start at
    // level 2.
    std::vector<std::u16string> chain;
    ChainOf(entry, targetSide, chain);
    std::size_t common = 0;
    while (common < names_.size() && common < chain.size() && names_[common] == chain[common]) {
        ++common;
    }
    // The entry itself always gets its line.
    if (common == chain.size() && common > 0) {
        --common;
    }
    names_.resize(common);
    names_.insert(names_.end(), chain.begin() + static_cast<std::ptrdiff_t>(common), chain.end());
    lastParent_ = parent;
    lastTargetSide_ = targetSide;
    // The parent's length is the chain minus the entry. The fast path above uses it only while the
    // next entry has the same parent record and side.
    lastParentLength_ = chain.empty() ? 0 : chain.size() - 1;
    return common;
}

// ---- The writers' base ----

bvxReportWriter::bvxReportWriter(bvxBrevanolithEngineForWorker& engineRun,
                                 const bvxReportGroup& options, std::u16string path)
    : run_(engineRun), options_(options), path_(std::move(path)) {}

// Hands the run any matching counts that CountMatching is still holding.
bvxReportWriter::~bvxReportWriter() {
    FlushMatching();
}

bvxBackupProfile& bvxReportWriter::Profile() {
    return run_.Profile();
}

std::u16string bvxReportWriter::ProfileName() {
    const bvxBackupProfile& profile = Profile();
    // A profile saved to a file is named by its path, and an unsaved one by its title.
    return profile.pathName.empty() ? ReportName(profile.title) : ReportPath(profile.pathName);
}

platform::FileTime bvxReportWriter::CreationTime() const {
    const platform::FileTime now = platform::CurrentFileTime();
    platform::FileTime local = 0;
    // Falls back to the current time unconverted when conversion to local time fails.
    return platform::FileTimeToLocalFileTime(now, local) ? local : now;
}

std::int64_t bvxReportWriter::ElapsedSeconds() const {
    // The timer's value divided by 1000, truncated toward zero.
    return run_.StatusCopy().runTimer.Elapsed() / 1000;
}

std::vector<bvxReportWriter::SelectionLine> bvxReportWriter::Selection() {
    // Works on a normalised and grouped copy, as the comparison log does. Excluded items are
    // marked "- " and all others "+ ".
    bvxFileList items = Profile().backupItems;
    items.normalise();
    items.group();
    std::vector<SelectionLine> lines;
    for (const bvxFileItem& item : items.items()) {
        lines.push_back(
            {item.startsGroup(), (item.excluded() ? u"- " : u"+ ") + ReportPath(item.path)});
    }
    return lines;
}

void bvxReportWriter::CountNew(const bvxDirectoryEntry& source) {
    run_.AddNewCopied(1, source.Size());
}

void bvxReportWriter::CountMatching(const bvxDirectoryEntry& source) {
    // Matching counts collect in pendingMatching_ and reach the run in one call whenever Add
    // returns true, with the remainder sent by FlushMatching from the destructor.
    if (pendingMatching_.Add(1, source.Size())) {
        FlushMatching();
    }
}

void bvxReportWriter::FlushMatching() {
    if (!pendingMatching_.Empty()) {
        const bvxEngineCounter counted = pendingMatching_.Take();
        run_.AddMatchingDone(counted.files, counted.bytes);
    }
}

void bvxReportWriter::CountUpdated(const bvxDirectoryEntry& source) {
    run_.AddUpdatedCopied(1, source.Size());
}

void bvxReportWriter::CountOrphan(const bvxDirectoryEntry& target) {
    run_.AddDeleted(1, target.Size());
}

bool bvxReportWriter::TargetVersions(VersionTotals& totals) {
    const bvxBackupProfile& profile = Profile();
    // There are no totals in list-only runs, without a non-empty first target, or when the
    // versions cannot be listed.
    if (run_.listOnly || profile.targets.empty() || profile.targets.front().empty()) {
        return false;
    }
    std::vector<bvxVersion> versions;
    if (ListVersions(profile.targets.front(), u"", false, versions) != 0) {
        return false;
    }
    totals.folder = profile.targets.front() + u"\\" + std::u16string(kVersionAreaName);
    for (const bvxVersion& version : versions) {
        ++totals.files;
        totals.bytes += version.size;
    }
    return true;
}

void bvxReportWriter::LogEntry(int level, int type, std::uint32_t buttons,
                               std::u16string_view message, std::u16string_view sourcePath,
                               platform::FileTime sourceTime, std::u16string_view targetPath,
                               platform::FileTime targetTime) {
    // Entries of the kind the copier writes; a log that does not take them
    // (a test's) simply does not see them.
    run_.Log().ReportCopierEvent({.message = std::u16string(message),
                                  .level = level,
                                  .type = type,
                                  .always = true,
                                  .buttons = buttons,
                                  .sourcePath = sourcePath,
                                  .sourceTime = sourceTime,
                                  .targetPath = targetPath,
                                  .targetTime = targetTime});
}

void bvxReportWriter::FailToOpen(platform::ErrorCode code) {
    // Code 0 means the name was blank, so it is reported as an invalid name, with the blank-name
    // text in place of a path.
    const bool blank = code == 0;
    if (blank) {
        code = platform::kErrorInvalidName;
    }
    const std::u16string name =
        blank ? std::u16string(report_texts::kBlankReportName) : ReportPath(path_);
    LogEntry(kLevelError, kTypeError, kAnswerOk,
             platform::FormatMessageText(report_texts::kTextReportNotOpened,
                                         {code, bvxLog::ErrorText(code), name}));
    run_.Finish(code);
}

namespace {

// What tells one file from another: where it is and which entry it is.
struct FileIdentity {
    // Volume and index mean something only when known is set, and a path that cannot be opened
    // stays unknown.
    bool known = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

// Opens the path for its attributes only, and only if it exists, so a report file not yet created
// has no identity.
FileIdentity IdentityOf(std::u16string_view path) {
    platform::File file;
    platform::FileInformation information;
    if (path.empty() ||
        file.Open(path, platform::Access::Attributes, platform::Disposition::OpenExisting) != 0 ||
        file.GetInformation(information) != 0) {
        return {};
    }
    return {true, information.volumeSerial, information.fileIndex};
}

std::u16string_view LastName(std::u16string_view path) {
    // Only backslashes separate names here.
    const std::size_t cut = path.find_last_of(u'\\');
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

// The same file: the same path, or one entry reached by another path (a
// link on the way, another spelling). With byName, only paths of the same
// last name are looked at on the disk, since a run's items may be many.
bool SameFile(std::u16string_view path, const FileIdentity& identity, std::u16string_view other,
              bool byName) {
    if (path.empty() || other.empty()) {
        return false;
    }
    // A textual match needs no disk access and works even for files that do not exist yet.
    if (SameHostPath(path, other)) {
        return true;
    }
    // Without the report's identity only the textual test can match. With byName, a path whose
    // last name differs is not opened at all.
    if (!identity.known || (byName && LastName(path) != LastName(other))) {
        return false;
    }
    const FileIdentity second = IdentityOf(other);
    return second.known && second.volume == identity.volume && second.index == identity.index;
}

} // namespace

bool bvxReportWriter::RefusesReportPath() {
    if (IsStandardOutputName(path_)) {
        return false;
    }
    const bvxBackupProfile& profile = Profile();
    // The identity is read once and reused for every comparison below.
    const FileIdentity identity = IdentityOf(path_);
    const char16_t* taken = nullptr;
    // The first match decides the reason given: the profile, then either log path, then the items'
    // paths and second paths, then the targets. Each later check runs only while taken is still
    // null.
    if (SameFile(path_, identity, profile.pathName, false)) {
        taken = report_texts::kTakenByProfile;
    } else if (SameFile(path_, identity, run_.Log().LogFilePath(), false) ||
               SameFile(path_, identity, profile.logFilePath(), false)) {
        taken = report_texts::kTakenByLog;
    }
    // Items and targets are compared with byName set, while the profile and log paths are checked
    // on disk whatever their names.
    for (const bvxFileItem& item : profile.backupItems.items()) {
        if (taken == nullptr && SameFile(path_, identity, item.path, true)) {
            taken = report_texts::kTakenBySource;
        } else if (taken == nullptr && SameFile(path_, identity, item.secondPath, true)) {
            taken = report_texts::kTakenByTarget;
        }
    }
    for (const std::u16string& target : profile.targets) {
        if (taken == nullptr && SameFile(path_, identity, target, true)) {
            taken = report_texts::kTakenByTarget;
        }
    }
    if (taken == nullptr) {
        return false;
    }
    LogEntry(kLevelError, kTypeError, kAnswerOk,
             platform::FormatMessageText(report_texts::kReportNameTaken,
                                         {std::u16string(taken), ReportPath(path_)}));
    // Ends the run with an invalid-parameter code, and the true result tells Begin to open
    // nothing.
    run_.Finish(platform::kErrorInvalidParameter);
    return true;
}

void bvxReportWriter::FailToWrite(platform::ErrorCode code) {
    // Logs the error with the report's printable path, then ends the run with the same code.
    LogEntry(kLevelError, kTypeError, kAnswerOk,
             platform::FormatMessageText(report_texts::kTextReportNotWritten,
                                         {code, bvxLog::ErrorText(code), ReportPath(path_)}));
    run_.Finish(code);
}
