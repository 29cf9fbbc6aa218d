#include "app/linkscontroller.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "app/frmmain.h"
#include "downloads/ui/linklistview.h"
#include "links/clipboardwatcher.h"
#include "links/linkadder.h"
#include "links/linkfile.h"
#include "links/linkintake.h"

namespace vantelo {

LinksController::LinksController(TFrmMain& window, QMenu* menu, QAction* before) : QObject(&window), m_window(window)
{
    setObjectName("Links");
    MenuPastePlaylist = new QAction(tr("Paste Playlist URL"), this);
    MenuPastePlaylist->setObjectName("MenuPastePlaylist");
    MenuPastePlaylist->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    MenuAddLinksFile = new QAction(tr("Add Links from File…"), this);
    MenuAddLinksFile->setObjectName("MenuAddLinksFile");
    MenuAddLinksFile->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    menu->insertActions(before, {MenuPastePlaylist, MenuAddLinksFile});
    window.addAction(MenuPastePlaylist); // the shortcuts work with the menu closed
    window.addAction(MenuAddLinksFile);
    connect(MenuPastePlaylist, &QAction::triggered, this, &LinksController::PastePlaylistClick);
    connect(MenuAddLinksFile, &QAction::triggered, this, &LinksController::AddLinksFromFileClick);

    m_chooseLinkFile = [this] {
        return QFileDialog::getOpenFileName(&m_window, tr("Add Links from File"), qEnvironmentVariable("HOME"),
                                            tr("Text files (*.txt);;All files (*)"));
    };
    LinkAdder& adder = window.adder();
    connect(&adder, &LinkAdder::singleVideo, &window.intake(), &LinkIntake::paste);
    connect(&adder, &LinkAdder::manyEntries, this, &LinksController::askPlaylist);
    connect(&adder, &LinkAdder::duplicatesSkipped, this, [this](int count) {
        m_window.ShowNotice(tr("%n link(s) already in the list were not added again.", nullptr, count));
    });
    connect(&adder, &LinkAdder::problem, &window, &TFrmMain::ShowNotice);
    connect(window.ListBox1, &TLinkListView::LinksDropped, this, &LinksController::ListBox1Drop);
    // A copied address joins the list as the adder adds any address: in its turn, looked up.
    m_clipboard = new ClipboardWatcher(QGuiApplication::clipboard(), this);
    connect(m_clipboard, &ClipboardWatcher::addressCopied, this,
            [this](const QString& address) { m_window.adder().addAddresses({address}); });
}

void LinksController::askPlaylist(int listed)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Vantelo"),
                                tr("The playlist has more than %1 entries. Add the rest?").arg(listed),
                                QMessageBox::NoButton, &m_window);
    box->setObjectName("PlaylistQuestion");
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* more = box->addButton(tr("Add All"), QMessageBox::AcceptRole);
    box->addButton(tr("Stop Here"), QMessageBox::RejectRole);
    // Window-modal without a nested event loop: lookups and downloads go on while it waits. The
    // adder holds the rest of the listing until the answer, and ignores one that comes after a stop.
    connect(box, &QMessageBox::finished, this,
            [this, box, more] { m_window.adder().answerQuestion(box->clickedButton() == more); });
    box->open();
}

void LinksController::PastePlaylistClick()
{
    m_window.adder().addPlaylist(m_window.StringFromClipboard());
}

void LinksController::AddLinksFromFileClick()
{
    const QString path = m_chooseLinkFile ? m_chooseLinkFile() : QString();
    if (!path.isEmpty())
        m_window.adder().addFile(path);
}

void LinksController::ListBox1Drop(const QStringList& links, const QStringList& files, const QString& text)
{
    // Dropped addresses and text go through the one reading of links that files get.
    QStringList addresses = linksInText(links.join(u'\n'));
    addresses << linksInText(text);
    if (!addresses.isEmpty())
        m_window.adder().addAddresses(addresses);
    for (const QString& file : files)
        m_window.adder().addFile(file);
}

} // namespace vantelo
