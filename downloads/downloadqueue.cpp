#include "downloads/downloadqueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include <utility>

#include "downloads/failurereason.h"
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
    case EntryState::Paused:
        return QStringLiteral("Paused");
    }
    return {};
}

std::optional<EntryState> stateFromWord(const QString& word)
{
    for (EntryState s : {EntryState::Waiting, EntryState::Downloading, EntryState::Converting, EntryState::Done,
                         EntryState::Failed, EntryState::Paused})
        if (word == stateWord(s))
            return s;
    return std::nullopt;
}

namespace {

bool isPending(EntryState s)
{
    return s == EntryState::Waiting || s == EntryState::Paused;
}

bool isFinished(EntryState s)
{
    return s == EntryState::Done || s == EntryState::Failed;
}

// The tool's word when a server answers a continued download with the whole file.
const QString kCannotResume = QStringLiteral("Unable to resume");

} // namespace

// One download under way: the tool's monitored run and what its ticks learn.
struct DownloadQueue::Run
{
    MonitoredRun run;
    QString target;           // the target path
    bool namedByTool = false; // the entry has no file name: the tool names the file
    bool pausing = false;     // ended by pause(): its files stay, the entry is not judged
    bool startedOver = false; // the server could not continue the partial file
    TProgressFields fields;
    QString strPage;
    QString amount; // the latest amount text
    QString out;    // what it printed so far on standard output, kept as an entry keeps it
    QString err;    // and on standard error

    // The run hands over its output chunk by chunk.
    void takeChunks()
    {
        for (auto [buffer, chunk] : {std::pair{&out, &run.outText}, std::pair{&err, &run.outTexterr}}) {
            buffer->append(*chunk);
            if (buffer->size() > 2 * kToolOutputLimit)
                *buffer = keptToolOutput(*buffer);
        }
    }
    // Standard output followed by standard error, as the run's output text.
    QString output() const { return out + err; }
};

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

QueueEntry* DownloadQueue::entry(quint64 id)
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_entries[static_cast<size_t>(i)];
}

int DownloadQueue::indexOf(quint64 id) const
{
    if (id == 0)
        return -1;
    // The positions are noted as entries join. A removal leaves one too many, a move leaves some
    // in the wrong place: either is seen here and the positions are taken afresh, once.
    if (m_positions.size() != m_entries.size())
        notePositions();
    auto at = m_positions.constFind(id);
    if (at != m_positions.constEnd() && m_entries[static_cast<size_t>(*at)].id != id) {
        notePositions();
        at = m_positions.constFind(id);
    }
    return at == m_positions.constEnd() ? -1 : *at;
}

