// The hostile step of a test, done as another local user (uid and gid 65534,
// "nobody"), the way such a user would do it: with the shell's tools, under
// their own uid. Needs root; a test that cannot have it skips.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline constexpr unsigned kOtherUserId = 65534;

// Why the other user cannot be had here, or an empty text.
inline std::string OtherUserUnavailable() {
    if (::geteuid() != 0) {
        return "acting as another user needs root";
    }
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
        return "setpriv (util-linux) is missing";
    }
    return {};
}

// Runs the shell command as the other user; true when it exited with 0.
inline bool RunAsOtherUser(const std::string& command) {
    std::string quoted = "'cd / && ";
    for (const char c : command) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    const int status = std::system(("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups "
                                    "/bin/sh -c " +
                                    quoted)
                                       .c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace testsupport
