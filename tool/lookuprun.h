#pragma once
// One lookup of the downloader tool, answered by the lookup worker where one can take it and by a
// run of the tool of its own otherwise: when the worker is off, cannot start, or ends before it
// answers, the same request runs on its own, exactly as without a worker. The caller reads the
// same output either way.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

#include "platform/process.h"

namespace vantelo {

class LookupWorker;

class LookupRun : public QObject
{
    Q_OBJECT
public:
    // worker may be null: every lookup then runs on its own.
    explicit LookupRun(LookupWorker* worker, QObject* parent = nullptr);
    // Ends what still runs for it (a run of its own, or its worker's group); nothing is delivered.
    ~LookupRun() override;

    // Starts the lookup and returns at once; finished() follows, never from inside start().
    // tickInterval: how often tick() may come while output arrives.
    void start(const RunRequest& request, std::chrono::milliseconds tickInterval = std::chrono::milliseconds(500));
    bool isRunning() const { return m_started && !m_finished; }
    // Standard output collected so far from byte `from` on (after finished(): of the result).
    QByteArray collectedOut(qsizetype from) const;
    // Valid in and after finished(): all output up to the request's cap.
    const RunOutput& result() const { return m_result; }
    // Whether a worker gave the answer (rather than a run of its own).
    bool answeredByWorker() const { return m_byWorker; }

signals:
    // New output came (at most once per tick interval).
    void tick();
    void finished();

private:
    void runAlone();
    void workerOutput(quint64 ticket, bool isErr, const QByteArray& bytes);
    void workerAnswered(quint64 ticket, const RunOutput& output);
    void workerUnavailable(quint64 ticket);
    void scheduleTick();

    QPointer<LookupWorker> m_worker;
    RunRequest m_request;
    std::chrono::milliseconds m_tickInterval{500};
    quint64 m_ticket = 0;
    QByteArray m_out;
    std::unique_ptr<MonitoredRun> m_alone;
    RunOutput m_result;
    bool m_started = false;
    bool m_finished = false;
    bool m_byWorker = false;
    bool m_tickPending = false;
};

} // namespace vantelo
