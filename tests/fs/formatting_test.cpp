/*
 * Checks the text formatters: sizes scaled by 1024, clocks and durations, digit grouping under a
 * given format, timestamps and codes, and the ring of result buffers that the formatters return
 * pointers into. Expected texts take the locale's decimal separator and FormatInteger wherever the
 * locale decides, so the tests pass under any locale. The last test checks error texts, including
 * the program's own fallbacks.
 */
#include "fs/error_message.h"
#include "fs/formatting.h"
#include "fs/texts.h"
#include "platform/environment.h"
#include "platform/text.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// LocaleNumberFormat(2) supplies the separator that the size texts below are expected to use.
std::u16string Decimal() {
    return LocaleNumberFormat(2).decimalSeparator;
}

} // namespace

TEST(Formatting, SizesScaleWithTheLocale) {
    const std::u16string d = Decimal();
    // Below 1024 bytes the grouped integer is shown as it is. From 1024 up, the value is divided
    // by the largest fitting power of 1024 and shown with two decimals, for example 1536 / 1024 =
    // 1.50 K. Negative sizes scale the same way.
    const std::pair<std::int64_t, std::u16string> cases[] = {
        {0, u"0"},
        {1023, FormatInteger(1023)},
        {1024, u"1" + d + u"00 K"},
        {1536, u"1" + d + u"50 K"},
        {-2048, u"-2" + d + u"00 K"},
        {1048576, u"1" + d + u"00 M"},
        {5LL * 1073741824, u"5" + d + u"00 G"},
        {3LL * 1099511627776, u"3" + d + u"00 T"},
        {-1023, FormatInteger(-1023)},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(std::u16string(FormatSize(bytes)), text) << bytes;
    }
}

TEST(Formatting, ClocksAndDurations) {
    // Under a minute, only seconds are shown. Under an hour the form is m:ss minutes, otherwise
    // h:mm:ss hours. Hours do not wrap at 24, so 90000 s is 25:00:00.
    const std::pair<std::int64_t, std::u16string> durations[] = {
        {59, u"59 seconds"},        {60, u"1:00 minutes"}, {3599, u"59:59 minutes"},
        {90000, u"25:00:00 hours"}, {0, u"0 seconds"},
    };
    for (const auto& [seconds, text] : durations) {
        EXPECT_EQ(std::u16string(FormatDuration(seconds)), text) << seconds;
    }
    EXPECT_EQ(std::u16string(FormatClock(59)), u"0:59");
    EXPECT_EQ(std::u16string(FormatClock(3661)), u"1:01:01");
    EXPECT_EQ(std::u16string(FormatClock(90000)), u"25:00:00");
}

TEST(Formatting, NumbersGroupAsTheFormatSays) {
    // grouping 3 puts a separator every three digits; 32 groups the last three and then every two,
    // giving 12,34,56,789.
    bvNumberFormat format;
    format.fractionDigits = 0;
    format.grouping = 3;
    format.thousandsSeparator = u",";
    EXPECT_EQ(ApplyNumberFormat(u"1234567", format), u"1,234,567");
    EXPECT_EQ(ApplyNumberFormat(u"-1234", format), u"-1,234");
    EXPECT_EQ(ApplyNumberFormat(u"123", format), u"123");
    format.grouping = 32;
    EXPECT_EQ(ApplyNumberFormat(u"123456789", format), u"12,34,56,789");
    format.fractionDigits = 2;
    format.grouping = 3;
    format.decimalSeparator = u",";
    format.thousandsSeparator = u".";
    // The fraction is padded to two digits, so 1234.5 becomes 1.234,50.
    EXPECT_EQ(ApplyNumberFormat(u"1234.5", format), u"1.234,50");
    format.leadingZero = false;
    EXPECT_EQ(ApplyNumberFormat(u"0.25", format), u",25");
    format.negativeOrder = 0;
    // negativeOrder 0 wraps a negative number in parentheses instead of a minus sign.
    EXPECT_EQ(ApplyNumberFormat(u"-3", format), u"(3,00)");
}

TEST(Formatting, StampsCodesAndPlainNumbers) {
    platform::SystemTime st;
    st.year = 2024;
    st.month = 2;
    st.day = 29;
    st.hour = 13;
    st.minute = 5;
    st.second = 9;
    st.milliseconds = 42;
    platform::FileTime time = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(st, time));
    EXPECT_EQ(std::u16string(FormatStamp(time)), u"2024/02/29 13:05:09.042");
    EXPECT_EQ(std::u16string(FormatCode(5)), u"5");
    // Small codes print in decimal and 0x80070005 prints in hex.
    EXPECT_EQ(std::u16string(FormatCode(0x80070005)), u"0x80070005");
    EXPECT_EQ(std::u16string(FormatIntegerPlain(-1234567)), u"-1234567");
    // A negative time cannot be formatted and shows as ***.
    EXPECT_EQ(std::u16string(FormatDate(-5)), u"***");
    EXPECT_EQ(std::u16string(FormatDateTime(time)).find(u"***"), std::u16string::npos);
}

TEST(Formatting, ResultsSurvive127FurtherCallsFromAnyThread) {
    // Results live in a ring: a pointer stays valid for 127 further calls, and the 128th call
    // reuses its slot.
    const char16_t* first = FormatIntegerPlain(111);
    for (int i = 0; i < 127; ++i) {
        FormatIntegerPlain(i);
    }
    EXPECT_EQ(std::u16string(first), u"111");
    FormatIntegerPlain(0);
    EXPECT_NE(std::u16string(first), u"111"); // the ring came round

    std::vector<std::thread> threads;
    std::vector<std::u16string> seen(4);
    for (int t = 0; t < 4; ++t) {
        // Each thread copies its result at once and must always get back its own number while the
        // others format in parallel.
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 1000; ++i) {
                seen[t] = FormatIntegerPlain(t);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(seen[t], platform::AsciiToText(std::to_string(t)));
    }
}

TEST(ErrorMessage, SystemTextWithOurFallbacks) {
    EXPECT_EQ(bvErrorMessage(34).String(), kTextWrongDisk);
    EXPECT_EQ(bvErrorMessage(0xDEADBEEF).String(), kTextNoErrorInformation);
    EXPECT_FALSE(bvErrorMessage(2).String().empty());
    EXPECT_NE(bvErrorMessage(2).String(), kTextNoErrorInformation);
}
