/*
 * Runs child processes with plain POSIX calls and builds the test helpers on top of them. An
 * ExecImage holds the argument and environment arrays, spawn forks and executes it, and waitFor
 * reaps the child. LocalHttpServer keeps one Python child alive and learns its port from the
 * child's standard output, while RunProgram follows a child to its end and collects both output
 * streams under a deadline. The media makers hand ffmpeg command lines to RunProgram and accept
 * the result only when the run succeeded and the file is not empty.
 */
#include "support/local_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifndef VANTELO_TEST_SUPPORT_DIR
#error "VANTELO_TEST_SUPPORT_DIR must name tests/support"
#endif
#ifndef VANTELO_PYTHON3
#define VANTELO_PYTHON3 "python3"
#endif

namespace vantelo::test {
namespace {

using Clock = std::chrono::steady_clock;

// argv/envp storage prepared before fork, so the child only calls async-signal-safe functions.
struct ExecImage
{
    // The pointers in argv and envp point into these strings, so both stores are filled completely
    // before a pointer is taken. A later push_back could move the strings and leave the pointers
    // dangling.
    std::vector<std::string> argStore, envStore;
    std::vector<char*> argv, envp;
    std::string workDir;

    ExecImage(const QString& program, const QStringList& args, const QString& dir,
              const std::map<QString, QString>& env)
    {
        argStore.push_back(program.toStdString());
        for (const QString& a : args)
            argStore.push_back(a.toStdString());
        // Inherited variables that env names are dropped here, so that the next loop can add the
        // new value, or nothing when it is empty. With FOO=1 inherited and FOO mapped to "2", the
        // child sees just FOO=2.
        for (char** e = environ; e && *e; ++e) {
            std::string kv(*e);
            const std::string key = kv.substr(0, kv.find('='));
            if (env.count(QString::fromStdString(key)) == 0)
                envStore.push_back(kv);
        }
        for (const auto& [k, v] : env)
            if (!v.isEmpty())
                envStore.push_back((k + u'=' + v).toStdString());
        for (auto& s : argStore)
            argv.push_back(s.data());
        // execvpe finds the end of each array by its null pointer.
        argv.push_back(nullptr);
        for (auto& s : envStore)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        workDir = dir.toStdString();
    }
};

bool makePipe(int fds[2])
{
    // Close-on-exec keeps these descriptors out of executed programs; the copies that dup2 makes
    // on 0, 1 and 2 do not carry the flag. Without it a child could hold a write end open and a
    // reader would wait in vain for end of file.
    return ::pipe2(fds, O_CLOEXEC) == 0;
}

void closeFd(int& fd)
{
    // Going back to -1 makes a second call do nothing, so a descriptor number that has been reused
    // meanwhile is not closed by mistake.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Forks and executes. stdinFd/stdoutFd/stderrFd: descriptors for the child's 0/1/2 (-1: /dev/null
// for stdin, inherited for stdout and stderr). Returns the pid, or -1 when exec failed.
pid_t spawn(const ExecImage& img, int stdinFd, int stdoutFd, int stderrFd, QString* error)
{
    // This pipe tells the parent whether the program started. A successful exec closes the child's
    // write end and the parent reads end of file; a failed chdir or exec writes its errno there
    // first.
    int status[2];
    if (!makePipe(status)) {
        if (error)
            *error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGPIPE, SIG_DFL);
        const int in = stdinFd >= 0 ? stdinFd : devNull;
        if (in >= 0)
            ::dup2(in, 0);
        if (stdoutFd >= 0)
            ::dup2(stdoutFd, 1);
        if (stderrFd >= 0)
            ::dup2(stderrFd, 2);
        // The folder changes before exec, so a relative program path with a slash in it is
        // resolved against workDir. A failed chdir is reported in the same way as a failed exec.
        if (!img.workDir.empty() && ::chdir(img.workDir.c_str()) != 0) {
            const int e = errno;
            (void)!::write(status[1], &e, sizeof e);
            ::_exit(127);
        }
        ::execvpe(img.argv[0], img.argv.data(), img.envp.data());
        const int e = errno;
        (void)!::write(status[1], &e, sizeof e);
        ::_exit(127);
    }
    // The parent has to give up its own write end before reading, or the read below would never
    // see end of file after a successful exec.
    closeFd(status[1]);
    if (devNull >= 0)
        ::close(devNull);
    if (pid < 0) {
        if (error)
            *error = QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(errno));
        closeFd(status[0]);
        return -1;
    }
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(status[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    closeFd(status[0]);
    // A whole int means that the child has given up, so it is reaped here to leave no zombie.
    // After a successful exec got is 0 and the running child belongs to the caller, who must reap
    // it.
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        ::waitpid(pid, nullptr, 0);
        if (error)
            *error =
                QStringLiteral("cannot run %1: %2")
                    .arg(QString::fromStdString(img.argStore[0]), QString::fromLocal8Bit(std::strerror(childErrno)));
        return -1;
    }
    return pid;
}

// Waits for pid up to timeoutMs; true when it was reaped (status in *status).
bool waitFor(pid_t pid, int timeoutMs, int* status)
{
    // waitpid has no timeout, so it is polled every 10 ms. The child is checked before the clock,
    // which gives even a timeout of 0 one try.
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t r = ::waitpid(pid, status, WNOHANG);
        // An error other than EINTR, such as ECHILD, also ends the wait, since there is no child
        // left to wait for.
        if (r == pid || (r < 0 && errno != EINTR))
            return true;
        if (Clock::now() >= until)
            return false;
        ::usleep(10000);
    }
}

} // namespace

