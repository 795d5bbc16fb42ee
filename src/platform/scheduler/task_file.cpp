// The ".job" file of a task and the texts of its triggers.
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/scheduler/task_detail.h"
#include "platform/scheduler/task_scheduler.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kTaskFileHeader[] = "[Brevanolith task]";
// Index 0 is Sunday, and a day's index is its bit in weekDays, both when texts are built and when
// names are parsed back.
const char16_t* const kDayNames[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};

// ".job" values are single lines: control bytes and "%" are written as %XX.
std::string EscapeValue(std::u16string_view value) {
    std::string out;
    for (const char c : TextToHost(value)) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20, 0x7F and '%' itself become %XX in upper-case hex, so a newline becomes
        // %0A and "50%" becomes "50%25"; bytes from 0x80 up are kept as they are.
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool UnescapeValue(std::string_view text, std::u16string& value) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // A '%' must be followed by two hex digits: "%4" at the end or "%G1" makes the whole value
        // invalid rather than being kept literally; lower-case digits are also accepted.
        if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) {
            return false;
        }
        bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        i += 2;
    }
    value = HostToText(bytes);
    return true;
}

std::u16string DateText(int year, int month, int day) {
    // Month first, then day, then year, with no padding.
    return Sprintf(u"%d/%d/%d", {month, day, year});
}

// The words of a number in a ".job" trigger line, or -1.
int ReadNumber(std::u16string_view text) {
    // At most nine digits, so value * 10 cannot overflow an int; an empty word, a sign or any
    // other character gives -1, which every caller's range check rejects.
    if (text.empty() || text.size() > 9) {
        return -1;
    }
    int value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

std::vector<std::u16string_view> Words(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string_view> words;
    std::size_t start = 0;
    // Empty pieces are skipped, so ",Mon,,Tue," yields only Mon and Tue, and an empty text yields
    // no words; the loop ends once start moves past the text's size.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

} // namespace

namespace task_detail {

bool IsTaskId(std::string_view id) {
    // Lower-case only, matching the "%02x" that NewTaskId writes, so an upper-case id is refused.
    return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string NewTaskId() {
    unsigned char bytes[8] = {};
    // If getrandom fills fewer than 8 bytes, the id is built from the file-time clock XOR the
    // process id, spread over the 8 bytes lowest byte first.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const std::uint64_t fallback =
            static_cast<std::uint64_t>(CurrentFileTime()) ^ static_cast<std::uint64_t>(::getpid());
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(fallback >> (8 * i));
        }
    }
    std::string id;
    // Each byte becomes two lower-case hex digits, giving the 16 that IsTaskId requires.
    for (const unsigned char byte : bytes) {
        char buffer[3];
        std::snprintf(buffer, sizeof buffer, "%02x", byte);
        id += buffer;
    }
    return id;
}

} // namespace task_detail

using task_detail::IsTaskId;

std::u16string TaskTriggerText(const TaskTrigger& trigger) {
    const std::u16string time = Sprintf(u"%02d:%02d", {trigger.hour, trigger.minute});
    const std::u16string start = DateText(trigger.year, trigger.month, trigger.day);
    switch (trigger.kind) {
    case TaskTriggerKind::Once:
        return u"At " + time + u" on " + start;
    case TaskTriggerKind::Daily:
        return u"At " + time + u" every day, starting " + start;
    case TaskTriggerKind::Weekly: {
        std::u16string days;
        for (int day = 0; day < 7; ++day) {
            // Bit n of weekDays stands for kDayNames[n]: weekDays 34 (bits 1 and 5) gives "Mon,
            // Fri".
            if ((trigger.weekDays & (1u << day)) != 0) {
                days += (days.empty() ? u"" : u", ") + std::u16string(kDayNames[day]);
            }
        }
        return u"At " + time + u" every " + days + u" of every week, starting " + start;
    }
    case TaskTriggerKind::Monthly:
        return u"At " + time +
               Sprintf(u" on day %d of every month, starting ", {trigger.monthDay}) + start;
    case TaskTriggerKind::AtSystemStart:
        return u"Run at system startup";
    case TaskTriggerKind::AtLogon:
        return u"Run at user logon";
    }
    return {};
}

