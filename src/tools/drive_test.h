// The drive time-stamp test: how finely a volume stores modification times
// (granularity) and how it stores a time between two steps (rounding).
#pragma once

#include "platform/clock.h"
#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class bvGranularityAndRoundingFinder {
public:
    // The first step, in ticks; 1000 when zero or negative.
    explicit bvGranularityAndRoundingFinder(std::int64_t initialStep = 1000);

    // Takes the time just read back; true when the search has finished, else
    // time becomes the next time to write.
    bool Probe(platform::FileTime& time);
    // Valid once Probe has returned true; both 0 when the search failed.
    std::int64_t Granularity() const { return granularity_; }
    std::int64_t Rounding() const { return rounding_; }

private:
    enum State : std::uint32_t { Start = 0, Growing = 1, Halving = 2, Finished = 3 };

    std::uint32_t state_ = Start;
    std::uint32_t probes_ = 0;
    std::int64_t base_ = 0;
    std::int64_t granularity_ = 0;
    std::int64_t rounding_ = 0;
    std::int64_t step_ = 1000;
    std::int64_t offset_ = 0;       // largest offset known to be stored as the base
    std::int64_t laterOffset_ = -1; // smallest offset known to be stored later; -1 none yet
};

// Runs the test on the volume that holds path and builds the report.
// fails: the volume's error, or the scratch file's (3, 5, 19, 112, ...)
platform::ErrorCode TestDrive(std::u16string_view path, std::int64_t& granularity,
                              std::int64_t& rounding, std::u16string& report);

// "brevanolith --drive-test PATH": prints the report; 0 when the test found
// both values, 1 when it failed, 2 for a wrong command line.
int DriveTestCommand(const std::vector<std::string>& arguments);
