#include "links/linkintake.h"

#include <QDir>
#include <QImageReader>
#include <QTimer>

#include "links/intake.h"
#include "platform/process.h"
#include "tool/lookuprun.h"

namespace vantelo {

struct LinkIntake::Lookup
{
    Link link;
    QString pictureStem; // the GUID the thumbnail is written under
    NameChoice choice;
    bool failed = false; // the query was cut off or did not succeed: its output is no answer
};

LinkIntake::LinkIntake(QObject* parent) : QObject(parent) {}

LinkIntake::~LinkIntake() = default;

bool LinkIntake::paste(const QString& text)
{
    if (!text.contains(QStringLiteral("://")))
        return false;
    m_waiting.push_back(text);
    setBusy(true);
    if (!m_lookup)
        next();
    return true;
}

void LinkIntake::stop()
{
    m_waiting.clear();
    m_run.reset(); // ends the query's process group (a run of its own, or its worker's)
    if (m_lookup)
        removeThumbnailFiles(QDir(m_toolFolder), m_lookup->pictureStem);
    m_lookup.reset();
    setBusy(false);
}

void LinkIntake::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

void LinkIntake::next()
{
    if (m_waiting.empty()) {
        setBusy(false);
        return;
    }
    m_lookup = std::make_unique<Lookup>();
    m_lookup->link.address = m_waiting.front();
    m_waiting.pop_front();
    m_lookup->pictureStem = CreateTempFileName();
    startQuery();
}

void LinkIntake::startQuery()
{
    m_run = std::make_unique<LookupRun>(m_worker);
    connect(m_run.get(), &LookupRun::finished, this, &LinkIntake::queryEnded);
    RunLimits limits;
    limits.deadline = m_deadline;
    m_run->start({kToolName, m_toolFolder,
                  intakeQueryArguments(m_lookup->link.address, m_lookup->pictureStem, m_toolOptions), limits});
}

void LinkIntake::queryEnded()
{
    const RunOutput output = m_run->result();
    // The run is inside its own signal: it goes once the signal has returned.
    m_run.release()->deleteLater();
    QString text = output.text();
    // The length has a line of its own, which is no part of the name's answer.
    const int length = takeLengthLines(text);
    m_lookup->link.toolOutput = text;
    if (!output.completed() || output.exitStatus != 0) {
        // A query that hangs past its deadline or floods its output cap was cut off, and one that
        // failed or crashed (an error, a Python traceback) ended without an answer: what it wrote
        // is no name. The link joins with its address as its title and no picture, and its
        // download names the file itself.
        m_lookup->failed = true;
        finishLookup();
        return;
    }
    if (length >= 0)
        m_lookup->link.length = length;
    // The warning retry: a tool that still writes a warning first is asked again, bounded.
    if (GetTitle(text)) {
        startQuery();
        return;
    }
    finishLookup();
}

bool LinkIntake::GetTitle(const QString& output)
{
    return m_lookup->choice.take(output);
}

void LinkIntake::GetImage()
{
    const QDir folder(m_toolFolder);
    const QString picture = findThumbnailFile(folder, m_lookup->pictureStem);
    if (!picture.isEmpty() && !m_lookup->failed) {
        QImageReader reader(picture);
        reader.setDecideFormatFromContent(true);
        m_lookup->link.picture = reader.read();
    }
    removeThumbnailFiles(folder, m_lookup->pictureStem);
}

void LinkIntake::finishLookup()
{
    Link& link = m_lookup->link;
    if (!m_lookup->failed) {
        m_lookup->choice.finish();
        link.fileName = m_lookup->choice.FFileName;
        link.title = m_lookup->choice.FfileTitle;
    }
    if (link.title.trimmed().isEmpty())
        link.title = link.address.trimmed();
    GetImage();
    const Link ready = link;
    m_lookup.reset();
    emit linkReady(ready);
    next();
}

} // namespace vantelo
