// Text for counts, sizes, dates and durations.
//
// Every function returns a pointer into a ring of 128 result buffers of 64
// characters, handed out in turn under one process-wide lock: a result stays
// valid until 127 further formatting calls, so callers copy what they keep.
// Numbers follow the user's locale (grouping, separators), read once.
#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <string>
#include <string_view>

// A number format as the locale gives it.
struct bvNumberFormat {
    int fractionDigits = 2;
    bool leadingZero = true;
    // Windows form: 3 groups by threes, 32 groups by three then by twos, 0 none.
    int grouping = 3;
    std::u16string decimalSeparator = u".";
    std::u16string thousandsSeparator = u",";
    int negativeOrder = 1; // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

// The locale's format, with the given number of fraction digits.
bvNumberFormat LocaleNumberFormat(int fractionDigits);
// Applies a number format to plain number text such as "-1234.567".
std::u16string ApplyNumberFormat(std::u16string_view number, const bvNumberFormat& format);

const char16_t* FormatInteger(std::int64_t value);
const char16_t* FormatUnsigned(std::uint64_t value);
const char16_t* FormatIntegerPlain(std::int64_t value);
// fractionDigits with bit 0x8000 set: the locale's own count.
inline constexpr int kLocaleFractionDigits = 0x8000;
const char16_t* FormatReal(double value, int fractionDigits);
const char16_t* FormatSize(std::int64_t bytes);
const char16_t* FormatClock(std::int64_t seconds);
const char16_t* FormatDuration(std::int64_t seconds);
const char16_t* FormatDate(platform::FileTime time);
const char16_t* FormatDate(const platform::SystemTime& time);
const char16_t* FormatTime(platform::FileTime time);
const char16_t* FormatDateTime(platform::FileTime time);
const char16_t* FormatLocalDateTime(platform::FileTime utc);
const char16_t* FormatDisplayDateTime(platform::FileTime utc);
const char16_t* FormatLongDateTime(platform::FileTime time);
const char16_t* FormatStamp(platform::FileTime time);
const char16_t* FormatCode(std::uint32_t code);

// The program-wide switch for showing times in UTC: on exactly when the
// preference "LocalFileTime" is off.
void SetShowTimesInUtc(bool utc);
bool ShowTimesInUtc();
