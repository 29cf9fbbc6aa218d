#pragma once
// The encoder's output options of a conversion job: the FFmpeg option text built from the
// chosen preset, and a free output file name beside the download.

#include "conversion/catalogue.h"

#include <QString>

namespace vantelo {

// options := options + " " + piece
void AppendOption(QString& options, const QString& piece);

// The option text for the preset fields: "-vn " for audio presets or the video options,
// then the audio options, then "-astrict experimental" for the codec "aac"; every piece
// only when its field is set.
QString buildOptionText(const TPresetFields& f);

// outputdir + "/" + the input's file name without its extension (the part before the last
// dot; a name without a dot is taken whole).
QString outputBaseName(const QString& outputdir, const QString& inputPath);

// base + "_(new)" + ext when nothing of that name exists, else base + "_(new_N)" + ext for
// the first N = 1, 2, ... that is free. A dangling symbolic link counts as taken, so the
// encoder never writes through it to a place outside the output folder; so does a name that a
// running conversion is writing under its partial name.
QString freeOutputName(const QString& outputdir, const QString& inputPath, const QString& LFileExt);

} // namespace vantelo
