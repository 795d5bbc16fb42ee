/*
 * Keeps one process-wide copy of the user's omitted paths behind a mutex. SetUserOmittedPaths
 * replaces the list under the lock, and UserOmittedPaths returns a copy taken under the same lock,
 * so callers never hold a reference into the shared list.
 */
#include "fs/omitted_paths.h"

#include <mutex>

namespace {

struct HandedDown {
    std::mutex mutex;
    std::vector<std::u16string> omittedPaths;
};

// The function-local static is built on first use, and C++ makes that first initialization
// thread-safe.
HandedDown& Values() {
    static HandedDown values;
    return values;
}

} // namespace

std::vector<std::u16string> UserOmittedPaths() {
    std::lock_guard<std::mutex> lock(Values().mutex);
    return Values().omittedPaths;
}

void SetUserOmittedPaths(std::vector<std::u16string> paths) {
    std::lock_guard<std::mutex> lock(Values().mutex);
    Values().omittedPaths = std::move(paths);
}
