/*
 * Turns numbers, byte sizes, durations and file times into display text, and hands each result out
 * through Store, which copies it into the next slot of a fixed ring of buffers under ringMutex.
 * Number formats come from the user locale's conventions. These are read once into a static and
 * turned into two cached bvNumberFormat values, one with no fraction digits and one with two,
 * which ApplyNumberFormat and Group then apply. Date and time text goes through FormatFileTime,
 * which fills a std::tm and runs strftime with the locale's patterns. FormatWithDigits and Store
 * each take ringMutex on their own, so neither may be called while the other holds it.
 */
#include "fs/formatting.h"

#include "fs/texts.h"
#include "platform/environment.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

namespace {

constexpr std::size_t kRingSize = 128;
constexpr std::size_t kBufferLength = 64;

std::mutex ringMutex;
char16_t ring[kRingSize][kBufferLength];
std::size_t nextBuffer = 1; // the first call gets buffer 1
// Cached formats: slot 0 for zero fraction digits, slot 1 for any other count. FormatWithDigits
// fills them on first use and never resets them, so references into them stay valid.
std::optional<bvNumberFormat> localeFormats[2];
// Atomic, so the switch can be read from any thread without taking ringMutex.
std::atomic<bool> showTimesInUtc{false};

// Copies text into the next buffer of the ring, cut to fit.
const char16_t* Store(std::u16string_view text) {
    std::lock_guard lock(ringMutex);
    char16_t* buffer = ring[nextBuffer];
    nextBuffer = (nextBuffer + 1) % kRingSize;
    // Longer text is cut to 63 characters, leaving room for the terminator; text of 70 characters
    // keeps its first 63.
    const std::size_t length = std::min(text.size(), kBufferLength - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = u'\0';
    return buffer;
}

// The locale's grouping as Windows writes it: "3;2;0" is 32, "3;0" is 3.
int WindowsGrouping(const char* posixGrouping) {
    // A null grouping, a first size of 0 or below, or CHAR_MAX all mean the locale does not group,
    // which is written as 0.
    if (posixGrouping == nullptr || posixGrouping[0] <= 0 || posixGrouping[0] == CHAR_MAX) {
        return 0;
    }
    const int first = posixGrouping[0];
    const int second = posixGrouping[1];
    // A second size that differs from the first gives the two-digit form, e.g. sizes 3 then 2 give
    // 32. A second size of 0, of CHAR_MAX or equal to the first leaves just the first, e.g. 3 then
    // 3 give 3.
    if (second > 0 && second != CHAR_MAX && second != first) {
        return first * 10 + second;
    }
    return first;
}

const platform::LocaleConventions& Conventions() {
    // A function-local static, so the locale is queried once, on first use, and the initialisation
    // is thread-safe under the language rules; later changes to the locale are not seen.
    static const platform::LocaleConventions conventions = platform::UserLocaleConventions();
    return conventions;
}

bvNumberFormat ReadLocaleFormat(int fractionDigits) {
    const platform::LocaleConventions& conventions = Conventions();
    bvNumberFormat format;
    format.fractionDigits = fractionDigits;
    format.decimalSeparator = conventions.decimalSeparator;
    format.thousandsSeparator = conventions.thousandsSeparator;
    // With no thousands separator, grouping is switched off, so Group returns the digits
    // unchanged.
    format.grouping =
        format.thousandsSeparator.empty() ? 0 : WindowsGrouping(conventions.grouping.c_str());
    return format;
}

const bvNumberFormat& FormatWithDigits(int fractionDigits) {
    // Called with ringMutex not held; formats are set up under it once.
    std::lock_guard lock(ringMutex);
    // Any nonzero request maps to slot 1, which is read with two fraction digits; callers that
    // need another count overwrite fractionDigits on their own copy.
    std::optional<bvNumberFormat>& slot = localeFormats[fractionDigits == 0 ? 0 : 1];
    if (!slot) {
        slot = ReadLocaleFormat(fractionDigits == 0 ? 0 : 2);
    }
    // The reference outlives the lock because a slot, once filled, is never written again.
    return *slot;
}

// Inserts the thousands separator: a grouping of 32 makes one group of three
// digits and then groups of two; a second digit 0 stops after the first group.
std::u16string Group(std::u16string_view digits, const bvNumberFormat& format) {
    if (format.grouping <= 0 || format.thousandsSeparator.empty()) {
        return std::u16string(digits);
    }
    // A two-digit grouping splits into the first group and the repeating group; a one-digit
    // grouping uses the same size for both, so 3 gives first 3 and rest 3.
    const std::size_t first =
        static_cast<std::size_t>(format.grouping >= 10 ? format.grouping / 10 : format.grouping);
    const std::size_t rest =
        static_cast<std::size_t>(format.grouping >= 10 ? format.grouping % 10 : format.grouping);
    std::u16string reversed;
    std::size_t group = first;
    std::size_t inGroup = 0;
    // Walks the digits from the last one, adding a separator each time the current group is full,
    // then reverses the whole. E.g. "1234567" with 32 builds "765,43,21" and returns "12,34,567";
    // with 3 it returns "1,234,567".
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (group != 0 && inGroup == group) {
            // The separator is added reversed so that a separator of several characters reads
            // correctly after the final reversal.
            reversed.append(format.thousandsSeparator.rbegin(), format.thousandsSeparator.rend());
            inGroup = 0;
            // Once group is 0, as with a grouping of 30, the condition above never holds again and
            // the remaining digits stay together.
            group = rest;
        }
        reversed.push_back(digits[i]);
        ++inGroup;
    }
    return std::u16string(reversed.rbegin(), reversed.rend());
}

std::u16string FormatFileTime(platform::FileTime time, const char* pattern) {
    platform::SystemTime st;
    if (!platform::FileTimeToSystemTime(time, st)) {
        return u"***";
    }
    std::tm tm{};
    tm.tm_year = st.year - 1900;
    tm.tm_mon = st.month - 1;
    tm.tm_mday = st.day;
    tm.tm_hour = st.hour;
    tm.tm_min = st.minute;
    tm.tm_sec = st.second;
    // tm_wday must be set for the weekday name that the %A in FormatLongDateTime prints.
    tm.tm_wday = st.dayOfWeek;
    char buffer[128];
    const std::size_t length = std::strftime(buffer, sizeof buffer, pattern, &tm);
    // strftime returns 0 when the result does not fit in 128 bytes or is empty; both cases show as
    // "***", like a failed conversion.
    if (length == 0) {
        return u"***";
    }
    return platform::Utf8ToText(std::string_view(buffer, length));
}

const std::string& ShortDatePattern() {
    return Conventions().shortDatePattern;
}

const std::string& TimePattern() {
    return Conventions().timePattern;
}

} // namespace

