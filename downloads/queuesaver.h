#pragma once
// Writes the kept list off the user-interface thread.
//
// A save flushes the file to disk, which can take tens of milliseconds or more on a slow disk;
// the queue hands each new list to this saver and goes on at once. Lists handed over faster
// than they are written collapse into the newest one: only the latest list matters.

#include "downloads/queuestore.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vantelo {

class QueueSaver : public QObject
{
    Q_OBJECT
public:
    explicit QueueSaver(QString supportPath, QObject* parent = nullptr);
    // Writes the last list handed over, if it is not written yet, then stops.
    ~QueueSaver() override;

    const QueueStore& store() const { return m_store; }

    // Hands over the whole list to be written; returns at once.
    void save(std::vector<KeptEntry> entries);

    // Waits until the latest list handed over is written and gives the outcome of the last
    // write (success when nothing was ever handed over). For closing the window.
    Status flush();

    // The lists written so far, and the size of the file each wrote, added up.
    int writes() const { return m_writes; }
    qint64 bytesWritten() const { return m_bytes; }

signals:
    // A write failed after the previous one had succeeded (or as the first one): the message is
    // for the user, told once until a write succeeds again. Every failure is also logged.
    // Delivered on the thread the saver lives in.
    void saveFailed(const QString& message);

private:
    void run();

    const QueueStore m_store;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::vector<KeptEntry>> m_pending; // guarded by m_mutex
    bool m_writing = false;                          // guarded by m_mutex
    bool m_stopping = false;                         // guarded by m_mutex
    Status m_last;                                   // guarded by m_mutex
    bool m_toldFailure = false;                      // the writer thread's own
    std::atomic<int> m_writes{0};
    std::atomic<qint64> m_bytes{0};
    std::thread m_thread;
};

} // namespace vantelo
