// Milliseconds spent in possibly nested intervals, as a run counts its time.
#pragma once

#include <cstdint>

class bvxElapsedTimer {
public:
    bvxElapsedTimer() = default;
    virtual ~bvxElapsedTimer() = default;
    bvxElapsedTimer(const bvxElapsedTimer&) = default;
    bvxElapsedTimer& operator=(const bvxElapsedTimer&) = default;

    void Start();
    void Stop();
    void StopAll();
    std::uint32_t Elapsed() const;
    void Reset();

    // The millisecond tick source; tests replace it to see wrapping.
    using TickSource = std::uint32_t (*)();
    static void SetTickSource(TickSource source);

private:
    std::uint32_t RunningInterval() const;

    std::uint32_t accumulated_ = 0;
    std::uint32_t startTick_ = 0; // 0 while stopped
    std::uint32_t nesting_ = 0;
};