QString SupportSourceDir()
{
    return QStringLiteral(VANTELO_TEST_SUPPORT_DIR);
}

// ---------------------------------------------------------------------------------------------
// LocalHttpServer

LocalHttpServer::LocalHttpServer(const QString& rootFolder)
{
    // Nothing is thrown on failure: each early return leaves port_ at 0, which makes ok() false,
    // and sets error_.
    int inPipe[2], outPipe[2];
    if (!makePipe(inPipe)) {
        error_ = QStringLiteral("pipe failed");
        return;
    }
    if (!makePipe(outPipe)) {
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        error_ = QStringLiteral("pipe failed");
        return;
    }
    // The request log lies beside (not inside) the served folder.
    static int serial = 0;
    // The process id keeps test programs that run side by side apart, and the counter does the
    // same for several servers in one program.
    logFile_ = QDir::temp().filePath(QStringLiteral("vantelo-server-%1-%2.log").arg(::getpid()).arg(++serial));
    QFile::remove(logFile_);

    const QString script = QDir(SupportSourceDir()).filePath(QStringLiteral("local_server.py"));
    // The empty braces leave the server in the current folder. PYTHONUNBUFFERED matters because
    // Python holds back output to a pipe until its buffer fills, and the constructor would wait
    // for a port line that was already printed.
    const ExecImage img(QStringLiteral(VANTELO_PYTHON3),
                        {script, QFileInfo(rootFolder).absoluteFilePath(), QStringLiteral("--log"), logFile_,
                         QStringLiteral("--exit-on-stdin-eof")},
                        {}, {{QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1")}});
    // Standard error is inherited, so the server's messages show up in the test's output. The
    // child's pipe ends are closed in the parent right after this, so that the server's death
    // shows as end of file on outPipe.
    pid_ = spawn(img, inPipe[0], outPipe[1], -1, &error_);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    // Stored before the pid is checked, so that the destructor closes both even when spawn failed.
    stdinFd_ = inPipe[1];
    stdoutFd_ = outPipe[0];
    if (pid_ < 0)
        return;

    // The first line of its standard output is the port.
    std::string line;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos) {
        // The time left is worked out anew in each round, so a line that comes in pieces or an
        // interrupted poll does not stretch the 60 seconds.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            error_ = QStringLiteral("the server printed no port within 60 s");
            stop();
            return;
        }
        pollfd p{stdoutFd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(stdoutFd_, buf, sizeof buf);
        if (n <= 0) {
            error_ = QStringLiteral("the server ended before printing its port");
            stop();
            return;
        }
        line.append(buf, static_cast<size_t>(n));
    }
    bool okPort = false;
    // Just the text before the first newline counts. "38211\n" gives 38211, while a line of words
    // fails toInt and ends the server.
    const int port = QString::fromStdString(line.substr(0, line.find('\n'))).trimmed().toInt(&okPort);
    if (!okPort || port <= 0) {
        error_ = QStringLiteral("unexpected first line from the server: ") + QString::fromStdString(line);
        stop();
        return;
    }
    // Set last, so that ok() turns true only after the server has announced its port.
    port_ = port;
}

LocalHttpServer::~LocalHttpServer()
{
    // The server goes before its log, so that it does not write to the file after the removal.
    stop();
    if (!logFile_.isEmpty())
        QFile::remove(logFile_);
}

void LocalHttpServer::stop()
{
    // This can run twice, from a constructor that failed and then from the destructor; the resets
    // to -1 turn the second run into a no-op. The check also keeps -1 away from kill, which would
    // take it as every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // The server has 10 seconds to end on SIGTERM before SIGKILL, which a process cannot
        // catch.
        if (!waitFor(pid_, 10000, &status)) {
            ::kill(pid_, SIGKILL);
            waitFor(pid_, 10000, &status);
        }
        pid_ = -1;
    }
    closeFd(stdinFd_);
    closeFd(stdoutFd_);
}

QString LocalHttpServer::url(const QString& path) const
{
    QString p = path;
    if (!p.startsWith(u'/'))
        p.prepend(u'/');
    // The port is filled in first and the path last, so that a sequence such as %20 in the path is
    // not taken for a placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(p);
}

QStringList LocalHttpServer::requests() const
{
    QFile f(logFile_);
    // The log is read afresh on each call. One that cannot be opened gives an empty list, the same
    // as no requests.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------------------------------------
// RunProgram

QString ProcessResult::text() const
{
    // The order in which the child interleaved the two streams is not kept.
    return QString::fromUtf8(out) + QString::fromUtf8(err);
}

ProcessResult RunProgram(const QString& program, const QStringList& args, const QString& workDir, int timeoutMs,
                         const std::map<QString, QString>& env)
{
    // When a pipe, the fork or the exec fails, the caller gets these defaults, with started false
    // and exitCode -1. The reason is dropped, as spawn is given no error string.
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (!makePipe(outPipe))
        return result;
    if (!makePipe(errPipe)) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    const ExecImage img(program, args, workDir, env);
    // The parent's copies of the write ends are closed right after this, or the loop below would
    // never reach end of file.
    const pid_t pid = spawn(img, -1, outPipe[1], errPipe[1], nullptr);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    int fds[2] = {outPipe[0], errPipe[0]};
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    result.started = true;

    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray* sinks[2] = {&result.out, &result.err};
    // Both pipes are drained together, because a child that fills one of them blocks until it is
    // read; reading one stream to its end first could hang both sides.
    while (fds[0] >= 0 || fds[1] >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // timedOut makes the kill happen once. The negative pid addresses the group the child
        // opened with setpgid, and the plain pid covers a child whose setpgid failed.
        if (left <= 0 && !result.timedOut) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
        pollfd p[2];
        int n = 0;
        // Maps a poll slot back to its stream. Once standard output is closed, p[0] holds standard
        // error and which[0] is 1.
        int which[2];
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0) {
                p[n] = {fds[i], POLLIN, 0};
                which[n++] = i;
            }
        // After the kill the pipes close soon; grandchildren that escaped the group are not
        // waited for longer than a few seconds.
        const int wait = result.timedOut ? 5000 : static_cast<int>(std::min<long long>(left, 1000));
        const int r = ::poll(p, n, wait);
        if (r < 0 && errno == EINTR)
            continue;
        // Five seconds of silence after the kill mean that some process outside the group still
        // holds a pipe open. What was read so far is kept.
        if (r == 0 && result.timedOut)
            break;
        for (int k = 0; k < n && r > 0; ++k) {
            if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // A hang-up can arrive while data is still in the pipe, so the descriptor is read on
            // and closed only when read returns 0 or fails.
            char buf[65536];
            const ssize_t got = ::read(p[k].fd, buf, sizeof buf);
            if (got > 0)
                sinks[which[k]]->append(buf, got);
            else if (got == 0 || errno != EINTR)
                closeFd(fds[which[k]]);
        }
    }
    closeFd(fds[0]);
    closeFd(fds[1]);
    int status = 0;
    // A child may close both outputs and keep running, so it still needs a limit here. That limit
    // is a new period of timeoutMs, counted from this point.
    if (!waitFor(pid, result.timedOut ? 10000 : timeoutMs, &status)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        waitFor(pid, 10000, &status);
        result.timedOut = true;
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Test media

bool MakeTestVideo(const QString& path, double seconds, const QString& size)
{
    // Three fixed decimals keep exponent notation out of the filter text: 2.0 becomes "2.000". The
    // same text sets the length of picture and tone.
    const QString dur = QString::number(seconds, 'f', 3);
    const ProcessResult r =
        RunProgram(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-nostdin"),   QStringLiteral("-y"),
                    QStringLiteral("-loglevel"),  QStringLiteral("error"),
                    QStringLiteral("-f"),         QStringLiteral("lavfi"),
                    QStringLiteral("-i"),         QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size, dur),
                    QStringLiteral("-f"),         QStringLiteral("lavfi"),
                    QStringLiteral("-i"),         QStringLiteral("sine=frequency=440:duration=%1").arg(dur),
                    QStringLiteral("-c:v"),       QStringLiteral("libx264"),
                    QStringLiteral("-preset"),    QStringLiteral("ultrafast"),
                    QStringLiteral("-pix_fmt"),   QStringLiteral("yuv420p"),
                    QStringLiteral("-c:a"),       QStringLiteral("aac"),
                    QStringLiteral("-shortest"),  QStringLiteral("-movflags"),
                    QStringLiteral("+faststart"), QStringLiteral("-f"),
                    QStringLiteral("mp4"),        path},
                   {}, 300000);
    return r.started && !r.timedOut && r.exitCode == 0 && QFileInfo(path).size() > 0;
}

namespace {

// The path goes last because ffmpeg applies the options before an output name to that output.
// Unless args holds a -f for it, the extension picks the container.
bool RunFfmpeg(const QString& path, const QStringList& args)
{
    const QStringList common{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                             QStringLiteral("error")};
    const ProcessResult r = RunProgram(QStringLiteral("ffmpeg"), common + args + QStringList{path}, {}, 300000);
    return r.started && !r.timedOut && r.exitCode == 0 && QFileInfo(path).size() > 0;
}

} // namespace

// seconds is the whole length, black start included: 5 seconds with blackSeconds 2 give 2.000 s of
// black, 3.000 s of colour and one tone of 5.000 s. blackSeconds must stay below seconds, or the
// colour part has no length.
bool MakeColourVideo(const QString& path, double seconds, const QString& colour, double blackSeconds)
{
    const QString tone = QStringLiteral("sine=frequency=440:duration=%1[a]").arg(seconds, 0, 'f', 3);
    QString picture =
        QStringLiteral("color=c=%1:s=320x240:r=25:d=%2").arg(colour).arg(seconds - blackSeconds, 0, 'f', 3);
    // The black source is labelled [b] and the coloured one [c], and concat joins them into one
    // picture stream without audio. With or without this step the picture ends in an unlabelled
    // output, which gets its [v] when the graph is put together below.
    if (blackSeconds > 0)
        picture = QStringLiteral("color=c=black:s=320x240:r=25:d=%1[b];%2[c];[b][c]concat=n=2:v=1:a=0")
                      .arg(blackSeconds, 0, 'f', 3)
                      .arg(picture);
    return RunFfmpeg(path, {QStringLiteral("-filter_complex"), picture + QStringLiteral("[v];") + tone,
                            QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"),
                            QStringLiteral("[a]"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                            QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                            QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                            QStringLiteral("-movflags"), QStringLiteral("+faststart")});
}

bool MakeTestAudio(const QString& path, double seconds)
{
    return RunFfmpeg(path, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds, 0, 'f', 3),
                            QStringLiteral("-c:a"), QStringLiteral("aac")});
}

