#pragma once
// The one rule for the names of saved files: a name the tool gave becomes one path component
// inside the output folder.

#include <QString>

namespace vantelo {

// The file name taken from the tool as one path component inside the output folder: "/" and NUL
// become "_", and a name that is ".", ".." or blank becomes underscores; a name longer than
// kMaxFileNameBytes in UTF-8 is shortened before its extension. Everything else is kept.
constexpr int kMaxFileNameBytes = 200;
QString SafeFileComponent(const QString& name);

// The longest title a row keeps, in UTF-16 code units: a title is a caption, and a page may
// carry a title of any length.
constexpr int kMaxTitleLength = 1000;
// The title cut to kMaxTitleLength, between whole characters.
QString BoundedTitle(const QString& title);

} // namespace vantelo
