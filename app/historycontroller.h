#pragma once
// The history of downloads on the window's side: the store in the data folder, fed by the queue's
// word when a download ended; the "History…" window (Ctrl+H); the "Downloaded on" note of a row
// whose video the history holds as done (and, with SkipDownloadedBefore, the row held back); the
// kept list's "Done" rows taken in once; and the question whether to clear the history when the
// user stops keeping it.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "platform/settings.h"

class QAction;
class QMenu;
class TFrmMain;
class TfrmHistory;

namespace vantelo {

class HistoryStore;
struct QueueEntry;
enum class EntryEnd;

class HistoryController : public QObject
{
    Q_OBJECT
public:
    // Puts "History…" into `menu` before `before`.
    HistoryController(TFrmMain& window, QMenu* menu, QAction* before);
    ~HistoryController() override;

    QAction* MenuHistory = nullptr; // "History…", Ctrl+H

    // Opens the history in the data folder with the settings in use, after the kept list is in
    // the queue: its "Done" rows go into the history once, and its waiting rows are looked up.
    void start(const QString& dataFolder, const AppSettings& settings);
    HistoryStore* store() const { return m_store; }

    // Shows the history window, or brings it forward.
    void HistoryClick();
    TfrmHistory* historyWindow() const;

    // The question asked when the user stops keeping the history: true clears it.
    void setClearQuestion(std::function<bool(const QString& question)> ask) { m_askClear = std::move(ask); }
    // The settings changed: KeepHistory turned off offers to clear the history.
    void settingsChanged(const AppSettings& settings);

private:
    void recordEnd(const QueueEntry& entry, EntryEnd how);
    // Asks the history whether the row's video was downloaded before, and notes the answer.
    void lookUp(quint64 rowId);

    TFrmMain& m_window;
    HistoryStore* m_store = nullptr;
    QPointer<TfrmHistory> m_frmHistory;
    bool m_keep = true;
    bool m_skip = false;
    std::function<bool(const QString&)> m_askClear;
};

} // namespace vantelo
