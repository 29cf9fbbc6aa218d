#pragma once
// One download as the history keeps it, the questions the history answers, and the plain texts
// made from entries (the CSV export, the site and id of an address and file name).

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace vantelo {

// How a download ended.
enum class HistoryOutcome { Done = 0, Failed = 1, Removed = 2 };

// The word of an outcome in the export: "Done", "Failed", "Removed".
QString outcomeWord(HistoryOutcome outcome);

struct HistoryEntry
{
    qint64 id = 0;         // the store's own number; 0 before it is stored
    QString address;       // the page address, as listed
    QString site;          // the page's site ("example.com"); empty when not known
    QString toolId;        // the downloader's id of the video; empty when not known
    QString title;         // the row's caption
    QString savedFile;     // the file the download saved; empty for none
    QString convertedFile; // the converted file; empty for none
    qint64 size = -1;      // the saved file's size in bytes; -1 when not known
    int partStart = -1;    // the part of the video saved, in seconds; -1: the whole video
    int partEnd = -1;
    QDateTime started; // invalid when not known
    QDateTime ended;
    HistoryOutcome outcome = HistoryOutcome::Done;
    QString reason; // why it failed, for the user; empty for none

    bool operator==(const HistoryEntry&) const = default;
};

// Which entries a page shows.
enum class HistoryFilter { All, Done, Failed };

struct HistoryQuery
{
    QString words; // what the user typed: every word must be found in the title or the address
    HistoryFilter filter = HistoryFilter::All;
    bool operator==(const HistoryQuery&) const = default;
};

// Where a page goes on: after the last entry of the page before (newest first). A cursor that
// is not set starts with the newest entry.
struct HistoryCursor
{
    qint64 ended = 0; // milliseconds since the epoch
    qint64 id = 0;
    bool isSet() const { return id != 0; }
};

// The FTS5 query for what the user typed: each word quoted (a quote inside doubled), the last
// one matched as a prefix so that a word being typed finds its entries; empty for no words.
QString ftsQuery(const QString& words);

// The site of a page address: its host in lower case without a leading "www."; empty when the
// text has no host.
QString siteOf(const QString& address);
// The downloader's id in a file name of the "title-id.ext" shape (the text between the last "-"
// and the extension); empty when the name has no such part.
QString toolIdOfFileName(const QString& fileName);

// One CSV field: quoted when it holds a comma, a quote, a line break or outer spaces (a quote
// inside doubled); a text a spreadsheet would take for a formula (starting with = + - @, a tab
// or a carriage return) is kept as text by a leading apostrophe.
QString csvField(const QString& text);
// The header line and one line per entry, each ending in CRLF.
QString csvHeader();
QString csvLine(const HistoryEntry& entry);

} // namespace vantelo

Q_DECLARE_METATYPE(vantelo::HistoryEntry)
