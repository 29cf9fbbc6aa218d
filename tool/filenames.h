#pragma once
// The one rule for the names of saved files: a name the tool gave becomes one path component
// inside the output folder.

#include <QString>

namespace vantelo {

// The file name taken from the tool as one path component inside the output folder: "/", control
// characters (C0 with NUL, tab and line breaks, DEL, C1), the marks that reverse the direction of
// text (U+202A..U+202E, U+2066..U+2069, U+200E, U+200F, U+061C) and U+FFFE, U+FFFF become "_", a
// lone surrogate U+FFFD; a name that is ".", ".." or blank becomes underscores; a name longer than
// kMaxFileNameBytes in UTF-8 is shortened before its extension. Everything else is kept, so the
// name is written to the kept list exactly as it stands on disk.
constexpr int kMaxFileNameBytes = 200;
QString safeFileComponent(const QString& name);

// The title a file name stands for: the text before its last "-" (the name pattern is
// "title-id.ext"), or empty text when it has none.
QString titleOfFileName(const QString& fileName);

// The longest title a row keeps, in UTF-16 code units: a title is a caption, and a page may
// carry a title of any length.
constexpr int kMaxTitleLength = 1000;
// The title cut to kMaxTitleLength, between whole characters.
QString boundedTitle(const QString& title);

} // namespace vantelo
