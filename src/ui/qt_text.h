// The program's texts (UTF-16, as the layers below keep them) as Qt strings
// and back: the one conversion every window uses.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

inline QString FromText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToText(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}
