/*
 * Keeps processes that have the downloader tool loaded and passes queued lookups to them, one at a
 * time per process. A lookup goes from submit() through m_waiting and dispatch() to send(), and
 * comes back as answered, or as unavailable when its worker is lost or none can be had. A worker
 * with requestId 0 is idle; one marked retiring gets no new lookup and is stopped once idle.
 * Stopping a process or emitting a signal can change the worker list or delete this object, so the
 * code looks workers up again and guards itself with a QPointer.
 */
#include "tool/lookupworker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include "platform/plistdocument.h"
#include "platform/workerprocess.h"
#include "tool/commands.h"

Q_LOGGING_CATEGORY(lcLookupWorker, "vantelo.lookupworker")

namespace vantelo {

using namespace std::chrono_literals;

namespace {

// Workers in a row that may end before answering anything; then lookups run on their own until
// the tool changes (an old tool or a broken Python would fail at every start).
constexpr int kMaxFailedStarts = 3;
// The warming lookup reads a local file; it only loads what the first lookup would.
constexpr std::chrono::milliseconds kWarmDeadline = 120s;

} // namespace

// Writes the driver only when the file in the folder differs from the carried bytes; the size is
// compared first, so a file of another length is not read.
Status installLookupWorkerDriver(const QString& toolFolder, QByteArrayView driver)
{
    const QString path = QDir(toolFolder).filePath(kLookupWorkerDriverName);
    QFile present(path);
    if (present.open(QIODevice::ReadOnly) && present.size() == driver.size() && present.readAll() == driver)
        return success();
    present.close();
    return writeFileAtomically(path, driver.toByteArray());
}

LookupWorker::LookupWorker(QObject* parent) : QObject(parent)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(std::chrono::minutes(10));
    // Only idle workers are retired here. While a busy one remains the timer runs again, so that
    // one is looked at after another full interval.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        for (const auto& w : m_workers)
            if (w->requestId == 0)
                w->retiring = true;
        retireIdle();
        if (!m_workers.empty())
            m_idleTimer.start();
    });
}

LookupWorker::~LookupWorker()
{
    // The processes are killed without signals; nobody is told any more.
    for (auto& w : m_workers)
        w->process->disconnect(this);
    m_workers.clear();
}

// A busy worker of the old folder may finish its lookup first. The failure count starts afresh,
// since it spoke of the other folder's tool.
void LookupWorker::setToolFolder(const QString& folder)
{
    if (folder == m_toolFolder)
        return;
    m_toolFolder = folder;
    for (const auto& w : m_workers)
        w->retiring = true;
    m_failedStarts = 0;
    m_stamp = currentStamp();
    retireIdle();
}

void LookupWorker::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled)
        shutDown();
}

void LookupWorker::setIdleTimeout(std::chrono::milliseconds timeout)
{
    // A timeout of zero or less becomes 1 ms.
    m_idleTimer.setInterval(std::max(timeout, std::chrono::milliseconds(1)));
}

QString LookupWorker::toolPath() const
{
    return QDir(m_toolFolder).filePath(kToolName);
}

QString LookupWorker::driverPath() const
{
    return QDir(m_toolFolder).filePath(kLookupWorkerDriverName);
}

// The metadata change time shows a replaced file even when its size and modification time are the
// same. A missing tool gives the empty stamp.
LookupWorker::ToolStamp LookupWorker::currentStamp() const
{
    const QFileInfo info(toolPath());
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified(), info.metadataChangeTime()};
}

void LookupWorker::noteTool()
{
    const ToolStamp stamp = currentStamp();
    if (stamp == m_stamp)
        return;
    // An update or a restore put another tool in place: what runs now has the old one loaded.
    m_stamp = stamp;
    m_failedStarts = 0;
    for (const auto& w : m_workers)
        w->retiring = true;
    retireIdle();
}

void LookupWorker::toolMayHaveChanged()
{
    const bool hadWorkers = !m_workers.empty();
    noteTool();
    // A new worker is warmed only where some ran before and none is left. If a busy one is still
    // finishing, the next submit() starts the replacement when it is needed.
    if (hadWorkers && m_workers.empty())
        warmUp();
}

bool LookupWorker::isBusy() const
{
    if (!m_waiting.empty())
        return true;
    for (const auto& w : m_workers)
        if (w->requestId != 0)
            return true;
    return false;
}

QList<qint64> LookupWorker::workerPids() const
{
    QList<qint64> pids;
    for (const auto& w : m_workers)
        pids << w->process->pid();
    return pids;
}

qint64 LookupWorker::residentBytes(int worker) const
{
    if (worker < 0 || worker >= int(m_workers.size()))
        return -1;
    return m_workers[size_t(worker)]->process->residentBytes();
}

