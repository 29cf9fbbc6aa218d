#pragma once
// Many links at once on the window's side: "Paste Playlist URL", "Add Links from File…", links
// dropped on the list, and the adder's question and notices.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class TFrmMain;

namespace vantelo {

class ClipboardWatcher;

class LinksController : public QObject
{
    Q_OBJECT
public:
    // Puts its menu items into `menu` before `before`; takes the drops on the window's list.
    LinksController(TFrmMain& window, QMenu* menu, QAction* before);

    QAction* MenuPastePlaylist = nullptr; // "Paste Playlist URL"
    QAction* MenuAddLinksFile = nullptr;  // "Add Links from File…"

    // The file chooser of "Add Links from File…": the chosen file, or empty text when cancelled.
    void setLinkFileChooser(std::function<QString()> choose) { m_chooseLinkFile = std::move(choose); }

    // Web addresses copied in other programs, while the preferences say so.
    ClipboardWatcher& clipboardWatcher() const { return *m_clipboard; }

    void PastePlaylistClick();
    void AddLinksFromFileClick();
    void ListBox1Drop(const QStringList& links, const QStringList& files, const QString& text);

private:
    // Asks whether to add the rest of a playlist listing that has `listed` rows, without waiting
    // for the answer; the adder holds the rest meanwhile.
    void askPlaylist(int listed);

    TFrmMain& m_window;
    std::function<QString()> m_chooseLinkFile;
    ClipboardWatcher* m_clipboard = nullptr;
};

} // namespace vantelo
