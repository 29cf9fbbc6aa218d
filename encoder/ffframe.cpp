#include "encoder/ffframe.h"

#include "encoder/ffjob.h"
#include "encoder/ffoptions.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

using vantelo::fail;
using vantelo::Result;

namespace {

// Bounds on the work for one picture: a damaged or odd file gives up rather than reading on.
constexpr int kMaxPackets = 4000;
constexpr int kMaxFrames = 600;

struct InputCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The main video stream: the demuxer's best one unless that is a cover picture, else the first
// real video stream; -1 for none.
int videoStream(AVFormatContext* ic)
{
    auto isVideo = [ic](int i) {
        const AVStream* st = ic->streams[i];
        return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
               avcodec_find_decoder(st->codecpar->codec_id);
    };
    const int best = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && isVideo(best))
        return best;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (isVideo(static_cast<int>(i)))
            return static_cast<int>(i);
    return -1;
}

// Where in the clip to look, in AV_TIME_BASE units from its start.
int64_t pictureTime(int64_t duration)
{
    constexpr int64_t second = AV_TIME_BASE;
    if (duration <= 0)
        return 0;
    if (duration >= 10 * second)
        return duration / 10;
    if (duration >= 2 * second)
        return second;
    return duration / 2;
}

// The frame's size on screen (its sample aspect applied), brought down to fit the bound.
QSize shownSize(const AVFrame* frame, const QSize& bound)
{
    double width = frame->width;
    const double height = frame->height;
    if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0)
        width = width * av_q2d(frame->sample_aspect_ratio);
    QSize size(std::max(1, static_cast<int>(width + 0.5)), std::max(1, static_cast<int>(height)));
    if (bound.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        size = size.scaled(bound, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

} // namespace

Result<QImage> ffTakeFrame(const QString& path, const QSize& bound)
{
    AVFormatContext* opened = nullptr;
    int err = avformat_open_input(&opened, ffFileUrl(path).constData(), nullptr, nullptr);
    if (err < 0)
        return fail(ffWithLogDetail(QStringLiteral("Cannot open '%1'").arg(path), err));
    const std::unique_ptr<AVFormatContext, InputCloser> ic(opened);
    if ((err = avformat_find_stream_info(ic.get(), nullptr)) < 0)
        return fail(ffWithLogDetail(QStringLiteral("Cannot read the streams of '%1'").arg(path), err));
    const int index = videoStream(ic.get());
    if (index < 0)
        return fail(QStringLiteral("'%1' has no video.").arg(path));
    AVStream* st = ic->streams[index];

    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    const std::unique_ptr<AVCodecContext, CodecFreer> dec(avcodec_alloc_context3(codec));
    if (!dec)
        return fail(QStringLiteral("Out of memory."));
    if ((err = avcodec_parameters_to_context(dec.get(), st->codecpar)) < 0 ||
        (err = avcodec_open2(dec.get(), codec, nullptr)) < 0)
        return fail(ffWithLogDetail(QStringLiteral("Cannot decode the video of '%1'").arg(path), err));

    // Seek to the keyframe before the chosen time and decode up to it. A file that cannot seek
    // is read from where it stands.
    int64_t wanted = AV_NOPTS_VALUE;
    if (const int64_t at = pictureTime(ic->duration); at > 0) {
        const int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
        wanted = av_rescale_q(start + at, AV_TIME_BASE_Q, st->time_base);
        if (av_seek_frame(ic.get(), index, wanted, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(dec.get());
    }

    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> taken(av_frame_alloc());
    if (!packet || !frame || !taken)
        return fail(QStringLiteral("Out of memory."));
    bool have = false;
    bool reached = false;
    int frames = 0;
    // Takes the decoder's frames; the last one decoded stands when the wanted time is never reached.
    auto receive = [&] {
        while (!reached && avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            av_frame_unref(taken.get());
            av_frame_move_ref(taken.get(), frame.get());
            have = true;
            const int64_t pts = taken->best_effort_timestamp;
            reached = wanted == AV_NOPTS_VALUE || pts == AV_NOPTS_VALUE || pts >= wanted || ++frames >= kMaxFrames;
        }
    };
    for (int packets = 0; !reached && packets < kMaxPackets; ++packets) {
        if (av_read_frame(ic.get(), packet.get()) < 0)
            break;
        // A damaged packet is passed over: the frames after it may still decode.
        if (packet->stream_index == index) {
            avcodec_send_packet(dec.get(), packet.get());
            receive();
        }
        av_packet_unref(packet.get());
    }
    if (!reached) {
        avcodec_send_packet(dec.get(), nullptr); // the frames the decoder still holds
        receive();
    }
    if (!have || taken->width <= 0 || taken->height <= 0)
        return fail(QStringLiteral("No picture could be decoded from '%1'.").arg(path));

    const QSize size = shownSize(taken.get(), bound);
    const std::unique_ptr<SwsContext, ScalerFreer> scaler(
        sws_getContext(taken->width, taken->height, static_cast<AVPixelFormat>(taken->format), size.width(),
                       size.height(), AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return fail(QStringLiteral("The picture of '%1' cannot be converted.").arg(path));
    QImage picture(size, QImage::Format_RGB888);
    if (picture.isNull())
        return fail(QStringLiteral("Out of memory."));
    uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), taken->data, taken->linesize, 0, taken->height, planes, strides) != size.height())
        return fail(QStringLiteral("The picture of '%1' cannot be converted.").arg(path));
    return picture;
}
