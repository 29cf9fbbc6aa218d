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
    QString folder;           // the folder it writes in, fixed when it starts
    QString target;           // the path it writes, once known
    bool namedByTool = false; // the entry has no file name: the tool names the file
    bool pausing = false;     // ended by pause(): its files stay, the entry is not judged
    bool yielding = false;    // the tool named a file another entry holds: the entry waits for it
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
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return static_cast<int>(i);
    return -1;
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

quint64 DownloadQueue::restore(QueueEntry entry, DownloadRecord record)
{
    entry.id = m_nextId++;
    entry.title = boundedTitle(entry.title);
    entry.picture = thumbnail(entry.picture);
    if (entry.state == EntryState::Paused)
        m_resumeOnStart.insert(entry.id);
    // A paused entry kept before its files were recorded: what the tool left of its target is its own.
    if (entry.state == EntryState::Paused && !entry.targetPath.isEmpty())
        record.begun = true;
    if (record.begun)
        m_files.restore(entry.id, entry.targetPath, record, !isFinished(entry.state));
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
    const QueueEntry gone = m_entries[static_cast<size_t>(index)];
    emit aboutToRemove(index, id);
    m_entries.erase(m_entries.begin() + index);
    emit removed(index, id);
    m_resumeOnStart.remove(id);
    if (auto run = m_runs.find(id); run != m_runs.end()) {
        // Its tool is stopped; once it has ended, what its runs created goes.
        run->second->pausing = false;
        run->second->yielding = false;
        run->second->run.stop();
    } else if (auto ended = m_ending.find(id); ended != m_ending.end()) {
        if (ended->second.ending == Ending::Keep)
            ended->second.ending = Ending::Discard;
    } else {
        settleFiles(id, m_files.holds(id) ? Ending::Discard : Ending::Release);
        // An entry that waited for its files may go now.
        if (std::exchange(m_waitingForFiles, false))
            continueQueue();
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
        run->second->yielding = false;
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
    for (QueueEntry& e : m_entries) {
        // An entry whose paused tool is still ending waits for it.
        if (e.state != EntryState::Waiting || m_runs.count(e.id) || m_ending.count(e.id))
            continue;
        // A paused entry continues its unfinished files where they are, even after the output
        // folder changed.
        const bool resuming = !e.targetPath.isEmpty() && m_files.hasUnfinishedFiles(e.id);
        const QString folder = resuming ? QFileInfo(e.targetPath).absolutePath() : m_outputFolder;
        const QString target = e.fileName.isEmpty() ? QString() : resuming ? e.targetPath : folder + "/" + e.fileName;
        if (!m_files.mayStart(e.id, folder, target)) {
            m_waitingForFiles = true;
            continue;
        }
        startDownload(e, folder, target, resuming);
        return;
    }
}

void DownloadQueue::startDownload(QueueEntry& e, const QString& folder, const QString& target, bool resuming)
{
    e.state = EntryState::Downloading;
    e.speedText.clear();
    if (!resuming)
        e.progressText.clear();
    e.reason.clear();
    auto run = std::make_unique<Run>();
    run->folder = folder;
    run->namedByTool = target.isEmpty();
    // No name came from the lookup: the tool names the file and says where it saved it.
    const QStringList arguments = run->namedByTool ? toolNamedDownloadArguments(e.address, folder, m_toolOptions)
                                                   : downloadArguments(e.address, target, m_toolOptions);
    e.targetPath = target;
    run->target = target;
    m_files.begin(e.id, folder, target);
    const quint64 id = e.id;
    m_runs.emplace(id, std::move(run));
    emit changed(id);
    startRun(id, arguments);
}

void DownloadQueue::startRun(quint64 id, const QStringList& arguments)
{
    Run* r = m_runs.at(id).get();
    MonitoredRun* run = &r->run;
    connect(run, &MonitoredRun::tick, this, [this, id, r, run] {
        learnFiles(id, *r, run->outText);
        r->takeChunks();
        progressTick(*r, run->TextAll);
    });
    connect(run, &MonitoredRun::finished, this, [this, id, r, run] {
        learnFiles(id, *r, run->outText);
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

void DownloadQueue::learnFiles(quint64 id, Run& run, const QString& text)
{
    if (const QStringList formats = formatIdsIn(text); !formats.isEmpty() && m_files.learnFormats(id, formats))
        if (find(id))
            emit changed(id);
    if (!run.namedByTool || run.yielding)
        return;
    // The last path inside its folder is the newest word on the file: the planned name before
    // the transfer, the saved file once it is in place.
    const QStringList lines = splitOutputLines(text);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString path = savedPathIn(run.folder, lines[i]);
        if (path.isEmpty())
            continue;
        run.target = path;
        if (!m_files.learnTarget(id, path)) {
            // Another entry holds that file: this run ends at once and its entry waits.
            run.yielding = true;
            run.run.stop();
        }
        return;
    }
}

void DownloadQueue::adoptToolName(QueueEntry& e, Run& run)
{
    QFileInfo saved(run.target);
    if (run.target.isEmpty() || !saved.isFile())
        return;
    // The tool's own name follows the tool's rules; the file takes the name the list keeps.
    QString name = saved.fileName();
    const QString safe = safeFileComponent(name);
    if (safe != name) {
        const QString moved = m_files.rename(e.id, run.target, safe);
        if (moved.isEmpty())
            return;
        name = safe;
        run.target = moved;
    }
    e.fileName = name;
    e.targetPath = run.folder + "/" + name;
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
    // The run is inside its own signal: it goes, and its files are settled, once the signal has
    // returned.
    Ended& ended = m_ending[id];
    ended.run = std::move(found->second);
    m_runs.erase(found);
    QTimer::singleShot(0, this, [this, id] { settleRun(id); });
    Run* run = ended.run.get();

    QueueEntry* e = entry(id);
    if (!e) {
        // The entry was removed while it downloaded: its tool was stopped; what it left goes too.
        ended.ending = Ending::Discard;
        return;
    }
    if (run->yielding && e->state == EntryState::Downloading) {
        // It waits, under the tool's name, until the entry holding that file lets it go.
        e->fileName = safeFileComponent(QFileInfo(run->target).fileName());
        e->targetPath.clear();
        e->state = EntryState::Waiting;
        e->speedText.clear();
        emit changed(id);
        return;
    }
    if (run->pausing || e->state == EntryState::Paused) {
        // Paused: the partial files stay for the resumed run.
        if (e->targetPath.isEmpty())
            e->targetPath = run->target;
        return;
    }
    ended.ending = Ending::Release;
    e->progress = 100;
    e->progressText.clear();
    e->speedText.clear();
    e->toolOutput = keptToolOutput(run->output());
    if (run->namedByTool)
        adoptToolName(*e, *run);
    const bool present = !e->fileName.isEmpty() && QFileInfo(run->target).isFile();
    if (present && m_convertFinished) {
        e->state = EntryState::Converting;
        e->progress = 0;
        m_toConvert.append(id);
        // One at a time: the next download waits for this conversion.
        if (m_simultaneous == 1)
            m_holdFor = id;
        emit changed(id);
        continueConversions();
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
}

void DownloadQueue::settleRun(quint64 id)
{
    auto found = m_ending.find(id);
    if (found == m_ending.end())
        return;
    const Ending ending = found->second.ending;
    // Destroying the run ends what is left of the tool's group and waits for it.
    m_ending.erase(found);
    settleFiles(id, ending);
    m_waitingForFiles = false;
    continueQueue();
    emit stepped();
}

void DownloadQueue::settleFiles(quint64 id, Ending ending)
{
    switch (ending) {
    case Ending::Keep:
        m_files.runEnded(id);
        break;
    case Ending::Release:
        m_files.release(id);
        break;
    case Ending::Discard:
        m_files.discard(id);
        break;
    }
    if (!find(id))
        m_files.forget(id);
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
            settleFiles(id, Ending::Keep);
        } else {
            settleFiles(id, Ending::Discard);
        }
    }
    std::map<quint64, Ended> ending = std::move(m_ending);
    m_ending.clear();
    for (auto& [id, ended] : ending) {
        ended.run.reset();
        settleFiles(id, ended.ending);
    }
    m_waitingForFiles = false;
    m_convertingId = 0;
    m_toConvert.clear();
    m_holdFor = 0;
}

} // namespace vantelo
