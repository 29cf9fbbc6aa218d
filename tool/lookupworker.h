#pragma once
// The lookup worker: the downloader tool's Python kept loaded, so that a lookup costs a fraction of
// a run of the tool. A worker is one python3 running our driver (lookup_worker.py, beside the tool),
// which imports the tool from its zip once and runs the tool's own entry for each lookup's
// arguments, answering what that run would have written and its exit status.
//
// LookupWorker keeps at most two of them, each answering one lookup at a time; lookups beyond wait
// their turn. A worker is retired after a number of lookups, when its memory passes a bound, when
// the tool file changes (an update or a restore: the next lookup starts a worker with the new
// tool), when a lookup passes its limits (its group is killed), and after 10 minutes without work.
// Where no worker can answer (it cannot start, it dies, Python or the tool is too old for it), the
// lookup is handed back and the caller runs the tool on its own as before (see LookupRun).
//
// Lives on the thread that creates it; nothing it does blocks that thread.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace vantelo {

class WorkerProcess;

// Writes the driver (the program carries it, see resourceData) into the tool folder unless the file
// there already holds exactly these bytes. Written aside and renamed, so a worker never reads half.
Status installLookupWorkerDriver(const QString& toolFolder, QByteArrayView driver);

class LookupWorker : public QObject
{
    Q_OBJECT
public:
    explicit LookupWorker(QObject* parent = nullptr);
    ~LookupWorker() override;

    // The folder holding the tool and the driver beside it.
    void setToolFolder(const QString& folder);
    QString toolFolder() const { return m_toolFolder; }
    // Off: the workers end and every lookup is handed back (the setting "LookupWorker").
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setMaxWorkers(int workers) { m_maxWorkers = std::max(1, workers); }
    // Lookups a worker answers before it is replaced (300); 0: no limit.
    void setRequestsPerWorker(int requests) { m_requestsPerWorker = std::max(0, requests); }
    // Memory past which a worker is replaced after its lookup (Linux; 512 MiB); 0: no bound.
    void setMemoryBound(qint64 bytes) { m_memoryBound = std::max<qint64>(0, bytes); }
    void setIdleTimeout(std::chrono::milliseconds timeout);

    // Starts a worker, unless one runs, and warms it with a lookup of its own (a local page), so
    // that the first real lookup does not pay for loading the extractors.
    void warmUp();
    // The tool may have changed (after an update, a restore or a survey): workers with another
    // tool are retired, and a new one is warmed when one ran.
    void toolMayHaveChanged();

    // Takes a lookup: the tool's arguments, run with `folder` as working folder, under `limits`.
    // Returns its ticket, answered by output(), then answered() or unavailable(); 0 when no worker
    // takes it (off, or no worker can be started): the caller runs it on its own.
    quint64 submit(const QStringList& arguments, const QString& folder, const RunLimits& limits);
    // The caller no longer waits. A lookup that a worker is running ends with that worker's group.
    void cancel(quint64 ticket);
    // Ends every worker (closing the program); waiting lookups are handed back.
    void shutDown();

    // For tests and the benchmark.
    int workerCount() const { return int(m_workers.size()); }
    bool isBusy() const; // a lookup (or the warming one) waits or runs
    QList<qint64> workerPids() const;
    qint64 residentBytes(int worker) const; // -1 when unknown

signals:
    void output(quint64 ticket, bool isErr, const QByteArray& bytes);
    void answered(quint64 ticket, const vantelo::RunOutput& output);
    void unavailable(quint64 ticket);

private:
    struct ToolStamp
    {
        qint64 size = -1;
        QDateTime modified;
        QDateTime changed;
        bool operator==(const ToolStamp&) const = default;
    };
    struct Job
    {
        quint64 ticket = 0; // 0: the worker's own warming lookup
        QStringList arguments;
        QString folder;
        RunLimits limits;
        bool warm = false;
    };
    struct Worker
    {
        std::unique_ptr<WorkerProcess> process;
        ToolStamp stamp;
        int served = 0;
        bool retiring = false;
        bool answeredOnce = false;
        quint64 requestId = 0; // the lookup in flight, or 0
        Job job;
    };

    QString toolPath() const;
    QString driverPath() const;
    ToolStamp currentStamp() const;
    void noteTool();
    Worker* startWorker();
    void dispatch();
    void send(Worker& w, Job job);
    void workerReplied(WorkerProcess* process, quint64 id, const RunOutput& output);
    void workerLost(WorkerProcess* process, quint64 id);
    void workerEnded(WorkerProcess* process);
    Worker* find(const WorkerProcess* process);
    void retireIdle();
    void touchIdleTimer();

    QString m_toolFolder;
    bool m_enabled = true;
    int m_maxWorkers = 2;
    int m_requestsPerWorker = 300;
    qint64 m_memoryBound = 512LL * 1024 * 1024;
    ToolStamp m_stamp;
    int m_failedStarts = 0; // workers in a row that ended before they answered anything
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::deque<Job> m_waiting;
    quint64 m_nextTicket = 0;
    QTimer m_idleTimer;
};

} // namespace vantelo
