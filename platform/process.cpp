#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Linux has calls that make the runner simpler and tighter (pidfd, pipe2, posix_spawn with
// a folder and closefrom). Elsewhere, or when the build asks for it, only POSIX calls are
// used: fork and exec with the folder and the descriptors set up in the child, and a short
// polling wait for the child's end.
#if defined(__linux__) && defined(__GLIBC__) && !defined(VANTELO_PORTABLE_POSIX)
#if __GLIBC_PREREQ(2, 34)
#define VANTELO_LINUX_CALLS 1
#endif
#endif
#ifndef VANTELO_LINUX_CALLS
#define VANTELO_LINUX_CALLS 0
#endif

#if VANTELO_LINUX_CALLS
#include <sys/syscall.h>
#endif

extern char** environ;

namespace vantelo {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A pending chunk keeps at most the newest 64 KiB of a stream.
constexpr qsizetype kPendingCap = 64 * 1024;
// Time between SIGTERM and SIGKILL when a limit ends a group.
constexpr milliseconds kKillDelay(2000);
// Without a descriptor that reports the child's end, its end is looked for this often.
constexpr milliseconds kEndPollInterval(20);

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void setCloseOnExec(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A pipe whose two ends are closed on exec.
bool makePipe(int fds[2])
{
#if VANTELO_LINUX_CALLS
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    if (::pipe(fds) != 0)
        return false;
    setCloseOnExec(fds[0]);
    setCloseOnExec(fds[1]);
    return true;
#endif
}

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

int statusFromWait(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

struct Child
{
    pid_t pid = -1; // also the id of its process group
    int out = -1;   // read end of the standard-output pipe
    int err = -1;   // read end of the standard-error pipe
    int endFd = -1; // readable once the child has ended; -1 where there is none
    bool reaped = false;
    int status = -1; // exit status or 128 + signal, once reaped
};

int openEndFd(pid_t pid)
{
#if VANTELO_LINUX_CALLS && defined(SYS_pidfd_open)
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        setCloseOnExec(int(fd));
        return int(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// Reaps the child if it has ended. True once it is reaped.
bool reapIfEnded(Child& c, bool block = false)
{
    if (c.reaped)
        return true;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(c.pid, &status, block ? 0 : WNOHANG);
        if (r == c.pid) {
            c.reaped = true;
            c.status = statusFromWait(status);
            return true;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) { // not our child any more (SIGCHLD ignored, or reaped elsewhere)
            c.reaped = true;
            return true;
        }
        return false;
    }
}

// Whether any member of the child's process group is still alive.
bool groupAlive(pid_t group)
{
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

// Everything the child needs, prepared before it is started so that the child itself does
// nothing but system calls.
struct Prepared
{
    QByteArray path;   // the file to execute
    QByteArray folder; // empty: the program's own
    QByteArrayList args;
    std::vector<char*> argv;
};

Status prepare(const RunRequest& request, Prepared& p)
{
    if (request.tool.isEmpty())
        return fail(QStringLiteral("No program was named."));
    // A relative tool is a file in the folder; there is no PATH search. The path is made
    // absolute here, as the child runs it after moving into the folder.
    QString path = request.tool;
    if (!request.folder.isEmpty() && QDir::isRelativePath(path)) {
        QString folder = request.folder;
        if (QDir::isRelativePath(folder))
            folder = QDir::currentPath() + u'/' + folder;
        path = folder + u'/' + path;
    }
    p.path = QFile::encodeName(path);
    p.folder = QFile::encodeName(request.folder);
    p.args.reserve(request.arguments.size() + 1);
    p.args.append(QFile::encodeName(request.tool));
    for (const QString& a : request.arguments)
        p.args.append(a.toUtf8());
    p.argv.reserve(size_t(p.args.size()) + 1);
    for (QByteArray& a : p.args)
        p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    return success();
}

// ---------------------------------------------------------------------------------------
// Starting with fork and exec: the child sets itself up with async-signal-safe calls only.

enum class Grouping { OwnGroup, OwnSession };

struct ForkSetup
{
    const Prepared* prepared = nullptr;
    Grouping grouping = Grouping::OwnGroup;
    int out = -1; // becomes standard output; -1: /dev/null
    int err = -1; // becomes standard error; -1: /dev/null
    bool nullInput = false;
    int report = -1; // write end of the close-on-exec pipe that carries an errno on failure
    int maxFd = 0;   // descriptors from 3 up to this one are closed
};

// The highest descriptor the child may have inherited. Where the open descriptors can be
// listed, the highest of them with room for some that other threads open meanwhile (those
// are close-on-exec in Qt and here); otherwise the limit of the process.
int highestDescriptor()
{
    int limit = 1 << 20;
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        limit = int(std::min<rlim_t>(rl.rlim_cur, rlim_t(limit)));
    else if (const long open = ::sysconf(_SC_OPEN_MAX); open > 0)
        limit = int(std::min<long>(open, limit));
    DIR* fds = ::opendir("/dev/fd");
    if (!fds)
        return limit - 1;
    int highest = 2;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd > highest)
            highest = int(std::min<long>(fd, limit));
    }
    ::closedir(fds);
    return std::min(limit - 1, highest + 256);
}

[[noreturn]] void childFail(int report, int err)
{
    (void)!::write(report, &err, sizeof err);
    ::_exit(127);
}

// Runs in the new child, between fork and exec.
[[noreturn]] void becomeTool(const ForkSetup& s)
{
    if (s.grouping == Grouping::OwnSession)
        ::setsid();
    else
        ::setpgid(0, 0);
    // Handlers of the program mean nothing in the tool: back to the defaults, nothing blocked.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) == 0 && (old.sa_handler != SIG_IGN || sig == SIGPIPE))
            ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int devNull = -1;
    if (s.out < 0 || s.err < 0 || s.nullInput) {
        devNull = ::open("/dev/null", O_RDWR);
        if (devNull < 0)
            childFail(s.report, errno);
    }
    if (s.nullInput && ::dup2(devNull, STDIN_FILENO) < 0)
        childFail(s.report, errno);
    if (::dup2(s.out >= 0 ? s.out : devNull, STDOUT_FILENO) < 0)
        childFail(s.report, errno);
    if (::dup2(s.err >= 0 ? s.err : devNull, STDERR_FILENO) < 0)
        childFail(s.report, errno);
    // dup2 onto the same number keeps close-on-exec; the three must survive the exec.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        ::fcntl(fd, F_SETFD, 0);
    if (!s.prepared->folder.isEmpty() && ::chdir(s.prepared->folder.constData()) != 0)
        childFail(s.report, errno);
    for (int fd = 3; fd <= s.maxFd; ++fd) {
        if (fd != s.report)
            ::close(fd);
    }
    ::execve(s.prepared->path.constData(), s.prepared->argv.data(), environ);
    childFail(s.report, errno);
}

// Waits for the report of a child started by fork: 0 when it reached exec, else the errno.
int readReport(int report)
{
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(report, &err, sizeof err);
        if (n < 0 && errno == EINTR)
            continue;
        return n == ssize_t(sizeof err) ? err : 0;
    }
}

// Blocks every signal for the life of the object, so that no handler of the program runs in
// a child between fork and exec.
class SignalBlock
{
public:
    SignalBlock()
    {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &m_old);
    }
    ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

private:
    sigset_t m_old;
};

Status forkTool(const Prepared& prepared, int outWrite, int errWrite, pid_t& pid)
{
    int report[2];
    if (!makePipe(report))
        return fail(errorText(errno));
    ForkSetup setup;
    setup.prepared = &prepared;
    setup.out = outWrite;
    setup.err = errWrite;
    setup.report = report[1];
    setup.maxFd = highestDescriptor();
    pid_t child;
    int forkErr = 0;
    {
        SignalBlock block;
        child = ::fork();
        if (child == 0)
            becomeTool(setup);
        forkErr = errno;
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return fail(errorText(forkErr));
    }
    // Also from here, so that the group exists before anyone signals it.
    ::setpgid(child, child);
    const int err = readReport(report[0]);
    ::close(report[0]);
    if (err != 0) {
        int status;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return fail(errorText(err));
    }
    pid = child;
    return success();
}

#if VANTELO_LINUX_CALLS
Status spawnTool(const Prepared& prepared, int outWrite, int errWrite, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!prepared.folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, prepared.folder.constData());
    posix_spawn_file_actions_adddup2(&actions, outWrite, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const int rc = ::posix_spawn(&pid, prepared.path.constData(), &actions, &attr, prepared.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return fail(errorText(rc));
    return success();
}
#endif

// Starts the child in a process group of its own, with two pipes for its output.
Result<Child> startChild(const RunRequest& request)
{
    Prepared prepared;
    if (Status ok = prepare(request, prepared); !ok)
        return fail(ok.error());
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (!makePipe(outPipe))
        return fail(errorText(errno));
    if (!makePipe(errPipe)) {
        const int e = errno;
        closeFd(outPipe[0]);
        closeFd(outPipe[1]);
        return fail(errorText(e));
    }
    pid_t pid = -1;
#if VANTELO_LINUX_CALLS
    const Status started = spawnTool(prepared, outPipe[1], errPipe[1], pid);
#else
    const Status started = forkTool(prepared, outPipe[1], errPipe[1], pid);
#endif
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (!started) {
        closeFd(outPipe[0]);
        closeFd(errPipe[0]);
        return fail(started.error());
    }
    setNonBlocking(outPipe[0]);
    setNonBlocking(errPipe[0]);
    Child c;
    c.pid = pid;
    c.out = outPipe[0];
    c.err = errPipe[0];
    c.endFd = openEndFd(pid);
    return c;
}

// ---------------------------------------------------------------------------------------
// Watching a running child: reading its pipes, its limits and the end of its group.

// Reads what the descriptor has now. Returns false at the end of the stream (the
// descriptor is then closed), true while it may deliver more.
template <typename F>
bool readAvailable(int& fd, F&& sink)
{
    char buf[65536];
    // A bounded number of reads, so that a child that writes without pause cannot keep the
    // caller from its limits.
    for (int reads = 0; reads < 16; ++reads) {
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
    return true;
}

class Watch
{
public:
    Watch(Child child, RunLimits limits) : m_c(child), m_limits(limits), m_start(Clock::now()), m_lastOutput(m_start) {}
    ~Watch()
    {
        closeFd(m_c.out);
        closeFd(m_c.err);
        closeFd(m_c.endFd);
        if (!m_c.reaped) { // only when the owner gives up early: never leave a zombie
            killGroup();
            reapIfEnded(m_c, true);
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    const Child& child() const { return m_c; }
    bool ended() const { return m_c.reaped; }
    std::optional<RunEnd> reason() const { return m_reason; }

    // Ends the group for the given reason: SIGTERM now, SIGKILL after the delay. The first
    // reason given is the one kept.
    void endGroup(RunEnd why, milliseconds delay)
    {
        if (!m_reason && !m_c.reaped)
            m_reason = why;
        const Clock::time_point now = Clock::now();
        if (!m_termSent) {
            m_termSent = true;
            ::kill(-m_c.pid, SIGTERM);
            m_killAt = now + delay;
        } else {
            m_killAt = std::min(m_killAt, now + delay);
        }
        if (delay.count() == 0)
            checkKill(now);
    }
    void noteOutput() { m_lastOutput = Clock::now(); }

    // Applies the deadline and the silence limit, and sends a due SIGKILL.
    void checkLimits()
    {
        const Clock::time_point now = Clock::now();
        if (!m_c.reaped) {
            if (m_limits.deadline.count() > 0 && now - m_start >= m_limits.deadline)
                endGroup(RunEnd::DeadlinePassed, kKillDelay);
            else if (m_limits.silence.count() > 0 && now - m_lastOutput >= m_limits.silence)
                endGroup(RunEnd::Silent, kKillDelay);
        }
        checkKill(now);
    }

    // When the next limit, or a due SIGKILL, needs looking at.
    Clock::time_point nextCheck() const
    {
        Clock::time_point t = Clock::time_point::max();
        if (!m_c.reaped && !m_termSent) {
            if (m_limits.deadline.count() > 0)
                t = std::min(t, m_start + m_limits.deadline);
            if (m_limits.silence.count() > 0)
                t = std::min(t, m_lastOutput + m_limits.silence);
        }
        if (m_termSent && !m_killSent)
            t = std::min(t, m_killAt);
        return t;
    }

    // Waits until the time given, the child's end, new output or a wake-up on wakeFd,
    // reading what arrives. True once the child has ended (it is then reaped).
    template <typename F>
    bool pump(Clock::time_point until, int wakeFd, F&& sink)
    {
        if (m_c.reaped)
            return true;
        pollfd fds[4];
        int n = 0;
        int outIdx = -1, errIdx = -1, wakeIdx = -1;
        if (m_c.out >= 0) {
            outIdx = n;
            fds[n++] = {m_c.out, POLLIN, 0};
        }
        if (m_c.err >= 0) {
            errIdx = n;
            fds[n++] = {m_c.err, POLLIN, 0};
        }
        if (m_c.endFd >= 0)
            fds[n++] = {m_c.endFd, POLLIN, 0};
        if (wakeFd >= 0) {
            wakeIdx = n;
            fds[n++] = {wakeFd, POLLIN, 0};
        }
        auto wait = std::chrono::duration_cast<milliseconds>(until - Clock::now()) + milliseconds(1);
        if (until == Clock::time_point::max())
            wait = milliseconds(60000);
        if (m_c.endFd < 0)
            wait = std::min(wait, kEndPollInterval);
        wait = std::clamp(wait, milliseconds(0), milliseconds(60000));
        const int rc = ::poll(fds, nfds_t(n), int(wait.count()));
        if (rc > 0) {
            if (outIdx >= 0 && fds[outIdx].revents)
                read(false, sink);
            if (errIdx >= 0 && fds[errIdx].revents)
                read(true, sink);
            if (wakeIdx >= 0 && fds[wakeIdx].revents) {
                char drain[64];
                while (::read(wakeFd, drain, sizeof drain) > 0) {
                }
            }
        }
        if (!reapIfEnded(m_c))
            return false;
        // Whatever the child wrote before it ended is in the pipes now; what a descendant
        // writes later is not waited for.
        if (m_c.out >= 0)
            read(false, sink);
        if (m_c.err >= 0)
            read(true, sink);
        closeFd(m_c.endFd);
        return true;
    }

    // After a limit or a stop: what is left of the group gets its SIGKILL on time, its output
    // read and dropped meanwhile so that it never blocks on a full pipe. Returns early when
    // the group has emptied itself or wakeFd is readable and stopWaiting() says so.
    template <typename StopWaiting>
    void finishGroup(int wakeFd, StopWaiting&& stopWaiting)
    {
        if (!m_termSent || m_killSent)
            return;
        auto drop = [](bool, const char*, qsizetype) {};
        while (!m_killSent && groupAlive(m_c.pid) && !stopWaiting()) {
            pollfd fds[3];
            int n = 0;
            if (m_c.out >= 0)
                fds[n++] = {m_c.out, POLLIN, 0};
            if (m_c.err >= 0)
                fds[n++] = {m_c.err, POLLIN, 0};
            if (wakeFd >= 0)
                fds[n++] = {wakeFd, POLLIN, 0};
            auto wait = std::chrono::duration_cast<milliseconds>(m_killAt - Clock::now()) + milliseconds(1);
            wait = std::clamp(wait, milliseconds(0), milliseconds(100)); // also notice an emptied group
            if (::poll(n ? fds : nullptr, nfds_t(n), int(wait.count())) > 0) {
                for (int i = 0; i < n; ++i) {
                    if (!fds[i].revents)
                        continue;
                    if (fds[i].fd == wakeFd) {
                        char drain[64];
                        while (::read(wakeFd, drain, sizeof drain) > 0) {
                        }
                    } else if (fds[i].fd == m_c.out) {
                        readAvailable(m_c.out, [&](const char* p, qsizetype k) { drop(false, p, k); });
                    } else if (fds[i].fd == m_c.err) {
                        readAvailable(m_c.err, [&](const char* p, qsizetype k) { drop(true, p, k); });
                    }
                }
            }
            checkKill(Clock::now());
        }
        if (!m_killSent && groupAlive(m_c.pid))
            killGroup();
    }

    void killGroup()
    {
        m_killSent = true;
        // Before the reap the group id is surely the child's; after it, only while some member
        // of the group lives on (a group's id is not given to another process meanwhile).
        if (!m_c.reaped || groupAlive(m_c.pid))
            ::kill(-m_c.pid, SIGKILL);
    }

private:
    template <typename F>
    void read(bool isErr, F& sink)
    {
        int& fd = isErr ? m_c.err : m_c.out;
        readAvailable(fd, [&](const char* p, qsizetype n) {
            m_lastOutput = Clock::now();
            sink(isErr, p, n);
        });
    }
    void checkKill(Clock::time_point now)
    {
        if (m_termSent && !m_killSent && now >= m_killAt)
            killGroup();
    }

    Child m_c;
    RunLimits m_limits;
    Clock::time_point m_start;
    Clock::time_point m_lastOutput;
    std::optional<RunEnd> m_reason;
    bool m_termSent = false;
    bool m_killSent = false;
    Clock::time_point m_killAt;
};

// Appends to a collection kept under the cap of both streams together. False when the cap
// was reached: the bytes beyond it are dropped.
bool appendUnderCap(QByteArray& into, qsizetype together, qsizetype cap, const char* p, qsizetype n)
{
    const qsizetype room = std::max<qsizetype>(0, cap - together);
    into.append(p, std::min(n, room));
    return n <= room;
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Keeps the newest kPendingCap bytes, starting after a line break where there is one so
// that no character is cut; otherwise at the start of a UTF-8 character.
void appendCapped(QByteArray& buf, const char* p, qsizetype n)
{
    if (n > kPendingCap) {
        // Only the newest part can stay; one byte more than the cap lets the cut below find
        // where the kept part begins. (A read of exactly the cap has no byte before it.)
        buf.clear();
        p += n - kPendingCap - 1;
        n = kPendingCap + 1;
    }
    buf.append(p, n);
    if (buf.size() <= kPendingCap)
        return;
    const qsizetype start = buf.size() - kPendingCap;
    qsizetype cut = -1;
    for (qsizetype i = start - 1; i + 1 < buf.size(); ++i) {
        if (buf.at(i) == '\n' || buf.at(i) == '\r') {
            cut = i + 1;
            break;
        }
    }
    if (cut < 0) {
        cut = start;
        while (cut < buf.size() && isContinuation(static_cast<unsigned char>(buf.at(cut))))
            ++cut;
    }
    buf.remove(0, cut);
}

// How many bytes a character starting with this byte has; 0 when no character starts so.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether the byte after the lead byte can belong to a valid character.
bool validSecond(unsigned char lead, unsigned char second)
{
    if (!isContinuation(second))
        return false;
    switch (lead) {
    case 0xE0:
        return second >= 0xA0;
    case 0xED:
        return second < 0xA0;
    case 0xF0:
        return second >= 0x90;
    case 0xF4:
        return second < 0x90;
    default:
        return true;
    }
}

} // namespace

// Length of the leading part that can be decoded now: everything except an unfinished
// character at the end that later bytes may still complete. A byte that cannot begin or
// continue a character is never held back.
qsizetype utf8ReadyLength(const QByteArray& b)
{
    const qsizetype n = b.size();
    qsizetype i = n - 1;
    while (i >= 0 && i > n - 4 && isContinuation(static_cast<unsigned char>(b.at(i))))
        --i;
    if (i < 0)
        return n;
    const unsigned char lead = static_cast<unsigned char>(b.at(i));
    const int need = sequenceLength(lead);
    const qsizetype have = n - i;
    if (need <= 1 || have >= need)
        return n;
    if (have >= 2 && !validSecond(lead, static_cast<unsigned char>(b.at(i + 1))))
        return n;
    return i;
}

namespace {

// The stream's chunk for a tick: the ready part of what arrived, leaving an unfinished
// character for the next tick. Returns false when nothing is ready.
bool takeReady(QByteArray& pending, QByteArray& latest, bool streamEnded)
{
    if (pending.isEmpty())
        return false;
    const qsizetype len = streamEnded ? pending.size() : utf8ReadyLength(pending);
    if (len <= 0)
        return false;
    latest = pending.left(len);
    pending.remove(0, len);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------

QString RunOutput::text() const
{
    return decodeUtf8Lenient(out) + decodeUtf8Lenient(err);
}

RunOutput runToEnd(const RunRequest& request)
{
    RunOutput result;
    Result<Child> child = startChild(request);
    if (!child) {
        result.startError = child.error();
        return result;
    }
    Watch watch(*child, request.limits);
    const qsizetype cap = std::max<qsizetype>(0, request.limits.outputCap);
    bool overflowed = false;
    auto sink = [&](bool isErr, const char* p, qsizetype n) {
        if (overflowed)
            return;
        const qsizetype together = result.out.size() + result.err.size();
        if (!appendUnderCap(isErr ? result.err : result.out, together, cap, p, n))
            overflowed = true;
    };
    for (;;) {
        const bool ended = watch.pump(watch.nextCheck(), -1, sink);
        if (overflowed)
            watch.endGroup(RunEnd::Overflowed, kKillDelay);
        if (ended)
            break;
        watch.checkLimits();
    }
    watch.finishGroup(-1, [] { return false; });
    result.end = watch.reason().value_or(RunEnd::Exited);
    result.exitStatus = watch.child().status;
    return result;
}

Status startDetached(const RunRequest& request)
{
    Prepared prepared;
    if (Status ok = prepare(request, prepared); !ok)
        return ok;
    int report[2];
    if (!makePipe(report))
        return fail(errorText(errno));
    ForkSetup setup;
    setup.prepared = &prepared;
    setup.grouping = Grouping::OwnSession;
    setup.nullInput = true;
    setup.report = report[1];
    setup.maxFd = highestDescriptor();
    // Two forks: the middle process ends at once and is reaped here; the tool is adopted by
    // the system, which reaps it when it ends.
    pid_t middle;
    int forkErr = 0;
    {
        SignalBlock block;
        middle = ::fork();
        if (middle == 0) {
            const pid_t tool = ::fork();
            if (tool == 0)
                becomeTool(setup);
            if (tool < 0)
                childFail(setup.report, errno);
            ::_exit(0);
        }
        forkErr = errno;
    }
    ::close(report[1]);
    if (middle < 0) {
        ::close(report[0]);
        return fail(errorText(forkErr));
    }
    int status;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The report pipe closes when the tool reaches exec (close-on-exec) or fails.
    const int err = readReport(report[0]);
    ::close(report[0]);
    if (err != 0)
        return fail(errorText(err));
    return success();
}

// ---------------------------------------------------------------------------------------

struct MonitoredRun::Private
{
    MonitoredRun* q = nullptr;
    std::thread thread;
    bool collectAll = false;
    bool started = false;   // start() was called
    bool delivered = false; // finished() was delivered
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
    void takeChunks(bool streamsEnded);
};

MonitoredRun::MonitoredRun(QObject* parent) : QObject(parent), m_d(std::make_unique<Private>())
{
    m_d->q = this;
}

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

void MonitoredRun::start(const RunRequest& request, std::chrono::milliseconds tickInterval)
{
    if (m_d->started)
        return;
    m_d->started = true;
    m_d->interval = tickInterval.count() > 0 ? tickInterval : std::chrono::milliseconds(500);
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
        m_d->thread = std::thread([d = m_d.get(), c = *child, limits = request.limits] { d->monitor(c, limits); });
    } catch (const std::system_error& e) {
        // No thread to watch it: end the child rather than leave it unwatched.
        Child c = *child;
        ::kill(-c.pid, SIGKILL);
        reapIfEnded(c, true);
        closeFd(c.out);
        closeFd(c.err);
        closeFd(c.endFd);
        m_d->pid = -1;
        notStarted(QString::fromLocal8Bit(e.what()));
    }
}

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
    if (!m_d->started)
        m_d->collectAll = collectAll;
}

void MonitoredRun::Private::monitor(Child child, RunLimits limits)
{
    Watch watch(child, limits);
    const qsizetype cap = std::max<qsizetype>(0, limits.outputCap);
    bool capHit = false;
    auto sink = [&](bool isErr, const char* p, qsizetype n) {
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
            if (stopRequested && !stopSeen) {
                stopSeen = true;
                watch.endGroup(RunEnd::Stopped, kKillDelay);
            }
            if (destroying && !destroySeen) {
                destroySeen = true;
                watch.endGroup(RunEnd::Stopped, milliseconds(0));
            }
        }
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
            nextTick += interval;
            if (nextTick <= now)
                nextTick = now + interval;
        }
        ended = watch.pump(std::min(nextTick, watch.nextCheck()), wakeRead, sink);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        childEnded = true;
        end = watch.reason().value_or(RunEnd::Exited);
        exitStatus = watch.child().status;
        if (!destroying)
            post([this] { deliverFinished(); });
    }
    watch.finishGroup(wakeRead, [this] {
        std::lock_guard<std::mutex> lock(mutex);
        return destroying;
    });
}

void MonitoredRun::Private::takeChunks(bool streamsEnded)
{
    std::lock_guard<std::mutex> lock(mutex);
    takeReady(pendingOut, latestOut, streamsEnded);
    takeReady(pendingErr, latestErr, streamsEnded);
}

void MonitoredRun::Private::deliverTick()
{
    if (delivered)
        return;
    takeChunks(false);
    q->outText = decodeUtf8Lenient(latestOut);
    q->outTexterr = decodeUtf8Lenient(latestErr);
    const QString joined = q->outText + q->outTexterr;
    if (!joined.isEmpty())
        q->TextAll = joined;
    if (!q->TextAll.isEmpty())
        emit q->tick();
}

void MonitoredRun::Private::deliverFinished()
{
    if (delivered)
        return;
    delivered = true;
    if (pid >= 0) {
        takeChunks(true);
        q->outText = decodeUtf8Lenient(latestOut);
        q->outTexterr = decodeUtf8Lenient(latestErr);
        const QString joined = q->outText + q->outTexterr;
        if (!joined.isEmpty())
            q->TextAll = joined;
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

// ---------------------------------------------------------------------------------------

using vantelo::RunRequest;

QString decodeUtf8Lenient(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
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

QStringList runOSX(const QString& tool, const QString& folder, const QStringList& arguments,
                   const vantelo::RunLimits& limits)
{
    const vantelo::RunOutput o = vantelo::runToEnd(RunRequest{tool, folder, arguments, limits});
    QStringList lines = splitOutputLines(o.text());
    if (lines.isEmpty())
        lines.append(QStringLiteral("ok"));
    return lines;
}

QStringList runSynchronous(const QString& tool, const QString& folder, const QStringList& arguments,
                           const vantelo::RunLimits& limits)
{
    const vantelo::RunOutput o = vantelo::runToEnd(RunRequest{tool, folder, arguments, limits});
    const QString text = o.text();
    if (text.isEmpty())
        return {};
    return {text};
}
