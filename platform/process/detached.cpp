// The detached opener: a tool started in a session of its own and never waited for.
#include "platform/process.h"
#include "platform/process/fork.h"

#include <cerrno>

#include <unistd.h>

namespace vantelo {

using namespace detail;

namespace {

// The middle process: forks the tool and ends at once, so that the system adopts the tool
// and reaps it when it ends.
[[noreturn]] void startOrphan(const ForkSetup& setup)
{
    const pid_t tool = ::fork();
    if (tool == 0)
        becomeTool(setup);
    if (tool < 0)
        childFail(setup.report, errno);
    ::_exit(0);
}

} // namespace

Status startDetached(const RunRequest& request)
{
    Prepared prepared;
    if (Status ok = prepare(request, prepared); !ok)
        return ok;
    ForkSetup setup;
    setup.prepared = &prepared;
    setup.grouping = Grouping::OwnSession;
    setup.nullInput = true;
    Result<Forked> middle = forkChild(setup, startOrphan);
    if (!middle)
        return fail(middle.error());
    Forked forked = *middle;
    reapBlocking(forked.pid);
    // The report pipe closes when the tool reaches exec (close-on-exec) or fails.
    if (const int err = takeReport(forked.report); err != 0)
        return fail(errorText(err));
    return success();
}

} // namespace vantelo
