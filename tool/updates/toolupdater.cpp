/*
 * Brings the downloader up to date, or only finds out whether a newer one exists, as a chain of
 * asynchronous steps on the event loop. Both start with the checksum list and its signature; once
 * gpgv accepts the list, the update rules, the system's identifier and the installed version
 * follow. An update then downloads the tool, compares its digest with the list, runs it for its
 * version and installs it if decide() agrees; a check can often stop before that download. The
 * steps share the staging folder, the queue of names and m_stage, and a run ends through
 * stopWork(), which clears them.
 */
#include "tool/updates/toolupdater.h"

#include "platform/settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include "platform/process.h"
#include "platform/regularfile.h"
#include "tool/commands.h"
#include "tool/updates/fetch.h"
#include "tool/updates/files.h"
#include "tool/updates/releasefiles.h"
#include "tool/updates/signature.h"

namespace vantelo {

namespace {

// The names in the queue do three jobs: last part of the address, file name in the staging folder,
// and key by which limitFor() and fetchNext() choose the bound and the next step.
const QString kSums = QStringLiteral("SHA2-256SUMS");
const QString kSumsSignature = QStringLiteral("SHA2-256SUMS.sig");
// The release channel publishes its update rules under this name.
const QString kUpdateRulesFile = QStringLiteral("_update_spec");

// The bounds of what an update reads: an unsigned list is never kept beyond its bound.
constexpr qint64 kSumsLimit = 1024 * 1024;
constexpr qint64 kSignatureLimit = 64 * 1024;
constexpr qint64 kUpdateRulesLimit = 64 * 1024;
constexpr qint64 kToolLimit = 64 * 1024 * 1024;
constexpr qint64 kSigningKeyLimit = 256 * 1024;

// Prints this system as the tool's update rules describe it (after the variant): Python's version,
// implementation, machine and word size, the platform, the TLS library and the C library.
const char kSystemIdentifierScript[] = R"(import platform, ssl, sys
impl = platform.python_implementation()
if impl == 'PyPy' and hasattr(sys, 'pypy_version_info'):
    impl += ' version %d.%d.%d' % sys.pypy_version_info[:3]
try:
    libc = ' '.join(part for part in platform.libc_ver() if part)
except OSError:
    libc = ''
print('Python %s (%s %s %s) - %s (%s%s)' % (platform.python_version(), impl, platform.machine(),
      platform.architecture()[0], platform.platform(), ssl.OPENSSL_VERSION, ', ' + libc if libc else ''))
)";

qint64 limitFor(const QString& name)
{
    if (name == kSums)
        return kSumsLimit;
    if (name == kSumsSignature)
        return kSignatureLimit;
    if (name == kUpdateRulesFile)
        return kUpdateRulesLimit;
    return kToolLimit;
}

} // namespace

QString defaultReleaseUrl()
{
    return QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download/");
}

// The braces fill the settings by position, so the order here has to follow the order of the
// fields in UpdateSettings.
UpdateSettings UpdateSettings::of(const AppSettings& settings)
{
    return {settings.downloaderReleaseUrl, settings.downloaderSigningKey, settings.checkForUpdates,
            settings.lastUpdateCheck};
}

// Without a valid last check one is due at once. Otherwise a full day must have passed: 86399
// seconds are too few, 86400 are enough.
bool UpdateSettings::checkDue(const QDateTime& now) const
{
    if (!checkForUpdates)
        return false;
    // A time in the future (a clock set back) does not hold checks off for ever.
    return !lastCheck.isValid() || lastCheck.secsTo(now) >= 24 * 3600 || lastCheck > now;
}

// gpgv is looked for once, here; one installed later is found only by a new ToolUpdater.
ToolUpdater::ToolUpdater(QObject* parent) : QObject(parent), m_verifier(findVerifier()) {}

ToolUpdater::~ToolUpdater() = default;

void ToolUpdater::setSettings(const UpdateSettings& settings)
{
    m_settings = settings;
}

