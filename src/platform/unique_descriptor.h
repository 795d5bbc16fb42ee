// One open file descriptor and the duty to close it.
//
// Every descriptor the platform layer keeps past the line that opened it is
// held in one of these, so that each way out of a function closes it exactly
// once and a moved handle is closed only by its new owner. The header names
// no system call, so the types that hold one may be seen by every layer.
#pragma once

#include <utility>

namespace platform {

class UniqueDescriptor {
public:
    UniqueDescriptor() = default;
    // Takes over fd; a negative one (a failed open) holds nothing.
    explicit UniqueDescriptor(int fd) : fd_(fd < 0 ? -1 : fd) {}
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : fd_(other.release()) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives the descriptor up to the caller, who closes it from now on.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and takes over fd.
    void reset(int fd = -1);
    // Closes the descriptor now, for callers that mind whether the close
    // succeeded (a write may fail only there): 0, or the errno of the close.
    int close();

private:
    int fd_ = -1;
};

// A pipe, both ends closed on exec. false with errno when none is made.
bool OpenPipe(UniqueDescriptor& readEnd, UniqueDescriptor& writeEnd, int flags = 0);

} // namespace platform
