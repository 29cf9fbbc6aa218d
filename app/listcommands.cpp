/*
 * Adds the commands that act on the whole list to a menu, enables them by what the queue holds,
 * and keeps the running row in view. Queue signals feed two paths: additions, removals and changes
 * go through one zero-interval timer to refresh(), while a changed row that is downloading goes
 * straight to followRunningRow().
 */
#include "app/listcommands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"

namespace vantelo {

ListCommands::ListCommands(QMenu* menu, QAction* before, DownloadQueue& queue, TLinkListView& list,
                           TLinkListModel& model)
    : QObject(menu), m_queue(queue), m_list(list), m_model(model)
{
    auto add = [menu](const QString& text, const QString& key, const char* name) {
        auto* action = new QAction(text, menu);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(QKeySequence(key));
        return action;
    };
    MenuPauseAll = add(tr("Pause All"), tr("Ctrl+Shift+P"), "MenuPauseAll");
    MenuResumeAll = add(tr("Resume All"), tr("Ctrl+Shift+R"), "MenuResumeAll");
    MenuClearFinished = add(tr("Clear Finished"), tr("Ctrl+Shift+K"), "MenuClearFinished");
    menu->insertActions(before, {MenuPauseAll, MenuResumeAll, MenuClearFinished});
    connect(MenuPauseAll, &QAction::triggered, this, [this] { PauseAllClick(MenuPauseAll); });
    connect(MenuResumeAll, &QAction::triggered, this, [this] { ResumeAllClick(MenuResumeAll); });
    connect(MenuClearFinished, &QAction::triggered, this, [this] { ClearFinishedClick(MenuClearFinished); });

    // The list may change by thousands of rows at once, so the check runs once the changes of a
    // turn are in.
    auto* later = new QTimer(this);
    later->setSingleShot(true);
    later->setInterval(0);
    connect(later, &QTimer::timeout, this, &ListCommands::refresh);
    auto refreshLater = [later] {
        // A run already pending is left alone, so a burst of signals leads to one refresh.
        if (!later->isActive())
            later->start();
    };
    connect(&m_queue, &DownloadQueue::added, later, refreshLater);
    connect(&m_queue, &DownloadQueue::removed, later, refreshLater);
    connect(&m_queue, &DownloadQueue::changed, later, refreshLater);
    // Sets the enabled states for rows that were in the queue before the connections.
    later->start();

    m_list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(&m_queue, &DownloadQueue::changed, this, [this](quint64 id) {
        if (const QueueEntry* e = m_queue.find(id); e && e->state == EntryState::Downloading)
            followRunningRow(id);
    });
}

void ListCommands::refresh()
{
    bool pausable = false, paused = false, done = false;
    // Stops as soon as all three kinds of row have been found; with an empty queue all three
    // commands are disabled.
    for (int i = 0; i < m_queue.count() && !(pausable && paused && done); ++i) {
        const EntryState state = m_queue.at(i).state;
        pausable = pausable || state == EntryState::Waiting || state == EntryState::Downloading;
        paused = paused || state == EntryState::Paused;
        done = done || state == EntryState::Done;
    }
    MenuPauseAll->setEnabled(pausable);
    MenuResumeAll->setEnabled(paused);
    MenuClearFinished->setEnabled(done);
}

void ListCommands::PauseAllClick(QObject*)
{
    m_queue.pauseAll();
}

void ListCommands::ResumeAllClick(QObject*)
{
    m_queue.resumeAll();
}

void ListCommands::ClearFinishedClick(QObject*)
{
    // The batch brackets the whole removal, so EndBatch must follow on every path out.
    m_model.BeginBatch();
    m_queue.clearFinished();
    m_model.EndBatch();
}

void ListCommands::followRunningRow(quint64 rowId)
{
    const int row = m_queue.indexOf(rowId);
    if (row < 0)
        return;
    QScrollBar* bar = m_list.verticalScrollBar();
    const QModelIndex index = m_model.index(row);
    // contains() needs the whole row inside the viewport, so a partly hidden row counts as not
    // visible.
    const bool visible = m_list.viewport()->rect().contains(m_list.visualRect(index));
    // A list the user scrolled elsewhere stays where it is until the running row is in view again.
    if (bar->value() != m_followScroll && !visible)
        return;
    if (!visible)
        m_list.scrollTo(index, QAbstractItemView::EnsureVisible);
    // Remembers where following left the bar; a different value on the next call means the list
    // was scrolled since. With 120 stored and the bar moved to 300, a hidden row is left alone;
    // once the row is visible at 300, 300 is stored and following resumes.
    m_followScroll = bar->value();
}

} // namespace vantelo
