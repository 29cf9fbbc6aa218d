// Building the main window's widgets and menus, under their designer names.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "app/frmmain.h"
#include "app/geometry.h"
#include "app/historycontroller.h"
#include "app/linkscontroller.h"
#include "app/listcommands.h"
#include "app/looks.h"
#include "app/updatescontroller.h"
#include "app/widgets.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"
#include "encoder/fflogger.h"

using namespace vantelo;

namespace {

// Builds a 64 by 57 button with a picture and a caption as child widgets, handed back through
// image and label. The picture is centred: (64 - 32) / 2 = 16. The children lie over the button
// and receive the clicks made on them, so the caller has to connect all three.
TCornerButton* makeCornerButton(QWidget* parent, const QString& name, int x, const QPixmap& picture,
                                const QString& pictureName, TClickLabel*& image, const QString& caption,
                                const QString& captionName, TClickLabel*& label)
{
    auto* button = new TCornerButton(parent);
    button->setObjectName(name);
    button->setGeometry(x, 0, 64, 57);
    image = new TClickLabel(button);
    image->setObjectName(pictureName);
    image->setGeometry(16, 4, 32, 32);
    image->setPixmap(picture);
    // Fits the picture to the 32 by 32 label whatever its size in pixels.
    image->setScaledContents(true);
    label = new TClickLabel(caption, button);
    label->setObjectName(captionName);
    label->setGeometry(0, 36, 64, 17);
    label->setAlignment(Qt::AlignCenter);
    return button;
}

} // namespace

