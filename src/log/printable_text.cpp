/*
 * Turns program paths, host path bytes and program texts into UTF-8 that a terminal or a
 * tab-separated listing can print without being steered by it. Each public function gets bytes
 * first, either a host path from the platform mapping or the text converted to host or UTF-8 form.
 * It then hands them to EscapedBytes, which copies printable ASCII and well-formed UTF-8 and
 * writes everything else as \t, \n, \r or \xNN.
 */
#include "log/printable_text.h"

#include "platform/drives.h"
#include "platform/network/network.h"
#include "platform/text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The buffer of 5 holds exactly the backslash, the x, two hex digits and the terminator, so byte
// 0x1b becomes \x1b.
void AppendEscapedByte(std::string& out, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

// Embeddings and overrides are U+202A to U+202E, and isolates are U+2066 to U+2069.
bool IsBidirectionalControl(std::uint32_t code) {
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// The length of the valid UTF-8 sequence at `at`, 0 when there is none (nor
// when it is a character that is escaped like a control character).
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    std::uint32_t code = 0;
    // Lead bytes 0xC0 and 0xC1 fall to the else branch because they could only start overlong
    // two-byte forms; 0xF5 and above start nothing.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, which is below 0x800), values past U+10FFFF,
    // and UTF-16 surrogates.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    // C1 control characters steer terminals as well as C0 ones do, and the
    // bidirectional embeddings, overrides and isolates reorder what follows
    // them ("bidi\u202Etxt.exe" shows as "bidiexe.txt").
    if ((code >= 0x80 && code < 0xA0) || IsBidirectionalControl(code)) {
        return 0;
    }
    return length;
}

std::string EscapedBytes(std::string_view bytes, bvxLineBreaks lineBreaks) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const bool lineBreak = byte == '\n' || byte == '\t' || byte == '\r';
        // In Kept mode a carriage return is not kept; it falls through to the \r escape below.
        if (lineBreak && lineBreaks == bvxLineBreaks::Kept && byte != '\r') {
            out += static_cast<char>(byte);
        } else if (lineBreak && lineBreaks == bvxLineBreaks::Blanks) {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(bytes, i) : 0;
                   length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        } else {
            AppendEscapedByte(out, byte);
        }
        ++i;
    }
    // This also drops blanks the text itself ended with, not only those made from breaks.
    if (lineBreaks == bvxLineBreaks::Blanks) {
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
    }
    return out;
}

} // namespace

std::string PrintablePath(std::u16string_view path) {
    std::string host;
    // A share the run connected itself lies in a folder of the program's:
    // it is shown as the user named it.
    if (path.empty() || platform::IsOnConnectedShare(path) ||
        platform::ToHostPath(path, host) != 0) {
        // Also reached when the mapping fails, so an unmappable path still prints, as the host
        // name of its own text.
        host = platform::TextToHostName(path);
    }
    return EscapedBytes(host, bvxLineBreaks::Escaped);
}

std::string PrintableHostBytes(std::string_view bytes) {
    return EscapedBytes(bytes, bvxLineBreaks::Escaped);
}

std::string PrintableRecordedPath(std::u16string_view path) {
    std::string host;
    // Same as PrintablePath, except that it maps with MapPath instead of ToHostPath.
    if (path.empty() || platform::IsOnConnectedShare(path) || platform::MapPath(path, host) != 0) {
        host = platform::TextToHostName(path);
    }
    return EscapedBytes(host, bvxLineBreaks::Escaped);
}

std::u16string ShownPath(std::u16string_view path) {
    std::string host;
    if (path.empty() || platform::IsOnConnectedShare(path) || platform::MapPath(path, host) != 0) {
        // Every fallback returns the path's own text unchanged, with no escaping.
        return std::u16string(path);
    }
    return platform::HostToText(host);
}

std::string PrintableText(std::u16string_view text, bvxLineBreaks lineBreaks) {
    return EscapedBytes(platform::TextToHostName(text), lineBreaks);
}

std::string PrintableProgramText(std::u16string_view text) {
    return EscapedBytes(platform::TextToUtf8(text), bvxLineBreaks::Kept);
}
