#include "encoder/ffencoder.h"

#include "encoder/fflogger.h"
#include "encoder/ffoptions.h"
#include "encoder/ffpartial.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <map>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// One conversion: an opened input and, once SetOutput has accepted it, the output plan.
struct TFFTask
{
    int Index = 0;
    QString InputName;
    AVFormatContext* Input = nullptr;
    int VideoIn = -1, AudioIn = -1; // best streams of the input, -1 when absent
    bool HasOutput = false;
    QString OutputName;
    TFFOutputSettings Settings;
    const AVOutputFormat* OutFormat = nullptr;
    const AVCodec* VideoEnc = nullptr; // null: no video in the output
    const AVCodec* AudioEnc = nullptr; // null: no audio in the output
    ~TFFTask() { avformat_close_input(&Input); }
};

namespace {

std::atomic<bool> s_loaded{false};
std::mutex s_folderLock;
QString s_folder;

// Raised inside a job when Break() has been called.
struct TBrokenOff
{};

QByteArray fileUrl(const QString& path)
{
    // "file:" keeps names with a colon from being read as a protocol
    return QByteArrayLiteral("file:") + QFile::encodeName(path);
}

QString withLogDetail(const QString& message, int err)
{
    QString text = message + QStringLiteral(": ") + FFErrorText(err);
    const QString detail = TFFLogger::LastError();
    if (!detail.isEmpty() && !text.contains(detail))
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return text;
}

[[noreturn]] void raise(const QString& message)
{
    throw EFFmpegError(message.toStdString());
}

// A bounded queue between two stages of the pipeline. It owns the packets or frames it holds.
// Push waits while the queue is full, Pop while it is empty; both give up when the queue is
// aborted. The producer ends its side with CloseWrite; a consumer that wants no more items
// calls CloseRead, after which pushes are refused so the producer can stop too.
// A producer that waits for room is woken only once the queue has drained to half, so that a
// fast stage feeding a slow one works in batches instead of waking for every single item.
template <typename T, void (*FreeItem)(T**)>
class TStageQueue
{
public:
    explicit TStageQueue(size_t capacity) : m_capacity(capacity), m_lowWater(capacity / 2) {}
    ~TStageQueue() { dropAll(); }
    TStageQueue(const TStageQueue&) = delete;
    TStageQueue& operator=(const TStageQueue&) = delete;

    // False when the consumer has stopped reading or the queue was aborted; the caller keeps the item.
    bool Push(T* item)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_items.size() >= m_capacity && !m_readClosed && !m_aborted) {
            ++m_waitingProducers;
            m_notFull.wait(lock, [&] { return m_items.size() <= m_lowWater || m_readClosed || m_aborted; });
            --m_waitingProducers;
        }
        if (m_readClosed || m_aborted)
            return false;
        m_items.push_back(item);
        if (m_waitingConsumers > 0)
            m_notEmpty.notify_one();
        return true;
    }

    // False at the end of the items or when the queue was aborted.
    bool Pop(T*& item)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_items.empty() && !m_writeClosed && !m_aborted) {
            ++m_waitingConsumers;
            m_notEmpty.wait(lock, [&] { return !m_items.empty() || m_writeClosed || m_aborted; });
            --m_waitingConsumers;
        }
        if (m_aborted || m_items.empty())
            return false;
        item = m_items.front();
        m_items.pop_front();
        if (m_waitingProducers > 0 && m_items.size() <= m_lowWater)
            m_notFull.notify_one();
        return true;
    }

    void CloseWrite()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_writeClosed = true;
        m_notEmpty.notify_all();
    }

    void CloseRead()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_readClosed = true;
        dropAll();
        m_notFull.notify_all();
    }

    bool ReadClosed()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_readClosed;
    }

    void Abort()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_aborted = true;
        m_notEmpty.notify_all();
        m_notFull.notify_all();
    }

private:
    void dropAll()
    {
        for (T* item : m_items)
            FreeItem(&item);
        m_items.clear();
    }

    const size_t m_capacity, m_lowWater;
    std::mutex m_lock;
    std::condition_variable m_notEmpty, m_notFull;
    std::deque<T*> m_items;
    int m_waitingProducers = 0, m_waitingConsumers = 0;
    bool m_writeClosed = false, m_readClosed = false, m_aborted = false;
};

using TPacketQueue = TStageQueue<AVPacket, av_packet_free>;
using TFrameQueue = TStageQueue<AVFrame, av_frame_free>;

// Room between the stages: enough to keep each stage busy while the next one catches up, small
// enough that a long file never piles up in memory.
constexpr size_t kPacketRoom = 32;
constexpr size_t kVideoFrameRoom = 2;
constexpr size_t kAudioFrameRoom = 32;

// Raised inside a stage when the pipeline is being stopped (by Break or by another stage's error).
struct TStopped
{};

// One output stream: its decoder, filter graph and encoder, each run as a stage of its own.
//   demuxer -> Packets -> decoder -> Decoded -> filters -> Filtered -> encoder -> muxer
struct TStreamCtx
{
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    AVStream* InSt = nullptr;
    AVCodecContext* Dec = nullptr;
    AVCodecContext* Enc = nullptr;
    const AVCodec* Codec = nullptr;
    AVFilterGraph* Graph = nullptr;
    AVFilterContext* Src = nullptr;
    AVFilterContext* Sink = nullptr;
    AVStream* OutSt = nullptr;
    AVRational SrcTb{0, 1};
    AVRational Rate{0, 0};   // video frame rate of the output, when known
    int64_t StartOffset = 0; // subtracted from input timestamps, stream time base
    int64_t NextAudioPts = AV_NOPTS_VALUE;
    std::atomic<int64_t> EndPts{AV_NOPTS_VALUE}; // end of the last decoded frame, source time base
    std::atomic<bool> Done{false};               // no more frames wanted (end of -t)
    bool VariableRate = false;             // the container keeps each frame's time: frames are dropped, never repeated
    int64_t LastVideoPts = AV_NOPTS_VALUE; // encoder time base
    int64_t InputEnd = AV_NOPTS_VALUE;     // end of the last packet read, microseconds from the input's start

    std::unique_ptr<TPacketQueue> Packets;
    std::unique_ptr<TFrameQueue> Decoded, Filtered;

    ~TStreamCtx()
    {
        avfilter_graph_free(&Graph);
        avcodec_free_context(&Dec);
        avcodec_free_context(&Enc);
    }
};

class TFFJob
{
public:
    TFFJob(TFFTask& task, std::atomic<bool>& abort, std::function<void(const TProgressInfo&)> progress)
        : m_task(task), m_abort(abort), m_progress(std::move(progress))
    {}

