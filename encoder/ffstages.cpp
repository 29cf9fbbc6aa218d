/*
 * Converts input streams by passing packets and frames through queues from stage to stage. For
 * each stream addStream prepares the decoder, filter graph and encoder; then demuxStage fills
 * Packets, decodeStage fills Decoded, filterStage fills Filtered, and encodeStage writes into the
 * one muxer that the streams share under m_muxLock. Closing a queue's write end passes the end of
 * the data downstream, while closing its read end tells the stage before it that no more is
 * wanted. Whoever pops an item frees it, and a refused Push leaves it with the sender.
 */
#include "encoder/ffjob.h"

#include "encoder/fflogger.h"
#include "encoder/filtergraph.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
}

void TFFJob::addStream(int inIndex, const AVCodec* codec)
{
    auto owned = std::make_unique<TStreamCtx>();
    TStreamCtx& sc = *owned;
    AVFormatContext* ic = m_task.Input;
    sc.InSt = ic->streams[inIndex];
    sc.Type = sc.InSt->codecpar->codec_type;
    sc.Codec = codec;
    // The container's start time, in microseconds, becomes ticks of this stream, to be taken off
    // its timestamps later. A start of 1400000 with a time base of 1/90000 gives 126000.
    if (ic->start_time != AV_NOPTS_VALUE)
        sc.StartOffset = av_rescale_q(ic->start_time, AV_TIME_BASE_Q, sc.InSt->time_base);

    // decoder, with automatic threads
    const AVCodec* dec = avcodec_find_decoder(sc.InSt->codecpar->codec_id);
    if (!dec)
        ffRaise(QStringLiteral("No decoder for the input stream #%1").arg(inIndex));
    sc.Dec = avcodec_alloc_context3(dec);
    if (!sc.Dec)
        ffRaise(QStringLiteral("Out of memory"));
    check(avcodec_parameters_to_context(sc.Dec, sc.InSt->codecpar), QStringLiteral("Cannot set up the decoder"));
    // Tells the decoder the unit of the packet timestamps, which the codec parameters do not
    // carry.
    sc.Dec->pkt_timebase = sc.InSt->time_base;
    if (sc.Type == AVMEDIA_TYPE_VIDEO)
        sc.Dec->framerate = av_guess_frame_rate(ic, sc.InSt, nullptr);
    // threads as the command line sets them: as many as the machine has, frame threads where the
    // decoder supports them
    sc.Dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    AVDictionary* decOpts = nullptr;
    av_dict_set(&decOpts, "threads", "auto", 0);
    const int ret = avcodec_open2(sc.Dec, dec, &decOpts);
    // Freed before the result is checked, so a failed open does not leak the entries.
    av_dict_free(&decOpts);
    check(ret, QStringLiteral("Cannot open the decoder '%1'").arg(QString::fromLatin1(dec->name)));

    // The order is fixed: the filter source needs the opened decoder's format, and the encoder
    // takes its format from the configured filter sink.
    if (sc.Type == AVMEDIA_TYPE_VIDEO)
        buildVideoFilters(sc);
    else
        buildAudioFilters(sc);
    openEncoder(sc);

    // The map keeps a plain pointer to the stream. It stays valid because m_streams owns the
    // object through a unique_ptr, so growth of the vector does not move it. Registering comes
    // last, so the stages find only streams that are fully set up.
    m_byInput[inIndex] = &sc;
    m_streams.push_back(std::move(owned));
}

