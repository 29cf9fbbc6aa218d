// Control over the downloads: pause and resume, the application menu's commands over the whole
// list, the download preferences, and keeping the running row in view.
#include "app/frmmain.h"

#include <QKeySequence>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "downloads/downloadqueue.h"
#include "downloads/downloadsettings.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"
#include "links/linkintake.h"
#include "tool/quality.h"

using namespace vantelo;

Q_DECLARE_LOGGING_CATEGORY(lcApp)

void TFrmMain::BuildControlMenus()
{
    // Before the separator above "Close".
    MenuPauseAll = new QAction(tr("Pause All"), MenuItem8);
    MenuPauseAll->setObjectName("MenuPauseAll");
    MenuPauseAll->setShortcut(QKeySequence(tr("Ctrl+Shift+P")));
    MenuResumeAll = new QAction(tr("Resume All"), MenuItem8);
    MenuResumeAll->setObjectName("MenuResumeAll");
    MenuResumeAll->setShortcut(QKeySequence(tr("Ctrl+Shift+R")));
    MenuClearFinished = new QAction(tr("Clear Finished"), MenuItem8);
    MenuClearFinished->setObjectName("MenuClearFinished");
    MenuClearFinished->setShortcut(QKeySequence(tr("Ctrl+Shift+K")));
    MenuItem8->insertActions(MenuItem10, {MenuPauseAll, MenuResumeAll, MenuClearFinished});
    connect(MenuPauseAll, &QAction::triggered, this, [this] { PauseAllClick(MenuPauseAll); });
    connect(MenuResumeAll, &QAction::triggered, this, [this] { ResumeAllClick(MenuResumeAll); });
    connect(MenuClearFinished, &QAction::triggered, this, [this] { ClearFinishedClick(MenuClearFinished); });

    // Each command is offered only when it has rows to act on. The list may change by thousands
    // of rows at once, so the check runs once the changes of a turn are in.
    auto* refresh = new QTimer(this);
    refresh->setSingleShot(true);
    refresh->setInterval(0);
    connect(refresh, &QTimer::timeout, this, [this] {
        bool pausable = false, paused = false, done = false;
        for (int i = 0; i < m_queue->count() && !(pausable && paused && done); ++i) {
            const EntryState state = m_queue->at(i).state;
            pausable = pausable || state == EntryState::Waiting || state == EntryState::Downloading;
            paused = paused || state == EntryState::Paused;
            done = done || state == EntryState::Done;
        }
        MenuPauseAll->setEnabled(pausable);
        MenuResumeAll->setEnabled(paused);
        MenuClearFinished->setEnabled(done);
    });
    auto later = [refresh] {
        if (!refresh->isActive())
            refresh->start();
    };
    connect(m_queue, &DownloadQueue::added, refresh, later);
    connect(m_queue, &DownloadQueue::removed, refresh, later);
    connect(m_queue, &DownloadQueue::changed, refresh, later);
    refresh->start();

    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_queue, &DownloadQueue::changed, this, [this](quint64 id) {
        if (const QueueEntry* e = m_queue->find(id); e && e->state == EntryState::Downloading)
            FollowRunningRow(id);
    });
}

void TFrmMain::PauseAllClick(QObject*)
{
    m_queue->pauseAll();
}

void TFrmMain::ResumeAllClick(QObject*)
{
    m_queue->resumeAll();
}

void TFrmMain::ClearFinishedClick(QObject*)
{
    ListModel->BeginBatch();
    m_queue->clearFinished();
    ListModel->EndBatch();
}

void TFrmMain::FollowRunningRow(quint64 rowId)
{
    const int row = m_queue->indexOf(rowId);
    if (row < 0)
        return;
    QScrollBar* bar = ListBox1->verticalScrollBar();
    const QModelIndex index = ListModel->index(row);
    const bool visible = ListBox1->viewport()->rect().contains(ListBox1->visualRect(index));
    // A list the user scrolled elsewhere stays where it is until the running row is in view again.
    if (bar->value() != m_followScroll && !visible)
        return;
    if (!visible)
        ListBox1->scrollTo(index, QAbstractItemView::EnsureVisible);
    m_followScroll = bar->value();
}

DownloadSettings TFrmMain::DownloadPreferences() const
{
    return downloadSettingsOf(m_settings);
}

void TFrmMain::ApplyDownloadPreferences(const DownloadSettings& settings)
{
    m_queue->setSimultaneousDownloads(settings.simultaneousDownloads);
    const QString ffmpeg = findFfmpeg();
    // The lookup and the download ask for the same format, so the listed name is the saved name.
    ToolOptions options = m_queue->toolOptions();
    applyQuality(options, settings.quality, ffmpeg);
    m_queue->setFormatNote(formatNote(settings.quality, !ffmpeg.isEmpty()));
    UseToolOptions(options);
}

void TFrmMain::SetDownloadPreferences(const DownloadSettings& settings)
{
    ApplyDownloadPreferences(settings);
    AppSettings next = KeptSettings();
    keepDownloadSettings(next, settings);
    KeepSettings(next);
}
