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

} // namespace vantelo
