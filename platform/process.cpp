#include "platform/process.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A pending chunk keeps at most the newest 64 KiB of a stream.
constexpr qsizetype kPendingCap = 64 * 1024;
constexpr std::chrono::seconds kKillDelay(2);

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct Child
{
    pid_t pid = -1;
    int out = -1;   // read end of the standard-output pipe
    int err = -1;   // read end of the standard-error pipe
    int pidfd = -1; // readable once the child has ended; -1 when the kernel has none
};

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// Prepares and starts the child: arguments as UTF-8, two pipes, the working folder for
// the child and for the application, the tool exactly as given, no shell.
bool spawnChild(const QString& tool, const QString& folder, const QStringList& arguments, bool ownProcessGroup,
                Child& child)
{
    QByteArrayList args;
    args.reserve(arguments.size() + 1);
    const QByteArray program = QFile::encodeName(tool);
    args.append(program);
    for (const QString& a : arguments)
        args.append(a.toUtf8());
    std::vector<char*> argv;
    argv.reserve(size_t(args.size()) + 1);
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray dir = QFile::encodeName(folder);
    if (!folder.isEmpty()) {
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
        // The application follows the child into the folder and stays there.
        (void)::chdir(dir.constData());
    }
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    if (ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return false;
    }
    ::fcntl(outPipe[0], F_SETFL, ::fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(errPipe[0], F_SETFL, ::fcntl(errPipe[0], F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.out = outPipe[0];
    child.err = errPipe[0];
    child.pidfd = openPidfd(pid);
    return true;
}

// Whether the child has ended, without reaping it.
bool hasEnded(pid_t pid)
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD; // already reaped by someone else
    return info.si_pid != 0;
}

void reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Reads what the descriptor has now. Returns false at the end of the stream (the
// descriptor is then closed), true while it may deliver more.
template <typename Sink>
bool readAvailable(int& fd, Sink&& sink)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            sink(buf, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        closeFd(fd);
        return false;
    }
}

struct Collected
{
    bool started = false;
    QByteArray out;
    QByteArray err;
};

// Runs the child to its end, reading both pipes all along so that it never blocks on a
// full pipe. Output still in the pipes when the child ends is read; a descendant that
// keeps the pipes open does not hold the caller.
Collected collect(const QString& tool, const QString& folder, const QStringList& arguments)
{
    Collected result;
    Child c;
    if (!spawnChild(tool, folder, arguments, false, c))
        return result;
    result.started = true;
    auto toOut = [&](const char* p, qsizetype n) { result.out.append(p, n); };
    auto toErr = [&](const char* p, qsizetype n) { result.err.append(p, n); };
    bool ended = false;
    while (!ended) {
        pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, pidIdx = -1;
        if (c.out >= 0) {
            outIdx = n;
            fds[n++] = {c.out, POLLIN, 0};
        }
        if (c.err >= 0) {
            errIdx = n;
            fds[n++] = {c.err, POLLIN, 0};
        }
        if (c.pidfd >= 0) {
            pidIdx = n;
            fds[n++] = {c.pidfd, POLLIN, 0};
        }
        if (c.out < 0 && c.err < 0) { // both streams closed: only the end remains
            reap(c.pid);
            closeFd(c.pidfd);
            return result;
        }
        const int rc = ::poll(fds, nfds_t(n), c.pidfd >= 0 ? -1 : 20);
        if (rc < 0 && errno != EINTR)
            break;
        if (outIdx >= 0 && fds[outIdx].revents)
            readAvailable(c.out, toOut);
        if (errIdx >= 0 && fds[errIdx].revents)
            readAvailable(c.err, toErr);
        ended = pidIdx >= 0 ? fds[pidIdx].revents != 0 : hasEnded(c.pid);
        if (rc < 0 && c.pidfd >= 0)
            ended = hasEnded(c.pid);
    }
    // The child has ended: everything it wrote is in the pipes now.
    if (c.out >= 0)
        readAvailable(c.out, toOut);
    if (c.err >= 0)
        readAvailable(c.err, toErr);
    closeFd(c.out);
    closeFd(c.err);
    closeFd(c.pidfd);
    reap(c.pid);
    return result;
}

// Keeps the newest kPendingCap bytes, starting after a line break where there is one so
// that no character is cut; otherwise at the start of a UTF-8 character.
void appendCapped(QByteArray& buf, const char* p, qsizetype n)
{
    if (n >= kPendingCap) {
        buf.clear();
        p += n - kPendingCap;
        n = kPendingCap;
    }
    buf.append(p, n);
    if (buf.size() <= kPendingCap)
        return;
    const qsizetype start = buf.size() - kPendingCap;
    qsizetype cut = -1;
    for (qsizetype i = start; i + 1 < buf.size(); ++i) {
        if (buf.at(i) == '\n' || buf.at(i) == '\r') {
            cut = i + 1;
            break;
        }
    }
    if (cut < 0) {
        cut = start;
        while (cut < buf.size() && (static_cast<unsigned char>(buf.at(cut)) & 0xC0) == 0x80)
            ++cut;
    }
    buf.remove(0, cut);
}

// Length of the leading part that does not end inside a UTF-8 character.
qsizetype completeUtf8Length(const QByteArray& b)
{
    const qsizetype n = b.size();
    qsizetype i = n - 1;
    while (i >= 0 && i > n - 4 && (static_cast<unsigned char>(b.at(i)) & 0xC0) == 0x80)
        --i;
    if (i < 0)
        return n;
    const unsigned char lead = static_cast<unsigned char>(b.at(i));
    if ((lead & 0xC0) != 0xC0)
        return n;
    const qsizetype need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return n - i < need ? i : n;
}

} // namespace

QString decodeUtf8Strict(const QByteArray& bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = dec(bytes);
    if (dec.hasError())
        return QString();
    return text;
}

QStringList splitOutputLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList runOSX(const QString& tool, const QString& folder, const QStringList& arguments)
{
    const Collected c = collect(tool, folder, arguments);
    QStringList lines = splitOutputLines(decodeUtf8Strict(c.out) + decodeUtf8Strict(c.err));
    if (lines.isEmpty())
        lines.append(QStringLiteral("ok"));
    return lines;
}

QStringList runSynchronous(const QString& tool, const QString& folder, const QStringList& arguments)
{
    const Collected c = collect(tool, folder, arguments);
    const QString text = decodeUtf8Strict(c.out) + decodeUtf8Strict(c.err);
    if (text.isEmpty())
        return {};
    return {text};
}

// ---------------------------------------------------------------------------------------

struct TMonitoredRun::Private
{
    Child child;
    int wakeFd = -1;     // Stop() wakes the monitor thread through it
    bool reaped = false; // guarded by mutex_
    bool stopRequested = false;
    Clock::time_point killAt;
};

TMonitoredRun::TMonitoredRun() : d(std::make_unique<Private>()) {}

TMonitoredRun::~TMonitoredRun()
{
    closeFd(d->child.out);
    closeFd(d->child.err);
    closeFd(d->child.pidfd);
    closeFd(d->wakeFd);
    if (relay_)
        relay_->deleteLater();
}

std::shared_ptr<TMonitoredRun> TMonitoredRun::Start(const QString& tool, const QString& folder,
                                                    const QStringList& arguments, QObject* context, Step onTick,
                                                    Step onComplete, std::chrono::milliseconds tickInterval)
{
    std::shared_ptr<TMonitoredRun> run(new TMonitoredRun());
    run->context_ = context;
    run->relay_ = new QObject();
    if (context && context->thread() != run->relay_->thread())
        run->relay_->moveToThread(context->thread());
    run->onTick_ = std::move(onTick);
    run->onComplete_ = std::move(onComplete);
    run->interval_ = tickInterval.count() > 0 ? tickInterval : std::chrono::milliseconds(500);

    if (!spawnChild(tool, folder, arguments, true, run->d->child)) {
        run->postCompletion();
        return run;
    }
    run->started_ = true;
    run->pid_ = run->d->child.pid;
    run->d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    try {
        std::thread([run] { run->monitor(); }).detach();
    } catch (const std::system_error&) {
        // No thread for the monitor: end the child rather than leave it unwatched.
        ::kill(-run->d->child.pid, SIGKILL);
        reap(run->d->child.pid);
        {
            std::lock_guard<std::mutex> lock(run->mutex_);
            run->d->reaped = true;
        }
        run->postCompletion();
    }
    return run;
}

void TMonitoredRun::postTick()
{
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        relay_, [self] { self->runTick(); }, Qt::QueuedConnection);
}

