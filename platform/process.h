// Starting outside programs as child processes, without a shell, and collecting what
// they write to standard output and standard error.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

// Text of the bytes decoded as UTF-8; empty when they are not valid UTF-8.
QString decodeUtf8Strict(const QByteArray& bytes);

// Lines of text: CR, LF and CR LF each end a line; a text without a final line end keeps
// its last line. "" gives no line, "a\n" gives ["a"], "\n" gives [""].
QStringList splitOutputLines(const QString& text);

// Runs tool to its end and returns its output text (standard output, then standard
// error) split into lines, or the single line "ok" when the text is empty. When folder
// is not empty the child starts in it, the application's current directory moves there,
// and a bare tool name is a file in that folder (there is no PATH search).
QStringList runOSX(const QString& tool, const QString& folder, const QStringList& arguments);

// The same run, but the result is empty when the output text is empty, else one item
// holding the whole text with its line breaks.
QStringList runSynchronous(const QString& tool, const QString& folder, const QStringList& arguments);

// The record of one monitored run. Start() starts the child and returns at once; a
// background thread reads both pipes and posts progress ticks and, once the child has
// ended, the completion to the thread of the context object. The record is shared by
// that thread and every posted step and lives until the last of them is done.
class TMonitoredRun : public std::enable_shared_from_this<TMonitoredRun>
{
public:
    using Step = std::function<void(TMonitoredRun& run)>;

    // onTick runs on context's thread every tickInterval while the child runs, when the
    // latest output text (TextAll) is not empty; onComplete runs once, after the last
    // tick. A child that cannot be started gets no tick and its completion at once.
    // Steps are dropped when the context object is gone. Call on context's thread.
    static std::shared_ptr<TMonitoredRun>
    Start(const QString& tool, const QString& folder, const QStringList& arguments, QObject* context, Step onTick,
          Step onComplete, std::chrono::milliseconds tickInterval = std::chrono::milliseconds(500));

    // The fields below are read and written on the context's thread only.
    QString strPage;    // percent text of the last tick, kept by the display step
    QString TextAll;    // latest standard-output chunk text followed by latest standard-error chunk text
    QString outText;    // decoded latest standard-output chunk
    QString outTexterr; // decoded latest standard-error chunk
    QStringList outputList;

    bool Started() const { return started_; }
    qint64 Pid() const { return pid_; }
    bool Finished() const { return finished_; } // the completion has been delivered

    // Ends the child's whole process group: SIGTERM at once, SIGKILL about 2 s later
    // to whatever of the group is still alive. The completion still follows.
    void Stop();

    ~TMonitoredRun();
    TMonitoredRun(const TMonitoredRun&) = delete;
    TMonitoredRun& operator=(const TMonitoredRun&) = delete;

private:
    struct Private;
    TMonitoredRun();
    void monitor();
    void postTick();
    void postCompletion();
    void runTick();

    std::unique_ptr<Private> d;
    QPointer<QObject> context_; // dereferenced on the context's thread only
    QObject* relay_ = nullptr;  // lives on the context's thread; posted steps go through it
    Step onTick_, onComplete_;
    std::chrono::milliseconds interval_{500};
    bool started_ = false;
    bool finished_ = false;
    qint64 pid_ = -1;

    std::mutex mutex_;                   // guards the chunk slots below and the child's reaped/stop state
    QByteArray pendingOut_, pendingErr_; // arrived since the previous tick
    QByteArray latestOut_, latestErr_;   // latest chunks, touched by ticks only
};