QString ToolUpdater::toolPath() const
{
    return m_toolFolder + u'/' + kToolName;
}

QString ToolUpdater::previousPath() const
{
    return toolPath() + QStringLiteral(".previous");
}

bool ToolUpdater::hasPrevious() const
{
    return QFileInfo(previousPath()).isFile();
}

// A held release's folder goes before the configured address, and that before the default. An
// empty name gives the folder itself, which repository() and heldReleaseFolder() use to examine
// the address.
QUrl ToolUpdater::assetUrl(const QString& name) const
{
    QString base = !m_heldFolder.isEmpty()           ? m_heldFolder
                   : m_settings.releaseUrl.isEmpty() ? defaultReleaseUrl()
                                                     : m_settings.releaseUrl;
    if (!base.endsWith(u'/'))
        base += u'/';
    return QUrl(base + name);
}

// Needs the staging folder, so it may be called only between its creation in fetchNext() and its
// removal in stopWork() or before a second pass.
QString ToolUpdater::staged(const QString& name) const
{
    return m_stage_dir->filePath(name);
}

QString ToolUpdater::repository() const
{
    // The channel's GitHub repository, as the rules name it; the stable channel's by default.
    static const QRegularExpression github(QStringLiteral("^https?://github\\.com/([^/]+/[^/]+)/releases/"));
    const QRegularExpressionMatch m = github.match(assetUrl(QString()).toString());
    return m.hasMatch() ? m.captured(1) : QStringLiteral("yt-dlp/yt-dlp");
}

