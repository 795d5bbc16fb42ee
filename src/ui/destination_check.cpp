/*
 * Checks a typed destination and turns it into the program's normalized path form. The checks run
 * in a fixed order: normalization, full qualification, a share for network paths, then length. The
 * first one that fails gives the returned text. DestinationText reverses the bare-drive form for
 * display.
 */
#include "ui/destination_check.h"

#include "fs/paths.h"
#include "platform/drives.h"
#include "ui/qt_text.h"

#include <QObject>

namespace {

constexpr std::size_t kMaxDestinationLength = 255;

bool IsFullyQualified(std::u16string_view path) {
    // A network path counts as fully qualified here; whether it names a share is checked
    // afterwards.
    if (path.starts_with(u"\\\\")) {
        return true;
    }
    return path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
}

// "C:\" is a drive's root, which the checked form writes as "C:" (as a
// target given on the command line is kept); "C:" typed alone names no
// folder.
bool IsDriveRoot(std::u16string_view typed, std::u16string_view checked) {
    // Typed "C:\" normalizes to "C:" and passes; typed "C:" has no third character and fails.
    return checked.size() == 2 && checked[1] == u':' && typed.size() >= 3 &&
           (typed[2] == u'\\' || typed[2] == u'/');
}

// "\\server\share..." rather than only "\\server".
bool NamesShare(std::u16string_view path) {
    // The caller has already found the two leading backslashes, which are skipped here.
    std::u16string_view rest = path.substr(2);
    // "\\?\UNC\server\share" is checked like "\\server\share"; any other "\\?\" form passes.
    if (rest.starts_with(u"?\\UNC\\")) {
        rest.remove_prefix(6);
    } else if (rest.starts_with(u"?\\")) {
        return true;
    }
    const std::size_t slash = rest.find(u'\\');
    // "server\share" passes (slash at 6, text of 12); "server\" and "\share" fail.
    return slash != std::u16string_view::npos && slash > 0 && slash + 1 < rest.size();
}

} // namespace

QString DestinationText(std::u16string_view destination) {
    QString text = FromText(destination);
    // "T:" becomes "T:\"; other text is unchanged.
    if (text.size() == 2 && text[1] == u':') {
        text += u'\\';
    }
    return text;
}

QString CheckDestination(std::u16string_view text, std::u16string& checked) {
    checked.clear();
    if (text.empty()) {
        return {};
    }
    const std::u16string typed = platform::AcceptTypedPath(text);
    // A negative result is a refusal; input under 256 characters gets the general message, longer
    // input the one about node length.
    if (NormalizePath(typed, 0, checked) < 0) {
        checked.clear();
        if (text.size() < 256) {
            return QObject::tr("The destination must be a valid absolute pathname that doesn't "
                               "use any of the special characters '< > : \" ? * |'.");
        }
        return QObject::tr(
            "Each node in the destination pathname must be less than 256 characters in length.");
    }
    if (!IsFullyQualified(checked) && !IsDriveRoot(typed, checked)) {
        return QObject::tr("The destination must be a fully qualified pathname.");
    }
    if (checked.starts_with(u"\\\\") && !NamesShare(checked)) {
        return QObject::tr("The destination must include a server and a share drive.");
    }
    if (checked.size() > kMaxDestinationLength) {
        return QObject::tr("The destination path name must be less than 255 characters.");
    }
    return {};
}
