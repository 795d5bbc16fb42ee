/*
 * Turns command text into a tree of parsed items, guided by a tree of option definitions.
 * defineOption builds the bvxToken definitions at top level or under a parent. parse then pulls
 * tokens with nextCommandToken, choosing how to lex from the value kind the pending definition
 * expects. Each option becomes a top-level item, with its values, keywords or flag letters as
 * children, and text met outside any option gathers under one item numbered 0. Dates and times are
 * read straight from the raw text by readDate, readTime and readDateTime, and quoteText and
 * unquoteText handle doubled-quote values.
 */
#include "profile/token_parser.h"

#include "fs/text_file.h"
#include "platform/drives.h"
#include "platform/format.h"
#include "platform/text.h"
#include "profile/path_rules.h"
#include "profile/texts.h"

#include <limits>

namespace {

bool IsAsciiOrAnyLetter(char16_t c) {
    return platform::IsAlpha(c);
}

// The path-character classes of the system: characters valid in a long file
// name, and the separators "\", "/" and ":".
bool IsLongNameCharacter(char16_t c) {
    // Control characters below 0x20 never belong to a name, and the switch rejects the reserved
    // punctuation, separators included; IsPathSeparator admits those separately.
    if (c < 0x20) {
        return false;
    }
    switch (c) {
    case u'"':
    case u'*':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'\\':
    case u'|':
        return false;
    default:
        return true;
    }
}
bool IsPathSeparator(char16_t c) {
    return c == u'\\' || c == u'/' || c == u':';
}

// The value of a text's leading digits, held at the largest 32-bit value.
std::int32_t LeadingNumber(std::u16string_view text) {
    // Accumulates in 64 bits so the check after each digit catches overflow before the cast:
    // "99999999999" gives 2147483647. It stops at the first non-digit, so "12ab" gives 12, and
    // text without a leading digit gives 0.
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            break;
        }
        value = value * 10 + (c - u'0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return std::numeric_limits<std::int32_t>::max();
        }
    }
    return static_cast<std::int32_t>(value);
}

bool StartsWithDigit(std::u16string_view text) {
    return !text.empty() && text[0] >= u'0' && text[0] <= u'9';
}

// A token by the basic rule, not unquoted.
std::u16string_view NextBasicToken(std::u16string_view text, std::size_t& position) {
    // The returned view points into text, and position has already moved past the token.
    const BasicToken token = ScanBasicToken(text, position);
    position = token.end;
    return text.substr(token.begin, token.end - token.begin);
}

bool ReadNumberToken(std::u16string_view text, std::size_t& position, int& value) {
    const std::u16string_view token = NextBasicToken(text, position);
    // Only the first character must be a digit; trailing characters in the token are dropped by
    // LeadingNumber.
    if (!StartsWithDigit(token)) {
        return false;
    }
    value = LeadingNumber(token);
    return true;
}

bool ReadSeparator(std::u16string_view text, std::size_t& position, char16_t separator) {
    const std::u16string_view token = NextBasicToken(text, position);
    // True only when the whole token is the one separator character. Either way position has moved
    // past the token, so a caller that wants to retry must restore it, as readTime does.
    return token.size() == 1 && token[0] == separator;
}

std::u16string Format(std::u16string_view format, std::u16string_view a) {
    return platform::Sprintf(format, {a});
}

} // namespace

// Only Option items match. Value children are skipped even when their number, which is their
// leading number, equals wanted.
bvxParsedItem* bvxParsedItem::findChild(std::int32_t wanted) const {
    for (bvxParsedItem* child = firstChild(); child != nullptr; child = child->next()) {
        if (child->kind == Option && child->number == wanted) {
            return child;
        }
    }
    return nullptr;
}

bvxTokenParser::~bvxTokenParser() {
    bvxToken::DestroyList(firstDefinition_);
    bvxParsedItem::DestroyList(firstItem_);
}

