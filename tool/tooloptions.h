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

// The options as the tool's arguments, to go before the closing "--".
QStringList toolOptionArguments(const ToolOptions& options);

} // namespace vantelo
