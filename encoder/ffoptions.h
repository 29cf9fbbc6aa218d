// Reading of FFmpeg command-line style option texts ("-c:a aac -b:a 128k ...") for one output
// file, the way the ffmpeg command line reads the options placed before an output name.
#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodec;
struct AVDictionary;
struct AVOutputFormat;

// One encoder (AVCodecContext or encoder-private) option as given: "-crf:v 23" gives
// Key "crf", Media 'v', Value "23". Media is 0 when the option names no stream type.
struct TFFCodecOption
{
    QByteArray Key;
    char Media = 0;
    QByteArray Value;
};

struct TFFOutputSettings
{
    bool DisableVideo = false;                          // -vn
    bool DisableAudio = false;                          // -an
    QByteArray VideoCodec;                              // -c:v / -vcodec / -c
    QByteArray AudioCodec;                              // -c:a / -acodec / -c
    QByteArray Format;                                  // -f
    QByteArray VideoFilters;                            // -vf / -filter:v
    QByteArray AudioFilters;                            // -af / -filter:a
    int Width = 0, Height = 0;                          // -s
    AVRational FrameRate{0, 1};                         // -r
    QByteArray PixelFormat;                             // -pix_fmt
    QByteArray SampleFormat;                            // -sample_fmt
    int Channels = 0;                                   // -ac
    int SampleRate = 0;                                 // -ar
    qint64 RecordingTime = -1;                          // -t, microseconds
    double VideoQScale = -1;                            // -q:v / -qscale:v
    double AudioQScale = -1;                            // -q:a / -aq
    QList<TFFCodecOption> CodecOptions;                 // everything handed to the encoders
    QList<QPair<QByteArray, QByteArray>> FormatOptions; // muxer options (-movflags ...)
};

struct TFFInputSettings
{
    QByteArray Format;                            // -f
    QList<QPair<QByteArray, QByteArray>> Options; // demuxer options
};

// Splits the text on runs of white space.
QList<QByteArray> ffSplitOptionText(const QByteArray& text);

// Reads an output option text. Fails with a message when an option is unknown, lacks its
// argument or has a value that cannot be read.
vantelo::Result<TFFOutputSettings> ffParseOutputOptions(const QByteArray& text);

// Reads an input option text: "-f <demuxer>" and demuxer options as "-name value".
vantelo::Result<TFFInputSettings> ffParseInputOptions(const QByteArray& text);

// Finds an encoder the way the command line does: by encoder name, else the default encoder
// of the codec of that name ("mp3" gives libmp3lame). Null when there is none.
const AVCodec* ffFindEncoder(const QByteArray& name);

// The options of settings that apply to an encoder of the given codec, with media-prefixed
// generic options ("astrict") reduced to the generic name for their media type. The caller
// frees the dictionary with av_dict_free.
AVDictionary* ffEncoderOptions(const TFFOutputSettings& settings, const AVCodec* codec);

// Tries the options on a scratch context of the codec. Fails with a message on a bad value.
vantelo::Status ffCheckEncoderOptions(const TFFOutputSettings& settings, const AVCodec* codec);

// The first option left in a dictionary that a call has taken the options it knows from (empty
// when every option was used), and frees the dictionary.
QByteArray ffTakeUnusedOption(AVDictionary** options);

// The text of an FFmpeg error code.
QString ffErrorText(int errnum);
