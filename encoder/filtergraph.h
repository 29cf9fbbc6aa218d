// The filter-graph texts of a conversion: what stands between a decoded stream and its encoder.
// Free functions of their inputs, so that they can be checked without encoding anything.
#pragma once

#include "encoder/ffoptions.h"

#include <QByteArray>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

struct AVChannelLayout;
struct AVCodec;

// The output's frame rate: -r, else the source's (guessed) rate moved to the nearest rate the
// encoder supports, else 25 as on the command line; reduced to what MPEG-4 can store.
AVRational ffOutputFrameRate(const TFFOutputSettings& settings, const AVCodec* codec, AVRational sourceRate);

// The "buffer" source's arguments for decoded video frames.
QByteArray ffVideoSourceArgs(int width, int height, AVPixelFormat format, AVRational timeBase, AVRational aspect,
                             AVRational rate);
// The "abuffer" source's arguments for decoded audio frames.
QByteArray ffAudioSourceArgs(int sampleRate, AVSampleFormat format, const AVChannelLayout& layout);

// The video chain: the user's filters, the -t trim, a constant rate where the container needs
// one (variableRate: the container keeps each frame's time), the size and the encoder's
// pixel formats.
QByteArray ffVideoFilters(const TFFOutputSettings& settings, const AVCodec* codec, int sourceWidth, int sourceHeight,
                          AVRational rate, bool variableRate);
// The audio chain: the user's filters, the -t trim and the encoder's formats, rates and layouts
// (or those -sample_fmt, -ar and -ac ask for).
QByteArray ffAudioFilters(const TFFOutputSettings& settings, const AVCodec* codec);
