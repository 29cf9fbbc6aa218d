/*
 * Sends a desktop notification over the D-Bus session bus without waiting for the answer. When the
 * bus cannot be reached or the call fails, unavailable() returns the texts with a reason, so the
 * caller can show them another way.
 */
#include "platform/desktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace vantelo {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::notify(const QString& appName, const QString& summary, const QString& body)
{
    // The bus is first connected to when a notification is sent, and the connection is kept for
    // later ones.
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected()) {
        const QString reason = m_bus->lastError().message();
        // Deferred to the event loop, so unavailable() never arrives before notify() has returned,
        // just as with a failed call.
        QTimer::singleShot(0, this, [this, summary, body, reason] { emit unavailable(summary, body, reason); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's)
    call << appName << quint32(0) << QStringLiteral("com.orrindale.vantelo") << summary << body << QStringList()
         << QVariantMap() << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body] {
        watcher->deleteLater();
        const QDBusPendingReply<quint32> reply = *watcher;
        if (reply.isError())
            emit unavailable(summary, body, reply.error().message());
    });
}

} // namespace vantelo