bool MakeTestPicture(const QString& path, const QString& format)
{
    // The comparison ignores case, so "JPG" works; an unknown format returns false before ffmpeg
    // is started.
    const QString f = format.toLower();
    QString codec;
    if (f == u"jpg" || f == u"jpeg")
        codec = QStringLiteral("mjpeg");
    else if (f == u"webp")
        codec = QStringLiteral("libwebp");
    else if (f == u"png")
        codec = QStringLiteral("png");
    else
        return false;
    // The source has no duration and would go on forever, so -frames:v 1 ends the run after one
    // picture. -update 1 makes image2 take the path as one file name and not as a numbered
    // pattern. The pixel format goes with the encoder: rgb24 for png, yuv420p for webp, yuvj420p
    // for jpeg.
    const ProcessResult r = RunProgram(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=160x120"),
         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-pix_fmt"),
         f == u"png" ? QStringLiteral("rgb24")
                     : (f == u"webp" ? QStringLiteral("yuv420p") : QStringLiteral("yuvj420p")),
         QStringLiteral("-c:v"), codec, QStringLiteral("-update"), QStringLiteral("1"), QStringLiteral("-f"),
         QStringLiteral("image2"), path},
        {}, 120000);
    return r.started && !r.timedOut && r.exitCode == 0 && QFileInfo(path).size() > 0;
}

} // namespace vantelo::test
