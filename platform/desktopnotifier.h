#pragma once
// Desktop notifications through the freedesktop notification service on the session bus. The
// call is made without waiting; when no service answers, unavailable() lets the caller tell
// the user another way (a tray message).
#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace vantelo {

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // The bus to send on: the session bus, reached at the first notification, unless set (tests
    // give a bus of their own).
    void setBus(const QDBusConnection& bus) { m_bus = bus; }

    // Sends one notification; returns at once.
    void notify(const QString& appName, const QString& summary, const QString& body);

signals:
    // The notification could not be shown: no bus, or no service on it. Carries its texts.
    void unavailable(const QString& summary, const QString& body, const QString& reason);

private:
    std::optional<QDBusConnection> m_bus;
};

} // namespace vantelo
