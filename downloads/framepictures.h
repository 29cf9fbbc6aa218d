#pragma once
// Pictures for rows whose page gave none (a manifest, a feed, a direct file): once such a row's
// download is done, a frame of its file is taken on a worker thread, one file at a time, and
// becomes the row's picture (DownloadQueue::setPicture), which the kept list keeps like a
// looked-up one. A row is tried once per run; a file without video, or one that cannot be
// read, leaves the row as it was.

#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>

namespace vantelo {

class DownloadQueue;

class FramePictures : public QObject
{
    Q_OBJECT
public:
    explicit FramePictures(DownloadQueue& queue, QObject* parent = nullptr);
    // Drops the files not yet started and waits for the one being read.
    ~FramePictures() override;

    // No picture is being taken or waits its turn.
    bool isIdle() const { return m_pending.isEmpty(); }

signals:
    // A try for the row's picture has ended: with the picture given to the row, or without
    // (nothing usable in the file, or the row changed meanwhile).
    void tried(quint64 id, bool taken);

private:
    void onChanged(quint64 id);
    void onTaken(quint64 id, const QString& path, const QImage& picture);

    DownloadQueue& m_queue;
    QSet<quint64> m_tried;   // rows tried in this run
    QSet<quint64> m_pending; // rows whose file is being read or waits its turn
    QThreadPool m_pool;      // one worker: pictures are not worth more than one core
};

} // namespace vantelo
