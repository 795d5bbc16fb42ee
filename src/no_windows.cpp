/*
 * Supplies null windowed start and run hooks for builds that link this file.
 */
#include "app/application.h"

bvWindowedStart WindowedStartOfThisBuild() {
    return nullptr;
}

bvWindowedRun WindowedRunOfThisBuild() {
    return nullptr;
}
