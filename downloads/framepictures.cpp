#include "downloads/framepictures.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "downloads/downloadqueue.h"
#include "encoder/ffencoder.h"
#include "encoder/ffframe.h"

namespace vantelo {

Q_LOGGING_CATEGORY(lcFramePictures, "vantelo.framepictures")

FramePictures::FramePictures(DownloadQueue& queue, QObject* parent) : QObject(parent), m_queue(queue)
{
    m_pool.setMaxThreadCount(1);
    connect(&m_queue, &DownloadQueue::changed, this, &FramePictures::onChanged);
    // Identities are never reused: a removed row needs no note (a pending try finds it gone).
    connect(&m_queue, &DownloadQueue::removed, this, [this](int, quint64 id) { m_tried.remove(id); });
}

FramePictures::~FramePictures()
{
    m_pool.clear();
    m_pool.waitForDone();
}

void FramePictures::onChanged(quint64 id)
{
    const QueueEntry* e = m_queue.find(id);
    if (!e || e->state != EntryState::Done || !e->picture.isNull() || e->targetPath.isEmpty() || m_tried.contains(id))
        return;
    if (!TFFEncoder::AVLibLoaded())
        return;
    const QString path = e->targetPath;
    if (!QFileInfo(path).isFile())
        return;
    m_tried.insert(id);
    m_pending.insert(id);
    m_pool.start([this, id, path] {
        Result<QImage> frame = ffTakeFrame(path, QSize(kThumbnailWidth, kThumbnailHeight));
        if (!frame)
            qCDebug(lcFramePictures).noquote() << "No picture from the file:" << frame.error();
        const QImage picture = frame ? *frame : QImage();
        // Handed to this object's thread; dropped when the object is gone first.
        QMetaObject::invokeMethod(
            this, [this, id, path, picture] { onTaken(id, path, picture); }, Qt::QueuedConnection);
    });
}

void FramePictures::onTaken(quint64 id, const QString& path, const QImage& picture)
{
    m_pending.remove(id);
    const QueueEntry* e = m_queue.find(id);
    // A row that found a picture of its own meanwhile, or that now names another file, keeps it.
    const bool taken =
        !picture.isNull() && e && e->picture.isNull() && e->targetPath == path && m_queue.setPicture(id, picture);
    emit tried(id, taken);
}

} // namespace vantelo