    ~TFFJob()
    {
        stopAll();
        joinAll();
        m_streams.clear();
        if (m_out) {
            if (m_out->pb)
                avio_closep(&m_out->pb);
            avformat_free_context(m_out);
        }
        m_partial.Discard(); // unless it got its final name
    }

    void Run()
    {
        m_started = std::chrono::steady_clock::now();
        m_lastReport = m_started;
        AVFormatContext* ic = m_task.Input;
        ic->interrupt_callback.callback = interruptCallback;
        ic->interrupt_callback.opaque = this;
        m_total = ic->duration != AV_NOPTS_VALUE ? ic->duration : 0;
        if (m_task.Settings.RecordingTime > 0 && (m_total <= 0 || m_task.Settings.RecordingTime < m_total))
            m_total = m_task.Settings.RecordingTime;

        openOutputContext();
        if (m_task.VideoEnc)
            addStream(m_task.VideoIn, m_task.VideoEnc);
        if (m_task.AudioEnc)
            addStream(m_task.AudioIn, m_task.AudioEnc);
        // streams the output does not use are never read beyond the index, nor decoded
        for (unsigned i = 0; i < ic->nb_streams; ++i)
            ic->streams[i]->discard = m_byInput.count(int(i)) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        writeHeader();

        // the pipeline: one demuxer thread, and per stream a decoder, a filter and an encoder thread
        for (auto& s : m_streams) {
            TStreamCtx* sc = s.get();
            sc->Packets = std::make_unique<TPacketQueue>(kPacketRoom);
            const size_t room = sc->Type == AVMEDIA_TYPE_VIDEO ? kVideoFrameRoom : kAudioFrameRoom;
            sc->Decoded = std::make_unique<TFrameQueue>(room);
            sc->Filtered = std::make_unique<TFrameQueue>(room);
        }
        startStage([this] { demuxStage(); });
        for (auto& s : m_streams) {
            TStreamCtx* sc = s.get();
            startStage([this, sc] { decodeStage(*sc); });
            startStage([this, sc] { filterStage(*sc); });
            startStage([this, sc] { encodeStage(*sc); });
        }

        // this thread watches: it passes Break on to the stages and reports the progress
        while (true) {
            {
                std::unique_lock<std::mutex> lock(m_stateLock);
                if (m_stateChanged.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_runningStages == 0; }))
                    break;
            }
            if (m_abort.load())
                stopAll();
            maybeReport();
        }
        joinAll();
        checkAbort();
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            if (!m_error.isEmpty())
                raise(m_error);
        }
        checkInputEnd();

        int ret = av_write_trailer(m_out);
        if (ret < 0)
            raise(withLogDetail(QStringLiteral("Error writing the trailer of '%1'").arg(m_task.OutputName), ret));
        if (m_out->pb) {
            m_currentSize = avio_size(m_out->pb);
            ret = avio_closep(&m_out->pb);
            if (ret < 0)
                raise(withLogDetail(QStringLiteral("Error closing '%1'").arg(m_task.OutputName), ret));
            if (const vantelo::Status done = m_partial.Commit(); !done)
                raise(done.error());
        }
        report(); // the final position
    }

