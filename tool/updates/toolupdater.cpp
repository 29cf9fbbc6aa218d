#include "tool/updates/toolupdater.h"

#include "platform/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "platform/plist.h"
#include "platform/process.h"
#include "tool/updates/fetch.h"
#include "tool/updates/files.h"
#include "tool/updates/releasefiles.h"
#include "tool/updates/signature.h"

namespace vantelo {

namespace {

const QString kSums = QStringLiteral("SHA2-256SUMS");
const QString kSumsSignature = QStringLiteral("SHA2-256SUMS.sig");

} // namespace

QString defaultReleaseUrl()
{
    return QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download/");
}

UpdateSettings UpdateSettings::read(const QString& plistPath)
{
    UpdateSettings s;
    ReadPlist(plistPath, QStringLiteral("DownloaderReleaseURL"), s.releaseUrl);
    ReadPlist(plistPath, QStringLiteral("DownloaderSigningKey"), s.signingKeyFile);
    // The Preferences dialog keeps the switch as a true/false value; a text "false" or "0" also turns it off.
    s.checkForUpdates = readSettings(plistPath).valueOr({}).checkForUpdates;
    QString last;
    ReadPlist(plistPath, QStringLiteral("LastUpdateCheck"), last);
    s.lastCheck = QDateTime::fromString(last, Qt::ISODate);
    return s;
}

void UpdateSettings::recordCheck(const QString& plistPath, const QDateTime& when)
{
    WritePlist(plistPath, QStringLiteral("LastUpdateCheck"), when.toUTC().toString(Qt::ISODate));
}

bool UpdateSettings::checkDue(const QDateTime& now) const
{
    if (!checkForUpdates)
        return false;
    // A time in the future (a clock set back) does not hold checks off for ever.
    return !lastCheck.isValid() || lastCheck.secsTo(now) >= 24 * 3600 || lastCheck > now;
}

ToolUpdater::ToolUpdater(QObject* parent) : QObject(parent), m_verifier(findVerifier()) {}

ToolUpdater::~ToolUpdater() = default;

void ToolUpdater::setSettings(const UpdateSettings& settings)
{
    m_settings = settings;
}

QString ToolUpdater::toolPath() const
{
    return m_toolFolder + QStringLiteral("/youtube-dl");
}

QString ToolUpdater::previousPath() const
{
    return m_toolFolder + QStringLiteral("/youtube-dl.previous");
}

bool ToolUpdater::hasPrevious() const
{
    return QFileInfo(previousPath()).isFile();
}

QUrl ToolUpdater::assetUrl(const QString& name) const
{
    QString base = m_settings.releaseUrl.isEmpty() ? defaultReleaseUrl() : m_settings.releaseUrl;
    if (!base.endsWith(u'/'))
        base += u'/';
    return QUrl(base + name);
}

QString ToolUpdater::staged(const QString& name) const
{
    return m_stage_dir->filePath(name);
}

void ToolUpdater::update()
{
    if (isBusy())
        return;
    m_stage = Stage::Updating;
    m_pending = {kSums, kSumsSignature};
    fetchNext();
}

void ToolUpdater::check()
{
    if (isBusy())
        return;
    m_stage = Stage::Checking;
    m_pending = {kSums, kSumsSignature};
    fetchNext();
}

void ToolUpdater::cancel()
{
    if (!isBusy())
        return;
    end(fail(tr("The update was cancelled.")));
}

Status ToolUpdater::restorePrevious()
{
    if (isBusy())
        return fail(tr("An update is running."));
    if (!hasPrevious())
        return fail(tr("No previous downloader is kept."));
    return swapFiles(toolPath(), previousPath());
}

void ToolUpdater::fetchNext()
{
    if (!m_stage_dir) {
        m_stage_dir = std::make_unique<QTemporaryDir>(m_toolFolder + QStringLiteral("/.update-XXXXXX"));
        if (!m_stage_dir->isValid()) {
            const QString why = m_stage_dir->errorString();
            QTimer::singleShot(0, this, [this, why] {
                end(fail(tr("The tool folder %1 cannot take the download: %2").arg(m_toolFolder, why)));
            });
            return;
        }
    }
    const QString name = m_pending.takeFirst();
    if (m_fetch)
        m_fetch->deleteLater(); // it may be the one whose end brought us here
    m_fetch = new Fetch(&m_network, this);
    if (name == toolAssetName())
        connect(m_fetch, &Fetch::progress, this, &ToolUpdater::progress);
    connect(m_fetch, &Fetch::finished, this, [this, name](const Status& status) {
        if (!status) {
            end(status);
            return;
        }
        if (!m_pending.isEmpty())
            fetchNext();
        else if (name == kSumsSignature)
            verifyList();
        else
            verifyTool();
    });
    m_fetch->start(assetUrl(name), staged(name), m_timeout);
}

void ToolUpdater::verifyList()
{
    QByteArray key = shippedSigningKey();
    if (!m_settings.signingKeyFile.isEmpty()) {
        QFile file(m_settings.signingKeyFile);
        if (!file.open(QIODevice::ReadOnly)) {
            end(fail(
                tr("The signing key %1 could not be read: %2").arg(m_settings.signingKeyFile, file.errorString())));
            return;
        }
        key = file.readAll();
    }
    const quint64 generation = m_generation;
    verifySignature(this, m_verifier, key, staged(kSumsSignature), staged(kSums), m_stage_dir->path(),
                    [this, generation](const Status& status) {
                        if (generation != m_generation)
                            return;
                        if (!status) {
                            end(status);
                            return;
                        }
                        if (m_stage == Stage::Checking) {
                            QFile list(staged(kSums));
                            list.open(QIODevice::ReadOnly);
                            const Result<QByteArray> listed = listedSha256(list.readAll(), toolAssetName());
                            const Result<QByteArray> installed = fileSha256(toolPath());
                            Result<bool> answer = fail(listed ? installed.error() : listed.error());
                            if (listed && installed)
                                answer = *listed != *installed;
                            m_stage = Stage::Idle;
                            m_stage_dir.reset();
                            emit checked(answer);
                            return;
                        }
                        m_pending = {toolAssetName()};
                        fetchNext();
                    });
}

void ToolUpdater::verifyTool()
{
    QFile list(staged(kSums));
    if (!list.open(QIODevice::ReadOnly)) {
        end(fail(tr("The checksum list could not be read: %1").arg(list.errorString())));
        return;
    }
    const Result<QByteArray> listed = listedSha256(list.readAll(), toolAssetName());
    if (!listed) {
        end(fail(listed.error()));
        return;
    }
    const Result<QByteArray> actual = fileSha256(staged(toolAssetName()));
    if (!actual) {
        end(fail(actual.error()));
        return;
    }
    if (*actual != *listed) {
        end(fail(
            tr("The downloaded %1 does not match its checksum in the signed list (SHA-256 %2, listed %3).")
                .arg(toolAssetName(), QString::fromLatin1(actual->toHex()), QString::fromLatin1(listed->toHex()))));
        return;
    }
    tryTool();
}

void ToolUpdater::tryTool()
{
    // Verified: now it may run. It answers from where it was downloaded, beside the tool.
    const QString file = staged(toolAssetName());
    if (Status s = makeExecutableAndSync(file); !s) {
        end(s);
        return;
    }
    RunRequest request;
    request.tool = file;
    request.folder = m_stage_dir->path();
    request.arguments = {QStringLiteral("--version")};
    request.limits.deadline = std::chrono::seconds(120);
    const quint64 generation = m_generation;
    runInBackground(this, request, [this, generation](const RunOutput& output) {
        if (generation != m_generation)
            return;
        const QString answer = QString::fromUtf8(output.out).trimmed();
        if (!output.completed() || output.exitStatus != 0 || !toolVersionDate(answer)) {
            const QString said = QString::fromUtf8(output.err).trimmed().right(300);
            end(fail(tr("The new downloader does not work (%1)%2; the current one stays.")
                         .arg(describeRun(output), said.isEmpty() ? QString() : QStringLiteral(": ") + said)));
            return;
        }
        install(answer.section(u'\n', 0, 0));
    });
}

void ToolUpdater::install(const QString& version)
{
    if (Status s = installFile(staged(toolAssetName()), toolPath(), previousPath()); !s) {
        end(s);
        return;
    }
    end(success(), version);
}

void ToolUpdater::end(Status status, const QString& version)
{
    ++m_generation;
    const Stage stage = m_stage;
    m_stage = Stage::Idle;
    m_pending.clear();
    if (m_fetch) {
        m_fetch->disconnect(this);
        m_fetch->abort();
        m_fetch->deleteLater();
        m_fetch = nullptr;
    }
    m_stage_dir.reset();
    if (stage == Stage::Checking)
        emit checked(status ? Result<bool>(false) : Result<bool>(fail(status.error())));
    else
        emit finished(status, version);
}

} // namespace vantelo