void TMonitoredRun::postCompletion()
{
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        relay_,
        [self] {
            self->finished_ = true;
            Step done = std::move(self->onComplete_);
            self->onComplete_ = nullptr;
            self->onTick_ = nullptr;
            if (self->context_ && done)
                done(*self);
        },
        Qt::QueuedConnection);
}

void TMonitoredRun::runTick()
{
    if (!context_ || finished_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pendingOut_.isEmpty()) {
            const qsizetype len = completeUtf8Length(pendingOut_);
            if (len > 0) {
                latestOut_ = pendingOut_.left(len);
                pendingOut_.remove(0, len);
            }
        }
        if (!pendingErr_.isEmpty()) {
            const qsizetype len = completeUtf8Length(pendingErr_);
            if (len > 0) {
                latestErr_ = pendingErr_.left(len);
                pendingErr_.remove(0, len);
            }
        }
    }
    outText = decodeUtf8Strict(latestOut_);
    outTexterr = decodeUtf8Strict(latestErr_);
    const QString joined = outText + outTexterr;
    if (!joined.isEmpty())
        TextAll = joined;
    if (!TextAll.isEmpty() && onTick_)
        onTick_(*this);
}

void TMonitoredRun::Stop()
{
    if (!started_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (d->stopRequested || d->reaped)
        return;
    d->stopRequested = true;
    d->killAt = Clock::now() + kKillDelay;
    // The child is not reaped yet, so its process group id is still its own.
    ::kill(-pid_t(pid_), SIGTERM);
    if (d->wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(d->wakeFd, &one, sizeof one);
    }
}

void TMonitoredRun::monitor()
{
    Child& c = d->child;
    auto toOut = [this](const char* p, qsizetype n) {
        std::lock_guard<std::mutex> lock(mutex_);
        appendCapped(pendingOut_, p, n);
    };
    auto toErr = [this](const char* p, qsizetype n) {
        std::lock_guard<std::mutex> lock(mutex_);
        appendCapped(pendingErr_, p, n);
    };
    auto ended = [&c] {
        if (c.pidfd >= 0) {
            pollfd p{c.pidfd, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0;
        }
        return hasEnded(c.pid);
    };

    // The first check whether the child runs comes before the first tick.
    bool childEnded = ended();
    Clock::time_point nextTick = Clock::now();
    bool killSent = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        bool stopRequested;
        Clock::time_point killAt;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopRequested = d->stopRequested;
            killAt = d->killAt;
        }
        if (stopRequested && !killSent && now >= killAt) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Before the reap the group id is surely the child's; after it, only while
            // some member of the group lives on.
            if (!d->reaped || ::kill(-pid_t(pid_), 0) == 0)
                ::kill(-pid_t(pid_), SIGKILL);
            killSent = true;
        }
        if (childEnded) {
            // Whatever the child wrote before it ended is in the pipes now.
            if (c.out >= 0)
                readAvailable(c.out, toOut);
            if (c.err >= 0)
                readAvailable(c.err, toErr);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                reap(c.pid);
                d->reaped = true;
            }
            closeFd(c.pidfd);
            postCompletion();
            break;
        }
        if (now >= nextTick) {
            postTick();
            nextTick += interval_;
            if (nextTick <= now)
                nextTick = now + interval_;
        }

        Clock::time_point wakeAt = nextTick;
        if (stopRequested && !killSent && killAt < wakeAt)
            wakeAt = killAt;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()).count() + 1;
        if (wait < 0)
            wait = 0;
        if (c.pidfd < 0 && wait > 20)
            wait = 20;

        pollfd fds[4];
        int n = 0;
        int outIdx = -1, errIdx = -1, pidIdx = -1, wakeIdx = -1;
        if (c.out >= 0) {
            outIdx = n;
            fds[n++] = {c.out, POLLIN, 0};
        }
        if (c.err >= 0) {
            errIdx = n;
            fds[n++] = {c.err, POLLIN, 0};
        }
        if (c.pidfd >= 0) {
            pidIdx = n;
            fds[n++] = {c.pidfd, POLLIN, 0};
        }
        if (d->wakeFd >= 0) {
            wakeIdx = n;
            fds[n++] = {d->wakeFd, POLLIN, 0};
        }
        const int rc = ::poll(fds, nfds_t(n), int(wait));
        if (rc > 0) {
            if (outIdx >= 0 && fds[outIdx].revents)
                readAvailable(c.out, toOut);
            if (errIdx >= 0 && fds[errIdx].revents)
                readAvailable(c.err, toErr);
            if (wakeIdx >= 0 && fds[wakeIdx].revents) {
                uint64_t v;
                (void)!::read(d->wakeFd, &v, sizeof v);
            }
        }
        childEnded = pidIdx >= 0 ? (rc > 0 && fds[pidIdx].revents != 0) : hasEnded(c.pid);
    }

    // After a stop, members of the group that outlived the child get their SIGKILL on time;
    // their output is read and dropped meanwhile so that they never block on a full pipe.
    bool stopRequested;
    Clock::time_point killAt;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested = d->stopRequested;
        killAt = d->killAt;
    }
    if (stopRequested && !killSent) {
        auto drop = [](const char*, qsizetype) {};
        const pid_t group = -pid_t(pid_);
        while (Clock::now() < killAt && ::kill(group, 0) == 0) {
            pollfd fds[2];
            int n = 0;
            int outIdx = -1, errIdx = -1;
            if (c.out >= 0) {
                outIdx = n;
                fds[n++] = {c.out, POLLIN, 0};
            }
            if (c.err >= 0) {
                errIdx = n;
                fds[n++] = {c.err, POLLIN, 0};
            }
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - Clock::now()).count() + 1;
            if (wait > 100)
                wait = 100; // also notice a group that has emptied itself
            if (::poll(n ? fds : nullptr, nfds_t(n), int(wait)) > 0) {
                if (outIdx >= 0 && fds[outIdx].revents)
                    readAvailable(c.out, drop);
                if (errIdx >= 0 && fds[errIdx].revents)
                    readAvailable(c.err, drop);
            }
        }
        if (::kill(group, 0) == 0)
            ::kill(group, SIGKILL);
    }
    closeFd(c.out);
    closeFd(c.err);
}