void TFFJob::configureGraph(TStreamCtx& sc, const char* srcName, const QByteArray& srcArgs, const char* sinkName,
                            const QByteArray& chain)
{
    sc.Graph = avfilter_graph_alloc();
    if (!sc.Graph)
        ffRaise(QStringLiteral("Out of memory"));
    // Sets the scaling flags for scale filters that libavfilter inserts by itself to convert
    // formats, so it has to come before the graph is configured.
    av_opt_set(sc.Graph, "scale_sws_opts", "flags=bicubic", 0);
    check(avfilter_graph_create_filter(&sc.Src, avfilter_get_by_name(srcName), "in", srcArgs.constData(), nullptr,
                                       sc.Graph),
          QStringLiteral("Cannot create the filter source"));
    check(avfilter_graph_create_filter(&sc.Sink, avfilter_get_by_name(sinkName), "out", nullptr, nullptr, sc.Graph),
          QStringLiteral("Cannot create the filter sink"));
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        ffRaise(QStringLiteral("Out of memory"));
    }
    // The labels are seen from the chain: the source's output feeds the chain's "in", and the
    // chain's "out" feeds the sink. The names are duplicated because avfilter_inout_free frees
    // them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = sc.Src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sc.Sink;
    // Parsing replaces both lists with whatever is still unlinked, so they are freed after success
    // and failure alike.
    int ret = avfilter_graph_parse_ptr(sc.Graph, chain.constData(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    check(ret, QStringLiteral("Cannot set up the filters '%1'").arg(QString::fromLocal8Bit(chain)));
    // Formats are negotiated here; the sink's size, format and time base can be read only after
    // this.
    check(avfilter_graph_config(sc.Graph, nullptr),
          QStringLiteral("Cannot configure the filters '%1'").arg(QString::fromLocal8Bit(chain)));
}

void TFFJob::buildVideoFilters(TStreamCtx& sc)
{
    const AVCodecContext* d = sc.Dec;
    // The buffer source must be described before the first frame is decoded, so these values have
    // to be known from the stream's parameters.
    if (d->pix_fmt == AV_PIX_FMT_NONE || d->width <= 0 || d->height <= 0)
        ffRaise(QStringLiteral("The input video stream has no known picture size or format"));
    sc.SrcTb = sc.InSt->time_base;
    sc.Rate = ffOutputFrameRate(m_task.Settings, sc.Codec, av_guess_frame_rate(m_task.Input, sc.InSt, nullptr));
    const int ofmtFlags = m_task.OutFormat ? m_task.OutFormat->flags : 0;
    // Variable frame timing needs a muxer that allows it and also stores timestamps. pullFilter
    // then drops frames that do not advance in time.
    sc.VariableRate = (ofmtFlags & AVFMT_VARIABLE_FPS) && !(ofmtFlags & AVFMT_NOTIMESTAMPS);
    configureGraph(
        sc, "buffer", ffVideoSourceArgs(d->width, d->height, d->pix_fmt, sc.SrcTb, d->sample_aspect_ratio, sc.Rate),
        "buffersink", ffVideoFilters(m_task.Settings, sc.Codec, d->width, d->height, sc.Rate, sc.VariableRate));
}

void TFFJob::buildAudioFilters(TStreamCtx& sc)
{
    AVCodecContext* d = sc.Dec;
    if (d->sample_rate <= 0 || d->sample_fmt == AV_SAMPLE_FMT_NONE || d->ch_layout.nb_channels <= 0)
        ffRaise(QStringLiteral("The input audio stream has no known sample rate, format or channels"));
    // A layout that gives only a channel count is replaced by the default one for that count, such
    // as stereo for 2. The count is saved first because the uninit clears it. decode does the same
    // to each frame, so that frames match the source set up here.
    if (d->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = d->ch_layout.nb_channels;
        av_channel_layout_uninit(&d->ch_layout);
        av_channel_layout_default(&d->ch_layout, n);
    }
    // One tick is one sample, so an audio frame's length in this time base is simply its sample
    // count.
    sc.SrcTb = AVRational{1, d->sample_rate};
    configureGraph(sc, "abuffer", ffAudioSourceArgs(d->sample_rate, d->sample_fmt, d->ch_layout), "abuffersink",
                   ffAudioFilters(m_task.Settings, sc.Codec));
}

void TFFJob::openEncoder(TStreamCtx& sc)
{
    const TFFOutputSettings& s = m_task.Settings;
    sc.Enc = avcodec_alloc_context3(sc.Codec);
    if (!sc.Enc)
        ffRaise(QStringLiteral("Out of memory"));
    AVCodecContext* e = sc.Enc;
    if (sc.Type == AVMEDIA_TYPE_VIDEO) {
        e->width = av_buffersink_get_w(sc.Sink);
        e->height = av_buffersink_get_h(sc.Sink);
        e->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sc.Sink);
        e->pix_fmt = AVPixelFormat(av_buffersink_get_format(sc.Sink));
        // With a known rate one tick is one frame: 25/1 gives a time base of 1/25 and timestamps
        // that count frames. Without one the sink's own time base is used.
        e->time_base = sc.Rate.num > 0 ? av_inv_q(sc.Rate) : av_buffersink_get_time_base(sc.Sink);
        e->framerate = sc.Rate;
        e->color_range = sc.Dec->color_range;
        e->color_primaries = sc.Dec->color_primaries;
        e->color_trc = sc.Dec->color_trc;
        e->colorspace = sc.Dec->colorspace;
        e->chroma_sample_location = sc.Dec->chroma_sample_location;
        // A negative scale means that none was given. The encoder expects lambda units, of which
        // FF_QP2LAMBDA (118) make one step, so a scale of 5 becomes 590.
        if (s.VideoQScale >= 0) {
            e->flags |= AV_CODEC_FLAG_QSCALE;
            e->global_quality = int(FF_QP2LAMBDA * s.VideoQScale);
        }
    } else {
        e->sample_fmt = AVSampleFormat(av_buffersink_get_format(sc.Sink));
        e->sample_rate = av_buffersink_get_sample_rate(sc.Sink);
        check(av_buffersink_get_ch_layout(sc.Sink, &e->ch_layout), QStringLiteral("Cannot read the channel layout"));
        e->time_base = AVRational{1, e->sample_rate};
        if (s.AudioQScale >= 0) {
            e->flags |= AV_CODEC_FLAG_QSCALE;
            e->global_quality = int(FF_QP2LAMBDA * s.AudioQScale);
        }
    }
    // Must be set before the encoder is opened, since that is when it decides whether its headers
    // go into the extradata or into the packets.
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* opts = ffEncoderOptions(s, sc.Codec);
    TFFLogger::ClearLastError();
    int ret = avcodec_open2(e, sc.Codec, &opts);
    // avcodec_open2 leaves the options it did not recognise in the dictionary. Taking the first
    // one also frees the dictionary, so this comes before the result is checked; a failed open is
    // still reported ahead of an unused option.
    const QByteArray leftKey = ffTakeUnusedOption(&opts);
    check(ret, QStringLiteral("Error while opening encoder '%1' - maybe incorrect parameters such as bit rate, "
                              "rate, width or height")
                   .arg(QString::fromLatin1(sc.Codec->name)));
    if (!leftKey.isEmpty())
        ffRaise(QStringLiteral("Option '%1' not used by encoder '%2'")
                    .arg(QString::fromLatin1(leftKey), QString::fromLatin1(sc.Codec->name)));
    // Such encoders need frames of exactly frame_size samples, for example 1024 for AAC, so the
    // sink regroups the samples. The size is known only once the encoder is open, and the last
    // frame may be shorter.
    if (sc.Type == AVMEDIA_TYPE_AUDIO && !(sc.Codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
        e->frame_size > 0)
        av_buffersink_set_frame_size(sc.Sink, unsigned(e->frame_size));

    sc.OutSt = avformat_new_stream(m_out, nullptr);
    if (!sc.OutSt)
        ffRaise(QStringLiteral("Out of memory"));
    check(avcodec_parameters_from_context(sc.OutSt->codecpar, e), QStringLiteral("Cannot set the stream parameters"));
    // This is only a proposal: the muxer may choose another time base when it writes its header,
    // which is why encode converts the packets again.
    sc.OutSt->time_base = e->time_base;
    if (sc.Type == AVMEDIA_TYPE_VIDEO && sc.Rate.num > 0)
        sc.OutSt->avg_frame_rate = sc.Rate;
    av_dict_copy(&sc.OutSt->metadata, sc.InSt->metadata, AV_DICT_DONT_OVERWRITE);
    // Replaces an "encoder" tag copied from the input, which would name the wrong encoder.
    av_dict_set(&sc.OutSt->metadata, "encoder", (QByteArray(LIBAVCODEC_IDENT " ") + sc.Codec->name).constData(), 0);
}

AVPacket* TFFJob::newPacket()
{
    AVPacket* p = av_packet_alloc();
    if (!p)
        ffRaise(QStringLiteral("Out of memory"));
    return p;
}

AVFrame* TFFJob::newFrame()
{
    AVFrame* f = av_frame_alloc();
    if (!f)
        ffRaise(QStringLiteral("Out of memory"));
    return f;
}

// Reads the input and hands each packet to its stream's decoder.
void TFFJob::demuxStage()
{
    // The destructor closes the queues on each way out, exceptions included, so that no decoder is
    // left waiting for packets.
    struct TCloseAll
    {
        TFFJob* job;
        ~TCloseAll()
        {
            for (auto& s : job->m_streams)
                s->Packets->CloseWrite();
        }
    } closeAll{this};
    AVFormatContext* ic = m_task.Input;
    const int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(newPacket(), [](AVPacket* p) { av_packet_free(&p); });
    // Counts the streams that still accept packets. Reaching zero ends the loop without setting
    // m_inputEnded, because the input was not read to its end.
    size_t open = m_streams.size();
    while (open > 0) {
        checkStop();
        const int ret = av_read_frame(ic, pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (ret < 0) {
            checkStop();
            // A read error is recorded instead of raised, so the packets already read still go
            // through to the output.
            if (ret != AVERROR_EOF) {
                m_readError = ret;
                m_readErrorText = TFFLogger::LastError();
            }
            m_inputEnded = true;
            return;
        }
        auto it = m_byInput.find(pkt->stream_index);
        if (it == m_byInput.end()) {
            av_packet_unref(pkt.get());
            continue;
        }
        TStreamCtx& sc = *it->second;
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE) {
            // The end is measured in microseconds from the container's start, before the offset is
            // taken off. With a start of 1400000, a packet at 216000 lasting 3600 ticks of 1/90000
            // ends at 2440000 - 1400000 = 1040000. The largest value is kept because packets need
            // not arrive in display order.
            const int64_t end =
                av_rescale_q(ts + qMax<int64_t>(pkt->duration, 0), sc.InSt->time_base, AV_TIME_BASE_Q) - start;
            if (sc.InputEnd == AV_NOPTS_VALUE || end > sc.InputEnd)
                sc.InputEnd = end;
        }
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts -= sc.StartOffset;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts -= sc.StartOffset;
        AVPacket* item = newPacket();
        // Moves the data into the queued packet and leaves pkt blank for the next read.
        av_packet_move_ref(item, pkt.get());
        if (!sc.Packets->Push(item)) {
            av_packet_free(&item);
            checkStop();
            // the stream wants no more (end of -t); the input is read on for the others
            open = 0;
            for (auto& s : m_streams)
                open += s->Packets->ReadClosed() ? 0 : 1;
        }
    }
}

// Decodes the stream's packets into frames for the filters.
void TFFJob::decodeStage(TStreamCtx& sc)
{
    struct TClose
    {
        TStreamCtx& sc;
        ~TClose() { sc.Decoded->CloseWrite(); }
    } close{sc};
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(newFrame(), [](AVFrame* f) { av_frame_free(&f); });
    AVPacket* pkt = nullptr;
    while (sc.Packets->Pop(pkt)) {
        bool more = true;
        try {
            more = decode(sc, pkt, frame.get());
        } catch (...) {
            av_packet_free(&pkt); // stopped while decoding: the packet is still ours
            throw;
        }
        av_packet_free(&pkt);
        if (!more) {
            // Makes demuxStage's next Push for this stream fail, which is how it learns that the
            // stream is finished.
            sc.Packets->CloseRead();
            return;
        }
    }
    // Pop also fails after a stop, and then the decoder must not be flushed.
    checkStop();
    // The null packet brings out the frames the decoder holds back for reordering or in its frame
    // threads.
    decode(sc, nullptr, frame.get());
}

// Sends one packet (null: the end) and passes the frames on. False when the filters want no more.
bool TFFJob::decode(TStreamCtx& sc, AVPacket* pkt, AVFrame* frame)
{
    int ret = avcodec_send_packet(sc.Dec, pkt);
    if (ret < 0 && ret != AVERROR_EOF) {
        // damaged input data: the command line goes on with the next packet
        qCWarning(lcFFmpeg).noquote() << "Error decoding" << m_task.InputName << ":" << ffErrorText(ret);
        checkStop();
        return true;
    }
    // One packet may give no frame or several; receiving until EAGAIN makes room for the next
    // packet.
    while (true) {
        ret = avcodec_receive_frame(sc.Dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            qCWarning(lcFFmpeg).noquote() << "Error decoding" << m_task.InputName << ":" << ffErrorText(ret);
            return true;
        }
        frame->pts = frame->best_effort_timestamp;
        // Audio timestamps are converted to samples. A frame without one continues where the
        // previous frame ended: after 1024 samples at 48000 the next starts at 49024.
        if (sc.Type == AVMEDIA_TYPE_AUDIO) {
            if (frame->pts != AV_NOPTS_VALUE)
                frame->pts = av_rescale_q(frame->pts, sc.InSt->time_base, sc.SrcTb);
            else
                frame->pts = sc.NextAudioPts;
            if (frame->pts != AV_NOPTS_VALUE)
                sc.NextAudioPts = frame->pts + frame->nb_samples;
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                const int n = frame->ch_layout.nb_channels;
                av_channel_layout_uninit(&frame->ch_layout);
                av_channel_layout_default(&frame->ch_layout, n);
            }
        }
        if (frame->pts != AV_NOPTS_VALUE) {
            const int64_t len = sc.Type == AVMEDIA_TYPE_AUDIO
                                    ? frame->nb_samples
                                    : av_rescale_q(frame->pkt_duration, sc.InSt->time_base, sc.SrcTb);
            // Updated before the frame is queued, so once filterStage has drained the queue it
            // closes the source with the end of the last frame.
            const int64_t end = sc.EndPts.load();
            if (end == AV_NOPTS_VALUE || frame->pts + len > end)
                sc.EndPts = frame->pts + len;
        }
        AVFrame* item = newFrame();
        av_frame_move_ref(item, frame);
        if (!sc.Decoded->Push(item)) {
            av_frame_free(&item);
            checkStop();
            return false;
        }
    }
}