void LookupWorker::warmUp()
{
    if (!m_enabled || m_toolFolder.isEmpty() || !m_workers.empty() || m_failedStarts >= kMaxFailedStarts)
        return;
    noteTool();
    if (!QFileInfo(toolPath()).isFile() || !QFileInfo(driverPath()).isFile())
        return;
    // The warming job keeps ticket 0 and its warm flag, which hold back its output, its answer and
    // its loss from callers.
    if (Worker* w = startWorker()) {
        Job job;
        job.warm = true;
        job.limits.deadline = kWarmDeadline;
        send(*w, std::move(job));
    }
    touchIdleTimer();
}

// Returns 0 when the lookup is not taken, and the caller then runs it itself. Real tickets start
// at 1.
quint64 LookupWorker::submit(const QStringList& arguments, const QString& folder, const RunLimits& limits)
{
    if (!m_enabled || m_toolFolder.isEmpty())
        return 0;
    // This comes before the failure check because a changed tool resets the count: after three
    // failed starts, a newly placed tool is tried again.
    noteTool();
    if (m_failedStarts >= kMaxFailedStarts || !QFileInfo(toolPath()).isFile() || !QFileInfo(driverPath()).isFile())
        return 0;
    Job job;
    job.ticket = ++m_nextTicket;
    job.arguments = arguments;
    job.folder = folder;
    job.limits = limits;
    const quint64 ticket = job.ticket;
    m_waiting.push_back(std::move(job));
    touchIdleTimer();
    dispatch();
    return ticket;
}

void LookupWorker::cancel(quint64 ticket)
{
    // Warming and cancelled jobs carry ticket 0, so a search for 0 could stop a worker that no
    // caller meant.
    if (ticket == 0)
        return;
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->ticket == ticket) {
            m_waiting.erase(it);
            return;
        }
    }
    for (const auto& w : m_workers) {
        if (w->requestId != 0 && w->job.ticket == ticket) {
            // The tool may still write files for it: its group ends, and nobody is told.
            w->job.ticket = 0;
            // The warm flag silences output and loss for the dropped lookup; retiring keeps the
            // end of the process from counting as a failed start.
            w->job.warm = true;
            w->retiring = true;
            w->process->stop();
            return;
        }
    }
}

void LookupWorker::shutDown()
{
    m_idleTimer.stop();
    std::deque<Job> waiting;
    // The queue is emptied first, so that a dispatch() set off by an ending worker finds nothing
    // to start a new one for.
    waiting.swap(m_waiting);
    // The pointers are copied because stop() can lead to workerEnded(), which erases from
    // m_workers; each is looked up again before use.
    std::vector<WorkerProcess*> processes;
    for (const auto& w : m_workers) {
        w->retiring = true;
        processes.push_back(w->process.get());
    }
    QPointer<LookupWorker> alive(this);
    // Lookups in flight are lost with their worker, and so handed back.
    for (WorkerProcess* p : processes)
        if (alive && find(p))
            p->stop();
    for (const Job& job : waiting) {
        if (!alive)
            return;
        if (!job.warm)
            emit unavailable(job.ticket);
    }
}

// Compares addresses without touching the process, so a pointer whose worker has left the list
// simply gives null.
LookupWorker::Worker* LookupWorker::find(const WorkerProcess* process)
{
    for (const auto& w : m_workers)
        if (w->process.get() == process)
            return w.get();
    return nullptr;
}

LookupWorker::Worker* LookupWorker::startWorker()
{
    auto w = std::make_unique<Worker>();
    w->process = std::make_unique<WorkerProcess>();
    w->stamp = m_stamp;
    WorkerProcess* p = w->process.get();
    const Status started =
        p->start({kLookupWorkerProgram, m_toolFolder, lookupWorkerArguments(driverPath(), toolPath()), {}});
    if (!started) {
        qCWarning(lcLookupWorker).noquote() << "The lookup worker could not start:" << started.error();
        ++m_failedStarts;
        return nullptr;
    }
    // The callbacks hold the process pointer, not the Worker, which may be erased earlier. Output
    // counts only for the request the worker has now.
    connect(p, &WorkerProcess::output, this, [this, p](quint64 id, bool isErr, const QByteArray& bytes) {
        if (Worker* w = find(p); w && w->requestId == id && !w->job.warm)
            emit output(w->job.ticket, isErr, bytes);
    });
    connect(p, &WorkerProcess::replied, this,
            [this, p](quint64 id, const RunOutput& out) { workerReplied(p, id, out); });
    connect(p, &WorkerProcess::lost, this, [this, p](quint64 id) { workerLost(p, id); });
    connect(p, &WorkerProcess::ended, this, [this, p] { workerEnded(p); });
    m_workers.push_back(std::move(w));
    return m_workers.back().get();
}

