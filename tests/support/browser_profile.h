#pragma once
// Browser cookies for tests, laid out where the downloader tool looks for them.

#include <QString>

namespace vantelo::test {

// A Firefox profile under home as the browser lays it out (.mozilla/firefox/profiles.ini and a
// profile folder whose cookies.sqlite has the moz_cookies table), holding one cookie for the
// host, valid for a day. False when it could not be made.
bool MakeFirefoxProfile(const QString& home, const QString& host, const QString& name, const QString& value);

// The same cookie in a Netscape cookies.txt file.
bool MakeCookiesFile(const QString& path, const QString& host, const QString& name, const QString& value);

} // namespace vantelo::test
