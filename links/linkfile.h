#pragma once
// Addresses from a text file of links or from dropped text. Every http or https address in a
// line is taken, wherever it stands in the line ("see https://a.example/v more"), in order; a line
// holding no such address but one word with "://" (another scheme) is taken whole, as a line of
// its own always was. A file is read only up to a bound, in pieces, so a large or binary file
// costs bounded time and memory; only a regular file is read (never a named pipe or a device).

#include <QString>
#include <QStringList>
#include <QStringView>

#include "platform/result.h"

namespace vantelo {

// The longest address taken, in characters.
constexpr qsizetype kMaxAddressLength = 8192;
// The longest line looked at; a longer one is passed over.
constexpr qsizetype kMaxLinkLineLength = 4 * kMaxAddressLength;
// The most of a file that is read, in bytes.
constexpr qint64 kMaxLinkFileBytes = 16 * 1024 * 1024;

// The addresses in one line, in order, each once. An http(s) address ends at white space, at
// a character that is never part of one (< > " `), and before the characters that close a
// sentence or a bracket around it (. , ; : ! ? ' " and a ) ] } without its opening partner);
// parentheses that pair up inside it stay ("…/Clip_(2019)"). A line holding a NUL is never read
// as addresses.
QStringList addressesInLine(QStringView line);

// The addresses in a text, line by line, in order.
QStringList linksInText(const QString& text);

struct LinkFileContent
{
    QStringList addresses;  // in order, line by line
    qint64 unreadBytes = 0; // what lies beyond kMaxLinkFileBytes; its cut line is not taken either
};

// The addresses in a file. Fails, with a message a user can read, when the file cannot be opened
// or is not a regular file. A file longer than kMaxLinkFileBytes is read up to that bound.
Result<LinkFileContent> readLinkFile(const QString& path);

} // namespace vantelo
