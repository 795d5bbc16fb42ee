// A run's questions, put on the terminal.
//
// The same question the dialog shows (caption by level, the text, the offered
// buttons with their captions), answered by typing the number or the key
// letter of a button. Like the dialog, it ends only with an offered button;
// when the terminal goes away it ends the way a dialog closed by other means
// does.
#pragma once

#include "platform/signals.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The button's caption without its key mark ("&Yes" -> "Yes"); empty for a
// bit that is no button.
std::u16string ConsoleButtonCaption(std::uint32_t bit);
// The button's key letter in upper case, 0 when it has none.
char16_t ConsoleButtonKey(std::uint32_t bit);
// The caption of a question of this level.
std::u16string ConsoleQuestionCaption(int level);
// The offered button bits in the order they are listed.
std::vector<std::uint32_t> ConsoleButtons(std::uint32_t buttons);
// The bit of the offered button that the typed text names (its number in the
// list, its key letter, or its caption, without regard to case), 0 when none.
std::uint32_t ParseConsoleAnswer(std::u16string_view typed, std::uint32_t buttons);
// The answer of a question that ended without a button: Cancel when offered,
// else OK.
std::uint32_t ClosedQuestionAnswer(std::uint32_t buttons);
// The text with every control character but line ends and tabs escaped, so
// that a file name cannot send commands to the terminal, and the host's own
// characters in names.
std::u16string ConsoleSafeText(std::u16string_view text);
// The question as printed: caption, text, and the numbered buttons.
std::u16string ComposeConsoleQuestion(std::uint32_t buttons, int level, std::u16string_view text);

class bvxConsoleQuestioner {
public:
    using ReadLine = std::function<platform::TerminalLineResult(std::u16string& line)>;
    using Write = std::function<void(std::u16string_view text)>;

    // readSecret reads the password without showing it (default: readLine).
    bvxConsoleQuestioner(ReadLine readLine, Write write, ReadLine readSecret = {})
        : readLine_(std::move(readLine)), write_(std::move(write)),
          readSecret_(readSecret ? std::move(readSecret) : readLine_) {}

    // The bit of the button chosen; 0 without showing anything for an empty
    // button set. An interrupt while waiting answers Cancel Copy when it is
    // offered.
    std::uint32_t Ask(std::uint32_t buttons, int level, std::u16string_view text);

    // A user name and password for a network resource: OK with both filled
    // in, or Cancel (and both empty) when the user name is left empty or
    // the terminal goes away.
    std::uint32_t AskLogin(std::u16string_view resource, std::u16string& userName,
                           std::u16string& password);

private:
    ReadLine readLine_;
    Write write_;
    ReadLine readSecret_;
};
