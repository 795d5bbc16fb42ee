#include "platform/signals.h"

#include "platform/text.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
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
std::atomic<int> gLastSignal{0};
constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gOldActions[std::size(kCaught)];

void OnInterrupt(int signal) {
    const int savedErrno = errno;
    gLastSignal.store(signal, std::memory_order_relaxed);
    gInterruptCount.fetch_add(1, std::memory_order_relaxed);
    const int fd = gPipeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already wakes the reader; losing this byte is harmless.
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// A terminal that hung up is a hang-up, whether or not its signal has come
// yet (it may not come at all to a process whose controlling terminal it is
// not). False where no catcher takes it.
bool NoteHangUp() {
    // A terminal that hung up answers every question about itself with EIO.
    const bool terminal = ::isatty(0) == 1 || errno == EIO;
    if (!gCatcherAlive.load() || !terminal) {
        return false;
    }
    OnInterrupt(SIGHUP);
    return true;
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
    if (!OpenPipe(pipeRead_, pipeWrite_, O_NONBLOCK)) {
        status_ = TranslateErrno(errno);
        gCatcherAlive = false;
        return;
    }
    gPipeRead = pipeRead_.get();
    gPipeWrite = pipeWrite_.get();
    struct sigaction action = {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarting keeps the worker thread's file calls from failing with EINTR
    // when the signal happens to land on it.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kCaught); ++i) {
        ::sigaction(kCaught[i], &action, &gOldActions[i]);
    }
}

InterruptCatcher::~InterruptCatcher() {
    if (status_ != 0) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kCaught); ++i) {
        ::sigaction(kCaught[i], &gOldActions[i], nullptr);
    }
    gPipeRead = -1;
    gPipeWrite = -1;
    pipeWrite_.reset();
    pipeRead_.reset();
    gCatcherAlive = false;
}

std::uint32_t InterruptCount() {
    return gInterruptCount.load();
}

InterruptKind LastInterruptKind() {
    switch (gLastSignal.load()) {
    case SIGINT:
        return InterruptKind::Interrupt;
    case SIGTERM:
        return InterruptKind::Terminate;
    case SIGHUP:
        return InterruptKind::HangUp;
    case SIGQUIT:
        return InterruptKind::Quit;
    default:
        return InterruptKind::None;
    }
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
            if (errno == EIO && NoteHangUp()) {
                return TerminalLineResult::Interrupted;
            }
            return TerminalLineResult::Failed;
        }
        if (got == 0) {
            if ((fds[0].revents & POLLHUP) != 0 && NoteHangUp()) {
                return TerminalLineResult::Interrupted;
            }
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
