/*
 * Expands printf-style formats and numbered message inserts over UTF-16 text from a typed argument
 * list. Sprintf walks the format and hands each directive to ParseDirective, which may draw '*'
 * width and precision arguments through the NextArg cursor before the conversion takes its own.
 * AppendConversion then renders the result as text, a character or a number. Numbers are rebuilt
 * into a narrow format and printed by snprintf, with the As* helpers turning whatever alternative
 * an argument holds into the type the conversion wants. FormatMessageText scans %N inserts and
 * formats each one by calling Sprintf with that single argument.
 */
#include "platform/format.h"

#include "platform/text.h"

#include <cstdio>
#include <limits>
#include <string>

namespace platform {

namespace {

// One parsed conversion. The flags are kept as narrow characters so they can be put back into a
// snprintf format, width and precision stay -1 when absent, and conversion is 0 until
// ParseDirective stores an ASCII letter.
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    bool wide64 = false;       // ll, I64, j, z, t, L: the full 64 bits are meant
    bool narrowString = false; // %S, %hs
    char conversion = 0;
};

// True only when the variant holds exactly T; no conversion between alternatives is tried.
template <typename T> bool Holds(const FormatArg& arg) {
    return std::holds_alternative<T>(arg.value());
}

// Gives an int64_t for any numeric alternative, a char16_t or a pointer's address. A uint64_t
// above INT64_MAX wraps to a negative value, and a double is truncated toward zero.
std::int64_t AsSigned(const FormatArg& arg) {
    return std::visit(
        [](const auto& v) -> std::int64_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, std::uint64_t> ||
                          std::is_same_v<V, char16_t>) {
                return static_cast<std::int64_t>(v);
            } else if constexpr (std::is_same_v<V, double>) {
                return static_cast<std::int64_t>(v);
            } else if constexpr (std::is_same_v<V, const void*>) {
                return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(v));
            } else {
                // Both string views land here, so text passed to a numeric conversion prints as 0.
                return 0;
            }
        },
        arg.value());
}

// Unsigned view for %u %x %X %o. Alternatives other than int64_t go through AsSigned, so a
// uint64_t keeps its bits unchanged.
std::uint64_t AsUnsigned(const FormatArg& arg, bool wide64) {
    if (Holds<std::int64_t>(arg)) {
        const std::int64_t v = std::get<std::int64_t>(arg.value());
        // An int argument printed with %u or %x reads as its 32 bits, as in C.
        if (!wide64 && v >= std::numeric_limits<std::int32_t>::min() &&
            v <= std::numeric_limits<std::int32_t>::max()) {
            // Example: -1 with %x becomes 0xFFFFFFFF and prints ffffffff, while with %llx (wide64)
            // the next line keeps all 64 bits and prints ffffffffffffffff.
            return static_cast<std::uint32_t>(v);
        }
        return static_cast<std::uint64_t>(v);
    }
    return static_cast<std::uint64_t>(AsSigned(arg));
}

// Double view for floating conversions. A uint64_t is converted directly, so values above
// INT64_MAX stay positive instead of passing through the signed path.
double AsDouble(const FormatArg& arg) {
    if (Holds<double>(arg)) {
        return std::get<double>(arg.value());
    }
    if (Holds<std::uint64_t>(arg)) {
        return static_cast<double>(std::get<std::uint64_t>(arg.value()));
    }
    return static_cast<double>(AsSigned(arg));
}

// Text view for %s. Strings are copied or decoded from UTF-8, and numbers are rendered by
// std::to_string, so a double shows six decimals (1.5 becomes 1.500000). A pointer shows a fixed
// placeholder, not its address.
std::u16string AsText(const FormatArg& arg) {
    if (Holds<std::u16string_view>(arg)) {
        return std::u16string(std::get<std::u16string_view>(arg.value()));
    }
    if (Holds<std::string_view>(arg)) {
        return Utf8ToText(std::get<std::string_view>(arg.value()));
    }
    if (Holds<char16_t>(arg)) {
        return std::u16string(1, std::get<char16_t>(arg.value()));
    }
    if (Holds<double>(arg)) {
        return AsciiToText(std::to_string(std::get<double>(arg.value())));
    }
    if (Holds<std::uint64_t>(arg)) {
        return AsciiToText(std::to_string(std::get<std::uint64_t>(arg.value())));
    }
    if (Holds<const void*>(arg)) {
        return u"(pointer)";
    }
    return AsciiToText(std::to_string(AsSigned(arg)));
}

