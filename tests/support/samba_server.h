// A real Samba server on 127.0.0.1 for one test (samba-server.sh beside this
// file), and a client configuration that keeps every SMB lookup on the
// loopback address: no test sends a broadcast or a name query out.
#pragma once

#include "support/scratch_folder.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// Points HOME at a folder whose Samba client configuration knows only the
// loopback interface and no NetBIOS; the workgroup is "BVLOCALGROUP". Call
// before the first SMB call of the process.
inline void UseLoopbackSmbClient() {
    static ScratchFolder home;
    std::filesystem::create_directories(home.Host(".smb"));
    std::ofstream(home.Host(".smb/smb.conf")) << "[global]\n"
                                                 "  workgroup = BVLOCALGROUP\n"
                                                 "  disable netbios = yes\n"
                                                 "  name resolve order = host\n"
                                                 "  interfaces = 127.0.0.1/8\n"
                                                 "  bind interfaces only = yes\n";
    ::setenv("HOME", home.Host().c_str(), 1);
}

class SambaServer {
public:
    SambaServer() {
        // One server at a time: tests run in parallel processes.
        lock_ = ::open("/tmp/brevanolith-samba-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
            problem_ = "no lock";
            return;
        }
        if (PortTaken()) {
            problem_ = "port 445 on 127.0.0.1 is in use by another server";
            return;
        }
        if (std::system((Script() + " start " + scratch_.Host() + " >/dev/null").c_str()) != 0) {
            problem_ = "samba did not start (is the samba package installed?)";
            return;
        }
        started_ = true;
    }
    ~SambaServer() {
        if (started_) {
            std::system((Script() + " stop " + scratch_.Host()).c_str());
        }
        if (lock_ >= 0) {
            ::close(lock_);
        }
    }
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    // Empty when the server runs.
    const std::string& Problem() const { return problem_; }
    // The host folder behind a share ("data", "priv", "hidden" for data$).
    std::string ShareFolder(const std::string& folder) const { return scratch_.Host(folder); }

    static constexpr const char* kUser = "bvuser";
    static constexpr const char* kPassword = "Secret1";

private:
    static std::string Script() {
        std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
        // The compiler names this file relative to the build folder, where
        // the program is built.
        if (here.is_relative()) {
            here = std::filesystem::path(BREVANOLITH_EXECUTABLE).parent_path() / here;
        }
        return (here / "samba-server.sh").string();
    }
    static bool PortTaken() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(445);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool taken =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return taken;
    }

    ScratchFolder scratch_;
    int lock_ = -1;
    bool started_ = false;
    std::string problem_;
};

} // namespace testsupport
