#include "profile/path_rules.h"

// Stand-in until the shared path check and normal form are available in fs:
// the same contract (syntax only, wildcards end the path, blanks trimmed).
namespace {

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}
bool IsWildcard(char16_t c) {
    return c == u'*' || c == u'?';
}
bool IsForbidden(char16_t c) {
    return c < 0x20 || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

// -1 when the text is not a path; else the normal form.
bool Normalize(std::u16string_view text, bool absolute, std::u16string& normal) {
    normal.clear();
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool rooted = false;
    if (text.substr(i, 4) == u"\\\\?\\") {
        i += 4;
        if (text.substr(i, 4) == u"UNC\\") {
            i += 4;
            normal = u"\\\\";
            rooted = true;
        }
    }
    if (!rooted) {
        if (i + 1 < text.size() && text[i + 1] == u':' && !IsSeparator(text[i]) &&
            !IsForbidden(text[i])) {
            char16_t letter = text[i];
            if (letter >= u'a' && letter <= u'z') {
                letter = static_cast<char16_t>(letter - u'a' + u'A');
            }
            normal += letter;
            normal += u':';
            i += 2;
            rooted = true;
            if (i < text.size() && IsSeparator(text[i])) {
                ++i;
            }
        } else if (i < text.size() && IsSeparator(text[i])) {
            ++i;
            if (i < text.size() && IsSeparator(text[i])) {
                ++i;
                normal = u"\\\\";
                rooted = true;
            }
        }
    }
    if (absolute && !rooted) {
        return false;
    }
    bool first = normal.size() != 2 || normal[1] != u':';
    while (i < text.size()) {
        if (IsWildcard(text[i])) {
            break;
        }
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end]) && !IsWildcard(text[end])) {
            if (IsForbidden(text[end]) || text[end] == u':') {
                return false;
            }
            ++end;
        }
        if (end < text.size() && IsWildcard(text[end])) {
            // A wildcard inside a name is not a path.
            if (end != i) {
                return false;
            }
            break;
        }
        std::u16string_view component = text.substr(i, end - i);
        while (!component.empty() && component.back() == u' ') {
            component.remove_suffix(1);
        }
        if (component.empty()) {
            return false;
        }
        if (component.size() > 255) {
            return false;
        }
        if (!first || normal.size() > 2 || (normal.size() == 2 && normal[1] == u':')) {
            if (!normal.empty() && normal.back() != u'\\') {
                normal += u'\\';
            }
        }
        normal += component;
        first = false;
        i = end;
        if (i < text.size()) {
            ++i; // the separator
            if (i == text.size()) {
                break;
            }
        }
    }
    return !normal.empty();
}

} // namespace

bool IsAcceptablePath(std::u16string_view path) {
    std::u16string normal;
    return Normalize(path, false, normal);
}

bool IsAcceptableAbsolutePath(std::u16string_view path) {
    std::u16string normal;
    return Normalize(path, true, normal);
}

bool NormalizeItemPath(std::u16string_view path, std::u16string& normal) {
    return Normalize(path, false, normal);
}

bool IsServerOnlyPath(std::u16string_view path) {
    if (path.size() < 3 || path.substr(0, 2) != u"\\\\") {
        return false;
    }
    std::u16string_view rest = path.substr(2);
    while (!rest.empty() && rest.back() == u'\\') {
        rest.remove_suffix(1);
    }
    return !rest.empty() && rest.find(u'\\') == std::u16string_view::npos;
}
