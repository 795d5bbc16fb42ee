/*
 * Converts between 100-nanosecond FileTime ticks, Unix seconds, broken-down SystemTime records and
 * local time. Ticks become Unix time by subtracting kUnixEpochTicks. Dates come from day-count
 * algorithms that work in 400-year eras of 146097 days and treat March as the first month.
 * FloorDiv keeps times before 1970 rounding toward earlier instants. The local conversions take
 * the UTC offset from localtime_r and apply it with overflow checks.
 */
#include "platform/clock.h"

#include <time.h>

namespace platform {

namespace {

// A tick is 100 ns, so a millisecond holds 10000 ticks.
constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counting the year from March moves the leap day to the year's end, so January and February
    // belong to the previous year.
    y -= m <= 2;
    // Floors toward negative so that years before 0 fall into the earlier 400-year era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Gives the day of the March-based year. (153*k+2)/5 is the number of days before month k,
    // e.g. May is k=2, giving 61, which is 31 for March plus 30 for April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset shifts the count to 1970-01-01. Tracing 1970-01-01 gives era 4, doe 135080, and
    // 584388+135080-719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. z counts days from 1970-01-01 and may be negative.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days counted so far before dividing by 365. The leap day at doe 1460
    // still gives yoe 3, since 1459/365 = 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // March-based months 10 and 11 are January and February.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Rounds toward negative infinity. FloorDiv(-1, 10000000) is -1, where plain division gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

} // namespace

FileTime FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    // nanoseconds/100 truncates toward zero. Neither the sum nor the product is range-checked.
    return kUnixEpochTicks + seconds * kTicksPerSecond + nanoseconds / 100;
}

void FileTimeToUnix(FileTime time, std::int64_t& seconds, std::int64_t& nanoseconds) {
    const std::int64_t ticks = time - kUnixEpochTicks;
    seconds = FloorDiv(ticks, kTicksPerSecond);
    // Because of the floor, nanoseconds always lies in 0..999999900. For example, ticks -1 gives
    // seconds -1 and nanoseconds 999999900.
    nanoseconds = (ticks - seconds * kTicksPerSecond) * 100;
}

FileTime CurrentFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

std::uint64_t TickCount64() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

std::uint32_t TickCount() {
    // Keeps the low 32 bits, so the count wraps about every 49.7 days.
    return static_cast<std::uint32_t>(TickCount64());
}

bool FileTimeToSystemTime(FileTime time, SystemTime& out) {
    // Negative values, which are before 1601, have no SystemTime.
    if (time < 0) {
        return false;
    }
    const std::int64_t unixTicks = time - kUnixEpochTicks;
    const std::int64_t totalSeconds = FloorDiv(unixTicks, kTicksPerSecond);
    const std::int64_t days = FloorDiv(totalSeconds, kSecondsPerDay);
    const std::int64_t secondOfDay = totalSeconds - days * kSecondsPerDay;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    // The year cap matches the SystemTime range that SystemTimeToFileTime also enforces.
    if (year > 30827) {
        return false;
    }
    out.year = static_cast<int>(year);
    out.month = static_cast<int>(month);
    out.day = static_cast<int>(day);
    // days % 7 is negative before 1970, and adding 11 keeps the operand positive. Day 0 gives 4
    // (Thursday); day -1 gives 3 (Wednesday).
    out.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    out.hour = static_cast<int>(secondOfDay / 3600);
    out.minute = static_cast<int>((secondOfDay / 60) % 60);
    out.second = static_cast<int>(secondOfDay % 60);
    // Ticks below a millisecond are dropped.
    out.milliseconds =
        static_cast<int>((unixTicks - totalSeconds * kTicksPerSecond) / kTicksPerMillisecond);
    return true;
}

bool SystemTimeToFileTime(const SystemTime& in, FileTime& out) {
    // Day is first checked only against 31; the month-specific limit follows below.
    if (in.year < 1601 || in.year > 30827 || in.month < 1 || in.month > 12 || in.day < 1 ||
        in.day > 31 || in.hour < 0 || in.hour > 23 || in.minute < 0 || in.minute > 59 ||
        in.second < 0 || in.second > 59 || in.milliseconds < 0 || in.milliseconds > 999) {
        return false;
    }
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian rule makes 1900 a common year and 2000 a leap year.
    const bool leap = (in.year % 4 == 0 && in.year % 100 != 0) || in.year % 400 == 0;
    const int monthDays = kDaysInMonth[in.month - 1] + (in.month == 2 && leap ? 1 : 0);
    // Rejects dates such as February 29 in a common year or April 31.
    if (in.day > monthDays) {
        return false;
    }
    const std::int64_t days =
        DaysFromCivil(in.year, static_cast<unsigned>(in.month), static_cast<unsigned>(in.day));
    const std::int64_t seconds =
        days * kSecondsPerDay + in.hour * 3600 + in.minute * 60 + in.second;
    out = kUnixEpochTicks + seconds * kTicksPerSecond + in.milliseconds * kTicksPerMillisecond;
    return true;
}

bool FileTimeToLocalFileTime(FileTime utc, FileTime& local) {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    FileTimeToUnix(utc, seconds, nanoseconds);
    // tm_gmtoff is the offset east of UTC in seconds at this instant. For example, 3600 adds
    // 36000000000 ticks. Sub-second ticks of utc are kept because the offset is added to utc
    // itself.
    const time_t t = static_cast<time_t>(seconds);
    tm broken{};
    if (localtime_r(&t, &broken) == nullptr) {
        return false;
    }
    // A time at the end of the range has no local time past it.
    return !__builtin_add_overflow(
        utc, static_cast<std::int64_t>(broken.tm_gmtoff) * kTicksPerSecond, &local);
}

bool LocalFileTimeToFileTime(FileTime local, FileTime& utc) {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    FileTimeToUnix(local, seconds, nanoseconds);
    // The offset that applies at the local time, found from the UTC guess.
    const time_t guess = static_cast<time_t>(seconds);
    tm broken{};
    if (localtime_r(&guess, &broken) == nullptr) {
        return false;
    }
    // The first offset comes from reading the local value as if it were UTC. The offset is then
    // read again at the corrected instant, and that second reading is the one applied, which
    // matters when the two straddle a daylight-saving change.
    const time_t corrected = static_cast<time_t>(seconds - broken.tm_gmtoff);
    if (localtime_r(&corrected, &broken) == nullptr) {
        return false;
    }
    return !__builtin_sub_overflow(
        local, static_cast<std::int64_t>(broken.tm_gmtoff) * kTicksPerSecond, &utc);
}

// If either conversion fails, out keeps its defaults, 1601-01-01 00:00:00.
SystemTime LocalNow() {
    FileTime local = 0;
    SystemTime out;
    if (FileTimeToLocalFileTime(CurrentFileTime(), local)) {
        FileTimeToSystemTime(local, out);
    }
    return out;
}

} // namespace platform
