#pragma once
// File steps of an install: flushing a file to the disk, putting a staged file in place in one rename,
// keeping the replaced file beside it, swapping two files, and running a child in the background.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/process.h"
#include "platform/result.h"

namespace vantelo {

// Makes path executable (0755) and flushes its content to the disk.
Status makeExecutableAndSync(const QString& path);

// Puts staged (a file in target's folder, or on the same file system) at target in one rename.
// When keepAs is given and target exists, target's file is first kept as keepAs (replacing what was
// there), so that at every moment target holds either the old file or the new one. A failure at any
// step leaves both names as they were, the earlier keepAs file included.
Status installFile(const QString& staged, const QString& target, const QString& keepAs = {});

// Exchanges the files at a and b (both must exist); at every moment a holds one of the two, and a
// failure puts both back.
Status swapFiles(const QString& a, const QString& b);

// Removes the staging folders that an update or an installation left in toolFolder when the program
// was killed: folders (never links) of this user named ".update-" or ".deno-" and six letters or
// digits, last changed before `before`. Returns the names removed. Blocks: call it off the
// user-interface thread.
QStringList removeStaleStagingFolders(const QString& toolFolder, const QDateTime& before);
// The same on a thread of the program's pool.
void removeStaleStagingFoldersLater(const QString& toolFolder, const QDateTime& before);

// Runs the request in the background; done gets its output on owner's thread. Nothing is called
// once owner is gone. The run (a child of owner, deleted after done) can be stopped until done.
// The child ends with the program.
MonitoredRun* runInBackground(QObject* owner, const RunRequest& request, std::function<void(const RunOutput&)> done);

// The answer of one background step of an object that drops the answers of the steps it has
// ended by moving `generation` on: done is called only while generation has the value it has
// now, and `run` (the object's handle of the step's run) is cleared first. Both are members of
// the object that owns the run, so they outlive every answer.
template <typename Done>
auto whileCurrent(const quint64& generation, MonitoredRun*& run, Done done)
{
    return [&generation, &run, started = generation, done = std::move(done)](const auto& answer) {
        if (generation != started)
            return;
        run = nullptr;
        done(answer);
    };
}

// A short description of how a run ended, for messages.
QString describeRun(const RunOutput& output);

} // namespace vantelo