bvxToken* bvxTokenParser::defineOption(bvxToken* parent, std::int32_t number,
                                       std::int32_t valueKind, std::u16string_view text,
                                       std::uint32_t marks) {
    // Number 0 is refused because parse files loose text under a top-level item numbered 0, and
    // findItem(0) looks for that item.
    if (number == 0) {
        return nullptr;
    }
    // Uniqueness is checked only among siblings under the same parent, so a flag letter may reuse
    // a top-level option's number.
    bvxToken* sibling = parent != nullptr ? parent->firstChild() : firstDefinition_.get();
    for (; sibling != nullptr; sibling = sibling->next()) {
        if (sibling->number == number) {
            return nullptr;
        }
    }
    auto definition = std::make_unique<bvxToken>();
    definition->number = number;
    definition->valueKind = valueKind;
    definition->marks = marks;
    std::u16string name(text);
    // Only the first switch character is removed, so "-as-of" and "as-of" define the same name,
    // but "--x" is stored as "-x".
    if (!name.empty() && (name[0] == u'-' || name[0] == u'/')) {
        name.erase(0, 1);
    }
    // Any colon sets the Colon mark and every colon is removed, so "d:" defines the name "d",
    // whose value may follow a ":" token.
    if (name.find(u':') != std::u16string::npos) {
        definition->marks |= bvxToken::Colon;
        std::erase(name, u':');
    }
    definition->text = std::move(name);
    if (parent != nullptr) {
        return parent->appendChild(std::move(definition));
    }
    return bvxToken::AppendTo(firstDefinition_, lastDefinition_, nullptr, std::move(definition));
}

bvxToken* bvxTokenParser::findOptionByName(const bvxToken* parent, std::u16string_view name) const {
    bvxToken* option = parent != nullptr ? parent->firstChild() : firstDefinition_.get();
    for (; option != nullptr; option = option->next()) {
        // Names compare without regard to case, and the first match in definition order wins.
        if (platform::EqualsNoCase(option->text, name)) {
            return option;
        }
    }
    return nullptr;
}

bvxParsedItem* bvxTokenParser::findItem(std::int32_t number) const {
    for (bvxParsedItem* item = firstItem_.get(); item != nullptr; item = item->next()) {
        if (item->kind == bvxParsedItem::Option && item->number == number) {
            return item;
        }
    }
    return nullptr;
}

void bvxTokenParser::removeItem(bvxParsedItem* item) {
    if (item == nullptr) {
        return;
    }
    // Unlinking hands the owning pointer to RemoveFrom, which drops it, so the item and its
    // children are destroyed and item must not be used afterwards.
    if (item->parent() != nullptr) {
        item->parent()->removeChild(item);
    } else {
        bvxParsedItem::RemoveFrom(firstItem_, lastItem_, item);
    }
}

bvxParsedItem* bvxTokenParser::addItem(bvxParsedItem* parent, std::int32_t kind,
                                       std::int32_t number, std::u16string_view text) {
    auto item = std::make_unique<bvxParsedItem>();
    item->kind = kind;
    item->number = number;
    item->text = text;
    // The count includes every item made, children as well as top-level items.
    ++itemCount_;
    if (parent != nullptr) {
        return parent->appendChild(std::move(item));
    }
    return bvxParsedItem::AppendTo(firstItem_, lastItem_, nullptr, std::move(item));
}

