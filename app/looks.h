#pragma once
// The window's looks: the pictures of the tool-bar buttons, drawn here with QPainter paths,
// the application icon, kept in resources/icons, and the style sheets kept in resources/styles.

#include <QIcon>
#include <QPixmap>
#include <QString>

class QFrame;

namespace vantelo {

// A paste (clipboard) symbol for "Paste URL", `size` logical pixels square.
QPixmap pastePicture(int size = 32, qreal dpr = 1);
// A download symbol: an arrow going down into a tray.
QPixmap downloadPicture(int size = 32, qreal dpr = 1);
// The application icon, at the usual sizes (16 to 256); the About box shows it at 64x64.
QIcon appIcon();
// One size of the application icon.
QPixmap appPicture(int size = 64, qreal dpr = 1);

// The window theme: tool bar, push buttons, the corner buttons of the tool bar
// (object names CornerButton1/CornerButton2 or StyleLookup "cornerbutton"), check box, edit
// box, the format button (StyleLookup "popupboxstyle" or object name formatbutton, a
// button with a small down-arrow when it has a menu), scroll bars of 16 px, menus; plus the
// list's look "listboxstyletube", which TLinkListView asks for by its StyleLookup property.
// Set it on the main window.
QString windowStyleSheet();

// "listpanelstyle": the busy panel (a QFrame) filled dim grey with a light grey border
// and corners of radius 3, its labels silver. Set it on the panel itself.
QString listPanelStyleSheet();
// Gives `panel` the look above.
void applyListPanelStyle(QFrame* panel);

// The list's look alone, for a list shown outside the main window (demos, tests).
QString listBoxStyleSheet();

} // namespace vantelo
