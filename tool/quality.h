#pragma once
// The quality choice of the downloads: the tool's own choice, a highest picture height, or the
// audio alone, as the tool's format selection. The same selection goes to the name lookup and
// to the download, so that the listed name is the saved name.

#include <QString>
#include <QStringList>

#include "tool/tooloptions.h"

namespace vantelo {

enum class Quality { Best, UpTo2160, UpTo1440, UpTo1080, UpTo720, UpTo480, AudioOnly };

// Every choice, in the order a list of them shows.
const QList<Quality>& qualityChoices();
// The word kept in the settings file: "Best", "2160p", "1440p", "1080p", "720p", "480p", "Audio".
QString qualityWord(Quality quality);
// The choice a kept word names; Best for any other text (an empty or unknown setting).
Quality qualityFromWord(const QString& word);
// The text a list of choices shows: "Best (the tool's choice)", "up to 1080p", "Audio only".
QString qualityLabel(Quality quality);

// The tool's format selection (-f) for a choice. canMerge says whether an ffmpeg program is there
// to merge a separate video and audio (or take the sound out of a file); without one only formats
// that hold both in one file are asked for, and for the sound alone only sound formats. Empty text
// leaves the choice to the tool.
QString formatSelection(Quality quality, bool canMerge);
// Why the choice gets less than it could without an ffmpeg program, for the rows to say; empty
// when nothing is held back.
QString formatNote(Quality quality, bool canMerge);

// The ffmpeg program on PATH, or empty text.
QString findFfmpeg();

// The format the sound alone is saved in: AAC sound, as most pages serve it, is copied unchanged.
inline const QString kAudioFormat = QStringLiteral("m4a");

// Fills the format, the ffmpeg location and the sound's format of options for a choice, leaving the
// rest as it is. The tool's own choice with an ffmpeg program there adds nothing to the command
// line; the sound alone with one there asks for the best sound, or else the best file, and keeps
// only its sound (as kAudioFormat).
void applyQuality(ToolOptions& options, Quality quality, const QString& ffmpegProgram);

} // namespace vantelo
