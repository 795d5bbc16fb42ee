// Texts and paths as a terminal or a tab-separated listing shows them.
//
// Names come from other people's disks: they may hold control characters
// that move the cursor, clear the screen or break a line into two records,
// and bytes that are not UTF-8. What these functions return is UTF-8 in
// which such characters are escaped (\t, \n, \r, \xNN), so nothing printed
// can steer the terminal, while every printable character of the host's
// name shows as itself (a "*" in a host name prints as "*", not as the
// program's stand-in for it).
#pragma once

#include <string>
#include <string_view>

// A program path as the host path it stands for, escaped; a path that does
// not map to the host is shown with its own characters.
std::string PrintablePath(std::u16string_view path);

// A path as a log recorded it, as the host names it, worked out from its
// text alone: a log printed later, or on another computer, shows the names
// the run met, whatever the disk holds now.
std::string PrintableRecordedPath(std::u16string_view path);

// Host bytes (a host path) escaped as PrintablePath escapes them.
std::string PrintableHostBytes(std::string_view bytes);

// A program path as a window shows it: the host path it stands for, as the
// terminal and the progress window name it. Worked out without touching the
// disk, since a window repaints it often and must not wait on a lost network
// drive; a path that maps to nothing here keeps its own form.
std::u16string ShownPath(std::u16string_view path);

enum class bvxLineBreaks {
    Escaped, // every control character escaped: the text stays one field
    Blanks,  // the text's line ends and tabs become single blanks
    Kept,    // line ends and tabs stay (a question of several lines)
};

// A message or any other program text, escaped.
std::string PrintableText(std::u16string_view text, bvxLineBreaks lineBreaks);

// A program text as it is (no host names behind it: "st\uF02Ar" stays as
// it is), in UTF-8 with its control characters and bidirectional controls
// escaped; tabs and line ends stay.
std::string PrintableProgramText(std::u16string_view text);
