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

using namespace vantelo;

Q_DECLARE_LOGGING_CATEGORY(lcApp)

void TFrmMain::ConnectRowMenu()
{
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, &TFrmMain::ListBox1ContextMenu);
}

void TFrmMain::ListBox1ContextMenu(const QPoint& pos)
{
    int row = ListBox1->RowAt(pos);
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
        connect(action, &QAction::triggered, this, [this, id, handler] { (this->*handler)(id); });
    };
    add(QStringLiteral("Retry"), entry->state == EntryState::Failed, &TFrmMain::RetryRow);
    add(QStringLiteral("Show in Folder"), entry->state == EntryState::Done, &TFrmMain::ShowRowInFolder);
    add(QStringLiteral("Copy Address"), true, &TFrmMain::CopyRowAddress);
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
    if (!entry || entry->state != EntryState::Done)
        return;
    const QString folder =
        entry->targetPath.isEmpty() ? m_paths.outputdir : QFileInfo(entry->targetPath).absolutePath();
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
        action = failureReason(entry->toolOutput).action;
        if (action == FailureAction::None && entry->toolOutput.isEmpty())
            action = failureReason(entry->lookupOutput).action;
    }
    auto updateAction = [this]() -> QAction* {
        for (QAction* a : MenuItem8->actions())
            if (a->text().remove(u'&').startsWith(failureActionText(FailureAction::UpdateDownloader)))
                return a;
        return nullptr;
    };
    if (action == FailureAction::UpdateDownloader && !updateAction())
        action = FailureAction::None; // nothing to offer
    QStringList parts;
    if (!entry->lookupOutput.isEmpty())
        parts << tr("Lookup:") << entry->lookupOutput.trimmed() << QString();
    if (!entry->toolOutput.isEmpty())
        parts << tr("Download:") << entry->toolOutput.trimmed();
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
    frmDetails->setDetails(entry->title, entry->state == EntryState::Failed ? entry->reason : QString(), action,
                           parts.join(u'\n'));
    frmDetails->show();
    frmDetails->raise();
    frmDetails->activateWindow();
}
