/*
 * Writes the list and comparison reports as HTML pages through a buffered bvxHTMLWriter, driven by
 * the walk's calls. BeforeWalk opens the page via Begin, BeginItem opens one table per item, the
 * per-file calls add rows, and AfterWalk closes the last table, writes the footer and closes the
 * file. Rows are placed with page_, a bvxReportPagePath, so each row repeats only the folders that
 * differ from the previous row's. The first write failure sets failed_ and drops every later
 * write, while passing the size limit sets stopped_, ends the page early and finishes the run. The
 * comparison's status colours live in a mutex-guarded global that SetReportColors and ReportColors
 * copy whole.
 */
#include "report/html_reports.h"

#include "engine/engine.h"
#include "fs/formatting.h"
#include "log/log.h"
#include "platform/drives.h"
#include "platform/format.h"
#include "profile/backup_profile.h"
#include "report/text_reports.h"
#include "report/texts.h"

#include <mutex>

namespace {

// Guards colors: SetReportColors and ReportColors copy the whole struct under this lock, so a
// reader never sees half of an update.
std::mutex colorsMutex;
bvxReportColors colors;

// Turns a 0x00BBGGRR value into RRGGBB hex text for the page's style. For example, 0x4080 gives
// "804000": red 0x80, green 0x40 and blue 0x00.
std::u16string ColorText(std::uint32_t bgr) {
    return platform::Sprintf(u"%02x%02x%02x", {bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff});
}

} // namespace

void SetReportColors(const bvxReportColors& newColors) {
    std::lock_guard<std::mutex> lock(colorsMutex);
    colors = newColors;
}

bvxReportColors ReportColors() {
    std::lock_guard<std::mutex> lock(colorsMutex);
    return colors;
}

// ---- What both pages share ----

bvxHtmlReport::~bvxHtmlReport() {
    html_.Close();
}

// Text is dropped once a write has failed or when no file is open, so FailToWrite logs the failure
// and finishes the run only for the first error.
void bvxHtmlReport::Write(std::u16string_view text) {
    if (failed_ || !html_.IsOpen()) {
        return;
    }
    if (const platform::ErrorCode code = html_.Write(text); code != 0) {
        failed_ = true;
        FailToWrite(code);
    }
}

void bvxHtmlReport::WriteTemplate(std::u16string_view format, platform::FormatArgs args) {
    Write(platform::FormatMessageText(format, args));
}

// Level 0 is the item's root, shown as a full path with a trailing backslash, and deeper levels
// are plain names. Either way the text is escaped for HTML.
std::u16string bvxHtmlReport::NameAt(std::size_t level) const {
    const std::u16string& name = page_.Names()[level];
    return HtmlEscaped(level == 0 ? ReportPath(name + u"\\") : ReportName(name));
}

// Bands run in threes: band_ values 0 to 2 give the "even" class and 3 to 5 give none. So rows 1
// to 3 are shaded, 4 to 6 plain, and 7 to 9 shaded again.
std::u16string_view bvxHtmlReport::NextBand() {
    const std::u16string_view band = band_ < 3 ? u"even" : u"";
    band_ = (band_ + 1) % 6;
    return band;
}

// The end tag is written only while a table is open, so this may be called between items and at
// the end without writing it twice.
void bvxHtmlReport::CloseTable() {
    if (tableOpen_) {
        Write(report_texts::kTextHtmlTableEnd);
        tableOpen_ = false;
    }
}

// Opens the page and writes everything before the first item: the head, the style, the heading
// with creation time and profile name, and the profile's selection. Returns 1 when the path is
// empty or refused, when the file cannot be opened, or when any of this text failed to write, and
// 0 otherwise.
int bvxHtmlReport::Begin(Kind kind) {
    // An empty path is reported as a blank name, because FailToOpen turns code 0 into an
    // invalid-name error.
    if (Path().empty()) {
        FailToOpen(0);
        return 1;
    }
    if (RefusesReportPath()) {
        return 1;
    }
    // A page for a pipe goes where the text reports go.
    const platform::ErrorCode code =
        IsStandardOutputName(Path())
            ? html_.Open(platform::FromHostPath("/dev/stdout"))
            : html_.OpenOwnFile(Path(), bvxLog::RunFilePermissions(Profile()));
    if (code != 0) {
        FailToOpen(code);
        return 1;
    }
    const std::u16string name = HtmlEscaped(ProfileName());
    const std::u16string created = FormatLongDateTime(CreationTime());
    Write(report_texts::kHtmlDocumentStart);
    if (kind == Kind::List) {
        WriteTemplate(report_texts::kTextHtmlListHead, {bvxHTMLWriter::CharsetName(), name});
        Write(report_texts::kTextHtmlListStyle);
        WriteTemplate(report_texts::kTextHtmlListStart, {created, name});
    } else {
        // Takes one copy of the colours, so all four inserts come from the same setting even if it
        // changes meanwhile.
        const bvxReportColors status = ReportColors();
        WriteTemplate(report_texts::kTextHtmlCompareHead, {bvxHTMLWriter::CharsetName(), name});
        Write(report_texts::kTextHtmlCompareStyle);
        WriteTemplate(report_texts::kTextHtmlCompareColors,
                      {ColorText(status.matching), ColorText(status.updated),
                       ColorText(status.orphan), ColorText(status.added)});
        WriteTemplate(report_texts::kTextHtmlCompareStart,
                      {created, name,
                       Options().JustShowDifferences ? report_texts::kJustDifferences
                                                     : report_texts::kAllFiles});
    }
    // A blank line separates groups of the selection, but none comes before the first line.
    bool first = true;
    for (const SelectionLine& line : Selection()) {
        if (line.startsGroup && !first) {
            Write(u"\r\n");
        }
        first = false;
        Write(HtmlEscaped(line.text) + u"\r\n");
    }
    Write(kind == Kind::List ? report_texts::kTextHtmlListSelectionEnd
                             : report_texts::kTextHtmlCompareSelectionEnd);
    // Resets the banding so that the first table starts shaded.
    band_ = 0;
    return failed_ ? 1 : 0;
}

