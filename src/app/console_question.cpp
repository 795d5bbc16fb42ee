/*
 * Turns a question's button bit set into a numbered terminal list and maps a typed reply back to
 * one offered button. A fixed table pairs each answer bit with its caption. ConsoleButtons filters
 * that table in its own order, and both the numbering in ComposeConsoleQuestion and the number
 * lookup in ParseConsoleAnswer depend on that one order. Captions carry '&' key marks, which
 * ConsoleButtonCaption strips and ConsoleButtonKey reads. bvxConsoleQuestioner::Ask prints the
 * question, then repeats the prompt until a reply names an offered button or the reader reports an
 * interrupt, end of input or failure; AskLogin reads a user name and a hidden password.
 */
#include "app/console_question.h"

#include "app/console_texts.h"
#include "log/log_values.h"
#include "log/printable_text.h"
#include "platform/format.h"
#include "platform/network/network.h"
#include "platform/text.h"

namespace {

struct ButtonCaption {
    std::uint32_t bit;
    const char16_t* caption;
};

// In the order the terminal lists them.
constexpr ButtonCaption kButtons[] = {
    {kAnswerOk, kConsoleButtonOk},
    {kAnswerCancel, kConsoleButtonCancel},
    {kAnswerSkip, kConsoleButtonSkip},
    {kAnswerSkipAndIgnore, kConsoleButtonSkipIgnore},
    {kAnswerRetry, kConsoleButtonRetry},
    {kAnswerYes, kConsoleButtonYes},
    {kAnswerYesToAll, kConsoleButtonYesAll},
    {kAnswerNo, kConsoleButtonNo},
    {kAnswerNoToAll, kConsoleButtonNoAll},
    {kAnswerCancelCopy, kConsoleButtonCancelCopy},
    {kAnswerOkAndIgnore, kConsoleButtonOkIgnore},
    {kAnswerOkAndIgnoreAll, kConsoleButtonOkIgnoreAll},
};

// Searches kButtons linearly and needs an exact match, so a value with several bits set finds no
// row and yields nullptr.
const char16_t* RawCaption(std::uint32_t bit) {
    for (const ButtonCaption& button : kButtons) {
        if (button.bit == bit) {
            return button.caption;
        }
    }
    return nullptr;
}

// Strips leading and trailing whitespace, so " 2 " parses as 2; an all-blank reply ends up empty.
std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && platform::IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && platform::IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::u16string ConsoleButtonCaption(std::uint32_t bit) {
    const char16_t* raw = RawCaption(bit);
    std::u16string caption;
    if (raw == nullptr) {
        return caption;
    }
    // "&&" is a literal ampersand, a single "&" marks the key.
    for (std::u16string_view rest = raw; !rest.empty(); rest.remove_prefix(1)) {
        // For example, "&Yes" drops the mark and keeps "Yes", and "A&&B" pushes one '&' and skips
        // the second, giving "A&B". A lone '&' at the end is dropped.
        if (rest.front() == u'&') {
            if (rest.size() > 1 && rest[1] == u'&') {
                caption.push_back(u'&');
                rest.remove_prefix(1);
            }
            continue;
        }
        caption.push_back(rest.front());
    }
    return caption;
}

char16_t ConsoleButtonKey(std::uint32_t bit) {
    const char16_t* raw = RawCaption(bit);
    if (raw == nullptr) {
        return 0;
    }
    // The loop stops while two characters remain, so a mark as the last character gives no key. An
    // escaped "&&" is skipped whole, by this removal plus the loop's own.
    for (std::u16string_view rest = raw; rest.size() > 1; rest.remove_prefix(1)) {
        if (rest.front() == u'&') {
            if (rest[1] == u'&') {
                rest.remove_prefix(1);
                continue;
            }
            // Only the first unescaped mark counts. Its letter is upper-cased so that
            // ParseConsoleAnswer can compare typed keys without regard to case.
            return platform::ToUpper(rest[1]);
        }
    }
    return 0;
}

// Levels 0 to 2 are information, warning and error; every other value, negative ones included,
// gets the debug caption.
std::u16string ConsoleQuestionCaption(int level) {
    switch (level) {
    case 0:
        return kTextInformationCaption;
    case 1:
        return kTextWarningCaption;
    case 2:
        return kTextErrorCaption;
    default:
        return kTextDebugCaption;
    }
}

// Keeps the table order rather than the bit order and ignores bits without a table row, so these
// positions match the printed numbers.
std::vector<std::uint32_t> ConsoleButtons(std::uint32_t buttons) {
    std::vector<std::uint32_t> offered;
    for (const ButtonCaption& button : kButtons) {
        if (buttons & button.bit) {
            offered.push_back(button.bit);
        }
    }
    return offered;
}

std::uint32_t ParseConsoleAnswer(std::u16string_view typed, std::uint32_t buttons) {
    typed = Trim(typed);
    if (typed.empty()) {
        return 0;
    }
    const std::vector<std::uint32_t> offered = ConsoleButtons(buttons);
    // A reply made only of digits is read as a list number and is never compared with key letters
    // or captions.
    bool allDigits = true;
    for (char16_t c : typed) {
        allDigits = allDigits && platform::IsDigit(c);
    }
    if (allDigits) {
        std::size_t number = 0;
        for (char16_t c : typed) {
            // The value is checked after each digit, so a long run of digits stops as soon as it
            // passes the list size and cannot overflow. With 3 buttons, "12" reaches 1, then 12 >
            // 3, and returns 0.
            number = number * 10 + static_cast<std::size_t>(c - u'0');
            if (number > offered.size()) {
                return 0;
            }
        }
        // "0" or "00" end at 0 and answer nothing; "2" picks the second offered bit.
        return number >= 1 ? offered[number - 1] : 0;
    }
    for (std::uint32_t bit : offered) {
        const char16_t key = ConsoleButtonKey(bit);
        // A one-character reply is matched against the key letter. A reply of any length is also
        // compared with the whole caption, so typing "yes" in any case picks the Yes button.
        if (typed.size() == 1 && key != 0 && platform::ToUpper(typed.front()) == key) {
            return bit;
        }
        if (platform::EqualsNoCase(typed, ConsoleButtonCaption(bit))) {
            return bit;
        }
    }
    return 0;
}

std::uint32_t ClosedQuestionAnswer(std::uint32_t buttons) {
    return (buttons & kAnswerCancel) ? kAnswerCancel : kAnswerOk;
}

std::u16string ConsoleSafeText(std::u16string_view text) {
    return platform::Utf8ToText(PrintableText(text, bvxLineBreaks::Kept));
}

std::u16string ComposeConsoleQuestion(std::uint32_t buttons, int level, std::u16string_view text) {
    std::u16string question = u"\n" + ConsoleQuestionCaption(level) + u"\n";
    question += ConsoleSafeText(text);
    // A line end is added only if the text lacked one; the next line then adds a blank line before
    // the list.
    if (question.empty() || question.back() != u'\n') {
        question += u'\n';
    }
    question += u'\n';
    int number = 0;
    for (std::uint32_t bit : ConsoleButtons(buttons)) {
        ++number;
        const char16_t key = ConsoleButtonKey(bit);
        // Each row shows the one-based number that ParseConsoleAnswer accepts, right-aligned in
        // two columns, then the caption, then the key in brackets when there is one.
        question += platform::Sprintf(u"  %2d  %s", {number, ConsoleButtonCaption(bit)});
        if (key != 0) {
            question += platform::Sprintf(u" [%c]", {key});
        }
        question += u'\n';
    }
    return question;
}

std::uint32_t bvxConsoleQuestioner::Ask(std::uint32_t buttons, int level,
                                        std::u16string_view text) {
    const std::vector<std::uint32_t> offered = ConsoleButtons(buttons);
    if (offered.empty()) {
        return 0;
    }
    const int count = static_cast<int>(offered.size());
    write_(ComposeConsoleQuestion(buttons, level, text));
    // Shows the prompt with the button count each time. An unrecognised reply prints the retry
    // text and loops, so only an offered button or the end of the reader leaves.
    for (;;) {
        write_(platform::FormatMessageText(kConsoleAnswerPrompt, {count}));
        std::u16string line;
        switch (readLine_(line)) {
        case platform::TerminalLineResult::Line:
            break;
        case platform::TerminalLineResult::Interrupted:
            // The newline ends the unfinished prompt line. An interrupt prefers Cancel Copy, so
            // the whole run stops; otherwise it answers as a closed dialog does.
            write_(u"\n");
            return (buttons & kAnswerCancelCopy) ? kAnswerCancelCopy
                                                 : ClosedQuestionAnswer(buttons);
        case platform::TerminalLineResult::EndOfInput:
        case platform::TerminalLineResult::Failed:
            write_(u"\n");
            return ClosedQuestionAnswer(buttons);
        }
        if (const std::uint32_t answer = ParseConsoleAnswer(line, buttons); answer != 0) {
            return answer;
        }
        write_(platform::FormatMessageText(kConsoleAnswerAgain, {count}));
    }
}

std::uint32_t bvxConsoleQuestioner::AskLogin(std::u16string_view resource, std::u16string& userName,
                                             std::u16string& password) {
    // Both strings are wiped first, so a Cancel always leaves them empty, whatever they held on
    // entry.
    platform::WipeText(userName);
    platform::WipeText(password);
    write_(u"\n" + std::u16string(kConsoleLoginTitle) + u"\n" +
           ConsoleSafeText(platform::FormatMessageText(kConsoleLoginText, {resource})) + u"\n");
    write_(kConsoleLoginUser);
    // An empty user name cancels without asking for the password.
    if (readLine_(userName) != platform::TerminalLineResult::Line || userName.empty()) {
        write_(u"\n");
        platform::WipeText(userName);
        return kAnswerCancel;
    }
    write_(kConsoleLoginPassword);
    // A failed password read also wipes the name already read, so the caller gets both or neither.
    if (readSecret_(password) != platform::TerminalLineResult::Line) {
        write_(u"\n");
        platform::WipeText(userName);
        platform::WipeText(password);
        return kAnswerCancel;
    }
    return kAnswerOk;
}
