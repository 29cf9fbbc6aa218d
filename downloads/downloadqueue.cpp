#include "downloads/downloadqueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "platform/process.h"
#include "tool/commands.h"
#include "tool/filenames.h"

namespace vantelo {

namespace {

// A thumbnail is only ever shown small: a larger one is kept reduced to fit 160 x 90, its
// aspect kept, so that a long list does not hold full-size pictures.
QImage thumbnail(const QImage& picture)
{
    const QSize bound(160, 90);
    if (picture.isNull() || (picture.width() <= bound.width() && picture.height() <= bound.height()))
        return picture;
    return picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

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
    }
    return {};
}

std::optional<EntryState> stateFromWord(const QString& word)
{
    for (EntryState s :
         {EntryState::Waiting, EntryState::Downloading, EntryState::Converting, EntryState::Done, EntryState::Failed})
        if (word == stateWord(s))
            return s;
    return std::nullopt;
}

// The running download: the tool's monitored run.
struct DownloadQueue::Run
{
    MonitoredRun run;
};

DownloadQueue::DownloadQueue(QObject* parent) : QObject(parent) {}

DownloadQueue::~DownloadQueue()
{
    stopRun();
}

const QueueEntry* DownloadQueue::find(quint64 id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_entries[static_cast<size_t>(i)];
}

QueueEntry* DownloadQueue::entry(quint64 id)
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_entries[static_cast<size_t>(i)];
}

int DownloadQueue::indexOf(quint64 id) const
{
    if (id == 0)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return static_cast<int>(i);
    return -1;
}

int DownloadQueue::dones() const
{
    // Finished and converting entries always stand above the others: moves never cross.
    int n = 0;
    for (const QueueEntry& e : m_entries)
        if (e.state != EntryState::Waiting && e.state != EntryState::Downloading)
            ++n;
    return n;
}

quint64 DownloadQueue::add(const NewLink& link)
{
    QueueEntry e;
    e.id = m_nextId++;
    e.address = link.address;
    e.fileName = link.fileName;
    e.title = boundedTitle(link.title);
    e.picture = thumbnail(link.picture);
    e.lookingUp = link.lookingUp;
    emit aboutToAdd(count());
    m_entries.push_back(e);
    emit added(count() - 1, e.id);
    return e.id;
}

bool DownloadQueue::fillIn(quint64 id, const NewLink& found, const QString& reason)
{
    QueueEntry* e = entry(id);
    if (!e)
        return false;
    if (!found.title.isEmpty())
        e->title = boundedTitle(found.title);
    // A download under way keeps the name it started with.
    if (!found.fileName.isEmpty() && e->state == EntryState::Waiting)
        e->fileName = found.fileName;
    if (!found.picture.isNull())
        e->picture = thumbnail(found.picture);
    if (!reason.isEmpty())
        e->reason = reason;
    e->lookingUp = false;
    emit filledIn(id);
    emit changed(id);
    return true;
}

quint64 DownloadQueue::restore(QueueEntry entry)
{
    entry.id = m_nextId++;
    entry.title = boundedTitle(entry.title);
    entry.picture = thumbnail(entry.picture);
    emit aboutToAdd(count());
    m_entries.push_back(std::move(entry));
    emit added(count() - 1, m_entries.back().id);
    return m_entries.back().id;
}

bool DownloadQueue::remove(quint64 id)
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    const EntryState state = m_entries[static_cast<size_t>(index)].state;
    emit aboutToRemove(index, id);
    m_entries.erase(m_entries.begin() + index);
    emit removed(index, id);
    if (id == m_runId) {
        // Its tool is stopped; the completion step removes what it left and goes on.
        stopRun();
    } else if (id == m_convertingId && state == EntryState::Converting) {
        m_convertingId = 0;
        emit stopConverting(id);
        continueQueue();
    }
    return true;
}

bool DownloadQueue::canMove(int from, int to) const
{
    if (from < 0 || to < 0 || from >= count() || to >= count())
        return false;
    const int finished = dones();
    const int firstWaiting = finished + (isDownloading() ? 1 : 0);
    if (from < finished && to < finished)
        return true;
    return from >= firstWaiting && to >= firstWaiting;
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
    m_entries.insert(m_entries.begin() + to, std::move(e));
    emit moved(from, to);
    return true;
}

