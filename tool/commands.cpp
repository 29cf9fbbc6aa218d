#include "tool/commands.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/process.h"
#include "tool/filenames.h"

namespace vantelo {

QStringList versionArguments()
{
    return {QStringLiteral("--version")};
}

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

namespace {

// The name a lookup gives: the user's template, or "title-id.ext".
QString nameTemplate(const ToolOptions& options)
{
    return options.fileNameTemplate.isEmpty() ? QStringLiteral("%(title)s-%(id)s.%(ext)s") : options.fileNameTemplate;
}

// What every lookup asks: nothing downloaded but the picture written, one video a page, the file
// name by nameTemplate, warnings left out, and `printed` on standard output.
QStringList lookupArguments(const QString& pictureTemplate, const QString& printed, bool ignoreErrors,
                            const ToolOptions& options)
{
    QStringList args{QStringLiteral("--no-warnings")};
    if (ignoreErrors)
        args << QStringLiteral("--ignore-errors");
    args << QStringLiteral("--skip-download") << QStringLiteral("--write-thumbnail") << QStringLiteral("--no-simulate")
         << QStringLiteral("--no-playlist") << QStringLiteral("-o") << nameTemplate(options) << QStringLiteral("-o")
         << QStringLiteral("thumbnail:") + pictureTemplate << QStringLiteral("--print") << printed;
    return args;
}

} // namespace

int takeLengthLines(QString& output)
{
    if (!output.contains(kLengthMark))
        return -1;
    int length = -1;
    QStringList kept;
    // Split as the name rule splits, and joined back with the line ends it had.
    static const QRegularExpression lines(QStringLiteral("[^\r\n]*(\r\n|\r|\n|$)"));
    QString rest;
    for (auto it = lines.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0)
            break;
        const QString line = m.captured(0);
        const QString text = line.left(line.size() - m.capturedLength(1));
        if (!text.startsWith(kLengthMark)) {
            rest += line;
            continue;
        }
        bool ok = false;
        const double seconds = text.mid(kLengthMark.size()).toDouble(&ok);
        if (ok && std::isfinite(seconds) && seconds >= 0 && seconds < 1e7)
            length = static_cast<int>(std::ceil(seconds));
    }
    output = rest;
    return length;
}

QStringList intakeQueryArguments(const QString& url, const QString& pictureStem, const ToolOptions& options)
{
    return lookupArguments(escapeOutputTemplate(pictureStem) + QStringLiteral(".%(ext)s"), QStringLiteral("filename"),
                           false, options)
           << QStringLiteral("--print") << kLengthMark + QStringLiteral("%(duration)s")
           << toolOptionArguments(options, ToolRun::Lookup) << QStringLiteral("--") << url;
}

QStringList batchLookupArguments(const QStringList& addresses, const QString& pictureStem, const ToolOptions& options)
{
    return lookupArguments(escapeOutputTemplate(pictureStem) + QStringLiteral("-%(id)s.%(ext)s"),
                           QStringLiteral("%(.{original_url,id,filename,duration})j"), true, options)
           << toolOptionArguments(options, ToolRun::Lookup) << QStringLiteral("--") << addresses;
}

QStringList lookupWorkerArguments(const QString& driverPath, const QString& toolPath)
{
    return {QStringLiteral("python3"), driverPath, QStringLiteral("lookup-worker"), toolPath};
}

