// WorkerProcess: a long-lived child with a pipe for its standard input, answering framed replies.
#include "platform/workerprocess.h"
#include "platform/process/child.h"
#include "platform/process/watch.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include <pthread.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWorker, "vantelo.worker")

namespace vantelo {

using namespace detail;
using std::chrono::milliseconds;

namespace {

// A header line longer than this is no header: the worker is not one that speaks frames.
constexpr qsizetype kMaxHeader = 128;
// What is logged of one line the worker writes on its standard error.
constexpr qsizetype kMaxLogLine = 2048;
// How often a worker that was killed is looked for until it can be reaped.
constexpr milliseconds kReapInterval(20);

// Writes without letting a reader that is gone end the program: SIGPIPE is blocked on this
// thread for the call, and one it raised is taken back. Returns what write returned (errno set).
ssize_t writeNoSignal(int fd, const char* data, size_t n)
{
    // Blocking turns a SIGPIPE from the write below into a pending signal, which can then be
    // looked for and removed. The old mask is kept so that it can be put back exactly as it was.
    sigset_t pipeSet, old, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    sigemptyset(&pending);
    ::sigpending(&pending);
    // A SIGPIPE that was pending before the write belongs to somebody else and must survive this
    // call, so it is noted here and the clean-up below is skipped for it.
    const bool wasPending = sigismember(&pending, SIGPIPE);
    ssize_t written;
    do
        written = ::write(fd, data, n);
    while (written < 0 && errno == EINTR);
    // The signal calls that follow may change errno, while the caller tells a full pipe from a
    // closed one by it. It is saved here and restored last.
    const int err = errno;
    if (written < 0 && err == EPIPE && !wasPending) {
        sigemptyset(&pending);
        ::sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) {
            // SIGPIPE is known to be pending, so sigwait takes it at once. Left pending, it would
            // be delivered as soon as the old mask is restored.
            int sig = 0;
            ::sigwait(&pipeSet, &sig);
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return written;
}

} // namespace

// The state moves one way: `started` is set by a successful start() and not cleared, `running` is
// cleared by end(), and `child.reaped` may follow later. Signals are emitted from deep inside
// these methods and a slot may delete the WorkerProcess, and this object with it, so code that
// goes on after an emit first checks a QPointer.
struct WorkerProcess::Private
{
    // One request from send() until its "end" frame, or until the worker ends. The deadline counts
    // from `sent`, the silence limit from `lastOutput`.
    struct Pending
    {
        RunLimits limits;
        Clock::time_point sent;
        Clock::time_point lastOutput;
        RunOutput output;
    };

    WorkerProcess* q = nullptr;
    Child child;
    bool started = false;
    bool running = false;
    bool ready = false;
    QByteArray readyInfo;
    // Incremented before use, so the first id is 1. That leaves 0 free to mean "not sent" in
    // send() and "no request is to blame" in end().
    quint64 nextId = 0;
    std::map<quint64, Pending> pending;
    QByteArray inbox;        // what came on standard output and is no whole frame yet
    QByteArray outbox;       // what waits to be written to standard input
    QByteArray errLine;      // the worker's standard error, up to the line's end
    bool errLineCut = false; // the line was longer than is logged
    QSocketNotifier* outNotifier = nullptr;
    QSocketNotifier* errNotifier = nullptr;
    QSocketNotifier* inNotifier = nullptr;
    QTimer limitTimer;
    QTimer reapTimer;

