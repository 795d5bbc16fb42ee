// Limits of reading and saving profile files.
#pragma once

#include <cstdint>

// The number of temporary names a save tries beside the profile.
inline constexpr int kTemporaryNameAttempts = 1000;

// A profile of a hundred thousand items is a few megabytes; a file far
// larger is no profile, and reading it would only hold the run up.
inline constexpr std::int64_t kMaxProfileBytes = std::int64_t{64} << 20;
