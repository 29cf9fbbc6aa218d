#pragma once
// The history of downloads: every download that ended (done, failed, removed before finishing),
// kept in an SQLite file ("History.sqlite" in the data folder, beside the kept list). The file
// is used on a worker thread of the store's own: adding an entry is a queued write (the caller
// never waits), and every question is answered later on the caller's thread, through the
// callback given with it. A file that is no database or is damaged is set aside and a new one
// started (setAside); a file that cannot be written (a full disk, a read-only folder) is told
// once (problem) until a write works again, and nothing else fails: adding goes on quietly.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "history/historyentry.h"
#include "platform/result.h"

class QThread;

namespace vantelo {

class HistoryDatabase;

class HistoryStore : public QObject
{
    Q_OBJECT
public:
    // The history's file in a data folder.
    static QString fileIn(const QString& folder);

    // Opens `path` on the worker thread; the answer comes as opened() (and setAside() or problem()).
    explicit HistoryStore(const QString& path, QObject* parent = nullptr);
    // Writes what is queued, then closes the file.
    ~HistoryStore() override;

    const QString& path() const { return m_path; }

    // Queued: the entry is written on the worker thread.
    void add(const HistoryEntry& entry);
    // A "Done" download's file was converted since (the newest entry of that address and file).
    void setConverted(const QString& address, const QString& savedFile, const QString& convertedFile);
    void remove(const QList<qint64>& ids);
    void clear();
    // The entries once: when the file has no mark of them, they go in with the mark (the kept
    // list's "Done" rows, taken in at the first start with a history).
    void takeInOnce(const QList<HistoryEntry>& entries, const QString& mark);

    // Questions: the callback runs on the caller's thread, unless `context` is gone by then.
    void page(const HistoryQuery& query, HistoryCursor after, int limit, QObject* context,
              std::function<void(const QList<HistoryEntry>&)> done);
    void doneBefore(const QString& address, const QString& site, const QString& toolId, QObject* context,
                    std::function<void(const QDateTime&)> done);
    void count(QObject* context, std::function<void(qint64)> done);
    void exportCsv(const QString& path, const HistoryQuery& query, QObject* context,
                   std::function<void(const Status&)> done);

    // Waits until everything queued so far is done on the worker thread (closing, and tests).
    // The callbacks of the answers then wait for the caller's event loop.
    void waitForQueued();

signals:
    // The file is open (or could not be opened, then `problem` has said why).
    void opened(bool ok);
    // A damaged file was set aside and a new one started; the message is for the user.
    void setAside(const QString& message);
    // The file cannot be opened or written; told once until a write works again.
    void problem(const QString& message);
    // Entries were added, removed or cleared.
    void changed();

private:
    // Runs `work` on the worker thread.
    void post(std::function<void(HistoryDatabase&)> work);
    // Hands a change's outcome back: a failure is told once, a success ends the failing spell.
    void wrote(const Status& status);

    QString m_path;
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;                 // lives on m_thread
    std::unique_ptr<HistoryDatabase> m_database; // used on m_thread only
    bool m_failing = false;                      // read and written on the caller's thread
};

} // namespace vantelo
