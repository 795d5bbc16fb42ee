/*
 * Finds the cron daemon and checks or changes whether it starts with the system and whether it is
 * running. Where /run/systemd/system exists, it looks for a unit file and runs systemctl.
 * Otherwise it looks for an init script, runs service and update-rc.d, and judges start-up from S
 * links in run levels 2 to 5. Each public call detects systemd and the daemon name again and keeps
 * no state.
 */
#include "platform/scheduler/scheduler_service.h"

#include "platform/process_run.h"

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The names the daemon goes by on the distributions we meet.
const char* const kDaemonNames[] = {"cron", "crond", "cronie"};

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool SystemdRuns() {
    return Exists("/run/systemd/system");
}

// The daemon's unit or init script name; empty when none is installed.
std::string DaemonName(bool systemd) {
    // Names are tried in kDaemonNames order, so when several are installed the first one found
    // wins; under systemd only unit files count, otherwise only init scripts.
    for (const char* name : kDaemonNames) {
        const std::string n = name;
        if (systemd) {
            for (const char* folder :
                 {"/etc/systemd/system/", "/lib/systemd/system/", "/usr/lib/systemd/system/"}) {
                if (Exists(folder + n + ".service")) {
                    return n;
                }
            }
        } else if (Exists("/etc/init.d/" + n)) {
            return n;
        }
    }
    return {};
}

// Exit status of a management command; -1 when it could not be started.
int Manage(const std::vector<std::string>& argv) {
    // Callers treat only exit status 0 as success; a program that could not be started gives -1,
    // which they count as an ordinary failure.
    ProgramOutcome outcome;
    if (RunProgram(argv, {}, outcome) != 0) {
        return -1;
    }
    return outcome.exitStatus;
}

// A start link of the init scripts in a multi-user run level.
bool HasStartLink(const std::string& name) {
    for (const char* level : {"/etc/rc2.d", "/etc/rc3.d", "/etc/rc4.d", "/etc/rc5.d"}) {
        DIR* folder = ::opendir(level);
        if (folder == nullptr) {
            continue;
        }
        bool found = false;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string_view file = entry->d_name;
            // Exactly three characters must come before the name, and the first must be 'S': for
            // cron, "S01cron" counts, but "K01cron" and "S01anacron" do not.
            if (file.size() == name.size() + 3 && file[0] == 'S' && file.ends_with(name)) {
                found = true;
                break;
            }
        }
        ::closedir(folder);
        if (found) {
            return true;
        }
    }
    return false;
}

// A refusal is put down to permissions for a non-root user, and otherwise to the service being
// disabled.
ErrorCode Refused() {
    return ::geteuid() != 0 ? kErrorAccessDenied : kErrorServiceDisabled;
}

} // namespace

ErrorCode QueryScheduleServiceAutoStart(bool& automatic) {
    automatic = false;
    const bool systemd = SystemdRuns();
    const std::string name = DaemonName(systemd);
    if (name.empty()) {
        return kErrorServiceDoesNotExist;
    }
    automatic =
        systemd ? Manage({"systemctl", "is-enabled", "--quiet", name}) == 0 : HasStartLink(name);
    return kErrorSuccess;
}

ErrorCode SetScheduleServiceAutoStart() {
    const bool systemd = SystemdRuns();
    const std::string name = DaemonName(systemd);
    if (name.empty()) {
        return kErrorServiceDoesNotExist;
    }
    if (systemd) {
        return Manage({"systemctl", "enable", "--quiet", name}) == 0 ? kErrorSuccess : Refused();
    }
    // "enable" turns stop links back into start links; a script that never
    // had links gets its defaults.
    if (Manage({"update-rc.d", name, "enable"}) != 0 || !HasStartLink(name)) {
        // The result of "defaults" is ignored; the link check that follows decides.
        Manage({"update-rc.d", name, "defaults"});
    }
    return HasStartLink(name) ? kErrorSuccess : Refused();
}

ErrorCode QueryScheduleServiceRunning(bool& running) {
    running = false;
    const bool systemd = SystemdRuns();
    const std::string name = DaemonName(systemd);
    if (name.empty()) {
        return kErrorServiceDoesNotExist;
    }
    running = systemd ? Manage({"systemctl", "is-active", "--quiet", name}) == 0
                      : Manage({"service", name, "status"}) == 0;
    return kErrorSuccess;
}

ErrorCode StartScheduleService() {
    const bool systemd = SystemdRuns();
    const std::string name = DaemonName(systemd);
    if (name.empty()) {
        return kErrorServiceDoesNotExist;
    }
    // The command's status only chooses the error: success is judged by asking again, so a daemon
    // that was already running counts as started.
    const int status =
        systemd ? Manage({"systemctl", "start", name}) : Manage({"service", name, "start"});
    bool running = false;
    QueryScheduleServiceRunning(running);
    if (running) {
        return kErrorSuccess;
    }
    return status != 0 && ::geteuid() != 0 ? kErrorAccessDenied : kErrorServiceNotActive;
}

} // namespace platform
