// The report writers as the engine sees them: made by the report's type and
// output, and the finished report opened for the user.
#pragma once

#include <memory>
#include <string_view>

class bvxBrevanolithEngineForWorker;
class bvxFileArbeiter;
class bvxReportGroup;

// The writer for the report's type and output; the report's file is its
// path name (the log output writes into the run's log).
std::unique_ptr<bvxFileArbeiter> CreateReportWriter(bvxBrevanolithEngineForWorker& run,
                                                    const bvxReportGroup& report);

// Opens a finished report with the desktop's application, when there is a
// display; a report written to standard output is already where it is read.
void OpenReport(std::u16string_view path);

// Hands the writers and the opener down to the engine.
void RegisterReportWriters();