bool bvxTokenParser::parse(std::u16string_view text, std::size_t& position, std::u16string& error) {
    const bvxToken* definition = nullptr;
    bvxParsedItem* option = nullptr;
    bool nameExpected = false;
    bool lookAgain = false;
    // The switch characters as typed ("-", "--", "/"), so that messages show
    // the option the way the user wrote it.
    std::u16string switchTyped;

    // An option that needs a value must have one before the next option or
    // the end of the text.
    auto lacksValue = [&]() {
        // Keyword and flag-letter options never need a child, and neither does an option marked
        // Optional.
        return definition != nullptr && definition->valueKind != bvxToken::KeywordChoice &&
               definition->valueKind != bvxToken::FlagLetters &&
               (definition->marks & bvxToken::Optional) == 0 && option != nullptr &&
               option->firstChild() == nullptr;
    };

    // The first token is lexed as a file name, so a leading path such as C:\dir\p stays one token
    // despite its ":" and "\".
    std::u16string token = nextCommandToken(text, position, bvxToken::FileName);
    // The pending-token test keeps a token put back by lookAgain alive after position has reached
    // the end; an empty token at the end stops the loop.
    while (position < text.size() || !token.empty()) {
        lookAgain = false;
        // Two switch characters in a row, as in "--as-of", accumulate in switchTyped. An earlier
        // option still lacking its value fails here, before the new one starts.
        if (token == u"-" || token == u"/") {
            if (lacksValue()) {
                error = Format(kTextExpectsParameter, option->text);
                return false;
            }
            definition = nullptr;
            switchTyped = nameExpected ? switchTyped + token : token;
            nameExpected = true;
        } else if (nameExpected) {
            nameExpected = false;
            // The name must match a top-level definition, and the item's text keeps the switch as
            // typed.
            const bvxToken* found = findOptionByName(nullptr, token);
            if (found == nullptr) {
                error = Format(kTextInvalidOption, switchTyped + token);
                return false;
            }
            option = addItem(nullptr, bvxParsedItem::Option, found->number, switchTyped + token);
            definition = found;
        } else if (definition == nullptr) {
            // With no option awaiting values, the token is loose. All loose tokens go under one
            // item numbered 0, created on first use, as Text children numbered by their leading
            // digits.
            bvxParsedItem* loose = findItem(0);
            if (loose == nullptr) {
                loose = addItem(nullptr, bvxParsedItem::Option, 0, u"");
            }
            bvxParsedItem* value = addItem(loose, bvxToken::Text, LeadingNumber(token), token);
            value->on = 1;
        } else if ((token == u":" && (definition->marks & bvxToken::Colon) != 0) ||
                   (token == u"," && (definition->marks & bvxToken::List) != 0)) {
            // a separator
        } else if (definition->valueKind >= bvxToken::Text &&
                   definition->valueKind <= bvxToken::DateTime) {
            // For a DateTime option the loop arrives here with an empty token (see the end of the
            // loop), so position stands right after the option name or the previous value.
            if (definition->valueKind == bvxToken::DateTime) {
                // The date is read from the raw text. A colon right after the
                // option name is its separator; an option or the end of the
                // text there means no value (the date limit is switched off).
                std::size_t at = position;
                while (at < text.size() && platform::IsSpace(text[at])) {
                    ++at;
                }
                // A colon is taken as the separator only before the option's first value.
                if (at < text.size() && text[at] == u':' && option->firstChild() == nullptr) {
                    ++at;
                    while (at < text.size() && platform::IsSpace(text[at])) {
                        ++at;
                    }
                }
                if (at >= text.size() || text[at] == u'-' || text[at] == u'/') {
                    position = at;
                    definition = nullptr;
                } else {
                    // A date and time given as one argument of the shell
                    // ("--as-of '1/31/2024 18:00'") reaches here in quotes.
                    const bool quoted = text[at] == u'"';
                    // Reading starts after an opening quotation mark. The closing one must follow
                    // the date, and it is stepped over once the item is made.
                    position = quoted ? at + 1 : at;
                    platform::SystemTime when{};
                    if (!readDateTime(text, position, when, true) ||
                        (quoted && (position >= text.size() || text[position] != u'"'))) {
                        error = Format(kTextInvalidDateTime, text.substr(at, 10));
                        return false;
                    }
                    const std::size_t start = quoted ? at + 1 : at;
                    // The item's text is the date as typed, without quotation marks, and its
                    // number is 0.
                    bvxParsedItem* value = addItem(option, bvxToken::DateTime, 0,
                                                   text.substr(start, position - start));
                    position += quoted ? 1 : 0;
                    value->dateTime = when;
                    // Unless the option takes a list, one value completes it, and the following
                    // text is loose or another option.
                    if ((definition->marks & bvxToken::List) == 0) {
                        definition = nullptr;
                    }
                }
            } else {
                // A token that began with a quotation mark was already unquoted by
                // nextCommandToken.
                std::u16string value = token;
                if (definition->valueKind == bvxToken::FileName) {
                    // A host path typed by the user becomes the program's form.
                    value = platform::AcceptTypedPath(value);
                    if (!IsAcceptablePath(value)) {
                        error = Format(kTextInvalidFileName, token);
                        return false;
                    }
                } else if (definition->valueKind == bvxToken::Number && !StartsWithDigit(value)) {
                    error = Format(kTextNumberExpected, token);
                    return false;
                }
                // Every value item is numbered by its leading digits: a Number value "42" gets
                // number 42 and text "42".
                addItem(option, definition->valueKind, LeadingNumber(value), value);
                if ((definition->marks & bvxToken::List) == 0) {
                    definition = nullptr;
                }
            }
        } else if (definition->valueKind == bvxToken::FlagLetters) {
            // Letters are on until a "-" and on again after a "+". For example, "ab-c+d" gives a
            // on, b on, c off and d on, each an Option child whose on field is 1 or 0.
            std::int32_t sign = 1;
            for (char16_t letter : token) {
                if (letter == u'+') {
                    sign = 1;
                } else if (letter == u'-') {
                    sign = 0;
                } else {
                    const std::u16string name(1, letter);
                    const bvxToken* sub = findOptionByName(definition, name);
                    if (sub == nullptr) {
                        error = platform::Sprintf(kTextUnknownLetter, {option->text, name});
                        return false;
                    }
                    bvxParsedItem* flag =
                        addItem(option, bvxParsedItem::Option, sub->number, sub->text);
                    flag->on = sign;
                }
            }
            // All the letters arrive in one token, so the option is complete after it.
            definition = nullptr;
        } else {
            // Here the definition's children are its keywords. With none, the token can belong to
            // nothing.
            if (definition->firstChild() == nullptr) {
                error = Format(kTextUnrecognizedItem, token);
                return false;
            }
            const bvxToken* keyword = findOptionByName(definition, token);
            if (keyword != nullptr) {
                addItem(option, bvxParsedItem::Option, keyword->number, keyword->text);
            } else {
                // A token that is no keyword ends the option's keywords. lookAgain keeps the
                // token, so the next pass treats it as loose text or a switch. Keywords in a row
                // all attach to the same option.
                definition = nullptr;
                lookAgain = true;
            }
        }
        if (!lookAgain) {
            // While a DateTime option waits for its value no token is lexed, and the empty token
            // sends the next pass into the raw date reader.
            if (definition != nullptr && definition->valueKind == bvxToken::DateTime) {
                token.clear(); // the date reader reads the raw text itself
                // At the end of the text the loop is left here, and lacksValue below decides
                // whether the missing value is an error.
                if (position >= text.size()) {
                    break;
                }
                continue;
            }
            // With no option pending, tokens are lexed as Text, so later loose text is split at
            // characters other than letters, digits, "\", "-" and "+", unlike the first token.
            token = nextCommandToken(
                text, position, definition != nullptr ? definition->valueKind : bvxToken::Text);
        }
    }
    // An option still waiting at the end is reported just as one waiting before a new switch.
    if (lacksValue()) {
        error = Format(kTextExpectsParameter, option->text);
        return false;
    }
    return true;
}

