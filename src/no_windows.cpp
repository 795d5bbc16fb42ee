#include "app/application.h"

bvWindowedStart WindowedStartOfThisBuild() {
    return nullptr;
}
