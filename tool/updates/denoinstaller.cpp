/*
 * Carries one installation through a chain of asynchronous steps: the checksum file, the archive,
 * the check and unpacking on a worker thread, a trial run, and the rename into place. Each step
 * starts the next from its completion callback, and success, failure and cancellation alike leave
 * through end(), which tears everything down before it emits finished(). The worker gets copies of
 * what it needs and posts its result back, so the members change on the object's own thread. A
 * generation counter, raised by end(), marks answers that belong to an attempt already over.
 */
#include "tool/updates/denoinstaller.h"

#include <QFile>
#include <QTimer>
#include <QUrl>

#include "platform/process.h"
#include "platform/regularfile.h"
#include "tool/updates/fetch.h"
#include "tool/updates/files.h"
#include "tool/updates/jsruntime.h"
#include "tool/updates/releasefiles.h"
#include "tool/updates/unzip.h"

namespace vantelo {

QString defaultDenoReleaseUrl()
{
    return QStringLiteral("https://github.com/denoland/deno/releases/latest/download/");
}

DenoInstaller::DenoInstaller(QObject* parent) : QObject(parent), m_asset(denoAssetName()) {}

DenoInstaller::~DenoInstaller()
{
    // A std::thread that is destroyed while joinable terminates the program, and the worker posts
    // to this object, so it has to be joined here.
    stopUnpacking();
}

void DenoInstaller::stopUnpacking()
{
    if (m_cancelUnpacking)
        m_cancelUnpacking->store(true);
    // The unpacking looks at the flag between chunks, so this wait is short.
    if (m_unpacking.joinable())
        m_unpacking.join();
    m_cancelUnpacking.reset();
}

QString DenoInstaller::denoPath() const
{
    return m_toolFolder + QStringLiteral("/deno");
}

void DenoInstaller::install()
{
    // A second call during an installation is dropped and brings no finished() of its own.
    if (m_busy)
        return;
    m_busy = true;
    if (m_asset.isEmpty()) {
        // Reported from the event loop, so that finished() does not fire inside the caller's
        // install().
        QTimer::singleShot(0, this, [this] { end(fail(tr("Deno publishes no program for this system."))); });
        return;
    }
    // Staging inside the tool folder keeps the final rename on one file system. The name has the
    // shape that removeStaleStagingFolders() looks for after a killed run.
    m_stage = std::make_unique<QTemporaryDir>(m_toolFolder + QStringLiteral("/.deno-XXXXXX"));
    if (!m_stage->isValid()) {
        const QString why = m_stage->errorString();
        QTimer::singleShot(0, this, [this, why] {
            end(fail(tr("The tool folder %1 cannot take the download: %2").arg(m_toolFolder, why)));
        });
        return;
    }
    fetch(m_asset + QStringLiteral(".sha256sum"), false);
}

void DenoInstaller::cancel()
{
    if (m_busy)
        end(fail(tr("The installation was cancelled.")));
}

// reportProgress also tells the two downloads apart: false is the checksum, with the small limit
// and the archive as its next step; true is the archive, followed by the check.
void DenoInstaller::fetch(const QString& name, bool reportProgress)
{
    // The archive's fetch starts inside the checksum fetch's finished() signal, so the old object
    // is still on the call stack and must not be deleted directly.
    if (m_fetch)
        m_fetch->deleteLater();
    m_fetch = new Fetch(&m_network, this);
    if (reportProgress)
        connect(m_fetch, &Fetch::progress, this, &DenoInstaller::progress);
    m_fetch->setLimit(reportProgress ? kDenoArchiveLimit : kDenoChecksumLimit);
    connect(m_fetch, &Fetch::finished, this, [this, reportProgress](const Status& status) {
        if (!status)
            end(status);
        else if (!reportProgress)
            fetch(m_asset, true);
        else
            verifyAndUnpack();
    });
    QString base = m_releaseUrl.isEmpty() ? defaultDenoReleaseUrl() : m_releaseUrl;
    // The name is simply appended: without the slash, "download" and "deno.zip" would become
    // "downloaddeno.zip".
    if (!base.endsWith(u'/'))
        base += u'/';
    m_fetch->start(QUrl(base + name), m_stage->filePath(name), m_timeout);
}

void DenoInstaller::verifyAndUnpack()
{
    const Result<QByteArray> sumText =
        readRegularFile(m_stage->filePath(m_asset + QStringLiteral(".sha256sum")), kDenoChecksumLimit);
    if (!sumText) {
        end(fail(sumText.error()));
        return;
    }
    const Result<QByteArray> published = publishedSha256(*sumText, m_asset);
    if (!published) {
        end(fail(published.error()));
        return;
    }
    // Checked and unpacked here rather than by a child, which a killed program could not end, and
    // on a thread of its own.
    const QString archive = m_stage->filePath(m_asset);
    const QString output = m_stage->filePath(QStringLiteral("deno"));
    const QString asset = m_asset;
    const QByteArray expected = *published;
    const quint64 generation = m_generation;
    // Each unpacking has a flag of its own. The thread holds a share of it, so it stays valid
    // there whatever happens to the member.
    m_cancelUnpacking = std::make_shared<std::atomic<bool>>(false);
    // This object outlives the thread: its end and its destruction wait for it.
    m_unpacking = std::thread([this, archive, output, asset, expected, generation, cancelled = m_cancelUnpacking] {
        Status unpacked = success();
        // The whole archive is hashed before any of it is unpacked; a mismatch leaves the zip
        // unopened.
        const Result<QByteArray> actual = fileSha256(archive);
        if (!actual)
            unpacked = fail(actual.error());
        else if (*actual != expected)
            unpacked =
                fail(tr("The downloaded %1 does not match its published checksum (SHA-256 %2, published %3).")
                         .arg(asset, QString::fromLatin1(actual->toHex()), QString::fromLatin1(expected.toHex())));
        else if (Status s =
                     extractZipMember(archive, QStringLiteral("deno"), output, kDenoUnpackedLimit, cancelled.get());
                 !s)
            unpacked = fail(tr("The archive could not be unpacked: %1").arg(s.error()));
        if (cancelled->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, unpacked, generation] {
                // A result can already be queued when the attempt ends. If the thread started
                // under generation 4 and cancel() made it 5, the result is dropped here.
                if (generation != m_generation)
                    return;
                // The thread has posted its last work, so the join is brief; the member must not
                // be joinable when the next thread is assigned to it.
                if (m_unpacking.joinable())
                    m_unpacking.join();
                m_cancelUnpacking.reset();
                if (!unpacked) {
                    end(unpacked);
                    return;
                }
                tryDeno();
            },
            Qt::QueuedConnection);
    });
}

