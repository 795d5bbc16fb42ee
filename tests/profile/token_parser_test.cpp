/*
 * Tests for bvxTokenParser, which takes a grammar of options and parses command-line text into
 * items found by option number, reporting failures as message text. Each test builds a fresh
 * parser through DefineGrammar and parses through Parse, so no items or error text carry over
 * between cases. The free functions readTime, nextCommandToken, quoteText and unquoteText are also
 * checked on their own.
 */
#include "platform/text.h"
#include "profile/token_parser.h"

#include <gtest/gtest.h>

namespace {

// Zero is left out on purpose: defineOption refuses number 0, and findItem(0) returns the item
// holding loose words.
enum : std::int32_t { kOps = 1, kSource = 2, kRun = 3, kLogSize = 4, kFrom = 5, kName = 6 };

// A small grammar in the shape of the command line's.
void DefineGrammar(bvxTokenParser& parser) {
    // A null parent makes a top-level option; the returned token is the parent for its keywords.
    // Keyword numbers are scoped to their parent, so ops and run can both use 1 and 2.
    bvxToken* ops = parser.defineOption(nullptr, kOps, bvxToken::FlagLetters, u"-ops:", 0);
    parser.defineOption(ops, 1, bvxToken::KeywordChoice, u"n", 0);
    parser.defineOption(ops, 2, bvxToken::KeywordChoice, u"z", 0);
    parser.defineOption(ops, 3, bvxToken::KeywordChoice, u"v", 0);
    // List lets one -s take several comma-separated values, each a child item.
    parser.defineOption(nullptr, kSource, bvxToken::FileName, u"-s:", bvxToken::List);
    bvxToken* run = parser.defineOption(nullptr, kRun, bvxToken::KeywordChoice, u"-run:", 0);
    parser.defineOption(run, 1, bvxToken::KeywordChoice, u"min", 0);
    parser.defineOption(run, 2, bvxToken::KeywordChoice, u"ui", 0);
    // Optional lets -logsize: and a bare -from succeed with no value.
    parser.defineOption(nullptr, kLogSize, bvxToken::Number, u"-logsize:", bvxToken::Optional);
    parser.defineOption(nullptr, kFrom, bvxToken::DateTime, u"-from:", bvxToken::Optional);
    parser.defineOption(nullptr, kName, bvxToken::FileName, u"-name:", 0);
}

// Position is local, so every parse starts at 0. The error is cleared first because the failure
// cases expect an empty string on success.
bool Parse(bvxTokenParser& parser, std::u16string_view text, std::u16string& error) {
    std::size_t position = 0;
    error.clear();
    return parser.parse(text, position, error);
}

// A null item gives an empty vector, so a missing option compares equal to no values.
std::vector<std::u16string> Texts(const bvxParsedItem* item) {
    std::vector<std::u16string> texts;
    for (const bvxParsedItem* child = item ? item->firstChild() : nullptr; child;
         child = child->next()) {
        texts.push_back(child->text);
    }
    return texts;
}

} // namespace

// The grammar was defined with u"-ops:". The lookup by u"OPS" finds it regardless of case, its
// stored text drops the dash and colon, and the colon is kept as the Colon mark.
TEST(TokenParser, DefinitionsAreUniqueAndFoundWithoutCase) {
    bvxTokenParser parser;
    DefineGrammar(parser);
    EXPECT_EQ(parser.defineOption(nullptr, kOps, bvxToken::Text, u"-again", 0), nullptr);
    EXPECT_EQ(parser.defineOption(nullptr, 0, bvxToken::Text, u"-zero", 0), nullptr);
    const bvxToken* ops = parser.findOptionByName(nullptr, u"OPS");
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->text, u"ops");
    EXPECT_EQ(ops->marks & bvxToken::Colon, bvxToken::Colon);
}

// A leading slash works like a dash. A minus before a letter turns that flag off (on is 0), and
// each flag becomes a child.
TEST(TokenParser, FlagLettersWithSigns) {
    bvxTokenParser parser;
    DefineGrammar(parser);
    std::u16string error;
    ASSERT_TRUE(Parse(parser, u"/OPS:nz-v", error));
    const bvxParsedItem* ops = parser.findItem(kOps);
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->text, u"/OPS"); // as typed, for the messages about it
    std::vector<std::pair<std::int32_t, std::int32_t>> flags;
    for (const bvxParsedItem* f = ops->firstChild(); f; f = f->next()) {
        flags.emplace_back(f->number, f->on);
    }
    EXPECT_EQ(flags, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {2, 1}, {3, 0}}));
    // The ops item plus its three flag children.
    EXPECT_EQ(parser.itemCount(), 4u);
}

// Quoted values keep their blanks and lose their quotes.
TEST(TokenParser, QuotedListValuesAndLooseWords) {
    bvxTokenParser parser;
    DefineGrammar(parser);
    std::u16string error;
    ASSERT_TRUE(Parse(parser, u"-s:\"C:\\a b\",\"C:\\c\" -run:min loose", error));
    EXPECT_EQ(Texts(parser.findItem(kSource)), (std::vector<std::u16string>{u"C:\\a b", u"C:\\c"}));
    EXPECT_EQ(Texts(parser.findItem(kRun)), std::vector<std::u16string>{u"min"});
    // A word that is not a keyword of the option before it stands alone.
    EXPECT_EQ(Texts(parser.findItem(0)), std::vector<std::u16string>{u"loose"});
    // Removing one item leaves the others findable.
    parser.removeItem(parser.findItem(kSource));
    EXPECT_EQ(parser.findItem(kSource), nullptr);
    EXPECT_NE(parser.findItem(kRun), nullptr);
}

