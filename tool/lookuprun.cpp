/*
 * Hands one lookup to the shared worker when the request names that worker's tool and folder, and
 * otherwise, or when the worker gives the ticket back, runs the same request in a MonitoredRun.
 * The ticket picks this lookup's signals out of those the worker sends for all its lookups; 0
 * means nothing is pending there. Either way m_result is filled before finished() is emitted.
 */
#include "tool/lookuprun.h"

#include <QDir>
#include <QMetaObject>
#include <QTimer>

#include "tool/commands.h"
#include "tool/lookupworker.h"

namespace vantelo {

LookupRun::LookupRun(LookupWorker* worker, QObject* parent) : QObject(parent), m_worker(worker) {}

LookupRun::~LookupRun()
{
    // The worker may be gone first, hence the QPointer. Signals are cut before the cancel, so that
    // nothing is delivered during destruction.
    if (m_worker && m_ticket != 0) {
        m_worker->disconnect(this);
        m_worker->cancel(m_ticket);
    }
}

void LookupRun::start(const RunRequest& request, std::chrono::milliseconds tickInterval)
{
    if (m_started)
        return;
    m_started = true;
    m_request = request;
    m_tickInterval = tickInterval;
    // The worker runs the tool of its folder; a request for another program runs on its own.
    const bool workerTool = m_worker && request.tool == kToolName &&
                            QDir::cleanPath(QDir(request.folder).absolutePath()) ==
                                QDir::cleanPath(QDir(m_worker->toolFolder()).absolutePath());
    if (workerTool) {
        connect(m_worker, &LookupWorker::output, this, &LookupRun::workerOutput);
        connect(m_worker, &LookupWorker::answered, this, &LookupRun::workerAnswered);
        connect(m_worker, &LookupWorker::unavailable, this, &LookupRun::workerUnavailable);
        // Ticket 0 is a refusal: the connections are undone and the request runs on its own.
        m_ticket = m_worker->submit(request.arguments, request.folder, request.limits);
        if (m_ticket != 0)
            return;
        m_worker->disconnect(this);
    }
    runAlone();
}

void LookupRun::runAlone()
{
    m_alone = std::make_unique<MonitoredRun>();
    m_alone->setCollectAll(true);
    connect(m_alone.get(), &MonitoredRun::tick, this, &LookupRun::tick);
    connect(m_alone.get(), &MonitoredRun::finished, this, [this] {
        m_result = m_alone->result();
        m_finished = true;
        emit finished();
    });
    m_alone->start(m_request, m_tickInterval);
}

QByteArray LookupRun::collectedOut(qsizetype from) const
{
    if (m_finished)
        return m_result.out.mid(from);
    // After a fallback, offsets count in the new run's output and m_out is no longer read.
    if (m_alone)
        return m_alone->collectedOut(from);
    return m_out.mid(from);
}

void LookupRun::workerOutput(quint64 ticket, bool isErr, const QByteArray& bytes)
{
    if (ticket != m_ticket || isErr)
        return;
    m_out += bytes;
    scheduleTick();
}

void LookupRun::scheduleTick()
{
    // Output arriving while a tick is pending shares it: at 500 ms, chunks at 0, 100 and 400 ms
    // give one tick at 500.
    if (m_tickPending)
        return;
    m_tickPending = true;
    QTimer::singleShot(m_tickInterval, this, [this] {
        m_tickPending = false;
        if (!m_finished && !m_alone)
            emit tick();
    });
}

void LookupRun::workerAnswered(quint64 ticket, const RunOutput& output)
{
    if (ticket != m_ticket)
        return;
    m_worker->disconnect(this);
    // With the ticket cleared, the destructor has nothing to cancel.
    m_ticket = 0;
    m_result = output;
    m_byWorker = true;
    m_finished = true;
    emit finished();
}

void LookupRun::workerUnavailable(quint64 ticket)
{
    if (ticket != m_ticket)
        return;
    m_worker->disconnect(this);
    m_ticket = 0;
    // The same request on its own. A listing that took part of the worker's output reads on from
    // where it was: the run of its own writes the same lines first.
    runAlone();
}

} // namespace vantelo