// Pads with spaces up to the width: on the right when the '-' flag is present, otherwise on the
// left, and the '0' flag has no effect here. Example: "ab" with width 5 gives "   ab", and with
// '-' gives "ab   ". Text already at or over the width is returned as it is.
std::u16string Pad(std::u16string text, const Directive& directive) {
    if (directive.width < 0 || text.size() >= static_cast<std::size_t>(directive.width)) {
        return text;
    }
    const std::size_t fill = static_cast<std::size_t>(directive.width) - text.size();
    if (directive.flags.find('-') != std::string::npos) {
        text.append(fill, u' ');
    } else {
        text.insert(0, fill, u' ');
    }
    return text;
}

// Numbers go through the C library's narrow printf with the same directive.
std::u16string FormatNumber(const Directive& directive, const FormatArg& arg) {
    // Rebuilds the directive as a narrow format and forces the ll length, so every integer is
    // passed as 64-bit. Example: flags "0", width 8 and conversion x become "%08llx".
    std::string format = "%" + directive.flags;
    if (directive.width >= 0) {
        format += std::to_string(directive.width);
    }
    if (directive.precision >= 0) {
        format += "." + std::to_string(directive.precision);
    }
    char buffer[512];
    int n = 0;
    switch (directive.conversion) {
    case 'd':
    case 'i':
        // A uint64_t is reinterpreted as int64_t here, so values above INT64_MAX print negative.
        format += "lld";
        n = std::snprintf(buffer, sizeof buffer, format.c_str(),
                          static_cast<long long>(
                              Holds<std::uint64_t>(arg)
                                  ? static_cast<std::int64_t>(std::get<std::uint64_t>(arg.value()))
                                  : AsSigned(arg)));
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        format += "ll";
        format += directive.conversion;
        n = std::snprintf(buffer, sizeof buffer, format.c_str(),
                          static_cast<unsigned long long>(AsUnsigned(arg, directive.wide64)));
        break;
    case 'p':
        // A non-pointer argument is printed as the address formed from its integer value.
        format += "p";
        n = std::snprintf(
            buffer, sizeof buffer, format.c_str(),
            Holds<const void*>(arg)
                ? std::get<const void*>(arg.value())
                : reinterpret_cast<const void*>(static_cast<std::uintptr_t>(AsSigned(arg))));
        break;
    // Only the floating conversions reach here: Sprintf calls this only for letters in its known
    // list, and AppendConversion handles s, S, c and C itself.
    default: // e E f F g G a A
        format += directive.conversion;
        n = std::snprintf(buffer, sizeof buffer, format.c_str(), AsDouble(arg));
        break;
    }
    // If snprintf reports an error, the result is empty text.
    if (n < 0) {
        return {};
    }
    // snprintf returns the full length it needed, so an n of 512 or more means the buffer holds a
    // cut-off result.
    if (static_cast<std::size_t>(n) >= sizeof buffer) {
        // The string has room for n characters plus the terminator snprintf writes, and is cut
        // back to n after printing.
        std::string large(static_cast<std::size_t>(n) + 1, '\0');
        // Only enormous widths or precisions get here; print again at full size.
        if (directive.conversion == 'd' || directive.conversion == 'i') {
            std::snprintf(large.data(), large.size(), format.c_str(),
                          static_cast<long long>(AsSigned(arg)));
        } else if (directive.conversion == 'u' || directive.conversion == 'x' ||
                   directive.conversion == 'X' || directive.conversion == 'o') {
            std::snprintf(large.data(), large.size(), format.c_str(),
                          static_cast<unsigned long long>(AsUnsigned(arg, directive.wide64)));
        } else if (directive.conversion != 'p') {
            std::snprintf(large.data(), large.size(), format.c_str(), AsDouble(arg));
        }
        large.resize(static_cast<std::size_t>(n));
        return AsciiToText(large);
    }
    return AsciiToText(std::string_view(buffer, static_cast<std::size_t>(n)));
}