std::u16string nextCommandToken(std::u16string_view text, std::size_t& position,
                                std::int32_t expectedKind) {
    // After the spaces are skipped, an empty result means the end of the text, which parse takes
    // as the end of input.
    while (position < text.size() && platform::IsSpace(text[position])) {
        ++position;
    }
    if (position >= text.size()) {
        return std::u16string();
    }
    const std::size_t start = position;
    const char16_t first = text[position];
    // A quoted token is scanned by the basic rule and returned unquoted, whatever kind is
    // expected.
    if (first == u'"') {
        const BasicToken token = ScanBasicToken(text, position);
        position = token.end;
        std::u16string value(text.substr(token.begin, token.end - token.begin));
        UnquoteValue(value);
        return value;
    }
    if (first >= u'0' && first <= u'9') {
        // A digit starts a run of digits only, so "1/31" splits into "1", "/" and "31".
        while (position < text.size() && text[position] >= u'0' && text[position] <= u'9') {
            ++position;
        }
    } else if (expectedKind == bvxToken::FlagLetters &&
               (IsAsciiOrAnyLetter(first) || first == u'+' || first == u'-')) {
        // For flag letters a run may start with "+" or "-", so "-ab+c" after the option stays one
        // token instead of reading as a new switch.
        while (position < text.size() && (platform::IsAlnum(text[position]) ||
                                          text[position] == u'+' || text[position] == u'-')) {
            ++position;
        }
    } else if (IsAsciiOrAnyLetter(first) || first == u'\\') {
        if (expectedKind == bvxToken::FileName) {
            // A file name runs to the next space and may hold separators, so C:\dir\a.txt is one
            // token.
            while (position < text.size() && !platform::IsSpace(text[position]) &&
                   (IsLongNameCharacter(text[position]) || IsPathSeparator(text[position]))) {
                ++position;
            }
        } else {
            // Other words take letters, digits, "\", "-" and "+", so "as-of" is one token, while
            // "." ends it.
            while (position < text.size() &&
                   (platform::IsAlnum(text[position]) || text[position] == u'\\' ||
                    text[position] == u'-' || text[position] == u'+')) {
                ++position;
            }
        }
    } else {
        // Any other character is a token on its own, such as "/", ":" or ",".
        ++position;
    }
    return std::u16string(text.substr(start, position - start));
}

