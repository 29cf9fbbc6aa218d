/*
 * Tells the user that the queue has finished. A QueueSummary watches the queue, and its idle
 * signal leads to TellListDone, which asks the DesktopNotifier to show the counts. When the
 * notifier reports itself unavailable, the same text goes to m_trayMessage, which is
 * showTrayMessage unless setTrayMessage has replaced it.
 */
#include "app/notifications.h"

#include <QLoggingCategory>
#include <QSystemTrayIcon>
#include <QWidget>

#include "downloads/downloadqueue.h"
#include "downloads/queuesummary.h"
#include "platform/desktopnotifier.h"

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace vantelo {

Notifications::Notifications(QWidget* window, DownloadQueue& queue) : QObject(window), m_window(window)
{
    setObjectName("Notifications");
    m_notifier = new DesktopNotifier(this);
    m_trayMessage = [this](const QString& summary, const QString& body) { showTrayMessage(summary, body); };
    auto* summary = new QueueSummary(queue, this);
    connect(summary, &QueueSummary::idle, this, &Notifications::TellListDone);
    connect(m_notifier, &DesktopNotifier::unavailable, this,
            [this](const QString& summary, const QString& body, const QString& reason) {
                qCInfo(lcApp).noquote() << "No desktop notification service:" << reason;
                // setTrayMessage may have stored an empty function, and calling one would throw;
                // the text is then only missing from the screen.
                if (m_trayMessage)
                    m_trayMessage(summary, body);
            });
}

void Notifications::showTrayMessage(const QString& summary, const QString& body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Made at the first message and kept for later ones, so the tooltip holds the application name
    // set by that time.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(m_window->windowIcon(), this);
        m_tray->setToolTip(m_appName);
    }
    m_tray->show();
    m_tray->showMessage(summary, body, QSystemTrayIcon::Information);
}

void Notifications::TellListDone(int finished, int failed)
{
    // A person looking at the window sees the rows; a minimised or hidden window is not in front.
    if (m_window->isVisible() && m_window->isActiveWindow() && !m_window->isMinimized())
        return;
    m_notifier->notify(m_appName, tr("Downloads done"), tr("Finished: %1. Failed: %2.").arg(finished).arg(failed));
}

} // namespace vantelo
