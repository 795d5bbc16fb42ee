/*
 * Applies the path checks with the flags profiles use and recognizes a UNC path naming only a
 * server.
 */
#include "profile/path_rules.h"

#include "fs/paths.h"

bool IsAcceptablePath(std::u16string_view path) {
    return IsValidPath(path, 0);
}

bool IsAcceptableAbsolutePath(std::u16string_view path) {
    return IsValidPath(path, kPathMustBeAbsolute);
}

bool NormalizeItemPath(std::u16string_view path, std::u16string& normal) {
    return NormalizePath(path, 0, normal) >= 0 && !normal.empty();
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
