#pragma once
// The user's preferences as the settings file keeps them, read and written as a whole. Keys
// this layer does not know are kept as they are; a file written by an earlier version (with
// "OutputDir" alone) reads with the defaults for the rest.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/result.h"

namespace vantelo {

struct AppSettings
{
    QString outputDir;             // "OutputDir": the output folder; empty when none is kept
    bool checkForUpdates = true;   // "CheckForUpdates": look for a newer downloader once a day
    QString cookiesFromBrowser;    // "CookiesFromBrowser": a name of cookieBrowsers(); empty for none
    QString cookiesFile;           // "CookiesFile": a cookies.txt file; empty for none
    int simultaneousDownloads = 1; // "SimultaneousDownloads": downloads at once, 1 to 4
    QString quality;               // "Quality": a quality word; empty: the tool's own choice
    QString downloaderReleaseUrl;  // "DownloaderReleaseURL": the tool's release folder; empty: the real channel
    QString downloaderSigningKey;  // "DownloaderSigningKey": an armored key file; empty: the shipped key
    QString denoReleaseUrl;        // "DenoReleaseURL": Deno's release folder; empty: the real channel
    QDateTime lastUpdateCheck;     // "LastUpdateCheck" (ISO 8601 text); invalid when never checked
    // What a download brings besides the file. Every one is off by default: the download's command
    // line stays the plain one. Values are kept as written; tool/tooloptions judges them.
    QString subtitleLanguages;      // "SubtitleLanguages": "en,de", or "all"; empty: no subtitles
    bool autoSubtitles = false;     // "AutoSubtitles": the site's automatic subtitles too
    bool embedSubtitles = true;     // "EmbedSubtitles": into the file; false: beside it
    bool embedMetadata = false;     // "EmbedMetadata": title, uploader, date, description, chapters, cover
    QString audioLanguage;          // "AudioLanguage": the audio track's language ("de"); empty: the tool's choice
    QString sponsorBlock;           // "SponsorBlock": "remove" or "mark"; empty: none
    QString sponsorBlockCategories; // "SponsorBlockCategories": comma-separated; empty: "sponsor"
    QString sponsorBlockApi;        // "SponsorBlockAPI": the service's address; empty: the public one
    QString fileNameTemplate;       // "FileNameTemplate": the tool's output template; empty: "title-id.ext"
    QString limitRate;              // "LimitRate": bytes a second per download ("2M"); empty: no limit
    QString proxy;                  // "Proxy": http, https or socks5 proxy; empty: none
    // The history of downloads: kept unless turned off; a video it holds as downloaded is
    // downloaded again unless SkipDownloadedBefore holds it back until the user downloads it anyway.
    bool keepHistory = true;           // "KeepHistory"
    bool skipDownloadedBefore = false; // "SkipDownloadedBefore"
    bool lookupWorker = true;          // "LookupWorker": lookups answered by the tool kept loaded
    // The desktop around the window. Off by default: the clipboard is never read unasked.
    bool watchClipboard = false; // "WatchClipboard": an http(s) address copied anywhere joins the list
    bool showTrayIcon = false;   // "ShowTrayIcon": an icon in the system tray with the overall progress
    bool closeToTray = false;    // "CloseToTray": closing the window keeps the program in the tray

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
// A file that is there but is not a settings file is left alone and the write fails. A newer
// key still at its default is written only when the file has it already, so that a file of an
// earlier version gains no keys it does not need.
Status writeSettings(const QString& path, const AppSettings& settings);

// Reads the settings at path, lets `change` change them and writes them back in one write.
Status changeSettings(const QString& path, const std::function<void(AppSettings&)>& change);

} // namespace vantelo