void DownloadQueue::notePositions() const
{
    m_positions.clear();
    m_positions.reserve(static_cast<qsizetype>(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_positions.insert(m_entries[i].id, static_cast<int>(i));
}

int DownloadQueue::dones() const
{
    int n = 0;
    for (const QueueEntry& e : m_entries)
        if (!isPending(e.state) && e.state != EntryState::Downloading)
            ++n;
    return n;
}

quint64 DownloadQueue::downloadingId() const
{
    for (const QueueEntry& e : m_entries)
        if (e.state == EntryState::Downloading && m_runs.count(e.id))
            return e.id;
    return 0;
}

void DownloadQueue::setSimultaneousDownloads(int count)
{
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
    emit aboutToAdd(count());
    m_entries.push_back(e);
    m_positions.insert(e.id, count() - 1);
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
    if (!found.toolOutput.isEmpty())
        e->lookupOutput = keptToolOutput(found.toolOutput);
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
    if (entry.state == EntryState::Paused)
        m_resumeOnStart.insert(entry.id);
    emit aboutToAdd(count());
    m_entries.push_back(std::move(entry));
    m_positions.insert(m_entries.back().id, count() - 1);
    emit added(count() - 1, m_entries.back().id);
    return m_entries.back().id;
}

bool DownloadQueue::remove(quint64 id)
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    const QueueEntry gone = m_entries[static_cast<size_t>(index)];
    emit aboutToRemove(index, id);
    m_entries.erase(m_entries.begin() + index);
    emit removed(index, id);
    m_resumeOnStart.remove(id);
    if (auto run = m_runs.find(id); run != m_runs.end()) {
        // Its tool is stopped; the completion step removes what it left and goes on.
        run->second->pausing = false;
        run->second->run.stop();
    } else if (gone.state == EntryState::Paused) {
        removePartialDownload(gone.targetPath);
    }
    if (m_toConvert.removeOne(id) && m_holdFor == id) {
        m_holdFor = 0;
        continueQueue();
    }
    if (id == m_convertingId && gone.state == EntryState::Converting) {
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

void DownloadQueue::markPaused(QueueEntry& e)
{
    e.state = EntryState::Paused;
    e.speedText.clear();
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
        if (e->targetPath.isEmpty())
            e->targetPath = run->second->target;
        run->second->run.stop();
    }
    markPaused(*e);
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
    continueQueue();
    return true;
}

void DownloadQueue::pauseAll()
{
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

bool DownloadQueue::convert(quint64 id)
{
    QueueEntry* e = entry(id);
    if (!e || e->state != EntryState::Done || e->targetPath.isEmpty() || !QFileInfo(e->targetPath).isFile())
        return false;
    e->state = EntryState::Converting;
    e->progress = 0;
    m_toConvert.append(id);
    emit changed(id);
    continueConversions();
    return true;
}

int DownloadQueue::clearFinished()
{
    int n = 0;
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
    continueQueue();
}

bool DownloadQueue::slotFree() const
{
    return m_holdFor == 0 && static_cast<int>(m_runs.size()) < m_simultaneous;
}

void DownloadQueue::DownloadURL()
{
    if (!slotFree())
        return;
    QueueEntry* next = nullptr;
    for (QueueEntry& e : m_entries)
        // An entry whose paused tool is still ending waits for it.
        if (e.state == EntryState::Waiting && !m_runs.count(e.id)) {
            next = &e;
            break;
        }
    if (!next)
        return;
    next->state = EntryState::Downloading;
    next->speedText.clear();
    // A paused entry continues its partial file where it is, even after the output folder changed.
    const bool resuming = !next->fileName.isEmpty() && !next->targetPath.isEmpty() &&
                          QFileInfo::exists(next->targetPath + QStringLiteral(".part"));
    if (!resuming)
        next->progressText.clear();
    next->reason.clear();
    auto run = std::make_unique<Run>();
    run->namedByTool = next->fileName.isEmpty();
    QStringList arguments;
    if (run->namedByTool) {
        // No name came from the lookup: the tool names the file and says where it saved it.
        next->targetPath.clear();
        arguments = toolNamedDownloadArguments(next->address, m_outputFolder, m_toolOptions);
    } else {
        if (!resuming) {
            // The sound alone is saved under the sound's format.
            next->fileName = savedFileName(next->fileName, m_toolOptions);
            next->targetPath = m_outputFolder + "/" + next->fileName;
        }
        arguments = downloadArguments(next->address, next->targetPath, m_toolOptions);
    }
    run->target = next->targetPath;
    const quint64 id = next->id;
    m_runs.emplace(id, std::move(run));
    emit changed(id);
    startRun(id, arguments);
}

void DownloadQueue::startRun(quint64 id, const QStringList& arguments)
{
    Run* r = m_runs.at(id).get();
    MonitoredRun* run = &r->run;
    connect(run, &MonitoredRun::tick, this, [this, r, run] {
        learnSavedPath(*r, run->outText);
        r->takeChunks();
        progressTick(*r, run->TextAll);
    });
    connect(run, &MonitoredRun::finished, this, [this, id, r, run] {
        learnSavedPath(*r, run->outText);
        if (run->outText.contains(kCannotResume))
            r->startedOver = true;
        r->takeChunks();
        completeDownload(id);
    });
    // A download may take hours, but not 5 minutes without a word from the tool.
    RunLimits limits;
    limits.deadline = std::chrono::milliseconds(0);
    limits.silence = std::chrono::minutes(5);
    run->start({kToolName, m_toolFolder, arguments, limits});
}

void DownloadQueue::learnSavedPath(Run& run, const QString& text)
{
    if (!run.namedByTool)
        return;
    // The last path inside the output folder is the newest word on the file: the planned name
    // before the transfer, the saved file once it is in place.
    const QStringList lines = splitOutputLines(text);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString path = savedPathIn(m_outputFolder, lines[i]);
        if (!path.isEmpty()) {
            run.target = path;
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

void DownloadQueue::progressTick(Run& run, const QString& text)
{
    if (text.contains(kCannotResume))
        run.startedOver = true;
    const TRowProgress update = displayStep(run.fields, run.strPage, text);
    QueueEntry* e = nullptr;
    for (auto& [id, r] : m_runs)
        if (r.get() == &run)
            e = entry(id);
    if (!e || e->state != EntryState::Downloading)
        return;
    if (update.p1Value)
        e->progress = *update.p1Value;
    if (update.textProgress)
        run.amount = *update.textProgress;
    // The row says why its bar went back, or why it gets a single-file format.
    if (run.startedOver)
        e->progressText = tr("%1 (started over: the server cannot resume)").arg(run.amount).trimmed();
    else if (!m_formatNote.isEmpty())
        e->progressText = tr("%1 (%2)").arg(run.amount, m_formatNote).trimmed();
    else if (update.textProgress)
        e->progressText = run.amount;
    if (update.textEta)
        e->speedText = *update.textEta;
    emit changed(e->id);
}

void DownloadQueue::completeDownload(quint64 id)
{
    auto found = m_runs.find(id);
    if (found == m_runs.end())
        return;
    // The run is inside its own signal: it goes once the signal has returned.
    std::shared_ptr<Run> run(std::move(found->second));
    m_runs.erase(found);
    QTimer::singleShot(0, this, [run] {});
    QString target = run->target;

    QueueEntry* e = entry(id);
    if (!e) {
        // The entry was removed while it downloaded: its tool was stopped; what it left goes too.
        removePartialDownload(target);
        continueQueue();
        emit stepped();
        return;
    }
    if (run->pausing || e->state == EntryState::Paused) {
        // Paused: the partial files stay for the resumed run.
        if (e->targetPath.isEmpty())
            e->targetPath = target;
        continueQueue();
        emit stepped();
        return;
    }
    e->progress = 100;
    e->progressText.clear();
    e->speedText.clear();
    e->toolOutput = keptToolOutput(run->output());
    if (run->namedByTool)
        adoptToolName(*e, target);
    const bool present = !e->fileName.isEmpty() && QFileInfo(target).isFile();
    if (present && m_convertFinished) {
        e->state = EntryState::Converting;
        e->progress = 0;
        m_toConvert.append(id);
        // One at a time: the next download waits for this conversion.
        if (m_simultaneous == 1)
            m_holdFor = id;
        emit changed(id);
        continueConversions();
        continueQueue();
        emit stepped();
        return;
    }
    if (present) {
        e->state = EntryState::Done;
    } else {
        // The tool's words say why; the list draws a failed row's bar apart from a finished one.
        e->state = EntryState::Failed;
        e->reason = failureReason(e->toolOutput).text;
        if (e->reason.isEmpty())
            e->reason = failureReason(e->lookupOutput).text;
        if (e->reason.isEmpty())
            e->reason = tr("The downloader saved no file");
    }
    emit changed(id);
    continueQueue();
    emit stepped();
}

void DownloadQueue::continueQueue()
{
    while (slotFree()) {
        const int before = static_cast<int>(m_runs.size());
        DownloadURL();
        if (static_cast<int>(m_runs.size()) == before)
            return;
    }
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

void DownloadQueue::conversionProgress(quint64 id, int percent)
{
    QueueEntry* e = entry(id);
    if (!e || e->state != EntryState::Converting)
        return;
    e->progress = percent;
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
        if (ok)
            e->progress = 100;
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

void DownloadQueue::stopAll(bool keepFiles)
{
    // Destroying a run ends the tool's whole process group and waits for its thread, so
    // nothing writes the unfinished files once they are removed.
    std::map<quint64, std::unique_ptr<Run>> runs = std::move(m_runs);
    m_runs.clear();
    for (auto& [id, run] : runs) {
        const QString target = run->target;
        const bool paused = run->pausing;
        run.reset();
        QueueEntry* e = entry(id);
        if (keepFiles || paused) {
            if (e && e->state == EntryState::Downloading) {
                if (e->targetPath.isEmpty())
                    e->targetPath = target;
                markPaused(*e);
                emit changed(id);
            }
        } else {
            removePartialDownload(target);
        }
    }
    m_convertingId = 0;
    m_toConvert.clear();
    m_holdFor = 0;
}

} // namespace vantelo
