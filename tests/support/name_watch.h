// Watches one name in a folder and tells whether it ever stood empty: a file
// saved by one rename over the old one is replaced in place (the name is
// moved to), while a file removed first, or moved away first, leaves the
// name holding nothing for a moment, whatever the timing. The kernel reports
// every such step, so the answer depends on no scheduling.
#pragma once

#include <cstring>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

class NameWatch {
public:
    NameWatch(const std::string& folder, std::string name) : name_(std::move(name)) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 &&
            ::inotify_add_watch(fd_, folder.c_str(),
                                IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~NameWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    bool Watching() const { return fd_ >= 0; }

    // Reads what happened since the last call. True when the name was only
    // ever moved to (replaced whole by a rename), at least once.
    bool OnlyReplacedByRenames() {
        Drain();
        return movedTo_ > 0 && vanished_ == 0 && created_ == 0;
    }
    // What happened to the name, for a failure's message.
    std::string Story() const {
        return "moved to " + std::to_string(movedTo_) + ", removed or moved away " +
               std::to_string(vanished_) + ", created " + std::to_string(created_);
    }

private:
    void Drain() {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name) {
                    movedTo_ += (event->mask & IN_MOVED_TO) != 0;
                    vanished_ += (event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
                    created_ += (event->mask & IN_CREATE) != 0;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::string name_;
    int fd_ = -1;
    int movedTo_ = 0;
    int vanished_ = 0;
    int created_ = 0;
};

} // namespace testsupport