// Lays everything out at fixed positions inside a client area of fixed size. m_queue must exist
// already, as the list's model is built on it.
void TFrmMain::BuildWindow()
{
    setWindowTitle("Vantelo");
    setWindowIcon(appIcon());
    setStyleSheet(windowStyleSheet());

    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    ToolBar1 = new QWidget(client);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setGeometry(0, 0, kClientWidth, 57);
    ToolBar1->setAttribute(Qt::WA_StyledBackground, true);

    // Read once, so the pictures are made for the screen the window is on at this moment.
    const qreal dpr = devicePixelRatioF();
    // The buttons start 80 apart and are 64 wide, which leaves a gap of 16 between them.
    CornerButton1 = makeCornerButton(ToolBar1, "CornerButton1", 14, pastePicture(32, dpr), "Image7", Image7,
                                     tr("Paste URL"), "Label13", Label13);
    CornerButton2 = makeCornerButton(ToolBar1, "CornerButton2", 94, downloadPicture(32, dpr), "Image8", Image8,
                                     tr("Download"), "Label14", Label14);
    // Button, picture and caption each have a handler of their own, because a click reaches
    // whichever of them lies under the pointer.
    connect(CornerButton1, &QPushButton::clicked, this, [this] { CornerButton1Click(CornerButton1); });
    connect(Image7, &TClickLabel::clicked, this, [this] { Image7Click(Image7); });
    connect(Label13, &TClickLabel::clicked, this, [this] { Label13Click(Label13); });
    connect(CornerButton2, &QPushButton::clicked, this, [this] { CornerButton2Click(CornerButton2); });
    connect(Image8, &TClickLabel::clicked, this, [this] { Image8Click(Image8); });
    connect(Label14, &TClickLabel::clicked, this, [this] { Label14Click(Label14); });

    ListModel = new TLinkListModel(m_queue, this);
    ListModel->setObjectName("ListModel");
    ListBox1 = new TLinkListView(client);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setModel(ListModel);
    // Starts right below the 57 high tool bar and ends at 57 + 384 = 441, above the row of
    // controls at 460.
    ListBox1->setGeometry(0, 57, kClientWidth, 384);

    // A sibling of the list made after it, so it lies on top of the list when it is shown. It
    // starts hidden.
    Panel1 = new QFrame(client);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(256, 194, 369, 81);
    applyListPanelStyle(Panel1);
    Panel1->setAttribute(Qt::WA_StyledBackground, true);
    Label4 = new QLabel(tr("Adding files, this may take some time, please wait..."), Panel1);
    Label4->setObjectName("Label4");
    Label4->setWordWrap(false);
    Label4->setAlignment(Qt::AlignCenter);
    // 274 x 16, centred; wider where this system's font needs it, so the text is never cut.
    Label4->ensurePolished();
    const QSize text = Label4->sizeHint();
    // At least 274 wide and at most 361, which keeps 4 free on either side of the panel. A text of
    // 300 by 20 gives a label of 300 by 20 at x = (369 - 300) / 2 = 34 and y = (81 - 20) / 2 = 30.
    const int labelWidth = std::min(369 - 8, std::max(274, text.width()));
    const int labelHeight = std::max(16, text.height());
    Label4->setGeometry((369 - labelWidth) / 2, (81 - labelHeight) / 2, labelWidth, labelHeight);
    Panel1->hide();

    CheckBox1 = new QCheckBox(tr("Convert to:"), client);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->move(29, 463);
    // move() sets only the position; this sizes the box to its caption, whose length depends on
    // the translation.
    CheckBox1->adjustSize();
    CheckBox1->setChecked(false);

    formatbutton = new TPopupButton("MP3 Audio (*.mp3)", client);
    formatbutton->setObjectName("formatbutton");
    formatbutton->setProperty("popupbox", true);
    formatbutton->setGeometry(122, 460, 199, 22);
    // The press itself is handled, not a completed click, and the handler also gets the mouse
    // button, the modifier keys and the position.
    connect(formatbutton, &TPopupButton::mouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, qreal x, qreal y) {
                formatbuttonMouseDown(formatbutton, b, m, x, y);
            });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // The 22 spaces widen the popup and are part of the menu's title, so code comparing titles has
    // to reckon with them. Both submenus are still empty here.
    MenuVideo = PopupMenu1->addMenu(tr("Video") + QString(22, ' '));
    MenuVideo->setObjectName("MenuVideo");
    MenuAudio = PopupMenu1->addMenu(tr("Audio") + QString(22, ' '));
    MenuAudio->setObjectName("MenuAudio");

    Label9 = new QLabel(tr("Save to:"), client);
    Label9->setObjectName("Label9");
    Label9->setGeometry(338, 463, 57, 17);

    Edit7 = new QLineEdit(client);
    Edit7->setObjectName("Edit7");
    Edit7->setGeometry(392, 460, 345, 22);
    // Typing here changes nothing ("..." chooses the folder): once the user leaves the box it
    // shows the folder files go to again, never one they do not go to.
    connect(Edit7, &QLineEdit::editingFinished, this, [this] {
        // Text that already matches is left alone, since setText would move the cursor and clear
        // the undo history. Return in the box ends editing too, not just leaving it.
        if (Edit7->text() != m_paths.outputdir)
            Edit7->setText(m_paths.outputdir);
    });

    Button8 = new QPushButton("...", client);
    Button8->setObjectName("Button8");
    Button8->setGeometry(744, 460, 33, 22);
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(Button8); });

    Button10 = new QPushButton(tr("Open"), client);
    Button10->setObjectName("Button10");
    Button10->setGeometry(784, 460, 65, 22);
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(Button10); });

    FFLogger = new TFFLogger(this);
    FFLogger->setObjectName("FFLogger");
}

