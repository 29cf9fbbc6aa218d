/*
 * Turns a quality choice into the options the downloader tool gets for it, and into the word kept
 * and the label shown. heightOf supplies the number that the words, the labels and the format
 * selection are built from. applyQuality ties the parts together: an empty ffmpeg path means that
 * nothing can be merged, and that decides which selection formatSelection returns and which other
 * options are set with it.
 */
#include "tool/quality.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace vantelo {

namespace {

// 0 stands for no height limit. qualityWord and qualityLabel answer for Best and AudioOnly before
// they ask, or they would show "0p".
int heightOf(Quality quality)
{
    switch (quality) {
    case Quality::UpTo2160:
        return 2160;
    case Quality::UpTo1440:
        return 1440;
    case Quality::UpTo1080:
        return 1080;
    case Quality::UpTo720:
        return 720;
    case Quality::UpTo480:
        return 480;
    case Quality::Best:
    case Quality::AudioOnly:
        break;
    }
    return 0;
}

} // namespace

// qualityFromWord searches this list, so a choice left out of it would read back from its word as
// Best.
const QList<Quality>& qualityChoices()
{
    static const QList<Quality> choices{Quality::Best,    Quality::UpTo2160, Quality::UpTo1440, Quality::UpTo1080,
                                        Quality::UpTo720, Quality::UpTo480,  Quality::AudioOnly};
    return choices;
}

QString qualityWord(Quality quality)
{
    if (quality == Quality::Best)
        return QStringLiteral("Best");
    if (quality == Quality::AudioOnly)
        return QStringLiteral("Audio");
    return QStringLiteral("%1p").arg(heightOf(quality));
}

Quality qualityFromWord(const QString& word)
{
    for (Quality q : qualityChoices())
        if (word == qualityWord(q))
            return q;
    return Quality::Best;
}

QString qualityLabel(Quality quality)
{
    if (quality == Quality::Best)
        return QCoreApplication::translate("Quality", "Best (the tool's choice)");
    if (quality == Quality::AudioOnly)
        return QCoreApplication::translate("Quality", "Audio only");
    return QCoreApplication::translate("Quality", "up to %1p").arg(heightOf(quality));
}

// With merging, UpTo1080 gives "bestvideo[height<=?1080]+bestaudio/best[height<=?1080]"; without
// it, "best[height<=?1080]". Best gives empty text with merging and "best" without.
QString formatSelection(Quality quality, bool canMerge)
{
    if (quality == Quality::AudioOnly)
        // Most pages serve one file holding picture and sound: its sound is taken out of it.
        return canMerge ? QStringLiteral("bestaudio/best") : QStringLiteral("bestaudio");
    const int height = heightOf(quality);
    // "<=?" keeps formats whose height the page does not tell.
    const QString limit = height > 0 ? QStringLiteral("[height<=?%1]").arg(height) : QString();
    if (!canMerge)
        return QStringLiteral("best") + limit;
    if (height == 0)
        return {};
    // One arg() call fills both places of %1, so the limit also holds for the single file taken
    // when no pair fits.
    return QStringLiteral("bestvideo%1+bestaudio/best%1").arg(limit);
}

QString formatNote(Quality quality, bool canMerge)
{
    if (canMerge || quality == Quality::AudioOnly)
        return {};
    return QCoreApplication::translate("Quality",
                                       "single-file formats only: no ffmpeg program to merge video and audio");
}

QString findFfmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

void applyQuality(ToolOptions& options, Quality quality, const QString& ffmpegProgram)
{
    options.format = formatSelection(quality, !ffmpegProgram.isEmpty());
    // The tool's own choice keeps the plain command line: the tool finds the same program on PATH.
    options.ffmpegLocation = options.format.isEmpty() ? QString() : ffmpegProgram;
    // Taking the sound out needs ffmpeg; without it the file is kept as it was downloaded.
    options.audioFormat = quality == Quality::AudioOnly && !ffmpegProgram.isEmpty() ? kAudioFormat : QString();
}

} // namespace vantelo
