/*
 * Picks the writer for a report from its type and output, and registers that choice and the opener
 * with the engine. A file list goes to HTML, text or the log. Any other type is treated as a
 * comparison, and only a text comparison with JustShowDifferences set gets the differences-only
 * writer. Any output other than HTML or text falls to the log writer.
 */
#include "report/report_writers.h"

#include "engine/engine_run.h"
#include "platform/desktop_open.h"
#include "profile/backup_profile.h"
#include "report/html_reports.h"
#include "report/log_reports.h"
#include "report/text_reports.h"

std::unique_ptr<bvxFileArbeiter> CreateReportWriter(bvxBrevanolithEngineForWorker& run,
                                                    const bvxReportGroup& report) {
    const std::u16string& path = report.Pathname;
    if (report.Type == bvxReportGroup::FileList) {
        switch (report.Output) {
        case bvxReportGroup::OutputHTML:
            return std::make_unique<bvxListFilesHTML>(run, report, path);
        case bvxReportGroup::OutputText:
            return std::make_unique<bvxListFilesText>(run, report, path);
        default:
            return std::make_unique<bvxListFilesLog>(run, report, path);
        }
    }
    switch (report.Output) {
    case bvxReportGroup::OutputHTML:
        return std::make_unique<bvxCompareFilesHTML>(run, report, path);
    case bvxReportGroup::OutputText:
        if (report.JustShowDifferences) {
            return std::make_unique<bvxCompareFileDifferencesText>(run, report, path);
        }
        return std::make_unique<bvxCompareFilesText>(run, report, path);
    default:
        return std::make_unique<bvxCompareFilesLog>(run, report, path);
    }
}

void OpenReport(std::u16string_view path) {
    // An empty path or a standard-output name has no file to open, so nothing is started for it.
    if (!path.empty() && !IsStandardOutputName(path)) {
        platform::OpenWithDesktop(path);
    }
}

void RegisterReportWriters() {
    SetReportWriterFactory(&CreateReportWriter);
    SetReportOpener(&OpenReport);
}