// The address of the latest release redirects to one that carries the tag: a path ending in
// /releases/download/1.2/list gives 1.2. The first such address decides; without one the text is
// empty and the version has to be learned in another way.
QString releaseTagFromRedirects(const QList<QUrl>& redirects)
{
    static const QRegularExpression tagged(QStringLiteral("/releases/download/([^/]+)/[^/]+$"));
    for (const QUrl& url : redirects) {
        const QRegularExpressionMatch m = tagged.match(url.path());
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

void ToolUpdater::update()
{
    if (isBusy())
        return;
    m_stage = Stage::Updating;
    // The signature has to come last: once the queue is empty, fetchNext() goes by the name just
    // fetched, and this one leads to verifyList().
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
    // install() works on the same two paths, so they are not swapped while a run is going on.
    if (isBusy())
        return fail(tr("An update is running."));
    if (!hasPrevious())
        return fail(tr("No previous downloader is kept."));
    return swapFiles(toolPath(), previousPath());
}

// The callback is tied to the present generation, so an answer that arrives after stopWork() is
// dropped. m_run is kept so that stopWork() can stop the program.
void ToolUpdater::run(const RunRequest& request, std::function<void(const RunOutput&)> done)
{
    m_run = runInBackground(this, request, whileCurrent(m_generation, m_run, std::move(done)));
}

void ToolUpdater::fetchNext()
{
    // A missing staging folder marks the start of a pass, and everything learned from an earlier
    // release is forgotten. The second pass for a held release relies on this: tryTool() removes
    // the folder to get here. m_heldFolder is left alone, as it says where that pass downloads
    // from.
    if (!m_stage_dir) {
        m_sums = QByteArray();
        m_releaseTag.clear();
        m_updateRules.clear();
        m_identifier.clear();
        m_installedVersion.clear();
        m_releaseVersion.clear();
        m_stage_dir = std::make_unique<QTemporaryDir>(m_toolFolder + QStringLiteral("/.update-XXXXXX"));
        if (!m_stage_dir->isValid()) {
            const QString why = m_stage_dir->errorString();
            // Reported from the event loop, so that the result signal does not go out while
            // update() or check() is still running.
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
    m_fetch->setLimit(limitFor(name));
    if (name == toolAssetName())
        connect(m_fetch, &Fetch::progress, this, &ToolUpdater::progress);
    connect(m_fetch, &Fetch::finished, this, [this, name](const Status& status) {
        if (!status) {
            // A release without update rules is the common case.
            if (name == kUpdateRulesFile && m_fetch->httpStatus() == 404) {
                // With any partial file gone, readUpdateRules() finds nothing to read and goes on
                // with empty rules.
                QFile::remove(staged(kUpdateRulesFile));
                readUpdateRules();
                return;
            }
            end(status);
            return;
        }
        if (name == kSums)
            m_releaseTag = releaseTagFromRedirects(m_fetch->redirects());
        // The name is captured by value because the queue has moved on by now. Any names left are
        // fetched first; after the last one, its name selects the next step.
        if (!m_pending.isEmpty())
            fetchNext();
        else if (name == kSumsSignature)
            verifyList();
        else if (name == kUpdateRulesFile)
            readUpdateRules();
        else
            verifyTool();
    });
    m_fetch->start(assetUrl(name), staged(name), m_timeout);
}

void ToolUpdater::verifyList()
{
    // A configured key replaces the shipped one. If it cannot be read the run ends, with no return
    // to the shipped key.
    QByteArray key = shippedSigningKey();
    if (!m_settings.signingKeyFile.isEmpty()) {
        const Result<QByteArray> read = readRegularFile(m_settings.signingKeyFile, kSigningKeyLimit);
        if (!read) {
            end(fail(tr("The signing key could not be read: %1").arg(read.error())));
            return;
        }
        key = *read;
    }
    m_run = verifySignature(this, m_verifier, key, staged(kSumsSignature), staged(kSums), m_stage_dir->path(),
                            whileCurrent(m_generation, m_run, [this](const Status& status) {
                                if (!status) {
                                    end(status);
                                    return;
                                }
                                // What was checked is what is used.
                                m_sums = readRegularFile(staged(kSums), kSumsLimit);
                                m_pending = {kUpdateRulesFile};
                                fetchNext();
                            }));
}

void ToolUpdater::readUpdateRules()
{
    if (QFileInfo::exists(staged(kUpdateRulesFile))) {
        const Result<QByteArray> rules = readRegularFile(staged(kUpdateRulesFile), kUpdateRulesLimit);
        if (!rules) {
            end(fail(rules.error()));
            return;
        }
        // Where the signed list names the rules, they must be the listed ones.
        if (m_sums) {
            const Result<QByteArray> listed = listedSha256(*m_sums, kUpdateRulesFile);
            if (listed && *listed != QCryptographicHash::hash(*rules, QCryptographicHash::Sha256)) {
                end(fail(tr("The release's update rules (%1) do not match their checksum in the signed list.")
                             .arg(kUpdateRulesFile)));
                return;
            }
        }
        m_updateRules = QString::fromUtf8(*rules);
    }
    // The identifier costs a Python start, so it is asked for only when there are rules to match
    // it against.
    if (hasUpdateRules(m_updateRules))
        askIdentifier();
    else
        askInstalledVersion();
}

void ToolUpdater::askIdentifier()
{
#ifdef Q_OS_MACOS
    const QString variant = QStringLiteral("darwin_exe");
#else
    const QString variant = QStringLiteral("zip");
#endif
    // The system as the tool describes it in its rules; the zip application runs on the python3 of PATH.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without Python the identifier is just the variant and a blank. A rule for the variant alone
    // can still match, while one that names a Python version cannot. A script that fails without
    // output gives the same text.
    if (python.isEmpty()) {
        m_identifier = variant + u' ';
        askInstalledVersion();
        return;
    }
    RunRequest request;
    request.tool = python;
    request.folder = m_stage_dir->path();
    request.arguments = {QStringLiteral("-c"), QString::fromUtf8(kSystemIdentifierScript)};
    request.limits.deadline = std::chrono::seconds(30);
    run(request, [this, variant](const RunOutput& output) {
        m_identifier = variant + u' ' + QString::fromUtf8(output.out).trimmed().section(u'\n', 0, 0);
        askInstalledVersion();
    });
}

void ToolUpdater::askInstalledVersion()
{
    // With no tool in place m_installedVersion stays empty, and decide() then leaves out its
    // comparisons with it.
    if (!QFileInfo(toolPath()).isFile()) {
        learnReleaseVersion();
        return;
    }
    RunRequest request;
    request.tool = toolPath();
    request.folder = m_toolFolder;
    request.arguments = versionArguments();
    request.limits.deadline = std::chrono::seconds(120);
    run(request, [this](const RunOutput& output) {
        const QString answer = QString::fromUtf8(output.out).trimmed().section(u'\n', 0, 0);
        // A tool that does not answer is replaced by any verified release.
        if (output.completed() && output.exitStatus == 0 && toolVersionDate(answer))
            m_installedVersion = answer;
        learnReleaseVersion();
    });
}

// A check tries two ways to avoid the large download. If the installed file has the listed digest,
// the release is the one in place; otherwise a release tag that reads as a version is used.
// Failing both, and for every update, the tool itself is fetched and asked.
void ToolUpdater::learnReleaseVersion()
{
    if (m_stage == Stage::Checking) {
        const Result<QByteArray> listed =
            m_sums ? listedSha256(*m_sums, toolAssetName()) : Result<QByteArray>(fail(m_sums.error()));
        if (!listed) {
            end(fail(listed.error()));
            return;
        }
        const Result<QByteArray> installed = fileSha256(toolPath());
        if (installed && *installed == *listed) {
            m_releaseVersion = m_installedVersion; // the very file in place
            finishCheck();
            return;
        }
        if (!toolVersionNumber(m_releaseTag).isNull()) {
            m_releaseVersion = m_releaseTag;
            finishCheck();
            return;
        }
    }
    // The version comes from the verified tool itself.
    m_pending = {toolAssetName()};
    fetchNext();
}

void ToolUpdater::verifyTool()
{
    if (!m_sums) {
        end(fail(tr("The checksum list could not be read: %1").arg(m_sums.error())));
        return;
    }
    const Result<QByteArray> listed = listedSha256(*m_sums, toolAssetName());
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
    request.arguments = versionArguments();
    request.limits.deadline = std::chrono::seconds(120);
    run(request, [this](const RunOutput& output) {
        const QString answer = QString::fromUtf8(output.out).trimmed();
        // Exit status 0 is not enough: the answer also has to begin with a valid release date.
        // Nothing has been installed yet, so a failure here leaves the current tool untouched.
        if (!output.completed() || output.exitStatus != 0 || !toolVersionDate(answer)) {
            const QString said = QString::fromUtf8(output.err).trimmed().right(300);
            end(fail(tr("The new downloader does not work (%1)%2; the current one stays.")
                         .arg(describeRun(output), said.isEmpty() ? QString() : QStringLiteral(": ") + said)));
            return;
        }
        m_releaseVersion = answer.section(u'\n', 0, 0);
        if (m_stage == Stage::Checking) {
            finishCheck();
            return;
        }
        // Asked before decide(), which would refuse this release because the system is held at an
        // older one. The held release gets a pass of its own first.
        if (const QString held = heldReleaseFolder(); !held.isEmpty()) {
            // The rules keep this system at an earlier release that is still newer than its tool: that
            // release, verified the same way.
            m_heldFolder = held;
            // Removing the folder makes fetchNext() start afresh, so the list, rules and versions
            // of the newer release cannot mix with those of the held one.
            m_stage_dir.reset();
            m_pending = {kSums, kSumsSignature};
            fetchNext();
            return;
        }
        if (Status allowed = decide(); !allowed) {
            end(allowed);
            return;
        }
        install(m_releaseVersion);
    });
}

// Success means strictly newer and allowed by the rules. A hold at 1.4 refuses release 1.5, while
// a hold at 1.5 or 1.6 lets it through. An equal version counts as a failure too, which is how
// finishCheck() tells that there is nothing to offer. An installed version that is unknown gives a
// null number and skips both comparisons.
Status ToolUpdater::decide() const
{
    const QVersionNumber release = toolVersionNumber(m_releaseVersion);
    if (release.isNull())
        return fail(tr("The release's version could not be learned."));
    const UpdateHold hold = applyUpdateRules(m_updateRules, repository(), m_identifier, m_releaseVersion);
    if (hold.kind == UpdateHold::Kind::Refused)
        return fail(tr("The release's update rules do not allow version %1 on this system; the downloader stays "
                       "as it is.")
                        .arg(m_releaseVersion));
    if (hold.kind == UpdateHold::Kind::HeldAt && toolVersionNumber(hold.version) < release)
        return fail(tr("The release's update rules keep this system at version %1 (the release is %2); the "
                       "downloader stays as it is.")
                        .arg(hold.version, m_releaseVersion));
    const QVersionNumber installed = toolVersionNumber(m_installedVersion);
    if (!installed.isNull() && release < installed)
        return fail(tr("The release's downloader (%1) is older than the one in place (%2); nothing was changed. "
                       "Restore Previous Downloader brings back the kept one.")
                        .arg(m_releaseVersion, m_installedVersion));
    if (!installed.isNull() && release == installed)
        return fail(tr("The downloader is already at version %1.").arg(m_installedVersion));
    return success();
}

// Gives the folder of the held release only if it lies strictly between the installed version and
// the offered one: installed 1.2, held 1.4, offered 1.5 gives the folder of 1.4. An empty answer
// means no second pass.
QString ToolUpdater::heldReleaseFolder() const
{
    if (!m_heldFolder.isEmpty())
        return {}; // once
    const UpdateHold hold = applyUpdateRules(m_updateRules, repository(), m_identifier, m_releaseVersion);
    const QVersionNumber held = toolVersionNumber(hold.version);
    const QVersionNumber installed = toolVersionNumber(m_installedVersion);
    if (hold.kind != UpdateHold::Kind::HeldAt || held >= toolVersionNumber(m_releaseVersion) ||
        (!installed.isNull() && held <= installed))
        return {};
    const QString latest = QStringLiteral("/releases/latest/download/");
    const QString base = assetUrl(QString()).toString();
    if (!base.contains(latest))
        return {};
    // The tag goes in as the rule spells it; rebuilt from the version number, 2023.03.04 would
    // lose its zeros and name a folder that does not match the tag.
    return QString(base).replace(latest, QStringLiteral("/releases/download/%1/").arg(hold.version));
}

void ToolUpdater::finishCheck()
{
    // Worked out before stopWork(), which clears the held folder that both answers depend on.
    const bool newer = decide().ok() || !heldReleaseFolder().isEmpty();
    stopWork();
    emit checked(newer);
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
    // Copied first, because stopWork() sets the stage to idle and the stage decides which signal
    // is sent. The signal goes out last, so a slot finds the updater ready for a new run.
    const Stage stage = m_stage;
    stopWork();
    if (stage == Stage::Checking)
        emit checked(status ? Result<bool>(false) : Result<bool>(fail(status.error())));
    else
        emit finished(status, version);
}

void ToolUpdater::stopWork()
{
    ++m_generation;
    m_heldFolder.clear();
    m_stage = Stage::Idle;
    m_pending.clear();
    if (m_fetch) {
        // Disconnected before the abort, so that an end reported by the aborted download cannot
        // start the next step.
        m_fetch->disconnect(this);
        m_fetch->abort();
        m_fetch->deleteLater();
        m_fetch = nullptr;
    }
    if (m_run) {
        m_run->stop(); // its answer is dropped: the generation has moved on
        m_run = nullptr;
    }
    // Last, since the download and the program stopped above use this folder; dropping the object
    // also deletes the files in it.
    m_stage_dir.reset();
}

} // namespace vantelo
