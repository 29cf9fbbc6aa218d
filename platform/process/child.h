// The runner's inside: a child process started in a process group of its own, with two
// pipes for its output. How it is started depends on the system (start_linux.cpp with the
// Linux calls, start_posix.cpp with POSIX calls only; CMake builds one of them).
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <vector>

#include <sys/types.h>

#include "platform/process.h"
#include "platform/result.h"

namespace vantelo::detail {

struct Child
{
    pid_t pid = -1; // also the id of its process group
    int out = -1;   // read end of the standard-output pipe
    int err = -1;   // read end of the standard-error pipe
    int in = -1;    // write end of the standard-input pipe, when one was asked for; else -1
    int endFd = -1; // readable once the child has ended; -1 where there is none
    bool reaped = false;
    int status = -1; // exit status or 128 + signal, once reaped
};

// Everything the child needs, prepared before it is started so that the child itself does
// nothing but system calls.
struct Prepared
{
    QByteArray path;   // the file to execute
    QByteArray folder; // empty: the program's own
    QByteArrayList args;
    std::vector<char*> argv;
    bool endWithProgram = false;
    int input = -1; // becomes the child's standard input; -1: it inherits the program's
};

Status prepare(const RunRequest& request, Prepared& p);

// Starts the child in a process group of its own, with two pipes for its output, and with a
// pipe for its standard input when withInput is set (else it inherits the program's).
Result<Child> startChild(const RunRequest& request, bool withInput = false);

void closeFd(int& fd);
void setCloseOnExec(int fd);
void setNonBlocking(int fd);
QString errorText(int err);
int statusFromWait(int status);
// Waits until the child has ended and reaps it, whatever its status.
void reapBlocking(pid_t pid);

// Per system:
// A pipe whose two ends are closed on exec.
bool makePipe(int fds[2]);
// A descriptor that becomes readable once the child has ended; -1 where there is none.
int openEndFd(pid_t pid);
// Starts the prepared tool in a process group of its own with the given write ends as its
// standard output and standard error, and only those beside standard input (prepared.input, or the
// program's own).
Status startTool(const Prepared& prepared, int outWrite, int errWrite, pid_t& pid);

} // namespace vantelo::detail
