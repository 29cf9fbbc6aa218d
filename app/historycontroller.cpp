/*
 * Carries the outcome of downloads from the queue into the history store, and the store's answers
 * back onto waiting rows. Queue signals drive it: an ended row becomes a HistoryEntry, while an
 * added or filled-in row is looked up, the answer coming through a callback that finds the row
 * again by id. start() creates the store and makes these connections; before it, recording,
 * lookups and the history window do nothing. m_keep gates both recording and lookups.
 */
#include "app/historycontroller.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>

#include "app/frmmain.h"
#include "downloads/downloadqueue.h"
#include "history/historystore.h"
#include "history/ui/frmhistory.h"
#include "links/linkadder.h"
#include "platform/settingsstore.h"

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace vantelo {

namespace {

// The mark of the kept list's "Done" rows in the history, once they are in it.
const QString kKeptListTaken = QStringLiteral("kept-list-done-rows");

HistoryEntry historyEntryOf(const QueueEntry& e, HistoryOutcome outcome)
{
    HistoryEntry h;
    h.address = e.address;
    h.site = siteOf(e.address);
    h.toolId = toolIdOfFileName(e.fileName);
    h.title = e.title;
    // Only a finished download has a file; a failed or removed one left none behind.
    if (outcome == HistoryOutcome::Done) {
        h.savedFile = e.targetPath;
        h.convertedFile = e.convertedPath;
    }
    if (e.part.isSet()) {
        h.partStart = e.part.start;
        h.partEnd = e.part.end;
    }
    h.started = e.started;
    h.outcome = outcome;
    if (outcome == HistoryOutcome::Failed)
        h.reason = e.reason;
    return h;
}

} // namespace

// The window is the parent, so the controller is deleted with it. The default clear question
// preselects No, so pressing Enter keeps the history.
HistoryController::HistoryController(TFrmMain& window, QMenu* menu, QAction* before)
    : QObject(&window), m_window(window)
{
    setObjectName("History");
    MenuHistory = new QAction(tr("History…"), this);
    MenuHistory->setObjectName("MenuHistory");
    MenuHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    menu->insertAction(before, MenuHistory);
    window.addAction(MenuHistory); // the shortcut works with the menu closed
    connect(MenuHistory, &QAction::triggered, this, &HistoryController::HistoryClick);
    m_askClear = [this](const QString& question) {
        return QMessageBox::question(&m_window, QStringLiteral("Vantelo"), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
}

// m_store is a child object, deleted only by the QObject base after this body. An already closed
// window has reset the QPointer, and deleting null does nothing.
HistoryController::~HistoryController()
{
    // The window goes before the store it reads.
    delete m_frmHistory;
}

void HistoryController::start(const QString& dataFolder, const AppSettings& settings)
{
    m_keep = settings.keepHistory;
    m_skip = settings.skipDownloadedBefore;
    m_store = new HistoryStore(HistoryStore::fileIn(dataFolder), this);
    connect(m_store, &HistoryStore::setAside, this, [this](const QString& message) {
        qCWarning(lcApp).noquote() << message;
        m_window.ShowNotice(message);
    });
    // A full disk or a folder that cannot be written is told once; downloads go on.
    connect(m_store, &HistoryStore::problem, this, [this](const QString& message) {
        qCWarning(lcApp).noquote() << message;
        m_window.ShowNotice(message);
    });
    DownloadQueue& queue = m_window.queue();
    // With keeping off, takeInOnce is not called, so the mark is not passed and a later start with
    // keeping on can still take the rows in.
    if (m_keep) {
        QList<HistoryEntry> done;
        for (int i = 0; i < queue.count(); ++i)
            if (queue.at(i).state == EntryState::Done)
                done << historyEntryOf(queue.at(i), HistoryOutcome::Done);
        m_store->takeInOnce(done, kKeptListTaken);
    }
    connect(&queue, &DownloadQueue::ended, this, &HistoryController::recordEnd);
    connect(&queue, &DownloadQueue::added, this, [this](int, quint64 id) { lookUp(id); });
    connect(&queue, &DownloadQueue::filledIn, this, &HistoryController::lookUp);
    // Rows that were in the queue before the connections above sent no signal here, so they are
    // looked up now.
    for (int i = 0; i < queue.count(); ++i)
        lookUp(queue.at(i).id);
}

void HistoryController::settingsChanged(const AppSettings& settings)
{
    // Worked out before m_keep is overwritten: only a change from true to false asks. m_keep is
    // already false while the question is open, so a download ending meanwhile is not recorded.
    const bool stopped = m_keep && !settings.keepHistory;
    m_keep = settings.keepHistory;
    m_skip = settings.skipDownloadedBefore;
    if (stopped && m_store && m_askClear &&
        m_askClear(tr("Nothing new is kept in the history now. Clear what it holds too?")))
        m_store->clear();
}

void HistoryController::recordEnd(const QueueEntry& entry, EntryEnd how)
{
    if (!m_keep || !m_store)
        return;
    switch (how) {
    case EntryEnd::Done:
        m_store->add(historyEntryOf(entry, HistoryOutcome::Done));
        break;
    case EntryEnd::Failed:
        m_store->add(historyEntryOf(entry, HistoryOutcome::Failed));
        break;
    case EntryEnd::Removed:
        m_store->add(historyEntryOf(entry, HistoryOutcome::Removed));
        break;
    // A conversion adds no second entry; address and targetPath tell the store which one gets the
    // converted path.
    case EntryEnd::Converted:
        m_store->setConverted(entry.address, entry.targetPath, entry.convertedPath);
        break;
    }
}

void HistoryController::lookUp(quint64 rowId)
{
    const QueueEntry* e = m_window.queue().find(rowId);
    if (!m_keep || !m_store || !e || e->state != EntryState::Waiting)
        return;
    const QString address = e->address;
    // While the row is still being looked up, its file name is not used and the tool id stays
    // empty; filledIn runs this method again.
    const QString toolId = e->lookingUp ? QString() : toolIdOfFileName(e->fileName);
    // The callback captures the id, not e, since the row may be gone or started by the time it
    // runs. Comparing with doneBefore keeps a repeated lookup from noting the same date twice.
    m_store->doneBefore(address, siteOf(address), toolId, this, [this, rowId](const QDateTime& when) {
        const QueueEntry* row = m_window.queue().find(rowId);
        if (when.isValid() && row && row->state == EntryState::Waiting && row->doneBefore != when)
            m_window.queue().noteDoneBefore(rowId, when, m_skip);
    });
}

TfrmHistory* HistoryController::historyWindow() const
{
    return m_frmHistory;
}

void HistoryController::HistoryClick()
{
    if (!m_store)
        return;
    // Closing the window deletes it and clears the QPointer, so the next click builds and connects
    // a new one; an open window is only brought forward.
    if (!m_frmHistory) {
        m_frmHistory = new TfrmHistory(*m_store, &m_window);
        m_frmHistory->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_frmHistory, &TfrmHistory::openWanted, &m_window, &TFrmMain::opendir);
        connect(m_frmHistory, &TfrmHistory::folderWanted, &m_window, &TFrmMain::opendir);
        connect(m_frmHistory, &TfrmHistory::addAgainWanted, &m_window.adder(), &LinkAdder::addAddresses);
    }
    m_frmHistory->show();
    m_frmHistory->raise();
    m_frmHistory->activateWindow();
    m_frmHistory->EditSearch->setFocus();
}

} // namespace vantelo
