#include "tool/commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "tool/filenames.h"

namespace vantelo {

QStringList nameQueryArguments(const QString& url)
{
    return {QStringLiteral("--skip-download"),
            QStringLiteral("-i"),
            QStringLiteral("--no-playlist"),
            QStringLiteral("--playlist-start"),
            QStringLiteral("1"),
            QStringLiteral("--playlist-end"),
            QStringLiteral("1"),
            QStringLiteral("--get-filename"),
            QStringLiteral("-o"),
            QStringLiteral("%(title)s-%(id)s.%(ext)s"),
            QStringLiteral("--"),
            url};
}

QStringList thumbnailQueryArguments(const QString& url, const QString& imageName)
{
    return {QStringLiteral("-i"),
            QStringLiteral("--skip-download"),
            QStringLiteral("--write-thumbnail"),
            QStringLiteral("-o"),
            imageName,
            QStringLiteral("--no-playlist"),
            QStringLiteral("--playlist-start"),
            QStringLiteral("1"),
            QStringLiteral("--playlist-end"),
            QStringLiteral("1"),
            QStringLiteral("--"),
            url};
}

QStringList intakeQueryArguments(const QString& url, const QString& pictureStem, const ToolOptions& options)
{
    QStringList args{QStringLiteral("--no-warnings"),
                     QStringLiteral("--skip-download"),
                     QStringLiteral("--write-thumbnail"),
                     QStringLiteral("--no-simulate"),
                     QStringLiteral("--no-playlist"),
                     QStringLiteral("-o"),
                     QStringLiteral("%(title)s-%(id)s.%(ext)s"),
                     QStringLiteral("-o"),
                     QStringLiteral("thumbnail:") + escapeOutputTemplate(pictureStem) + QStringLiteral(".%(ext)s"),
                     QStringLiteral("--print"),
                     QStringLiteral("filename")};
    return args << toolOptionArguments(options) << QStringLiteral("--") << url;
}

QString escapeOutputTemplate(const QString& path)
{
    QString out = path;
    out.replace(u'%', QStringLiteral("%%"));
    return out;
}

namespace {

// Whether a whole file named after the target's stem with another extension is in its folder:
// the tool would take it for its own download of the same stem.
bool stemTaken(const QString& targetPath)
{
    const QFileInfo target(targetPath);
    const QString stem = target.completeBaseName();
    if (stem.isEmpty())
        return false;
    for (const QString& entry : target.dir().entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry == target.fileName() || !entry.startsWith(stem + u'.'))
            continue;
        const QString ext = entry.mid(stem.size() + 1);
        if (!ext.isEmpty() && !ext.contains(u'.'))
            return true;
    }
    return false;
}

} // namespace

QStringList downloadArguments(const QString& url, const QString& outputPath, const ToolOptions& options)
{
    QStringList args{QStringLiteral("--no-playlist"), QStringLiteral("-o"), escapeOutputTemplate(outputPath)};
    args << toolOptionArguments(options);
    if (!options.audioFormat.isEmpty() && stemTaken(outputPath))
        args << QStringLiteral("--keep-video");
    return args << QStringLiteral("--") << url;
}

QString savedFileName(const QString& fileName, const ToolOptions& options)
{
    if (options.audioFormat.isEmpty() || fileName.isEmpty())
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    return safeFileComponent(stem + u'.' + options.audioFormat);
}

QStringList toolNamedDownloadArguments(const QString& url, const QString& outputFolder, const ToolOptions& options)
{
    QStringList args{QStringLiteral("--no-playlist"), QStringLiteral("-o"),
                     escapeOutputTemplate(outputFolder) + u'/' + kToolNamePattern, QStringLiteral("--print"),
                     QStringLiteral("before_dl:%(_filename)s"), QStringLiteral("--print"),
                     QStringLiteral("after_move:filepath"),
                     // "--print" alone would only simulate and keep the progress quiet.
                     QStringLiteral("--no-simulate"), QStringLiteral("--progress")};
    return args << toolOptionArguments(options) << QStringLiteral("--") << url;
}

QString savedPathIn(const QString& outputFolder, const QString& line)
{
    if (outputFolder.isEmpty() || !line.startsWith(u'/'))
        return {};
    const QFileInfo file(line);
    const QString name = file.fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        return {};
    if (QDir::cleanPath(file.path()) != QDir::cleanPath(QDir(outputFolder).absolutePath()))
        return {};
    return QDir(outputFolder).absolutePath() + u'/' + name;
}

void removePartialDownload(const QString& targetPath)
{
    const QFileInfo target(targetPath);
    const QString fileName = target.fileName();
    if (fileName.isEmpty())
        return;
    const QDir dir = target.dir();
    const QString stem = target.completeBaseName();
    const QRegularExpression formatPart("^" + QRegularExpression::escape(stem) +
                                        R"(\.f[0-9A-Za-z_-]+\.[0-9A-Za-z]+(\.part.*|\.ytdl)?$)");
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const bool own =
            entry.startsWith(fileName + ".part") || entry == fileName + ".ytdl" || formatPart.match(entry).hasMatch();
        if (own && !QFileInfo(dir.filePath(entry)).isSymLink())
            QFile::remove(dir.filePath(entry));
    }
}

} // namespace vantelo
