/*
 * Takes each conversion through two stages: a short-lived thread opens the input and sets the
 * output, then the encoder does the work. The end of the first thread is queued back to the
 * service's thread, which either starts the encoder or ends the job; the encoder's callbacks then
 * lead to progress reports and to the one place where a job is ended. Jobs are kept in a map and
 * looked up by id at each step, so a late call for a job that has gone does nothing. The probing
 * thread writes the task and the error, and the service reads them only after waiting for that
 * thread.
 */
#include "conversion/conversionservice.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <limits>
#include <memory>

#include "conversion/outputoptions.h"
#include "encoder/ffencoder.h"
#include "encoder/ffpartial.h"

namespace vantelo {

// Owned by m_jobs through a plain pointer and freed in finishJob or the destructor. While the
// probe runs it holds this pointer too, so neither frees the job before waiting for that thread.
struct ConversionService::Job
{
    quint64 id = 0;
    TFFEncoder* encoder = nullptr;
    QThread* probe = nullptr; // opens the input and sets the output, then ends
    QString output;
    int task = -1;
    QString error;
    bool cancelled = false;
    // Set just before the encoder is started; it tells cancel() whether there is anything to break
    // off, and the destructor whether there may be an output file to remove.
    bool started = false;
};

// Only the type and the name are set: the extension, codecs and rates stay empty until
// choosePreset reads them from a loaded catalogue.
ConversionService::ConversionService(QObject* parent) : QObject(parent)
{
    m_preset.sOutputType = QStringLiteral("Video");
    m_preset.Profilename = QStringLiteral("mp3_audio");
}

ConversionService::~ConversionService()
{
    // The slot that would delete a sweep is queued to this object and will no longer run, so the
    // threads are waited for and deleted here.
    for (QThread* sweep : std::as_const(m_sweeps)) {
        sweep->wait();
        delete sweep;
    }
    cancelAll();
    for (Job* job : std::as_const(m_jobs)) {
        // The probe uses the encoder, so it has to end before the encoder is deleted.
        if (job->probe) {
            job->probe->wait();
            delete job->probe;
        }
        delete job->encoder; // joins its thread
        if (!job->output.isEmpty() && job->started)
            QFile::remove(job->output);
        delete job;
    }
}

Status ConversionService::loadCatalogue(const QString& xmlFile)
{
    return m_catalogue.Load(xmlFile);
}

void ConversionService::choosePreset(const QString& name)
{
    m_preset.Profilename = name;
    m_catalogue.GetProfile(m_preset);
}

TOutputOptions ConversionService::GetOutputOptions(const QString& outputFolder, const QString& infilename) const
{
    TOutputOptions result;
    result.FileName = freeOutputName(outputFolder, infilename, m_preset.LFileExt);
    result.Options = buildOptionText(m_preset).toLocal8Bit();
    return result;
}

void ConversionService::start(quint64 id, const QString& input, const QString& outputFolder)
{
    // An id still in use is ignored: the running job goes on and no second one is made.
    if (m_jobs.contains(id))
        return;
    auto* job = new Job;
    job->id = id;
    job->encoder = new TFFEncoder;
    job->encoder->SetName("Encoder" + QString::number(id));
    m_jobs.insert(id, job);
    TOutputOptions output;
    // The encoder fills in its defaults first; only the name and the option text are then
    // replaced.
    job->encoder->InitOutputOptions(&output);
    // Fixed here, before the thread starts, so choosing another preset later does not change this
    // job.
    const TOutputOptions chosen = GetOutputOptions(outputFolder, input);
    output.FileName = chosen.FileName;
    output.Options = chosen.Options;
    job->output = output.FileName;

    // Opening the input reads and probes the file: that happens on the job's own thread.
    TFFEncoder* encoder = job->encoder;
    job->probe = QThread::create([job, encoder, input, output] {
        TInputOptions in;
        encoder->InitInputOptions(&in);
        try {
            job->task = encoder->AddTask(input, &in);
        } catch (const std::exception& e) {
            // An exception leaving the thread's function would end the program, so it is kept as
            // the job's error text.
            job->error = QString::fromUtf8(e.what());
            return;
        }
        if (job->task < 0) {
            job->error = encoder->LastError();
            return;
        }
        TOutputOptions out = output;
        if (encoder->SetOutput(job->task, out.FileName, &out) < 0) {
            job->error = encoder->LastError();
            encoder->RemoveTask(job->task);
            // jobProbed takes a negative task as failure, so the index of the removed task must
            // not remain.
            job->task = -1;
        }
    });
    // Queued, so that jobProbed runs on the service's thread and not on the one that is ending.
    connect(
        job->probe, &QThread::finished, this, [this, id] { jobProbed(id); }, Qt::QueuedConnection);
    job->probe->start();
}

void ConversionService::jobProbed(quint64 id)
{
    Job* job = m_jobs.value(id);
    if (!job)
        return;
    // finished() is emitted shortly before the thread has really ended, and deleting a running
    // QThread aborts the program.
    job->probe->wait();
    delete job->probe;
    job->probe = nullptr;
    // Tested before the task, so a job cancelled while probing reports "Cancelled" even if opening
    // the input failed as well.
    if (job->cancelled) {
        finishJob(id, false, QStringLiteral("Cancelled"));
        return;
    }
    if (job->task < 0) {
        finishJob(id, false, job->error);
        return;
    }
    // The time left follows from the time taken so far and the share of the input done.
    QElapsedTimer clock;
    // Started after probing, so the time spent opening the input does not distort the estimate.
    clock.start();
    job->encoder->OnProgress = [this, id, clock](TFFEncoder*, TProgressInfo* info) {
        if (!info || info->TotalDuration <= 0)
            return;
        const qint64 done = std::clamp<qint64>(info->CurrentDuration, 0, info->TotalDuration);
        int secondsLeft = -1;
        // Nothing done leaves -1 and avoids dividing by zero. With 50 of 200 done after 10000 ms,
        // the rest takes 10000 * 150 / 50 / 1000 = 30 seconds. Early on the estimate can be huge,
        // so it is capped before the cast to int.
        if (done > 0)
            secondsLeft = static_cast<int>(
                std::min<double>(double(clock.elapsed()) * double(info->TotalDuration - done) / double(done) / 1000.0,
                                 std::numeric_limits<int>::max()));
        emit progress(id, static_cast<int>(info->CurrentDuration * 100 / info->TotalDuration), secondsLeft);
    };
    job->encoder->OnTerminate = [this, id](TFFEncoder*, const TTerminateInfo& info) {
        if (info.TaskIndex < 0)
            return;
        finishJob(id, info.Finished, info.ExceptionMsg);
    };
    job->started = true;
    if (!job->encoder->Start(1))
        finishJob(id, false, job->encoder->LastError());
}

void ConversionService::finishJob(quint64 id, bool ok, const QString& message)
{
    // Taking the job out first makes a second call for the same id do nothing, so ended() comes
    // once for each job.
    Job* job = m_jobs.take(id);
    if (!job)
        return;
    // The encoder may still be delivering its last report: it goes once control is back.
    job->encoder->OnProgress = nullptr;
    job->encoder->OnTerminate = nullptr;
    job->encoder->deleteLater();
    const QString output = job->output;
    delete job;
    if (ok)
        emit written(id, output);
    emit ended(id, ok, message);
}

void ConversionService::cancel(quint64 id)
{
    Job* job = m_jobs.value(id);
    if (!job)
        return;
    // A probe is not interrupted: the flag waits until jobProbed sees it and ends the job.
    job->cancelled = true;
    if (job->started)
        job->encoder->Break(); // its end report follows; the encoder removes its output
}

void ConversionService::removeStalePartials(const QString& folder)
{
    // only files last written before this call are stale: a job started meanwhile keeps its own
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // Shared by the worker, which writes it, and the queued slot, which reads it after waiting for
    // the thread.
    auto count = std::make_shared<int>(0);
    QThread* sweep = QThread::create([folder, before, count] { *count = TFFPartialFile::RemoveStale(folder, before); });
    m_sweeps.append(sweep);
    connect(
        sweep, &QThread::finished, this,
        [this, sweep, folder, count] {
            m_sweeps.removeOne(sweep);
            sweep->wait();
            delete sweep;
            emit staleRemoved(folder, *count);
        },
        Qt::QueuedConnection);
    sweep->start();
}

void ConversionService::cancelAll()
{
    // No job leaves the map here; each one goes through finishJob or the destructor.
    for (Job* job : std::as_const(m_jobs)) {
        job->cancelled = true;
        if (job->started && job->encoder->IsRunning()) {
            job->encoder->Break();
            if (!job->output.isEmpty())
                QFile::remove(job->output);
        }
    }
}

} // namespace vantelo
