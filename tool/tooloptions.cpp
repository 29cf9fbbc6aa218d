#include "tool/tooloptions.h"

#include <QCoreApplication>
#include <QLocale>

#include "platform/regularfile.h"

namespace vantelo {

QString cookiesFileProblem(const QString& path)
{
    if (path.isEmpty())
        return {};
    const RegularFile file = RegularFile::open(path);
    if (file.problem() == RegularFile::Problem::NotRegular)
        return QCoreApplication::translate("vantelo::ToolOptions",
                                           "The cookies file %1 is not used: it is not a file but a folder, a pipe or "
                                           "a device.")
            .arg(path);
    if (file.isOpen() && file.size() > kMaxCookiesFileBytes)
        return QCoreApplication::translate("vantelo::ToolOptions",
                                           "The cookies file %1 is not used: at %2 it is larger than any cookies "
                                           "file (%3 at most).")
            .arg(path, QLocale().formattedDataSize(file.size()), QLocale().formattedDataSize(kMaxCookiesFileBytes));
    return {};
}

ToolOptions usableToolOptions(ToolOptions options, QString* problem)
{
    const QString why = cookiesFileProblem(options.cookiesFile);
    if (!why.isEmpty())
        options.cookiesFile.clear();
    if (problem)
        *problem = why;
    return options;
}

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
