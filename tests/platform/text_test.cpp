#include "platform/text.h"

#include <gtest/gtest.h>
#include <random>

using namespace platform;

TEST(HostText, AnyByteSequenceSurvivesTheRoundTrip) {
    const std::string cases[] = {
        "",
        "plain.txt",
        "caf\xC3\xA9",            // valid two-byte UTF-8
        "\xF0\x9F\x98\x80 emoji", // four bytes: a surrogate pair in UTF-16
        "latin1 \xE9t\xE9",       // invalid bytes
        "\xC0\xAF overlong",      // overlong slash
        "\xED\xA0\x80 surrogate", // encoded surrogate, invalid in UTF-8
        "\xED\xB2\x80",           // the UTF-8 bytes of an escape unit itself
        "truncated \xE2\x82",     // cut-off sequence
        std::string("nul\0inside", 10),
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(TextToHost(HostToText(bytes)), bytes) << bytes;
    }
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 24, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        ASSERT_EQ(TextToHost(HostToText(bytes)), bytes);
    }
}

TEST(HostText, InvalidBytesBecomeEscapesAndDisplayAsReplacement) {
    const std::u16string text = HostToText("a\xE9z");
    EXPECT_EQ(text, (std::u16string{u'a', char16_t(0xDCE9), u'z'}));
    EXPECT_EQ(TextToUtf8(text), "a\xEF\xBF\xBDz");
    EXPECT_EQ(HostToText("\xF0\x9F\x98\x80"), (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
}

TEST(CaseRules, CompareWithoutCase) {
    struct Row {
        std::u16string a, b;
        int expected;
    };
    const Row rows[] = {
        {u"readme", u"README", 0}, {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},
        {u"a", u"B", -1},          {u"abc", u"ab", 1},
        {u"_", u"a", 1}, // both sides are upper-cased, and "_" sorts after "A"
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CompareNoCase(row.a, row.b), row.expected)
            << std::string(row.a.begin(), row.a.end());
    }
}
