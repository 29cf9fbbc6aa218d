#include "tool/updates/denoinstaller.h"

#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "platform/process.h"
#include "tool/updates/fetch.h"
#include "tool/updates/files.h"
#include "tool/updates/jsruntime.h"
#include "tool/updates/releasefiles.h"

namespace vantelo {

namespace {

// Copies one member of a zip archive to a file: python3 <this> <archive> <member> <output>.
const char kUnzipOne[] = R"(import shutil, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive, archive.open(sys.argv[2]) as src, open(sys.argv[3], 'wb') as dst:
    shutil.copyfileobj(src, dst)
)";

} // namespace

QString defaultDenoReleaseUrl()
{
    return QStringLiteral("https://github.com/denoland/deno/releases/latest/download/");
}

DenoInstaller::DenoInstaller(QObject* parent) : QObject(parent), m_asset(denoAssetName()) {}

DenoInstaller::~DenoInstaller() = default;

QString DenoInstaller::denoPath() const
{
    return m_toolFolder + QStringLiteral("/deno");
}

void DenoInstaller::install()
{
    if (m_busy)
        return;
    m_busy = true;
    if (m_asset.isEmpty()) {
        QTimer::singleShot(0, this, [this] { end(fail(tr("Deno publishes no program for this system."))); });
        return;
    }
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

void DenoInstaller::fetch(const QString& name, bool reportProgress)
{
    if (m_fetch)
        m_fetch->deleteLater();
    m_fetch = new Fetch(&m_network, this);
    if (reportProgress)
        connect(m_fetch, &Fetch::progress, this, &DenoInstaller::progress);
    connect(m_fetch, &Fetch::finished, this, [this, reportProgress](const Status& status) {
        if (!status)
            end(status);
        else if (!reportProgress)
            fetch(m_asset, true);
        else
            verifyAndUnpack();
    });
    QString base = m_releaseUrl.isEmpty() ? defaultDenoReleaseUrl() : m_releaseUrl;
    if (!base.endsWith(u'/'))
        base += u'/';
    m_fetch->start(QUrl(base + name), m_stage->filePath(name), m_timeout);
}

void DenoInstaller::verifyAndUnpack()
{
    QFile sumFile(m_stage->filePath(m_asset + QStringLiteral(".sha256sum")));
    sumFile.open(QIODevice::ReadOnly);
    const Result<QByteArray> published = firstSha256(sumFile.readAll());
    if (!published) {
        end(fail(published.error()));
        return;
    }
    const Result<QByteArray> actual = fileSha256(m_stage->filePath(m_asset));
    if (!actual) {
        end(fail(actual.error()));
        return;
    }
    if (*actual != *published) {
        end(fail(tr("The downloaded %1 does not match its published checksum (SHA-256 %2, published %3).")
                     .arg(m_asset, QString::fromLatin1(actual->toHex()), QString::fromLatin1(published->toHex()))));
        return;
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        end(fail(tr("The archive cannot be unpacked: python3 was not found.")));
        return;
    }
    RunRequest request;
    request.tool = python;
    request.folder = m_stage->path();
    request.arguments = {QStringLiteral("-c"), QString::fromUtf8(kUnzipOne), m_stage->filePath(m_asset),
                         QStringLiteral("deno"), m_stage->filePath(QStringLiteral("deno"))};
    request.limits.deadline = std::chrono::seconds(120);
    const quint64 generation = m_generation;
    runInBackground(this, request, [this, generation](const RunOutput& output) {
        if (generation != m_generation)
            return;
        if (!output.completed() || output.exitStatus != 0) {
            end(fail(tr("The archive could not be unpacked (%1): %2")
                         .arg(describeRun(output), QString::fromUtf8(output.err).trimmed().right(300))));
            return;
        }
        tryDeno();
    });
}

void DenoInstaller::tryDeno()
{
    const QString file = m_stage->filePath(QStringLiteral("deno"));
    if (Status s = makeExecutableAndSync(file); !s) {
        end(s);
        return;
    }
    RunRequest request;
    request.tool = file;
    request.folder = m_stage->path();
    request.arguments = {QStringLiteral("--version")};
    request.limits.deadline = std::chrono::seconds(60);
    const quint64 generation = m_generation;
    runInBackground(this, request, [this, generation, file](const RunOutput& output) {
        if (generation != m_generation)
            return;
        const QString answer = QString::fromUtf8(output.out).trimmed();
        if (!output.completed() || output.exitStatus != 0 || !jsRuntimeUsable(QStringLiteral("deno"), answer)) {
            end(fail(tr("The downloaded Deno does not work (%1).").arg(describeRun(output))));
            return;
        }
        if (Status s = installFile(file, denoPath()); !s) {
            end(s);
            return;
        }
        end(success(), answer.section(u'\n', 0, 0));
    });
}

void DenoInstaller::end(Status status, const QString& version)
{
    ++m_generation;
    m_busy = false;
    if (m_fetch) {
        m_fetch->disconnect(this);
        m_fetch->abort();
        m_fetch->deleteLater();
        m_fetch = nullptr;
    }
    m_stage.reset();
    emit finished(status, version);
}

} // namespace vantelo
