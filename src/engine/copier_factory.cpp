/*
 * Builds the standard file copier for a run's target folder and hands ownership to the caller.
 */
#include "engine/engine_run.h"
#include "engine/file_copier_standard.h"

std::unique_ptr<bvxFileArbeiter> CreateStandardCopier(bvxBrevanolithEngineForWorker& run,
                                                      std::u16string_view targetFolder) {
    return std::make_unique<bvxFileCopierStandard>(run, targetFolder);
}
