// The log's vocabulary: the levels and event types an entry is stored with,
// and the answer bits a question offers and gets back. The log file keeps
// these numbers, so they never change; everything that writes, reads or asks
// through the log uses these names.
#pragma once

#include <cstdint>

// Levels.
inline constexpr int kLevelInformation = 0;
inline constexpr int kLevelWarning = 1;
inline constexpr int kLevelError = 2;
inline constexpr int kLevelDebug = 3;

// Event types.
inline constexpr int kTypeInformation = 0;
inline constexpr int kTypeError = 1;
inline constexpr int kTypeWarning = 2;
inline constexpr int kTypeNew = 3;
inline constexpr int kTypeMatching = 4;
inline constexpr int kTypeUpdated = 5;
inline constexpr int kTypeDeleted = 6;

// Answers: a question offers a set of these bits and gets one back (0 when
// nothing was asked).
inline constexpr std::uint32_t kAnswerOk = 1;
inline constexpr std::uint32_t kAnswerCancel = 2;
inline constexpr std::uint32_t kAnswerSkip = 4;
inline constexpr std::uint32_t kAnswerSkipAndIgnore = 8;
inline constexpr std::uint32_t kAnswerRetry = 16;
inline constexpr std::uint32_t kAnswerYes = 32;
inline constexpr std::uint32_t kAnswerYesToAll = 64;
inline constexpr std::uint32_t kAnswerNo = 128;
inline constexpr std::uint32_t kAnswerNoToAll = 256;
inline constexpr std::uint32_t kAnswerLogin = 512; // no button: asks for credentials
inline constexpr std::uint32_t kAnswerCancelCopy = 1024;
inline constexpr std::uint32_t kAnswerOkAndIgnore = 2048;
inline constexpr std::uint32_t kAnswerOkAndIgnoreAll = 4096;

// The ask override a single operation sets for its own call.
inline constexpr int kOverrideNone = 0;
inline constexpr int kOverrideAlwaysAsk = 1; // warnings and errors
inline constexpr int kOverrideNeverAsk = 2;

// The button sets the run's questions offer.
inline constexpr std::uint32_t kButtonsOkCancelCopy = kAnswerOk | kAnswerCancelCopy; // 1025
inline constexpr std::uint32_t kButtonsOkSkipCancelCopy =
    kAnswerOk | kAnswerSkip | kAnswerCancelCopy; // 1029
inline constexpr std::uint32_t kButtonsSkipCancel =
    kAnswerSkip | kAnswerSkipAndIgnore | kAnswerCancelCopy;                                // 1036
inline constexpr std::uint32_t kButtonsRetryCancelCopy = kAnswerRetry | kAnswerCancelCopy; // 1040
inline constexpr std::uint32_t kButtonsOkRetryCancel =
    kAnswerOk | kAnswerRetry | kAnswerCancelCopy; // 1041
inline constexpr std::uint32_t kButtonsSkipRetryCancelCopy =
    kAnswerSkip | kAnswerSkipAndIgnore | kAnswerRetry | kAnswerCancelCopy; // 1052
inline constexpr std::uint32_t kButtonsYesNoAll =
    kAnswerYes | kAnswerYesToAll | kAnswerNo | kAnswerNoToAll | kAnswerCancelCopy; // 1504
inline constexpr std::uint32_t kButtonsOkRetryCancelIgnore =
    kButtonsOkRetryCancel | kAnswerOkAndIgnore; // 3089
inline constexpr std::uint32_t kButtonsSkipIgnoreAll =
    kAnswerSkipAndIgnore | kAnswerCancelCopy | kAnswerOkAndIgnoreAll; // 5128
inline constexpr std::uint32_t kButtonsOkRetryCancelIgnoreAll =
    kButtonsOkRetryCancel | kAnswerOkAndIgnoreAll; // 5137
inline constexpr std::uint32_t kButtonsOkCancelIgnoreBoth =
    kButtonsOkCancelCopy | kAnswerOkAndIgnore | kAnswerOkAndIgnoreAll; // 7169
inline constexpr std::uint32_t kButtonsPrivilege =
    kAnswerRetry | kAnswerCancelCopy | kAnswerOkAndIgnore | kAnswerOkAndIgnoreAll; // 7184
inline constexpr std::uint32_t kButtonsOkRetryCancelIgnoreBoth =
    kButtonsOkRetryCancel | kAnswerOkAndIgnore | kAnswerOkAndIgnoreAll; // 7185

static_assert(kButtonsOkSkipCancelCopy == 1029 && kButtonsSkipCancel == 1036 &&
              kButtonsOkRetryCancel == 1041 && kButtonsSkipRetryCancelCopy == 1052 &&
              kButtonsYesNoAll == 1504 && kButtonsOkRetryCancelIgnore == 3089 &&
              kButtonsSkipIgnoreAll == 5128 && kButtonsOkRetryCancelIgnoreAll == 5137 &&
              kButtonsOkCancelIgnoreBoth == 7169 && kButtonsPrivilege == 7184 &&
              kButtonsOkRetryCancelIgnoreBoth == 7185);
