/*
 * Puts one cookie on disk for a test, in either of two formats. The profile variant writes an ini
 * file that points at a fixed profile folder, then leaves the SQLite work to a Python child
 * started through RunProgram. The text variant writes a single tab-separated record itself. Both
 * give the cookie the path "/", no secure flag and an expiry 86400 seconds ahead.
 */
#include "support/browser_profile.h"

#include "support/local_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantelo::test {

namespace {

// Firefox's own table (the columns the tool reads and the ones the browser needs).
const char* kMakeCookies = R"PY(
import sqlite3, sys, time
path, host, name, value = sys.argv[1:5]
db = sqlite3.connect(path)
db.execute("""CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '',
    name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER,
    isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0,
    rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0,
    CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes))""")
now = int(time.time())
db.execute("INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, creationTime, isSecure, "
           "isHttpOnly) VALUES (?, ?, ?, '/', ?, ?, ?, 0, 0)",
           (name, value, host, now + 86400, now * 1000000, now * 1000000))
db.commit()
)PY";

} // namespace

bool MakeFirefoxProfile(const QString& home, const QString& host, const QString& name, const QString& value)
{
    const QString firefox = home + "/.mozilla/firefox";
    const QString profile = firefox + "/k3x9q2ab.default-release";
    if (!QDir().mkpath(profile))
        return false;
    QFile ini(firefox + "/profiles.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // IsRelative=1 makes Path relative to the folder of this ini file, so it must stay equal to
    // the last part of profile.
    ini.write("[Profile0]\nName=default-release\nIsRelative=1\nPath=k3x9q2ab.default-release\nDefault=1\n\n"
              "[General]\nStartWithLastProfile=1\nVersion=2\n");
    ini.close();
    // With -c, Python's sys.argv[0] is "-c", so the database path, host, name and value arrive as
    // argv[1] to argv[4]. The table is created without IF NOT EXISTS, so a second call for the
    // same home makes the script fail and returns false.
    const ProcessResult made = RunProgram(QStringLiteral(VANTELO_PYTHON3),
                                          {"-c", kMakeCookies, profile + "/cookies.sqlite", host, name, value});
    return made.exitCode == 0 && QFileInfo(profile + "/cookies.sqlite").isFile();
}

bool MakeCookiesFile(const QString& path, const QString& host, const QString& name, const QString& value)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 86400;
    // The order is fixed by the format: host, subdomain flag, path, secure flag, expiry, name,
    // value. A tab inside an argument would shift the fields.
    const QString line = QStringList{host, "FALSE", "/", "FALSE", QString::number(expiry), name, value}.join(u'\t');
    return f.write(("# Netscape HTTP Cookie File\n" + line + "\n").toUtf8()) > 0;
}

} // namespace vantelo::test
