// Runs the brevanolith executable as a user would, for end-to-end tests.
//
// The child gets its own settings folder (BREVANOLITH_HOME), no display, and
// standard input from /dev/null; its output goes to files, read back after
// it ended.
#pragma once

#include "support/scratch_folder.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace e2e {

struct ProcessResult {
    int status = -1; // the exit status, -1 when it did not exit normally
    int signal = 0;  // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
};

// How the child is started, beyond its arguments.
struct Launch {
    std::string workingFolder; // empty: the test's own
    // Root passes every permission check; with this the child meets an
    // unreadable file or folder as any other user would.
    bool withoutFileAccessOverride = false;
    // The far end of a pseudo-terminal for standard input, output and error
    // (empty: /dev/null and files), for a run someone answers.
    std::string terminal;
    // A session of the child's own, whose controlling terminal the terminal
    // becomes: closing it hangs the child up as closing a terminal window does.
    bool ownSession = false;
    // The program as installed elsewhere (empty: the one just built).
    std::string program{};
};

class Process {
public:
    // Starts brevanolith with the arguments; home is BREVANOLITH_HOME.
    Process(const std::vector<std::string>& arguments, const std::string& home,
            const std::string& scratch, const Launch& launch = {}) {
        outPath_ = scratch + "/stdout.txt";
        errPath_ = scratch + "/stderr.txt";
        std::vector<std::string> argv;
        if (launch.withoutFileAccessOverride && ::geteuid() == 0) {
            argv = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
        }
        argv.push_back(launch.program.empty() ? BREVANOLITH_EXECUTABLE : launch.program);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            if (entry.starts_with("BREVANOLITH_HOME=") || entry.starts_with("DISPLAY=") ||
                entry.starts_with("WAYLAND_DISPLAY=")) {
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("BREVANOLITH_HOME=" + home);
        std::vector<char*> argvPointers;
        for (std::string& argument : argv) {
            argvPointers.push_back(argument.data());
        }
        argvPointers.push_back(nullptr);
        std::vector<char*> envPointers;
        for (std::string& entry : env) {
            envPointers.push_back(entry.data());
        }
        envPointers.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (launch.terminal.empty()) {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, launch.terminal.c_str(), O_RDWR, 0);
            posix_spawn_file_actions_adddup2(&actions, 0, 1);
            posix_spawn_file_actions_adddup2(&actions, 0, 2);
        }
        if (!launch.workingFolder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, launch.workingFolder.c_str());
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (launch.ownSession) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        }
        if (::posix_spawn(&pid_, argvPointers[0], &actions, &attributes, argvPointers.data(),
                          envPointers.data()) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) { ::kill(pid_, signal); }
    // Whether the process has ended by now.
    bool Ended() {
        if (!ended_ && pid_ > 0 && ::waitpid(pid_, &waitStatus_, WNOHANG) == pid_) {
            ended_ = true;
        }
        return ended_;
    }

    // Waits for the end, at most the timeout (then the process is killed).
    ProcessResult Wait(std::chrono::seconds timeout = std::chrono::seconds(120)) {
        ProcessResult result;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0 && !Ended()) {
            if (std::chrono::steady_clock::now() > deadline) {
                result.timedOut = true;
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &waitStatus_, 0);
                ended_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended_ && WIFEXITED(waitStatus_)) {
            result.status = WEXITSTATUS(waitStatus_);
        }
        if (ended_ && WIFSIGNALED(waitStatus_)) {
            result.signal = WTERMSIG(waitStatus_);
        }
        result.out = testsupport::ReadHostFile(outPath_);
        result.err = testsupport::ReadHostFile(errPath_);
        return result;
    }

    // What the process has written to its standard output so far.
    std::string OutputSoFar() const { return testsupport::ReadHostFile(outPath_); }

private:
    pid_t pid_ = -1;
    int waitStatus_ = 0;
    bool ended_ = false;
    std::string outPath_;
    std::string errPath_;
};

// Runs brevanolith to its end.
inline ProcessResult Run(const std::vector<std::string>& arguments, const std::string& home,
                         const std::string& scratch, const Launch& launch = {}) {
    Process process(arguments, home, scratch, launch);
    EXPECT_TRUE(process.Started());
    return process.Wait();
}

// What a run printed on its terminal, with the answers typed in it.
struct Step {
    std::string prompt;  // typed after the next appearance of this text
    std::string typed;   // a line, without its end
    bool secret = false; // typed only once the terminal stopped echoing
};

class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            farEnd_ = ::ptsname(master_);
            // Held open here, so that the terminal never hangs up between
            // runs and its mode can be read.
            farEndHeld_ = ::open(farEnd_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
    }
    ~Terminal() {
        for (int fd : {farEndHeld_, master_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& FarEnd() const { return farEnd_; }

    // Reads what the process writes until it ends, typing each step's line
    // after its prompt; a process still running at the timeout is killed.
    std::string Converse(Process& process, const std::vector<Step>& steps,
                         std::chrono::seconds timeout, bool& timedOut) {
        std::string transcript;
        std::size_t next = 0;
        std::size_t searchFrom = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        timedOut = false;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    transcript.append(buffer, static_cast<std::size_t>(n));
                }
            } else if (process.Ended()) {
                break;
            }
            if (next < steps.size()) {
                const std::size_t found = transcript.find(steps[next].prompt, searchFrom);
                if (found != std::string::npos && (!steps[next].secret || !Echoing())) {
                    const std::string line = steps[next].typed + "\n";
                    EXPECT_EQ(::write(master_, line.data(), line.size()),
                              static_cast<ssize_t>(line.size()));
                    searchFrom = found + steps[next].prompt.size();
                    ++next;
                }
            }
            if (std::chrono::steady_clock::now() > deadline) {
                timedOut = true;
                break;
            }
        }
        EXPECT_EQ(next, steps.size()) << "not asked for everything:\n" << transcript;
        return transcript;
    }

private:
    bool Echoing() const {
        termios mode{};
        return ::tcgetattr(farEndHeld_, &mode) != 0 || (mode.c_lflag & ECHO) != 0;
    }

    int master_ = -1;
    int farEndHeld_ = -1;
    std::string farEnd_;
};

} // namespace e2e
