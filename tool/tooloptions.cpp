#include "tool/tooloptions.h"

namespace vantelo {

QStringList toolOptionArguments(const ToolOptions& options)
{
    QStringList args;
    if (!options.cookiesFromBrowser.isEmpty())
        args << QStringLiteral("--cookies-from-browser") << options.cookiesFromBrowser;
    if (!options.cookiesFile.isEmpty())
        args << QStringLiteral("--cookies") << options.cookiesFile;
    for (const QString& runtime : options.jsRuntimes)
        args << QStringLiteral("--js-runtimes") << runtime;
    if (!options.format.isEmpty())
        args << QStringLiteral("-f") << options.format;
    if (!options.ffmpegLocation.isEmpty())
        args << QStringLiteral("--ffmpeg-location") << options.ffmpegLocation;
    if (!options.audioFormat.isEmpty())
        args << QStringLiteral("--extract-audio") << QStringLiteral("--audio-format") << options.audioFormat;
    return args;
}

} // namespace vantelo
