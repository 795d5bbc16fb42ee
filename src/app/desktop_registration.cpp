/*
 * Takes away what a desktop registration left for this user. It deletes each file DesktopFiles
 * lists under DesktopDataHome, drops this program's default-application lines from both
 * mimeapps.list files, and then runs the desktop's cache tools. Everything removed or failed is
 * reported on `out`. The XDG folders come from the environment, and any value that is not an
 * absolute path falls back to a folder under $HOME. The exit status is 1 when any removal or list
 * rewrite failed, and 0 otherwise.
 */
#include "app/desktop_registration.h"

#include "fs/file_io.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/process_run.h"
#include "platform/text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace {

// The desktop entry's file name as it appears as the value of a mimeapps.list line.
constexpr std::string_view kDesktopEntryName = "brevanolith.desktop";

// An unset variable reads as empty, so callers treat unset and empty alike.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Only an absolute $XDG_CONFIG_HOME is used; an empty or relative one falls back to $HOME/.config.
std::string ConfigHome() {
    const std::string config = Environment("XDG_CONFIG_HOME");
    return !config.empty() && config[0] == '/' ? config : Environment("HOME") + "/.config";
}

// Drops the lines that make this program the default for its own types
// (what `xdg-mime default` wrote). The list holds the user's other choices
// as well: it is replaced whole in one rename, so a crash or a full disk
// leaves it as it was, never emptied. A failure is told on `out`.
enum class ListChange { None, Removed, Failed };
// A missing or unreadable list means there is nothing to remove. A line is ours only if its key is
// one of DesktopMimeTypes and its whole value, once trailing semicolons are dropped, is the
// desktop entry. So "application/x-brevanolith-log=brevanolith.desktop;" goes, but
// "application/x-brevanolith-log=brevanolith.desktop;other.desktop;" is kept whole.
ListChange RemoveDefaultApplications(const std::string& file, std::FILE* out) {
    std::ifstream in(file);
    if (!in) {
        return ListChange::None;
    }
    std::ostringstream kept;
    bool changed = false;
    std::string line;
    // Every kept line is written back with '\n', so section headers and comments pass through
    // unchanged.
    while (std::getline(in, line)) {
        bool ours = false;
        for (const char* type : DesktopMimeTypes()) {
            const std::string key = std::string(type) + "=";
            if (line.starts_with(key)) {
                std::string_view value = std::string_view(line).substr(key.size());
                while (value.ends_with(';')) {
                    value.remove_suffix(1);
                }
                ours = value == kDesktopEntryName;
            }
        }
        if (ours) {
            changed = true;
        } else {
            kept << line << '\n';
        }
    }
    in.close();
    // With no line of ours, the file is left as it was and is not rewritten.
    if (!changed) {
        return ListChange::None;
    }
    if (const platform::ErrorCode code = ReplaceWholeFile(platform::FromHostPath(file), kept.str());
        code != 0) {
        std::fprintf(out, "brevanolith: %s could not be changed: %s\n", file.c_str(),
                     platform::TextToUtf8(platform::SystemErrorText(code)).c_str());
        return ListChange::Failed;
    }
    return ListChange::Removed;
}

void Refresh(const std::vector<std::string>& argv) {
    // Tools missing on a minimal desktop only leave a stale cache.
    platform::ProgramOutcome outcome;
    (void)platform::RunProgram(argv, {}, outcome);
}

} // namespace

// Same rule as ConfigHome: only an absolute $XDG_DATA_HOME counts.
std::string DesktopDataHome() {
    const std::string data = Environment("XDG_DATA_HOME");
    return !data.empty() && data[0] == '/' ? data : Environment("HOME") + "/.local/share";
}

// Built once on first call; three icon paths are written from the same resource.
const std::vector<bvDesktopFile>& DesktopFiles() {
    static const std::vector<bvDesktopFile> files = {
        {"applications/brevanolith.desktop", "brevanolith.desktop"},
        {"mime/packages/brevanolith.xml", "brevanolith-mime.xml"},
        {"icons/hicolor/scalable/apps/brevanolith.svg", "brevanolith.svg"},
        {"icons/hicolor/scalable/mimetypes/application-x-brevanolith-profile.svg",
         "brevanolith.svg"},
        {"icons/hicolor/scalable/mimetypes/application-x-brevanolith-log.svg", "brevanolith.svg"},
        {"icons/hicolor/scalable/mimetypes/application-x-brevanolith-registry.svg",
         "brevanolith.svg"},
    };
    return files;
}

const std::vector<const char*>& DesktopMimeTypes() {
    static const std::vector<const char*> types = {"application/x-brevanolith-profile",
                                                   "application/x-brevanolith-log",
                                                   "application/x-brevanolith-registry"};
    return types;
}

int UnregisterDesktop(std::FILE* out) {
    const std::string data = DesktopDataHome();
    std::vector<std::string> removed;
    bool failed = false;
    for (const bvDesktopFile& file : DesktopFiles()) {
        const std::string path = data + "/" + file.path;
        std::error_code error;
        // remove returns false without an error when the path does not exist, so files already
        // gone are neither listed nor counted as failures.
        if (std::filesystem::remove(path, error)) {
            removed.push_back(path);
        } else if (error) {
            std::fprintf(out, "brevanolith: %s could not be removed: %s\n", path.c_str(),
                         error.message().c_str());
            failed = true;
        }
    }
    // Both places a default may have been written are cleaned, each on its own, so a failure on
    // one still lets the other be tried.
    for (const std::string& list :
         {ConfigHome() + "/mimeapps.list", data + "/applications/mimeapps.list"}) {
        const ListChange change = RemoveDefaultApplications(list, out);
        if (change == ListChange::Removed) {
            removed.push_back(list + " (the program as default application)");
        }
        failed = failed || change == ListChange::Failed;
    }
    // The "not registered" note is printed only when no failure was reported, so a file that
    // exists but could not be removed is not also called absent.
    if (removed.empty()) {
        if (!failed) {
            std::fprintf(out, "Brevanolith is not registered with the desktop of this user.\n");
        }
        return failed ? 1 : 0;
    }
    // The caches are rebuilt only when something was actually removed.
    Refresh({"update-mime-database", data + "/mime"});
    Refresh({"update-desktop-database", data + "/applications"});
    std::fprintf(out, "Removed Brevanolith's registration with the desktop of this user:\n");
    for (const std::string& path : removed) {
        std::fprintf(out, "  %s\n", path.c_str());
    }
    return failed ? 1 : 0;
}
