/*
 * Writes the reports as plain text. bvxReportTextOutput gathers text in one buffer and hands it on
 * when the buffer reaches about kPieceLength characters, and once more on close; the buffer goes
 * to the file, or to standard output as UTF-8. Begin opens the output and writes the header and
 * selection. Each item then gets a heading, and every line is placed through page_, so a folder
 * already shown gets no second line. The three subclasses turn the walk's callbacks into lines and
 * totals, AfterWalk adds the version totals and the end line before closing, and the first failed
 * write is logged once and turns every later write into a no-op.
 */
#include "report/text_reports.h"

#include "engine/engine.h"
#include "fs/compare.h"
#include "fs/formatting.h"
#include "log/log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "report/texts.h"

#include <cstdio>

namespace {

// Lines are handed to the file in pieces of about this many characters.
constexpr std::size_t kPieceLength = 128 * 1024;

} // namespace

// ---- Output ----

bvxReportTextOutput::~bvxReportTextOutput() {
    // The code Close returns is dropped here; WriteEnd is where a closing failure is logged.
    Close();
}

platform::ErrorCode bvxReportTextOutput::Open(std::u16string_view path, std::uint32_t permissions) {
    // Opening an output that is already open first flushes and closes the old destination.
    Close();
    pending_.clear();
    // A flush happens only after a line has pushed the buffer past kPieceLength, so the reserve
    // leaves room beyond one piece.
    pending_.reserve(kPieceLength + 1024);
    standardOutput_ = IsStandardOutputName(path);
    // Standard output needs no file objects; open_ alone marks it open.
    if (!standardOutput_) {
        disk_ = std::make_unique<bvxDiskFile>();
        disk_->SetOpenFlags(platform::kFlagsOwnFile);
        disk_->SetOwnOutput(permissions);
        file_ = std::make_unique<bvxFileWriter>(disk_.get());
        if (const platform::ErrorCode code = file_->Open(path, bvxFile::CreateOrTruncate);
            code != 0) {
            // Both objects are dropped, so a failed Open leaves open_ false and every later Write
            // returns kErrorInvalidHandle.
            file_.reset();
            disk_.reset();
            return code;
        }
    }
    open_ = true;
    return 0;
}

platform::ErrorCode bvxReportTextOutput::Write(std::u16string_view text) {
    if (!open_) {
        return platform::kErrorInvalidHandle;
    }
    pending_.append(text);
    return Commit();
}

platform::ErrorCode bvxReportTextOutput::Commit() {
    // For example, a buffer holding 131000 characters that takes a 100-character line reaches
    // 131100, which is past 128 * 1024 = 131072, so the whole buffer is written at once.
    return pending_.size() >= kPieceLength ? Flush() : 0;
}

platform::ErrorCode bvxReportTextOutput::Flush() {
    if (pending_.empty()) {
        return 0;
    }
    platform::ErrorCode code = 0;
    if (standardOutput_) {
        // A terminal, a pipe or a pager: UTF-8 with the host's line ends.
        std::u16string lines;
        lines.reserve(pending_.size());
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            // Only the '\r' of a "\r\n" pair is dropped, so "a\r\nb" becomes "a\nb", while a '\r'
            // not followed by '\n' is kept.
            if (!(pending_[i] == u'\r' && i + 1 < pending_.size() && pending_[i + 1] == u'\n')) {
                lines += pending_[i];
            }
        }
        const std::string bytes = platform::TextToUtf8(lines);
        // A short fwrite and a failed fflush are both reported as kErrorWriteFault.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            code = platform::kErrorWriteFault;
        }
    } else {
        code = file_->Write(pending_);
    }
    // The buffer is cleared even after a failure, so text that failed is never tried again.
    pending_.clear();
    return code;
}

platform::ErrorCode bvxReportTextOutput::Close() {
    if (!open_) {
        return 0;
    }
    // A flush error takes precedence over the close error, but the file is still closed and both
    // objects released.
    platform::ErrorCode code = Flush();
    if (file_) {
        const platform::ErrorCode closed = file_->Close();
        if (code == 0) {
            code = closed;
        }
        file_.reset();
        disk_.reset();
    }
    // open_ is cleared even on error, so a second Close returns 0.
    open_ = false;
    return code;
}

// ---- What the text reports share ----

