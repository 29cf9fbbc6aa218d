#include "downloads/queuekeeper.h"

#include <QLoggingCategory>

#include "downloads/downloadqueue.h"

namespace vantelo {

Q_LOGGING_CATEGORY(lcKeeper, "vantelo.keptlist")

namespace {
// A kill loses at most the changes of this long.
constexpr std::chrono::milliseconds kSavePause(1000);
} // namespace

QueueKeeper::QueueKeeper(DownloadQueue& queue, const QString& supportPath, QObject* parent)
    : QObject(parent), m_queue(queue), m_saver(supportPath)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSavePause);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_due)
            handOver();
    });
    connect(&m_saver, &QueueSaver::saveFailed, this, &QueueKeeper::saveFailed);
    connect(&m_queue, &DownloadQueue::added, this, &QueueKeeper::onAdded);
    connect(&m_queue, &DownloadQueue::removed, this, &QueueKeeper::onRemoved);
    connect(&m_queue, &DownloadQueue::moved, this, [this] { save(); });
    connect(&m_queue, &DownloadQueue::changed, this, &QueueKeeper::onChanged);
    // A lookup's answer brings a title, a name and a picture worth keeping.
    connect(&m_queue, &DownloadQueue::filledIn, this, [this](quint64 id) {
        if (const QueueEntry* e = m_queue.find(id))
            keepPicture(id, e->picture);
        save();
    });
    // So does a picture given later (one taken from the finished file).
    connect(&m_queue, &DownloadQueue::pictureChanged, this, [this](quint64 id) {
        if (const QueueEntry* e = m_queue.find(id))
            keepPicture(id, e->picture);
        save();
    });
}

QueueKeeper::~QueueKeeper() = default;

Status QueueKeeper::load()
{
    Result<std::vector<KeptEntry>> kept = store().load();
    if (!kept)
        return fail(kept.error());
    store().removeUnusedPictures(*kept);
    m_restoring = true;
    for (const KeptEntry& k : *kept) {
        QueueEntry e;
        e.address = k.address;
        e.title = k.title;
        e.fileName = k.fileName;
        e.targetPath = k.targetPath;
        e.reason = k.reason;
        e.lookupOutput = k.lookupOutput;
        e.toolOutput = k.toolOutput;
        e.part = k.part;
        e.length = k.length;
        // The store gives no running row back; the work starts again, or continues, on "Download".
        e.state = (k.state == EntryState::Done || k.state == EntryState::Failed || k.state == EntryState::Paused)
                      ? k.state
                      : EntryState::Waiting;
        // A paused row shows its bar and amount where they stood.
        e.progress = (e.state == EntryState::Done || e.state == EntryState::Failed) ? 100
                     : e.state == EntryState::Paused                                ? k.progress
                                                                                    : 0;
        if (e.state == EntryState::Paused)
            e.progressText = k.amount;
        if (!k.pictureFile.isEmpty())
            e.picture = store().pictures().loadPicture(k.pictureFile);
        const quint64 id = m_queue.restore(e, k.files);
        if (!k.pictureFile.isEmpty())
            m_pictures.insert(id, k.pictureFile);
    }
    m_restoring = false;
    return {};
}

void QueueKeeper::keepPicture(quint64 id, const QImage& picture)
{
    if (m_finished || picture.isNull())
        return;
    Result<QString> name = store().pictures().storePicture(picture);
    if (!name) {
        qCWarning(lcKeeper).noquote() << "A row's picture could not be kept:" << name.error();
        return;
    }
    if (const QString old = m_pictures.value(id); !old.isEmpty())
        if (const Status removed = store().pictures().removePicture(old); !removed)
            qCWarning(lcKeeper).noquote() << "A row's former picture could not be removed:" << removed.error();
    m_pictures.insert(id, *name);
}

std::vector<KeptEntry> QueueKeeper::entries() const
{
    std::vector<KeptEntry> out;
    out.reserve(static_cast<size_t>(m_queue.count()));
    for (int i = 0; i < m_queue.count(); ++i) {
        const QueueEntry& e = m_queue.at(i);
        out.push_back({e.address, e.title, e.fileName, e.targetPath, e.state, m_pictures.value(e.id), e.reason,
                       e.lookupOutput, e.toolOutput, m_queue.downloadRecord(e.id), e.progress, e.progressText, e.part,
                       e.length});
    }
    return out;
}

Status QueueKeeper::finish()
{
    if (m_finished)
        return {};
    disconnect(&m_queue, nullptr, this, nullptr);
    m_finished = true;
    std::vector<KeptEntry> list = entries();
    bool running = false;
    for (KeptEntry& k : list)
        if (k.state == EntryState::Downloading || k.state == EntryState::Converting) {
            k.state = EntryState::Waiting;
            running = true;
        }
    m_pause.stop();
    // A list that did not change since start-up is on disk already.
    if (!running && !m_saved)
        return {};
    ++m_handedOver;
    m_saver.save(std::move(list));
    const Status written = m_saver.flush();
    if (!written)
        qCWarning(lcKeeper).noquote() << "The list could not be kept at closing:" << written.error();
    return written;
}

void QueueKeeper::save()
{
    if (m_restoring || m_finished)
        return;
    m_saved = true;
    if (m_pause.isActive())
        m_due = true; // handed over with what follows once the pause has passed
    else
        handOver();
}

void QueueKeeper::handOver()
{
    m_due = false;
    ++m_handedOver;
    m_saver.save(entries());
    m_pause.start();
}

void QueueKeeper::onAdded(int index, quint64 id)
{
    if (index >= 0 && index < m_queue.count() && m_queue.at(index).id == id) {
        const QueueEntry& e = m_queue.at(index);
        m_states.insert(id, {e.state, m_queue.downloadRecord(id), e.part});
        if (!m_restoring)
            keepPicture(id, e.picture);
    }
    save();
}

void QueueKeeper::onRemoved(int, quint64 id)
{
    m_states.remove(id);
    save();
    // A run that ends before the list above is written leaves the row naming a missing picture:
    // it comes back with an empty frame.
    if (const QString name = m_pictures.take(id); !name.isEmpty())
        if (const Status gone = store().pictures().removePicture(name); !gone)
            qCWarning(lcKeeper).noquote() << "A row's picture could not be removed:" << gone.error();
}

void QueueKeeper::onChanged(quint64 id)
{
    // Progress ticks change figures only; only a new state or part, or news of the row's files, is written.
    const QueueEntry* e = m_queue.find(id);
    if (!e)
        return;
    const Written now{e->state, m_queue.downloadRecord(id), e->part};
    auto it = m_states.find(id);
    if (it != m_states.end() && *it == now)
        return;
    m_states.insert(id, now);
    save();
}

} // namespace vantelo
