// The HTML reports: the list of the selected files and the comparison of
// source and target as an XHTML page in UTF-8, for a browser. A page stops
// growing at about 1.5 MiB, where browsers become slow: it then says that it
// is incomplete, ends well-formed, and the run ends with its own exit code.
#pragma once

#include "report/html_writer.h"
#include "report/report_writer.h"

#include <cstdint>
#include <string>

// The size from which a page stops growing.
inline constexpr std::int64_t kHtmlReportLimit = 1572864;

// The colours of the comparison's status classes, 0x00BBGGRR like the log's
// colours (the user's preferences hand them down).
struct bvxReportColors {
    std::uint32_t matching = 0xff0000;
    std::uint32_t updated = 0x4080;
    std::uint32_t orphan = 0xff;
    std::uint32_t added = 0x8000;
};
void SetReportColors(const bvxReportColors& colors);
bvxReportColors ReportColors();

// What both pages share: the file, its size limit, the row bands and the
// rows placed under the folders already shown.
class bvxHtmlReport : public bvxReportWriter {
public:
    using bvxReportWriter::bvxReportWriter;
    ~bvxHtmlReport() override;

    void EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;
    void LeaveFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;

protected:
    enum class Kind { List, Compare };

    int Begin(Kind kind);
    void Write(std::u16string_view text);
    // Formats message-style inserts into the template and writes it.
    void WriteTemplate(std::u16string_view format, platform::FormatArgs args);
    // The name at this level of the page, escaped for the page.
    std::u16string NameAt(std::size_t level) const;
    // The band's class of the next row, which then moves the band on.
    std::u16string_view NextBand();
    void CloseTable();
    // Whether the page has reached its size; the first time, the page says
    // so and the run ends.
    bool CheckSize();
    bool IsOpen() const { return html_.IsOpen(); }
    bool Stopped() const { return stopped_ || failed_; }
    void Close();

    bvxReportPagePath page_;
    int band_ = 0;
    bool tableOpen_ = false;

private:
    bvxHTMLWriter html_;
    bool failed_ = false;
    bool stopped_ = false;
};

class bvxListFilesHTML : public bvxHtmlReport {
public:
    using bvxHtmlReport::bvxHtmlReport;

    int BeforeWalk() override;
    void BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) override;
    void EnterFolder(bvxDirectoryEntry* source, bvxDirectoryEntry* target) override;
    void NewFile(bvxDirectoryEntry& source) override;
    void MatchingFile(bvxDirectoryEntry&, bvxDirectoryEntry&) override {}
    void UpdateFile(bvxDirectoryEntry&, bvxDirectoryEntry&) override {}
    void OrphanFile(bvxDirectoryEntry&) override {}
    void AfterWalk() override;

private:
    void FolderRow(std::size_t level);
};

class bvxCompareFilesHTML : public bvxHtmlReport {
public:
    using bvxHtmlReport::bvxHtmlReport;

    int BeforeWalk() override;
    void BeginItem(bvxDirectoryEntry& sourceRoot, bvxDirectoryEntry& targetRoot) override;
    void NewFile(bvxDirectoryEntry& source) override;
    void MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void OrphanFile(bvxDirectoryEntry& target) override;
    void AfterWalk() override;

private:
    void Row(const bvxDirectoryEntry& entry, bool targetSide, std::u16string_view statusClass,
             std::u16string_view status);

    // Rows written under the current item; -1 before the first item.
    std::int32_t rows_ = -1;
};