// Reads one conversion directive after its '%'; position is left after it.
bool ParseDirective(std::u16string_view format, std::size_t& position, Directive& directive,
                    const FormatArg* (*nextArg)(void*), void* context) {
    // Returns 0 past the end. No later test accepts 0, so a format that stops mid-directive fails
    // at the conversion check.
    auto peek = [&]() -> char16_t { return position < format.size() ? format[position] : 0; };
    // Flags are collected in order, may repeat, and are passed to snprintf exactly as written.
    while (position < format.size()) {
        const char16_t c = peek();
        if (c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0') {
            directive.flags.push_back(static_cast<char>(c));
            ++position;
        } else {
            break;
        }
    }
    // A '*' width takes the next argument, before the conversion's own argument. A missing
    // argument gives width 0, and a negative one becomes the '-' flag with its magnitude.
    if (peek() == u'*') {
        ++position;
        const FormatArg* arg = nextArg(context);
        directive.width = arg ? static_cast<int>(AsSigned(*arg)) : 0;
        if (directive.width < 0) {
            directive.flags.push_back('-');
            directive.width = -directive.width;
        }
    } else {
        // Digits build up the width. Going past 100000 fails the parse, and Sprintf then copies
        // the rest of the format as written.
        while (IsDigit(peek())) {
            directive.width = (directive.width < 0 ? 0 : directive.width) * 10 + (peek() - u'0');
            ++position;
            if (directive.width > 100000) {
                return false;
            }
        }
    }
    if (peek() == u'.') {
        ++position;
        // A '.' with no digits after it means precision 0.
        directive.precision = 0;
        if (peek() == u'*') {
            ++position;
            const FormatArg* arg = nextArg(context);
            directive.precision = arg ? static_cast<int>(AsSigned(*arg)) : 0;
            // A negative '*' precision counts as no precision at all.
            if (directive.precision < 0) {
                directive.precision = -1;
            }
        } else {
            while (IsDigit(peek())) {
                directive.precision = directive.precision * 10 + (peek() - u'0');
                ++position;
                if (directive.precision > 100000) {
                    return false;
                }
            }
        }
    }
    // Length prefixes.
    for (;;) {
        // Prefixes loop so they can stack. I64 and I32 are tested before a lone 'I', and h, l, w
        // and I32 are consumed without changing wide64. Example: "I64d" sets wide64 and leaves 'd'
        // as the conversion.
        const std::u16string_view rest = format.substr(position);
        if (rest.starts_with(u"I64")) {
            directive.wide64 = true;
            position += 3;
        } else if (rest.starts_with(u"I32")) {
            position += 3;
        } else if (rest.starts_with(u"ll") || rest.starts_with(u"hh")) {
            directive.wide64 = directive.wide64 || rest[0] == u'l';
            position += 2;
        } else if (!rest.empty() && (rest[0] == u'j' || rest[0] == u'z' || rest[0] == u't' ||
                                     rest[0] == u'L' || rest[0] == u'I')) {
            directive.wide64 = true;
            ++position;
        } else if (!rest.empty() && rest[0] == u'h') {
            directive.narrowString = true;
            ++position;
        } else if (!rest.empty() && (rest[0] == u'l' || rest[0] == u'w')) {
            ++position;
        } else {
            break;
        }
    }
    const char16_t conversion = peek();
    // A missing or non-ASCII conversion letter fails the parse, because the letter must fit the
    // narrow Directive::conversion.
    if (conversion == 0 || conversion > 0x7F) {
        return false;
    }
    directive.conversion = static_cast<char>(conversion);
    ++position;
    return true;
}

// Walks the argument list in order. '*' fields and conversions share it, so they use up arguments
// in the order they appear in the format.
struct ArgCursor {
    FormatArgs args;
    std::size_t next = 0;
};

// Returns the next argument and advances, or returns null once every argument is used.
const FormatArg* NextArg(void* context) {
    auto* cursor = static_cast<ArgCursor*>(context);
    if (cursor->next >= cursor->args.size()) {
        return nullptr;
    }
    return cursor->args.begin() + cursor->next++;
}

