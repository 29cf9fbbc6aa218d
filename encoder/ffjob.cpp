#include "encoder/ffjob.h"

#include "encoder/fflogger.h"

#include <QFile>

extern "C" {
#include <libavutil/avutil.h>
}

QByteArray ffFileUrl(const QString& path)
{
    return QByteArrayLiteral("file:") + QFile::encodeName(path);
}

QString ffWithLogDetail(const QString& message, int err)
{
    QString text = message + QStringLiteral(": ") + ffErrorText(err);
    const QString detail = TFFLogger::LastError();
    if (!detail.isEmpty() && !text.contains(detail))
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return text;
}

void ffRaise(const QString& message)
{
    throw EFFmpegError(message.toStdString());
}

TFFJob::TFFJob(TFFTask& task, std::atomic<bool>& abort, std::function<void(const TProgressInfo&)> progress)
    : m_task(task), m_abort(abort), m_progress(std::move(progress))
{}

TFFJob::~TFFJob()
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

void TFFJob::Run()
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
            ffRaise(m_error);
    }
    checkInputEnd();

    int ret = av_write_trailer(m_out);
    if (ret < 0)
        ffRaise(ffWithLogDetail(QStringLiteral("Error writing the trailer of '%1'").arg(m_task.OutputName), ret));
    if (m_out->pb) {
        m_currentSize = avio_size(m_out->pb);
        ret = avio_closep(&m_out->pb);
        if (ret < 0)
            ffRaise(ffWithLogDetail(QStringLiteral("Error closing '%1'").arg(m_task.OutputName), ret));
        if (const vantelo::Status done = m_partial.Commit(); !done)
            ffRaise(done.error());
    }
    report(); // the final position
}

int TFFJob::interruptCallback(void* opaque)
{
    const auto* job = static_cast<const TFFJob*>(opaque);
    return job->m_stop.load() || job->m_abort.load() ? 1 : 0;
}

void TFFJob::checkAbort()
{
    if (m_abort.load())
        throw TBrokenOff();
}

// inside a stage: leave quietly when the pipeline is being stopped
void TFFJob::checkStop()
{
    if (m_stop.load() || m_abort.load())
        throw TStopped();
}

void TFFJob::check(int ret, const QString& what)
{
    if (ret >= 0)
        return;
    checkAbort();
    if (ret == AVERROR_EXIT && m_stop.load())
        throw TStopped();
    ffRaise(ffWithLogDetail(what, ret));
}

// Stops every stage: the queues wake whoever waits on them, reads and writes are interrupted.
void TFFJob::stopAll()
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

void TFFJob::joinAll()
{
    for (std::thread& t : m_stages)
        if (t.joinable())
            t.join();
    m_stages.clear();
}

void TFFJob::startStage(std::function<void()> body)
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
void TFFJob::failWith(const QString& message)
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (m_error.isEmpty())
            m_error = message;
    }
    stopAll();
}

void TFFJob::openOutputContext()
{
    const QByteArray name = QFile::encodeName(m_task.OutputName);
    check(avformat_alloc_output_context2(&m_out, m_task.OutFormat, nullptr, name.constData()),
          QStringLiteral("Cannot set up the output '%1'").arg(m_task.OutputName));
    m_out->interrupt_callback.callback = interruptCallback;
    m_out->interrupt_callback.opaque = this;
    av_dict_copy(&m_out->metadata, m_task.Input->metadata, AV_DICT_DONT_OVERWRITE);
}

void TFFJob::writeHeader()
{
    if (!(m_out->oformat->flags & AVFMT_NOFILE)) {
        // the output is written under a partial name and gets its own name once it is whole
        if (const vantelo::Status created = m_partial.Create(m_task.OutputName); !created)
            ffRaise(created.error());
        const QByteArray url = ffFileUrl(m_partial.Path());
        check(avio_open2(&m_out->pb, url.constData(), AVIO_FLAG_WRITE, &m_out->interrupt_callback, nullptr),
              QStringLiteral("Cannot create '%1'").arg(m_task.OutputName));
    }
    AVDictionary* opts = nullptr;
    for (const auto& o : m_task.Settings.FormatOptions)
        av_dict_set(&opts, o.first.constData(), o.second.constData(), 0);
    TFFLogger::ClearLastError();
    const int ret = avformat_write_header(m_out, &opts);
    const QByteArray leftKey = ffTakeUnusedOption(&opts);
    check(ret, QStringLiteral("Could not write header for output file '%1' (incorrect codec parameters ?)")
                   .arg(m_task.OutputName));
    if (!leftKey.isEmpty())
        ffRaise(QStringLiteral("Option %1 not found.").arg(QString::fromLatin1(leftKey)));
}

// An input that ends well before its stated length is damaged or cut short; so is one that
// could not be read to its end. Only lengths the file states count, and only those of the
// streams the output reads: a stream's own duration, or the container's when the output reads
// every audio and video stream of the input (the container lasts as long as its longest
// stream). A length the demuxer estimated from the bit rate states nothing.
void TFFJob::checkInputEnd()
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
        ffRaise(QStringLiteral("Damaged or incomplete input '%1': the input ends at %2 s of %3 s")
                    .arg(m_task.InputName)
                    .arg(reached / 1e6, 0, 'f', 2)
                    .arg(stated / 1e6, 0, 'f', 2));
    if (m_readError < 0) {
        QString text =
            QStringLiteral("Error reading the input '%1': %2").arg(m_task.InputName, ffErrorText(m_readError));
        if (!m_readErrorText.isEmpty() && !text.contains(m_readErrorText))
            text += QStringLiteral(" (") + m_readErrorText + QLatin1Char(')');
        ffRaise(text);
    }
}

void TFFJob::maybeReport()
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

void TFFJob::report()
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
