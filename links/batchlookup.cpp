/*
 * Looks up many addresses with few runs of the downloader tool and reports a result for each row.
 * add() queues an address, startRuns() moves waiting items into runs while fewer than m_maxRuns
 * are going, and runEnded() matches the tool's output to the items, emits answered for each and
 * starts the next runs. A run's pictures are files in the tool folder that share the run's stem,
 * and they are removed when it ends or is stopped. idle is emitted when a run has ended and
 * nothing is left to do.
 */
#include "links/batchlookup.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <QHash>
#include <QImageReader>
#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "downloads/failurereason.h"
#include "links/intake.h"
#include "platform/process.h"
#include "tool/commands.h"
#include "tool/lookuprun.h"

namespace vantelo {

// Expects one JSON object to a line and passes over whatever else the tool printed. An answer
// without an address could not be matched to a row, and one without a file name has nothing to
// show, so both are left out.
std::vector<LookupAnswer> parseLookupAnswers(const QString& output)
{
    std::vector<LookupAnswer> answers;
    for (const QString& line : splitOutputLines(output)) {
        if (!line.startsWith(u'{'))
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (!doc.isObject())
            continue;
        const QJsonObject o = doc.object();
        LookupAnswer a{o.value(QStringLiteral("original_url")).toString(), o.value(QStringLiteral("id")).toString(),
                       o.value(QStringLiteral("filename")).toString()};
        // A missing duration reads as -1 and leaves the length unset. Parts of a second round up,
        // 61.2 to 62, and the upper bound keeps the cast within an int.
        if (const double seconds = o.value(QStringLiteral("duration")).toDouble(-1);
            std::isfinite(seconds) && seconds >= 0 && seconds < 1e7)
            a.length = static_cast<int>(std::ceil(seconds));
        if (!a.address.isEmpty() && !a.fileName.isEmpty())
            answers.push_back(std::move(a));
    }
    return answers;
}

QStringList toolErrorLines(const QString& errors)
{
    QStringList out;
    for (const QString& line : splitOutputLines(errors))
        if (line.startsWith(QStringLiteral("ERROR")))
            out << line.trimmed();
    return out;
}

namespace {

// An id may go into a picture's file name only when the tool keeps it as it is there.
bool usableInFileName(const QString& id)
{
    if (id.isEmpty() || id == u"." || id == u"..")
        return false;
    for (QChar c : id)
        if (c == u'/' || c == u'\\' || c.unicode() < 32)
            return false;
    return true;
}

QImage readPicture(const QString& path)
{
    QImageReader reader(path);
    // The file's ending may not match its real format, so the content decides.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace

// Takes every file that begins with the stem, so no stem may be the beginning of another running
// run's stem, or that run would lose its pictures.
void BatchLookup::removePictures(const QString& pictureStem) const
{
    const QDir folder(m_toolFolder);
    for (const QString& file : folder.entryList({pictureStem + QStringLiteral("*")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(file));
}

struct BatchLookup::Run
{
    std::vector<Item> items;
    QString pictureStem;
    std::unique_ptr<LookupRun> process;
};

BatchLookup::BatchLookup(QObject* parent) : QObject(parent) {}

BatchLookup::~BatchLookup()
{
    stop();
}

void BatchLookup::add(quint64 rowId, const QString& address)
{
    // Trimmed because the address is later compared with the one in the tool's answer. The first
    // adds start runs at once, each with one address; those that come while all runs are taken
    // gather into batches.
    m_waiting.push_back({rowId, address.trimmed()});
    startRuns();
}

// Emits neither answered nor idle: rows still waiting get no result.
void BatchLookup::stop()
{
    m_waiting.clear();
    for (auto& run : m_runs) {
        // The run ends before its pictures are removed, or it could write another one afterwards.
        run->process.reset(); // ends its group (a run of its own, or its worker's)
        removePictures(run->pictureStem);
    }
    m_runs.clear();
}

void BatchLookup::startRuns()
{
    while (!m_waiting.empty() && static_cast<int>(m_runs.size()) < m_maxRuns) {
        auto run = std::make_unique<Run>();
        // Spread what waits over the runs that may start, so two runs share a short list.
        const int free = m_maxRuns - static_cast<int>(m_runs.size());
        // Division rounded up. With 5 waiting and 2 runs free, the first takes 3; then 1 run is
        // free and takes the other 2, if m_batchSize allows that many.
        const int share = static_cast<int>((m_waiting.size() + free - 1) / free);
        const int take = std::min(m_batchSize, std::max(1, share));
        QStringList addresses;
        QSet<QString> inRun;
        while (!m_waiting.empty() && static_cast<int>(run->items.size()) < take) {
            Item item = m_waiting.front();
            m_waiting.pop_front();
            // A repeated address is given to the tool once, but each of its rows stays in the run
            // and gets its own answer.
            if (!inRun.contains(item.address)) {
                inRun.insert(item.address);
                addresses << item.address;
            }
            run->items.push_back(std::move(item));
        }
        run->pictureStem = CreateTempFileName();
        run->process = std::make_unique<LookupRun>(m_worker);
        // Taken before the run is moved into m_runs. The pointer stays good, since the vector
        // moves the owning pointer and not the run itself.
        Run* raw = run.get();
        connect(run->process.get(), &LookupRun::finished, this, [this, raw] { runEnded(raw); });
        RunLimits limits;
        // The time allowed grows with the addresses really passed: three rows with the same
        // address get the time of one.
        limits.deadline = m_deadlinePerAddress * std::max<qsizetype>(1, addresses.size());
        limits.outputCap = 4 * 1024 * 1024;
        const RunRequest request{kToolName, m_toolFolder,
                                 batchLookupArguments(addresses, run->pictureStem, m_toolOptions), limits};
        // Stored before the start, so runEnded() finds the run however soon it finishes.
        m_runs.push_back(std::move(run));
        raw->process->start(request);
    }
}

void BatchLookup::runEnded(Run* run)
{
    auto it = std::find_if(m_runs.begin(), m_runs.end(), [run](const auto& r) { return r.get() == run; });
    if (it == m_runs.end())
        return;
    std::unique_ptr<Run> owned = std::move(*it);
    // Out of the list before any result is emitted, so its place is free for a slot that calls
    // add().
    m_runs.erase(it);
    const RunOutput output = owned->process->result();
    // The run is inside its own signal: it goes once the signal has returned.
    owned->process.release()->deleteLater();

    QHash<QString, LookupAnswer> byAddress;
    for (LookupAnswer& a : parseLookupAnswers(decodeUtf8Lenient(output.out)))
        byAddress.insert(a.address, std::move(a));

    // The tool takes the addresses in the order given, so its error lines belong, in order, to
    // the addresses it gave no answer for; when the counts differ the last error stands for all.
    const QDir folder(m_toolFolder);
    QStringList unanswered;
    for (const Item& item : owned->items)
        if (!byAddress.contains(item.address) && !unanswered.contains(item.address))
            unanswered << item.address;
    const QString said = decodeUtf8Lenient(output.err);
    const QStringList errors = toolErrorLines(said);
    // A tool that crashed says why in the last line of its traceback.
    const QString crash = errors.isEmpty() ? toolCrashLine(said) : QString();
    // Asked only for addresses without an answer; what the tool did print is used even if the run
    // was cut short. An unfinished run explains itself first. Otherwise, with 2 unanswered
    // addresses and 2 error lines, the second address gets the second line.
    auto reasonFor = [&](const QString& address) -> QString {
        if (!output.completed())
            return output.end == RunEnd::NotStarted ? output.startError : tr("The lookup took too long.");
        if (errors.size() == unanswered.size())
            return errors.value(static_cast<int>(unanswered.indexOf(address)));
        if (!errors.isEmpty())
            return errors.last();
        if (!crash.isEmpty())
            return crash;
        return tr("The downloader tool gave no answer for this address.");
    };

    // Kept by stem, so rows with the same video read the file once. A missing picture is
    // remembered too, as a null image.
    QHash<QString, QImage> pictures;
    for (const Item& item : owned->items) {
        LookupResult result;
        const auto answer = byAddress.constFind(item.address);
        if (answer != byAddress.constEnd()) {
            result.found = true;
            NameChoice choice;
            choice.take(answer->fileName);
            choice.finish();
            result.fileName = choice.FFileName;
            result.title = choice.FfileTitle;
            result.length = answer->length;
            // An id that fails the test costs only the picture; the row still counts as found,
            // with its title and length.
            if (usableInFileName(answer->id)) {
                const QString stem = owned->pictureStem + u'-' + answer->id;
                if (!pictures.contains(stem)) {
                    const QString file = findThumbnailFile(folder, stem);
                    pictures.insert(stem, file.isEmpty() ? QImage() : readPicture(file));
                }
                result.picture = pictures.value(stem);
            }
        } else {
            result.reason = reasonFor(item.address);
        }
        // Goes out once for each row, repeated addresses included.
        emit answered(item.rowId, result);
    }
    // Every picture the run left goes, also one whose id was not kept as it is.
    removePictures(owned->pictureStem);

    // Comes before the busy test, so idle is not emitted while addresses still wait, including
    // those added by a slot of answered.
    startRuns();
    if (!isBusy())
        emit idle();
}

} // namespace vantelo
