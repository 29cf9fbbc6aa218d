// Many links at once: "Paste Playlist URL", "Add Links from File…" and links dropped on the list.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "app/frmmain.h"
#include "downloads/ui/linklistview.h"
#include "links/linkadder.h"
#include "links/linkfile.h"
#include "links/linkintake.h"

using namespace vantelo;

// Feeds many links at once to m_adder, which does the adding, while the window supplies the
// commands, the questions and the notices. Menu clicks and drops end in addPlaylist, addFile or
// addAddresses; the adder answers by signals, which go on to m_intake, to a question or to a
// notice. The dialogs sit behind m_askPlaylist, m_chooseLinkFile and m_showNotice, and each is
// tested before it is called, so an empty one is allowed. ConnectLinkAdder connects m_adder,
// m_intake and ListBox1, so all three have to exist before it runs.
void TFrmMain::BuildLinkMenus()
{
    // Beside the application menu's own items, above its separator.
    MenuPastePlaylist = new QAction(tr("Paste Playlist URL"), this);
    MenuPastePlaylist->setObjectName("MenuPastePlaylist");
    MenuPastePlaylist->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    MenuAddLinksFile = new QAction(tr("Add Links from File…"), this);
    MenuAddLinksFile->setObjectName("MenuAddLinksFile");
    MenuAddLinksFile->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    MenuItem8->insertActions(MenuItem10, {MenuPastePlaylist, MenuAddLinksFile});
    addAction(MenuPastePlaylist); // the shortcuts work with the menu closed
    addAction(MenuAddLinksFile);
    connect(MenuPastePlaylist, &QAction::triggered, this, [this] { PastePlaylistClick(MenuPastePlaylist); });
    connect(MenuAddLinksFile, &QAction::triggered, this, [this] { AddLinksFromFileClick(MenuAddLinksFile); });
}

void TFrmMain::ConnectLinkAdder()
{
    m_askPlaylist = [this](int listed) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Vantelo"),
                        tr("The playlist has more than %1 entries. Add the rest?").arg(listed), QMessageBox::NoButton,
                        this);
        QPushButton* more = box.addButton(tr("Add All"), QMessageBox::AcceptRole);
        box.addButton(tr("Stop Here"), QMessageBox::RejectRole);
        box.exec();
        // Only a click on "Add All" gives true; leaving the box with Escape counts as "Stop Here".
        return box.clickedButton() == more;
    };
    m_chooseLinkFile = [this] {
        return QFileDialog::getOpenFileName(this, tr("Add Links from File"), qEnvironmentVariable("HOME"),
                                            tr("Text files (*.txt);;All files (*)"));
    };
    m_showNotice = [this](const QString& message) {
        auto* box =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Vantelo"), message, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Returns at once, unlike exec() in the question above, so the box lives on the heap and
        // deletes itself when closed.
        box->open();
    };
    connect(m_adder, &LinkAdder::singleVideo, m_intake, &LinkIntake::paste);
    // The adder waits for answerQuestion, so every path has to call it; with no m_askPlaylist set
    // the answer is true and the rest is added.
    connect(m_adder, &LinkAdder::manyEntries, this, [this](int listed) {
        // Asked once the listing's signal has returned: the question may wait for the user.
        QMetaObject::invokeMethod(
            this, [this, listed] { m_adder->answerQuestion(m_askPlaylist ? m_askPlaylist(listed) : true); },
            Qt::QueuedConnection);
    });
    connect(m_adder, &LinkAdder::duplicatesSkipped, this, [this](int count) {
        if (m_showNotice)
            m_showNotice(tr("%n link(s) already in the list were not added again.", nullptr, count));
    });
    connect(m_adder, &LinkAdder::problem, this, [this](const QString& message) {
        if (m_showNotice)
            m_showNotice(message);
    });
    connect(ListBox1, &TLinkListView::LinksDropped, this, &TFrmMain::ListBox1Drop);
}

void TFrmMain::PastePlaylistClick(QObject*)
{
    m_adder->addPlaylist(StringFromClipboard());
}

void TFrmMain::AddLinksFromFileClick(QObject*)
{
    // A cancelled dialog and a missing chooser both give an empty path, and then nothing is added.
    const QString path = m_chooseLinkFile ? m_chooseLinkFile() : QString();
    if (!path.isEmpty())
        m_adder->addFile(path);
}

// Links are joined one per line so that they can be read as text. Addresses from links and text go
// to the adder in a single call, before the files, which are handed over one by one.
void TFrmMain::ListBox1Drop(const QStringList& links, const QStringList& files, const QString& text)
{
    // Dropped addresses and text go through the one reading of links that files get.
    QStringList addresses = linksInText(links.join(u'\n'));
    addresses << linksInText(text);
    if (!addresses.isEmpty())
        m_adder->addAddresses(addresses);
    for (const QString& file : files)
        m_adder->addFile(file);
}
