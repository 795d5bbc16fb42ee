/*
 * Checks the printf-style Sprintf and the numbered-insert FormatMessageText over UTF-16 text, each
 * taking its arguments as a braced list. The cases cover width, precision, padding, 64-bit and
 * unsigned conversions, narrow strings, inserts with their own conversions, and the output when an
 * argument is missing.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Sprintf, ConversionsOverUtf16) {
    const std::u16string name = u"log";
    EXPECT_EQ(Sprintf(u"%s[%d]%s", {name, 3, u".txt"}), u"log[3].txt");
    EXPECT_EQ(Sprintf(u"%I64d bytes", {-12345678901LL}), u"-12345678901 bytes");
    EXPECT_EQ(Sprintf(u"0x%08X", {0xC0000005u}), u"0xC0000005");
    EXPECT_EQ(Sprintf(u"%d:%02d", {5, 7}), u"5:07");
    EXPECT_EQ(Sprintf(u"%#.2f", {1.0}), u"1.00");
    EXPECT_EQ(Sprintf(u"%-5s|%5s|", {u"ab", u"cd"}), u"ab   |   cd|");
    EXPECT_EQ(Sprintf(u"%.3s", {u"abcdef"}), u"abc");
    EXPECT_EQ(Sprintf(u"%c%%", {char16_t(u'\u00e9')}), u"\u00e9%");
    // -1 printed with %u is read as 32-bit unsigned: 2^32 - 1 = 4294967295.
    EXPECT_EQ(Sprintf(u"%u", {-1}), u"4294967295");
    EXPECT_EQ(Sprintf(u"%hs", {"narrow"}), u"narrow");
    // Missing arguments print nothing rather than reading garbage.
    EXPECT_EQ(Sprintf(u"[%s][%d]", {}), u"[(null)][]");
}

TEST(FormatMessageText, Inserts) {
    EXPECT_EQ(FormatMessageText(u"%1!s! K", {u"1.00"}), u"1.00 K");
    // Inserts are taken by their number, not their order, so %2 prints the second argument first.
    EXPECT_EQ(FormatMessageText(u"%2!d! of %1", {u"files", 7}), u"7 of files");
    // %% gives one percent sign and %0 ends the output, dropping the text after it.
    EXPECT_EQ(FormatMessageText(u"100%% done%0 ignored", {}), u"100% done");
    EXPECT_EQ(FormatMessageText(u"a%nb", {}), u"a\nb");
    EXPECT_EQ(FormatMessageText(u"(%1!d!): %2!s!", {5, u"Access is denied."}),
              u"(5): Access is denied.");
}
