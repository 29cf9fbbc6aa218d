#pragma once
// The commands over the whole list: Pause All, Resume All and Clear Finished, each offered only
// when it has rows to act on, and keeping the running row in view unless the user scrolled away.
#include <QObject>

class QAction;
class QMenu;

namespace vantelo {

class DownloadQueue;
class TLinkListModel;
class TLinkListView;

class ListCommands : public QObject
{
    Q_OBJECT
public:
    // Puts its menu items into `menu` before `before`; acts on the queue shown in `list`.
    ListCommands(QMenu* menu, QAction* before, DownloadQueue& queue, TLinkListView& list, TLinkListModel& model);

    QAction* MenuPauseAll = nullptr;      // "Pause All"
    QAction* MenuResumeAll = nullptr;     // "Resume All"
    QAction* MenuClearFinished = nullptr; // "Clear Finished"

    void PauseAllClick(QObject* Sender);
    void ResumeAllClick(QObject* Sender);
    void ClearFinishedClick(QObject* Sender);

private:
    // Offers each command only when it has rows to act on.
    void refresh();
    // Keeps the running row in view unless the user scrolled away from it.
    void followRunningRow(quint64 rowId);

    DownloadQueue& m_queue;
    TLinkListView& m_list;
    TLinkListModel& m_model;
    int m_followScroll = 0; // the list's scroll position where the running row was last kept in view
};

} // namespace vantelo
