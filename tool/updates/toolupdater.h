#pragma once
// Replacing the downloader tool with the latest release from its channel, verified first: the
// release's checksum list must carry a good OpenPGP signature by the trusted key, and the tool's file
// must have the SHA-256 the list gives it. Nothing downloaded runs before both checks pass. The
// verified tool must answer `--version` before it takes the tool's place; the replaced tool is kept
// beside it ("youtube-dl.previous") and can be brought back. A failure says why and changes nothing.

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>

#include "platform/result.h"

namespace vantelo {

class Fetch;

// The Settings.plist keys the updater reads and writes.
struct UpdateSettings
{
    QString releaseUrl;          // "DownloaderReleaseURL": the folder holding the release's files
    QString signingKeyFile;      // "DownloaderSigningKey": an armored public key; empty: the shipped one
    bool checkForUpdates = true; // "CheckForUpdates"
    QDateTime lastCheck;         // "LastUpdateCheck" (ISO 8601 text); invalid when never checked

    static UpdateSettings read(const QString& plistPath);
    // Records now as the time of the last check.
    static void recordCheck(const QString& plistPath, const QDateTime& when);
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
    // Downloads and verifies the checksum list only, and says whether the listed tool differs from
    // the installed one. checked() follows once.
    void check();
    // Cancels what runs; its finished() or checked() says so.
    void cancel();
    // Exchanges the tool and the kept previous tool.
    Status restorePrevious();

signals:
    void progress(qint64 received, qint64 total);
    // The update's end; version is the new tool's `--version` answer when it worked.
    void finished(vantelo::Status status, const QString& version);
    // The check's end: whether the release's tool differs from the installed one.
    void checked(const vantelo::Result<bool>& updateAvailable);

private:
    enum class Stage { Idle, Checking, Updating };
    void fetchNext();
    void verifyList();
    void verifyTool();
    void tryTool();
    void install(const QString& version);
    void end(Status status, const QString& version = {});
    QUrl assetUrl(const QString& name) const;
    QString staged(const QString& name) const;

    QNetworkAccessManager m_network;
    Fetch* m_fetch = nullptr;
    std::unique_ptr<QTemporaryDir> m_stage_dir;
    QStringList m_pending; // files still to fetch, in order
    Stage m_stage = Stage::Idle;
    QString m_toolFolder;
    UpdateSettings m_settings;
    QString m_verifier;
    std::chrono::milliseconds m_timeout{30000};
    quint64 m_generation = 0; // ignores a background step's answer after cancel()
};

} // namespace vantelo
