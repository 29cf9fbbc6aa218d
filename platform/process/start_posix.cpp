// Starting a child with POSIX calls only (macOS, and Linux when the build asks for it): fork
// and exec with the folder and the descriptors set up in the child. There is no descriptor
// for the child's end, so the watch looks for it with a short polling wait.
#include "platform/process/child.h"
#include "platform/process/fork.h"

#include <unistd.h>

namespace vantelo::detail {

bool makePipe(int fds[2])
{
    if (::pipe(fds) != 0)
        return false;
    setCloseOnExec(fds[0]);
    setCloseOnExec(fds[1]);
    return true;
}

int openEndFd(pid_t)
{
    return -1;
}

Status startTool(const Prepared& prepared, int outWrite, int errWrite, pid_t& pid)
{
    return startForked(prepared, outWrite, errWrite, pid);
}

} // namespace vantelo::detail