std::u16string TaskTriggerToText(const TaskTrigger& trigger) {
    // The stored form puts the date as YYYY-MM-DD and the time as HH:MM, each a single word with
    // no spaces, so TaskTriggerFromText can split the line on spaces.
    const std::u16string when =
        Sprintf(u" %04d-%02d-%02d %02d:%02d",
                {trigger.year, trigger.month, trigger.day, trigger.hour, trigger.minute});
    switch (trigger.kind) {
    case TaskTriggerKind::Once:
        return u"Once" + when;
    case TaskTriggerKind::Daily:
        return u"Daily" + when;
    case TaskTriggerKind::Weekly: {
        std::u16string days;
        for (int day = 0; day < 7; ++day) {
            if ((trigger.weekDays & (1u << day)) != 0) {
                // Only the first day is preceded by a space and the rest by commas, so all days
                // form one word: weekDays 34 appends " Mon,Fri", which is the fourth word the
                // parser expects.
                days += (days.empty() ? u" " : u",") + std::u16string(kDayNames[day]);
            }
        }
        return u"Weekly" + when + days;
    }
    case TaskTriggerKind::Monthly:
        return u"Monthly" + when + Sprintf(u" %d", {trigger.monthDay});
    case TaskTriggerKind::AtSystemStart:
        return u"AtSystemStart";
    case TaskTriggerKind::AtLogon:
        return u"AtLogon";
    }
    return {};
}

bool TaskTriggerFromText(std::u16string_view text, TaskTrigger& trigger) {
    const std::vector<std::u16string_view> words = Words(text, u' ');
    if (words.empty()) {
        return false;
    }
    // The trigger is reset first, so fields the kind does not use keep their reset values; a
    // failure can leave a partly filled trigger behind.
    trigger = {};
    const std::u16string_view kind = words[0];
    // These two kinds carry no date or time and must be the only word on the line.
    if (kind == u"AtSystemStart" || kind == u"AtLogon") {
        trigger.kind =
            kind == u"AtLogon" ? TaskTriggerKind::AtLogon : TaskTriggerKind::AtSystemStart;
        return words.size() == 1;
    }
    // Once and Daily have three words (kind, date and time); Weekly adds a list of days and
    // Monthly adds a day of the month.
    std::size_t expected = 3;
    if (kind == u"Once") {
        trigger.kind = TaskTriggerKind::Once;
    } else if (kind == u"Daily") {
        trigger.kind = TaskTriggerKind::Daily;
    } else if (kind == u"Weekly") {
        trigger.kind = TaskTriggerKind::Weekly;
        expected = 4;
    } else if (kind == u"Monthly") {
        trigger.kind = TaskTriggerKind::Monthly;
        expected = 4;
    } else {
        return false;
    }
    if (words.size() != expected) {
        return false;
    }
    const std::vector<std::u16string_view> date = Words(words[1], u'-');
    const std::vector<std::u16string_view> time = Words(words[2], u':');
    if (date.size() != 3 || time.size() != 2) {
        return false;
    }
    trigger.year = ReadNumber(date[0]);
    trigger.month = ReadNumber(date[1]);
    trigger.day = ReadNumber(date[2]);
    trigger.hour = ReadNumber(time[0]);
    trigger.minute = ReadNumber(time[1]);
    // Each field is bounded on its own, so day 31 passes in any month, and a -1 from ReadNumber
    // fails here.
    if (trigger.year < 1601 || trigger.month < 1 || trigger.month > 12 || trigger.day < 1 ||
        trigger.day > 31 || trigger.hour < 0 || trigger.hour > 23 || trigger.minute < 0 ||
        trigger.minute > 59) {
        return false;
    }
    if (trigger.kind == TaskTriggerKind::Weekly) {
        for (const std::u16string_view name : Words(words[3], u',')) {
            const auto* found = std::find_if(std::begin(kDayNames), std::end(kDayNames),
                                             [&](const char16_t* day) { return name == day; });
            if (found == std::end(kDayNames)) {
                return false;
            }
            // A repeated day sets the same bit again, so "Mon,Mon" reads as Mon alone.
            trigger.weekDays |= 1u << (found - std::begin(kDayNames));
        }
        // Words drops empty pieces, so a day word made only of commas leaves weekDays at 0 and is
        // refused.
        return trigger.weekDays != 0;
    }
    if (trigger.kind == TaskTriggerKind::Monthly) {
        trigger.monthDay = ReadNumber(words[3]);
        return trigger.monthDay >= 1 && trigger.monthDay <= 31;
    }
    return true;
}

