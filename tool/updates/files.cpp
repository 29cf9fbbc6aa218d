/*
 * Changes files on disk so that a name in use keeps pointing at a complete file. The installing
 * and swapping functions build on rename(), which replaces its target in one step, and use spare
 * hidden names in the same folder to undo a sequence that fails halfway. Content is flushed
 * through makeExecutableAndSync() and the renames through syncFolder(), since each covers only its
 * own part. The rest removes abandoned staging folders and runs child processes whose answers
 * arrive by signal.
 */
#include "tool/updates/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantelo {

namespace {

// Reads errno, so it has to be called before another system call can overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Flushes a folder's entries (the renames in it) to the disk; a failure here changes no outcome.
void syncFolder(const QString& folder)
{
    // The name of a file is stored in its folder, so flushing the file alone would not make a
    // rename last.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// rename() replaces an existing target atomically but fails across file systems, so both names
// must be on the same one.
Status renameOver(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return fail(QObject::tr("%1 could not be renamed to %2: %3").arg(from, to, systemError()));
    return success();
}

// A second name for path's file at link (hard link; a copy where links are not possible).
Status linkOrCopy(const QString& path, const QString& link)
{
    // link() and QFile::copy() both refuse an existing name, so a leftover from an earlier attempt
    // has to go first.
    QFile::remove(link);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0)
        return success();
    if (!QFile::copy(path, link))
        return fail(QObject::tr("%1 could not be kept as %2.").arg(path, link));
    // A hard link shares the content and mode of the original; a copy is a new file that needs its
    // own permissions and flush.
    return makeExecutableAndSync(link);
}

} // namespace

Status makeExecutableAndSync(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::chmod(name.constData(), 0755) != 0)
        return fail(QObject::tr("%1 could not be made executable: %2").arg(path, systemError()));
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(QObject::tr("%1 could not be opened: %2").arg(path, systemError()));
    const bool synced = ::fsync(fd) == 0;
    // Taken before close(), which may change errno; it means something only when the flush failed.
    const QString why = systemError();
    ::close(fd);
    if (!synced)
        return fail(QObject::tr("%1 could not be written to the disk: %2").arg(path, why));
    return success();
}

Status installFile(const QString& staged, const QString& target, const QString& keepAs)
{
    const QString folder = QFileInfo(target).absolutePath();
    // The earlier kept file stays reachable under a spare name until the new file is in place, so that
    // a failure at any step puts both names back as they were.
    QString earlier;
    // Tells putBack() that keepAs was created here with nothing before it, so undoing means
    // removing it. If there was an earlier file, renaming that one back replaces the new one as
    // well.
    bool keptNow = false;
    auto putBack = [&] {
        if (!earlier.isEmpty())
            ::rename(QFile::encodeName(earlier).constData(), QFile::encodeName(keepAs).constData());
        else if (keptNow)
            QFile::remove(keepAs);
    };
    // With no target there is nothing to keep, and a file already at keepAs is left alone.
    if (!keepAs.isEmpty() && QFileInfo::exists(target)) {
        // exists() follows links and is false for a dangling one, which still occupies the name;
        // isSymLink() catches it.
        if (QFileInfo(keepAs).exists() || QFileInfo(keepAs).isSymLink()) {
            earlier = folder + QStringLiteral("/.earlier-") + QFileInfo(keepAs).fileName();
            if (Status s = renameOver(keepAs, earlier); !s)
                return s;
        }
        // The kept file is a second name for target's file, so target itself does not disappear
        // while it is being kept.
        const QString kept = folder + QStringLiteral("/.keeping-") + QFileInfo(keepAs).fileName();
        if (Status s = linkOrCopy(target, kept); !s) {
            putBack();
            return s;
        }
        if (Status s = renameOver(kept, keepAs); !s) {
            QFile::remove(kept);
            putBack();
            return s;
        }
        keptNow = true;
    }
    // The one step that changes target: before it the old file is there, after it the new one.
    if (Status s = renameOver(staged, target); !s) {
        putBack();
        syncFolder(folder);
        return s;
    }
    if (!earlier.isEmpty())
        QFile::remove(earlier);
    syncFolder(folder);
    return success();
}

Status swapFiles(const QString& a, const QString& b)
{
    if (!QFileInfo::exists(a) || !QFileInfo::exists(b))
        return fail(QObject::tr("%1 and %2 cannot be exchanged: one of them is missing.").arg(a, b));
    const QString folder = QFileInfo(a).absolutePath();
    const QString spare = folder + QStringLiteral("/.swapping-") + QFileInfo(a).fileName();
    // With X at a and Y at b: the spare name gets X, then b moves over a (a is Y), then the spare
    // moves over b (b is X).
    if (Status s = linkOrCopy(a, spare); !s)
        return s;
    if (Status s = renameOver(b, a); !s) {
        QFile::remove(spare);
        return s;
    }
    if (Status s = renameOver(spare, b); !s) {
        // a holds b's file now: both go back where they were.
        // Should that fail too, the first failure is the one told.
        if (renameOver(a, b))
            static_cast<void>(renameOver(spare, a));
        syncFolder(folder);
        return s;
    }
    syncFolder(folder);
    return success();
}

QStringList removeStaleStagingFolders(const QString& toolFolder, const QDateTime& before)
{
    // QTemporaryDir fills its template with six characters, so ".deno-a1B2c3" matches and
    // ".deno-old" does not.
    static const QRegularExpression shape(QStringLiteral("^\\.(?:update|deno)-[A-Za-z0-9]{6}$"));
    QStringList removed;
    const QDir folder(toolFolder);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!shape.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        struct stat st;
        // lstat() does not follow links, so a link put in the folder's place is skipped, as is a
        // folder of another user.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // The file time is used in whole seconds and a tie keeps the folder: with `before` at
        // second 100, one stamped 99 goes and one stamped 100 stays.
        if (QDateTime::fromSecsSinceEpoch(st.st_mtime, Qt::UTC) >= before)
            continue; // made by this run of the program
        if (QDir(path).removeRecursively())
            removed << name;
    }
    return removed;
}

void removeStaleStagingFoldersLater(const QString& toolFolder, const QDateTime& before)
{
    QThreadPool::globalInstance()->start([toolFolder, before] { removeStaleStagingFolders(toolFolder, before); });
}

MonitoredRun* runInBackground(QObject* owner, const RunRequest& request, std::function<void(const RunOutput&)> done)
{
    auto* run = new MonitoredRun(owner);
    run->setCollectAll(true);
    RunRequest ending = request;
    ending.endWithProgram = true;
    // With owner as the context, Qt drops the connection when owner is destroyed, and done is not
    // called.
    QObject::connect(run, &MonitoredRun::finished, owner, [run, done = std::move(done)] {
        const RunOutput output = run->result();
        // Scheduled before done, which works on a local copy of the output and may itself destroy
        // owner, the run's parent.
        run->deleteLater();
        done(output);
    });
    // Started after the connection is made, so that even an immediate end is heard.
    run->start(ending);
    return run;
}

QString describeRun(const RunOutput& output)
{
    switch (output.end) {
    case RunEnd::Exited:
        return QObject::tr("exit status %1").arg(output.exitStatus);
    case RunEnd::NotStarted:
        return QObject::tr("could not start: %1").arg(output.startError);
    case RunEnd::DeadlinePassed:
    case RunEnd::Silent:
        return QObject::tr("took too long");
    case RunEnd::Overflowed:
        return QObject::tr("wrote too much");
    case RunEnd::Stopped:
        return QObject::tr("stopped");
    }
    return {};
}

} // namespace vantelo