bool DownloadQueue::retry(quint64 id)
{
    const int from = indexOf(id);
    if (from < 0 || m_entries[static_cast<size_t>(from)].state != EntryState::Failed)
        return false;
    const int to = count() - 1;
    if (from != to) {
        emit aboutToMove(from, to);
        QueueEntry e = std::move(m_entries[static_cast<size_t>(from)]);
        m_entries.erase(m_entries.begin() + from);
        m_entries.push_back(std::move(e));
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

void DownloadQueue::start()
{
    // One run at a time: a second run of the same entry would have two processes writing one file.
    if (isWorking())
        return;
    if (dones() < intItems())
        DownloadURL();
}

void DownloadQueue::DownloadURL()
{
    if (isDownloading())
        return;
    QueueEntry* next = nullptr;
    for (QueueEntry& e : m_entries)
        if (e.state == EntryState::Waiting) {
            next = &e;
            break;
        }
    if (!next)
        return;
    next->state = EntryState::Downloading;
    next->speedText.clear();
    next->progressText.clear();
    m_runId = next->id;
    m_runNamedByTool = next->fileName.isEmpty();
    QStringList arguments;
    if (m_runNamedByTool) {
        // No name came from the lookup: the tool names the file and says where it saved it.
        next->targetPath.clear();
        arguments = toolNamedDownloadArguments(next->address, m_outputFolder, m_toolOptions);
    } else {
        next->targetPath = m_outputFolder + "/" + next->fileName;
        arguments = downloadArguments(next->address, next->targetPath, m_toolOptions);
    }
    m_runTarget = next->targetPath;
    emit changed(m_runId);
    startRun(arguments);
}

void DownloadQueue::startRun(const QStringList& arguments)
{
    m_run = std::make_unique<Run>();
    MonitoredRun* run = &m_run->run;
    connect(run, &MonitoredRun::tick, this, [this, run] {
        if (!m_run || &m_run->run != run)
            return;
        learnSavedPath(run->outText);
        progressTick(run->TextAll);
    });
    connect(run, &MonitoredRun::finished, this, [this, run] {
        if (!m_run || &m_run->run != run)
            return;
        learnSavedPath(run->outText);
        // The run is inside its own signal: it goes once the signal has returned.
        QTimer::singleShot(0, this, [keep = std::shared_ptr<Run>(std::move(m_run))] {});
        completeDownload();
    });
    // A download may take hours, but not 5 minutes without a word from the tool.
    RunLimits limits;
    limits.deadline = std::chrono::milliseconds(0);
    limits.silence = std::chrono::minutes(5);
    run->start({kToolName, m_toolFolder, arguments, limits});
}

void DownloadQueue::stopRun()
{
    if (m_run)
        m_run->run.stop();
}

void DownloadQueue::learnSavedPath(const QString& text)
{
    if (!m_runNamedByTool)
        return;
    // The last path inside the output folder is the newest word on the file: the planned name
    // before the transfer, the saved file once it is in place.
    const QStringList lines = splitOutputLines(text);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString path = savedPathIn(m_outputFolder, lines[i]);
        if (!path.isEmpty()) {
            m_runTarget = path;
            return;
        }
    }
}

void DownloadQueue::adoptToolName(QueueEntry& e, QString& target)
{
    QFileInfo saved(target);
    if (target.isEmpty() || !saved.isFile())
        return;
    // The tool's own name follows the tool's rules; the file takes the name the list keeps.
    QString name = saved.fileName();
    const QString safe = safeFileComponent(name);
    if (safe != name) {
        const QString safePath = saved.dir().filePath(safe);
        if (QFileInfo::exists(safePath) || !QFile::rename(target, safePath))
            return;
        name = safe;
        target = safePath;
    }
    e.fileName = name;
    e.targetPath = m_outputFolder + "/" + name;
    const QString title = titleOfFileName(name);
    if (!title.trimmed().isEmpty())
        e.title = boundedTitle(title);
}

void DownloadQueue::progressTick(const QString& text)
{
    const TRowProgress update = displayStep(m_fields, m_strPage, text);
    QueueEntry* e = entry(m_runId);
    if (!e)
        return;
    if (update.p1Value)
        e->progress = *update.p1Value;
    if (update.textProgress)
        e->progressText = *update.textProgress;
    if (update.textEta)
        e->speedText = *update.textEta;
    emit changed(e->id);
}

void DownloadQueue::completeDownload()
{
    const quint64 id = m_runId;
    QString target = m_runTarget;
    const bool namedByTool = m_runNamedByTool;
    m_runId = 0;
    m_runTarget.clear();
    m_runNamedByTool = false;
    m_fields = {};
    m_strPage.clear();

    QueueEntry* e = entry(id);
    if (!e) {
        // The entry was removed while it downloaded: its tool was stopped; what it left goes too.
        removePartialDownload(target);
        continueQueue();
        emit stepped();
        return;
    }
    e->progress = 100;
    e->progressText.clear();
    e->speedText.clear();
    if (namedByTool)
        adoptToolName(*e, target);
    const bool present = !e->fileName.isEmpty() && QFileInfo(target).isFile();
    if (present && m_convertFinished) {
        e->state = EntryState::Converting;
        m_convertingId = id;
        emit changed(id);
        emit wantsConverting(id, target);
        emit stepped();
        return;
    }
    e->state = present ? EntryState::Done : EntryState::Failed;
    emit changed(id);
    continueQueue();
    emit stepped();
}

void DownloadQueue::continueQueue()
{
    if (!isWorking() && dones() < intItems())
        DownloadURL();
}

void DownloadQueue::conversionProgress(quint64 id, int percent)
{
    QueueEntry* e = entry(id);
    if (!e || e->state != EntryState::Converting)
        return;
    e->progress = percent;
    emit changed(id);
}

void DownloadQueue::conversionEnded(quint64 id, bool ok)
{
    if (QueueEntry* e = entry(id); e && e->state == EntryState::Converting) {
        // A failed or broken-off conversion is not left on "Converting".
        e->state = ok ? EntryState::Done : EntryState::Failed;
        if (ok)
            e->progress = 100;
        emit changed(id);
    }
    if (id != m_convertingId)
        return;
    m_convertingId = 0;
    continueQueue();
    emit stepped();
}

void DownloadQueue::stopAll()
{
    const QString target = m_runTarget;
    // Destroying the run ends the tool's whole process group and waits for its thread, so
    // nothing writes the unfinished files once they are removed.
    m_run.reset();
    if (m_runId != 0)
        removePartialDownload(target);
    m_runId = 0;
    m_runTarget.clear();
    m_runNamedByTool = false;
    m_convertingId = 0;
}

} // namespace vantelo
