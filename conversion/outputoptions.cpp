/*
 * Turns preset fields into a space-separated FFmpeg option string and picks an output path that is
 * not yet taken. Both results are plain text; nothing is created on disk here, so a chosen name is
 * only free at the moment of the check.
 */
#include "conversion/outputoptions.h"

#include <QFileInfo>

#include "encoder/ffpartial.h"

namespace vantelo {

void AppendOption(QString& options, const QString& piece)
{
    options = options + QLatin1Char(' ') + piece;
}

QString buildOptionText(const TPresetFields& f)
{
    QString o;
    // Each piece is put together before the call, even for an empty field; this check is what
    // drops it. With bit rate "800" and codec "libx264" the text becomes " -b:v 800k  -c:v
    // libx264": it starts with a space and can hold two in a row.
    auto add = [&o](const QString& value, const QString& piece) {
        if (!value.isEmpty())
            AppendOption(o, piece);
    };
    if (f.sOutputType != QLatin1String("Video")) {
        AppendOption(o, QStringLiteral("-vn "));
    } else {
        add(f.LVideoBitRate, QStringLiteral("-b:v ") + f.LVideoBitRate + QStringLiteral("k "));
        add(f.LVideoCodec, QStringLiteral("-c:v ") + f.LVideoCodec);
        add(f.LFrameSize, QStringLiteral("-s ") + f.LFrameSize);
        add(f.LFrameRate, QStringLiteral("-r ") + f.LFrameRate);
    }
    add(f.LAudioBitRate, QStringLiteral("-b:a ") + f.LAudioBitRate + QStringLiteral("k "));
    add(f.LAudioChannels, QStringLiteral("-ac ") + f.LAudioChannels);
    add(f.LAudioSampleRate, QStringLiteral("-ar ") + f.LAudioSampleRate);
    add(f.LAudioCodec, QStringLiteral("-c:a ") + f.LAudioCodec);
    if (f.LAudioCodec == QLatin1String("aac"))
        AppendOption(o, QStringLiteral("-astrict experimental"));
    return o;
}

QString outputBaseName(const QString& outputdir, const QString& inputPath)
{
    const qsizetype slash = inputPath.lastIndexOf(QLatin1Char('/'));
    const QString fileName = slash >= 0 ? inputPath.mid(slash + 1) : inputPath;
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".hidden" gives an empty stem.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? fileName.left(dot) : fileName;
    return outputdir + QLatin1Char('/') + stem;
}

namespace {
// A name that a running conversion is writing under its partial name is taken too.
bool taken(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink() || TFFPartialFile::InUse(path);
}
} // namespace

QString freeOutputName(const QString& outputdir, const QString& inputPath, const QString& LFileExt)
{
    const QString base = outputBaseName(outputdir, inputPath);
    QString name = base + QStringLiteral("_(new)") + LFileExt;
    // For "clip.webm" and ".mp4" the names tried are "clip_(new).mp4", "clip_(new_1).mp4",
    // "clip_(new_2).mp4" and so on.
    for (quint64 n = 1; taken(name); ++n)
        name = base + QStringLiteral("_(new_") + QString::number(n) + QLatin1Char(')') + LFileExt;
    return name;
}

} // namespace vantelo