QStringList playlistListingArguments(const QString& address, const ToolOptions& options)
{
    QStringList args{QStringLiteral("--no-warnings"), QStringLiteral("--ignore-errors"),
                     QStringLiteral("--flat-playlist"), QStringLiteral("--print"),
                     QStringLiteral("%(.{playlist_index,url,webpage_url,id,title})j")};
    return args << toolOptionArguments(options, ToolRun::Lookup) << QStringLiteral("--") << address;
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

QStringList downloadArguments(const QString& url, const QString& outputPath, const ToolOptions& options,
                              const VideoPart& part)
{
    QStringList args{QStringLiteral("--no-playlist"), QStringLiteral("-o"), escapeOutputTemplate(outputPath)};
    args << toolOptionArguments(options, ToolRun::Download);
    args << partArguments(part);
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
                     escapeOutputTemplate(outputFolder) + u'/' +
                         (options.fileNameTemplate.isEmpty() ? kToolNamePattern : options.fileNameTemplate),
                     QStringLiteral("--print"), QStringLiteral("before_dl:%(_filename)s"), QStringLiteral("--print"),
                     QStringLiteral("before_dl:[info] %(id)s: Downloading 1 format(s): %(format_id)s"),
                     QStringLiteral("--print"), QStringLiteral("after_move:filepath"),
                     // "--print" alone would only simulate and keep the progress quiet.
                     QStringLiteral("--no-simulate"), QStringLiteral("--progress")};
    return args << toolOptionArguments(options, ToolRun::Download) << QStringLiteral("--") << url;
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

QStringList formatIdsIn(const QString& text)
{
    QStringList ids;
    if (!text.contains(QStringLiteral(" format(s): ")))
        return ids;
    static const QRegularExpression line(QStringLiteral(R"(^\[info\] .*: Downloading \d+ format\(s\): (.+)$)"));
    for (const QString& one : splitOutputLines(text))
        if (const QRegularExpressionMatch m = line.match(one.trimmed()); m.hasMatch()) {
            ids.clear();
            // The tool writes format ids without blanks, "+", "," or slashes.
            static const QRegularExpression separators(QStringLiteral("[+,\\s]+"));
            for (const QString& id : m.captured(1).split(separators, Qt::SkipEmptyParts))
                if (!ids.contains(id))
                    ids << id;
        }
    return ids;
}

bool isUnfinishedFileOf(const QString& name, const QString& targetName, const QStringList& formatIds, bool anyFormat)
{
    if (targetName.isEmpty() || name == targetName || !name.startsWith(targetName.section(u'.', 0, 0)))
        return false;
    // The tool's partial and fragment files, and its download state.
    static const QRegularExpression pieces(QStringLiteral(R"(^\.part(-Frag\d+(\.part)?)?$|^\.ytdl$)"));
    if (name.startsWith(targetName) && pieces.match(name.mid(targetName.size())).hasMatch())
        return true;
    // A separately fetched format is named after the target's stem (or the whole name when the
    // format's extension differs) and the format's own extension.
    const int dot = targetName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? targetName.left(dot) : targetName;
    const QString ext = dot > 0 ? targetName.mid(dot + 1) : QString();
    if (!ext.isEmpty() && name == stem + QStringLiteral(".temp.") + ext)
        return true;
    // The tail after "<base>.f<id>": the format's extension and the tool's own pieces.
    static const QRegularExpression tail(QStringLiteral(R"(^\.[0-9A-Za-z]+(\.part(-Frag\d+(\.part)?)?|\.ytdl)?$)"));
    static const QRegularExpression anyId(
        QStringLiteral(R"(^[^/]+\.[0-9A-Za-z]+(\.part(-Frag\d+(\.part)?)?|\.ytdl)?$)"));
    for (const QString& base : {stem, targetName}) {
        const QString prefix = base + QStringLiteral(".f");
        if (!name.startsWith(prefix))
            continue;
        const QString rest = name.mid(prefix.size());
        if (anyFormat) {
            if (anyId.match(rest).hasMatch())
                return true;
            continue;
        }
        for (const QString& id : formatIds)
            if (!id.isEmpty() && rest.startsWith(id) && tail.match(rest.mid(id.size())).hasMatch())
                return true;
    }
    return false;
}

namespace {

// What follows "<stem>." in the name of a file beside the target; empty when it is no such file.
QString besideTail(const QString& name, const QString& targetName)
{
    const qsizetype dot = targetName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? targetName.left(dot) : targetName;
    if (stem.isEmpty() || name == targetName || !name.startsWith(stem + u'.'))
        return {};
    return name.mid(stem.size() + 1);
}

} // namespace

bool isSubtitleFileOf(const QString& name, const QString& targetName)
{
    // The subtitle formats the tool writes, after a language code as the sites tag their tracks.
    static const QRegularExpression subtitle(
        QStringLiteral(R"(^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8})*\.(vtt|srt|ass|ssa|ttml|lrc|srv[123]|json3)(\.part)?$)"));
    const QString tail = besideTail(name, targetName);
    return !tail.isEmpty() && subtitle.match(tail).hasMatch();
}

bool isCoverFileOf(const QString& name, const QString& targetName)
{
    static const QRegularExpression picture(QStringLiteral(R"(^(jpg|jpeg|png|webp)(\.part)?$)"));
    const QString tail = besideTail(name, targetName);
    return !tail.isEmpty() && picture.match(tail).hasMatch();
}

bool writesSideFiles(const ToolOptions& options)
{
    return options.embedMetadata || !options.subtitleLanguages.isEmpty();
}

bool sideFileInTheWay(const QStringList& names, const QString& targetName, const ToolOptions& options)
{
    const bool covers = options.embedMetadata;
    const QStringList& languages = options.subtitleLanguages;
    if (!writesSideFiles(options))
        return false;
    const bool allLanguages = languages.contains(QStringLiteral("all"));
    for (const QString& name : names) {
        if (covers && isCoverFileOf(name, targetName))
            return true;
        if (languages.isEmpty() || !isSubtitleFileOf(name, targetName))
            continue;
        if (allLanguages)
            return true;
        // "<stem>.de-DE.vtt" is a German one: the tool takes a site's regional tracks for "de" too.
        const QString language = besideTail(name, targetName).section(u'.', 0, 0);
        for (const QString& asked : languages)
            if (language.compare(asked, Qt::CaseInsensitive) == 0 ||
                language.startsWith(asked + u'-', Qt::CaseInsensitive))
                return true;
    }
    return false;
}

QString nameClearOfSideFiles(const QStringList& names, const QString& fileName, const ToolOptions& options)
{
    if (fileName.isEmpty() || !sideFileInTheWay(names, fileName, options))
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 2; n < 100000; ++n) {
        // The number stays when the name is at its longest: the stem gives way.
        const QString suffix = QStringLiteral(" (%1)").arg(n) + extension;
        QString base = stem;
        while (!base.isEmpty() && (base + suffix).toUtf8().size() > kMaxFileNameBytes)
            base.chop(base.size() > 1 && base.back().isLowSurrogate() ? 2 : 1);
        const QString candidate = safeFileComponent(base + suffix);
        if (!names.contains(candidate) && !sideFileInTheWay(names, candidate, options))
            return candidate;
    }
    return fileName;
}

