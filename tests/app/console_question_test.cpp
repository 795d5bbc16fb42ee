#include "app/console_question.h"

#include <deque>
#include <gtest/gtest.h>

namespace {

// Each button value is a single bit, so one mask offers several buttons; 512 and 4096 are used
// below as raw values.
constexpr std::uint32_t kOk = 1, kCancel = 2, kSkip = 4, kSkipIgnore = 8, kRetry = 16, kYes = 32,
                        kYesAll = 64, kNo = 128, kNoAll = 256, kCancelCopy = 1024;

TEST(ConsoleQuestion, CaptionsAndKeysFollowTheDialog) {
    EXPECT_EQ(ConsoleButtonCaption(kSkipIgnore), u"Skip & Ignore Further Warnings");
    EXPECT_EQ(ConsoleButtonKey(kSkipIgnore), u'I');
    EXPECT_EQ(ConsoleButtonCaption(4096), u"OK & Ignore Further Warnings");
    // 4096 has a caption but no key letter.
    EXPECT_EQ(ConsoleButtonKey(4096), 0);
    EXPECT_EQ(ConsoleButtonCaption(kYesAll), u"Yes for All");
    EXPECT_EQ(ConsoleButtonCaption(512), u"");
    EXPECT_EQ(ConsoleQuestionCaption(1), u"Warning - Brevanolith");
    EXPECT_EQ(ConsoleQuestionCaption(7), u"Debug - Brevanolith");
}

TEST(ConsoleQuestion, TypedAnswersNameOnlyOfferedButtons) {
    const std::uint32_t orphan = kYes | kYesAll | kNo | kNoAll | kCancelCopy;
    struct Case {
        const char16_t* typed;
        std::uint32_t buttons;
        std::uint32_t answer;
    };
    // Numbers count the offered buttons in ascending bit order, so with orphan, 1 is Yes, 3 is No
    // and 5 is Cancel Copy. 0, 6 and a number too large for any integer match nothing. Letters and
    // full captions match regardless of case.
    const Case cases[] = {
        {u"1", orphan, kYes},
        {u" 3 ", orphan, kNo},
        {u"5", orphan, kCancelCopy},
        {u"6", orphan, 0},
        {u"0", orphan, 0},
        {u"99999999999999999999", orphan, 0},
        {u"n", orphan, kNo},
        {u"Y", orphan, kYes},
        {u"no for all", orphan, kNoAll},
        {u"cancel copy", orphan, kCancelCopy},
        {u"s", orphan, 0}, // Skip is not offered
        {u"r", kSkip | kRetry | kCancelCopy, kRetry},
        {u"i", kSkip | kSkipIgnore, kSkipIgnore},
        {u"", kOk, 0},
        {u"maybe", kOk | kCancel, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseConsoleAnswer(c.typed, c.buttons), c.answer)
            << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
    }
}

struct ScriptedTerminal {
    std::deque<std::pair<platform::TerminalLineResult, std::u16string>> input;
    std::u16string output;
    int reads = 0;

    bvxConsoleQuestioner Questioner() {
        return bvxConsoleQuestioner(
            [this](std::u16string& line) {
                ++reads;
                // An empty queue reads as end of input, so a test that runs out of lines ends like
                // a closed terminal.
                if (input.empty()) {
                    return platform::TerminalLineResult::EndOfInput;
                }
                auto [result, text] = input.front();
                input.pop_front();
                line = text;
                return result;
            },
            [this](std::u16string_view text) { output += text; });
    }
};

TEST(ConsoleQuestion, AsksAgainUntilAnOfferedButtonIsChosen) {
    ScriptedTerminal terminal;
    terminal.input = {{platform::TerminalLineResult::Line, u"x"},
                      {platform::TerminalLineResult::Line, u"7"},
                      {platform::TerminalLineResult::Line, u"2"}};
    const std::uint32_t answer = terminal.Questioner().Ask(
        kSkip | kRetry | kCancelCopy, 2, u"Couldn't read the source file (5): Access is denied.");
    // "x" matches nothing and "7" is past the three offered buttons, so the third line, "2", picks
    // Retry after three reads.
    EXPECT_EQ(answer, kRetry);
    EXPECT_EQ(terminal.reads, 3);
    EXPECT_NE(terminal.output.find(u"Error - Brevanolith\nCouldn't read"), std::u16string::npos);
    // Cancel Copy is listed without a key in brackets.
    EXPECT_NE(terminal.output.find(u"   1  Skip [S]\n   2  Retry [R]\n   3  Cancel Copy\n"),
              std::u16string::npos);
    EXPECT_NE(terminal.output.find(u"Please type"), std::u16string::npos);
}

TEST(ConsoleQuestion, EndsWithoutAButtonLikeAClosedDialog) {
    struct Case {
        platform::TerminalLineResult ending;
        std::uint32_t buttons;
        std::uint32_t answer;
    };
    // End of input and a failed read pick Cancel when it is offered, and otherwise Ok, even when
    // Ok was not offered; an interrupt prefers Cancel Copy.
    const Case cases[] = {
        {platform::TerminalLineResult::EndOfInput, kYes | kNo | kCancel, kCancel},
        {platform::TerminalLineResult::EndOfInput, kYes | kNo, kOk},
        {platform::TerminalLineResult::Failed, kOk | kCancelCopy, kOk},
        // An interrupt means the run is being stopped.
        {platform::TerminalLineResult::Interrupted, kOk | kCancelCopy, kCancelCopy},
        {platform::TerminalLineResult::Interrupted, kYes | kNo | kCancel, kCancel},
    };
    for (const Case& c : cases) {
        ScriptedTerminal terminal;
        terminal.input = {{c.ending, u""}};
        EXPECT_EQ(terminal.Questioner().Ask(c.buttons, 1, u"text"), c.answer);
    }
}

TEST(ConsoleQuestion, AFileNameCannotSendCommandsToTheTerminal) {
    const std::u16string question =
        ComposeConsoleQuestion(1, 2,
                               u"Couldn't read\nSource: C:\\a\x1b]0;owned\x07\x9b"
                               u"2J\tb");
    EXPECT_EQ(question.find(u'\x1b'), std::u16string::npos);
    EXPECT_EQ(question.find(u'\x07'), std::u16string::npos);
    EXPECT_EQ(question.find(u'\x9b'), std::u16string::npos);
    // Escaped, so the user sees what the name holds; a name's "*" shows as itself.
    EXPECT_NE(question.find(u"Couldn't read\nSource: C:\\a\\x1b]0;owned\\x07\\xc2\\x9b2J\tb"),
              std::u16string::npos);
    // The private-use character U+F02A is expected to show as an asterisk.
    EXPECT_NE(ComposeConsoleQuestion(1, 2, u"st\uF02Ar").find(u"st*r"), std::u16string::npos);
}

TEST(ConsoleQuestion, NothingIsShownWithoutButtons) {
    ScriptedTerminal terminal;
    EXPECT_EQ(terminal.Questioner().Ask(0, 1, u"text"), 0u);
    // 512 has no caption, so a mask of only that bit counts as offering no buttons.
    EXPECT_EQ(terminal.Questioner().Ask(512, 0, u"login"), 0u);
    EXPECT_TRUE(terminal.output.empty());
    EXPECT_EQ(terminal.reads, 0);
}

} // namespace
