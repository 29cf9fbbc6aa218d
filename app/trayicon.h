#pragma once
// The icon in the system tray: its tooltip tells the overall progress, its menu offers Show,
// Paste URL, Pause All, Resume All and Quit. With "close to tray", closing the window (its title
// bar's button) hides it and the program and its downloads go on; Quit ends the program.
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class TFrmMain;

namespace vantelo {

class DownloadQueue;

// The tooltip for the queue as it stands: the program's name, and while downloads or conversions
// wait or run, how many and their progress taken together.
QString trayToolTip(const DownloadQueue& queue);

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(TFrmMain& window);
    ~TrayIcon() override;

    // Shows or hides the icon; with closeToTray, a closed window hides while the icon shows.
    void setShown(bool show, bool closeToTray);
    // Whether the icon shows (it shows only where the desktop has a tray).
    bool isShown() const;
    QString toolTip() const;
    // Ends the program: the window closes even with close to tray (Quit, the window's Close command).
    void quit();

    QMenu* Menu = nullptr;
    QAction* MenuShow = nullptr;      // "Show"
    QAction* MenuPasteUrl = nullptr;  // "Paste URL"
    QAction* MenuPauseAll = nullptr;  // "Pause All"
    QAction* MenuResumeAll = nullptr; // "Resume All"
    QAction* MenuQuit = nullptr;      // "Quit"

    // Whether the desktop has a tray; the system's answer unless a test gives one.
    void setTrayAvailable(std::function<bool()> available) { m_available = std::move(available); }

protected:
    // Takes the window's close events while the program closes to the tray.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWindow();
    void updateToolTip();

    TFrmMain& m_window;
    QSystemTrayIcon* m_icon = nullptr;
    bool m_wanted = false;
    bool m_closeToTray = false;
    bool m_quitting = false;
    bool m_tipScheduled = false;
    std::function<bool()> m_available;
};

} // namespace vantelo
