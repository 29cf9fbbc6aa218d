/*
 * Gathers row ids by state as rows change, and turns them into two counts when a step leaves the
 * queue idle.
 */
#include "downloads/queuesummary.h"

#include "downloads/downloadqueue.h"

namespace vantelo {

QueueSummary::QueueSummary(DownloadQueue& queue, QObject* parent) : QObject(parent), m_queue(queue)
{
    connect(&m_queue, &DownloadQueue::changed, this, &QueueSummary::entryChanged);
    connect(&m_queue, &DownloadQueue::stepped, this, &QueueSummary::queueStepped);
}

void QueueSummary::entryChanged(quint64 id)
{
    const QueueEntry* e = m_queue.find(id);
    if (!e)
        return;
    switch (e->state) {
    case EntryState::Downloading:
    case EntryState::Converting:
        m_worked.insert(id);
        break;
    case EntryState::Done:
    case EntryState::Failed:
        // Only a row seen working counts, and only once: a further change while it stays "Done"
        // finds its id already taken out.
        if (m_worked.remove(id))
            (e->state == EntryState::Done ? m_finished : m_failed).insert(id);
        break;
    default:
        break;
    }
}

void QueueSummary::queueStepped()
{
    if (m_queue.isWorking())
        return;
    const int finished = static_cast<int>(m_finished.size());
    const int failed = static_cast<int>(m_failed.size());
    // Emptied before the signal, so a directly connected slot that sets the queue working again
    // starts from empty sets.
    m_worked.clear();
    m_finished.clear();
    m_failed.clear();
    if (finished + failed > 0)
        emit idle(finished, failed);
}

} // namespace vantelo