void DenoInstaller::tryDeno()
{
    const QString file = m_stage->filePath(QStringLiteral("deno"));
    // The trial needs the execute permission, and the flush puts the content on the disk before
    // the rename gives it its final name.
    if (Status s = makeExecutableAndSync(file); !s) {
        end(s);
        return;
    }
    RunRequest request;
    request.tool = file;
    request.folder = m_stage->path();
    request.arguments = {QStringLiteral("--version")};
    request.limits.deadline = std::chrono::seconds(60);
    // whileCurrent() keeps references to both members and clears m_run before the callback, so
    // end() does not stop a run that has already answered.
    m_run = runInBackground(this, request, whileCurrent(m_generation, m_run, [this, file](const RunOutput& output) {
                                const QString answer = QString::fromUtf8(output.out).trimmed();
                                if (!output.completed() || output.exitStatus != 0 ||
                                    !jsRuntimeUsable(QStringLiteral("deno"), answer)) {
                                    end(fail(tr("The downloaded Deno does not work (%1).").arg(describeRun(output))));
                                    return;
                                }
                                if (Status s = installFile(file, denoPath()); !s) {
                                    end(s);
                                    return;
                                }
                                end(success(), answer.section(u'\n', 0, 0));
                            }));
}

void DenoInstaller::end(Status status, const QString& version)
{
    // Raised first, so that whatever the teardown below lets through already counts as stale.
    ++m_generation;
    m_busy = false;
    // The thread reads and writes inside the staging folder, so it must be joined before m_stage
    // is reset.
    stopUnpacking();
    if (m_run) {
        m_run->stop(); // its answer is ignored: the generation has moved on
        m_run = nullptr;
    }
    if (m_fetch) {
        // Aborting a reply emits its finished signal at once; still connected, that would lead
        // back into end().
        m_fetch->disconnect(this);
        m_fetch->abort();
        m_fetch->deleteLater();
        m_fetch = nullptr;
    }
    m_stage.reset();
    // Emitted last, when nothing of this attempt is left, so a listener may call install() again
    // straight away.
    emit finished(status, version);
}

} // namespace vantelo
