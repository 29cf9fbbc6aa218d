#pragma once
// Replacing the downloader tool with the latest release from its channel, verified first: the
// release's checksum list must carry a good OpenPGP signature by the trusted key, and the tool's file
// must have the SHA-256 the list gives it. Nothing downloaded runs before both checks pass. The
// verified tool must answer `--version` before it takes the tool's place, and that version must be
// newer than the one in place and allowed by the release's update rules ("_update_spec"); the
// replaced tool is kept beside it ("youtube-dl.previous") and can be brought back. A failure says
// why and changes nothing. Every download has a bound, and every child ends with the program.

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/process.h"
#include "platform/result.h"
#include "platform/settings.h"

namespace vantelo {

class Fetch;
class MonitoredRun;

// What the updater takes from the kept settings (the settings store in platform/ reads them).
struct UpdateSettings
{
    QString releaseUrl;          // "DownloaderReleaseURL": the folder holding the release's files
    QString signingKeyFile;      // "DownloaderSigningKey": an armored public key; empty: the shipped one
    bool checkForUpdates = true; // "CheckForUpdates"
    QDateTime lastCheck;         // "LastUpdateCheck"; invalid when never checked

    // The update settings among the user's kept settings.
    static UpdateSettings of(const AppSettings& settings);
    // Whether a background check is due: allowed and none in the day before now.
    bool checkDue(const QDateTime& now) const;
};

// The release channel's folder of latest files.
QString defaultReleaseUrl();
// The channel's signing key carried inside the program (armored).
QByteArray shippedSigningKey();

class ToolUpdater : public QObject
{
    Q_OBJECT
public:
    explicit ToolUpdater(QObject* parent = nullptr);
    ~ToolUpdater() override;

    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    void setSettings(const UpdateSettings& settings);
    // The gpgv program that checks signatures; by default the one on PATH.
    void setVerifier(const QString& program) { m_verifier = program; }
    // How long the server may stay silent during a download.
    void setNetworkTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    QString toolPath() const;     // <tool folder>/youtube-dl
    QString previousPath() const; // <tool folder>/youtube-dl.previous
    bool hasPrevious() const;
    bool isBusy() const { return m_stage != Stage::Idle; }

    // Downloads, verifies, tries and installs the latest release. finished() follows once.
    void update();
    // Says whether the release's tool is newer than the installed one and allowed on this system.
    // The version comes from the channel's redirect to the release (".../download/<tag>/") where there
    // is one; otherwise the tool is downloaded, verified and asked. checked() follows once.
    void check();
    // Cancels what runs; its finished() or checked() says so.
    void cancel();
    // Exchanges the tool and the kept previous tool.
    Status restorePrevious();

signals:
    void progress(qint64 received, qint64 total);
    // The update's end; version is the new tool's `--version` answer when it worked.
    void finished(vantelo::Status status, const QString& version);
    // The check's end: whether the release's tool is newer than the installed one and may be installed.
    void checked(const vantelo::Result<bool>& updateAvailable);

private:
    enum class Stage { Idle, Checking, Updating };
    void fetchNext();
    void verifyList();
    void readUpdateRules();
    void askIdentifier();
    void askInstalledVersion();
    void learnReleaseVersion();
    void verifyTool();
    void tryTool();
    Status decide() const;
    // The folder of the release the rules hold this system at, when that release is newer than the
    // tool in place and the channel names its releases by tag (".../releases/download/<tag>/").
    QString heldReleaseFolder() const;
    void finishCheck();
    void install(const QString& version);
    void end(Status status, const QString& version = {});
    // Back to idle: what runs is stopped and its answer dropped, the staged files go.
    void stopWork();
    // Runs a helper in the background; its answer is dropped once the update has ended.
    void run(const RunRequest& request, std::function<void(const RunOutput&)> done);
    QUrl assetUrl(const QString& name) const;
    QString staged(const QString& name) const;
    QString repository() const;

    QNetworkAccessManager m_network;
    Fetch* m_fetch = nullptr;
    MonitoredRun* m_run = nullptr;
    std::unique_ptr<QTemporaryDir> m_stage_dir;
    QStringList m_pending; // files still to fetch, in order
    Stage m_stage = Stage::Idle;
    QString m_toolFolder;
    UpdateSettings m_settings;
    QString m_verifier;
    std::chrono::milliseconds m_timeout{30000};
    quint64 m_generation = 0; // ignores a background step's answer after cancel()
    // What the current update has learned.
    Result<QByteArray> m_sums{QByteArray()}; // the signed checksum list, read once its signature is good
    QString m_releaseTag;                    // from the channel's redirect; empty when there was none
    QString m_updateRules;                   // the release's update rules; empty when it has none
    QString m_identifier;                    // this system as the rules name it
    QString m_installedVersion;              // empty when the tool in place did not answer
    QString m_releaseVersion;                // the release's tool's version
    QString m_heldFolder;                    // the held release's folder, once the update went there
};

// The tag in a release channel's redirect ("https://github.com/o/r/releases/download/2026.06.09/x"
// gives "2026.06.09"), from the first address of that shape; empty when there is none.
QString releaseTagFromRedirects(const QList<QUrl>& redirects);

} // namespace vantelo
