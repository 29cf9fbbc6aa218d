#include "links/linkintake.h"

#include <QDir>
#include <QImageReader>

#include "links/intake.h"
#include "platform/process.h"

namespace vantelo {

struct LinkIntake::Lookup
{
    Link link;
    QString imageName;
    NameChoice choice;
};

LinkIntake::LinkIntake(QObject* parent) : QObject(parent) {}

LinkIntake::~LinkIntake() = default;

bool LinkIntake::paste(const QString& text)
{
    if (!text.contains(QStringLiteral("://")))
        return false;
    m_waiting.push_back(text);
    setBusy(true);
    if (!m_running)
        next();
    return true;
}

void LinkIntake::stop()
{
    m_waiting.clear();
    if (!m_running)
        setBusy(false);
}

void LinkIntake::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

QString LinkIntake::runQuery(const QStringList& arguments) const
{
    const QStringList out = runSynchronous(kToolName, m_toolFolder, arguments);
    return out.isEmpty() ? QString() : out.first();
}

void LinkIntake::next()
{
    while (!m_waiting.empty()) {
        m_running = true;
        Lookup lookup;
        lookup.link.address = m_waiting.front();
        m_waiting.pop_front();
        // GetImage: the thumbnail query, under a new name in the tool folder.
        lookup.imageName = CreateTempFileName() + ".jpg";
        runQuery(ThumbnailQueryArguments(lookup.link.address, lookup.imageName));
        // GetTitle, and its warning retry.
        while (lookup.choice.take(runQuery(NameQueryArguments(lookup.link.address)))) {
        }
        finishLookup(lookup);
    }
    m_running = false;
    setBusy(false);
}

void LinkIntake::finishLookup(Lookup& lookup)
{
    lookup.choice.finish();
    Link& link = lookup.link;
    link.fileName = lookup.choice.FFileName;
    link.title = lookup.choice.FfileTitle;
    if (link.title.trimmed().isEmpty())
        link.title = link.address.trimmed();
    const QDir folder(m_toolFolder);
    const QString picture = FindThumbnailFile(folder, lookup.imageName);
    if (!picture.isEmpty()) {
        QImageReader reader(picture);
        reader.setDecideFormatFromContent(true);
        link.picture = reader.read();
    }
    RemoveThumbnailFiles(folder, lookup.imageName);
    emit linkReady(link);
}

} // namespace vantelo
