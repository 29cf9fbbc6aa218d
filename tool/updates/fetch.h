#pragma once
// One download over HTTP(S) into a file, with progress, a time limit on silence and a reason for
// every failure (no network, server status, timeout, cut short).

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

#include "platform/result.h"

class QFile;
class QNetworkReply;

namespace vantelo {

class Fetch : public QObject
{
    Q_OBJECT
public:
    Fetch(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~Fetch() override;

    // Starts downloading url into path (created or replaced). finished() follows once, also for a
    // request that cannot start. The download fails when nothing arrives for `silence`.
    void start(const QUrl& url, const QString& path, std::chrono::milliseconds silence);
    void abort();

signals:
    void progress(qint64 received, qint64 total); // total: -1 when the server does not say
    void finished(vantelo::Status status);

private:
    void onFinished();
    void end(Status status);

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    QUrl m_url;
    qint64 m_received = 0;
    bool m_writeFailed = false;
    bool m_ended = false;
};

} // namespace vantelo