// Returns true once the page is stopped. The first time the file on disk exceeds kHtmlReportLimit,
// it closes the open table, appends the incomplete notice, logs an error and finishes the run with
// kExitReportTooLarge. Size reads the file itself, so text still in the writer's buffer is not
// counted.
bool bvxHtmlReport::CheckSize() {
    if (stopped_) {
        return true;
    }
    if (!html_.IsOpen() || html_.Size() <= kHtmlReportLimit) {
        return false;
    }
    stopped_ = true;
    CloseTable();
    const std::u16string limit = FormatInteger(kHtmlReportLimit);
    WriteTemplate(report_texts::kTextHtmlIncomplete, {limit});
    LogEntry(kLevelError, kTypeError, kAnswerOk,
             platform::FormatMessageText(report_texts::kTextHtmlReportTooLarge,
                                         {ReportPath(Path()), limit}));
    Run().Finish(kExitReportTooLarge);
    return true;
}

// The size is checked only as folders are entered and left, not for each row.
void bvxHtmlReport::EnterFolder(bvxDirectoryEntry*, bvxDirectoryEntry*) {
    CheckSize();
}

void bvxHtmlReport::LeaveFolder(bvxDirectoryEntry*, bvxDirectoryEntry*) {
    CheckSize();
}

// Flushes, then closes. A flush error takes precedence over a close error, and either one is
// reported only if no earlier write failed.
void bvxHtmlReport::Close() {
    if (!html_.IsOpen()) {
        return;
    }
    platform::ErrorCode code = html_.Flush();
    const platform::ErrorCode closed = html_.Close();
    if (code == 0) {
        code = closed;
    }
    if (code != 0 && !failed_) {
        failed_ = true;
        FailToWrite(code);
    }
}

// ---- The list ----

int bvxListFilesHTML::BeforeWalk() {
    // tableOpen_ is cleared before Begin, so no file rows are written until an item opens a table.
    tableOpen_ = false;
    return Begin(Kind::List);
}

// The band is taken before the template is chosen, so every folder row also moves the band on.
void bvxListFilesHTML::FolderRow(std::size_t level) {
    WriteTemplate(NextBand().empty() ? report_texts::kTextHtmlListFolderRow
                                     : report_texts::kTextHtmlListFolderRowBanded,
                  {Indentation(level), NameAt(level)});
}

// Starts one table per item: the previous table is closed and the page path is rebuilt for these
// roots. An invalid source root leaves no table open, so the item's rows are skipped.
void bvxListFilesHTML::BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) {
    if (Stopped()) {
        return;
    }
    CloseTable();
    page_.SetRoots(sourceRoot, targetRoot);
    if (!sourceRoot.IsValid()) {
        return;
    }
    tableOpen_ = true;
    WriteTemplate(sourceRoot.IsFile() ? report_texts::kTextHtmlListFileTable
                                      : report_texts::kTextHtmlListFolderTable,
                  {HtmlEscaped(ReportPath(sourceRoot.Path()))});
    band_ = 0;
    // Collects the names of the folders above the root, outermost first since each one is inserted
    // at the front. They become the current path through Assume and are written as the table's
    // opening rows.
    std::vector<std::u16string> names;
    bvxDirectoryEntry cursor = sourceRoot;
    while (cursor.Up()) {
        names.emplace(names.begin(), cursor.Name());
    }
    page_.Assume(std::move(names));
    for (std::size_t level = 0; level < page_.Names().size(); ++level) {
        FolderRow(level);
    }
}

void bvxListFilesHTML::EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry*) {
    // Nothing is written after a stop, without a source folder or outside a table. CheckSize runs
    // first, so the limit is tested even when the row is skipped.
    if (CheckSize() || Stopped() || source == nullptr || !tableOpen_) {
        return;
    }
    // Place returns the first level that differs from the rows already shown. Each level from
    // there on gets a folder row, the entered folder included.
    const std::size_t first = page_.Place(*source, false);
    for (std::size_t level = first; level < page_.Names().size(); ++level) {
        FolderRow(level);
    }
}