std::u16string_view UpdateLineText(const bvxDirectoryEntry& source,
                                   const bvxDirectoryEntry& target) {
    // AttributesDiffer, and any value outside the four cases, reach the attributes text after the
    // switch.
    switch (DifferenceReason(source, target)) {
    case bvxDifference::SourceNewer:
        return report_texts::kLineSourceNewer;
    case bvxDifference::TargetNewer:
        return report_texts::kLineTargetNewer;
    case bvxDifference::SizesDiffer:
        return report_texts::kLineSizesDiffer;
    case bvxDifference::AttributesDiffer:
        break;
    }
    return report_texts::kLineAttributesDiffer;
}

std::u16string_view UpdateStatusText(const bvxDirectoryEntry& source,
                                     const bvxDirectoryEntry& target) {
    switch (DifferenceReason(source, target)) {
    case bvxDifference::SourceNewer:
        return report_texts::kSourceNewer;
    case bvxDifference::TargetNewer:
        return report_texts::kTargetNewer;
    case bvxDifference::SizesDiffer:
        return report_texts::kSizesDiffer;
    case bvxDifference::AttributesDiffer:
        break;
    }
    return report_texts::kAttributesDiffer;
}

bvxTextReport::~bvxTextReport() {
    // A report whose walk never reached AfterWalk is closed here without its end lines, and a
    // failure at this point is not logged.
    output_.Close();
}

void bvxTextReport::Write(std::u16string_view text) {
    // After the first failure every write is skipped, so FailToWrite is logged only once per
    // report.
    if (failed_) {
        return;
    }
    if (const platform::ErrorCode code = output_.Write(text); code != 0) {
        failed_ = true;
        FailToWrite(code);
    }
}

int bvxTextReport::Begin(Kind kind) {
    if (Path().empty()) {
        // A report with no file name logs code 0, and the nonzero return ends the run.
        FailToOpen(0);
        return 1;
    }
    if (RefusesReportPath()) {
        // RefusesReportPath has already logged and set the run's code.
        return 1;
    }
    if (const platform::ErrorCode code =
            output_.Open(Path(), bvxLog::RunFilePermissions(Profile()));
        code != 0) {
        FailToOpen(code);
        return 1;
    }
    const bool list = kind == Kind::List;
    // WriteEnd reads endText_, so Begin must run before AfterWalk.
    endText_ = list ? report_texts::kListEnd : report_texts::kCompareEnd;
    Write(u"\r\n\r\n");
    Write(list ? report_texts::kListTitle : report_texts::kCompareTitle);
    Write(list ? report_texts::kListTitleUnderline : report_texts::kCompareTitleUnderline);
    Write(platform::FormatMessageText(report_texts::kCreatedOn,
                                      {FormatLongDateTime(CreationTime())}));
    if (list) {
        Write(platform::FormatMessageText(report_texts::kListOfProfile, {ProfileName()}));
    } else {
        Write(platform::FormatMessageText(report_texts::kCompareOfProfile, {ProfileName()}));
        Write(Options().JustShowDifferences ? report_texts::kJustDifferences
                                            : report_texts::kAllFiles);
        Write(u"\r\n\r\n");
    }
    Write(report_texts::kSelectionHeading);
    // Each line that starts a group is preceded by a blank line.
    for (const SelectionLine& line : Selection()) {
        if (line.startsGroup) {
            Write(u"\r\n");
        }
        Write(line.text + u"\r\n");
    }
    Write(u"\r\n");
    return 0;
}

std::u16string bvxTextReport::NameAt(std::size_t level) const {
    const std::u16string& name = page_.Names()[level];
    // The root of a tree is a drive or a share: shown as the host folder
    // it stands for.
    return level == 0 ? ReportPath(name + u"\\") : ReportName(name);
}

// The lines of a large tree are most of a report's work: each is put
// together in the output's buffer, without a string of its own.
void bvxTextReport::WriteNameLine(std::size_t level, std::u16string_view status) {
    if (failed_) {
        return;
    }
    // Writing nothing to a closed output still returns kErrorInvalidHandle, which marks the report
    // failed and logs it once.
    if (!output_.IsOpen()) {
        Write({}); // fails as any write to a closed report does
        return;
    }
    std::u16string& out = output_.Lines();
    const std::size_t start = out.size();
    // Two characters per level; for example, level 3 adds ". . . " (6 characters) before the name.
    out.resize(start + 2 * level);
    for (std::size_t i = start; i < out.size(); i += 2) {
        out[i] = u'.';
        out[i + 1] = u' ';
    }
    // The root line goes through NameAt as an escaped host path, while deeper names are escaped
    // straight into the buffer with no temporary string.
    if (level == 0) {
        out += NameAt(0);
    } else {
        AppendReportName(out, page_.Names()[level]);
    }
    if (!status.empty()) {
        out.append(u" : ", 3);
        out.append(status);
    }
    out.append(u"\r\n", 2);
    // Commit, not Write, is used because the line already sits in the buffer; it may flush a whole
    // piece.
    if (const platform::ErrorCode code = output_.Commit(); code != 0) {
        failed_ = true;
        FailToWrite(code);
    }
}

