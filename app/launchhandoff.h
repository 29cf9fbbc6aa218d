#pragma once
// Addresses handed to the window from outside: this start's arguments, a later start's (through
// the single program's socket) and, on macOS, the vantelo:// link or address the system opens
// with the program (a file-open event). Each is read as untrusted text; its http(s) addresses
// join the list as Paste URL would, from the event loop, never inside the handler that read them.
#include <QObject>
#include <QStringList>

class TFrmMain;

namespace vantelo {

class LaunchHandoff : public QObject
{
    Q_OBJECT
public:
    explicit LaunchHandoff(TFrmMain& window);

    // The words of a start (its arguments without the program's name). Their addresses join the
    // list once the current event has been handled; refused words are logged. With `toFront`
    // the window comes to the front, as for a later start.
    void take(const QStringList& words, bool toFront);

protected:
    // Takes the application's file-open events that carry a link or an address.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bringToFront();

    TFrmMain& m_window;
};

} // namespace vantelo
