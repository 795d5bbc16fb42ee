#include "platform/desktop_open.h"

#include "platform/drives.h"
#include "platform/environment.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

ErrorCode OpenWithDesktop(std::u16string_view path) {
    if (path.empty()) {
        return kErrorInvalidParameter;
    }
    if (!HasDisplay()) {
        return kErrorNotReady;
    }
    std::string host;
    if (const ErrorCode error = ToHostPath(path, host); error != 0) {
        return error;
    }
    // The path is one argument of its own, never shell text; a path that
    // starts with "-" could still pass for an option.
    if (host.empty() || host[0] != '/') {
        host = "./" + host;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: a Ctrl+C that ends the run leaves the viewer open.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), host.data(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return failed == ENOENT ? kErrorFileNotFound : kErrorAccessDenied;
    }
    // Collected whenever it ends, so it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return 0;
}

} // namespace platform
