#include "platform/process/watch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantelo::detail {

using std::chrono::milliseconds;

namespace {

// Without a descriptor that reports the child's end, its end is looked for this often.
constexpr milliseconds kEndPollInterval(20);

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

} // namespace

bool reapIfEnded(Child& c, bool block)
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

bool groupAlive(pid_t group)
{
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

bool appendUnderCap(QByteArray& into, qsizetype together, qsizetype cap, const char* p, qsizetype n)
{
    const qsizetype room = std::max<qsizetype>(0, cap - together);
    into.append(p, std::min(n, room));
    return n <= room;
}

Watch::Watch(Child child, RunLimits limits) : m_c(child), m_limits(limits), m_start(Clock::now()), m_lastOutput(m_start)
{}

Watch::~Watch()
{
    closeFd(m_c.out);
    closeFd(m_c.err);
    closeFd(m_c.endFd);
    if (!m_c.reaped) { // only when the owner gives up early: never leave a zombie
        killGroup();
        reapIfEnded(m_c, true);
    }
}

void Watch::endGroup(RunEnd why, milliseconds delay)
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

void Watch::checkLimits()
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

Clock::time_point Watch::nextCheck() const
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

bool Watch::pump(Clock::time_point until, int wakeFd, const Sink& sink)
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

void Watch::finishGroup(int wakeFd, const std::function<bool()>& stopWaiting)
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

void Watch::killGroup()
{
    m_killSent = true;
    // Before the reap the group id is surely the child's; after it, only while some member
    // of the group lives on (a group's id is not given to another process meanwhile).
    if (!m_c.reaped || groupAlive(m_c.pid))
        ::kill(-m_c.pid, SIGKILL);
}

void Watch::read(bool isErr, const Sink& sink)
{
    int& fd = isErr ? m_c.err : m_c.out;
    readAvailable(fd, [&](const char* p, qsizetype n) {
        m_lastOutput = Clock::now();
        sink(isErr, p, n);
    });
}

void Watch::checkKill(Clock::time_point now)
{
    if (m_termSent && !m_killSent && now >= m_killAt)
        killGroup();
}

} // namespace vantelo::detail
