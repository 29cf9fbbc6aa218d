// One still picture out of a media file, for a row that has no thumbnail of its own.
#pragma once

#include "platform/result.h"

#include <QImage>
#include <QSize>
#include <QString>

// Decodes one frame of the file's main video stream (cover art attached to an audio file does
// not count as video) and gives it scaled down to fit `bound`, its display aspect kept; a frame
// smaller than `bound` keeps its size. The frame is taken at a tenth of the duration, or 1 s in
// for a clip under 10 s (half-way for one under 2 s), where an opening fade is over; the first
// frame when the duration is unknown. A file without video, or one that cannot be read or
// decoded, is a failure saying why. Thread-safe: each call opens the file on its own; it blocks
// while it reads and decodes, so call it off the user-interface thread.
vantelo::Result<QImage> ffTakeFrame(const QString& path, const QSize& bound);