private:
    static int interruptCallback(void* opaque)
    {
        const auto* job = static_cast<const TFFJob*>(opaque);
        return job->m_stop.load() || job->m_abort.load() ? 1 : 0;
    }

    void checkAbort()
    {
        if (m_abort.load())
            throw TBrokenOff();
    }

    // inside a stage: leave quietly when the pipeline is being stopped
    void checkStop()
    {
        if (m_stop.load() || m_abort.load())
            throw TStopped();
    }

    void check(int ret, const QString& what)
    {
        if (ret >= 0)
            return;
        checkAbort();
        if (ret == AVERROR_EXIT && m_stop.load())
            throw TStopped();
        raise(withLogDetail(what, ret));
    }

    // Stops every stage: the queues wake whoever waits on them, reads and writes are interrupted.
    void stopAll()
    {
        m_stop = true;
        for (auto& s : m_streams) {
            if (s->Packets)
                s->Packets->Abort();
            if (s->Decoded)
                s->Decoded->Abort();
            if (s->Filtered)
                s->Filtered->Abort();
        }
    }

    void joinAll()
    {
        for (std::thread& t : m_stages)
            if (t.joinable())
                t.join();
        m_stages.clear();
    }

    void startStage(std::function<void()> body)
    {
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            ++m_runningStages;
        }
        try {
            m_stages.emplace_back([this, body = std::move(body)] {
                try {
                    body();
                } catch (const TStopped&) {
                    stopAll(); // wakes the stages that wait on a queue
                } catch (const TBrokenOff&) {
                    stopAll();
                } catch (const std::exception& e) {
                    failWith(QString::fromStdString(e.what()));
                } catch (...) {
                    failWith(QStringLiteral("Unexpected error in the conversion"));
                }
                std::lock_guard<std::mutex> lock(m_stateLock);
                --m_runningStages;
                m_stateChanged.notify_all();
            });
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_stateLock);
            --m_runningStages;
            throw;
        }
    }

    // The first error of a stage ends the task; the other stages are stopped.
    void failWith(const QString& message)
    {
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            if (m_error.isEmpty())
                m_error = message;
        }
        stopAll();
    }
    void openOutputContext()
    {
        const QByteArray name = QFile::encodeName(m_task.OutputName);
        check(avformat_alloc_output_context2(&m_out, m_task.OutFormat, nullptr, name.constData()),
              QStringLiteral("Cannot set up the output '%1'").arg(m_task.OutputName));
        m_out->interrupt_callback.callback = interruptCallback;
        m_out->interrupt_callback.opaque = this;
        av_dict_copy(&m_out->metadata, m_task.Input->metadata, AV_DICT_DONT_OVERWRITE);
    }

    void addStream(int inIndex, const AVCodec* codec)
    {
        auto owned = std::make_unique<TStreamCtx>();
        TStreamCtx& sc = *owned;
        AVFormatContext* ic = m_task.Input;
        sc.InSt = ic->streams[inIndex];
        sc.Type = sc.InSt->codecpar->codec_type;
        sc.Codec = codec;
        if (ic->start_time != AV_NOPTS_VALUE)
            sc.StartOffset = av_rescale_q(ic->start_time, AV_TIME_BASE_Q, sc.InSt->time_base);

        // decoder, with automatic threads
        const AVCodec* dec = avcodec_find_decoder(sc.InSt->codecpar->codec_id);
        if (!dec)
            raise(QStringLiteral("No decoder for the input stream #%1").arg(inIndex));
        sc.Dec = avcodec_alloc_context3(dec);
        if (!sc.Dec)
            raise(QStringLiteral("Out of memory"));
        check(avcodec_parameters_to_context(sc.Dec, sc.InSt->codecpar), QStringLiteral("Cannot set up the decoder"));
        sc.Dec->pkt_timebase = sc.InSt->time_base;
        if (sc.Type == AVMEDIA_TYPE_VIDEO)
            sc.Dec->framerate = av_guess_frame_rate(ic, sc.InSt, nullptr);
        // threads as the command line sets them: as many as the machine has, frame threads where the
        // decoder supports them
        sc.Dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        AVDictionary* decOpts = nullptr;
        av_dict_set(&decOpts, "threads", "auto", 0);
        const int ret = avcodec_open2(sc.Dec, dec, &decOpts);
        av_dict_free(&decOpts);
        check(ret, QStringLiteral("Cannot open the decoder '%1'").arg(QString::fromLatin1(dec->name)));

        if (sc.Type == AVMEDIA_TYPE_VIDEO)
            buildVideoFilters(sc);
        else
            buildAudioFilters(sc);
        openEncoder(sc);

        m_byInput[inIndex] = &sc;
        m_streams.push_back(std::move(owned));
    }

    static QByteArray joinedSampleFormats(const AVCodec* c)
    {
        QByteArray out;
        for (const AVSampleFormat* f = c->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            out += (out.isEmpty() ? "" : "|") + QByteArray(av_get_sample_fmt_name(*f));
        return out;
    }

    void configureGraph(TStreamCtx& sc, const char* srcName, const QByteArray& srcArgs, const char* sinkName,
                        const QByteArray& chain)
    {
        sc.Graph = avfilter_graph_alloc();
        if (!sc.Graph)
            raise(QStringLiteral("Out of memory"));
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
            raise(QStringLiteral("Out of memory"));
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = sc.Src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sc.Sink;
        int ret = avfilter_graph_parse_ptr(sc.Graph, chain.constData(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        check(ret, QStringLiteral("Cannot set up the filters '%1'").arg(QString::fromLocal8Bit(chain)));
        check(avfilter_graph_config(sc.Graph, nullptr),
              QStringLiteral("Cannot configure the filters '%1'").arg(QString::fromLocal8Bit(chain)));
    }

    void buildVideoFilters(TStreamCtx& sc)
    {
        const TFFOutputSettings& s = m_task.Settings;
        AVCodecContext* d = sc.Dec;
        if (d->pix_fmt == AV_PIX_FMT_NONE || d->width <= 0 || d->height <= 0)
            raise(QStringLiteral("The input video stream has no known picture size or format"));
        sc.SrcTb = sc.InSt->time_base;
        AVRational rate = s.FrameRate.num > 0 ? s.FrameRate : av_guess_frame_rate(m_task.Input, sc.InSt, nullptr);
        if (s.FrameRate.num <= 0 && sc.Codec->supported_framerates) {
            const int idx = av_find_nearest_q_idx(rate, sc.Codec->supported_framerates);
            if (rate.num > 0)
                rate = sc.Codec->supported_framerates[idx];
        }
        if (rate.num <= 0 || rate.den <= 0)
            rate = AVRational{25, 1}; // the command line's fallback
        // MPEG-4 allows no time base denominator above 65535
        if (sc.Codec->id == AV_CODEC_ID_MPEG4)
            av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
        sc.Rate = rate;
        const AVRational sar = d->sample_aspect_ratio.num > 0 ? d->sample_aspect_ratio : AVRational{0, 1};
        QByteArray args = QByteArray("video_size=") + QByteArray::number(d->width) + "x" +
                          QByteArray::number(d->height) + ":pix_fmt=" + QByteArray::number(int(d->pix_fmt)) +
                          ":time_base=" + QByteArray::number(sc.SrcTb.num) + "/" + QByteArray::number(sc.SrcTb.den) +
                          ":pixel_aspect=" + QByteArray::number(sar.num) + "/" + QByteArray::number(qMax(1, sar.den));
        if (sc.Rate.num > 0)
            args += ":frame_rate=" + QByteArray::number(sc.Rate.num) + "/" + QByteArray::number(sc.Rate.den);

        QList<QByteArray> chain;
        if (!s.VideoFilters.isEmpty())
            chain << s.VideoFilters;
        if (s.RecordingTime > 0)
            chain << "trim=duration=" + QByteArray::number(s.RecordingTime) + "us";
        // The command line keeps a constant frame rate (-r, else the source's rate) where the container
        // needs one; where it keeps each frame's time (Matroska, WebM), frames are put on the rate's
        // grid and the ones that would fall on a taken place are dropped, but none is repeated.
        const int ofmtFlags = m_task.OutFormat ? m_task.OutFormat->flags : 0;
        sc.VariableRate = (ofmtFlags & AVFMT_VARIABLE_FPS) && !(ofmtFlags & AVFMT_NOTIMESTAMPS);
        if (sc.Rate.num > 0 && !sc.VariableRate)
            chain << "fps=fps=" + QByteArray::number(sc.Rate.num) + "/" + QByteArray::number(sc.Rate.den);
        // the size is fixed at the source's size unless -s asks otherwise; same size passes through
        const int w = s.Width > 0 ? s.Width : d->width;
        const int h = s.Height > 0 ? s.Height : d->height;
        chain << "scale=" + QByteArray::number(w) + ":" + QByteArray::number(h) + ":flags=bicubic";
        QByteArray formats;
        const AVPixelFormat forced =
            s.PixelFormat.isEmpty() ? AV_PIX_FMT_NONE : av_get_pix_fmt(s.PixelFormat.constData());
        bool forcedSupported = forced != AV_PIX_FMT_NONE;
        if (forced != AV_PIX_FMT_NONE && sc.Codec->pix_fmts) {
            forcedSupported = false;
            for (const AVPixelFormat* p = sc.Codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                forcedSupported |= *p == forced;
        }
        if (forcedSupported) {
            formats = av_get_pix_fmt_name(forced);
        } else {
            for (const AVPixelFormat* p = sc.Codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
                formats += (formats.isEmpty() ? "" : "|") + QByteArray(av_get_pix_fmt_name(*p));
        }
        if (!formats.isEmpty())
            chain << "format=pix_fmts=" + formats;
        configureGraph(sc, "buffer", args, "buffersink", chain.join(','));
    }

    void buildAudioFilters(TStreamCtx& sc)
    {
        const TFFOutputSettings& s = m_task.Settings;
        AVCodecContext* d = sc.Dec;
        if (d->sample_rate <= 0 || d->sample_fmt == AV_SAMPLE_FMT_NONE || d->ch_layout.nb_channels <= 0)
            raise(QStringLiteral("The input audio stream has no known sample rate, format or channels"));
        if (d->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = d->ch_layout.nb_channels;
            av_channel_layout_uninit(&d->ch_layout);
            av_channel_layout_default(&d->ch_layout, n);
        }
        sc.SrcTb = AVRational{1, d->sample_rate};
        char layout[128] = {0};
        av_channel_layout_describe(&d->ch_layout, layout, sizeof layout);
        const QByteArray args = "time_base=1/" + QByteArray::number(d->sample_rate) +
                                ":sample_rate=" + QByteArray::number(d->sample_rate) +
                                ":sample_fmt=" + av_get_sample_fmt_name(d->sample_fmt) + ":channel_layout=" + layout;

        QList<QByteArray> format;
        const QByteArray fmts = s.SampleFormat.isEmpty() ? joinedSampleFormats(sc.Codec) : s.SampleFormat;
        if (!fmts.isEmpty())
            format << "sample_fmts=" + fmts;
        QByteArray rates;
        if (s.SampleRate > 0) {
            rates = QByteArray::number(s.SampleRate);
        } else {
            for (const int* r = sc.Codec->supported_samplerates; r && *r; ++r)
                rates += (rates.isEmpty() ? "" : "|") + QByteArray::number(*r);
        }
        if (!rates.isEmpty())
            format << "sample_rates=" + rates;
        QByteArray layouts;
        if (s.Channels > 0) {
            AVChannelLayout l;
            av_channel_layout_default(&l, s.Channels);
            char buf[128] = {0};
            av_channel_layout_describe(&l, buf, sizeof buf);
            av_channel_layout_uninit(&l);
            layouts = buf;
        } else {
            for (const AVChannelLayout* l = sc.Codec->ch_layouts; l && l->nb_channels; ++l) {
                char buf[128] = {0};
                av_channel_layout_describe(l, buf, sizeof buf);
                layouts += (layouts.isEmpty() ? "" : "|") + QByteArray(buf);
            }
        }
        if (!layouts.isEmpty())
            format << "channel_layouts=" + layouts;

        QList<QByteArray> chain;
        if (!s.AudioFilters.isEmpty())
            chain << s.AudioFilters;
        if (s.RecordingTime > 0)
            chain << "atrim=duration=" + QByteArray::number(s.RecordingTime) + "us";
        chain << (format.isEmpty() ? QByteArray("anull") : "aformat=" + format.join(':'));
        configureGraph(sc, "abuffer", args, "abuffersink", chain.join(','));
    }

    void openEncoder(TStreamCtx& sc)
    {
        const TFFOutputSettings& s = m_task.Settings;
        sc.Enc = avcodec_alloc_context3(sc.Codec);
        if (!sc.Enc)
            raise(QStringLiteral("Out of memory"));
        AVCodecContext* e = sc.Enc;
        if (sc.Type == AVMEDIA_TYPE_VIDEO) {
            e->width = av_buffersink_get_w(sc.Sink);
            e->height = av_buffersink_get_h(sc.Sink);
            e->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sc.Sink);
            e->pix_fmt = AVPixelFormat(av_buffersink_get_format(sc.Sink));
            e->time_base = sc.Rate.num > 0 ? av_inv_q(sc.Rate) : av_buffersink_get_time_base(sc.Sink);
            e->framerate = sc.Rate;
            e->color_range = sc.Dec->color_range;
            e->color_primaries = sc.Dec->color_primaries;
            e->color_trc = sc.Dec->color_trc;
            e->colorspace = sc.Dec->colorspace;
            e->chroma_sample_location = sc.Dec->chroma_sample_location;
            if (s.VideoQScale >= 0) {
                e->flags |= AV_CODEC_FLAG_QSCALE;
                e->global_quality = int(FF_QP2LAMBDA * s.VideoQScale);
            }
        } else {
            e->sample_fmt = AVSampleFormat(av_buffersink_get_format(sc.Sink));
            e->sample_rate = av_buffersink_get_sample_rate(sc.Sink);
            check(av_buffersink_get_ch_layout(sc.Sink, &e->ch_layout),
                  QStringLiteral("Cannot read the channel layout"));
            e->time_base = AVRational{1, e->sample_rate};
            if (s.AudioQScale >= 0) {
                e->flags |= AV_CODEC_FLAG_QSCALE;
                e->global_quality = int(FF_QP2LAMBDA * s.AudioQScale);
            }
        }
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        AVDictionary* opts = FFEncoderOptions(s, sc.Codec);
        TFFLogger::ClearLastError();
        int ret = avcodec_open2(e, sc.Codec, &opts);
        const AVDictionaryEntry* left = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        const QByteArray leftKey = left ? QByteArray(left->key) : QByteArray();
        av_dict_free(&opts);
        check(ret, QStringLiteral("Error while opening encoder '%1' - maybe incorrect parameters such as bit rate, "
                                  "rate, width or height")
                       .arg(QString::fromLatin1(sc.Codec->name)));
        if (!leftKey.isEmpty())
            raise(QStringLiteral("Option '%1' not used by encoder '%2'")
                      .arg(QString::fromLatin1(leftKey), QString::fromLatin1(sc.Codec->name)));
        if (sc.Type == AVMEDIA_TYPE_AUDIO && !(sc.Codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
            e->frame_size > 0)
            av_buffersink_set_frame_size(sc.Sink, unsigned(e->frame_size));

        sc.OutSt = avformat_new_stream(m_out, nullptr);
        if (!sc.OutSt)
            raise(QStringLiteral("Out of memory"));
        check(avcodec_parameters_from_context(sc.OutSt->codecpar, e),
              QStringLiteral("Cannot set the stream parameters"));
        sc.OutSt->time_base = e->time_base;
        if (sc.Type == AVMEDIA_TYPE_VIDEO && sc.Rate.num > 0)
            sc.OutSt->avg_frame_rate = sc.Rate;
        av_dict_copy(&sc.OutSt->metadata, sc.InSt->metadata, AV_DICT_DONT_OVERWRITE);
        av_dict_set(&sc.OutSt->metadata, "encoder", (QByteArray(LIBAVCODEC_IDENT " ") + sc.Codec->name).constData(), 0);
    }

    void writeHeader()
    {
        if (!(m_out->oformat->flags & AVFMT_NOFILE)) {
            // the output is written under a partial name and gets its own name once it is whole
            if (const vantelo::Status created = m_partial.Create(m_task.OutputName); !created)
                raise(created.error());
            const QByteArray url = fileUrl(m_partial.Path());
            check(avio_open2(&m_out->pb, url.constData(), AVIO_FLAG_WRITE, &m_out->interrupt_callback, nullptr),
                  QStringLiteral("Cannot create '%1'").arg(m_task.OutputName));
        }
        AVDictionary* opts = nullptr;
        for (const auto& o : m_task.Settings.FormatOptions)
            av_dict_set(&opts, o.first.constData(), o.second.constData(), 0);
        TFFLogger::ClearLastError();
        const int ret = avformat_write_header(m_out, &opts);
        const AVDictionaryEntry* left = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        const QByteArray leftKey = left ? QByteArray(left->key) : QByteArray();
        av_dict_free(&opts);
        check(ret, QStringLiteral("Could not write header for output file '%1' (incorrect codec parameters ?)")
                       .arg(m_task.OutputName));
        if (!leftKey.isEmpty())
            raise(QStringLiteral("Option %1 not found.").arg(QString::fromLatin1(leftKey)));
    }

    static AVPacket* newPacket()
    {
        AVPacket* p = av_packet_alloc();
        if (!p)
            raise(QStringLiteral("Out of memory"));
        return p;
    }

    static AVFrame* newFrame()
    {
        AVFrame* f = av_frame_alloc();
        if (!f)
            raise(QStringLiteral("Out of memory"));
        return f;
    }

    // Reads the input and hands each packet to its stream's decoder.
    void demuxStage()
    {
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
    void decodeStage(TStreamCtx& sc)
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
                sc.Packets->CloseRead();
                return;
            }
        }
        checkStop();
        decode(sc, nullptr, frame.get());
    }

    // Sends one packet (null: the end) and passes the frames on. False when the filters want no more.
    bool decode(TStreamCtx& sc, AVPacket* pkt, AVFrame* frame)
    {
        int ret = avcodec_send_packet(sc.Dec, pkt);
        if (ret < 0 && ret != AVERROR_EOF) {
            // damaged input data: the command line goes on with the next packet
            qCWarning(lcFFmpeg).noquote() << "Error decoding" << m_task.InputName << ":" << FFErrorText(ret);
            checkStop();
            return true;
        }
        while (true) {
            ret = avcodec_receive_frame(sc.Dec, frame);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return true;
            if (ret < 0) {
                qCWarning(lcFFmpeg).noquote() << "Error decoding" << m_task.InputName << ":" << FFErrorText(ret);
                return true;
            }
            frame->pts = frame->best_effort_timestamp;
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
    void filterStage(TStreamCtx& sc)
    {
        struct TClose
        {
            TStreamCtx& sc;
            ~TClose() { sc.Filtered->CloseWrite(); }
        } close{sc};
        std::unique_ptr<AVFrame, void (*)(AVFrame*)> out(newFrame(), [](AVFrame* f) { av_frame_free(&f); });
        AVFrame* frame = nullptr;
        while (!sc.Done.load() && sc.Decoded->Pop(frame)) {
            const int ret = av_buffersrc_add_frame_flags(sc.Src, frame, 0); // moves the frame's data, no copy
            av_frame_free(&frame);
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
            raise(withLogDetail(QStringLiteral("Error closing the filter graph"), ret));
        pullFilter(sc, out.get());
    }

    void pullFilter(TStreamCtx& sc, AVFrame* filtered)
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
            if (filtered->pts != AV_NOPTS_VALUE)
                filtered->pts = av_rescale_q(filtered->pts, av_buffersink_get_time_base(sc.Sink), sc.Enc->time_base);
            if (sc.Type == AVMEDIA_TYPE_VIDEO && sc.VariableRate && filtered->pts != AV_NOPTS_VALUE) {
                if (sc.LastVideoPts != AV_NOPTS_VALUE && filtered->pts <= sc.LastVideoPts) {
                    av_frame_unref(filtered);
                    continue;
                }
                sc.LastVideoPts = filtered->pts;
            }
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
    void encodeStage(TStreamCtx& sc)
    {
        std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(newPacket(), [](AVPacket* p) { av_packet_free(&p); });
        AVFrame* frame = nullptr;
        while (sc.Filtered->Pop(frame)) {
            if (sc.Type == AVMEDIA_TYPE_VIDEO)
                ++m_frames;
            const int64_t pts = frame->pts;
            const int64_t len = sc.Type == AVMEDIA_TYPE_AUDIO ? frame->nb_samples : (sc.Rate.num > 0 ? 1 : 0);
            try {
                encode(sc, frame, pkt.get());
            } catch (...) {
                av_frame_free(&frame);
                throw;
            }
            av_frame_free(&frame);
            if (pts != AV_NOPTS_VALUE) {
                const int64_t at = av_rescale_q(pts + len, sc.Enc->time_base, AV_TIME_BASE_Q);
                int64_t seen = m_position.load();
                while (at > seen && !m_position.compare_exchange_weak(seen, at)) {
                }
            }
        }
        checkStop();
        encode(sc, nullptr, pkt.get());
    }

    void encode(TStreamCtx& sc, AVFrame* frame, AVPacket* pkt)
    {
        int ret = avcodec_send_frame(sc.Enc, frame);
        if (ret == AVERROR_EOF && !frame)
            return;
        check(ret,
              QStringLiteral("Error sending a frame to the encoder '%1'").arg(QString::fromLatin1(sc.Codec->name)));
        while (true) {
            ret = avcodec_receive_packet(sc.Enc, pkt);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return;
            check(ret, QStringLiteral("Error while encoding with '%1'").arg(QString::fromLatin1(sc.Codec->name)));
            if (sc.Type == AVMEDIA_TYPE_VIDEO) {
                if (pkt->duration == 0 && sc.Rate.num > 0)
                    pkt->duration = av_rescale_q(1, av_inv_q(sc.Rate), sc.Enc->time_base);
                size_t size = 0;
                if (const uint8_t* q = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size); q && size >= 4)
                    m_quality = float(AV_RL32(q)) / FF_QP2LAMBDA;
            }
            pkt->stream_index = sc.OutSt->index;
            av_packet_rescale_ts(pkt, sc.Enc->time_base, sc.OutSt->time_base);
            std::lock_guard<std::mutex> lock(m_muxLock);
            checkStop();
            ret = av_interleaved_write_frame(m_out, pkt); // takes the packet's reference
            check(ret, QStringLiteral("Error writing to '%1'").arg(m_task.OutputName));
        }
    }

    // An input that ends well before its stated length is damaged or cut short; so is one that
    // could not be read to its end. Only lengths the file states count, and only those of the
    // streams the output reads: a stream's own duration, or the container's when the output reads
    // every audio and video stream of the input (the container lasts as long as its longest
    // stream). A length the demuxer estimated from the bit rate states nothing.
    void checkInputEnd()
    {
        if (!m_inputEnded)
            return; // every stream ended where -t asked before the input did
        int64_t stated = 0, reached = 0;
        const AVFormatContext* ic = m_task.Input;
        const bool estimated = ic->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
        int media = 0;
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            const AVStream* st = ic->streams[i];
            const AVMediaType type = st->codecpar->codec_type;
            if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
                !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                ++media;
        }
        const bool readsAll = media <= int(m_streams.size());
        for (auto& s : m_streams) {
            if (s->InputEnd != AV_NOPTS_VALUE)
                reached = qMax(reached, s->InputEnd);
            if (estimated)
                continue;
            if (s->InSt->duration != AV_NOPTS_VALUE && s->InSt->duration > 0)
                stated = qMax(stated, av_rescale_q(s->InSt->duration, s->InSt->time_base, AV_TIME_BASE_Q));
            else if (readsAll && ic->duration != AV_NOPTS_VALUE)
                stated = qMax(stated, ic->duration);
        }
        if (m_task.Settings.RecordingTime > 0)
            stated = qMin(stated, m_task.Settings.RecordingTime);
        const int64_t missing = stated - reached;
        if (stated > 0 && missing > 1000000 && missing > stated / 50)
            raise(QStringLiteral("Damaged or incomplete input '%1': the input ends at %2 s of %3 s")
                      .arg(m_task.InputName)
                      .arg(reached / 1e6, 0, 'f', 2)
                      .arg(stated / 1e6, 0, 'f', 2));
        if (m_readError < 0) {
            QString text =
                QStringLiteral("Error reading the input '%1': %2").arg(m_task.InputName, FFErrorText(m_readError));
            if (!m_readErrorText.isEmpty() && !text.contains(m_readErrorText))
                text += QStringLiteral(" (") + m_readErrorText + QLatin1Char(')');
            raise(text);
        }
    }

    void maybeReport()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastReport < std::chrono::milliseconds(500))
            return;
        m_lastReport = now;
        {
            std::lock_guard<std::mutex> lock(m_muxLock);
            if (m_out->pb)
                m_currentSize = avio_tell(m_out->pb);
        }
        report();
    }

    void report()
    {
        TProgressInfo info;
        info.TaskIndex = m_task.Index;
        info.FileIndex = 0;
        const int64_t frames = m_frames.load();
        const int64_t position = m_position.load();
        info.FrameNumber = qint32(frames);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        info.FPS = seconds > 0 ? qint32(frames / seconds + 0.5) : 0;
        info.Quality = m_quality.load();
        info.CurrentSize = m_currentSize;
        info.CurrentDuration = position;
        info.TotalDuration = m_total;
        info.BitRate = position > 0 ? float(double(m_currentSize) * 8.0 / (double(position) / 1e6) / 1000.0) : 0.f;
        m_progress(info);
    }

    TFFTask& m_task;
    std::atomic<bool>& m_abort;      // Break() of the component
    std::atomic<bool> m_stop{false}; // the stages are to stop (break or error)
    std::function<void(const TProgressInfo&)> m_progress;
    AVFormatContext* m_out = nullptr;
    std::vector<std::unique_ptr<TStreamCtx>> m_streams;
    std::map<int, TStreamCtx*> m_byInput;
    std::vector<std::thread> m_stages;
    std::mutex m_stateLock; // guards m_runningStages and m_error
    std::condition_variable m_stateChanged;
    int m_runningStages = 0;
    QString m_error;
    std::mutex m_muxLock;      // the muxer and the output file
    bool m_inputEnded = false; // the demuxer reached the end of the input or a read error
    int m_readError = 0;
    QString m_readErrorText;
    TFFPartialFile m_partial;
    int64_t m_total = 0;
    std::atomic<int64_t> m_position{0};
    int64_t m_currentSize = 0;
    std::atomic<int64_t> m_frames{0};
    std::atomic<float> m_quality{0};
    std::chrono::steady_clock::time_point m_started, m_lastReport;
};

// Whether a new file can be made in the folder. The file system is asked itself: permission bits
// say nothing about root, read-only mounts, immutable folders or special file systems.
bool folderTakesNewFiles(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
#ifdef O_TMPFILE
    // an unnamed file leaves no trace in the folder
    int fd = ::open(path.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
#endif
    // the file system makes no unnamed files: make a named one and remove it at once
    QByteArray probe = path + "/.vantelo-probe-XXXXXX";
    const int named = ::mkostemp(probe.data(), O_CLOEXEC);
    if (named < 0)
        return false;
    ::close(named);
    ::unlink(probe.constData());
    return true;
}

bool versionsMatch()
{
    struct
    {
        const char* name;
        unsigned runtime;
        unsigned build;
    } libs[] = {
        {"libavcodec", avcodec_version() >> 16, LIBAVCODEC_VERSION_MAJOR},
        {"libavformat", avformat_version() >> 16, LIBAVFORMAT_VERSION_MAJOR},
        {"libavfilter", avfilter_version() >> 16, LIBAVFILTER_VERSION_MAJOR},
        {"libavutil", avutil_version() >> 16, LIBAVUTIL_VERSION_MAJOR},
        {"libswresample", swresample_version() >> 16, LIBSWRESAMPLE_VERSION_MAJOR},
        {"libswscale", swscale_version() >> 16, LIBSWSCALE_VERSION_MAJOR},
    };
    bool ok = true;
    for (const auto& l : libs) {
        if (l.runtime != l.build) {
            qCWarning(lcFFmpeg) << l.name << "major version" << l.runtime << "differs from the build's" << l.build;
            ok = false;
        }
    }
    return ok;
}

} // namespace

TFFEncoder::TFFEncoder(QObject* owner) : QObject(owner) {}

TFFEncoder::~TFFEncoder()
{
    m_abort = true;
    if (m_thread.joinable())
        m_thread.join();
}

QString TFFEncoder::Name() const
{
    return objectName();
}
void TFFEncoder::SetName(const QString& name)
{
    setObjectName(name);
}

bool TFFEncoder::AVLibLoaded()
{
    return s_loaded.load();
}

bool TFFEncoder::LoadAVLib(const QString& folder)
{
    TFFLogger::Install();
    if (!versionsMatch())
        return false;
    {
        std::lock_guard<std::mutex> lock(s_folderLock);
        s_folder = folder;
    }
    s_loaded = true;
    return true;
}

void TFFEncoder::UnloadAVLib()
{
    s_loaded = false;
    std::lock_guard<std::mutex> lock(s_folderLock);
    s_folder.clear();
}

QString TFFEncoder::AVLibFolder()
{
    std::lock_guard<std::mutex> lock(s_folderLock);
    return s_folder;
}

void TFFEncoder::InitInputOptions(TInputOptions* Options)
{
    if (Options)
        *Options = TInputOptions();
}

void TFFEncoder::InitOutputOptions(TOutputOptions* Options)
{
    if (Options)
        *Options = TOutputOptions();
}

int TFFEncoder::fail(const QString& message)
{
    m_lastError = message;
    qCWarning(lcFFmpeg).noquote() << Name() << message;
    return -1;
}

int TFFEncoder::AddTask(const QString& FileName, const TInputOptions* Options)
{
    if (!AVLibLoaded())
        throw EFFmpegError("FFmpeg libraries not loaded.");
    m_lastError.clear();
    const vantelo::Result<TFFInputSettings> input = FFParseInputOptions(Options ? Options->Options : QByteArray());
    if (!input)
        return fail(input.error());
    const QByteArray& format = input->Format;
    const QList<QPair<QByteArray, QByteArray>>& inOpts = input->Options;
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists())
        return fail(QStringLiteral("No such file: '%1'").arg(FileName));
    if (!info.isFile())
        return fail(QStringLiteral("Not a file: '%1'").arg(FileName));

    const AVInputFormat* ifmt = nullptr;
    if (!format.isEmpty() && !(ifmt = av_find_input_format(format.constData())))
        return fail(QStringLiteral("Unknown input format: '%1'").arg(QString::fromLocal8Bit(format)));
    AVDictionary* dict = nullptr;
    for (const auto& o : inOpts)
        av_dict_set(&dict, o.first.constData(), o.second.constData(), 0);
    auto task = std::make_unique<TFFTask>();
    TFFLogger::ClearLastError();
    int ret = avformat_open_input(&task->Input, fileUrl(FileName).constData(), ifmt, &dict);
    const AVDictionaryEntry* left = av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    const QByteArray leftKey = left ? QByteArray(left->key) : QByteArray();
    av_dict_free(&dict);
    if (ret < 0)
        return fail(withLogDetail(QStringLiteral("Cannot open the input file '%1'").arg(FileName), ret));
    if (!leftKey.isEmpty())
        return fail(QStringLiteral("Option %1 not found.").arg(QString::fromLatin1(leftKey)));
    ret = avformat_find_stream_info(task->Input, nullptr);
    if (ret < 0)
        return fail(withLogDetail(QStringLiteral("Cannot read the streams of '%1'").arg(FileName), ret));

    auto usable = [&](int idx) {
        if (idx < 0)
            return -1;
        const AVStream* st = task->Input->streams[idx];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            return -1; // cover art is no video
        return avcodec_find_decoder(st->codecpar->codec_id) ? idx : -1;
    };
    task->VideoIn = usable(av_find_best_stream(task->Input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
    task->AudioIn = usable(av_find_best_stream(task->Input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0));
    if (task->VideoIn < 0 && task->AudioIn < 0)
        return fail(QStringLiteral("No audio or video stream that can be decoded in '%1'").arg(FileName));

    task->Index = m_nextIndex++;
    task->InputName = FileName;
    const int index = task->Index;
    m_tasks.push_back(std::move(task));
    return index;
}

int TFFEncoder::SetOutput(int TaskIndex, const QString& FileName, const TOutputOptions* Options)
{
    if (!AVLibLoaded())
        throw EFFmpegError("FFmpeg libraries not loaded.");
    m_lastError.clear();
    TFFTask* task = nullptr;
    for (auto& t : m_tasks)
        if (t->Index == TaskIndex)
            task = t.get();
    if (!task)
        return fail(QStringLiteral("No task with index %1").arg(TaskIndex));

    const vantelo::Result<TFFOutputSettings> parsed = FFParseOutputOptions(Options ? Options->Options : QByteArray());
    if (!parsed)
        return fail(parsed.error());
    const TFFOutputSettings& s = parsed.value();
    QString error;
    if (FileName.isEmpty())
        return fail(QStringLiteral("No output file name given"));

    const AVOutputFormat* ofmt = nullptr;
    if (!s.Format.isEmpty()) {
        ofmt = av_guess_format(s.Format.constData(), nullptr, nullptr);
        if (!ofmt)
            return fail(QStringLiteral("Requested output format '%1' is not a suitable output format")
                            .arg(QString::fromLocal8Bit(s.Format)));
    } else {
        ofmt = av_guess_format(nullptr, QFile::encodeName(FileName).constData(), nullptr);
        if (!ofmt)
            return fail(QStringLiteral("Unable to find a suitable output format for '%1'").arg(FileName));
    }

    const QFileInfo out(FileName);
    const QFileInfo folder(out.absolutePath());
    if (!folder.exists())
        return fail(QStringLiteral("The output folder does not exist: '%1'").arg(folder.filePath()));
    if (!folder.isDir())
        return fail(QStringLiteral("The output folder is not a folder: '%1'").arg(folder.filePath()));
    if (!folderTakesNewFiles(folder.filePath()))
        return fail(QStringLiteral("The output folder is not writable: '%1'").arg(folder.filePath()));
    if (out.isDir())
        return fail(QStringLiteral("The output name is a folder: '%1'").arg(FileName));
    if (out.exists() && out.canonicalFilePath() == QFileInfo(task->InputName).canonicalFilePath())
        return fail(QStringLiteral("The output file is the input file: '%1'").arg(FileName));

    auto resolve = [&](AVMediaType type, const QByteArray& name, const AVCodec*& codec) -> bool {
        codec = nullptr;
        const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
        if (!name.isEmpty()) {
            codec = FFFindEncoder(name);
            if (!codec) {
                error = QStringLiteral("Unknown encoder '%1'").arg(QString::fromLocal8Bit(name));
                return false;
            }
            if (codec->type != type) {
                error = QStringLiteral("Invalid encoder type '%1': not a %2 encoder")
                            .arg(QString::fromLocal8Bit(name), QLatin1String(kind));
                return false;
            }
        } else {
            const AVCodecID id = av_guess_codec(ofmt, nullptr, QFile::encodeName(FileName).constData(), nullptr, type);
            if (id == AV_CODEC_ID_NONE)
                return true; // the container takes no such stream
            // audio containers name a picture codec for cover art; a video is not turned into one
            if (type == AVMEDIA_TYPE_VIDEO && ofmt->audio_codec != AV_CODEC_ID_NONE &&
                (id == AV_CODEC_ID_PNG || id == AV_CODEC_ID_MJPEG))
                return true;
            codec = avcodec_find_encoder(id);
            if (!codec) {
                error =
                    QStringLiteral("Default encoder for format %1 (codec %2) is probably disabled. Please choose an "
                                   "encoder manually.")
                        .arg(QLatin1String(ofmt->name), QLatin1String(avcodec_get_name(id)));
                return false;
            }
        }
        if (avformat_query_codec(ofmt, codec->id, FF_COMPLIANCE_EXPERIMENTAL) == 0) {
            error = QStringLiteral("The %1 codec '%2' cannot be stored in the %3 format")
                        .arg(QLatin1String(kind), QLatin1String(codec->name), QLatin1String(ofmt->name));
            return false;
        }
        const vantelo::Status checked = FFCheckEncoderOptions(s, codec);
        error = checked.error();
        return checked.ok();
    };

    const AVCodec* venc = nullptr;
    const AVCodec* aenc = nullptr;
    if (task->VideoIn >= 0 && !s.DisableVideo && !resolve(AVMEDIA_TYPE_VIDEO, s.VideoCodec, venc))
        return fail(error);
    if (task->AudioIn >= 0 && !s.DisableAudio && !resolve(AVMEDIA_TYPE_AUDIO, s.AudioCodec, aenc))
        return fail(error);
    if (!venc && !aenc) {
        if (task->AudioIn < 0 && s.DisableVideo)
            return fail(QStringLiteral("The input '%1' has no audio stream, and the output takes no video: "
                                       "Output file does not contain any stream")
                            .arg(task->InputName));
        return fail(QStringLiteral("Output file does not contain any stream"));
    }

    if (aenc) {
        if (s.SampleRate > 0 && aenc->supported_samplerates) {
            bool ok = false;
            for (const int* r = aenc->supported_samplerates; *r; ++r)
                ok |= *r == s.SampleRate;
            if (!ok)
                return fail(QStringLiteral("Specified sample rate %1 is not supported by encoder '%2'")
                                .arg(s.SampleRate)
                                .arg(QLatin1String(aenc->name)));
        }
        if (s.Channels > 0 && aenc->ch_layouts) {
            bool ok = false;
            for (const AVChannelLayout* l = aenc->ch_layouts; l->nb_channels; ++l)
                ok |= l->nb_channels == s.Channels;
            if (!ok)
                return fail(QStringLiteral("%1 channels are not supported by encoder '%2'")
                                .arg(s.Channels)
                                .arg(QLatin1String(aenc->name)));
        }
    }
    for (const auto& o : s.FormatOptions) {
        const AVClass* fc = avformat_get_class();
        const AVClass* pc = ofmt->priv_class;
        if (!av_opt_find(&fc, o.first.constData(), nullptr, AV_OPT_FLAG_ENCODING_PARAM, AV_OPT_SEARCH_FAKE_OBJ) &&
            !(pc && av_opt_find(&pc, o.first.constData(), nullptr, AV_OPT_FLAG_ENCODING_PARAM, AV_OPT_SEARCH_FAKE_OBJ)))
            return fail(QStringLiteral("Option %1 not found for the %2 format")
                            .arg(QString::fromLatin1(o.first), QLatin1String(ofmt->name)));
    }
    if (!s.FormatOptions.isEmpty()) {
        // try the values on a scratch muxer context
        AVFormatContext* scratch = nullptr;
        if (avformat_alloc_output_context2(&scratch, ofmt, nullptr, nullptr) < 0 || !scratch)
            return fail(QStringLiteral("Out of memory"));
        for (const auto& o : s.FormatOptions) {
            const int r = av_opt_set(scratch, o.first.constData(), o.second.constData(), AV_OPT_SEARCH_CHILDREN);
            if (r < 0) {
                avformat_free_context(scratch);
                return fail(QStringLiteral("Invalid value '%1' for option '%2' of the %3 format: %4")
                                .arg(QString::fromLocal8Bit(o.second), QString::fromLatin1(o.first),
                                     QLatin1String(ofmt->name), FFErrorText(r)));
            }
        }
        avformat_free_context(scratch);
    }

    task->Settings = s;
    task->OutFormat = ofmt;
    task->VideoEnc = venc;
    task->AudioEnc = aenc;
    task->OutputName = FileName;
    task->HasOutput = true;
    return 0;
}

void TFFEncoder::RemoveTask(int TaskIndex)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if ((*it)->Index == TaskIndex) {
            m_tasks.erase(it);
            return;
        }
    }
}

