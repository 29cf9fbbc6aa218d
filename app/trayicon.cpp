/*
 * Keeps a system tray icon in step with the download queue and turns closing the window into
 * hiding it while that icon shows. Queue signals lead to a rebuilt tooltip, menu actions are
 * passed on to the main window and its list commands, and an event filter on the window chooses
 * between hiding and closing. That filter reads flags which setShown and quit set, so quit has to
 * raise its flag before it closes the window.
 */
#include "app/trayicon.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/frmmain.h"
#include "app/listcommands.h"
#include "app/looks.h"
#include "downloads/downloadqueue.h"

namespace vantelo {

// Averages the progress over waiting, downloading and converting entries; entries in other states
// enter neither the count nor the sum. With entries at 0, 50 and 75 the sum is 125, and 125 / 3
// shows as 41, since the integer division drops the fraction.
QString trayToolTip(const DownloadQueue& queue)
{
    int active = 0;
    int progress = 0;
    for (int i = 0; i < queue.count(); ++i) {
        const EntryState state = queue.at(i).state;
        if (state == EntryState::Waiting || state == EntryState::Downloading || state == EntryState::Converting) {
            ++active;
            progress += std::clamp(queue.at(i).progress, 0, 100);
        }
    }
    // Leaving here also keeps the division below from a zero divisor.
    if (active == 0)
        return QStringLiteral("Vantelo");
    //: The tray icon's tooltip: the downloads waiting or running and their progress taken together.
    return TrayIcon::tr("Vantelo: %n download(s), %1 % done", nullptr, active).arg(progress / active);
}

TrayIcon::TrayIcon(TFrmMain& window)
    : QObject(&window), m_window(window), m_available([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    setObjectName("TrayIcon");
    Menu = new QMenu(&window);
    Menu->setObjectName("TrayMenu");
    auto add = [this](const QString& text, const char* name) {
        QAction* action = Menu->addAction(text);
        action->setObjectName(name);
        return action;
    };
    MenuShow = add(tr("Show"), "TrayShow");
    Menu->addSeparator();
    MenuPasteUrl = add(tr("Paste URL"), "TrayPasteUrl");
    MenuPauseAll = add(tr("Pause All"), "TrayPauseAll");
    MenuResumeAll = add(tr("Resume All"), "TrayResumeAll");
    Menu->addSeparator();
    MenuQuit = add(tr("Quit"), "TrayQuit");
    connect(MenuShow, &QAction::triggered, this, &TrayIcon::showWindow);
    connect(MenuPasteUrl, &QAction::triggered, this, [this] { m_window.CornerButton1Click(nullptr); });
    // The list's own commands, with their own judgement of when they apply.
    connect(MenuPauseAll, &QAction::triggered, this, [this] { m_window.listCommands().MenuPauseAll->trigger(); });
    connect(MenuResumeAll, &QAction::triggered, this, [this] { m_window.listCommands().MenuResumeAll->trigger(); });
    connect(MenuQuit, &QAction::triggered, this, &TrayIcon::quit);
    // The states are copied as the menu opens, because triggering a disabled list command does
    // nothing and the item would seem dead.
    connect(Menu, &QMenu::aboutToShow, this, [this] {
        MenuPauseAll->setEnabled(m_window.listCommands().MenuPauseAll->isEnabled());
        MenuResumeAll->setEnabled(m_window.listCommands().MenuResumeAll->isEnabled());
    });

    // The tooltip follows the queue, at most once per turn of the event loop.
    const DownloadQueue& queue = window.queue();
    auto scheduleTip = [this] {
        if (m_tipScheduled)
            return;
        m_tipScheduled = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the text is rebuilt, so the next change can schedule another turn. A
            // burst of a hundred signals in one turn costs one walk over the queue.
            m_tipScheduled = false;
            updateToolTip();
        });
    };
    connect(&queue, &DownloadQueue::changed, this, scheduleTip);
    connect(&queue, &DownloadQueue::removed, this, scheduleTip);
    connect(&queue, &DownloadQueue::added, this, [this] { updateToolTip(); });
    window.installEventFilter(this);
}

TrayIcon::~TrayIcon()
{
    // The icon is created without a parent, so it is deleted here; it is null when it was never
    // shown.
    delete m_icon;
}

void TrayIcon::setShown(bool show, bool closeToTray)
{
    m_wanted = show;
    m_closeToTray = closeToTray;
    // The icon is created at the first show and kept from then on; later calls only switch its
    // visibility.
    if (show && !m_icon) {
        m_icon = new QSystemTrayIcon(appIcon());
        m_icon->setContextMenu(Menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                showWindow();
        });
        updateToolTip();
    }
    if (m_icon)
        m_icon->setVisible(show);
}

bool TrayIcon::isShown() const
{
    // The tray is asked for at each call, so one that comes or goes while the program runs counts
    // at once.
    return m_wanted && m_icon && m_available();
}

QString TrayIcon::toolTip() const
{
    return m_icon ? m_icon->toolTip() : trayToolTip(m_window.queue());
}

void TrayIcon::updateToolTip()
{
    if (m_icon)
        m_icon->setToolTip(trayToolTip(m_window.queue()));
}

void TrayIcon::quit()
{
    // Raised first, because close() delivers the close event before it returns and eventFilter
    // would hide the window instead.
    m_quitting = true;
    // Closing asks about running downloads as ever; a "Cancel" keeps the program.
    if (!m_window.close())
        m_quitting = false;
}

void TrayIcon::showWindow()
{
    // show() alone would leave a minimized window minimized.
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the window goes to the tray; the window's own Close command and Quit end the program
    // (quit()). Without a tray to come back from, the window closes.
    if (watched == &m_window && event->type() == QEvent::Close && !m_quitting && m_closeToTray && isShown()) {
        // Returning true keeps the event from the window's own close handling.
        event->ignore();
        m_window.hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantelo
