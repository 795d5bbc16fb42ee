// Formatting over UTF-16: printf-style formats and message-style inserts.
//
// Arguments travel as a typed list instead of C varargs, so a wrong argument
// can never read garbage; a conversion that does not fit its argument prints
// the argument as best it can.
//
// printf-style (Sprintf): %% %c %s %S %ls %hs %d %i %u %x %X %o %e %f %g %p,
// flags "-+ #0", width and precision (also "*"), length prefixes h l ll I64 I32
// (accepted and ignored: every integer argument is 64-bit here).
//
// Message-style (FormatMessageText): "%1" .. "%99" inserts, each optionally
// followed by "!printf-format!" as in "%1!s!" or "%2!d!"; "%%" is a percent
// sign, "%n" a line end, "%0" ends the message, "%!" an exclamation mark,
// "%." a period.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(char16_t v) : value_(v) {}
    FormatArg(const char16_t* v) : value_(std::u16string_view(v ? v : u"(null)")) {}
    FormatArg(std::u16string_view v) : value_(v) {}
    FormatArg(const std::u16string& v) : value_(std::u16string_view(v)) {}
    // Narrow text is taken as UTF-8 (for "%hs" and literal ASCII).
    FormatArg(const char* v) : value_(std::string_view(v ? v : "(null)")) {}
    FormatArg(std::string_view v) : value_(v) {}
    FormatArg(const std::string& v) : value_(std::string_view(v)) {}
    FormatArg(const void* v) : value_(v) {}

    using Value = std::variant<std::int64_t, std::uint64_t, double, char16_t, std::u16string_view,
                               std::string_view, const void*>;
    const Value& value() const { return value_; }

private:
    Value value_;
};

using FormatArgs = std::initializer_list<FormatArg>;

std::u16string Sprintf(std::u16string_view format, FormatArgs args = {});
std::u16string FormatMessageText(std::u16string_view message, FormatArgs args = {});

} // namespace platform