bvNumberFormat LocaleNumberFormat(int fractionDigits) {
    // Copies the cached format so that the caller's fractionDigits, e.g. 3, can replace the 0 or 2
    // it was read with.
    bvNumberFormat format = FormatWithDigits(fractionDigits);
    format.fractionDigits = fractionDigits;
    return format;
}

std::u16string ApplyNumberFormat(std::u16string_view number, const bvNumberFormat& format) {
    bool negative = false;
    // The sign is taken off and put back after grouping, in the locale's negativeOrder, so
    // rounding and grouping see only the magnitude.
    if (!number.empty() && number[0] == u'-') {
        negative = true;
        number.remove_prefix(1);
    }
    // Round the fraction to the format's digits through the C library.
    std::string ascii = platform::TextToUtf8(number);
    const double value = std::strtod(ascii.c_str(), nullptr);
    char buffer[400];
    // "%.*f" rounds to fractionDigits; with 0 digits no point is printed, so fraction below stays
    // empty.
    std::snprintf(buffer, sizeof buffer, "%.*f", format.fractionDigits, value);
    std::u16string text = platform::AsciiToText(buffer);
    const std::size_t dot = text.find(u'.');
    std::u16string integer = text.substr(0, dot);
    std::u16string fraction = dot == std::u16string::npos ? u"" : text.substr(dot + 1);
    // Without leadingZero, "0.50" becomes ".50"; a lone "0" with no fraction keeps its zero.
    if (integer == u"0" && !format.leadingZero && !fraction.empty()) {
        integer.clear();
    }
    std::u16string out = Group(integer, format);
    if (!fraction.empty()) {
        out += format.decimalSeparator + fraction;
    }
    // The sign is dropped only when the parsed magnitude is exactly zero, as for "-0". Otherwise
    // "-1234.5" with two digits, grouping 3 and order 0 becomes "(1,234.50)".
    if (negative && value != 0) {
        switch (format.negativeOrder) {
        case 0:
            out = u"(" + out + u")";
            break;
        case 2:
            out = u"- " + out;
            break;
        case 3:
            out += u"-";
            break;
        case 4:
            out += u" -";
            break;
        default:
            out = u"-" + out;
            break;
        }
    }
    return out;
}

