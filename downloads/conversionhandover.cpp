// The download queue's hand-over of finished files to the conversion service: one conversion at
// a time, in list order, and the rows' states as the conversions report.
#include "downloads/downloadqueue.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace vantelo {

bool DownloadQueue::convert(quint64 id)
{
    QueueEntry* e = entry(id);
    if (!e || e->state != EntryState::Done || e->targetPath.isEmpty() || !QFileInfo(e->targetPath).isFile())
        return false;
    e->state = EntryState::Converting;
    e->progress = 0;
    m_toConvert.append(id);
    m_convertingAfterDone.insert(id);
    emit changed(id);
    continueConversions();
    return true;
}

void DownloadQueue::continueConversions()
{
    if (m_convertingId != 0 || m_toConvert.isEmpty())
        return;
    // In list order: the highest waiting entry goes first.
    quint64 next = 0;
    for (const QueueEntry& e : m_entries)
        if (m_toConvert.contains(e.id)) {
            next = e.id;
            break;
        }
    m_toConvert.removeOne(next);
    const QueueEntry* e = find(next);
    if (!e)
        return;
    m_convertingId = next;
    emit wantsConverting(next, e->targetPath);
}

void DownloadQueue::conversionProgress(quint64 id, int percent, int secondsLeft)
{
    QueueEntry* e = entry(id);
    if (!e || e->state != EntryState::Converting)
        return;
    e->progress = percent;
    const QString shown = QLocale().toString(std::clamp(percent, 0, 100));
    if (secondsLeft < 0) {
        e->conversionText = tr("Converting %1 %").arg(shown);
    } else {
        const int h = secondsLeft / 3600, m = secondsLeft / 60 % 60, s = secondsLeft % 60;
        const QString left =
            h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'))
                  : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
        e->conversionText = tr("Converting %1 %, %2 left").arg(shown, left);
    }
    emit changed(id);
}

void DownloadQueue::conversionWritten(quint64 id, const QString& path)
{
    if (QueueEntry* e = entry(id)) {
        e->convertedPath = path;
        emit changed(id);
    }
}

void DownloadQueue::conversionEnded(quint64 id, bool ok)
{
    // An entry that waits for its turn to convert is not ended by another conversion's news.
    if (id != m_convertingId && m_toConvert.contains(id))
        return;
    if (QueueEntry* e = entry(id); e && e->state == EntryState::Converting) {
        // A failed or broken-off conversion is not left on "Converting".
        e->state = ok ? EntryState::Done : EntryState::Failed;
        e->conversionText.clear();
        if (ok)
            e->progress = 100;
        // The download ends with its conversion; a later conversion of a finished download only
        // adds its converted file (a failed one leaves the download's end as it was).
        if (!m_convertingAfterDone.remove(id)) {
            QueueEntry ending = *e;
            if (!ok && ending.reason.isEmpty())
                ending.reason = tr("The conversion failed");
            emit ended(ending, ok ? EntryEnd::Done : EntryEnd::Failed);
        } else if (ok) {
            emit ended(*e, EntryEnd::Converted);
        }
        emit changed(id);
    }
    if (id != m_convertingId)
        return;
    m_convertingId = 0;
    if (m_holdFor == id)
        m_holdFor = 0;
    continueConversions();
    continueQueue();
    emit stepped();
}

} // namespace vantelo
