/*
 * Program entry that passes the arguments and this build's windowed start and run hooks to bvMain.
 */
#include "app/application.h"

int main(int argc, char** argv) {
    return bvMain(argc, argv, WindowedStartOfThisBuild(), WindowedRunOfThisBuild());
}
