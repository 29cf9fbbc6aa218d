/*
 * Turns entries and typed words into plain text, without touching the database or the disk.
 * ftsQuery() prepares a search, siteOf() and toolIdOfFileName() pick identifying parts out of an
 * address and a file name, and the CSV functions build the export. csvHeader() and csvLine() list
 * the same columns and have to be changed together.
 */
#include "history/historyentry.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace vantelo {

QString outcomeWord(HistoryOutcome outcome)
{
    switch (outcome) {
    case HistoryOutcome::Done:
        return QStringLiteral("Done");
    case HistoryOutcome::Failed:
        return QStringLiteral("Failed");
    case HistoryOutcome::Removed:
        return QStringLiteral("Removed");
    }
    // Reached only by a value outside the enum, which gives an empty word.
    return {};
}

QString ftsQuery(const QString& words)
{
    const QStringList parts = words.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList quoted;
    for (const QString& word : parts) {
        QString inner = word;
        inner.replace(u'"', QStringLiteral("\"\""));
        quoted << u'"' + inner + u'"';
    }
    // Typing cat vid gives "cat" "vid"*, which finds "cat video". The star stands outside the
    // quotes, because inside them it would be plain text.
    if (!quoted.isEmpty())
        quoted.last() += u'*';
    return quoted.join(u' ');
}

QString siteOf(const QString& address)
{
    // An address without a scheme, such as "example.com/a", parses as a path and so gives an empty
    // site.
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    QString host = url.host().toLower();
    if (host.startsWith(QStringLiteral("www.")))
        host = host.mid(4);
    return host;
}

QString toolIdOfFileName(const QString& fileName)
{
    // Only the last extension is cut: "My.clip-abc1.mp4" becomes "My.clip-abc1" and gives "abc1".
    const QString base = QFileInfo(fileName).completeBaseName();
    const qsizetype dash = base.lastIndexOf(u'-');
    if (dash <= 0 || dash == base.size() - 1)
        return {};
    return base.mid(dash + 1);
}

QString csvField(const QString& text)
{
    QString field = text;
    // This comes before the quoting, so the apostrophe ends up inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (!field.isEmpty() && (field.front() == u'=' || field.front() == u'+' || field.front() == u'-' ||
                             field.front() == u'@' || field.front() == u'\t' || field.front() == u'\r'))
        field.prepend(u'\'');
    const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r') ||
                       field.startsWith(u' ') || field.endsWith(u' ');
    if (!quote)
        return field;
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QString csvHeader()
{
    return QStringLiteral("Title,Address,Site,Id,Outcome,Started,Ended,Size,Part,Saved file,Converted file,Reason\r\n");
}

QString csvLine(const HistoryEntry& e)
{
    auto time = [](const QDateTime& t) { return t.isValid() ? t.toUTC().toString(Qt::ISODate) : QString(); };
    // A start of 0 is a real part: 0 and 30 give "0-30".
    const QString part = e.partStart >= 0 && e.partEnd > e.partStart
                             ? QStringLiteral("%1-%2").arg(e.partStart).arg(e.partEnd)
                             : QString();
    const QStringList fields = {csvField(e.title),
                                csvField(e.address),
                                csvField(e.site),
                                csvField(e.toolId),
                                outcomeWord(e.outcome),
                                time(e.started),
                                time(e.ended),
                                e.size >= 0 ? QString::number(e.size) : QString(),
                                part,
                                csvField(e.savedFile),
                                csvField(e.convertedFile),
                                csvField(e.reason)};
    return fields.join(u',') + QStringLiteral("\r\n");
}

} // namespace vantelo
