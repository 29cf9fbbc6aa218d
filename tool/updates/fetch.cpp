/*
 * Streams one HTTP answer into a file while holding it to a byte limit. start() opens the file and
 * sends the request; onReadyRead() then moves one bounded chunk at a time, and onFinished() drains
 * the rest and turns the reply's state into a success or a worded failure. The limit is checked
 * against the announced length and again against the bytes that really arrive. Outcomes pass
 * through end(), which lets only the first one out. The received count and the ended flag are not
 * reset, so an object serves a single download.
 */
#include "tool/updates/fetch.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace vantelo {

Fetch::Fetch(QNetworkAccessManager* network, QObject* parent) : QObject(parent), m_network(network) {}

Fetch::~Fetch()
{
    // Disconnected before the abort, whose finished signal would otherwise call into an object
    // being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

namespace {

// What the reply may hold before the file takes it.
constexpr qint64 kReplyBuffer = 256 * 1024;

} // namespace

qint64 announcedLength(const QByteArray& contentLength)
{
    // After a redirect the reply may hold the headers of both answers joined ("0, 119"): the last
    // one is the file's.
    const QByteArray last = contentLength.mid(contentLength.lastIndexOf(',') + 1).trimmed();
    bool ok = false;
    const qint64 length = last.toLongLong(&ok);
    // Without a comma lastIndexOf() gives -1, so the text is taken from position 0, whole. "0,
    // 119" gives 119; a missing header is empty, fails to convert and gives -1, which callers
    // treat as unknown.
    return ok && length >= 0 ? length : -1;
}

// Only exact multiples get the larger unit, so no figure is rounded: 209715200 is "200 MiB",
// 1572864 is "1536 KiB" and 1536 is "1536 bytes".
QString describeSize(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QObject::tr("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QObject::tr("%1 KiB").arg(bytes / 1024);
    return QObject::tr("%1 bytes").arg(bytes);
}

QString Fetch::name() const
{
    // User information and query are left out because they can carry credentials, and this name
    // ends up in messages.
    return m_url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

void Fetch::start(const QUrl& url, const QString& path, std::chrono::milliseconds silence)
{
    m_url = url;
    m_file = std::make_unique<QFile>(path);
    if (!url.isValid() || url.scheme().isEmpty()) {
        // Failures to start are reported from the event loop, after start() has returned, like
        // those of a running download.
        QTimer::singleShot(0, this, [this] { end(fail(tr("The address %1 is not valid.").arg(m_url.toString()))); });
        return;
    }
    // Unbuffered, so a full disk shows in the result of the write() concerned and not at some
    // later flush.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        QTimer::singleShot(0, this, [this] {
            end(fail(tr("%1 could not be written: %2").arg(m_file->fileName(), m_file->errorString())));
        });
        return;
    }
    QNetworkRequest request(url);
    // The transfer timeout starts again whenever bytes move, so it limits silence and not the
    // length of the whole download.
    request.setTransferTimeout(static_cast<int>(silence.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    // With a bounded buffer the reply stops reading from the network until onReadyRead() has made
    // room.
    m_reply->setReadBufferSize(kReplyBuffer);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& to) { m_redirects.append(to); });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // A server that announces more than the bound is not listened to any further.
        const qint64 length = announcedLength(m_reply->rawHeader("Content-Length"));
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect's own length says nothing about the file, hence the status test. An unknown
        // length is -1 and never exceeds the limit.
        if (status < 300 && length > m_limit)
            stopTooLarge();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &Fetch::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Fetch::progress);
    connect(m_reply, &QNetworkReply::finished, this, &Fetch::onFinished);
}

void Fetch::abort()
{
    if (m_reply)
        m_reply->abort();
}

