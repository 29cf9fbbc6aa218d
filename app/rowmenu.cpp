/*
 * Builds the context menu of the download list and carries out its commands. popup finds the row,
 * reads its queue entry to decide which items are enabled, and binds each item to a handler
 * through row ids. The handlers run later, when an item is chosen, so those that need the entry
 * look it up again by id. Some commands take every selected row, the others only the row the menu
 * was opened on.
 */
#include "app/rowmenu.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QMenu>

#include "app/frmdetails.h"
#include "app/frmmain.h"
#include "app/frmpart.h"
#include "app/updatescontroller.h"
#include "downloads/downloadqueue.h"
#include "downloads/failurereason.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"
#include "platform/process.h"

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace vantelo {

RowMenu::RowMenu(TFrmMain& window) : QObject(&window), m_window(window)
{
    setObjectName("RowMenuOwner");
    TLinkListView* list = m_window.ListBox1;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &RowMenu::popup);
}

void RowMenu::popup(const QPoint& pos)
{
    TLinkListView* list = m_window.ListBox1;
    TLinkListModel* model = m_window.ListModel;
    DownloadQueue& queue = m_window.queue();
    // A position on no row, as when the menu is opened from the keyboard or over empty space,
    // falls back to the current row. Without a current row that is -1, and no menu opens.
    int row = list->RowAt(pos);
    if (row < 0)
        row = list->currentIndex().row();
    if (row < 0 || row >= model->Count())
        return;
    // From here on the row is known by its id, because its number may shift while the menu is
    // open.
    const quint64 id = model->RowId(row);
    const QueueEntry* entry = queue.find(id);
    if (!entry)
        return;
    auto* menu = new QMenu(list);
    menu->setObjectName("RowMenu");
    // popup() returns while the menu is still showing, so the menu lives on the heap and deletes
    // itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The connected lambda copies the id and the handler: this helper and its references are gone
    // by the time an item is chosen.
    auto add = [&](const QString& text, bool enabled, void (RowMenu::*handler)(quint64)) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, id, handler] { (this->*handler)(id); });
    };
    // Pause, Resume, Retry and Remove act on every selected row when the menu opens on one of them.
    const QList<quint64> rows = RowsForMenu(id);
    auto anyIn = [&](std::initializer_list<EntryState> states) {
        for (quint64 r : rows)
            if (const QueueEntry* e = queue.find(r);
                e && std::find(states.begin(), states.end(), e->state) != states.end())
                return true;
        return false;
    };
    auto addForRows = [&](const QString& text, bool enabled, void (RowMenu::*handler)(const QList<quint64>&)) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, rows, handler] { (this->*handler)(rows); });
    };
    // Resume and Pause share one place. Paused and failed rows together give Resume; one paused
    // and one waiting row give Pause, since something can still be paused. With finished rows
    // only, Pause shows but is disabled.
    if (anyIn({EntryState::Paused}) && !anyIn({EntryState::Downloading, EntryState::Waiting}))
        addForRows(tr("Resume"), true, &RowMenu::ResumeRows);
    else
        addForRows(tr("Pause"), anyIn({EntryState::Downloading, EntryState::Waiting}), &RowMenu::PauseRows);
    addForRows(tr("Retry"), anyIn({EntryState::Failed}), &RowMenu::RetryRows);
    if (entry->heldAsDone)
        add(tr("Download Anyway"), true, &RowMenu::DownloadRowAnyway);
    add(tr("Convert"), entry->state == EntryState::Done, &RowMenu::ConvertRow);
    add(tr("Show in Folder"), entry->state == EntryState::Done, &RowMenu::ShowRowInFolder);
    add(tr("Copy Address"), true, &RowMenu::CopyRowAddress);
    add(tr("Download Part…"), queue.canSetPart(id), &RowMenu::DownloadRowPart);
    addForRows(tr("Remove"), true, &RowMenu::RemoveRows);
    add(tr("Show Details…"), !entry->lookupOutput.isEmpty() || !entry->toolOutput.isEmpty() || !entry->reason.isEmpty(),
        &RowMenu::ShowRowDetails);
    menu->popup(list->viewport()->mapToGlobal(pos));
}

// Gives the ids the shared commands act on, in list order, as selectedRows() promises no order.
// With rows 5 and 2 selected, a menu opened on row 2 gives the ids of rows 2 and 5; opened on row
// 7 it gives only that of row 7, and the selection is left as it is.
QList<quint64> RowMenu::RowsForMenu(quint64 rowId) const
{
    QList<quint64> ids;
    bool inSelection = false;
    if (QItemSelectionModel* selection = m_window.ListBox1->selectionModel()) {
        QModelIndexList rows = selection->selectedRows();
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& i : rows) {
            const quint64 id = m_window.ListModel->RowId(i.row());
            ids << id;
            inSelection = inSelection || id == rowId;
        }
    }
    return inSelection ? ids : QList<quint64>{rowId};
}

void RowMenu::PauseRows(const QList<quint64>& rowIds)
{
    for (quint64 id : rowIds)
        m_window.queue().pause(id);
}

void RowMenu::ResumeRows(const QList<quint64>& rowIds)
{
    for (quint64 id : rowIds)
        m_window.queue().resume(id);
}

