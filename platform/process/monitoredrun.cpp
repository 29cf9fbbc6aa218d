// MonitoredRun: a child run in the background, watched from a thread of its own, its output
// handed to the owner's thread in ticks.
#include "platform/process.h"
#include "platform/process/text.h"
#include "platform/process/watch.h"

#include <QMetaObject>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace vantelo {

using namespace detail;
using std::chrono::milliseconds;

// The state of one run, used by two threads. The monitor thread fills the pending and collected
// buffers and posts steps to the owner's thread, which turns them into texts, results and signals.
struct MonitoredRun::Private
{
    MonitoredRun* q = nullptr;
    std::thread thread;
    bool collectAll = false;
    bool started = false;   // start() was called
    bool delivered = false; // finished() was delivered
    // Stays -1 when no child is being watched; deliverFinished() tells a failed start by it.
    qint64 pid = -1;
    std::chrono::milliseconds interval{500};
    int wakeRead = -1;
    int wakeWrite = -1;

    // Owner's thread only.
    QByteArray latestOut, latestErr;
    RunOutput result;

    // Shared with the monitor thread, under the mutex.
    std::mutex mutex;
    QByteArray pendingOut, pendingErr; // arrived since the previous tick
    QByteArray allOut, allErr;         // everything up to the cap, when collecting all
    bool overflowed = false;
    bool stopRequested = false;
    bool destroying = false;
    bool childEnded = false;
    RunEnd end = RunEnd::Exited;
    int exitStatus = -1;

    // The write end is non-blocking, so a full pipe makes the write fail instead of stalling the
    // caller. That loses nothing, as the bytes already in the pipe wake the reader.
    void wake()
    {
        if (wakeWrite >= 0) {
            const char one = 1;
            (void)!::write(wakeWrite, &one, 1);
        }
    }
    void monitor(Child child, RunLimits limits);
    void deliverTick();
    void deliverFinished();
    void showChunks(bool streamsEnded);
};

MonitoredRun::MonitoredRun(QObject* parent) : QObject(parent), m_d(std::make_unique<Private>())
{
    m_d->q = this;
}

// The flag is set before the wake-up, so the monitor thread finds it when it looks. The join comes
// before the descriptors are closed and the members go, since the thread uses both until it
// returns.
MonitoredRun::~MonitoredRun()
{
    {
        std::lock_guard<std::mutex> lock(m_d->mutex);
        m_d->destroying = true;
    }
    m_d->wake();
    if (m_d->thread.joinable())
        m_d->thread.join();
    closeFd(m_d->wakeRead);
    closeFd(m_d->wakeWrite);
}

// Nothing sets started back, so an object serves one run and later calls are ignored. A tick
// interval of zero or less becomes 500 ms.
void MonitoredRun::start(const RunRequest& request, std::chrono::milliseconds tickInterval)
{
    if (m_d->started)
        return;
    m_d->started = true;
    m_d->interval = tickInterval.count() > 0 ? tickInterval : std::chrono::milliseconds(500);
    // Queued, so that finished() is never emitted from inside start(). Setting childEnded makes a
    // later stop() return at once.
    auto notStarted = [this](const QString& why) {
        m_d->result = RunOutput{};
        m_d->result.startError = why;
        {
            std::lock_guard<std::mutex> lock(m_d->mutex);
            m_d->childEnded = true;
            m_d->end = RunEnd::NotStarted;
        }
        QMetaObject::invokeMethod(
            this, [this] { m_d->deliverFinished(); }, Qt::QueuedConnection);
    };
    int wake[2];
    if (!makePipe(wake))
        return notStarted(errorText(errno));
    m_d->wakeRead = wake[0];
    m_d->wakeWrite = wake[1];
    setNonBlocking(m_d->wakeRead);
    setNonBlocking(m_d->wakeWrite);

    Result<Child> child = startChild(request);
    if (!child)
        return notStarted(child.error());
    m_d->pid = child->pid;
    try {
        // The child and the limits are copied, as the originals end with start() or belong to the
        // caller. The bare pointer to the private part holds because the destructor joins the
        // thread.
        m_d->thread = std::thread([d = m_d.get(), c = *child, limits = request.limits] { d->monitor(c, limits); });
    } catch (const std::system_error& e) {
        // No thread to watch it: end the child rather than leave it unwatched.
        Child c = *child;
        ::kill(-c.pid, SIGKILL);
        reapIfEnded(c, true);
        closeFd(c.out);
        closeFd(c.err);
        closeFd(c.endFd);
        // Back to -1, so that deliverFinished() leaves the startError set below in place.
        m_d->pid = -1;
        notStarted(QString::fromLocal8Bit(e.what()));
    }
}

// Only asks: the monitor thread ends the group when it sees the flag, and finished() follows
// later. Calls before the start, after the child's end or after an earlier stop do nothing.
void MonitoredRun::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_d->mutex);
        if (!m_d->started || m_d->childEnded || m_d->stopRequested)
            return;
        m_d->stopRequested = true;
    }
    m_d->wake();
}

// Stays true after the child has ended until finished() is delivered on the owner's thread.
bool MonitoredRun::isRunning() const
{
    return m_d->started && !m_d->delivered;
}

qint64 MonitoredRun::pid() const
{
    return m_d->pid;
}