// Runs the decoded frames through the stream's filter graph.
void TFFJob::filterStage(TStreamCtx& sc)
{
    struct TClose
    {
        TStreamCtx& sc;
        ~TClose() { sc.Filtered->CloseWrite(); }
    } close{sc};
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> out(newFrame(), [](AVFrame* f) { av_frame_free(&f); });
    AVFrame* frame = nullptr;
    // Done is tested first, so a finished graph does not wait for another frame.
    while (!sc.Done.load() && sc.Decoded->Pop(frame)) {
        const int ret = av_buffersrc_add_frame_flags(sc.Src, frame, 0); // moves the frame's data, no copy
        // Freed before the check, so an error does not leak the frame.
        av_frame_free(&frame);
        // The graph wants no more input, as when a trim filter has reached its end.
        if (ret == AVERROR_EOF) {
            sc.Done = true;
            break;
        }
        check(ret, QStringLiteral("Error while feeding the filter graph"));
        pullFilter(sc, out.get());
    }
    checkStop();
    if (sc.Done.load())
        sc.Decoded->CloseRead(); // the decoder may stop
    // the end time lets the frame rate filter give the last frame its full length
    const int ret = av_buffersrc_close(sc.Src, sc.EndPts.load(), AV_BUFFERSRC_FLAG_PUSH);
    if (ret < 0 && ret != AVERROR_EOF)
        ffRaise(ffWithLogDetail(QStringLiteral("Error closing the filter graph"), ret));
    // Collects what the filters gave out only when the source was closed.
    pullFilter(sc, out.get());
}

