#pragma once
// Addresses from a text file of links or from dropped text: one address a line; blank lines,
// lines without "://" and lines longer than any address are passed over. A file is read only up
// to a bound, in pieces, so a large or binary file costs bounded time and memory.

#include <QString>
#include <QStringList>

#include "platform/result.h"

namespace vantelo {

// The longest line taken as an address, in characters.
constexpr qsizetype kMaxAddressLength = 8192;
// The most of a file that is read, in bytes.
constexpr qint64 kMaxLinkFileBytes = 16 * 1024 * 1024;

// The addresses in a text, in order, each trimmed. A line holding a NUL byte is never an address.
QStringList linksInText(const QString& text);

// The addresses in a file, in order. Fails, with a message a user can read, when the file cannot
// be opened. A file longer than kMaxLinkFileBytes is read up to that bound.
Result<QStringList> readLinkFile(const QString& path);

} // namespace vantelo