void bvxTextReport::WriteHeading(const bvxDirectoryEntry& sourceRoot,
                                 const bvxDirectoryEntry& targetRoot) {
    // The roots are set before the validity check, so the page follows the new item even when no
    // heading is written.
    page_.SetRoots(sourceRoot, targetRoot);
    // A target-only item is headed by its target root.
    const bvxDirectoryEntry& root = sourceRoot.IsValid() ? sourceRoot : targetRoot;
    if (!root.IsValid()) {
        return;
    }
    const std::u16string heading = platform::FormatMessageText(
        root.IsFile() ? report_texts::kFileHeading : report_texts::kDirectoryHeading,
        {ReportPath(root.Path())});
    Write(u"\r\n\r\n");
    Write(heading);
    // The underline matches the heading's length in UTF-16 units; a 20-unit heading gets 20
    // dashes.
    Write(u"\r\n" + std::u16string(heading.size(), u'-') + u"\r\n\r\n");
}

void bvxTextReport::WriteAncestors(const bvxDirectoryEntry& root) {
    std::vector<std::u16string> names;
    bvxDirectoryEntry cursor = root;
    // Each successful Up moves the cursor to its parent, whose name goes to the front. The list
    // therefore runs from the top down and leaves out the item's own name.
    while (cursor.Up()) {
        names.emplace(names.begin(), cursor.Name());
    }
    page_.Assume(std::move(names));
    // These lines give the item's entries a deeper indentation than every folder above it.
    for (std::size_t level = 0; level < page_.Names().size(); ++level) {
        WriteNameLine(level, {});
    }
}

void bvxTextReport::WriteEntry(const bvxDirectoryEntry& entry, bool targetSide,
                               std::u16string_view status) {
    // For example, with C:, a and b on the page, an entry C:\a\c\f.txt gives the names C:, a, c,
    // f.txt and first = 2. Then "c" gets a bare line at level 2, and f.txt gets its line with the
    // status at level 3.
    const std::size_t first = page_.Place(entry, targetSide);
    // Place leaves at least the entry's own name on the page, so size() - 1 cannot wrap.
    const std::size_t last = page_.Names().size() - 1;
    for (std::size_t level = first; level < last; ++level) {
        WriteNameLine(level, {});
    }
    WriteNameLine(last, status);
}

void bvxTextReport::WriteListedFile(const bvxDirectoryEntry& entry) {
    const std::size_t first = page_.Place(entry, false);
    const std::size_t last = page_.Names().size() - 1;
    for (std::size_t level = first; level < last; ++level) {
        WriteNameLine(level, {});
    }
    // The name is followed by its time, its size and its attribute letters, each after a tab; the
    // size is cast to long long to match %lld.
    Write(platform::Sprintf(u"%s%s : \t%s \t%lld bytes \t%s\r\n",
                            {Indentation(last), NameAt(last), FormatDisplayDateTime(entry.Time()),
                             static_cast<long long>(entry.Size()),
                             bvxDirectory::AttributeLetters(entry.Attributes())}));
}

void bvxTextReport::WriteEnd() {
    // A report that never opened writes no end.
    if (!output_.IsOpen()) {
        return;
    }
    if (VersionTotals versions; TargetVersions(versions)) {
        Write(platform::FormatMessageText(report_texts::kVersionTotals,
                                          {ReportPath(versions.folder),
                                           std::u16string(FormatInteger(versions.files)),
                                           std::u16string(FormatInteger(versions.bytes))}));
    }
    Write(platform::FormatMessageText(endText_, {FormatDuration(ElapsedSeconds())}));
    const platform::ErrorCode code = output_.Close();
    // A close error is logged only when no earlier failure was.
    if (code != 0 && !failed_) {
        failed_ = true;
        FailToWrite(code);
    }
}

void bvxTextReport::AfterWalk() {
    WriteEnd();
}

// ---- The list ----

