// Starting a child with the calls Linux has (glibc 2.34 and later): pipe2, posix_spawn with a
// folder and closefrom, and a pidfd that reports the child's end.
#include "platform/process/child.h"
#include "platform/process/fork.h"

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace vantelo::detail {

bool makePipe(int fds[2])
{
    return ::pipe2(fds, O_CLOEXEC) == 0;
}

int openEndFd(pid_t pid)
{
#if defined(SYS_pidfd_open)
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

Status startTool(const Prepared& prepared, int outWrite, int errWrite, pid_t& pid)
{
    // posix_spawn cannot ask for a signal at the parent's end; fork and exec can.
    if (prepared.endWithProgram)
        return startForked(prepared, outWrite, errWrite, pid);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!prepared.folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, prepared.folder.constData());
    if (prepared.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, prepared.input, STDIN_FILENO);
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

} // namespace vantelo::detail
