// Starting outside programs as child processes, without a shell, and collecting what
// they write to standard output and standard error.
//
// Every run has limits: a deadline after which the child's whole process group is ended,
// and a cap on the output kept. The child's working folder is set for the child alone; the
// program's own current folder never changes.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include "platform/result.h"

// Lines of text: CR, LF and CR LF each end a line; a text without a final line end keeps
// its last line. "" gives no line, "a\n" gives ["a"], "\n" gives [""].
QStringList splitOutputLines(const QString& text);

// Text of the bytes decoded as UTF-8, each invalid byte shown as U+FFFD.
QString decodeUtf8Lenient(const QByteArray& bytes);

namespace vantelo {

using namespace std::chrono_literals;

// Length of the leading part of a stream's bytes that can be decoded now: all of them,
// except an unfinished character at the end that the next bytes may complete. A byte that
// can neither begin nor continue a character is never held back.
qsizetype utf8ReadyLength(const QByteArray& bytes);

// How a run ended.
enum class RunEnd {
    Exited,         // the child ended by itself (any exit status)
    NotStarted,     // the child could not be started
    DeadlinePassed, // the whole run took longer than its deadline; its group was ended
    Silent,         // it wrote nothing for longer than its silence limit; its group was ended
    Overflowed,     // it wrote more than the output cap; its group was ended
    Stopped,        // stop() was called
};

struct RunLimits
{
    std::chrono::milliseconds deadline = 10s; // 0: none
    std::chrono::milliseconds silence = 0ms;  // 0: none
    qsizetype outputCap = 1024 * 1024;        // bytes kept of stdout and stderr together
};

struct RunRequest
{
    QString tool;          // an absolute path, or a path relative to folder; no PATH search
    QString folder;        // the child's working folder; empty: the program's own
    QStringList arguments; // each passed as one argument, as UTF-8
    RunLimits limits;
    // The child is ended when the program ends, also when the program is killed (Linux: the child
    // gets SIGKILL when the thread that started it ends). Elsewhere only the program's own clean-up
    // ends it. For short helper runs (checks, unpacking), not for downloads.
    bool endWithProgram = false;
};

struct RunOutput
{
    RunEnd end = RunEnd::NotStarted;
    int exitStatus = -1; // when end == Exited: the status, or 128 + signal number
    QByteArray out;      // standard output as written (up to the cap)
    QByteArray err;      // standard error as written (up to the cap)
    QString startError;  // when end == NotStarted: why
    // Standard output decoded, followed directly by standard error decoded (lenient UTF-8).
    QString text() const;
    // Ended by itself; says nothing about its exit status.
    bool completed() const { return end == RunEnd::Exited; }
};

// Runs the request to its end on the calling thread and gives its output. Never waits
// longer than the deadline (plus the time the group takes to die: SIGTERM when a limit is
// passed, SIGKILL about 2 s later) and never keeps more than the cap. Returns when the
// child has ended, also while a descendant keeps its pipes open. Safe to call from any thread; never call it on the
// user-interface thread with a deadline a person would notice.
RunOutput runToEnd(const RunRequest& request);

// Starts the request detached: in a session of its own, reaped in the background, never
// waited for. For openers (the file manager, the browser).
Status startDetached(const RunRequest& request);

// One child process run in the background and watched from a thread this object owns.
// Lives on the thread that creates it; its signals are delivered there. Destroying it
// ends the child's group and joins the thread; nothing is delivered afterwards.
class MonitoredRun : public QObject
{
    Q_OBJECT
public:
    explicit MonitoredRun(QObject* parent = nullptr);
    ~MonitoredRun() override;

    // Starts the child and returns at once. A child that cannot be started gets no tick
    // and finished() soon after (posted, never from inside start()). One start per object.
    void start(const RunRequest& request, std::chrono::milliseconds tickInterval = 500ms);
    // Ends the child's whole process group: SIGTERM at once, SIGKILL about 2 s later.
    // finished() still follows, with RunEnd::Stopped.
    void stop();

    bool isRunning() const; // started and finished() not yet delivered
    qint64 pid() const;     // -1 before a start or when none started

    // Latest chunks, as the ticks see them: the text that arrived since the previous tick
    // (at most the newest 64 KiB of each stream, cut at a character start), decoded
    // leniently. Valid during tick() and finished(). The names are the ones the progress
    // display reads.
    QString outText;    // standard output
    QString outTexterr; // standard error
    QString TextAll;    // outText followed by outTexterr

    // The whole run's result, valid in and after finished(). out/err hold everything
    // written up to the cap when collectAll was set, else the last chunks.
    const RunOutput& result() const;
    void setCollectAll(bool collectAll); // before start(); for queries that read everything
    // With collectAll: the standard output collected so far, from byte `from` on, while the
    // run goes on (for readers that take a listing as it arrives); after finished(), result().out.
    QByteArray collectedOut(qsizetype from) const;

signals:
    // Every tickInterval while the child runs, when TextAll is not empty.
    void tick();
    // Once, after the last tick.
    void finished();

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};

} // namespace vantelo

// The specified helpers, kept under their names. Both run with RunLimits' defaults
// (10 s, 1 MiB) unless a limit is given.
// runOSX: the output text split into lines, or the single line "ok" when it is empty.
QStringList runOSX(const QString& tool, const QString& folder, const QStringList& arguments,
                   const vantelo::RunLimits& limits = {});
// runSynchronous: empty when the output text is empty, else one item with the whole text.
QStringList runSynchronous(const QString& tool, const QString& folder, const QStringList& arguments,
                           const vantelo::RunLimits& limits = {});
