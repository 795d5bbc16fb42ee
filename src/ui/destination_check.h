// The checks a typed destination folder passes before it becomes a profile's
// target, in the order the user is told about them.
#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <string_view>

// The refusal text (caption "Destination Pathname Error"), or an empty text
// with the checked form of the path in `checked`. An empty text is accepted
// as no destination. A host path ("/mnt/backup") is taken in the program's
// form first.
QString CheckDestination(std::u16string_view text, std::u16string& checked);

inline QString DestinationErrorCaption() {
    return QObject::tr("Destination Pathname Error");
}
