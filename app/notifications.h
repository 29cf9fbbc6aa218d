#pragma once
// Telling the user that the list is done: a desktop notification once the queue is idle after
// work, unless the window is in front; the tray's message where no notification service runs.
#include <QObject>
#include <QString>

#include <functional>

class QSystemTrayIcon;
class QWidget;

namespace vantelo {

class DesktopNotifier;
class DownloadQueue;

class Notifications : public QObject
{
    Q_OBJECT
public:
    // Watches the queue on behalf of the window.
    Notifications(QWidget* window, DownloadQueue& queue);

    // The application's name, as notifications and the tray carry it.
    void setAppName(const QString& name) { m_appName = name; }
    // Shows the tray's message when no notification service runs.
    void setTrayMessage(std::function<void(const QString& summary, const QString& body)> show)
    {
        m_trayMessage = std::move(show);
    }
    DesktopNotifier& notifier() const { return *m_notifier; }
    // The queue is idle after work: told unless the window is in front.
    void TellListDone(int finished, int failed);

private:
    void showTrayMessage(const QString& summary, const QString& body);

    QWidget* m_window;
    QString m_appName;
    DesktopNotifier* m_notifier = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    std::function<void(const QString&, const QString&)> m_trayMessage;
};

} // namespace vantelo
