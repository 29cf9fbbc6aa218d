// Watching a running child: reading its pipes, applying its limits and ending its group.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

#include "platform/process.h"
#include "platform/process/child.h"

namespace vantelo::detail {

using Clock = std::chrono::steady_clock;

// Time between SIGTERM and SIGKILL when a limit ends a group.
constexpr std::chrono::milliseconds kKillDelay(2000);

// Reaps the child if it has ended. True once it is reaped.
bool reapIfEnded(Child& c, bool block = false);
// Whether any member of the child's process group is still alive.
bool groupAlive(pid_t group);

// Appends to a collection kept under the cap of both streams together. False when the cap
// was reached: the bytes beyond it are dropped.
bool appendUnderCap(QByteArray& into, qsizetype together, qsizetype cap, const char* p, qsizetype n);

class Watch
{
public:
    // Takes what the child wrote: from standard error when isErr, else from standard output.
    using Sink = std::function<void(bool isErr, const char* bytes, qsizetype n)>;

    Watch(Child child, RunLimits limits);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    const Child& child() const { return m_c; }
    bool ended() const { return m_c.reaped; }
    std::optional<RunEnd> reason() const { return m_reason; }

    // Ends the group for the given reason: SIGTERM now, SIGKILL after the delay. The first
    // reason given is the one kept.
    void endGroup(RunEnd why, std::chrono::milliseconds delay);
    void noteOutput() { m_lastOutput = Clock::now(); }

    // Applies the deadline and the silence limit, and sends a due SIGKILL.
    void checkLimits();

    // When the next limit, or a due SIGKILL, needs looking at.
    Clock::time_point nextCheck() const;

    // Waits until the time given, the child's end, new output or a wake-up on wakeFd,
    // reading what arrives. True once the child has ended (it is then reaped).
    bool pump(Clock::time_point until, int wakeFd, const Sink& sink);

    // After a limit or a stop: what is left of the group gets its SIGKILL on time, its output
    // read and dropped meanwhile so that it never blocks on a full pipe. Returns early when
    // the group has emptied itself or wakeFd is readable and stopWaiting() says so.
    void finishGroup(int wakeFd, const std::function<bool()>& stopWaiting);

    void killGroup();

private:
    void read(bool isErr, const Sink& sink);
    void checkKill(Clock::time_point now);

    Child m_c;
    RunLimits m_limits;
    Clock::time_point m_start;
    Clock::time_point m_lastOutput;
    std::optional<RunEnd> m_reason;
    bool m_termSent = false;
    bool m_killSent = false;
    Clock::time_point m_killAt;
};

} // namespace vantelo::detail
