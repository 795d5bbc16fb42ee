// The reports written into the run's log: one entry per file listed, or per
// file compared, which the log viewer shows and filters like a run's own.
#pragma once

#include "report/report_writer.h"

class bvxListFilesLog : public bvxReportWriter {
public:
    using bvxReportWriter::bvxReportWriter;

    void NewFile(bvxDirectoryEntry& source) override;
    void MatchingFile(bvxDirectoryEntry&, bvxDirectoryEntry&) override {}
    void UpdateFile(bvxDirectoryEntry&, bvxDirectoryEntry&) override {}
    void OrphanFile(bvxDirectoryEntry&) override {}
};

class bvxCompareFilesLog : public bvxReportWriter {
public:
    using bvxReportWriter::bvxReportWriter;

    int BeforeWalk() override;
    void NewFile(bvxDirectoryEntry& source) override;
    void MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) override;
    void OrphanFile(bvxDirectoryEntry& target) override;
    void AfterWalk() override;

private:
    std::uint64_t differences_ = 0;
};