void RowMenu::RemoveRows(const QList<quint64>& rowIds)
{
    // Ids stay right as rows go; row numbers would shift after the first removal.
    for (quint64 id : rowIds)
        m_window.queue().remove(id);
}

void RowMenu::RetryRows(const QList<quint64>& rowIds)
{
    for (quint64 id : rowIds)
        m_window.queue().retry(id);
}

void RowMenu::DownloadRowAnyway(quint64 rowId)
{
    m_window.queue().downloadAnyway(rowId);
}

void RowMenu::ConvertRow(quint64 rowId)
{
    if (m_window.queue().convert(rowId))
        return;
    // A finished row whose file has gone cannot be converted: say so rather than do nothing.
    const QueueEntry* e = m_window.queue().find(rowId);
    // The state is read after the failed call, so a row that has been removed or is not finished
    // gets no notice.
    if (e && e->state == EntryState::Done)
        m_window.ShowNotice(tr("The file \"%1\" is no longer where it was saved: it was moved or deleted, so it "
                               "cannot be converted.")
                                .arg(e->targetPath.isEmpty() ? e->fileName : e->targetPath));
}

void RowMenu::ShowRowInFolder(quint64 rowId)
{
    const QueueEntry* entry = m_window.queue().find(rowId);
    if (!entry || entry->state != EntryState::Done)
        return;
    // A converted row shows its converted file.
    const QString file = entry->convertedPath.isEmpty() ? entry->targetPath : entry->convertedPath;
#ifdef Q_OS_MACOS
    // When the file is gone, control falls through to opening its folder.
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        // The Finder opens the folder with the file selected.
        if (const Status started = startDetached({m_window.opener(), "/usr/bin", {"-R", file}}); !started)
            qCWarning(lcApp).noquote() << "The opener could not be started:" << started.error();
        return;
    }
#endif
    // A row without a saved path opens the output folder in use; otherwise the folder is taken
    // from the path, whether or not the file still exists.
    const QString folder = file.isEmpty() ? m_window.paths().outputdir : QFileInfo(file).absolutePath();
    // The opener, detached as for "Open": the window does not wait for it.
    m_window.opendir(folder);
}

void RowMenu::CopyRowAddress(quint64 rowId)
{
    if (const QueueEntry* entry = m_window.queue().find(rowId))
        QGuiApplication::clipboard()->setText(entry->address);
}

void RowMenu::ShowRowDetails(quint64 rowId)
{
    const QueueEntry* entry = m_window.queue().find(rowId);
    if (!entry)
        return;
    FailureAction action = FailureAction::None;
    if (entry->state == EntryState::Failed) {
        // The download's output decides first. The lookup's output is asked only when the download
        // left none: a download output that matches no action gives None even if the lookup's
        // would match one.
        action = keptOutputReason(entry->toolOutput).action;
        if (action == FailureAction::None && entry->toolOutput.isEmpty())
            action = keptOutputReason(entry->lookupOutput).action;
    }
    QStringList parts;
    // The empty string at the end becomes a blank line between the two sections once the parts are
    // joined.
    if (!entry->lookupOutput.isEmpty())
        parts << tr("Lookup:") << entry->lookupOutput.trimmed() << QString();
    if (!entry->toolOutput.isEmpty())
        parts << tr("Download:") << entry->toolOutput.trimmed();
    // One dialog serves every row: while it is open, the next row's details replace its contents,
    // and the signals are connected only once. The pointer is cleared on finished because the
    // deletion comes later, and a closed dialog must not be filled again.
    if (!frmDetails) {
        frmDetails = new TfrmDetails(&m_window);
        frmDetails->setAttribute(Qt::WA_DeleteOnClose);
        connect(frmDetails, &QDialog::finished, this, [this] { frmDetails = nullptr; });
        connect(frmDetails, &TfrmDetails::actionRequested, this, [this](FailureAction wanted) {
            if (wanted == FailureAction::UseCookies)
                m_window.PreferencesClick(m_window.MenuItemPreferences);
            // The downloader's update is its own menu item.
            else if (wanted == FailureAction::UpdateDownloader)
                m_window.updates().MenuUpdateTool->trigger();
        });
    }
    frmDetails->setDetails(entry->title, entry->state == EntryState::Failed ? entry->reason : QString(), action,
                           parts.join(u'\n'));
    frmDetails->show();
    frmDetails->raise();
    frmDetails->activateWindow();
}

void RowMenu::DownloadRowPart(quint64 rowId)
{
    const QueueEntry* entry = m_window.queue().find(rowId);
    // Asked again although the menu item was enabled by the same test, since the row may have
    // moved on while the menu was open.
    if (!entry || !m_window.queue().canSetPart(rowId))
        return;
    auto* dialog = new TfrmPart(&m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setRow(entry->title, entry->part, entry->length);
    // Keeps the id and not the entry, which may be gone by the time the dialog is accepted. The
    // part is read from the dialog at that moment, before its deletion.
    connect(dialog, &QDialog::accepted, this,
            [this, rowId, dialog] { m_window.queue().setPart(rowId, dialog->part()); });
    dialog->open();
}

} // namespace vantelo
