#pragma once
// The addresses a start of the program is given: `vantelo URL...` on the command line, or the
// vantelo:// link a browser opens (`vantelo://add?url=<percent-encoded address>`, the url
// parameter given once or more). Both come from outside the program and are read as untrusted
// text: only http and https addresses of bounded length are taken, in the order given; anything
// else is refused with a line for the user and adds nothing. A link's other parameters do nothing.

#include <QString>
#include <QStringList>

namespace vantelo {

// The scheme of the link the browser extension and the desktop open.
inline constexpr QStringView kLinkScheme = u"vantelo";
// The longest link read, in characters: several addresses of the longest length.
constexpr qsizetype kMaxLaunchLinkLength = 64 * 1024;

struct LaunchAddresses
{
    QStringList addresses; // http(s) addresses, in order
    QStringList refusals;  // one line for the user per word or address refused
};

// Reads a start's words (its arguments without the program's name).
LaunchAddresses launchAddresses(const QStringList& words);

// Whether `text` is an http or https address the program takes: a valid address with a host, at
// most kMaxAddressLength characters, holding no white space or control characters.
bool isWebAddress(const QString& text);

} // namespace vantelo