std::string TaskFileText(const ScheduledTask& task) {
    std::string text = std::string(kTaskFileHeader) + "\n";
    // The id is written without escaping, since only ids that pass IsTaskId are read back and
    // those contain nothing but hex digits.
    text += "Id=" + task.id + "\n";
    text += "Application=" + EscapeValue(task.application) + "\n";
    text += "Parameters=" + EscapeValue(task.parameters) + "\n";
    text += "WorkingDirectory=" + EscapeValue(task.workingDirectory) + "\n";
    text += "Creator=" + EscapeValue(task.creator) + "\n";
    text += "Comment=" + EscapeValue(task.comment) + "\n";
    for (const TaskTrigger& trigger : task.triggers) {
        // A trigger's stored form holds only letters, digits, spaces and the '-', ':' and ','
        // separators, so it is written unescaped, one line per trigger.
        text += "Trigger=" + TextToHost(TaskTriggerToText(trigger)) + "\n";
    }
    // Only a disabled task gets this line; when the line is absent, parsing leaves enabled at the
    // value that task = {} gives it.
    if (!task.enabled) {
        text += "Enabled=0\n";
    }
    return text;
}

ErrorCode ParseTaskFile(std::string_view text, ScheduledTask& task) {
    task = {};
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // A trailing carriage return is dropped, so files with CR LF line endings read the same.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The header must match exactly on the first line; empty text never reaches this point, so
        // first stays set and the call fails at the end.
        if (first) {
            if (line != kTaskFileHeader) {
                return kErrorInvalidData;
            }
            first = false;
            continue;
        }
        const std::size_t equals = line.find('=');
        // Empty lines and lines without '=' are skipped; the key runs only up to the first '=', so
        // values may contain '='.
        if (line.empty() || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view raw = line.substr(equals + 1);
        std::u16string value;
        // Id, Trigger and Enabled are matched before unescaping and use their raw text; every
        // other key, unknown ones included, must unescape cleanly or the file is invalid.
        if (key == "Id") {
            task.id = std::string(raw);
        } else if (key == "Trigger") {
            TaskTrigger trigger;
            if (!TaskTriggerFromText(HostToText(raw), trigger)) {
                return kErrorInvalidData;
            }
            // Trigger lines accumulate in file order, while a repeated value key keeps its last
            // value.
            task.triggers.push_back(trigger);
        } else if (key == "Enabled") {
            // Any value except "0" means enabled.
            task.enabled = raw != "0";
        } else if (!UnescapeValue(raw, value)) {
            return kErrorInvalidData;
        } else if (key == "Application") {
            task.application = value;
        } else if (key == "Parameters") {
            task.parameters = value;
        } else if (key == "WorkingDirectory") {
            task.workingDirectory = value;
        } else if (key == "Creator") {
            task.creator = value;
        } else if (key == "Comment") {
            task.comment = value;
        }
    }
    // A file is valid only with its header and an id of 16 lower-case hex digits; it may have no
    // triggers.
    return first || !IsTaskId(task.id) ? kErrorInvalidData : kErrorSuccess;
}

std::vector<std::u16string> SplitTaskParameters(std::u16string_view parameters) {
    std::vector<std::u16string> words;
    std::size_t i = 0;
    while (i < parameters.size()) {
        while (i < parameters.size() && (parameters[i] == u' ' || parameters[i] == u'\t')) {
            ++i;
        }
        if (i >= parameters.size()) {
            break;
        }
        std::u16string word;
        bool quoted = false;
        for (; i < parameters.size(); ++i) {
            const char16_t c = parameters[i];
            // Quotes switch whether spaces and tabs split words, and inside quotes a doubled quote
            // adds one literal quote: a "b c" "x""y" splits into a, b c and x"y.
            if (c == u'"') {
                if (quoted && i + 1 < parameters.size() && parameters[i + 1] == u'"') {
                    word += u'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && (c == u' ' || c == u'\t')) {
                break;
            } else {
                word += c;
            }
        }
        // A word is pushed even when it is empty, so "" yields one empty parameter, while a""b
        // outside quotes gives ab.
        words.push_back(std::move(word));
    }
    return words;
}

bool IsValidTaskName(std::u16string_view name) {
    // The view is given length 3 so that its embedded NUL is part of the set; names containing
    // '\\', '/' or NUL are refused, as are "." and "..".
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(std::u16string_view(u"\\/\0", 3)) == std::u16string_view::npos;
}

} // namespace platform
