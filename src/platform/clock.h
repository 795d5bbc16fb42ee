// Time as the program sees it: file times are 100-nanosecond ticks since
// 1601-01-01 UTC, like Windows FILETIME values; broken-down times are
// SYSTEMTIME-like records.
#pragma once

#include <cstdint>

namespace platform {

using FileTime = std::int64_t;

// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr FileTime kUnixEpochTicks = 116444736000000000LL;
inline constexpr FileTime kTicksPerSecond = 10000000LL;

struct SystemTime {
    int year = 1601;   // 1601..30827
    int month = 1;     // 1..12
    int dayOfWeek = 0; // 0 Sunday .. 6 Saturday
    int day = 1;       // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

FileTime FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
// Splits into seconds and nanoseconds since 1970 (floor division).
void FileTimeToUnix(FileTime time, std::int64_t& seconds, std::int64_t& nanoseconds);

// The current time in UTC.
FileTime CurrentFileTime();
// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
std::uint32_t TickCount();
// A monotonic 64-bit millisecond count.
std::uint64_t TickCount64();

// Conversions; false when the value is out of range.
bool FileTimeToSystemTime(FileTime time, SystemTime& out);
bool SystemTimeToFileTime(const SystemTime& in, FileTime& out);
// UTC <-> local time by the host's time zone rules (TZ).
bool FileTimeToLocalFileTime(FileTime utc, FileTime& local);
bool LocalFileTimeToFileTime(FileTime local, FileTime& utc);
SystemTime LocalNow();

} // namespace platform
