/*
 * Accumulates milliseconds over nested Start and Stop calls: only the outermost Start reads the
 * tick source, and only the Stop that closes that nesting, or StopAll, adds the running interval
 * to the total, while Elapsed also counts an interval still running.
 */
#include "engine/elapsed_timer.h"

#include "platform/clock.h"

#include <atomic>

namespace {

std::atomic<bvxElapsedTimer::TickSource> tickSource{&platform::TickCount};

} // namespace

void bvxElapsedTimer::SetTickSource(TickSource source) {
    // A null source falls back to the platform tick count, so the call in RunningInterval always
    // has a target.
    tickSource = source != nullptr ? source : &platform::TickCount;
}

std::uint32_t bvxElapsedTimer::RunningInterval() const {
    if (startTick_ == 0) {
        return 0;
    }
    const std::uint32_t now = tickSource.load()();
    // Counts across a wrap of the 32-bit tick, up to its maximum and then on from zero.
    return now >= startTick_ ? now - startTick_ : 0xFFFFFFFFu - startTick_ + now;
}

void bvxElapsedTimer::Start() {
    if (nesting_++ == 0) {
        startTick_ = tickSource.load()();
    }
}

void bvxElapsedTimer::Stop() {
    // Surplus Stop calls are ignored instead of underflowing nesting_.
    if (nesting_ == 0) {
        return;
    }
    if (--nesting_ == 0) {
        accumulated_ += RunningInterval();
        startTick_ = 0;
    }
}

void bvxElapsedTimer::StopAll() {
    if (nesting_ != 0) {
        accumulated_ += RunningInterval();
    }
    startTick_ = 0;
    nesting_ = 0;
}

std::uint32_t bvxElapsedTimer::Elapsed() const {
    return accumulated_ + RunningInterval();
}

void bvxElapsedTimer::Reset() {
    accumulated_ = 0;
    startTick_ = 0;
    nesting_ = 0;
}