namespace {

bool ValidCalendarDate(const platform::SystemTime& date) {
    platform::FileTime unused = 0;
    platform::SystemTime check = date;
    check.hour = check.minute = check.second = check.milliseconds = 0;
    // The month range check comes before kDays is indexed, keeping the index within 0..11.
    if (date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = kDays[date.month - 1];
    // Gregorian leap years: 2024 and 2000 give February 29 days, 1900 gives 28. The platform
    // conversion then checks the date with its time of day cleared.
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    if (date.month == 2 && leap) {
        days = 29;
    }
    return date.day <= days && platform::SystemTimeToFileTime(check, unused);
}

} // namespace

bool readDate(std::u16string_view text, std::size_t& position, platform::SystemTime& date) {
    date = platform::SystemTime{0, 0, 0, 0, 0, 0, 0, 0};
    int month = 0;
    int day = 0;
    int year = 0;
    // Month, day and year are separate basic tokens: "1/31/24" reads month 1, day 31, year 24.
    if (!ReadNumberToken(text, position, month) || !ReadSeparator(text, position, u'/') ||
        !ReadNumberToken(text, position, day) || !ReadSeparator(text, position, u'/') ||
        !ReadNumberToken(text, position, year)) {
        return false;
    }
    // Two-digit years 0..39 become 2000..2039 and 40..99 become 1940..1999, so 24 becomes 2024 and
    // 85 becomes 1985; 100 and above stay as written.
    if (year < 100) {
        year += year > 39 ? 1900 : 2000;
    }
    platform::SystemTime result{year, month, 0, day, 0, 0, 0, 0};
    // On failure date stays zeroed, but position has already moved past the tokens read.
    if (!ValidCalendarDate(result)) {
        return false;
    }
    date = result;
    return true;
}

bool readTime(std::u16string_view text, std::size_t& position, platform::SystemTime& time) {
    time = platform::SystemTime{0, 0, 0, 0, 0, 0, 0, 0};
    int hour = 0;
    int minute = 0;
    int second = 0;
    // LeadingNumber caps huge values at the 32-bit maximum, so they fail the hour and minute range
    // checks.
    if (!ReadNumberToken(text, position, hour) || hour >= 24 ||
        !ReadSeparator(text, position, u':') || !ReadNumberToken(text, position, minute) ||
        minute >= 60) {
        return false;
    }
    const std::size_t beforeSeconds = position;
    // Seconds are optional. Without a ":" position goes back, leaving the token after the minutes
    // to the caller.
    if (ReadSeparator(text, position, u':')) {
        if (!ReadNumberToken(text, position, second) || second > 59) {
            return false;
        }
    } else {
        position = beforeSeconds;
    }
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return true;
}

bool readDateTime(std::u16string_view text, std::size_t& position, platform::SystemTime& dateTime,
                  bool timeOptional) {
    dateTime = platform::SystemTime{0, 0, 0, 0, 0, 0, 0, 0};
    const std::size_t start = position;
    // Looks ahead on a copy of the position. The second token sets the order: ":" means time then
    // date, as in "18:00 1/31/2024", and "/" means date then time. position then returns to the
    // start for the real reading.
    std::size_t probe = position;
    if (!StartsWithDigit(NextBasicToken(text, probe))) {
        return false;
    }
    const std::u16string_view second = NextBasicToken(text, probe);
    platform::SystemTime date{};
    platform::SystemTime time{};
    position = start;
    if (second == u":") {
        if (!readTime(text, position, time) || !readDate(text, position, date)) {
            return false;
        }
    } else if (second == u"/") {
        if (!readDate(text, position, date)) {
            return false;
        }
        const std::size_t beforeTime = position;
        // With timeOptional a date alone is accepted at 00:00:00, and position is put back to just
        // after the date.
        if (!readTime(text, position, time)) {
            if (!timeOptional) {
                return false;
            }
            position = beforeTime;
            time = platform::SystemTime{0, 0, 0, 0, 0, 0, 0, 0};
        }
    } else {
        return false;
    }
    dateTime = platform::SystemTime{date.year, date.month,  0,           date.day,
                                    time.hour, time.minute, time.second, 0};
    return true;
}

std::u16string quoteText(std::u16string_view text) {
    std::u16string quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    // Each inner quotation mark is doubled, so a"b becomes "a""b".
    for (char16_t c : text) {
        quoted += c;
        if (c == u'"') {
            quoted += u'"';
        }
    }
    quoted += u'"';
    return quoted;
}

std::size_t unquoteText(std::u16string& text) {
    // The returned length is that of the text as UnquoteValue leaves it.
    UnquoteValue(text);
    return text.size();
}
