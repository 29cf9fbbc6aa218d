// Runs to the end on the calling thread: runToEnd and the helpers built on it.
#include "platform/process.h"
#include "platform/process/watch.h"

#include <algorithm>

namespace vantelo {

using namespace detail;

// Errors follow the whole of the output, not in order of arrival. Each stream is decoded by
// itself, so a character cut off at the end of one cannot mix with bytes of the other.
QString RunOutput::text() const
{
    return decodeUtf8Lenient(out) + decodeUtf8Lenient(err);
}

// Blocks the calling thread until the run is over. After a failed start, only startError is set.
RunOutput runToEnd(const RunRequest& request)
{
    RunOutput result;
    Result<Child> child = startChild(request);
    if (!child) {
        result.startError = child.error();
        return result;
    }
    Watch watch(*child, request.limits);
    const qsizetype cap = std::max<qsizetype>(0, request.limits.outputCap);
    bool overflowed = false;
    const Watch::Sink sink = [&](bool isErr, const char* p, qsizetype n) {
        // Output past the cap is dropped, while the loop goes on until the child has ended.
        if (overflowed)
            return;
        const qsizetype together = result.out.size() + result.err.size();
        if (!appendUnderCap(isErr ? result.err : result.out, together, cap, p, n))
            overflowed = true;
    };
    for (;;) {
        const bool ended = watch.pump(watch.nextCheck(), -1, sink);
        // Comes before the test of ended, so that an overflow in the last pump still reaches the
        // watch before its reason is read.
        if (overflowed)
            watch.endGroup(RunEnd::Overflowed, kKillDelay);
        if (ended)
            break;
        watch.checkLimits();
    }
    watch.finishGroup(-1, [] { return false; });
    result.end = watch.reason().value_or(RunEnd::Exited);
    result.exitStatus = watch.child().status;
    return result;
}

} // namespace vantelo

using vantelo::RunRequest;

// The output "a\n\nb" gives three lines, the middle one empty; no output gives the single line
// "ok". The exit status and startError are not passed on.
QStringList runOSX(const QString& tool, const QString& folder, const QStringList& arguments,
                   const vantelo::RunLimits& limits)
{
    const vantelo::RunOutput o = vantelo::runToEnd(RunRequest{tool, folder, arguments, limits});
    QStringList lines = splitOutputLines(o.text());
    if (lines.isEmpty())
        lines.append(QStringLiteral("ok"));
    return lines;
}

// Unlike runOSX, gives the whole text as one element, line breaks included, and an empty list when
// there is none.
QStringList runSynchronous(const QString& tool, const QString& folder, const QStringList& arguments,
                           const vantelo::RunLimits& limits)
{
    const vantelo::RunOutput o = vantelo::runToEnd(RunRequest{tool, folder, arguments, limits});
    const QString text = o.text();
    if (text.isEmpty())
        return {};
    return {text};
}
