// The window from the keyboard: the commands in the application menu with their shortcuts, the
// order of the Tab stops, and the list's own keys (Delete, Enter, the menu key).
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/frmmain.h"
#include "app/widgets.h"
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"

using namespace vantelo;

void TFrmMain::BuildKeys()
{
    auto add = [this](const char* text, const QKeySequence& key, const char* name, auto handler) {
        auto* action = new QAction(tr(text), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, handler);
        MenuItem8->insertAction(MenuItem10, action);
        return action;
    };
    MenuItem8->insertSeparator(MenuItem10);
    // A text field that has the focus takes Ctrl+V itself.
    MenuPaste =
        add(QT_TR_NOOP("Paste URL"), QKeySequence::Paste, "MenuPaste", [this] { CornerButton1Click(MenuPaste); });
    MenuDownload = add(QT_TR_NOOP("Download"), QKeySequence(Qt::CTRL | Qt::Key_D), "MenuDownload",
                       [this] { CornerButton2Click(MenuDownload); });
    // Delete and Enter act on the list's rows, so they work while the list has the focus.
    MenuRemove =
        add(QT_TR_NOOP("Remove"), QKeySequence(Qt::Key_Delete), "MenuRemove", [this] { RemoveSelectedRows(); });
    MenuOpenFile =
        add(QT_TR_NOOP("Open File"), QKeySequence(Qt::Key_Return), "MenuOpenFile", [this] { OpenCurrentFile(); });
    for (QAction* listAction : {MenuRemove, MenuOpenFile}) {
        listAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        ListBox1->addAction(listAction);
    }
    MenuOpenFolder = add(QT_TR_NOOP("Open Output Folder"), QKeySequence(Qt::CTRL | Qt::Key_O), "MenuOpenFolder",
                         [this] { Button10Click(MenuOpenFolder); });
    MenuItem11->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    MenuItem13->setShortcut(QKeySequence(Qt::Key_F1));

    // The format button opens its menu from the keyboard too (Space).
    connect(formatbutton, &QPushButton::clicked, this,
            [this] { formatbuttonMouseDown(formatbutton, Qt::NoButton, {}, 0, 0); });

    // Tab goes through the window as it reads: tool bar, list, bottom bar.
    const QList<QWidget*> order = {CornerButton1, CornerButton2, ListBox1, CheckBox1,
                                   formatbutton,  Edit7,         Button8,  Button10};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TFrmMain::RemoveSelectedRows()
{
    QList<quint64> ids;
    for (const QModelIndex& index : ListBox1->selectionModel()->selectedRows())
        ids << ListModel->RowId(index.row());
    for (quint64 id : ids)
        m_queue->remove(id);
}

void TFrmMain::OpenCurrentFile()
{
    const int row = ListBox1->currentIndex().row();
    if (row < 0 || row >= ListModel->Count())
        return;
    const QueueEntry* entry = m_queue->find(ListModel->RowId(row));
    if (entry && entry->state == EntryState::Done && !entry->targetPath.isEmpty())
        RunOpener(entry->targetPath);
}

void TFrmMain::DescribeControls()
{
    // Screen readers read each control by its name and tell its description on request; a
    // button with a caption is named by its caption.
    struct Described
    {
        QWidget* control;
        QString name; // empty: the control's own text names it
        QString description;
    };
    const Described described[] = {
        {CornerButton1, Label13->text(), tr("Adds the video page whose address is on the clipboard to the list")},
        {CornerButton2, Label14->text(), tr("Downloads the waiting videos one after another")},
        {Image7, Label13->text(), {}},
        {Image8, Label14->text(), {}},
        {ListBox1, tr("Videos"), tr("The videos to download, each with its state, amount, speed and time left")},
        {CheckBox1, {}, tr("Converts every finished download with the chosen format")},
        {formatbutton, {}, tr("The format finished downloads are converted to")},
        {Edit7, Label9->text(), tr("The folder downloads are saved in")},
        {Button8, tr("Choose Output Folder"), tr("Chooses the folder downloads are saved in")},
        {Button10, {}, tr("Shows the output folder in the file manager")},
    };
    for (const Described& d : described) {
        if (!d.name.isEmpty())
            d.control->setAccessibleName(d.name);
        d.control->setAccessibleDescription(d.description);
    }
    Label9->setBuddy(Edit7);
}
