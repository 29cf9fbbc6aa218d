#include "platform/process/child.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantelo::detail {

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
    for (QByteArray& a : p.args)
        p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    return success();
}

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
    const Status started = startTool(prepared, outPipe[1], errPipe[1], pid);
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

} // namespace vantelo::detail