void TFFJob::pullFilter(TStreamCtx& sc, AVFrame* filtered)
{
    while (true) {
        const int ret = av_buffersink_get_frame(sc.Sink, filtered);
        if (ret == AVERROR(EAGAIN))
            return;
        if (ret == AVERROR_EOF) {
            sc.Done = true;
            return;
        }
        check(ret, QStringLiteral("Error while filtering"));
        // The encoder counts in its own time base, which may be coarser than the sink's.
        if (filtered->pts != AV_NOPTS_VALUE)
            filtered->pts = av_rescale_q(filtered->pts, av_buffersink_get_time_base(sc.Sink), sc.Enc->time_base);
        if (sc.Type == AVMEDIA_TYPE_VIDEO && sc.VariableRate && filtered->pts != AV_NOPTS_VALUE) {
            // Rounding can put two frames on one tick: from 1/90000 to 1/25, timestamps 3600 and
            // 5000 both become 1. The later one is dropped so that the encoder's timestamps keep
            // rising.
            if (sc.LastVideoPts != AV_NOPTS_VALUE && filtered->pts <= sc.LastVideoPts) {
                av_frame_unref(filtered);
                continue;
            }
            sc.LastVideoPts = filtered->pts;
        }
        // The decoder's picture type would force the same type on the encoder; clearing it lets
        // the encoder choose.
        if (sc.Type == AVMEDIA_TYPE_VIDEO)
            filtered->pict_type = AV_PICTURE_TYPE_NONE;
        AVFrame* item = newFrame();
        av_frame_move_ref(item, filtered);
        if (!sc.Filtered->Push(item)) {
            av_frame_free(&item);
            checkStop();
            return;
        }
    }
}

