/*
 * Runs another program through posix_spawnp with three pipes as its standard input, output and
 * error. It feeds the input and gathers both outputs from one poll loop, so neither side blocks on
 * a full pipe. The parent closes the child's pipe ends after spawning, so end of file on each
 * output marks the child's close. SIGPIPE is ignored while writing and restored afterwards. The
 * child is then reaped and its exit code or signal is recorded.
 */
#include "platform/process_run.h"

#include "platform/unique_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

struct Pipe {
    UniqueDescriptor read;
    UniqueDescriptor write;
    bool Open() { return OpenPipe(read, write); }
};

} // namespace

ErrorCode RunProgram(const std::vector<std::string>& argv, std::string_view input,
                     ProgramOutcome& outcome) {
    outcome = {};
    if (argv.empty()) {
        return kErrorInvalidParameter;
    }
    Pipe in, out, err;
    if (!in.Open() || !out.Open() || !err.Open()) {
        return kErrorTooManyOpenFiles;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    std::vector<char*> pointers;
    // posix_spawnp takes non-const argument pointers, so a copy is made to point into.
    std::vector<std::string> copy = argv;
    for (std::string& argument : copy) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        ::posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        // posix_spawnp returns the error number rather than setting errno. A missing program maps
        // to file not found.
        return failed == ENOENT ? kErrorFileNotFound : TranslateErrno(failed);
    }
    // The parent's copies of the child's ends are closed here; while the parent held a write end,
    // reading would never see end of file.
    in.read.reset();
    out.write.reset();
    err.write.reset();

    // Input and output go at once, so a program that answers while it reads
    // never waits on a full pipe.
    std::size_t written = 0;
    // With nothing to feed, the child sees end of file on its input right away.
    if (input.empty()) {
        in.write.reset();
    }
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    while (out.read.valid() || err.read.valid()) {
        pollfd fds[3];
        nfds_t count = 0;
        for (const int fd : {out.read.get(), err.read.get()}) {
            if (fd >= 0) {
                fds[count++] = {fd, POLLIN, 0};
            }
        }
        if (in.write.valid()) {
            fds[count++] = {in.write.get(), POLLOUT, 0};
        }
        // Waits with no time limit. Any poll error other than an interrupting signal ends the loop
        // with what was gathered so far.
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == in.write.get()) {
                const ssize_t n =
                    ::write(in.write.get(), input.data() + written, input.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                // A write error, such as the child having closed its input, stops the feeding just
                // as finishing does.
                if (n < 0 || written == input.size()) {
                    in.write.reset();
                }
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            const bool fromOut = fds[i].fd == out.read.get();
            std::string& target = fromOut ? outcome.out : outcome.err;
            // A read of zero bytes is end of file and closes that pipe, which drops it from the
            // next poll.
            if (n > 0) {
                target.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (fromOut ? out.read : err.read).reset();
            }
        }
    }
    in.write.reset();
    ::sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by signal 15 reports 143.
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return kErrorSuccess;
}

} // namespace platform
