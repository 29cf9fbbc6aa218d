#pragma once
// Installing Deno into the tool folder from its release channel: the platform's zip archive, checked
// against the SHA-256 the release publishes beside it, unpacked in the program on a thread of its own
// (bounded: a zip of at most 200 MiB that unpacks to at most 300 MiB), tried with `--version` and
// only then put in place as <tool folder>/deno in one rename.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/result.h"

namespace vantelo {

class Fetch;
class MonitoredRun;

// The bounds of what an installation downloads and unpacks.
inline constexpr qint64 kDenoChecksumLimit = 64 * 1024;
inline constexpr qint64 kDenoArchiveLimit = 200 * 1024 * 1024;
inline constexpr qint64 kDenoUnpackedLimit = 300 * 1024 * 1024;
QString defaultDenoReleaseUrl();

class DenoInstaller : public QObject
{
    Q_OBJECT
public:
    explicit DenoInstaller(QObject* parent = nullptr);
    ~DenoInstaller() override;

    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    void setReleaseUrl(const QString& url) { m_releaseUrl = url; }
    void setNetworkTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The archive's name; by default the one for this system.
    void setAssetName(const QString& name) { m_asset = name; }

    QString denoPath() const; // <tool folder>/deno
    bool isBusy() const { return m_busy; }

    void install();
    void cancel();

signals:
    void progress(qint64 received, qint64 total);
    void finished(vantelo::Status status, const QString& version);

private:
    void fetch(const QString& name, bool reportProgress);
    void verifyAndUnpack();
    void tryDeno();
    void end(Status status, const QString& version = {});
    void stopUnpacking();

    QNetworkAccessManager m_network;
    Fetch* m_fetch = nullptr;
    MonitoredRun* m_run = nullptr; // the downloaded deno's trial
    std::thread m_unpacking;
    std::shared_ptr<std::atomic<bool>> m_cancelUnpacking;
    std::unique_ptr<QTemporaryDir> m_stage;
    QString m_toolFolder;
    QString m_releaseUrl;
    QString m_asset;
    std::chrono::milliseconds m_timeout{30000};
    bool m_busy = false;
    quint64 m_generation = 0;
};

} // namespace vantelo
