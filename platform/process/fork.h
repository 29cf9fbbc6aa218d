// Starting a process with fork and exec, for the portable start and the detached opener: the
// child sets itself up with async-signal-safe calls only and reports on a close-on-exec pipe
// why it could not reach exec.
#pragma once

#include <sys/types.h>

#include "platform/process/child.h"

namespace vantelo::detail {

enum class Grouping { OwnGroup, OwnSession };

struct ForkSetup
{
    const Prepared* prepared = nullptr;
    Grouping grouping = Grouping::OwnGroup;
    int out = -1; // becomes standard output; -1: /dev/null
    int err = -1; // becomes standard error; -1: /dev/null
    bool nullInput = false;
    int report = -1;   // write end of the close-on-exec pipe that carries an errno on failure
    int maxFd = 0;     // descriptors from 3 up to this one are closed
    pid_t parent = -1; // the program, when the child is to end with it (Linux); -1: not
};

// Runs in the new child, between fork and exec.
[[noreturn]] void becomeTool(const ForkSetup& s);
// Writes the errno on the report pipe and ends the child.
[[noreturn]] void childFail(int report, int err);

struct Forked
{
    pid_t pid = -1;
    int report = -1; // read end of the report pipe; see takeReport()
};

// Forks with every signal blocked, so that no handler of the program runs in the child. The
// new process runs inChild, which ends in exec or _exit. The report pipe and the highest
// descriptor of the set-up are filled in here.
Result<Forked> forkChild(ForkSetup setup, void (*inChild)(const ForkSetup&));
// Waits for the report of a forked child and closes it: 0 when the tool reached exec (the
// pipe closed), else the errno it failed with.
int takeReport(int& report);

// Starts the prepared tool with fork and exec in a process group of its own, with the given
// write ends as its standard output and standard error; a prepared endWithProgram makes it
// end with the program where the system can (Linux).
Status startForked(const Prepared& prepared, int outWrite, int errWrite, pid_t& pid);

} // namespace vantelo::detail
