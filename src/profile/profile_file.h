// Limits of saving profile files.
#pragma once

// The number of temporary names a save tries beside the profile.
inline constexpr int kTemporaryNameAttempts = 1000;
