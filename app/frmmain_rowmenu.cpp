// The row menu: right click on a row, or the context-menu key on the current row.
#include "app/frmmain.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>

#include "app/frmdetails.h"
#include "downloads/downloadqueue.h"
#include "downloads/failurereason.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"
#include "platform/process.h"

#include <algorithm>

using namespace vantelo;

// Builds a popup menu for one row of the list and carries out its commands. The menu hands its
// handlers queue ids, not row numbers or entry pointers, because rows can move, change state or
// vanish while it is open; a handler that needs the entry looks it up again by id. Details of a
// row go to one shared dialog, frmDetails, whose buttons lead back to the preferences or to an
// item of the application menu.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

void TFrmMain::ConnectRowMenu()
{
    // Without this policy the list does not emit customContextMenuRequested.
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, &TFrmMain::ListBox1ContextMenu);
}

void TFrmMain::ListBox1ContextMenu(const QPoint& pos)
{
    int row = ListBox1->RowAt(pos);
    // The menu key may report a point that is on no row, so the current row stands in; with no
    // current row this is -1 and no menu opens.
    if (row < 0)
        row = ListBox1->currentIndex().row();
    if (row < 0 || row >= ListModel->Count())
        return;
    const quint64 id = ListModel->RowId(row);
    const QueueEntry* entry = m_queue->find(id);
    if (!entry)
        return;
    auto* menu = new QMenu(ListBox1);
    menu->setObjectName("RowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [&](const QString& text, bool enabled, void (TFrmMain::*handler)(quint64)) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        // Runs after this method has returned, so id and handler are captured by value; entry is
        // left out because the pointer may no longer hold.
        connect(action, &QAction::triggered, this, [this, id, handler] { (this->*handler)(id); });
    };
    // Pause, Resume, Retry and Remove act on every selected row when the menu opens on one of them.
    const QList<quint64> rows = RowsForMenu(id);
    auto anyIn = [&](std::initializer_list<EntryState> states) {
        for (quint64 r : rows)
            if (const QueueEntry* e = m_queue->find(r);
                e && std::find(states.begin(), states.end(), e->state) != states.end())
                return true;
        return false;
    };
    auto addForRows = [&](const QString& text, bool enabled, void (TFrmMain::*handler)(const QList<quint64>&)) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, rows, handler] { (this->*handler)(rows); });
    };
    // One entry serves as either Pause or Resume. Two paused rows give Resume; a paused and a
    // waiting one give Pause; a lone finished row gives Pause greyed out.
    if (anyIn({EntryState::Paused}) && !anyIn({EntryState::Downloading, EntryState::Waiting}))
        addForRows(tr("Resume"), true, &TFrmMain::ResumeRows);
    else
        addForRows(tr("Pause"), anyIn({EntryState::Downloading, EntryState::Waiting}), &TFrmMain::PauseRows);
    addForRows(tr("Retry"), anyIn({EntryState::Failed}), &TFrmMain::RetryRows);
    // Convert, like the other commands added with add, takes only the row the menu was opened for,
    // even when several are selected.
    add(tr("Convert"), entry->state == EntryState::Done, &TFrmMain::ConvertRow);
    add(tr("Show in Folder"), entry->state == EntryState::Done, &TFrmMain::ShowRowInFolder);
    add(tr("Copy Address"), true, &TFrmMain::CopyRowAddress);
    addForRows(tr("Remove"), true, &TFrmMain::RemoveRows);
    add(tr("Show Details…"), !entry->lookupOutput.isEmpty() || !entry->toolOutput.isEmpty() || !entry->reason.isEmpty(),
        &TFrmMain::ShowRowDetails);
    menu->popup(ListBox1->viewport()->mapToGlobal(pos));
}

void TFrmMain::RetryRow(quint64 rowId)
{
    m_queue->retry(rowId);
}

void TFrmMain::ShowRowInFolder(quint64 rowId)
{
    const QueueEntry* entry = m_queue->find(rowId);
    // Checked again because the row may have changed since the menu was built.
    if (!entry || entry->state != EntryState::Done)
        return;
    // A converted row shows its converted file.
    const QString file = entry->convertedPath.isEmpty() ? entry->targetPath : entry->convertedPath;
#ifdef Q_OS_MACOS
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        // The Finder opens the folder with the file selected.
        if (const Status started = startDetached({opener(), "/usr/bin", {"-R", file}}); !started)
            qCWarning(lcApp).noquote() << "The opener could not be started:" << started.error();
        return;
    }
#endif
    // A file /v/a.mp4 opens /v; a row with no recorded path opens the output folder.
    const QString folder = file.isEmpty() ? m_paths.outputdir : QFileInfo(file).absolutePath();
    // The opener, detached as for "Open": the window does not wait for it.
    opendir(folder);
}

void TFrmMain::CopyRowAddress(quint64 rowId)
{
    if (const QueueEntry* entry = m_queue->find(rowId))
        QGuiApplication::clipboard()->setText(entry->address);
}

void TFrmMain::ShowRowDetails(quint64 rowId)
{
    const QueueEntry* entry = m_queue->find(rowId);
    if (!entry)
        return;
    FailureAction action = FailureAction::None;
    if (entry->state == EntryState::Failed) {
        // The download's output decides first; the lookup's is consulted only when the download
        // left none.
        action = keptOutputReason(entry->toolOutput).action;
        if (action == FailureAction::None && entry->toolOutput.isEmpty())
            action = keptOutputReason(entry->lookupOutput).action;
    }
    // Finds the update item by its caption with the & mnemonics removed, so that caption has to
    // start with the text of failureActionText. It is searched for anew on each call and may be
    // absent.
    auto updateAction = [this]() -> QAction* {
        for (QAction* a : MenuItem8->actions())
            if (a->text().remove(u'&').startsWith(failureActionText(FailureAction::UpdateDownloader)))
                return a;
        return nullptr;
    };
    if (action == FailureAction::UpdateDownloader && !updateAction())
        action = FailureAction::None; // nothing to offer
    QStringList parts;
    // The empty string puts a blank line between the lookup and download sections once the parts
    // are joined.
    if (!entry->lookupOutput.isEmpty())
        parts << tr("Lookup:") << entry->lookupOutput.trimmed() << QString();
    if (!entry->toolOutput.isEmpty())
        parts << tr("Download:") << entry->toolOutput.trimmed();
    // An open dialog is reused and shows the new row instead; connecting only on creation keeps
    // one click from acting twice. The pointer is cleared on finished, before the deferred
    // deletion, so the next call makes a new dialog.
    if (!frmDetails) {
        frmDetails = new TfrmDetails(this);
        frmDetails->setAttribute(Qt::WA_DeleteOnClose);
        connect(frmDetails, &QDialog::finished, this, [this] { frmDetails = nullptr; });
        connect(frmDetails, &TfrmDetails::actionRequested, this, [this, updateAction](FailureAction wanted) {
            if (wanted == FailureAction::UseCookies)
                PreferencesClick(MenuItemPreferences);
            // The downloader's update is its own menu item.
            else if (QAction* update = updateAction(); update && wanted == FailureAction::UpdateDownloader)
                update->trigger();
        });
    }
    // The reason is passed on only for a failed row; in any other state it goes in empty.
    frmDetails->setDetails(entry->title, entry->state == EntryState::Failed ? entry->reason : QString(), action,
                           parts.join(u'\n'));
    frmDetails->show();
    frmDetails->raise();
    frmDetails->activateWindow();
}