const RunOutput& MonitoredRun::result() const
{
    return m_d->result;
}

void MonitoredRun::setCollectAll(bool collectAll)
{
    // Fixed once the run has started, so the monitor thread can rely on one value throughout.
    if (!m_d->started)
        m_d->collectAll = collectAll;
}

// The offset counts from the start of the collected output: a caller that already has 100 bytes
// passes 100 and gets what came after them. Delivery moves the bytes from allOut into the result,
// hence the two sources.
QByteArray MonitoredRun::collectedOut(qsizetype from) const
{
    std::lock_guard<std::mutex> lock(m_d->mutex);
    if (m_d->delivered)
        return m_d->result.out.mid(from);
    return m_d->allOut.mid(from);
}

void MonitoredRun::Private::monitor(Child child, RunLimits limits)
{
    Watch watch(child, limits);
    const qsizetype cap = std::max<qsizetype>(0, limits.outputCap);
    bool capHit = false;
    // Takes the mutex itself, so pump() must be called without it. The cap counts both streams
    // together: 600 bytes of output and 300 of errors use 900 of it. After an overflow the
    // collecting stops, but the chunks for the ticks go on.
    const Watch::Sink sink = [&](bool isErr, const char* p, qsizetype n) {
        std::lock_guard<std::mutex> lock(mutex);
        appendCapped(isErr ? pendingErr : pendingOut, p, n);
        if (collectAll && !overflowed) {
            if (!appendUnderCap(isErr ? allErr : allOut, allOut.size() + allErr.size(), cap, p, n))
                overflowed = capHit = true;
        }
    };
    auto post = [this](auto step) { QMetaObject::invokeMethod(q, step, Qt::QueuedConnection); };

    // The first check whether the child runs comes before the first tick.
    bool ended = watch.pump(Clock::now(), wakeRead, sink);
    Clock::time_point nextTick = Clock::now();
    bool stopSeen = false;
    bool destroySeen = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The seen flags pass each request on to the watch once. Destruction may follow a stop
            // that is still in its delay, and then asks again with no delay, as the destructor is
            // waiting in join().
            if (stopRequested && !stopSeen) {
                stopSeen = true;
                watch.endGroup(RunEnd::Stopped, kKillDelay);
            }
            if (destroying && !destroySeen) {
                destroySeen = true;
                watch.endGroup(RunEnd::Stopped, milliseconds(0));
            }
        }
        // The sink just marks the overflow; the group is ended here, once pump() has returned.
        if (capHit) {
            capHit = false;
            watch.endGroup(RunEnd::Overflowed, kKillDelay);
        }
        watch.checkLimits();
        if (ended)
            break;
        const Clock::time_point now = Clock::now();
        if (now >= nextTick) {
            if (!destroySeen)
                post([this] { deliverTick(); });
            // Keeps to the rhythm unless a whole interval was missed. At 500 ms, a tick due at
            // 1000 and handled at 1020 is followed by 1500; handled at 1700, it is followed by
            // 2200, so missed ticks do not pile up.
            nextTick += interval;
            if (nextTick <= now)
                nextTick = now + interval;
        }
        ended = watch.pump(std::min(nextTick, watch.nextCheck()), wakeRead, sink);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        childEnded = true;
        // Without a recorded reason the run counts as Exited, even when a signal ended the child;
        // the status then shows the signal.
        end = watch.reason().value_or(RunEnd::Exited);
        exitStatus = watch.child().status;
        if (!destroying)
            post([this] { deliverFinished(); });
    }
    // The lock above must be released by now, as the callback takes the same non-recursive mutex.
    // finished() may reach the owner while this still runs.
    watch.finishGroup(wakeRead, [this] {
        std::lock_guard<std::mutex> lock(mutex);
        return destroying;
    });
}

// Takes the latest chunks and sets the texts the ticks read; TextAll keeps the last text
// that was not empty.
void MonitoredRun::Private::showChunks(bool streamsEnded)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        takeReady(pendingOut, latestOut, streamsEnded);
        takeReady(pendingErr, latestErr, streamsEnded);
    }
    q->outText = decodeUtf8Lenient(latestOut);
    q->outTexterr = decodeUtf8Lenient(latestErr);
    const QString joined = q->outText + q->outTexterr;
    if (!joined.isEmpty())
        q->TextAll = joined;
}

// A stream with nothing new keeps its latest chunk, so a quiet child still gives ticks that repeat
// the last text.
void MonitoredRun::Private::deliverTick()
{
    if (delivered)
        return;
    showChunks(false);
    if (!q->TextAll.isEmpty())
        emit q->tick();
}

void MonitoredRun::Private::deliverFinished()
{
    if (delivered)
        return;
    // Set before the signal, so that isRunning() is already false in the slots of finished().
    delivered = true;
    if (pid >= 0) {
        // Takes what is left, even an unfinished character, as no more bytes will come. It locks
        // the mutex itself and so must run before the lock below.
        showChunks(true);
        std::lock_guard<std::mutex> lock(mutex);
        result.end = end;
        result.exitStatus = exitStatus;
        result.out = collectAll ? allOut : latestOut;
        result.err = collectAll ? allErr : latestErr;
        allOut.clear();
        allErr.clear();
    }
    emit q->finished();
}

} // namespace vantelo