bool TFFEncoder::Start(int ThreadCount)
{
    Q_UNUSED(ThreadCount); // the tasks always run one after another on one thread
    if (!AVLibLoaded() || m_running.load() || m_tasks.empty())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_abort = false;
    m_running = true;
    m_runName = Name(); // the worker never reads the object's name itself
    m_thread = std::thread(&TFFEncoder::run, this, std::move(m_tasks));
    m_tasks.clear();
    return true;
}

void TFFEncoder::Break()
{
    if (m_running.load())
        m_abort = true;
}

bool TFFEncoder::IsRunning() const
{
    return m_running.load();
}

QString TFFEncoder::LastError() const
{
    return m_lastError;
}

void TFFEncoder::postProgress(const TProgressInfo& info)
{
    QMetaObject::invokeMethod(
        this,
        [this, info]() {
            auto handler = OnProgress; // the handler may free this encoder
            TProgressInfo copy = info;
            if (handler)
                handler(this, &copy);
        },
        Qt::QueuedConnection);
}

void TFFEncoder::postTerminate(const TTerminateInfo& info)
{
    QMetaObject::invokeMethod(
        this,
        [this, info]() {
            auto handler = OnTerminate;
            if (handler)
                handler(this, info);
        },
        Qt::QueuedConnection);
}