// Renders one conversion. A missing argument prints "(null)" for strings, a NUL character for c
// and C, and nothing at all for numbers.
void AppendConversion(std::u16string& out, const Directive& directive, const FormatArg* arg) {
    switch (directive.conversion) {
    case 's':
    case 'S': {
        std::u16string text = arg ? AsText(*arg) : u"(null)";
        // Precision cuts a string to that many UTF-16 units before padding; "hello" with %.3s
        // gives "hel".
        if (directive.precision >= 0 &&
            text.size() > static_cast<std::size_t>(directive.precision)) {
            text.resize(static_cast<std::size_t>(directive.precision));
        }
        out += Pad(std::move(text), directive);
        break;
    }
    case 'c':
    case 'C': {
        char16_t c = 0;
        if (arg) {
            // Numbers are cast to a single UTF-16 unit, which keeps their low 16 bits.
            c = Holds<char16_t>(*arg) ? std::get<char16_t>(arg->value())
                                      : static_cast<char16_t>(AsSigned(*arg));
        }
        out += Pad(std::u16string(1, c), directive);
        break;
    }
    default:
        if (arg) {
            // For numbers, width and flags are applied by snprintf rather than by Pad.
            out += FormatNumber(directive, *arg);
        }
        break;
    }
}

} // namespace

std::u16string Sprintf(std::u16string_view format, FormatArgs args) {
    std::u16string out;
    // The reserved size is only a starting estimate; the string grows as needed.
    out.reserve(format.size() + 16);
    ArgCursor cursor{args, 0};
    std::size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // %% is handled before parsing so that it uses no argument.
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out.push_back(u'%');
            i += 2;
            continue;
        }
        std::size_t position = i + 1;
        Directive directive;
        // When a parse fails, everything from this '%' to the end is copied literally and
        // formatting stops.
        if (!ParseDirective(format, position, directive, &NextArg, &cursor)) {
            out.append(format.substr(i));
            break;
        }
        // A letter outside this list uses no argument of its own, so "%q" is written out as "%q".
        // Any '*' fields before it have already drawn their arguments.
        const char kKnown[] = "diuxXoeEfFgGaAcCsSp";
        if (std::string_view(kKnown).find(directive.conversion) == std::string_view::npos) {
            // Unknown conversions are copied as written.
            out.append(format.substr(i, position - i));
        } else {
            AppendConversion(out, directive, NextArg(&cursor));
        }
        i = position;
    }
    return out;
}

// Expands %N inserts numbered from 1. Each insert is formatted by Sprintf with only its own
// argument, so an index may repeat and inserts may come in any order.
std::u16string FormatMessageText(std::u16string_view message, FormatArgs args) {
    std::u16string out;
    out.reserve(message.size() + 16);
    std::size_t i = 0;
    while (i < message.size()) {
        const char16_t c = message[i];
        // A '%' that is the last character is copied literally.
        if (c != u'%' || i + 1 >= message.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        const char16_t next = message[i + 1];
        // %0 ends the message, and nothing after it is output.
        if (next == u'0') {
            break;
        }
        if (next == u'n') {
            out.push_back(u'\n');
            i += 2;
            continue;
        }
        if (!IsDigit(next)) {
            // "%%", "%!", "%." and the like stand for the character itself.
            out.push_back(next);
            i += 2;
            continue;
        }
        std::size_t position = i + 1;
        std::size_t index = 0;
        // Reading digits stops once the value reaches 100. Example: "%1234" reads 123 and leaves
        // '4' as plain text, and "%12!d!" reads 12.
        while (position < message.size() && IsDigit(message[position]) && index < 100) {
            index = index * 10 + (message[position] - u'0');
            ++position;
        }
        // Without a !format! suffix the insert prints as %s.
        std::u16string conversion = u"%s";
        if (position < message.size() && message[position] == u'!') {
            const std::size_t end = message.find(u'!', position + 1);
            // If the '!' has no closing '!', the insert stays %s and the '!' text that follows is
            // copied literally.
            if (end != std::u16string_view::npos) {
                conversion =
                    u"%" + std::u16string(message.substr(position + 1, end - position - 1));
                position = end + 1;
            }
        }
        // An index beyond the supplied arguments outputs nothing, but the insert text is still
        // consumed.
        if (index >= 1 && index <= args.size()) {
            // The suffix can carry flags, width and precision: "%1!5d!" becomes Sprintf(u"%5d",
            // {first argument}).
            out += Sprintf(conversion, {args.begin()[index - 1]});
        }
        i = position;
    }
    return out;
}

} // namespace platform