void Fetch::stopTooLarge()
{
    end(fail(
        tr("%1 is larger than the %2 allowed for it; the download was stopped.").arg(name(), describeSize(m_limit))));
    // A listener of finished() may have called abort() or otherwise ended the reply by now, so the
    // pointer is tested again.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void Fetch::onReadyRead()
{
    // The call queued at the end of this method can arrive after the download has ended.
    if (m_ended || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The bytes are taken for an error page too; left in the bounded buffer, they could hold up
    // the reply before it finishes.
    const QByteArray chunk = m_reply->read(kReplyBuffer);
    if (status >= 400)
        return; // an error page is not the file
    // Tested before the write, so the file never grows past the limit, even when the server
    // announced no length or a wrong one.
    if (m_received + chunk.size() > m_limit) {
        stopTooLarge();
        return;
    }
    m_received += chunk.size();
    if (!m_writeFailed && m_file->write(chunk) != chunk.size()) {
        m_writeFailed = true;
        const QString why = m_file->errorString();
        end(fail(tr("%1 could not be written: %2").arg(m_file->fileName(), why)));
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        return;
    }
    // readyRead is not emitted again for bytes that are already buffered, so the remainder gets a
    // turn of its own in the event loop.
    if (m_reply && m_reply->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Fetch::onReadyRead);
}

void Fetch::onFinished()
{
    if (m_ended || !m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // onReadyRead() takes one chunk per turn, so the reply can finish with bytes still waiting;
    // they belong to the file.
    while (m_httpStatus < 400 && reply->bytesAvailable() > 0 && !m_ended) {
        const QByteArray rest = reply->read(kReplyBuffer);
        if (m_received + rest.size() > m_limit) {
            stopTooLarge();
            return;
        }
        m_received += rest.size();
        if (!m_writeFailed && m_file->write(rest) != rest.size())
            m_writeFailed = true;
    }
    const QString name = this->name();
    const int status = m_httpStatus;
    const qint64 expected = announcedLength(reply->rawHeader("Content-Length"));
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();

    // Looked at before the network error, because Qt reports statuses such as 404 as errors too
    // and the HTTP status says more.
    if (status >= 400) {
        end(fail(tr("The server answered HTTP %1 (%2) for %3.")
                     .arg(status)
                     .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), name)));
        return;
    }
    switch (error) {
    case QNetworkReply::NoError:
        break;
    // An expired transfer timeout aborts the reply, which Qt can report as a cancelled operation,
    // so both values share one message.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        end(fail(tr("The server stopped answering (timed out) while sending %1.").arg(name)));
        return;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        end(fail(tr("No network: %1 could not be reached (%2).").arg(name, reply->errorString())));
        return;
    case QNetworkReply::RemoteHostClosedError:
        // A closed connection is accepted only when the announced length has fully arrived, say
        // 119 of 119 bytes; with no announced length there is nothing to prove completeness.
        if (expected < 0 || m_received < expected) {
            end(fail(tr("The download of %1 was cut short (%2 of %3 bytes).")
                         .arg(name)
                         .arg(m_received)
                         .arg(expected < 0 ? tr("unknown") : QString::number(expected))));
            return;
        }
        break;
    default:
        end(fail(tr("The download of %1 failed: %2").arg(name, reply->errorString())));
        return;
    }
    if (expected >= 0 && m_received != expected) {
        end(fail(tr("The download of %1 was cut short (%2 of %3 bytes).").arg(name).arg(m_received).arg(expected)));
        return;
    }
    // A failed write in the drain loop above only sets the flag, and is reported here.
    if (m_writeFailed || !m_file->flush()) {
        end(fail(tr("%1 could not be written: %2").arg(m_file->fileName(), m_file->errorString())));
        return;
    }
    m_file->close();
    end(success());
}

void Fetch::end(Status status)
{
    if (m_ended)
        return;
    // Set before the signal, so that anything a listener triggers finds the download over. The
    // file is closed first, so the listener can read it.
    m_ended = true;
    if (m_file && m_file->isOpen())
        m_file->close();
    emit finished(status);
}

} // namespace vantelo