// Measured on a 60 s 320x240 H.264/AAC clip served from loopback, the part 10-25 s, three
// alternating runs on a busy 2-core machine (load 5.6-6.5): the tool's sections with keyframes
// forced at the cuts took 6.6/7.3/9.9 s (median 7.3 s); the whole download and a cut with the
// FFmpeg libraries took 6.7/7.3/9.5 s (median 7.3 s, of which the download alone 3.9-6.3 s).
// Both files were exact: 15.000 s, 375 frames, the first frame the source's frame at 10.00 s.
// The sections are taken: as exact and as fast here, and they fetch only the part (the whole
// download grows with the video's length, not the part's), with no whole file to keep and cut.
QStringList partArguments(const VideoPart& part)
{
    if (!part.isSet())
        return {};
    return {QStringLiteral("--download-sections"), QStringLiteral("*%1-%2").arg(part.start).arg(part.end),
            QStringLiteral("--force-keyframes-at-cuts")};
}

namespace {

// "10s", "1m05s", "1h02m00s".
QString partMarkTime(int seconds)
{
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (h > 0)
        return QStringLiteral("%1h%2m%3s").arg(h).arg(two(m), two(s));
    if (m > 0)
        return QStringLiteral("%1m%2s").arg(m).arg(two(s));
    return QStringLiteral("%1s").arg(s);
}

} // namespace

QString partFileName(const QString& fileName, const VideoPart& part)
{
    static const QRegularExpression kMark(QStringLiteral(R"( \((?:\d+h)?(?:\d+m)?\d+s-(?:\d+h)?(?:\d+m)?\d+s\)$)"));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    stem.remove(kMark);
    if (part.isSet())
        stem += QStringLiteral(" (%1-%2)").arg(partMarkTime(part.start), partMarkTime(part.end));
    return stem + extension;
}

} // namespace vantelo