// Encodes the filtered frames and hands the packets to the muxer.
void TFFJob::encodeStage(TStreamCtx& sc)
{
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(newPacket(), [](AVPacket* p) { av_packet_free(&p); });
    AVFrame* frame = nullptr;
    while (sc.Filtered->Pop(frame)) {
        if (sc.Type == AVMEDIA_TYPE_VIDEO)
            ++m_frames;
        const int64_t pts = frame->pts;
        // A video frame lasts one tick when the time base is the inverse of the rate, and counts
        // as zero when no rate is known.
        const int64_t len = sc.Type == AVMEDIA_TYPE_AUDIO ? frame->nb_samples : (sc.Rate.num > 0 ? 1 : 0);
        try {
            encode(sc, frame, pkt.get());
        } catch (...) {
            av_frame_free(&frame);
            throw;
        }
        av_frame_free(&frame);
        if (pts != AV_NOPTS_VALUE) {
            // m_position holds the furthest point any stream has encoded, in microseconds: frame
            // 49 at 25 per second ends at 2000000. Several streams may update it at once, so the
            // exchange is retried; each failure reloads seen, and the loop ends once another
            // stream is further on.
            const int64_t at = av_rescale_q(pts + len, sc.Enc->time_base, AV_TIME_BASE_Q);
            int64_t seen = m_position.load();
            while (at > seen && !m_position.compare_exchange_weak(seen, at)) {
            }
        }
    }
    checkStop();
    // The null frame makes the encoder give out the packets it has delayed.
    encode(sc, nullptr, pkt.get());
}