TEST(TokenParser, Failures) {
    struct Case {
        const char16_t* text;
        bool ok;
        const char16_t* error;
    };
    // A missing value is an error even when the next token is another option. Optional options
    // accept an empty value but not a bad one.
    const Case cases[] = {
        {u"-s:", false, u"The command line option '-s' expects a parameter."},
        {u"-s: -run:min", false, u"The command line option '-s' expects a parameter."},
        {u"-logsize:", true, u""},
        {u"-logsize: -run:ui", true, u""},
        {u"-logsize:abc", false, u"Number expected: abc"},
        {u"-nope", false, u"Invalid command line option: '-nope'."},
        {u"-ops:nq", false, u"The '-ops' command doesn't have an 'q' option."},
        {u"-name:\"C:\\a<b\"", false, u"Invalid file name: C:\\a<b"},
        {u"-from 2/30/2020 10:00", false, u"Invalid date and time on command line: 2/30/2020 ."},
        {u"-from:", true, u""},
        {u"-from", true, u""},
    };
    for (const Case& c : cases) {
        bvxTokenParser parser;
        DefineGrammar(parser);
        std::u16string error;
        // The text is printed as UTF-8 to name the failing case.
        EXPECT_EQ(Parse(parser, c.text, error), c.ok) << platform::TextToUtf8(c.text);
        EXPECT_EQ(error, c.error) << platform::TextToUtf8(c.text);
    }
}

TEST(TokenParser, DatesOnTheCommandLine) {
    struct Case {
        const char16_t* text;
        bool ok;
        platform::SystemTime expected;
    };
    // Two-digit years 39 and below go to 2000s and 40 goes to 1900s. The time may come before the
    // date. An unclosed quote fails.
    const Case cases[] = {
        {u"-from 1/2/39", true, {2039, 1, 0, 2, 0, 0, 0, 0}},
        {u"-from 1/2/40", true, {1940, 1, 0, 2, 0, 0, 0, 0}},
        {u"-from:12/31/2024 23:59:58", true, {2024, 12, 0, 31, 23, 59, 58, 0}},
        {u"-from 7:05 2/29/2024", true, {2024, 2, 0, 29, 7, 5, 0, 0}},
        {u"-from 2/29/2023", false, {}},
        {u"-from 24:00 1/1/2020", false, {}},
        {u"-from 1/1/2020 -s:\"C:\\x\"", true, {2020, 1, 0, 1, 0, 0, 0, 0}},
        // One argument of the shell holding a blank comes quoted.
        {u"-from \"1/31/2024 18:00\" -s:\"C:\\x\"", true, {2024, 1, 0, 31, 18, 0, 0, 0}},
        {u"-from:\"1/31/2024 18:00", false, {}},
    };
    for (const Case& c : cases) {
        bvxTokenParser parser;
        DefineGrammar(parser);
        std::u16string error;
        ASSERT_EQ(Parse(parser, c.text, error), c.ok) << platform::TextToUtf8(c.text);
        // Failing cases have no value to check.
        if (!c.ok) {
            continue;
        }
        const bvxParsedItem* from = parser.findItem(kFrom);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(from->firstChild(), nullptr);
        // The parsed value sits in the option's first child. The third field of SystemTime is
        // never compared.
        const platform::SystemTime& t = from->firstChild()->dateTime;
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
    }
}

// readTime leaves position just past the time, so the next token is "rest". Missing seconds read
// as 0.
TEST(TokenParser, TimeReaderPutsBackWhatIsNotItsOwn) {
    platform::SystemTime time;
    std::size_t position = 0;
    const std::u16string text = u"7:05 rest";
    ASSERT_TRUE(readTime(text, position, time));
    EXPECT_EQ(time.second, 0);
    EXPECT_EQ(nextCommandToken(text, position, bvxToken::Text), u"rest");
    position = 0;
    // Minute 60 is rejected. Hour is expected to be 0 afterwards even though 12 was read first.
    EXPECT_FALSE(readTime(u"12:60", position, time));
    EXPECT_EQ(time.hour, 0);
}

// quoteText then unquoteText must restore each value exactly, including empty, embedded quotes and
// line breaks. unquoteText returns the resulting length.
TEST(TokenParser, QuoteAndUnquote) {
    const std::u16string values[] = {u"",       u"plain",       u"\"",         u"\"quoted\"",
                                     u"a\"\"b", u"line\nbreak", u"  padded  ", u"end\""};
    for (const std::u16string& value : values) {
        std::u16string text = quoteText(value);
        EXPECT_EQ(unquoteText(text), value.size());
        EXPECT_EQ(text, value);
    }
    // Text without quotes is left as is, blanks included.
    std::u16string bare = u"  not quoted  ";
    unquoteText(bare);
    EXPECT_EQ(bare, u"  not quoted  ");
    // Blanks outside a quoted value are dropped with the quotes.
    std::u16string padded = u"  \"x\"  ";
    unquoteText(padded);
    EXPECT_EQ(padded, u"x");
}

// Loose words gather under the item with number 0, one child per word, so 200000 words count as
// 200001 items. The parser is destroyed at the end of the test with that long chain of children
// still in place.
TEST(TokenParser, LongCommandLinesAreTornDownWithoutRecursion) {
    bvxTokenParser parser;
    DefineGrammar(parser);
    std::u16string text;
    for (int i = 0; i < 200000; ++i) {
        text += u"w ";
    }
    std::u16string error;
    EXPECT_TRUE(Parse(parser, text, error));
    EXPECT_EQ(parser.itemCount(), 200001u);
}
