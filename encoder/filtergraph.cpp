/*
 * Builds the text that libavfilter parses, both the arguments that describe decoded frames to a
 * graph's source and the filter chains that turn those frames into something the encoder accepts.
 * The functions keep no state and work from their arguments alone, so ffVideoFilters has to be
 * handed the frame rate. Both chains run in the same order: the user's filters, the time limit,
 * then the conversions, so the encoder's demands have the last word.
 */
#include "encoder/filtergraph.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <QList>

namespace {

// Gives alternatives such as "s16|fltp". An encoder without a list yields an empty text, which
// ffAudioFilters takes as no restriction.
QByteArray joinedSampleFormats(const AVCodec* c)
{
    QByteArray out;
    for (const AVSampleFormat* f = c->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        out += (out.isEmpty() ? "" : "|") + QByteArray(av_get_sample_fmt_name(*f));
    return out;
}

QByteArray layoutText(const AVChannelLayout& layout)
{
    char buf[128] = {0};
    av_channel_layout_describe(&layout, buf, sizeof buf);
    return buf;
}

} // namespace

AVRational ffOutputFrameRate(const TFFOutputSettings& s, const AVCodec* codec, AVRational sourceRate)
{
    AVRational rate = s.FrameRate.num > 0 ? s.FrameRate : sourceRate;
    // Only a rate taken from the source is moved; one that was asked for stays as it is. With 25
    // and 30 on the encoder's list, a source at 30000/1001 (about 29.97) becomes 30.
    if (s.FrameRate.num <= 0 && codec->supported_framerates) {
        const int idx = av_find_nearest_q_idx(rate, codec->supported_framerates);
        // An unknown source rate must not pick a list entry; it stays at zero and reaches the
        // fallback below.
        if (rate.num > 0)
            rate = codec->supported_framerates[idx];
    }
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{25, 1}; // the command line's fallback
    // MPEG-4 allows no time base denominator above 65535
    if (codec->id == AV_CODEC_ID_MPEG4)
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    return rate;
}

QByteArray ffVideoSourceArgs(int width, int height, AVPixelFormat format, AVRational timeBase, AVRational aspect,
                             AVRational rate)
{
    // 0/1 is FFmpeg's way of saying that the pixel aspect is unknown.
    const AVRational sar = aspect.num > 0 ? aspect : AVRational{0, 1};
    QByteArray args = QByteArray("video_size=") + QByteArray::number(width) + "x" + QByteArray::number(height) +
                      ":pix_fmt=" + QByteArray::number(int(format)) + ":time_base=" + QByteArray::number(timeBase.num) +
                      "/" + QByteArray::number(timeBase.den) + ":pixel_aspect=" + QByteArray::number(sar.num) + "/" +
                      QByteArray::number(qMax(1, sar.den));
    if (rate.num > 0)
        args += ":frame_rate=" + QByteArray::number(rate.num) + "/" + QByteArray::number(rate.den);
    return args;
}

QByteArray ffAudioSourceArgs(int sampleRate, AVSampleFormat format, const AVChannelLayout& layout)
{
    // With this time base a timestamp counts samples: at 48000 Hz, 48000 is one second. Frames fed
    // to the source must be stamped that way.
    return "time_base=1/" + QByteArray::number(sampleRate) + ":sample_rate=" + QByteArray::number(sampleRate) +
           ":sample_fmt=" + av_get_sample_fmt_name(format) + ":channel_layout=" + layoutText(layout);
}

QByteArray ffVideoFilters(const TFFOutputSettings& s, const AVCodec* codec, int sourceWidth, int sourceHeight,
                          AVRational rate, bool variableRate)
{
    QList<QByteArray> chain;
    if (!s.VideoFilters.isEmpty())
        chain << s.VideoFilters;
    // The limit is in microseconds, so 2500000 lets 2.5 seconds through. Zero or a negative value
    // means no limit.
    if (s.RecordingTime > 0)
        chain << "trim=duration=" + QByteArray::number(s.RecordingTime) + "us";
    // The command line keeps a constant frame rate (-r, else the source's rate) where the container
    // needs one; where it keeps each frame's time (Matroska, WebM), frames are put on the rate's
    // grid and the ones that would fall on a taken place are dropped, but none is repeated.
    if (rate.num > 0 && !variableRate)
        chain << "fps=fps=" + QByteArray::number(rate.num) + "/" + QByteArray::number(rate.den);
    // the size is fixed at the source's size unless -s asks otherwise; same size passes through
    const int w = s.Width > 0 ? s.Width : sourceWidth;
    // Each side falls back on its own, and scale comes after the user's filters, so it also
    // overrides a size they produced.
    const int h = s.Height > 0 ? s.Height : sourceHeight;
    chain << "scale=" + QByteArray::number(w) + ":" + QByteArray::number(h) + ":flags=bicubic";
    QByteArray formats;
    const AVPixelFormat forced = s.PixelFormat.isEmpty() ? AV_PIX_FMT_NONE : av_get_pix_fmt(s.PixelFormat.constData());
    // An encoder without a format list accepts any format name that FFmpeg knows.
    bool forcedSupported = forced != AV_PIX_FMT_NONE;
    if (forced != AV_PIX_FMT_NONE && codec->pix_fmts) {
        forcedSupported = false;
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            forcedSupported |= *p == forced;
    }
    if (forcedSupported) {
        formats = av_get_pix_fmt_name(forced);
    } else {
        // An unknown or unsupported format name is no error here: the encoder's whole list is
        // offered instead, and the graph picks from it.
        for (const AVPixelFormat* p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
            formats += (formats.isEmpty() ? "" : "|") + QByteArray(av_get_pix_fmt_name(*p));
    }
    if (!formats.isEmpty())
        chain << "format=pix_fmts=" + formats;
    return chain.join(',');
}

QByteArray ffAudioFilters(const TFFOutputSettings& s, const AVCodec* codec)
{
    QList<QByteArray> format;
    // A requested sample format replaces the encoder's list and is passed on without a check here.
    const QByteArray fmts = s.SampleFormat.isEmpty() ? joinedSampleFormats(codec) : s.SampleFormat;
    if (!fmts.isEmpty())
        format << "sample_fmts=" + fmts;
    QByteArray rates;
    if (s.SampleRate > 0) {
        rates = QByteArray::number(s.SampleRate);
    } else {
        for (const int* r = codec->supported_samplerates; r && *r; ++r)
            rates += (rates.isEmpty() ? "" : "|") + QByteArray::number(*r);
    }
    if (!rates.isEmpty())
        format << "sample_rates=" + rates;
    QByteArray layouts;
    // A channel count becomes FFmpeg's default layout for it, so 2 gives "stereo".
    if (s.Channels > 0) {
        AVChannelLayout l;
        av_channel_layout_default(&l, s.Channels);
        layouts = layoutText(l);
        av_channel_layout_uninit(&l);
    } else {
        for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l)
            layouts += (layouts.isEmpty() ? "" : "|") + layoutText(*l);
    }
    if (!layouts.isEmpty())
        format << "channel_layouts=" + layouts;

    QList<QByteArray> chain;
    if (!s.AudioFilters.isEmpty())
        chain << s.AudioFilters;
    if (s.RecordingTime > 0)
        chain << "atrim=duration=" + QByteArray::number(s.RecordingTime) + "us";
    // anull passes audio through unchanged, so the chain is never empty. With fltp from the
    // encoder, 44100 Hz and 2 channels this gives
    // "aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo".
    chain << (format.isEmpty() ? QByteArray("anull") : "aformat=" + format.join(':'));
    return chain.join(',');
}
