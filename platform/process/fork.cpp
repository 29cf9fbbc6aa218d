#include "platform/process/fork.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <unistd.h>

extern char** environ;

namespace vantelo::detail {
namespace {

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

} // namespace

void childFail(int report, int err)
{
    (void)!::write(report, &err, sizeof err);
    ::_exit(127);
}

void becomeTool(const ForkSetup& s)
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
#if defined(__linux__)
    if (s.parent > 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            childFail(s.report, errno);
        // The program may have ended before the request took hold.
        if (::getppid() != s.parent)
            ::_exit(127);
    }
#endif

    int devNull = -1;
    if (s.out < 0 || s.err < 0 || s.nullInput) {
        devNull = ::open("/dev/null", O_RDWR);
        if (devNull < 0)
            childFail(s.report, errno);
    }
    if (s.nullInput && ::dup2(devNull, STDIN_FILENO) < 0)
        childFail(s.report, errno);
    if (!s.nullInput && s.prepared->input >= 0 && ::dup2(s.prepared->input, STDIN_FILENO) < 0)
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

Result<Forked> forkChild(ForkSetup setup, void (*inChild)(const ForkSetup&))
{
    int report[2];
    if (!makePipe(report))
        return fail(errorText(errno));
    setup.report = report[1];
    setup.maxFd = highestDescriptor();
    pid_t child;
    int forkErr = 0;
    {
        SignalBlock block;
        child = ::fork();
        if (child == 0) {
            inChild(setup);
            ::_exit(127);
        }
        forkErr = errno;
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return fail(errorText(forkErr));
    }
    return Forked{child, report[0]};
}

Status startForked(const Prepared& prepared, int outWrite, int errWrite, pid_t& pid)
{
    ForkSetup setup;
    setup.prepared = &prepared;
    setup.out = outWrite;
    setup.err = errWrite;
    if (prepared.endWithProgram)
        setup.parent = ::getpid();
    Result<Forked> child = forkChild(setup, becomeTool);
    if (!child)
        return fail(child.error());
    Forked forked = *child;
    // Also from here, so that the group exists before anyone signals it.
    ::setpgid(forked.pid, forked.pid);
    if (const int err = takeReport(forked.report); err != 0) {
        reapBlocking(forked.pid);
        return fail(errorText(err));
    }
    pid = forked.pid;
    return success();
}

int takeReport(int& report)
{
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(report, &err, sizeof err);
        if (n < 0 && errno == EINTR)
            continue;
        closeFd(report);
        return n == ssize_t(sizeof err) ? err : 0;
    }
}

} // namespace vantelo::detail
