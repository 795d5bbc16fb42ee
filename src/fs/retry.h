// An operation done again while it fails and the question about its failure
// is answered with Retry: the loop every step that may ask writes, from the
// trees' network listings to the steps of a run.
#pragma once

#include "platform/errors.h"

#include <cstdint>

// The answer Retry, as every question of the program gives it back (the log
// keeps its answers with the same numbers, log/log_values.h).
inline constexpr std::uint32_t kRetryAnswer = 16;

// Runs work() until it succeeds or ask(code), the question about its failure,
// is answered with anything but Retry. ask may answer 0 without asking, for a
// failure that ends the tries at once. Returns the code of the last try (0
// once one succeeded); answer, where given, gets the last answer (0 when
// nothing was asked), for the callers that tell Cancel or Ignore apart.
template <typename Work, typename Ask>
platform::ErrorCode RetryWhileAsked(Work&& work, Ask&& ask, std::uint32_t* answer = nullptr) {
    for (;;) {
        const platform::ErrorCode code = work();
        const auto answered = code == 0 ? 0u : static_cast<std::uint32_t>(ask(code));
        if (answer != nullptr) {
            *answer = answered;
        }
        if (answered != kRetryAnswer) {
            return code;
        }
    }
}
