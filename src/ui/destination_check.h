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

// How the box shows a destination: a drive's root with its backslash ("T:"
// is kept as the command line keeps it, shown "T:\"), so that the shown text
// passes the checks again.
QString DestinationText(std::u16string_view destination);

inline QString DestinationErrorCaption() {
    return QObject::tr("Destination Pathname Error");
}
