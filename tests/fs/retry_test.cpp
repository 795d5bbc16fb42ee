/*
 * Drives RetryWhileAsked with scripted failures and answers. The first lambda returns the next
 * try's error code, and the second records which failure it was asked about before returning the
 * next answer. Each case checks the final code and answer, that every scripted try and question
 * was used exactly once, and that each question concerned the failure just before it.
 */
#include "fs/retry.h"
#include "log/log_values.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(RetryWhileAsked, TriesAgainOnlyWhileTheAnswerIsRetry) {
    struct Case {
        const char* name;
        std::vector<platform::ErrorCode> tries; // what each try fails with
        std::vector<std::uint32_t> answers;     // to each question, in turn
        platform::ErrorCode code;
        std::uint32_t answer;
    };
    // An answer of 0 ends the retrying just as Skip does, and the returned code is always the last
    // try's failure.
    const Case cases[] = {
        {"success asks nothing", {0}, {}, 0, 0},
        {"retry until success", {5, 32, 0}, {kAnswerRetry, kAnswerRetry}, 0, 0},
        {"skip ends", {5}, {kAnswerSkip}, 5, kAnswerSkip},
        {"the last failure is told",
         {5, 32},
         {kAnswerRetry, kAnswerCancelCopy},
         32,
         kAnswerCancelCopy},
        {"no question ends at once", {5}, {0}, 5, 0},
    };
    for (const Case& c : cases) {
        std::size_t tried = 0;
        std::size_t asked = 0;
        std::vector<platform::ErrorCode> askedAbout;
        // The sentinel shows that the answer is overwritten with 0 even when nothing is asked.
        std::uint32_t answer = 12345;
        const platform::ErrorCode code = RetryWhileAsked([&] { return c.tries[tried++]; },
                                                         [&](platform::ErrorCode failed) {
                                                             askedAbout.push_back(failed);
                                                             return c.answers[asked++];
                                                         },
                                                         &answer);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(tried, c.tries.size()) << c.name;
        EXPECT_EQ(asked, c.answers.size()) << c.name;
        for (std::size_t i = 0; i < askedAbout.size(); ++i) {
            EXPECT_EQ(askedAbout[i], c.tries[i]) << c.name;
        }
    }
}

} // namespace
