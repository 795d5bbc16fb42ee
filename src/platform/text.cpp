/*
 * Converts between host bytes and the program's UTF-16, and classifies and case-maps code units.
 * Decode walks the bytes through DecodeUtf8 and AppendUtf16, and Encode walks the units through
 * AppendUtf8. The Unpaired mode decides what happens to a bad byte or a lone surrogate: Escape
 * keeps it, so the host conversions invert each other, and Replace turns it into U+FFFD. Case
 * mapping and character classes beyond ASCII go to the C library under one cached locale.
 */
#include "platform/text.h"

#include <algorithm>
#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length and code point of the valid UTF-8 sequence at the start of bytes, or
// 0 when the bytes there are not valid UTF-8 (overlong forms and surrogates
// included).
std::size_t DecodeUtf8(const unsigned char* p, std::size_t available, char32_t& codePoint) {
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    // The lead's high bits give the length and its low bits start the code point: for E2 82 AC the
    // lead gives 3 bytes and 0x2, the first continuation makes 0x82, and the second makes 0x20AC.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid and is never read past.
    if (available < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(p[i])) {
            return 0;
        }
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    // minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it fails.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void AppendUtf16(std::u16string& out, char32_t codePoint) {
    // Beyond the Basic Multilingual Plane a surrogate pair carries 20 bits: U+1F600 minus 0x10000
    // is 0xF600, which gives D83D and DE00.
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

enum class Unpaired { Escape, Replace };

std::u16string Decode(std::string_view bytes, Unpaired unpaired) {
    std::u16string out;
    // Each byte yields at most one code unit (a 4-byte sequence yields two), so the size of bytes
    // is enough.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (p[i] < 0x80) {
            out.push_back(p[i++]);
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(p + i, bytes.size() - i, codePoint);
        if (length == 0) {
            // Escape keeps the byte as U+DC00 plus its value. Bytes below 0x80 never get here, so
            // escapes fall in U+DC80..U+DCFF; for example, 0xFF becomes U+DCFF.
            out.push_back(unpaired == Unpaired::Escape ? static_cast<char16_t>(0xDC00 + p[i])
                                                       : kReplacement);
            ++i;
        } else {
            AppendUtf16(out, codePoint);
            i += length;
        }
    }
    return out;
}

std::string Encode(std::u16string_view text, Unpaired unpaired) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                   text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (unpaired == Unpaired::Replace) {
                AppendUtf8(out, kReplacement);
            } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
                out.push_back(static_cast<char>(unit - 0xDC00));
            } else {
                // Any other lone surrogate is written as the three-byte form of its own value.
                AppendUtf8(out, unit);
            }
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

locale_t CaseLocale() {
    // Made once, on first use; without a C.UTF-8 locale the plain C locale is used.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr)) {
            l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
        }
        return l;
    }();
    return locale;
}

} // namespace

std::u16string HostToText(std::string_view bytes) {
    return Decode(bytes, Unpaired::Escape);
}

std::string TextToHost(std::u16string_view text) {
    return Encode(text, Unpaired::Escape);
}

std::string TextToUtf8(std::u16string_view text) {
    return Encode(text, Unpaired::Replace);
}

std::u16string Utf8ToText(std::string_view utf8) {
    return Decode(utf8, Unpaired::Replace);
}

char16_t ToUpperBeyondAscii(char16_t c) {
    // A lone surrogate is only half of a character and has no case of its own.
    if (c >= 0xD800 && c <= 0xDFFF) {
        return c;
    }
    const wint_t upper = towupper_l(static_cast<wint_t>(c), CaseLocale());
    // A mapping that leaves the Basic Multilingual Plane does not fit in one unit, so c stays as
    // it is.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

char16_t ToLower(char16_t c) {
    if (c < 0x80) {
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        return c;
    }
    const wint_t lower = towlower_l(static_cast<wint_t>(c), CaseLocale());
    return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

std::u16string ToUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        c = ToUpper(c);
    }
    return out;
}

std::u16string ToLower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        c = ToLower(c);
    }
    return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    // Equal units skip the mapping, and the rest compare by upper-cased value: abc against ABD
    // differs at c and D and gives -1.
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        const char16_t ua = ToUpper(a[i]);
        const char16_t ub = ToUpper(b[i]);
        if (ua != ub) {
            return ua < ub ? -1 : 1;
        }
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool IsSpace(char16_t c) {
    if (c < 0x80) {
        // ASCII whitespace is the space plus tab through carriage return.
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    }
    return iswspace_l(static_cast<wint_t>(c), CaseLocale()) != 0;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsAlpha(char16_t c) {
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        return false;
    }
    return iswalpha_l(static_cast<wint_t>(c), CaseLocale()) != 0;
}

bool IsAlnum(char16_t c) {
    return IsDigit(c) || IsAlpha(c);
}

std::u16string AsciiToText(std::string_view ascii) {
    // Decoded strictly, so any byte that is not valid UTF-8 becomes U+FFFD.
    return Utf8ToText(ascii);
}

} // namespace platform