void LookupWorker::send(Worker& w, Job job)
{
    QJsonObject body;
    if (job.warm) {
        body.insert(QStringLiteral("warm"), true);
    } else {
        body.insert(QStringLiteral("args"), QJsonArray::fromStringList(job.arguments));
        body.insert(QStringLiteral("cwd"), QDir(job.folder).absolutePath());
    }
    // Copied out first, because the job is moved into the worker before its limits are passed on.
    const RunLimits limits = job.limits;
    w.job = std::move(job);
    w.requestId = w.process->send(body, limits);
}

void LookupWorker::dispatch()
{
    // Each round takes the oldest lookup and either finds a worker for it or returns. Lookups left
    // waiting are taken up when a worker replies or ends, as both call dispatch() again.
    while (!m_waiting.empty()) {
        Worker* free = nullptr;
        bool warming = false;
        for (const auto& w : m_workers) {
            if (!w->retiring && w->requestId == 0 && w->process->isRunning() && !free)
                free = w.get();
            warming = warming || (!w->retiring && w->requestId != 0 && w->job.warm);
        }
        // A worker that is warming is ready sooner than a new one: the lookup waits for it.
        if (!free && !warming && int(m_workers.size()) < m_maxWorkers && m_failedStarts < kMaxFailedStarts)
            free = startWorker();
        if (!free) {
            if (m_workers.empty()) {
                // No worker runs and none can start: each waiting lookup runs on its own.
                std::deque<Job> waiting;
                waiting.swap(m_waiting);
                // The signal is queued because submit() may still be on the stack: the caller must
                // have its ticket before it hears that the ticket is unavailable.
                QPointer<LookupWorker> alive(this);
                for (const Job& job : waiting)
                    if (alive)
                        QMetaObject::invokeMethod(
                            this, [this, t = job.ticket] { emit unavailable(t); }, Qt::QueuedConnection);
            }
            return;
        }
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        send(*free, std::move(job));
    }
}

void LookupWorker::workerReplied(WorkerProcess* process, quint64 id, const RunOutput& output)
{
    Worker* w = find(process);
    if (!w || id != w->requestId)
        return;
    // The worker is made idle before answered is emitted, so a receiver that submits its next
    // lookup from the slot can get this same worker.
    const Job job = std::move(w->job);
    w->job = {};
    w->requestId = 0;
    w->answeredOnce = true;
    // One answer clears the count, so only failures in a row reach kMaxFailedStarts.
    m_failedStarts = 0;
    ++w->served;
    // A bound of 0 or less is off. With m_requestsPerWorker at 3, the third reply, warming
    // included, retires the worker.
    if (m_requestsPerWorker > 0 && w->served >= m_requestsPerWorker)
        w->retiring = true;
    if (m_memoryBound > 0 && process->residentBytes() > m_memoryBound)
        w->retiring = true;
    touchIdleTimer();
    QPointer<LookupWorker> alive(this);
    if (!job.warm)
        emit answered(job.ticket, output);
    if (!alive)
        return;
    // A retiring worker takes up one of the m_maxWorkers places until it leaves the list, so it is
    // stopped before the queue is served.
    retireIdle();
    dispatch();
}

void LookupWorker::workerLost(WorkerProcess* process, quint64 id)
{
    Worker* w = find(process);
    if (!w || id != w->requestId)
        return;
    // The lookup is not put back in the queue; its caller is told and decides. The emit stands
    // last, as the receiver may delete this object.
    const Job job = std::move(w->job);
    w->job = {};
    w->requestId = 0;
    if (!job.warm)
        emit unavailable(job.ticket);
}

void LookupWorker::workerEnded(WorkerProcess* process)
{
    for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
        if ((*it)->process.get() != process)
            continue;
        // Only a worker that ended unasked and without a single answer counts as failed; one
        // stopped on purpose does not.
        if (!(*it)->answeredOnce && !(*it)->retiring)
            ++m_failedStarts;
        // The process is inside its own signal: it goes once the signal has returned.
        (*it)->process.release()->deleteLater();
        m_workers.erase(it);
        break;
    }
    // Queued, so that no new process is started from inside the signal of the one that is ending.
    QMetaObject::invokeMethod(
        this, [this] { dispatch(); }, Qt::QueuedConnection);
}

void LookupWorker::retireIdle()
{
    std::vector<WorkerProcess*> idle;
    for (const auto& w : m_workers)
        if (w->retiring && w->requestId == 0)
            idle.push_back(w->process.get());
    for (WorkerProcess* p : idle)
        if (find(p))
            p->stop();
}

// Called on submitting, warming and each reply, so the idle interval is counted from the last of
// these.
void LookupWorker::touchIdleTimer()
{
    m_idleTimer.start();
}

} // namespace vantelo