int bvxListFilesText::BeforeWalk() {
    return Begin(Kind::List);
}

void bvxListFilesText::BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) {
    WriteHeading(sourceRoot, targetRoot);
    // The list writes ancestor lines only under a source root; a target-only item gets at most its
    // heading.
    if (sourceRoot.IsValid()) {
        WriteAncestors(sourceRoot);
    }
}

void bvxListFilesText::EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry*) {
    if (source != nullptr) {
        // Only source folders are written; a folder present on the target alone gets no line in
        // the list.
        WriteEntry(*source, false, {});
    }
}

void bvxListFilesText::NewFile(bvxDirectoryEntry& source) {
    WriteListedFile(source);
    // Counting does not depend on writing, so totals are still kept after the report has failed.
    CountNew(source);
}

// ---- The whole comparison ----

int bvxCompareFilesText::BeforeWalk() {
    return Begin(Kind::Compare);
}

void bvxCompareFilesText::BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) {
    WriteHeading(sourceRoot, targetRoot);
    const bvxDirectoryEntry& root = sourceRoot.IsValid() ? sourceRoot : targetRoot;
    if (root.IsValid()) {
        WriteAncestors(root);
    }
}

// Only folders on one side are announced; a folder on both sides gets its
// line with the first line inside it.
void bvxCompareFilesText::EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) {
    // The source folder is written whenever there is one; the target's folder is written only when
    // the source has none.
    if (source != nullptr) {
        WriteEntry(*source, false, {});
    } else if (target != nullptr) {
        WriteEntry(*target, true, {});
    }
}

void bvxCompareFilesText::NewFile(bvxDirectoryEntry& source) {
    WriteEntry(source, false, report_texts::kLineNewSource);
    CountNew(source);
}

void bvxCompareFilesText::MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry&) {
    if (!Options().JustShowDifferences) {
        WriteEntry(source, false, report_texts::kLineMatching);
    }
    // Matching files are counted whether or not they are shown.
    CountMatching(source);
}

void bvxCompareFilesText::UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    WriteEntry(source, false, UpdateLineText(source, target));
    CountUpdated(source);
}

void bvxCompareFilesText::OrphanFile(bvxDirectoryEntry& target) {
    // With targetSide true, page_ builds the orphan's path from the source root's names.
    WriteEntry(target, true, report_texts::kLineOrphan);
    CountOrphan(target);
}

// ---- The differences ----

int bvxCompareFileDifferencesText::BeforeWalk() {
    // Starting at -1 keeps the first BeginItem from writing a match line for an item that never
    // existed.
    differences_ = -1;
    return Begin(Kind::Compare);
}

void bvxCompareFileDifferencesText::BeginItem(bvxDirectoryEntry& sourceRoot,
                                              bvxDirectoryEntry& targetRoot) {
    // A previous item with no differences gets its match line before the next heading. The -1 left
    // by BeforeWalk skips this for the first item.
    if (differences_ == 0) {
        Write(report_texts::kAllFilesMatch);
    }
    differences_ = 0;
    // No ancestor lines are written here; folders appear only on the path of a difference.
    WriteHeading(sourceRoot, targetRoot);
}

void bvxCompareFileDifferencesText::Difference(const bvxDirectoryEntry& entry, bool targetSide,
                                               std::u16string_view status) {
    WriteEntry(entry, targetSide, status);
    ++differences_;
}

void bvxCompareFileDifferencesText::NewFile(bvxDirectoryEntry& source) {
    Difference(source, false, report_texts::kNewFile);
    CountNew(source);
}

void bvxCompareFileDifferencesText::MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry&) {
    // Matching files are only counted, never written.
    CountMatching(source);
}

void bvxCompareFileDifferencesText::UpdateFile(bvxDirectoryEntry& source,
                                               bvxDirectoryEntry& target) {
    Difference(source, false, UpdateStatusText(source, target));
    CountUpdated(source);
}

void bvxCompareFileDifferencesText::OrphanFile(bvxDirectoryEntry& target) {
    Difference(target, true, report_texts::kOrphan);
    CountOrphan(target);
}

void bvxCompareFileDifferencesText::AfterWalk() {
    // When no item was begun, differences_ is still -1 and no match line is written.
    if (IsOpen() && differences_ == 0) {
        Write(report_texts::kAllFilesMatch);
    }
    bvxTextReport::AfterWalk();
    // The reset lets a second walk start the same way as the first.
    differences_ = -1;
}
