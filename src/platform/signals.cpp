#include "platform/signals.h"

#include "platform/text.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

// The self-pipe: the handler may only do async-signal-safe things, so it
// counts and writes one byte; the waiting side sees the pipe become readable.
std::atomic<std::uint32_t> gInterruptCount{0};
std::atomic<int> gPipeRead{-1};
std::atomic<int> gPipeWrite{-1};
std::atomic<bool> gCatcherAlive{false};
struct sigaction gOldInterrupt;
struct sigaction gOldTerminate;

void OnInterrupt(int) {
    const int savedErrno = errno;
    gInterruptCount.fetch_add(1, std::memory_order_relaxed);
    const int fd = gPipeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already wakes the reader; losing this byte is harmless.
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void DrainPipe() {
    const int fd = gPipeRead.load();
    if (fd < 0) {
        return;
    }
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

constexpr int kPollSliceMilliseconds = 200;

} // namespace

InterruptCatcher::InterruptCatcher() {
    if (gCatcherAlive.exchange(true)) {
        status_ = kErrorInvalidParameter;
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        status_ = TranslateErrno(errno);
        gCatcherAlive = false;
        return;
    }
    gPipeRead = fds[0];
    gPipeWrite = fds[1];
    struct sigaction action = {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarting keeps the worker thread's file calls from failing with EINTR
    // when the signal happens to land on it.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &gOldInterrupt);
    ::sigaction(SIGTERM, &action, &gOldTerminate);
}

InterruptCatcher::~InterruptCatcher() {
    if (status_ != 0) {
        return;
    }
    ::sigaction(SIGINT, &gOldInterrupt, nullptr);
    ::sigaction(SIGTERM, &gOldTerminate, nullptr);
    const int readEnd = gPipeRead.exchange(-1);
    const int writeEnd = gPipeWrite.exchange(-1);
    ::close(writeEnd);
    ::close(readEnd);
    gCatcherAlive = false;
}

std::uint32_t InterruptCount() {
    return gInterruptCount.load();
}

bool WaitForInterrupt(std::uint32_t seen, std::uint32_t milliseconds) {
    if (InterruptCount() != seen) {
        return true;
    }
    struct pollfd fd = {gPipeRead.load(), POLLIN, 0};
    const int count = fd.fd >= 0 ? 1 : 0;
    if (::poll(count ? &fd : nullptr, count, static_cast<int>(milliseconds)) > 0) {
        DrainPipe();
    }
    return InterruptCount() != seen;
}

TerminalLineResult ReadTerminalLine(std::u16string& line, const std::function<bool()>& shouldStop) {
    line.clear();
    const std::uint32_t seen = InterruptCount();
    std::string bytes;
    for (;;) {
        if (InterruptCount() != seen || (shouldStop && shouldStop())) {
            return TerminalLineResult::Interrupted;
        }
        struct pollfd fds[2] = {{0, POLLIN, 0}, {gPipeRead.load(), POLLIN, 0}};
        const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, kPollSliceMilliseconds);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return TerminalLineResult::Failed;
        }
        if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) {
            DrainPipe();
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        // One byte at a time, so nothing after the line end is taken from
        // whoever reads standard input next.
        char byte = 0;
        const ssize_t got = ::read(0, &byte, 1);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return TerminalLineResult::Failed;
        }
        if (got == 0) {
            if (bytes.empty()) {
                return TerminalLineResult::EndOfInput;
            }
            break;
        }
        if (byte == '\n') {
            break;
        }
        bytes.push_back(byte);
    }
    if (!bytes.empty() && bytes.back() == '\r') {
        bytes.pop_back();
    }
    line = HostToText(bytes);
    return TerminalLineResult::Line;
}

int TerminalColumns() {
    if (::isatty(1) != 1) {
        return 0;
    }
    struct winsize size = {};
    if (::ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return 80;
    }
    return size.ws_col;
}

bool StderrIsTerminal() {
    return ::isatty(2) == 1;
}

} // namespace platform
