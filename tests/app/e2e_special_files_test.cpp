// Named pipes, sockets and device nodes among the sources: none is ever
// opened for reading (a pipe's open would wait for a writer forever). A pipe
// is made again as a pipe, a device node where the process may make one,
// and a socket is skipped with a warning.
#include "app/e2e_support.h"
#include "platform/text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace {

namespace fs = std::filesystem;

bool IsType(const std::string& path, mode_t type) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

} // namespace

TEST(SpecialFiles, ArePassedOnOrSkippedWithoutWaiting) {
    testsupport::ScratchFolder scratch;
    const std::string source = scratch.Host("data");
    fs::create_directories(source);
    std::ofstream(source + "/plain.txt") << "plain";
    ASSERT_EQ(::mkfifo((source + "/pipe").c_str(), 0640), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = source + "/socket";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A device node where this process may make one (a copy of /dev/null).
    const bool withDevice =
        ::mknod((source + "/null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;

    const std::string backup = scratch.Host("backup");
    const std::vector<std::string> arguments = {
        "-s:" + platform::TextToUtf8(platform::FromHostPath(source)) + "\\*.*", "-d:" + backup,
        "-run:min", "-ops:v", "-logname:" + scratch.Host("run.bul")};
    const std::string home = scratch.Host("home");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "first run" : "second run");
        e2e::Process process(arguments, home, scratch.Host());
        const e2e::ProcessResult result = process.Wait(std::chrono::seconds(30));
        ASSERT_FALSE(result.timedOut) << "the run waited on a special file";
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("Skipped Files: 1 for"), std::string::npos) << result.out;
        if (run == 2) {
            // Nothing changed: the pipe (and the device) match their copies.
            EXPECT_NE(result.out.find("Total files actually copied: 0 for"), std::string::npos)
                << result.out;
        }
    }
    EXPECT_EQ(testsupport::ReadHostFile(backup + "/data/plain.txt"), "plain");
    EXPECT_TRUE(IsType(backup + "/data/pipe", S_IFIFO));
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup + "/data/socket")));
    if (withDevice) {
        EXPECT_TRUE(IsType(backup + "/data/null", S_IFCHR));
    }
    const e2e::ProcessResult log =
        e2e::Run({"--print-log", scratch.Host("run.bul")}, home, scratch.Host());
    EXPECT_NE(log.out.find("socket"), std::string::npos) << log.out;
    ::close(listener);
}
