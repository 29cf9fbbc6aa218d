#pragma once
// Keeps the download queue's list across runs: every change a user would miss (a row added,
// removed, moved, or changing state) is written by a QueueSaver to the support folder off the
// user-interface thread. Progress ticks are not written. A change is handed over at once; the
// changes that follow within a second are handed over together when it has passed, so that a
// burst (thousands of rows joining) costs one write a second rather than one per row. Each row's
// picture is kept as a small file and removed with its row. At start-up the kept rows come
// back into the queue through DownloadQueue::restore.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <chrono>

#include <vector>

#include "downloads/queuesaver.h"
#include "downloads/queuestore.h"
#include "platform/result.h"

namespace vantelo {

class DownloadQueue;

class QueueKeeper : public QObject
{
    Q_OBJECT
public:
    // supportPath: the support folder holding "Queue.plist" and the pictures.
    QueueKeeper(DownloadQueue& queue, const QString& supportPath, QObject* parent = nullptr);
    ~QueueKeeper() override;

    // Puts the kept rows into the queue, in their order: a row that was downloading or
    // converting comes back "Waiting", "Done" and "Failed" rows keep their state (and a full
    // bar). A file that cannot be read is set aside and the message says so, for the user;
    // the queue then starts empty. Call once, before anything else adds a row.
    Status load();

    // The file a row's picture is kept in (its entry's picture, written when the row joins).
    QString pictureFile(quint64 id) const { return m_pictures.value(id); }

    // The list as it is written: one entry per row, in list order.
    std::vector<KeptEntry> entries() const;

    // Writes the list now, with a running row as "Waiting", and waits until it is on disk;
    // afterwards the keeper follows the queue no more (closing the window).
    Status finish();

    const QueueStore& store() const { return m_saver.store(); }

    // The least time between two lists handed to the saver (1 s).
    void setSavePause(std::chrono::milliseconds pause) { m_pause.setInterval(pause); }
    // Lists handed to the saver so far, and what its writes put on disk.
    int handedOver() const { return m_handedOver; }
    const QueueSaver& saver() const { return m_saver; }

signals:
    // A write failed: the message is for the user, told once until a write succeeds again.
    void saveFailed(const QString& message);

private:
    // A change to be written: at once, or when the pause after the last hand-over has passed.
    void save();
    void handOver();
    // Keeps a row's picture as a file of its own; the list names it from then on.
    void keepPicture(quint64 id, const QImage& picture);
    void onAdded(int index, quint64 id);
    void onRemoved(int index, quint64 id);
    void onChanged(quint64 id);

    DownloadQueue& m_queue;
    QueueSaver m_saver;
    QHash<quint64, QString> m_pictures; // row identity -> its picture file
    // What a row's line in the list says of its state, files and part.
    struct Written
    {
        EntryState state;
        DownloadRecord files;
        VideoPart part;
        bool operator==(const Written&) const = default;
    };
    QHash<quint64, Written> m_states; // row identity -> what was last written of it
    QTimer m_pause;                   // runs for a second after each hand-over
    bool m_due = false;               // a change waits for the pause to pass
    int m_handedOver = 0;             // lists handed to the saver
    bool m_restoring = false;
    bool m_saved = false; // a list was handed to the saver
    bool m_finished = false;
};

} // namespace vantelo