const char16_t* FormatInteger(std::int64_t value) {
    const bvNumberFormat& format = FormatWithDigits(0);
    const std::u16string digits = platform::Sprintf(u"%I64d", {static_cast<long long>(value)});
    const bool negative = value < 0;
    // The minus sign is kept out of Group and put back as a plain "-", not in the locale's
    // negativeOrder; with grouping 3, -1234567 gives "-1,234,567".
    std::u16string out = Group(negative ? digits.substr(1) : digits, format);
    return Store(negative ? u"-" + out : out);
}

const char16_t* FormatUnsigned(std::uint64_t value) {
    const bvNumberFormat& format = FormatWithDigits(0);
    return Store(
        Group(platform::Sprintf(u"%I64u", {static_cast<unsigned long long>(value)}), format));
}

// Digits only, without locale grouping: 1234567 stays "1234567".
const char16_t* FormatIntegerPlain(std::int64_t value) {
    return Store(platform::Sprintf(u"%I64d", {static_cast<long long>(value)}));
}

const char16_t* FormatReal(double value, int fractionDigits) {
    bvNumberFormat format = FormatWithDigits(2);
    // With kLocaleFractionDigits set, the count stays that of the cached format, which
    // ReadLocaleFormat reads as 2; otherwise the given count is used as is.
    if ((fractionDigits & kLocaleFractionDigits) == 0) {
        format.fractionDigits = fractionDigits;
    }
    // "%f" gives six fraction digits, which ApplyNumberFormat then rounds to the format's count.
    return Store(ApplyNumberFormat(platform::Sprintf(u"%f", {value}), format));
}

const char16_t* FormatSize(std::int64_t bytes) {
    const bool negative = bytes < 0;
    // The magnitude is negated in unsigned arithmetic, so INT64_MIN does not overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
    if (magnitude < 1024) {
        // FormatInteger's result lives in a ring slot, so it is copied into number before Store
        // takes the next slot.
        const std::u16string number = FormatInteger(bytes);
        return Store(platform::FormatMessageText(kTextSizeBytes, {number}));
    }
    struct Scale {
        std::uint64_t limit;
        double divisor;
        const char16_t* text;
    };
    static const Scale kScales[] = {
        {1048576ULL, 1024.0, kTextSizeKilobytes},
        {1073741824ULL, 1048576.0, kTextSizeMegabytes},
        {1099511627776ULL, 1073741824.0, kTextSizeGigabytes},
    };
    const char16_t* text = kTextSizeTerabytes;
    double divisor = 1099511627776.0;
    // The first scale whose limit exceeds the magnitude wins. E.g. 1536 bytes is under 1048576, so
    // it is divided by 1024 into 1.50 and given the kilobytes text; 1099511627776 and above fall
    // through to terabytes.
    for (const Scale& scale : kScales) {
        if (magnitude < scale.limit) {
            text = scale.text;
            divisor = scale.divisor;
            break;
        }
    }
    double scaled = static_cast<double>(magnitude) / divisor;
    if (negative) {
        scaled = -scaled;
    }
    // Negative sizes of 1024 bytes or more get the locale's negativeOrder here, while smaller ones
    // take FormatInteger's plain minus.
    const std::u16string number =
        ApplyNumberFormat(platform::Sprintf(u"%#.2f", {scaled}), FormatWithDigits(2));
    return Store(platform::FormatMessageText(text, {number}));
}

