#include "engine/engine_run.h"
#include "engine/file_arbeiter.h"

std::unique_ptr<bvxFileArbeiter> CreateStandardCopier(bvxBrevanolithEngineForWorker&,
                                                      std::u16string_view) {
    return nullptr;
}
