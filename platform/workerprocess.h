// A long-lived child process that answers requests: each request is one line of JSON written to
// its standard input, each answer comes back on its standard output as frames, a header line
// "<id> <kind> <length>" and then <length> bytes. The kinds: "ready" (once, before any answer),
// "out" and "err" (what the request wrote, as it writes it) and "end" (its exit status in decimal;
// nothing of that request follows).
//
// Every request has its own limits, counted from the moment it is sent: a deadline, a silence limit
// and a cap on its output. A request that passes one ends the whole worker: its process group is
// killed, that request is answered with the limit it passed, as a run of its own would be, and
// every other request in flight is lost (its caller may ask elsewhere). So are they all when the
// worker ends by itself or cannot be understood.
//
// Lives on the thread that creates it, which needs an event loop; nothing blocks that thread:
// the pipes are read and written as they are ready.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

#include <memory>

#include "platform/process.h"
#include "platform/result.h"

namespace vantelo {

class WorkerProcess : public QObject
{
    Q_OBJECT
public:
    explicit WorkerProcess(QObject* parent = nullptr);
    // Kills the worker's group if it still runs; no signal follows.
    ~WorkerProcess() override;

    // Starts the worker (request.limits are not used: the limits go per request). The worker ends
    // with the program. One start per object.
    Status start(const RunRequest& request);
    bool isRunning() const;       // started and not yet ended
    bool isReady() const;         // its "ready" frame came
    QByteArray readyInfo() const; // what that frame said
    qint64 pid() const;           // -1 before the start
    int pendingCount() const;     // requests sent and not yet answered

    // Sends a request: the body with "id" set to a new number, as one line. Returns that id, or 0
    // when the worker is not running.
    quint64 send(QJsonObject body, const RunLimits& limits);
    // Ends the worker's group now; the requests in flight are lost.
    void stop();
    // Memory the worker holds now (resident set, Linux); -1 where it cannot be known.
    qint64 residentBytes() const;

signals:
    void ready(const QByteArray& info);
    // What a request wrote, as it came.
    void output(quint64 id, bool isErr, const QByteArray& bytes);
    // A request's end: Exited with its exit status, or the limit it passed (its group was killed).
    // out and err hold what it wrote up to its cap.
    void replied(quint64 id, const vantelo::RunOutput& output);
    // The worker ended before it answered this request.
    void lost(quint64 id);
    // The worker has ended (after the replies and losses that its end brought).
    void ended();

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};

} // namespace vantelo
