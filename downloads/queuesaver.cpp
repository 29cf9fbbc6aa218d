/*
 * Runs a single writer thread that passes lists from save() to the store. One mutex and one
 * condition variable carry everything between the threads: a pending slot, a writing flag and the
 * last outcome. The lock is released during the disk write, so save() never waits for the disk.
 */
#include "downloads/queuesaver.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>

namespace vantelo {

namespace {
Q_LOGGING_CATEGORY(lcKeptList, "vantelo.keptlist")
}

// m_thread is declared last, so run() starts only once the mutex, condition and store it uses
// exist.
QueueSaver::QueueSaver(QString supportPath, QObject* parent)
    : QObject(parent), m_store(std::move(supportPath)), m_thread([this] { run(); })
{}

QueueSaver::~QueueSaver()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void QueueSaver::save(std::vector<KeptEntry> entries)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(entries);
    }
    // Wakes all, since flush() waits on the same condition and could swallow a single wake-up.
    m_changed.notify_all();
}

Status QueueSaver::flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
    return m_last;
}

void QueueSaver::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        // Testing the list, not m_stopping, lets a list still pending at destruction be written
        // first.
        if (!m_pending)
            return; // stopping, and everything is written
        std::vector<KeptEntry> entries = std::move(*m_pending);
        m_pending.reset();
        // Set under the same lock that empties m_pending, so flush() cannot return between taking
        // and writing.
        m_writing = true;
        lock.unlock();

        const Status status = m_store.save(entries);
        if (!status) {
            qCWarning(lcKeptList).noquote() << status.error();
            if (!m_toldFailure) {
                m_toldFailure = true;
                // Queued to the saver's thread; dropped if the saver is gone by then.
                QMetaObject::invokeMethod(
                    this, [this, message = status.error()] { emit saveFailed(message); }, Qt::QueuedConnection);
            }
        } else {
            m_toldFailure = false;
            ++m_writes;
            m_bytes += QFileInfo(m_store.filePath()).size();
        }

        lock.lock();
        m_writing = false;
        m_last = status;
        m_changed.notify_all();
    }
}

} // namespace vantelo
