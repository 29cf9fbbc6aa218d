#pragma once
// The queue's side of one download under way, shared by the queue's list and its runs.

#include <QString>

#include <utility>

#include "downloads/downloadprogress.h"
#include "downloads/downloadqueue.h"
#include "downloads/failurereason.h"
#include "platform/process.h"

namespace vantelo {

// One download under way: the tool's monitored run and what its ticks learn.
struct DownloadQueue::Run
{
    MonitoredRun run;
    QString folder;           // the folder it writes in, fixed when it starts
    QString target;           // the path it writes, once known
    bool namedByTool = false; // the entry has no file name: the tool names the file
    bool pausing = false;     // ended by pause(): its files stay, the entry is not judged
    bool yielding = false;    // the tool named a file another entry holds: the entry waits for it
    bool startedOver = false; // the server could not continue the partial file
    TDownloadProgress progress;
    QString amount; // the latest amount text
    // Why the file's sound is not in the language asked for; empty when it is or none was asked.
    QString languageNote;
    QString out; // what it printed so far on standard output, kept as an entry keeps it
    QString err; // and on standard error

    // The run hands over its output chunk by chunk.
    void takeChunks()
    {
        for (auto [buffer, chunk] : {std::pair{&out, &run.outText}, std::pair{&err, &run.outTexterr}}) {
            buffer->append(*chunk);
            if (buffer->size() > 2 * kToolOutputLimit)
                *buffer = keptToolOutput(*buffer);
        }
    }
    // Standard output followed by standard error, as the run's output text.
    QString output() const { return out + err; }
};

} // namespace vantelo
