#pragma once
// Texts of bounded length (a title, a name in a message, a line of the tool's), and times as
// people write them.

#include <QString>
#include <QStringView>

#include <optional>

namespace vantelo {

// The text cut to at most maxLength UTF-16 code units, between whole characters (a pair of code
// units is never split); where it is cut, it ends with `marker` ("…"), within the bound.
QString boundedText(const QString& text, qsizetype maxLength, QStringView marker = {});

// "m:ss" or "h:mm:ss" for a number of seconds (0:10, 1:02:03).
QString clockText(int seconds);
// The seconds a time as a user writes it stands for: "h:mm:ss", "m:ss" or "s" ("1:02:03",
// "2:05", "75"); minutes and seconds after the first field are below 60 and written with two
// digits. White space around it is allowed; none for anything else or for more than 24 hours.
std::optional<int> clockSeconds(QStringView text);

} // namespace vantelo