    void readOut();
    void readErr();
    void writeIn();
    // False when the worker has ended or the object is gone; the caller must then return without
    // touching any member.
    bool takeFrames();
    void takeFrame(quint64 id, const QByteArray& kind, const QByteArray& payload);
    void checkLimits();
    void armLimitTimer();
    // Ends the worker: kills its group, answers `breached` with `why` (when set), loses the rest.
    void end(quint64 breached, RunEnd why);
    void closeNotifiers();
    void reap();
};

WorkerProcess::WorkerProcess(QObject* parent) : QObject(parent), m_d(std::make_unique<Private>())
{
    m_d->q = this;
    m_d->limitTimer.setSingleShot(true);
    connect(&m_d->limitTimer, &QTimer::timeout, this, [this] { m_d->checkLimits(); });
    m_d->reapTimer.setInterval(kReapInterval);
    connect(&m_d->reapTimer, &QTimer::timeout, this, [this] { m_d->reap(); });
}

// Ends a worker that is still there without emitting lost() or ended(). The blocking reap follows
// a SIGKILL, so it does not depend on the worker's cooperation and leaves no zombie.
WorkerProcess::~WorkerProcess()
{
    m_d->closeNotifiers();
    if (m_d->started && !m_d->child.reaped) {
        ::kill(-m_d->child.pid, SIGKILL);
        reapIfEnded(m_d->child, true);
    }
    closeFd(m_d->child.out);
    closeFd(m_d->child.err);
    closeFd(m_d->child.in);
    closeFd(m_d->child.endFd);
}

// A failed startChild leaves `started` false, so start() may be tried again. After a success it is
// refused for good, even once the worker has ended.
Status WorkerProcess::start(const RunRequest& request)
{
    if (m_d->started)
        return fail(QStringLiteral("The worker was started before."));
    RunRequest withEnd = request;
    withEnd.endWithProgram = true;
    Result<Child> child = startChild(withEnd, true);
    if (!child)
        return fail(child.error());
    m_d->started = m_d->running = true;
    m_d->child = *child;
    closeFd(m_d->child.endFd); // its end shows as the end of its standard output
    m_d->outNotifier = new QSocketNotifier(m_d->child.out, QSocketNotifier::Read, this);
    connect(m_d->outNotifier, &QSocketNotifier::activated, this, [this] { m_d->readOut(); });
    m_d->errNotifier = new QSocketNotifier(m_d->child.err, QSocketNotifier::Read, this);
    connect(m_d->errNotifier, &QSocketNotifier::activated, this, [this] { m_d->readErr(); });
    m_d->inNotifier = new QSocketNotifier(m_d->child.in, QSocketNotifier::Write, this);
    // A pipe with room is writable nearly all the time and would wake the event loop without
    // pause. The notifier is switched on by writeIn() just while bytes are left over.
    m_d->inNotifier->setEnabled(false);
    connect(m_d->inNotifier, &QSocketNotifier::activated, this, [this] { m_d->writeIn(); });
    return success();
}

bool WorkerProcess::isRunning() const
{
    return m_d->running;
}

bool WorkerProcess::isReady() const
{
    return m_d->ready;
}

QByteArray WorkerProcess::readyInfo() const
{
    return m_d->readyInfo;
}

qint64 WorkerProcess::pid() const
{
    return m_d->started ? m_d->child.pid : -1;
}

int WorkerProcess::pendingCount() const
{
    return int(m_d->pending.size());
}

// Queues the request as one line of compact JSON, in which line breaks inside strings are escaped,
// so the '\n' marks its end. An "id" already in the body is replaced. Returns 0 when no worker is
// running.
quint64 WorkerProcess::send(QJsonObject body, const RunLimits& limits)
{
    if (!m_d->running)
        return 0;
    const quint64 id = ++m_d->nextId;
    body.insert(QStringLiteral("id"), qint64(id));
    m_d->outbox += QJsonDocument(body).toJson(QJsonDocument::Compact) + '\n';
    Private::Pending& p = m_d->pending[id];
    p.limits = limits;
    // The clock starts here and not when the worker takes up the request, so time spent waiting in
    // the outbox or behind other requests counts against both limits.
    p.sent = p.lastOutput = Clock::now();
    m_d->writeIn();
    // writeIn() ends the worker when the pipe is broken; `pending` is then empty and there is no
    // limit left to time.
    if (m_d->running)
        m_d->armLimitTimer();
    return id;
}

void WorkerProcess::stop()
{
    if (m_d->running)
        m_d->end(0, RunEnd::Stopped);
}

qint64 WorkerProcess::residentBytes() const
{
#if defined(__linux__)
    if (!m_d->running)
        return -1;
    QFile statm(QStringLiteral("/proc/%1/statm").arg(m_d->child.pid));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    // The second field of statm is the resident size in pages: with 4096-byte pages, 5000 pages
    // give 20480000 bytes.
    const qint64 pages = fields.size() > 1 ? fields[1].trimmed().toLongLong(&ok) : 0;
    return ok ? pages * ::sysconf(_SC_PAGESIZE) : -1;
#else
    return -1;
#endif
}

// Writes until the outbox is empty or the pipe is full. A partial write removes just the bytes
// taken, and the rest goes out when inNotifier reports room again.
void WorkerProcess::Private::writeIn()
{
    while (running && !outbox.isEmpty()) {
        const ssize_t n = writeNoSignal(child.in, outbox.constData(), size_t(outbox.size()));
        if (n > 0) {
            outbox.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The worker no longer reads: what it has not answered is lost.
        end(0, RunEnd::Exited);
        // end() emits signals whose slots may delete this object, so nothing may be touched after
        // it.
        return;
    }
    if (inNotifier)
        inNotifier->setEnabled(running && !outbox.isEmpty());
}

// Takes at most 16 reads of 64 KiB, 1 MiB in all, per activation so that a busy worker cannot hold
// up the event loop. The notifier fires again for what is left in the pipe.
void WorkerProcess::Private::readOut()
{
    QPointer<WorkerProcess> alive(q);
    char buf[65536];
    for (int reads = 0; reads < 16 && running; ++reads) {
        const ssize_t n = ::read(child.out, buf, sizeof buf);
        if (n > 0) {
            inbox.append(buf, n);
            if (!takeFrames() || !alive)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        end(0, RunEnd::Exited); // the worker has ended
        return;
    }
}

void WorkerProcess::Private::readErr()
{
    char buf[16384];
    const ssize_t n = ::read(child.err, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        // The end of standard error does not end the worker; that is judged by standard output. A
        // descriptor at its end stays readable, so the notifier would otherwise fire endlessly.
        errNotifier->setEnabled(false);
        return;
    }
    if (n < 0)
        return;
    // The worker's own messages, and whatever the programs the tool starts write, go to the log
    // line by line; of a very long line only its beginning.
    const char* p = buf;
    const char* const end = buf + n;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = nl ? nl : end;
        // errLine never grows past kMaxLogLine. Of a line of 5000 bytes the first 2048 are logged
        // with an ellipsis and the other 2952 are skipped; errLineCut carries that over to later
        // reads until the line break comes.
        if (!errLineCut)
            errLine.append(p, std::min<qsizetype>(stop - p, kMaxLogLine - errLine.size()));
        if (errLine.size() >= kMaxLogLine && !errLineCut) {
            qCInfo(lcWorker).noquote() << child.pid << decodeUtf8Lenient(errLine) + QStringLiteral(" …");
            errLineCut = true;
        }
        if (nl) {
            if (!errLineCut)
                qCInfo(lcWorker).noquote() << child.pid << decodeUtf8Lenient(errLine);
            errLine.clear();
            errLineCut = false;
        }
        p = stop + (nl ? 1 : 0);
    }
}

// A frame is a header line "id kind length" followed by exactly that many payload bytes, which may
// themselves contain line breaks. For "7 out 5\nhello" the break is at 7, so the frame is complete
// at 7 + 1 + 5 = 13 bytes. A malformed header ends the worker, because the start of the next frame
// can no longer be found.
bool WorkerProcess::Private::takeFrames()
{
    QPointer<WorkerProcess> alive(q);
    for (;;) {
        const qsizetype nl = inbox.indexOf('\n');
        if (nl < 0) {
            if (inbox.size() > kMaxHeader) {
                end(0, RunEnd::Exited);
                return false;
            }
            return true;
        }
        const QList<QByteArray> header = inbox.left(nl).split(' ');
        bool idOk = false, lenOk = false;
        const quint64 id = header.value(0).toULongLong(&idOk);
        const qsizetype length = header.size() == 3 ? header[2].toLongLong(&lenOk) : -1;
        if (header.size() != 3 || !idOk || !lenOk || length < 0) {
            end(0, RunEnd::Exited);
            return false;
        }
        // The header stays in the inbox and is parsed again when more bytes have come.
        if (inbox.size() < nl + 1 + length)
            return true;
        const QByteArray payload = inbox.mid(nl + 1, length);
        // Removed before the frame is handled, so that the inbox already begins with the next
        // frame when slots run.
        inbox.remove(0, nl + 1 + length);
        takeFrame(id, header[1], payload);
        if (!alive || !running)
            return false;
    }
}

void WorkerProcess::Private::takeFrame(quint64 id, const QByteArray& kind, const QByteArray& payload)
{
    // This frame belongs to no request, so its id is not looked at.
    if (kind == "ready") {
        ready = true;
        readyInfo = payload;
        emit q->ready(payload);
        return;
    }
    const auto it = pending.find(id);
    if (it == pending.end())
        return; // an answer nobody waits for any more
    Pending& p = it->second;
    if (kind == "end") {
        bool ok = false;
        const int status = payload.trimmed().toInt(&ok);
        // The output is moved out, the entry erased and the timer set before the signal. A slot of
        // replied() thus sees the request as finished, may send another one, and may even delete
        // the worker.
        RunOutput done = std::move(p.output);
        done.end = RunEnd::Exited;
        // The payload of an "end" frame is the exit status as decimal text; anything else is
        // reported as -1.
        done.exitStatus = ok ? status : -1;
        pending.erase(it);
        armLimitTimer();
        emit q->replied(id, done);
        return;
    }
    const bool isErr = kind == "err";
    if (!isErr && kind != "out")
        return;
    // The limit timer is not set anew for each piece of output. With a silence limit of 10 s and
    // output at 4 s it still fires at 10 s, where checkLimits() finds 6 s of silence and arms it
    // for 14 s.
    p.lastOutput = Clock::now();
    const qsizetype cap = std::max<qsizetype>(0, p.limits.outputCap);
    // Both streams share one cap. With a cap of 100, 60 bytes of output and 30 of errors held, a
    // payload of 20 keeps 10 bytes and returns false. A cap of 0 or less lets no byte in.
    const bool underCap = appendUnderCap(isErr ? p.output.err : p.output.out, p.output.out.size() + p.output.err.size(),
                                         cap, payload.constData(), payload.size());
    QPointer<WorkerProcess> alive(q);
    // The signal carries the whole payload, including bytes the cap dropped. A slot may stop the
    // worker, which empties `pending`, so `p` and `it` must not be used after this.
    emit q->output(id, isErr, payload);
    if (alive && running && !underCap)
        end(id, RunEnd::Overflowed);
}

// Sets the timer for the earliest limit of all pending requests; a deadline or silence of zero or
// less means no such limit.
void WorkerProcess::Private::armLimitTimer()
{
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, p] : pending) {
        if (p.limits.deadline.count() > 0)
            next = std::min(next, p.sent + p.limits.deadline);
        if (p.limits.silence.count() > 0)
            next = std::min(next, p.lastOutput + p.limits.silence);
    }
    if (next == Clock::time_point::max()) {
        limitTimer.stop();
        return;
    }
    // The cast drops fractions: 12.7 ms left becomes 12, and the added millisecond makes it 13, so
    // the timer is not set short of the limit. Waits are cut to a minute; checkLimits() then
    // simply arms the timer again.
    const auto wait = std::chrono::duration_cast<milliseconds>(next - Clock::now()) + milliseconds(1);
    limitTimer.start(int(std::clamp(wait, milliseconds(0), milliseconds(60000)).count()));
}

void WorkerProcess::Private::checkLimits()
{
    const Clock::time_point now = Clock::now();
    for (const auto& [id, p] : pending) {
        // The loop must be left as soon as end() is called, because it empties `pending` and may
        // delete this object. So one request is answered with its reason, and the others are lost
        // even if they are over a limit too.
        if (p.limits.deadline.count() > 0 && now - p.sent >= p.limits.deadline)
            return end(id, RunEnd::DeadlinePassed);
        if (p.limits.silence.count() > 0 && now - p.lastOutput >= p.limits.silence)
            return end(id, RunEnd::Silent);
    }
    armLimitTimer();
}

void WorkerProcess::Private::closeNotifiers()
{
    // end() may run inside the activated() signal of one of these notifiers, so they are deleted
    // later, from the event loop, and merely disabled now.
    for (QSocketNotifier** n : {&outNotifier, &errNotifier, &inNotifier}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
}

void WorkerProcess::Private::end(quint64 breached, RunEnd why)
{
    if (!running)
        return;
    // Cleared first: a slot that calls stop() or send() from here on finds no running worker, and
    // end() does its work once.
    running = false;
    limitTimer.stop();
    // The notifiers go before the descriptors are closed, so that none watches a number that may
    // be given to another file.
    closeNotifiers();
    if (!child.reaped)
        ::kill(-child.pid, SIGKILL);
    closeFd(child.in);
    closeFd(child.out);
    closeFd(child.err);
    outbox.clear();
    inbox.clear();
    std::map<quint64, Pending> left;
    // Slots called below see no pending requests, and the loop walks a local map that outlives
    // this object should a slot delete it.
    left.swap(pending);
    // A killed child may take a moment to become reapable. Instead of blocking, the timer looks
    // again every 20 ms, and this is arranged before any slot can delete the object.
    reap();
    if (!child.reaped)
        reapTimer.start();
    QPointer<WorkerProcess> alive(q);
    for (auto& [id, p] : left) {
        // The request to blame is answered with the output collected so far and the reason. When
        // `breached` is 0 no id matches, so all are lost and `why` goes unused.
        if (id == breached) {
            RunOutput out = std::move(p.output);
            out.end = why;
            emit q->replied(id, out);
        } else {
            emit q->lost(id);
        }
        if (!alive)
            return;
    }
    emit q->ended();
}

void WorkerProcess::Private::reap()
{
    if (reapIfEnded(child))
        reapTimer.stop();
}

} // namespace vantelo
