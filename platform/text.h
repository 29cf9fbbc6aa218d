#pragma once
// Texts of bounded length: a title, a name in a message, a line of the tool's.

#include <QString>
#include <QStringView>

namespace vantelo {

// The text cut to at most maxLength UTF-16 code units, between whole characters (a pair of code
// units is never split); where it is cut, it ends with `marker` ("…"), within the bound.
QString boundedText(const QString& text, qsizetype maxLength, QStringView marker = {});

} // namespace vantelo
