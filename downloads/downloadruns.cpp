// The download queue's runs: starting the next download when a slot is free and its file is
// not held, reading what the tool says, judging a finished run and settling its files once its
// process has ended.
#include "downloads/downloadqueue.h"
#include "downloads/downloadrun.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "downloads/failurereason.h"
#include "tool/commands.h"
#include "tool/filenames.h"

namespace vantelo {

namespace {

// The tool's word when a server answers a continued download with the whole file.
const QString kCannotResume = QStringLiteral("Unable to resume");

} // namespace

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
        if (e.state != EntryState::Waiting || e.heldAsDone || m_runs.count(e.id) || m_ending.count(e.id))
            continue;
        // A paused entry continues its unfinished files where they are, even after the output
        // folder changed.
        const bool resuming = !e.targetPath.isEmpty() && m_files.hasUnfinishedFiles(e.id);
        const QString folder = resuming ? QFileInfo(e.targetPath).absolutePath() : m_outputFolder;
        // The sound alone is saved under the sound's format.
        // A part is saved under a name of its own, never the whole video's.
        QString name = resuming || e.fileName.isEmpty()
                           ? e.fileName
                           : partFileName(savedFileName(e.fileName, m_toolOptions), e.part);
        // A file of the user's where the tool puts a cover or subtitles for a while would be
        // deleted: the download takes a name beside which nothing is in the way.
        if (!resuming && !name.isEmpty() && writesSideFiles(m_toolOptions))
            name = nameClearOfSideFiles(
                QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), name,
                m_toolOptions);
        const QString target = name.isEmpty() ? QString() : resuming ? e.targetPath : folder + "/" + name;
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
    if (!resuming || !e.started.isValid())
        e.started = QDateTime::currentDateTimeUtc();
    if (!resuming || e.part.isSet())
        e.progressText.clear();
    e.reason.clear();
    auto run = std::make_unique<Run>();
    // The tool cannot continue a part: it fetches it again from its start, and the bar with it.
    if (resuming && e.part.isSet())
        e.progress = 0;
    else if (resuming)
        run->progress.startFrom(e.progress);
    run->progress.setPartLength(e.part.length());
    run->folder = folder;
    run->namedByTool = target.isEmpty();
    // No name came from the lookup: the tool names the file and says where it saved it.
    const QStringList arguments = run->namedByTool ? toolNamedDownloadArguments(e.address, folder, m_toolOptions)
                                                   : downloadArguments(e.address, target, m_toolOptions, e.part);
    e.targetPath = target;
    if (!target.isEmpty())
        e.fileName = QFileInfo(target).fileName();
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
        progressTick(id, *r, run->TextAll);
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
    // The tool says which language the fetched sound has; without the one asked for it takes
    // its own choice, and the row says so.
    if (const QString wanted = m_toolOptions.audioLanguage; !wanted.isEmpty())
        if (const std::optional<QString> fetched = audioLanguageIn(text)) {
            run.languageNote = isLanguageOf(*fetched, wanted)
                                   ? QString()
                                   : tr("no audio track in \"%1\": the downloader's choice").arg(wanted);
            if (QueueEntry* e = entry(id); e && !run.languageNote.isEmpty()) {
                e->progressText = tr("%1 (%2)").arg(run.amount, run.languageNote).trimmed();
                emit changed(id);
            }
        }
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
    // The title is read out of a name of the "title-id" rule only; a name template shapes the
    // name otherwise ("id-title", "uploader-title"), and the row keeps its title.
    if (!m_toolOptions.fileNameTemplate.isEmpty())
        return;
    const QString title = titleOfFileName(name);
    if (!title.trimmed().isEmpty())
        e.title = boundedTitle(title);
}

void DownloadQueue::progressTick(quint64 id, Run& run, const QString& text)
{
    if (text.contains(kCannotResume))
        run.startedOver = true;
    // The tool's standard output is read line by line as it comes; its errors are not progress.
    // A part is fetched by the ffmpeg program, which tells how far it is on standard error.
    const TRowProgress update = run.progress.tick(run.run.outText, QLocale(), run.run.outTexterr);
    // A run that has ended is judged by its completion, not by a tick.
    const auto running = m_runs.find(id);
    QueueEntry* e = running != m_runs.end() && running->second.get() == &run ? entry(id) : nullptr;
    if (!e || e->state != EntryState::Downloading)
        return;
    if (update.p1Value)
        e->progress = *update.p1Value;
    if (update.textProgress)
        run.amount = *update.textProgress;
    // The row says why its bar went back, or why it gets a single-file format.
    QStringList notes;
    for (const QString& note : {m_formatNote, run.languageNote})
        if (!note.isEmpty())
            notes << note;
    if (run.startedOver)
        e->progressText = tr("%1 (started over: the server cannot resume)").arg(run.amount).trimmed();
    else if (!notes.isEmpty())
        e->progressText = tr("%1 (%2)").arg(run.amount, notes.join(QStringLiteral("; "))).trimmed();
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
        // The file is there, with the sound the tool chose: the row keeps saying so.
        e->progressText = run->languageNote;
    } else {
        // The tool's words say why; the list draws a failed row's bar apart from a finished one.
        e->state = EntryState::Failed;
        // A run that printed no reason says how it ended when that tells (stopped for its
        // silence, ended by a signal); only a run that ended by itself falls back on the lookup.
        e->reason = keptOutputReason(e->toolOutput).text;
        if (e->reason.isEmpty())
            e->reason = runEndReason(run->run.result());
        if (e->reason.isEmpty())
            e->reason = keptOutputReason(e->lookupOutput).text;
        if (e->reason.isEmpty())
            e->reason = tr("The downloader saved no file");
    }
    emit this->ended(*e, present ? EntryEnd::Done : EntryEnd::Failed);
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
        // A cover the tool could not put into the file is of no use beside it.
        if (m_toolOptions.embedMetadata)
            m_files.removeCover(id);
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
    m_convertingAfterDone.clear();
    m_holdFor = 0;
}

} // namespace vantelo