void bvxListFilesHTML::NewFile(bvxDirectoryEntry& source) {
    if (Stopped() || !tableOpen_) {
        return;
    }
    // New levels below the last are folders, and the last is the file. For example, after
    // root\a\f1, a file root\b\f2 gives first 1 and last 2: one folder row for b, then the file
    // row.
    const std::size_t first = page_.Place(source, false);
    const std::size_t last = page_.Names().size() - 1;
    for (std::size_t level = first; level < last; ++level) {
        FolderRow(level);
    }
    WriteTemplate(NextBand().empty() ? report_texts::kTextHtmlListFileRow
                                     : report_texts::kTextHtmlListFileRowBanded,
                  {Indentation(last), NameAt(last), FormatDisplayDateTime(source.Time()),
                   FormatInteger(source.Size())});
    CountNew(source);
}

// Only an open page gets its footer, but the path is cleared in any case so the next walk starts
// afresh.
void bvxListFilesHTML::AfterWalk() {
    if (IsOpen()) {
        CloseTable();
        WriteTemplate(report_texts::kTextHtmlListEnd, {FormatDuration(ElapsedSeconds())});
        Close();
    }
    page_.Clear();
}

// ---- The comparison ----

int bvxCompareFilesHTML::BeforeWalk() {
    // The value -1 marks that no item has begun, so BeginItem writes no "all files match" notice
    // before the first table.
    rows_ = -1;
    tableOpen_ = false;
    return Begin(Kind::Compare);
}

void bvxCompareFilesHTML::BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) {
    if (Stopped()) {
        return;
    }
    // The previous item's table got no rows at all, so it says that every file matches.
    if (rows_ == 0 && tableOpen_) {
        Write(report_texts::kTextHtmlAllFilesMatch);
    }
    CloseTable();
    band_ = 0;
    rows_ = 0;
    page_.SetRoots(sourceRoot, targetRoot);
    // With no source root, the target root names the item. When neither root is valid, no table
    // opens.
    const bvxDirectoryEntry& root = sourceRoot.IsValid() ? sourceRoot : targetRoot;
    if (!root.IsValid()) {
        return;
    }
    tableOpen_ = true;
    WriteTemplate(root.IsFolder() ? report_texts::kTextHtmlCompareFolderTable
                                  : report_texts::kTextHtmlCompareFileTable,
                  {HtmlEscaped(ReportPath(root.Path()))});
}

void bvxCompareFilesHTML::Row(const bvxDirectoryEntry& entry, bool targetSide,
                              std::u16string_view statusClass, std::u16string_view status) {
    // Counted before the checks, so a row dropped by a stop or a missing table still counts.
    // Matching files hidden by JustShowDifferences never reach here, so they leave rows_ at 0.
    ++rows_;
    if (Stopped() || !tableOpen_) {
        return;
    }
    // Folder rows and the file row each take the next band, which is passed in as an insert rather
    // than choosing the template.
    const std::size_t first = page_.Place(entry, targetSide);
    const std::size_t last = page_.Names().size() - 1;
    for (std::size_t level = first; level < last; ++level) {
        WriteTemplate(report_texts::kTextHtmlCompareFolderRow,
                      {NextBand(), Indentation(level), NameAt(level)});
    }
    WriteTemplate(report_texts::kTextHtmlCompareFileRow,
                  {NextBand(), statusClass, Indentation(last), NameAt(last), status});
}

void bvxCompareFilesHTML::NewFile(bvxDirectoryEntry& source) {
    Row(source, false, u"new", report_texts::kNewFile);
    CountNew(source);
}

// With JustShowDifferences no row is written, but the file is still counted as matching.
void bvxCompareFilesHTML::MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry&) {
    if (!Options().JustShowDifferences) {
        Row(source, false, u"matching", report_texts::kMatching);
    }
    CountMatching(source);
}

void bvxCompareFilesHTML::UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    Row(source, false, u"update", UpdateStatusText(source, target));
    CountUpdated(source);
}

void bvxCompareFilesHTML::OrphanFile(bvxDirectoryEntry& target) {
    Row(target, true, u"orphan", report_texts::kOrphan);
    CountOrphan(target);
}

void bvxCompareFilesHTML::AfterWalk() {
    if (IsOpen()) {
        // Repeats BeginItem's check for the last item, unless the page is stopped, since a stopped
        // page already says that it is incomplete.
        if (rows_ == 0 && tableOpen_ && !Stopped()) {
            Write(report_texts::kTextHtmlAllFilesMatch);
        }
        CloseTable();
        // Version totals appear only when TargetVersions can list the target's versions.
        if (VersionTotals versions; TargetVersions(versions)) {
            WriteTemplate(report_texts::kTextHtmlVersionTotals,
                          {HtmlEscaped(ReportPath(versions.folder)),
                           std::u16string(FormatInteger(versions.files)),
                           std::u16string(FormatInteger(versions.bytes))});
        }
        WriteTemplate(report_texts::kTextHtmlCompareEnd, {FormatDuration(ElapsedSeconds())});
        Close();
    }
    page_.Clear();
    // Back to -1, so the first BeginItem of a later walk writes no match notice.
    rows_ = -1;
}