const char16_t* FormatClock(std::int64_t seconds) {
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    const long long rest = seconds % 60;
    // Hours appear only when nonzero: 3725 seconds give "1:02:05" and 125 give "2:05".
    if (hours != 0) {
        return Store(platform::Sprintf(u"%d:%02d:%02d", {hours, minutes, rest}));
    }
    return Store(platform::Sprintf(u"%d:%02d", {minutes, rest}));
}

const char16_t* FormatDuration(std::int64_t seconds) {
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    const long long rest = seconds % 60;
    // The largest nonzero unit picks the wording: 3725 gives "1:02:05 hours", 125 gives "2:05
    // minutes" and 45 gives "45 seconds". The unit words are fixed in the patterns.
    if (hours != 0) {
        return Store(platform::Sprintf(u"%d:%02d:%02d hours", {hours, minutes, rest}));
    }
    if (minutes != 0) {
        return Store(platform::Sprintf(u"%d:%02d minutes", {minutes, rest}));
    }
    return Store(platform::Sprintf(u"%d seconds", {rest}));
}

const char16_t* FormatDate(platform::FileTime time) {
    return Store(FormatFileTime(time, ShortDatePattern().c_str()));
}

const char16_t* FormatDate(const platform::SystemTime& time) {
    platform::FileTime fileTime = 0;
    // Goes through a FileTime so that both overloads share FormatFileTime; a time the platform
    // cannot convert shows as "***".
    if (!platform::SystemTimeToFileTime(time, fileTime)) {
        return Store(u"***");
    }
    return FormatDate(fileTime);
}

const char16_t* FormatTime(platform::FileTime time) {
    return Store(FormatFileTime(time, TimePattern().c_str()));
}

const char16_t* FormatDateTime(platform::FileTime time) {
    // Date and time patterns are joined by one space and run through a single strftime.
    const std::string pattern = ShortDatePattern() + " " + TimePattern();
    return Store(FormatFileTime(time, pattern.c_str()));
}

const char16_t* FormatLocalDateTime(platform::FileTime utc) {
    platform::FileTime local = 0;
    // UTC is turned into local time first; a failed conversion gives "***".
    if (!platform::FileTimeToLocalFileTime(utc, local)) {
        return Store(u"***");
    }
    return FormatDateTime(local);
}

const char16_t* FormatDisplayDateTime(platform::FileTime utc) {
    return ShowTimesInUtc() ? FormatDateTime(utc) : FormatLocalDateTime(utc);
}

const char16_t* FormatLongDateTime(platform::FileTime time) {
    // The date part uses fixed strftime fields for the weekday and month names, with the locale's
    // time pattern after it.
    const std::string pattern = "%A, %B %d, %Y " + TimePattern();
    return Store(FormatFileTime(time, pattern.c_str()));
}

const char16_t* FormatStamp(platform::FileTime time) {
    platform::SystemTime st;
    if (!platform::FileTimeToSystemTime(time, st)) {
        return Store(u"***");
    }
    // A fixed, zero-padded layout that does not depend on the locale and includes milliseconds.
    return Store(platform::Sprintf(
        u"%04d/%02d/%02d %02d:%02d:%02d.%03d",
        {st.year, st.month, st.day, st.hour, st.minute, st.second, st.milliseconds}));
}

const char16_t* FormatCode(std::uint32_t code) {
    // Codes with any of the top four bits set are shown in hex, so 0xC0000000 gives "0xC0000000";
    // others are shown in decimal, so 5 gives "5".
    if ((code & 0xF0000000u) == 0) {
        return Store(platform::Sprintf(u"%d", {code}));
    }
    return Store(platform::Sprintf(u"0x%08X", {code}));
}

void SetShowTimesInUtc(bool utc) {
    showTimesInUtc = utc;
}

bool ShowTimesInUtc() {
    return showTimesInUtc;
}