void TFFEncoder::run(std::vector<std::unique_ptr<TFFTask>> tasks)
{
    bool allFinished = true;
    for (auto& task : tasks) {
        TTerminateInfo info;
        info.TaskIndex = task->Index;
        if (m_abort.load()) {
            info.ExceptionMsg = QStringLiteral("Conversion broken off.");
        } else if (!task->HasOutput) {
            info.Exception = true;
            info.ExceptionMsg = QStringLiteral("No output set for the task.");
        } else {
            try {
                TFFJob job(*task, m_abort, [this](const TProgressInfo& p) { postProgress(p); });
                job.Run();
                info.Finished = true;
            } catch (const TBrokenOff&) {
                info.ExceptionMsg = QStringLiteral("Conversion broken off.");
            } catch (const std::exception& e) {
                info.Exception = true;
                info.ExceptionMsg = QString::fromStdString(e.what());
                qCWarning(lcFFmpeg).noquote() << m_runName << "task" << task->Index << "failed:" << info.ExceptionMsg;
            }
        }
        task.reset(); // closes the input
        allFinished = allFinished && info.Finished;
        postTerminate(info);
    }
    TTerminateInfo last;
    last.TaskIndex = -1;
    last.Finished = allFinished;
    m_running = false;
    postTerminate(last);
}