void TFFJob::encode(TStreamCtx& sc, AVFrame* frame, AVPacket* pkt)
{
    int ret = avcodec_send_frame(sc.Enc, frame);
    // Flushing an encoder that has already been flushed gives this result and is no error.
    if (ret == AVERROR_EOF && !frame)
        return;
    check(ret, QStringLiteral("Error sending a frame to the encoder '%1'").arg(QString::fromLatin1(sc.Codec->name)));
    while (true) {
        ret = avcodec_receive_packet(sc.Enc, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, QStringLiteral("Error while encoding with '%1'").arg(QString::fromLatin1(sc.Codec->name)));
        if (sc.Type == AVMEDIA_TYPE_VIDEO) {
            if (pkt->duration == 0 && sc.Rate.num > 0)
                pkt->duration = av_rescale_q(1, av_inv_q(sc.Rate), sc.Enc->time_base);
            size_t size = 0;
            // The side data starts with the quality as a 32-bit little-endian number in lambda
            // units, so 2832 / 118 shows as 24.
            if (const uint8_t* q = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size); q && size >= 4)
                m_quality = float(AV_RL32(q)) / FF_QP2LAMBDA;
        }
        pkt->stream_index = sc.OutSt->index;
        // Converts to the time base the muxer settled on: timestamp 1 at 1/25 becomes 512 at
        // 1/12800.
        av_packet_rescale_ts(pkt, sc.Enc->time_base, sc.OutSt->time_base);
        // The streams write to the same output context, which must not be used by two threads at
        // once. A stop is checked again under the lock because it may have come while waiting.
        std::lock_guard<std::mutex> lock(m_muxLock);
        checkStop();
        ret = av_interleaved_write_frame(m_out, pkt); // takes the packet's reference
        check(ret, QStringLiteral("Error writing to '%1'").arg(m_task.OutputName));
    }
}
