#pragma once
// What the user's preferences add to the tool's lookups and downloads alike: cookies, the
// JavaScript runtime, the format choice, the sound alone and where the ffmpeg program is. A default-made value adds
// nothing, and the tool makes its own choices.

#include <QString>
#include <QStringList>

namespace vantelo {

struct ToolOptions
{
    QString cookiesFromBrowser; // the browser's name as the tool spells it ("firefox"); empty for none
    QString cookiesFile;        // a cookies.txt file; empty for none
    QStringList jsRuntimes;     // "deno" or "node:/path/to/node"; empty leaves the tool's default
    QString format;             // the tool's format selection (-f); empty for the tool's own choice
    QString ffmpegLocation;     // the ffmpeg program the tool merges with; empty to let it search
    // The format the tool takes the sound out into ("m4a"), keeping only the sound; empty keeps
    // the file as it was downloaded. Needs the ffmpeg program.
    QString audioFormat;

    bool operator==(const ToolOptions&) const = default;
};

// The largest cookies file given to the tool. A browser's export holds a line of a few hundred
// bytes per cookie, so even a profile of 100,000 cookies stays near 30 MiB; the tool reads the
// whole file into memory on every run and writes it back at its end, so a file beyond this is
// not a cookies export but a runaway one, and would cost every run that much memory and disk.
constexpr qint64 kMaxCookiesFileBytes = 64 * 1024 * 1024;

// Why the cookies file is not given to the tool, in plain words: it is a folder, a pipe or a
// device (the tool would read it for ever), or it is larger than kMaxCookiesFileBytes. Empty when
// it is given, also when it is missing or unreadable: the tool then says so itself.
QString cookiesFileProblem(const QString& path);

// The options with a cookies file left out when it is no file or a runaway one (cookiesFileProblem),
// and why in `problem`. The file is looked at here, once, when the options are set, not at each
// command line.
ToolOptions usableToolOptions(ToolOptions options, QString* problem = nullptr);
// The options as the tool's arguments, to go before the closing "--"; they are taken as they are
// (usableToolOptions above judges the cookies file).
QStringList toolOptionArguments(const ToolOptions& options);

} // namespace vantelo
