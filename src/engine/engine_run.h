// The order of a run, from opening its log to its end entries; and the
// seams through which the copier and the report writers join a run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class bvxBrevanolithEngineForWorker;
class bvxFileArbeiter;
class bvxReportGroup;

// Runs the profile of the run to its end; the result is the run's exit code.
std::int32_t RunProfile(bvxBrevanolithEngineForWorker& run);

// For tests only: called once a copy run's trees are scanned and compared,
// before anything is deleted or copied, so that a test can change the files
// in between as another user could.
inline void (*beforeCopyRun)() = nullptr;

// The copier for a copy run into targetFolder, or none while the program
// has no copier (the copy step then walks nothing).
std::unique_ptr<bvxFileArbeiter> CreateStandardCopier(bvxBrevanolithEngineForWorker& run,
                                                      std::u16string_view targetFolder);

// The program's version as the start entry of a run shows it; the
// application sets it at start-up.
void SetRunVersionText(std::u16string_view text);
std::u16string RunVersionText();

// Report writers live above the engine; the application hands their maker
// down. Without one a report run counts and ends without writing.
using bvxReportWriterFactory = std::unique_ptr<bvxFileArbeiter> (*)(
    bvxBrevanolithEngineForWorker& run, const bvxReportGroup& report);
void SetReportWriterFactory(bvxReportWriterFactory factory);
// Opens a report the run has written for its user ("AutoOpenReport").
using bvxReportOpener = void (*)(std::u16string_view path);
void SetReportOpener(bvxReportOpener opener);
