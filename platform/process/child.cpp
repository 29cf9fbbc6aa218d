/*
 * Turns a run request into a running child process whose output the program reads through
 * non-blocking pipes, with small helpers for descriptors and wait statuses. The request is first
 * copied into byte strings and an argument vector, then the pipes are made, the tool is started,
 * and the program keeps just its own ends. A failure on the way closes the pipes made so far and
 * comes back as an error text.
 */
#include "platform/process/child.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantelo::detail {

// The caller's variable becomes -1, so closing it a second time does nothing.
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

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A child killed by signal 9 gives 128 + 9 = 137; a status that is neither an exit nor a death by
// signal gives -1.
int statusFromWait(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void reapBlocking(pid_t pid)
{
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

Status prepare(const RunRequest& request, Prepared& p)
{
    if (request.tool.isEmpty())
        return fail(QStringLiteral("No program was named."));
    // A relative tool is a file in the folder; there is no PATH search. The path is made
    // absolute here, as the child runs it after moving into the folder.
    QString path = request.tool;
    // With the current directory /work, folder "sub" and tool "run" give /work/sub/run. Without a
    // folder the path stays as given.
    if (!request.folder.isEmpty() && QDir::isRelativePath(path)) {
        QString folder = request.folder;
        if (QDir::isRelativePath(folder))
            folder = QDir::currentPath() + u'/' + folder;
        path = folder + u'/' + path;
    }
    p.path = QFile::encodeName(path);
    p.folder = QFile::encodeName(request.folder);
    p.endWithProgram = request.endWithProgram;
    p.args.reserve(request.arguments.size() + 1);
    p.args.append(QFile::encodeName(request.tool));
    for (const QString& a : request.arguments)
        p.args.append(a.toUtf8());
    p.argv.reserve(size_t(p.args.size()) + 1);
    // argv points into the buffers of args, so args must stay alive and unchanged for as long as
    // argv is used.
    for (QByteArray& a : p.args)
        p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    return success();
}

Result<Child> startChild(const RunRequest& request, bool withInput)
{
    Prepared prepared;
    if (Status ok = prepare(request, prepared); !ok)
        return fail(ok.error());
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* fds : {outPipe, errPipe, inPipe}) {
            closeFd(fds[0]);
            closeFd(fds[1]);
        }
    };
    if (!makePipe(outPipe) || !makePipe(errPipe) || (withInput && !makePipe(inPipe))) {
        // Kept before closeAll(), as close may overwrite errno.
        const int e = errno;
        closeAll();
        return fail(errorText(e));
    }
    prepared.input = inPipe[0];
    pid_t pid = -1;
    const Status started = startTool(prepared, outPipe[1], errPipe[1], pid);
    // The child has its own copies by now. If the program kept a write end open, reading the pipe
    // would never reach the end of the stream.
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(inPipe[0]);
    if (!started) {
        closeAll();
        return fail(started.error());
    }
    setNonBlocking(outPipe[0]);
    setNonBlocking(errPipe[0]);
    if (inPipe[1] >= 0)
        setNonBlocking(inPipe[1]);
    Child c;
    c.pid = pid;
    c.out = outPipe[0];
    c.err = errPipe[0];
    c.in = inPipe[1];
    c.endFd = openEndFd(pid);
    return c;
}

} // namespace vantelo::detail
