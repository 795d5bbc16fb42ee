#include "app/application.h"
#include "ui/desktop_app.h"

bvWindowedStart WindowedStartOfThisBuild() {
    return &WindowedStart;
}
