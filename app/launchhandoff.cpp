#include "app/launchhandoff.h"

#include <QFileOpenEvent>
#include <QLoggingCategory>
#include <QTimer>

#include "app/frmmain.h"
#include "links/launchaddresses.h"
#include "links/linkadder.h"

Q_LOGGING_CATEGORY(lcHandoff, "vantelo.handoff")

namespace vantelo {

LaunchHandoff::LaunchHandoff(TFrmMain& window) : QObject(&window), m_window(window)
{
    setObjectName("LaunchHandoff");
}

void LaunchHandoff::take(const QStringList& words, bool toFront)
{
    const LaunchAddresses given = launchAddresses(words);
    for (const QString& line : given.refusals)
        qCWarning(lcHandoff).noquote() << line;
    // Deferred: the caller may be reading a socket or delivering an event, and adding rows may
    // open a notice.
    QTimer::singleShot(0, this, [this, addresses = given.addresses, toFront] {
        if (toFront)
            bringToFront();
        if (!addresses.isEmpty())
            m_window.adder().addAddresses(addresses);
    });
}

void LaunchHandoff::bringToFront()
{
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

bool LaunchHandoff::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        // A local file opened with the program is not an address: it is left to others.
        if (!url.isLocalFile() && !url.isEmpty()) {
            take({url.toString(QUrl::FullyEncoded)}, true);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantelo
