// The text reports: a list of the selected files, a comparison of every
// source file with its target, and a comparison that shows the differences
// alone. A report file is UTF-16 text with its byte-order mark and "\r\n"
// line ends; a report to standard output is UTF-8, for a pipe or a pager.
#pragma once

#include "fs/text_file.h"
#include "report/report_writer.h"

#include <cstdio>
#include <memory>
#include <string>

// Where a text report goes: a file, or standard output. Lines are gathered
// and written in large pieces.
class bvxReportTextOutput {
public:
    bvxReportTextOutput() = default;
    ~bvxReportTextOutput();
    bvxReportTextOutput(const bvxReportTextOutput&) = delete;
    bvxReportTextOutput& operator=(const bvxReportTextOutput&) = delete;

    // Creates or truncates the file, as the program's own (no link, a
    // regular file of this user; a new one gets the permission bits);
    // standard output for its names.
    // fails: as bvxFileWriter::Open, and 222, 288, 681
    platform::ErrorCode Open(std::u16string_view path, std::uint32_t permissions = 0600);
    // fails: what writing the file meets (5, 112, ...)
    platform::ErrorCode Write(std::u16string_view text);
    platform::ErrorCode Close();
    bool IsOpen() const { return open_; }
    // The buffer of lines not yet written, for a writer that puts a line
    // together in place; Commit() after each line.
    std::u16string& Lines() { return pending_; }
    platform::ErrorCode Commit();

private:
    platform::ErrorCode Flush();

    bool open_ = false;
    bool standardOutput_ = false;
    std::unique_ptr<bvxDiskFile> disk_;
    std::unique_ptr<bvxFileWriter> file_;
    std::u16string pending_;
};

// What the text reports share: the output, the header, the item headings and
// the lines placed under the folders already shown.
class bvxTextReport : public bvxReportWriter {
public:
    using bvxReportWriter::bvxReportWriter;
    ~bvxTextReport() override;

    void AfterWalk() override;

protected:
    enum class Kind { List, Compare };

    // Opens the file and writes the header; nonzero (and the run ends)
    // when the file cannot be opened.
    int Begin(Kind kind);
    // "File path" or "Directory of path" and its underline.
    void WriteHeading(const bvxDirectoryEntry& sourceRoot, const bvxDirectoryEntry& targetRoot);
    // The item's folders above it, one line each, growing the indentation.
    void WriteAncestors(const bvxDirectoryEntry& root);
    // The lines for an entry: the folders on its path not yet shown, then
    // the entry itself with the status (a folder when status is null).
    void WriteEntry(const bvxDirectoryEntry& entry, bool targetSide, std::u16string_view status);
    // A list line: name, time, size and attributes.
    void WriteListedFile(const bvxDirectoryEntry& entry);
    void Write(std::u16string_view text);
    // The name at this level of the page, indented, and its status after a
    // colon when there is one.
    void WriteNameLine(std::size_t level, std::u16string_view status);
    bool IsOpen() const { return output_.IsOpen(); }
    // The name of the entry at this level of the page.
    std::u16string NameAt(std::size_t level) const;

    bvxReportPagePath page_;
    std::u16string_view endText_;

private:
    void WriteEnd();

    bvxReportTextOutput output_;
    bool failed_ = false;
};

class bvxListFilesText : public bvxTextReport {
public:
    using bvxTextReport::bvxTextReport;

    int BeforeWalk() override;
    void BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) override;
    void EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;
    void NewFile(bvxDirectoryEntry& source) override;
    void MatchingFile(bvxDirectoryEntry&, bvxDirectoryEntry&) override {}
    void UpdateFile(bvxDirectoryEntry&, bvxDirectoryEntry&) override {}
    void OrphanFile(bvxDirectoryEntry&) override {}
};

class bvxCompareFilesText : public bvxTextReport {
public:
    using bvxTextReport::bvxTextReport;

    int BeforeWalk() override;
    void BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) override;
    void EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;
    void NewFile(bvxDirectoryEntry& source) override;
    void MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void OrphanFile(bvxDirectoryEntry& target) override;
};

class bvxCompareFileDifferencesText : public bvxTextReport {
public:
    using bvxTextReport::bvxTextReport;

    int BeforeWalk() override;
    void BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) override;
    void NewFile(bvxDirectoryEntry& source) override;
    void MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void OrphanFile(bvxDirectoryEntry& target) override;
    void AfterWalk() override;

private:
    void Difference(const bvxDirectoryEntry& entry, bool targetSide, std::u16string_view status);

    // Differences written under the current item; -1 before the first.
    std::int32_t differences_ = -1;
};

// The status words of a pair that differs, for the full text report and for
// the differences report and HTML page.
std::u16string_view UpdateLineText(const bvxDirectoryEntry& source,
                                   const bvxDirectoryEntry& target);
std::u16string_view UpdateStatusText(const bvxDirectoryEntry& source,
                                     const bvxDirectoryEntry& target);
