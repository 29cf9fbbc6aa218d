#pragma once
// One download over HTTP(S) into a file, with progress, a time limit on silence, a bound on its size
// and a reason for every failure (no network, server status, timeout, cut short, too large). What
// arrives goes to the file as it arrives; the reply keeps at most a small buffer in memory.

#include <QList>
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

    // The most a download may bring, in bytes; a larger one is stopped and fails. Before start().
    void setLimit(qint64 maxBytes) { m_limit = maxBytes; }

    // Starts downloading url into path (created or replaced). finished() follows once, also for a
    // request that cannot start. The download fails when nothing arrives for `silence`.
    void start(const QUrl& url, const QString& path, std::chrono::milliseconds silence);
    void abort();

    // The HTTP status of the last answer; 0 when none came.
    int httpStatus() const { return m_httpStatus; }
    // The addresses the server sent the request on to, in order.
    const QList<QUrl>& redirects() const { return m_redirects; }

signals:
    void progress(qint64 received, qint64 total); // total: -1 when the server does not say
    void finished(vantelo::Status status);

private:
    void onReadyRead();
    void onFinished();
    void end(Status status);
    void stopTooLarge();
    QString name() const;

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    QUrl m_url;
    QList<QUrl> m_redirects;
    qint64 m_limit = 64 * 1024 * 1024;
    qint64 m_received = 0;
    int m_httpStatus = 0;
    bool m_writeFailed = false;
    bool m_ended = false;
};

// A size for messages: "64 MiB", "64 KiB", "12 bytes".
QString describeSize(qint64 bytes);
// The length a Content-Length header announces, or -1 when it announces none.
qint64 announcedLength(const QByteArray& contentLength);

} // namespace vantelo
