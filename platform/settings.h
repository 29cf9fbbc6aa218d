#pragma once
// The user's preferences as the settings file keeps them, read and written as a whole. Keys
// this layer does not know are kept as they are; a file written by an earlier version (with
// "OutputDir" alone) reads with the defaults for the rest.

#include <QString>
#include <QStringList>

#include "platform/result.h"

namespace vantelo {

struct AppSettings
{
    QString outputDir;           // "OutputDir": the output folder; empty when none is kept
    bool checkForUpdates = true; // "CheckForUpdates": look for a newer downloader once a day
    QString cookiesFromBrowser;  // "CookiesFromBrowser": a name of cookieBrowsers(); empty for none
    QString cookiesFile;         // "CookiesFile": a cookies.txt file; empty for none

    bool operator==(const AppSettings&) const = default;
};

// The browsers whose cookies the downloader reads, as the tool spells them, in the order the
// preferences offer them.
const QStringList& cookieBrowsers();

// The settings kept at path. A missing file gives the defaults; a file that is not a property
// list with a dictionary at its root fails, saying why. A browser name the tool does not know
// reads as none.
Result<AppSettings> readSettings(const QString& path);

// Stores the settings at path, keeping every other key; creates the file when it is missing.
// A file that is there but is not a settings file is left alone and the write fails.
Status writeSettings(const QString& path, const AppSettings& settings);

} // namespace vantelo
