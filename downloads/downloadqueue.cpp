/*
 * Keeps the download list and its entries' states, and answers the calls that add, fill in, move,
 * pause, resume, retry and remove them. Entries sit in m_entries in list order, while m_positions
 * maps each id to its index and has to be renewed after any change of order. A call changes the
 * entry, emits the matching signal, and calls continueQueue where a waiting entry may now start.
 * Running tools are kept by id in m_runs, apart from the entries, so a row can be paused or
 * removed while its process is still ending.
 */
#include "downloads/downloadqueue.h"
#include "downloads/downloadrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <algorithm>

#include <utility>

#include "downloads/downloadprogress.h"
#include "downloads/failurereason.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tool/commands.h"
#include "tool/filenames.h"

namespace vantelo {

namespace {

// A thumbnail is only ever shown small: a larger one is kept reduced to fit 160 x 90, its
// aspect kept, so that a long list does not hold full-size pictures.
QImage thumbnail(const QImage& picture)
{
    const QSize bound(kThumbnailWidth, kThumbnailHeight);
    // A picture that fits is returned as it is, never enlarged. 1280 x 720 becomes 160 x 90, and
    // 480 x 360 becomes 120 x 90.
    if (picture.isNull() || (picture.width() <= bound.width() && picture.height() <= bound.height()))
        return picture;
    return picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QString entryCaption(const QueueEntry& entry)
{
    // A row for part 6 to 15 seconds of "clip" reads "clip (0:06–0:15)"; without a part the title
    // stands alone.
    if (!entry.part.isSet())
        return entry.title;
    return QStringLiteral("%1 (%2\u2013%3)").arg(entry.title, clockText(entry.part.start), clockText(entry.part.end));
}

// These words are not translated, because stateFromWord compares against them exactly. Text
// written with an old word would no longer be read if the word changed here.
QString stateWord(EntryState state)
{
    switch (state) {
    case EntryState::Waiting:
        return QStringLiteral("Waiting");
    case EntryState::Downloading:
        return QStringLiteral("Downloading");
    case EntryState::Converting:
        return QStringLiteral("Converting");
    case EntryState::Done:
        return QStringLiteral("Done");
    case EntryState::Failed:
        return QStringLiteral("Failed");
    case EntryState::Paused:
        return QStringLiteral("Paused");
    }
    return {};
}

std::optional<EntryState> stateFromWord(const QString& word)
{
    // A new state has to be added to this list as well as to the switch above, or its word gives
    // nullopt like an unknown one.
    for (EntryState s : {EntryState::Waiting, EntryState::Downloading, EntryState::Converting, EntryState::Done,
                         EntryState::Failed, EntryState::Paused})
        if (word == stateWord(s))
            return s;
    return std::nullopt;
}

namespace {

// Downloading and Converting belong neither to this group nor to isFinished, which is why canMove
// refuses them.
bool isPending(EntryState s)
{
    return s == EntryState::Waiting || s == EntryState::Paused;
}

bool isFinished(EntryState s)
{
    return s == EntryState::Done || s == EntryState::Failed;
}

} // namespace

DownloadQueue::DownloadQueue(QObject* parent) : QObject(parent) {}

DownloadQueue::~DownloadQueue()
{
    for (auto& [id, run] : m_runs)
        run->run.stop();
}

const QueueEntry* DownloadQueue::find(quint64 id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_entries[static_cast<size_t>(i)];
}

// The pointer leads into m_entries: do not keep it across an add, a removal or a move.
QueueEntry* DownloadQueue::entry(quint64 id)
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_entries[static_cast<size_t>(i)];
}

int DownloadQueue::indexOf(quint64 id) const
{
    const auto at = m_positions.constFind(id);
    return at == m_positions.constEnd() ? -1 : *at;
}

void DownloadQueue::notePositions(int from, int to)
{
    // Both ends are included and clipped to the list. After the last row is removed, from lies
    // beyond to and nothing is written.
    for (int i = std::max(from, 0); i <= to && i < count(); ++i)
        m_positions.insert(m_entries[static_cast<size_t>(i)].id, i);
}

int DownloadQueue::dones() const
{
    int n = 0;
    // Counts the rows whose download is over: Done, Failed and also Converting.
    for (const QueueEntry& e : m_entries)
        if (!isPending(e.state) && e.state != EntryState::Downloading)
            ++n;
    return n;
}

quint64 DownloadQueue::downloadingId() const
{
    // The first such row in list order counts when several run at once; 0 means none.
    for (const QueueEntry& e : m_entries)
        if (e.state == EntryState::Downloading && m_runs.count(e.id))
            return e.id;
    return 0;
}

void DownloadQueue::setSimultaneousDownloads(int count)
{
    // 0 becomes 1 and 9 becomes 4, so at least one download can run.
    m_simultaneous = std::clamp(count, 1, 4);
    // Only a running queue takes up the new number; an idle one waits for "Download".
    if (isDownloading())
        continueQueue();
}

quint64 DownloadQueue::add(const NewLink& link)
{
    QueueEntry e;
    e.id = m_nextId++;
    e.address = link.address;
    e.fileName = link.fileName;
    e.title = boundedTitle(link.title);
    e.picture = thumbnail(link.picture);
    e.lookupOutput = keptToolOutput(link.toolOutput);
    e.lookingUp = link.lookingUp;
    e.length = link.length;
    // A lookup that gave no name failed: its plain reason shows on the row before any download.
    if (!link.lookingUp && link.fileName.isEmpty())
        e.reason = keptOutputReason(e.lookupOutput).text;
    // aboutToAdd gives the index the row will have. added comes after the position is noted, so a
    // listener can already look the id up.
    emit aboutToAdd(count());
    m_entries.push_back(e);
    m_positions.insert(e.id, count() - 1);
    emit added(count() - 1, e.id);
    return e.id;
}

// Empty text, a null picture and a negative length mean "not found" and leave the row's value as
// it was; a length of 0 is taken. An unknown id, such as a row removed during its lookup, gives
// false.
bool DownloadQueue::fillIn(quint64 id, const NewLink& found, const QString& reason)
{
    QueueEntry* e = entry(id);
    if (!e)
        return false;
    if (!found.title.isEmpty())
        e->title = boundedTitle(found.title);
    // A download under way keeps the name it started with; an entry held back before its first
    // run (paused while it was being looked up) takes the name like a waiting one.
    const bool neverRan = e->state == EntryState::Paused && e->targetPath.isEmpty() && !m_runs.count(id);
    if (!found.fileName.isEmpty() && (e->state == EntryState::Waiting || neverRan))
        e->fileName = found.fileName;
    if (!found.picture.isNull())
        e->picture = thumbnail(found.picture);
    if (found.length >= 0)
        e->length = found.length;
    if (!reason.isEmpty())
        e->reason = reason;
    if (!found.toolOutput.isEmpty())
        e->lookupOutput = keptToolOutput(found.toolOutput);
    e->lookingUp = false;
    emit filledIn(id);
    emit changed(id);
    return true;
}

bool DownloadQueue::setPicture(quint64 id, const QImage& picture)
{
    QueueEntry* e = entry(id);
    if (!e || picture.isNull())
        return false;
    e->picture = thumbnail(picture);
    emit pictureChanged(id);
    emit changed(id);
    return true;
}

quint64 DownloadQueue::restore(QueueEntry entry, DownloadRecord record)
{
    entry.id = m_nextId++;
    entry.title = boundedTitle(entry.title);
    entry.picture = thumbnail(entry.picture);
    // Only rows that come back paused are noted here, so that start() resumes them; a row paused
    // later is not.
    if (entry.state == EntryState::Paused)
        m_resumeOnStart.insert(entry.id);
    // A paused entry kept before its files were recorded: what the tool left of its target is its own.
    if (entry.state == EntryState::Paused && !entry.targetPath.isEmpty())
        record.begun = true;
    if (record.begun)
        m_files.restore(entry.id, entry.targetPath, record, !isFinished(entry.state));
    emit aboutToAdd(count());
    m_entries.push_back(std::move(entry));
    // The local entry has been moved from, so its id is read from the list from here on.
    m_positions.insert(m_entries.back().id, count() - 1);
    emit added(count() - 1, m_entries.back().id);
    return m_entries.back().id;
}

bool DownloadQueue::remove(quint64 id)
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    // A copy, because the state and target are still needed after the row has been erased.
    const QueueEntry gone = m_entries[static_cast<size_t>(index)];
    // A download under way, paused after it began, or converting ends here unfinished.
    // A finished download being converted again has had its end.
    const bool began = gone.started.isValid() || !gone.targetPath.isEmpty();
    const bool convertingAfterDone = m_convertingAfterDone.remove(id);
    if (gone.state == EntryState::Downloading || (gone.state == EntryState::Converting && !convertingAfterDone) ||
        (gone.state == EntryState::Paused && began))
        emit ended(gone, EntryEnd::Removed);
    emit aboutToRemove(index, id);
    // Rows behind the erased one move up by one, so their positions are renewed before removed is
    // emitted and listeners look anything up.
    m_entries.erase(m_entries.begin() + index);
    m_positions.remove(id);
    notePositions(index, count() - 1);
    emit removed(index, id);
    m_resumeOnStart.remove(id);
    if (auto run = m_runs.find(id); run != m_runs.end()) {
        // Its tool is stopped; once it has ended, what its runs created goes.
        run->second->pausing = false;
        // An earlier request to pause or yield must not outlive the row, since both would keep its
        // files.
        run->second->yielding = false;
        run->second->run.stop();
    } else if (auto ended = m_ending.find(id); ended != m_ending.end()) {
        // The process has ended but its files are still being settled: only the choice to keep
        // them is turned round, any other ending stands.
        if (ended->second.ending == Ending::Keep)
            ended->second.ending = Ending::Discard;
    } else {
        // No process is left, so the files are settled at once. A row still holding its target
        // loses its unfinished files; a finished one only gives up its claim.
        settleFiles(id, m_files.holds(id) ? Ending::Discard : Ending::Release);
        // An entry that waited for its files may go now.
        if (std::exchange(m_waitingForFiles, false))
            continueQueue();
    }
    // The row was still queued for conversion. If the queue was held for it, the hold ends with
    // it, or waiting downloads would stay held for a row that is gone.
    if (m_toConvert.removeOne(id) && m_holdFor == id) {
        m_holdFor = 0;
        continueQueue();
    }
    if (id == m_convertingId && gone.state == EntryState::Converting) {
        // Cleared before stopConverting is emitted, so that a listener no longer finds this row as
        // the one converting.
        m_convertingId = 0;
        if (m_holdFor == id)
            m_holdFor = 0;
        emit stopConverting(id);
        continueConversions();
        continueQueue();
    }
    return true;
}

bool DownloadQueue::canMove(int from, int to) const
{
    if (from < 0 || to < 0 || from >= count() || to >= count())
        return false;
    const EntryState moving = at(from).state;
    const bool pending = isPending(moving);
    if (!pending && !isFinished(moving))
        return false;
    // Every entry the move passes over, and the one whose place it takes, is of its group.
    const int lo = std::min(from, to), hi = std::max(from, to);
    // With Done, Waiting, Waiting, moving index 2 to 1 is allowed, but 2 to 0 is refused because
    // it would pass the Done row.
    for (int i = lo; i <= hi; ++i) {
        const EntryState s = at(i).state;
        if (pending ? !isPending(s) : !isFinished(s))
            return false;
    }
    return true;
}

bool DownloadQueue::move(int from, int to)
{
    if (from == to)
        return from >= 0 && from < count();
    if (!canMove(from, to))
        return false;
    emit aboutToMove(from, to);
    QueueEntry e = std::move(m_entries[static_cast<size_t>(from)]);
    m_entries.erase(m_entries.begin() + from);
    // The target is the index after the move: A B C D with 0 to 2 becomes B C A D, and only
    // positions 0 to 2 need renewing.
    m_entries.insert(m_entries.begin() + to, std::move(e));
    notePositions(std::min(from, to), std::max(from, to));
    emit moved(from, to);
    return true;
}

bool DownloadQueue::retry(quint64 id)
{
    const int from = indexOf(id);
    if (from < 0 || m_entries[static_cast<size_t>(from)].state != EntryState::Failed)
        return false;
    // A failed row goes behind all others before it waits again. The queue is not started from
    // here.
    const int to = count() - 1;
    if (from != to) {
        emit aboutToMove(from, to);
        QueueEntry e = std::move(m_entries[static_cast<size_t>(from)]);
        m_entries.erase(m_entries.begin() + from);
        m_entries.push_back(std::move(e));
        notePositions(from, to);
        emit moved(from, to);
    }
    QueueEntry& e = m_entries.back();
    e.state = EntryState::Waiting;
    e.progress = 0;
    e.progressText.clear();
    e.speedText.clear();
    emit changed(id);
    return true;
}

void DownloadQueue::markPaused(QueueEntry& e)
{
    e.state = EntryState::Paused;
    e.speedText.clear();
    // A pause made now outlasts start(), even for a row that was restored as paused.
    m_resumeOnStart.remove(e.id);
}

bool DownloadQueue::pause(quint64 id)
{
    QueueEntry* e = entry(id);
    if (!e || (e->state != EntryState::Downloading && e->state != EntryState::Waiting))
        return false;
    if (auto run = m_runs.find(id); run != m_runs.end()) {
        // The slot frees once the tool's group has ended: never two tools on one file.
        run->second->pausing = true;
        run->second->yielding = false;
        // A known target also marks the row as begun: fillIn then leaves its file name alone and
        // remove() reports its end.
        if (e->targetPath.isEmpty())
            e->targetPath = run->second->target;
        run->second->run.stop();
    }
    markPaused(*e);
    emit changed(id);
    return true;
}

bool DownloadQueue::canSetPart(quint64 id) const
{
    const QueueEntry* e = find(id);
    // A part can change only while no run, no ending and no unfinished file depends on the
    // previous choice.
    if (!e || e->fileName.isEmpty() || m_runs.count(id) || m_ending.count(id) || m_files.hasUnfinishedFiles(id))
        return false;
    return e->state == EntryState::Waiting || e->state == EntryState::Failed ||
           (e->state == EntryState::Paused && e->progress == 0);
}

bool DownloadQueue::setPart(quint64 id, const VideoPart& part)
{
    if (!canSetPart(id))
        return false;
    QueueEntry* e = entry(id);
    // An unset part is stored as the default one, so no leftover times stay on the row.
    e->part = part.isSet() ? part : VideoPart{};
    emit changed(id);
    return true;
}

bool DownloadQueue::resume(quint64 id)
{
    QueueEntry* e = entry(id);
    if (!e || e->state != EntryState::Paused)
        return false;
    m_resumeOnStart.remove(id);
    e->state = EntryState::Waiting;
    emit changed(id);
    // The row only waits; whether it starts now is up to the queue and its free slots.
    continueQueue();
    return true;
}

void DownloadQueue::pauseAll()
{
    // Ids are gathered first because pause() changes the states this loop tests.
    std::vector<quint64> ids;
    for (const QueueEntry& e : m_entries)
        if (e.state == EntryState::Downloading || e.state == EntryState::Waiting)
            ids.push_back(e.id);
    // Waiting entries first, so that no slot a pause frees starts one of them.
    std::stable_partition(ids.begin(), ids.end(), [this](quint64 id) { return !m_runs.count(id); });
    for (quint64 id : ids)
        pause(id);
}

void DownloadQueue::resumeAll()
{
    std::vector<quint64> ids;
    for (const QueueEntry& e : m_entries)
        if (e.state == EntryState::Paused)
            ids.push_back(e.id);
    for (quint64 id : ids)
        resume(id);
}

bool DownloadQueue::noteDoneBefore(quint64 id, const QDateTime& when, bool hold)
{
    QueueEntry* e = entry(id);
    if (!e)
        return false;
    e->doneBefore = when;
    // The hold sticks only to a waiting row without a run. An invalid time clears both the date
    // and the hold.
    e->heldAsDone = hold && when.isValid() && e->state == EntryState::Waiting && !m_runs.count(id);
    emit changed(id);
    return true;
}

bool DownloadQueue::downloadAnyway(quint64 id)
{
    QueueEntry* e = entry(id);
    if (!e || !e->heldAsDone)
        return false;
    // Only the hold is lifted; doneBefore stays on the row.
    e->heldAsDone = false;
    emit changed(id);
    continueQueue();
    return true;
}

int DownloadQueue::clearFinished()
{
    int n = 0;
    // Runs from the end, because a removal shifts the rows behind it. Failed rows stay.
    for (int i = count() - 1; i >= 0; --i)
        if (at(i).state == EntryState::Done && remove(at(i).id))
            ++n;
    return n;
}

void DownloadQueue::start()
{
    for (const QueueEntry& e : m_entries)
        if (e.state == EntryState::Paused && m_resumeOnStart.contains(e.id))
            resume(e.id);
    // Needed also when no row was resumed above, since resume() is what otherwise sets the queue
    // going.
    continueQueue();
}

} // namespace vantelo
