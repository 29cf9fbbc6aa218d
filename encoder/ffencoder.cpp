/*
 * Converts queued media files one after another on a worker thread. A caller needs LoadAVLib
 * first, then AddTask, which opens and probes the input at once, then SetOutput, which settles the
 * output plan, and finally Start, which hands the whole task list to run. From there the worker
 * owns the tasks, and Break reaches it only through the atomic m_abort. Results travel back as
 * queued calls to OnProgress and OnTerminate, so the encoder's thread must be running an event
 * loop to receive them.
 */
#include "encoder/ffencoder.h"

#include "encoder/ffjob.h"
#include "encoder/fflogger.h"
#include "encoder/ffoptions.h"
#include "encoder/outputplan.h"

#include <QFileInfo>
#include <QMetaObject>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Process-wide, shared by all encoders; AddTask and SetOutput throw while it is false, and Start
// returns false.
std::atomic<bool> s_loaded{false};
std::mutex s_folderLock;
QString s_folder;

// Each version number keeps its major part above bit 16: 5.2.1 is 0x050201, and shifting right by
// 16 leaves 5. The loop goes on after a mismatch so that the log names every library that differs.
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

// The worker uses this object until run returns, and destroying a joinable std::thread ends the
// process, so the abort flag is raised and the thread joined first. This blocks until the current
// job notices the flag.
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

// The folder is only remembered for AVLibFolder; nothing is loaded from it here. On a version
// mismatch the flag and the earlier folder stay as they were.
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

// Bars new work only: a run already started does not look at this flag and carries on.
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

// Returns -1 so that callers can report and leave in one statement; task indexes count up from 0.
// Errors inside a run do not come here but travel in TTerminateInfo.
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
    const vantelo::Result<TFFInputSettings> input = ffParseInputOptions(Options ? Options->Options : QByteArray());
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
    int ret = avformat_open_input(&task->Input, ffFileUrl(FileName).constData(), ifmt, &dict);
    // avformat_open_input leaves in dict the options nothing recognised. They are collected before
    // ret is examined, so both outcomes pass through this step, and a misspelt option is refused
    // below even though the file opened.
    const QByteArray leftKey = ffTakeUnusedOption(&dict);
    if (ret < 0)
        return fail(ffWithLogDetail(QStringLiteral("Cannot open the input file '%1'").arg(FileName), ret));
    if (!leftKey.isEmpty())
        return fail(QStringLiteral("Option %1 not found.").arg(QString::fromLatin1(leftKey)));
    ret = avformat_find_stream_info(task->Input, nullptr);
    if (ret < 0)
        return fail(ffWithLogDetail(QStringLiteral("Cannot read the streams of '%1'").arg(FileName), ret));

    // Maps a missing stream (negative index), cover art or a stream without a decoder to -1. A
    // music file with an embedded cover therefore becomes an audio-only task.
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

    // Numbers are given out only on success and never reused after a removal: with tasks 0, 1 and
    // 2, removing 1 makes the next one 3. An index is thus an identity to search for, not a
    // position in m_tasks.
    task->Index = m_nextIndex++;
    task->InputName = FileName;
    // Read before the move below, which leaves task null.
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

    // The plan is made in full before the task is touched, so a failed call leaves an output set
    // earlier in force.
    const vantelo::Result<TFFOutputPlan> plan = ffPlanOutput(task->InputName, task->VideoIn >= 0, task->AudioIn >= 0,
                                                             FileName, Options ? Options->Options : QByteArray());
    if (!plan)
        return fail(plan.error());
    task->Settings = plan->Settings;
    task->OutFormat = plan->Format;
    task->VideoEnc = plan->VideoEnc;
    task->AudioEnc = plan->AudioEnc;
    task->OutputName = FileName;
    task->HasOutput = true;
    return 0;
}

// An unknown index is ignored, as is one already handed to the worker by Start.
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
    // A finished run leaves its thread joinable, and assigning over a joinable std::thread would
    // end the process. As m_running is already false, the old worker has at most its last post to
    // make.
    if (m_thread.joinable())
        m_thread.join();
    m_abort = false;
    // Set before the thread exists; set afterwards, it could overwrite the false that a very short
    // run stores at its end.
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

// Called on the worker. The info is captured by value because the caller's object may be gone when
// the queued call runs.
void TFFEncoder::postProgress(const TProgressInfo& info)
{
    QMetaObject::invokeMethod(
        this,
        [this, info]() {
            auto handler = OnProgress; // the handler may free this encoder
            // The handler gets a pointer it may write through, valid only during the call; changes
            // do not reach the conversion.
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

// Posts one end notice per task, then a closing one with index -1. If three tasks run and the
// second is broken off, the first reports Finished, the second and third report neither Finished
// nor Exception, and the closing notice has Finished false.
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
            // An exception leaving a thread function would end the process, so failures become
            // part of the notice and the next task still runs. The break is caught first to keep
            // it from counting as an exception.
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
    // Cleared before the closing notice is posted, so its handler sees IsRunning() false and can
    // call Start again.
    m_running = false;
    postTerminate(last);
}
