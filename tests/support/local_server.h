#pragma once
// Shared helpers for end-to-end tests: a local HTTP server on 127.0.0.1, a plain child-process
// runner, and generated test media. None of them needs a QCoreApplication.
//
//   vantelo::test::LocalHttpServer server(rootFolder);     // starts, or server.ok() is false
//   QString page = server.url("/index.html");              // "http://127.0.0.1:<port>/index.html"
//   QString slow = server.url("/slow/200000/clip.mp4");    // served at about 200000 bytes/s
//   QString whole = server.url("/norange/clip.mp4");       // Range ignored: always 200, whole file
//
// The server (tests/support/local_server.py) answers GET/HEAD with Content-Length and byte
// ranges, 404 for anything missing, and records every request (see requests()).

#include <QString>
#include <QStringList>
#include <map>
#include <sys/types.h>

namespace vantelo::test {

class LocalHttpServer
{
public:
    // Starts the server on a free port, serving rootFolder. Waits up to 60 s for the port.
    explicit LocalHttpServer(const QString& rootFolder);
    ~LocalHttpServer(); // stops the server (SIGTERM, then SIGKILL) and reaps it
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (a path without a leading "/" gets one).
    QString url(const QString& path) const;
    // Every request so far, one "METHOD PATH RANGE" text each (RANGE is "-" without a Range header).
    QStringList requests() const;
    // Text of what went wrong when ok() is false.
    QString error() const { return error_; }

private:
    void stop();
    pid_t pid_ = -1;
    int port_ = 0;
    int stdinFd_ = -1; // kept open: the server ends when the test process goes away
    int stdoutFd_ = -1;
    QString logFile_;
    QString error_;
};

// Outcome of one child run.
struct ProcessResult
{
    bool started = false;  // the program could be executed
    bool timedOut = false; // killed (whole process group) after the timeout
    int exitCode = -1;     // exit status, or -1 when it ended by a signal
    QByteArray out;        // everything written to standard output
    QByteArray err;        // everything written to standard error
    QString text() const;  // standard output then standard error, decoded as UTF-8
};

// Runs program with args (no shell) in workDir (empty: the current folder), with the given
// environment changes (an empty value removes the variable), standard input empty. The child gets
// a process group of its own; on timeout the group is killed.
ProcessResult RunProgram(const QString& program, const QStringList& args, const QString& workDir = {},
                         int timeoutMs = 120000, const std::map<QString, QString>& env = {});

// A short H.264/AAC mp4 (testsrc2 picture and a sine tone) made with the ffmpeg command line.
bool MakeTestVideo(const QString& path, double seconds, const QString& size = QStringLiteral("320x240"));
// A clip of one colour (320x240 H.264 with a sine tone, MP4), black for its first blackSeconds.
bool MakeColourVideo(const QString& path, double seconds, const QString& colour, double blackSeconds = 0);
// A sine tone without picture (AAC; the container follows the path's extension, e.g. .m4a).
bool MakeTestAudio(const QString& path, double seconds);
// A 160x120 test picture; format "jpg"/"jpeg", "webp" or "png" (the path's extension is not used).
bool MakeTestPicture(const QString& path, const QString& format);

// The folder of the support files (local_server.py), as built in.
QString SupportSourceDir();

} // namespace vantelo::test