// Fills the application menu and Help, and has to run before ArrangeMenus, which moves items
// between them.
void TFrmMain::BuildMenus()
{
    MenuItem8 = menuBar()->addMenu("Vantelo");
    MenuItem8->setObjectName("MenuItem8");
    MenuItem15 = MenuItem8->addAction(tr("About %1").arg("Vantelo"));
    MenuItem15->setObjectName("MenuItem15");
    // On macOS the roles, not the captions, decide where About, Preferences and Close appear in
    // the application menu.
    MenuItem15->setMenuRole(QAction::AboutRole);
    MenuItemPreferences = MenuItem8->addAction(tr("Preferences…"));
    MenuItemPreferences->setObjectName("MenuItemPreferences");
    MenuItemPreferences->setMenuRole(QAction::PreferencesRole);
    // The platform's own key; where it has none (most Linux desktops), Ctrl+, as elsewhere.
    const QList<QKeySequence> preferencesKeys = QKeySequence::keyBindings(QKeySequence::Preferences);
    MenuItemPreferences->setShortcuts(
        preferencesKeys.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Comma)} : preferencesKeys);
    // Kept in a member because it marks the place in the menu where other actions are inserted.
    MenuItem10 = MenuItem8->addSeparator();
    MenuItem10->setObjectName("MenuItem10");
    MenuItem11 = MenuItem8->addAction(tr("Close"));
    MenuItem11->setObjectName("MenuItem11");
    MenuItem11->setMenuRole(QAction::QuitRole);
    MenuItem12 = menuBar()->addMenu(tr("Help"));
    MenuItem12->setObjectName("MenuItem12");
    MenuItem13 = MenuItem12->addAction(tr("Help"));
    MenuItem13->setObjectName("MenuItem13");
    connect(MenuItem15, &QAction::triggered, this, [this] { MenuItem15Click(MenuItem15); });
    connect(MenuItemPreferences, &QAction::triggered, this, [this] { PreferencesClick(MenuItemPreferences); });
    connect(MenuItem11, &QAction::triggered, this, [this] { MenuItem11Click(MenuItem11); });
    connect(MenuItem13, &QAction::triggered, this, [this] { MenuItem13Click(MenuItem13); });
    // Comes last because the controller is given the menu and the separator, which must both
    // exist.
    m_updates = new UpdatesController(this, MenuItem8, MenuItem10);
}

// Needs BuildMenus to have run and the history, links and list command objects to exist, as their
// actions are used here.
void TFrmMain::ArrangeMenus()
{
    // The application menu keeps About, Preferences, the History window and Close; the commands go
    // beside it, before Help.
    const QList<QAction*> kept = {MenuItem15, MenuItemPreferences, m_history->MenuHistory, MenuItem10, MenuItem11};
    // actions() returns a list of its own, so removing entries does not upset the loop.
    // removeAction only takes an action out of this menu without deleting it, so the same action
    // can go into another menu below.
    for (QAction* action : MenuItem8->actions())
        if (!kept.contains(action))
            MenuItem8->removeAction(action);
    // A null entry in the list stands for a separator. Each menu goes in directly before Help, so
    // the menus appear in the order of the calls: Links, Downloads, Downloader, Help.
    auto addMenu = [this](const QString& title, const char* name, const QList<QAction*>& actions) {
        auto* menu = new QMenu(title, this);
        menu->setObjectName(QString::fromLatin1(name));
        for (QAction* action : actions) {
            if (action)
                menu->addAction(action);
            else
                menu->addSeparator();
        }
        menuBar()->insertMenu(MenuItem12->menuAction(), menu);
        return menu;
    };
    const LinksController& links = *m_links;
    MenuLinks = addMenu(tr("Links"), "MenuLinks", {MenuPaste, links.MenuPastePlaylist, links.MenuAddLinksFile});
    MenuDownloads = addMenu(tr("Downloads"), "MenuDownloads",
                            {MenuDownload, m_listCommands->MenuPauseAll, m_listCommands->MenuResumeAll,
                             m_listCommands->MenuClearFinished, nullptr, MenuRemove, MenuOpenFile, MenuOpenFolder});
    const UpdatesController& updates = *m_updates;
    MenuDownloader = addMenu(tr("Downloader"), "MenuDownloader",
                             {updates.MenuUpdateTool, updates.MenuRestoreTool, updates.MenuInstallRuntime});
    // The tool actions are now opened from this menu, so their state has to be refreshed when it
    // is about to show.
    connect(MenuDownloader, &QMenu::aboutToShow, m_updates, &UpdatesController::RefreshMenu);
}
