#pragma once
// Watches the download queue and says, once it has become idle after work, how many rows
// finished and how many failed in that stretch of work.
#include <QObject>
#include <QSet>

namespace vantelo {

class DownloadQueue;

class QueueSummary : public QObject
{
    Q_OBJECT
public:
    explicit QueueSummary(DownloadQueue& queue, QObject* parent = nullptr);

signals:
    // The queue stopped working; counts the rows that ended "Done" and "Failed" since it started.
    void idle(int finished, int failed);

private:
    void entryChanged(quint64 id);
    void queueStepped();

    DownloadQueue& m_queue;
    QSet<quint64> m_worked; // rows seen downloading or converting
    QSet<quint64> m_finished;
    QSet<quint64> m_failed;
};

} // namespace vantelo
