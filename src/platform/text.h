// Text conversion between the program's UTF-16 and the host's bytes.
//
// Host names are bytes. They become UTF-16 through UTF-8, and every byte that
// is not part of valid UTF-8 becomes one code unit U+DC80..U+DCFF (the
// surrogate escape), so that any byte sequence survives the round trip
// HostToText -> TextToHost unchanged. Lone surrogates that do not come from
// an escape are written back as UTF-8 of their code point (WTF-8), so even
// odd UTF-16 text never fails to convert.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Host bytes (file names, environment, mount table) -> program text.
std::u16string HostToText(std::string_view bytes);
// Program text -> host bytes; the exact inverse of HostToText.
std::string TextToHost(std::u16string_view text);

// Strict UTF-8 for showing text to people (terminals, HTML, SQLite text):
// escaped bytes and lone surrogates become U+FFFD.
std::string TextToUtf8(std::u16string_view text);
// Strict UTF-8 in: invalid sequences become U+FFFD.
std::u16string Utf8ToText(std::string_view utf8);

// Simple case mapping of one UTF-16 code unit (the Basic Multilingual Plane
// as the C library knows it; surrogates map to themselves). Plain ASCII, by
// far the most of every name, is mapped here without a call.
char16_t ToUpperBeyondAscii(char16_t c);
inline char16_t ToUpper(char16_t c) {
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    }
    return ToUpperBeyondAscii(c);
}
char16_t ToLower(char16_t c);
std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);

// Ordinal comparison without regard to case, as Windows compares names:
// both sides upper-cased unit by unit. Returns <0, 0, >0.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// A hash of text without regard to case, built one code unit at a time, so
// that a look-up can hash a path's leading parts as it goes: texts that
// EqualsNoCase takes for equal hash alike.
inline constexpr std::uint64_t kNoCaseHashStart = 0xcbf29ce484222325ULL;
inline std::uint64_t NoCaseHashStep(std::uint64_t hash, char16_t c) {
    return (hash ^ ToUpper(c)) * 0x100000001b3ULL;
}
inline std::uint64_t NoCaseHash(std::u16string_view text) {
    std::uint64_t hash = kNoCaseHashStart;
    for (const char16_t c : text) {
        hash = NoCaseHashStep(hash, c);
    }
    return hash;
}

// Character classes of the wide-character classification (locale-aware for
// the Basic Multilingual Plane).
bool IsSpace(char16_t c);
bool IsDigit(char16_t c);
bool IsAlpha(char16_t c);
bool IsAlnum(char16_t c);

// Convenience for literals and narrow ASCII inputs.
std::u16string AsciiToText(std::string_view ascii);

} // namespace platform
