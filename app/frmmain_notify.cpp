// Telling the user that the list is done: a desktop notification once the queue is idle after
// work, unless the window is in front; the tray's message where no notification service runs.
#include <QLoggingCategory>
#include <QSystemTrayIcon>

#include "app/frmmain.h"
#include "downloads/downloadqueue.h"
#include "downloads/queuesummary.h"
#include "platform/desktopnotifier.h"

using namespace vantelo;

Q_DECLARE_LOGGING_CATEGORY(lcApp)

void TFrmMain::ConnectNotices()
{
    m_notifier = new DesktopNotifier(this);
    m_trayMessage = [this](const QString& summary, const QString& body) {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(windowIcon(), this);
            m_tray->setToolTip(m_paths.appname);
        }
        m_tray->show();
        m_tray->showMessage(summary, body, QSystemTrayIcon::Information);
    };
    auto* summary = new QueueSummary(*m_queue, this);
    connect(summary, &QueueSummary::idle, this, &TFrmMain::TellListDone);
    connect(m_notifier, &DesktopNotifier::unavailable, this,
            [this](const QString& summary, const QString& body, const QString& reason) {
                qCInfo(lcApp).noquote() << "No desktop notification service:" << reason;
                if (m_trayMessage)
                    m_trayMessage(summary, body);
            });
}

void TFrmMain::TellListDone(int finished, int failed)
{
    // A person looking at the window sees the rows; a minimised or hidden window is not in front.
    if (isVisible() && isActiveWindow() && !isMinimized())
        return;
    m_notifier->notify(m_paths.appname, tr("Downloads done"),
                       tr("Finished: %1. Failed: %2.").arg(finished).arg(failed));
}
