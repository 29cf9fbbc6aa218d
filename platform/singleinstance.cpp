#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInstance, "vantelo.instance")

namespace vantelo {

namespace {

// The first line of a message: the marker and the number of words that follow, one a line.
constexpr QByteArrayView kMarker = "vantelo-handover 1 ";
constexpr QByteArrayView kAnswer = "ok\n";
// How long a connection may take to send its message.
constexpr int kReadDeadlineMs = 5000;

QByteArray encode(const QStringList& words)
{
    QByteArray message = kMarker.toByteArray() + QByteArray::number(words.size()) + '\n';
    for (const QString& word : words)
        message += word.toUtf8() + '\n';
    return message;
}

// The words of a whole message; nullopt while it is incomplete, an error text when it is bad.
struct Parsed
{
    bool complete = false;
    QString error;
    QStringList words;
};

Parsed decode(const QByteArray& buffer)
{
    Parsed parsed;
    const qsizetype firstEnd = buffer.indexOf('\n');
    if (firstEnd < 0)
        return parsed;
    const QByteArray first = buffer.left(firstEnd);
    if (!first.startsWith(kMarker)) {
        parsed.error = QStringLiteral("not a hand-over");
        return parsed;
    }
    bool ok = false;
    const int count = first.mid(kMarker.size()).toInt(&ok);
    if (!ok || count < 0 || count > SingleInstance::kMaxWords) {
        parsed.error = QStringLiteral("bad word count");
        return parsed;
    }
    qsizetype from = firstEnd + 1;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = buffer.indexOf('\n', from);
        if (end < 0)
            return parsed; // more to come
        parsed.words.append(QString::fromUtf8(buffer.mid(from, end - from)));
        from = end + 1;
    }
    if (from != buffer.size()) {
        parsed.error = QStringLiteral("bytes after the message");
        return parsed;
    }
    parsed.complete = true;
    return parsed;
}

// Hands the words to the program listening on `name`; false when nobody answers in time.
bool handOver(const QString& name, const QByteArray& message, QDeadlineTimer deadline)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(std::max<qint64>(1, deadline.remainingTime())))
        return false;
    socket.write(message);
    QByteArray answer;
    while (!deadline.hasExpired() && answer.size() < kAnswer.size()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(std::max<qint64>(1, deadline.remainingTime()));
        else if (!socket.waitForReadyRead(std::max<qint64>(1, deadline.remainingTime())))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith(kAnswer);
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent) : QObject(parent), m_folder(dataFolder) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketName(const QString& dataFolder)
{
    // The folder's absolute, cleaned path: the same folder reached by two spellings gives one name.
    QString folder = QFileInfo(dataFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("vantelo-") + QString::fromLatin1(hash);
}

QString SingleInstance::lockPath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/.instance.lock");
}

SingleInstance::Role SingleInstance::claim(const QStringList& words, QString* problem, int timeoutMs)
{
    auto fail = [problem](const QString& text) {
        if (problem)
            *problem = text;
    };
    if (!QFileInfo(m_folder).isDir() && !QDir().mkpath(m_folder)) {
        fail(tr("The data folder %1 could not be made.").arg(m_folder));
        return Role::Primary;
    }
    // A word holding a line break cannot be sent; such a word is never an address anyway.
    QStringList sendable;
    for (const QString& word : words)
        if (!word.contains(QLatin1Char('\n')) && !word.contains(QLatin1Char('\r')))
            sendable.append(word);
    const QByteArray message = encode(sendable.mid(0, kMaxWords));
    const QString name = socketName(m_folder);

    m_lock = std::make_unique<QLockFile>(lockPath(m_folder));
    // Only a lock whose program has ended is stale, however old it is.
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (m_lock->tryLock(0)) {
            // A socket left by a killed program is in the way: the lock says it is ours now.
            QLocalServer::removeServer(name);
            m_server = new QLocalServer(this);
            m_server->setSocketOptions(QLocalServer::UserAccessOption);
            m_server->setMaxPendingConnections(kMaxConnections);
            if (!m_server->listen(name))
                qCWarning(lcInstance).noquote() << "Later starts cannot reach this one:" << m_server->errorString();
            connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
            return Role::Primary;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            // The folder cannot hold a lock (read-only, full): run, as before there was one.
            qCWarning(lcInstance).noquote() << "The lock file" << lockPath(m_folder) << "cannot be written.";
            m_lock.reset();
            return Role::Primary;
        }
        if (handOver(name, message, deadline))
            return Role::HandedOver;
        if (deadline.hasExpired())
            break;
        // The holder is starting and not listening yet, or has just ended: ask again shortly.
        QThread::msleep(50);
    }
    fail(tr("Vantelo is already running with this data folder (%1) but does not answer.").arg(m_folder));
    return Role::HandedOver;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_open >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        auto* buffer = new QByteArray;
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(kReadDeadlineMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->read(kMaxMessageBytes + 1 - buffer->size()));
            const Parsed parsed = decode(*buffer);
            if (!parsed.error.isEmpty() || (buffer->size() > kMaxMessageBytes && !parsed.complete)) {
                qCWarning(lcInstance).noquote() << "A hand-over was refused:"
                                                << (parsed.error.isEmpty() ? QStringLiteral("too long") : parsed.error);
                socket->abort();
                return;
            }
            if (!parsed.complete)
                return;
            socket->write(kAnswer.data(), kAnswer.size());
            socket->disconnectFromServer();
            qCInfo(lcInstance).noquote() << "A later start handed over" << parsed.words.size() << "words.";
            emit received(parsed.words);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            --m_open;
            delete buffer;
            socket->deleteLater();
        });
    }
}

} // namespace vantelo
