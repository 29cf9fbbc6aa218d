#pragma once
// The history's SQLite file on the thread that uses it: one named connection, opened and brought
// up to date there, with every question and change as one call. Not thread-safe: a
// HistoryDatabase is made, used and destroyed on one thread (HistoryStore's worker).
//
// The file runs in WAL mode with a busy timeout, so that a kill at any moment leaves every
// committed entry and a whole file. Its schema version is SQLite's user_version; each numbered
// step (historyschema.cpp) runs in a transaction of its own. Titles and addresses are searched
// through an FTS5 table that triggers keep in step with the entries.

#include <QDateTime>
#include <QList>
#include <QString>

#include "history/historyentry.h"
#include "platform/result.h"

class QSqlDatabase;
class QSqlError;

namespace vantelo {

class HistoryDatabase
{
public:
    // `connection` names the connection (unique in the process).
    HistoryDatabase(QString path, QString connection);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // The schema version a file is brought up to.
    static int schemaVersion();

    // Opens the file (creating it and its folder's entry) and brings its schema up to date. A
    // file that is no database or is damaged is set aside ("History.sqlite.bad", an earlier one
    // going to ".bad.1", ".bad.2" ...) and a new one started; setAside() then says so. Fails,
    // saying why, when no file can be opened or written (a read-only folder, a full disk).
    Status open();
    bool isOpen() const { return m_open; }
    const QString& path() const { return m_path; }
    // What was set aside by the last open (for the user); empty when nothing was.
    QString setAside() const { return m_setAside; }

    // Adds an entry in a transaction of its own. A size not known is taken from the saved file.
    Status add(HistoryEntry entry);
    // The file of the newest "Done" entry of that address and saved file was converted since.
    Status setConverted(const QString& address, const QString& savedFile, const QString& convertedFile);
    // Up to `limit` entries after `after`, newest first, that match the query.
    Result<QList<HistoryEntry>> page(const HistoryQuery& query, HistoryCursor after, int limit);
    // When the newest "Done" entry of that address (or of that site and id, both given) ended;
    // invalid for none.
    Result<QDateTime> doneBefore(const QString& address, const QString& site, const QString& toolId);
    Result<qint64> count();
    Status remove(const QList<qint64>& ids);
    Status clear();
    // Adds the entries once: when the mark is not in the file, the entries and the mark go in
    // one transaction; gives the number added (0 when the mark was there).
    Result<int> takeInOnce(const QList<HistoryEntry>& entries, const QString& mark);
    // Writes the entries matching the query, newest first, as CSV in UTF-8 to `path`,
    // replacing it only once the whole file is written.
    Status exportCsv(const QString& path, const HistoryQuery& query);

private:
    QSqlDatabase database() const;
    Status openFile();
    Status migrate();
    void close();
    // Sets the damaged file aside and starts a new one.
    Status startAfresh(const QString& why);
    Status insert(const HistoryEntry& entry);
    Status failure(const QString& what, const QSqlError& error) const;

    QString m_path;
    QString m_connection;
    QString m_setAside;
    bool m_open = false;
};

// The error codes of SQLite that mean a damaged file or one that is no database.
bool isDamageError(const QSqlError& error);

} // namespace vantelo
