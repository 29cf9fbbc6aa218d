/*
 * Keeps the download history in one SQLite file behind one named connection. open() must succeed
 * before the rest is of use: it checks the file, sets a damaged one aside and then runs the schema
 * steps the file lacks. After that the changes run as transactions or single statements, and the
 * questions build their entries from rows. While the history is not open, changes fail with a
 * message, but questions answer as if it were empty. The methods share the connection name,
 * through which each call fetches its handle, and the open flag.
 */
#include "history/historydatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "history/historyschema.h"

namespace vantelo {

namespace {

// The busy timeout: another connection (a second program on the same file) holds it this long at most.
constexpr int kBusyTimeoutMs = 5000;
// The set-aside files kept beside ".bad": the newest numbered ones.
constexpr int kSetAsideKept = 2;
// Entries the export reads at once.
constexpr int kExportPage = 2000;

// The columns of an entry, named with their table: the search table has a title and an address too.
const QString kColumns =
    QStringLiteral("entries.id, entries.address, entries.site, entries.tool_id, entries.title, entries.saved_file,"
                   " entries.converted_file, entries.size, entries.part_start, entries.part_end, entries.started,"
                   " entries.ended, entries.outcome, entries.reason");

// The context is spelled out because this is a free function: the texts are looked up under this
// exact string, so it has to stay in step with the translation files.
QString tr(const char* text)
{
    return QCoreApplication::translate("vantelo::HistoryDatabase", text);
}

// An invalid time is stored as NULL of integer type, not as 0, which would read back as the start
// of 1970. timeOf() turns the NULL into an invalid time again.
QVariant timeValue(const QDateTime& time)
{
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant(QMetaType(QMetaType::LongLong));
}

// A text column is never NULL: a text that is not set goes in empty.
QVariant textValue(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QDateTime timeOf(const QVariant& value)
{
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

// Reads by position, so the numbers here must follow the order of kColumns: a column put in the
// middle there shifts each one after it. An outcome other than 1 or 2 is read as Done.
HistoryEntry entryOf(const QSqlQuery& q)
{
    HistoryEntry e;
    e.id = q.value(0).toLongLong();
    e.address = q.value(1).toString();
    e.site = q.value(2).toString();
    e.toolId = q.value(3).toString();
    e.title = q.value(4).toString();
    e.savedFile = q.value(5).toString();
    e.convertedFile = q.value(6).toString();
    e.size = q.value(7).toLongLong();
    e.partStart = q.value(8).toInt();
    e.partEnd = q.value(9).toInt();
    e.started = timeOf(q.value(10));
    e.ended = timeOf(q.value(11));
    const int outcome = q.value(12).toInt();
    e.outcome = outcome == 1 ? HistoryOutcome::Failed : outcome == 2 ? HistoryOutcome::Removed : HistoryOutcome::Done;
    e.reason = q.value(13).toString();
    return e;
}

// std::rename replaces an existing target on POSIX systems, where QFile::rename would refuse, and
// it leaves the cause of a failure in errno for startAfresh() to report.
bool moveFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The file and its write-ahead log and index beside it.
QStringList withSideFiles(const QString& path)
{
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

} // namespace

bool isDamageError(const QSqlError& error)
{
    // SQLITE_CORRUPT (11) and SQLITE_NOTADB (26), also as extended codes.
    bool ok = false;
    // SQLite keeps the primary code in the low byte of an extended one: 267 is 256 + 11, so
    // masking with 0xff gives 11 and it counts as damage. An error without a numeric code does
    // not.
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == 11 || (code & 0xff) == 26);
}

HistoryDatabase::HistoryDatabase(QString path, QString connection)
    : m_path(std::move(path)), m_connection(std::move(connection))
{}

// Takes the named connection out of Qt's process-wide list, where it would otherwise outlive this
// object.
HistoryDatabase::~HistoryDatabase()
{
    close();
}

// The version is simply the number of steps, so adding a step raises it by one.
int HistoryDatabase::schemaVersion()
{
    return static_cast<int>(historyMigrations().size());
}

// The false keeps Qt from opening the connection as a side effect of asking for it. The handle
// returned refers to the shared connection and must not be kept across close().
QSqlDatabase HistoryDatabase::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

void HistoryDatabase::close()
{
    // Asks whether the connection is registered, not whether m_open is set: a failed openFile()
    // leaves a registered connection that has to go as well.
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives only in this block. Qt requires that no handle or query still uses a
        // connection when removeDatabase() is called.
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_open = false;
}

// Puts the path, what could not be done and the driver's text into one message. The three go in
// with a single arg() call, so a "%1" inside a path is not taken for a placeholder.
Status HistoryDatabase::failure(const QString& what, const QSqlError& error) const
{
    return fail(tr("The history %1 %2: %3").arg(m_path, what, error.text()));
}

Status HistoryDatabase::openFile()
{
    // Starting from a closed state lets open() and startAfresh() both call this, and keeps
    // addDatabase() from replacing a connection of the same name that is still in use.
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // Options take effect only when the connection opens, so they are set before open().
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open())
        return failure(tr("cannot be opened"), db.lastError());
    m_open = true;
    return success();
}

Status HistoryDatabase::open()
{
    // Cleared here and not in startAfresh(), so that the message always speaks of the latest open.
    m_setAside.clear();
    if (const Status opened = openFile(); !opened)
        return opened;
    // A file that is no database fails at its first question; a damaged one fails its check.
    QString damage;
    {
        // The query ends with this block, before startAfresh() closes the connection it runs on.
        QSqlQuery check(database());
        if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
            // Only damage leads to setting the file aside. Another failure, such as a lock held
            // past the busy timeout, is returned and the file stays where it is.
            if (!isDamageError(check.lastError()))
                return failure(tr("cannot be read"), check.lastError());
            damage = check.lastError().text();
        } else if (check.next() && check.value(0).toString() != QStringLiteral("ok")) {
            // A sound file answers with the single row "ok"; otherwise the first row describes a
            // problem, and that text is enough for the message.
            damage = check.value(0).toString();
        }
    }
    if (!damage.isEmpty()) {
        if (const Status fresh = startAfresh(damage); !fresh)
            return fresh;
    }
    {
        // Done after the damage check, so a file just started afresh gets the same settings.
        QSqlQuery pragma(database());
        // WAL: a reader never waits for the writer, and a killed writer leaves every commit.
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return failure(tr("cannot be written"), pragma.lastError());
        // With WAL, NORMAL syncs the log at checkpoints and not at each commit: a power cut may
        // cost the latest commits but leaves the file consistent.
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    Status migrated = migrate();
    if (!migrated && m_setAside.isEmpty() && isDamageError(database().lastError())) {
        if (const Status fresh = startAfresh(migrated.error()); !fresh)
            return fresh;
        migrated = migrate();
    }
    return migrated;
}

Status HistoryDatabase::startAfresh(const QString& why)
{
    // The connection has to let go of the file before it is renamed and before its side files are
    // deleted.
    close();
    const QString bad = m_path + QStringLiteral(".bad");
    if (QFileInfo::exists(bad)) {
        // The earlier one goes to the next number; only the newest few stay.
        int last = 0;
        const QString prefix = QFileInfo(bad).fileName() + u'.';
        const QDir folder = QFileInfo(m_path).dir();
        QList<int> numbers;
        for (const QString& name : folder.entryList({prefix + u'*'}, QDir::Files)) {
            bool ok = false;
            // Only names ending in a positive number count. A file such as ".bad.old" is neither
            // numbered nor deleted.
            const int n = name.mid(prefix.size()).toInt(&ok);
            if (ok && n > 0)
                numbers << n;
        }
        // Sorted as numbers, since by name 10 would come before 9 and the wrong file would be
        // taken for the oldest.
        std::sort(numbers.begin(), numbers.end());
        if (!numbers.isEmpty())
            last = numbers.last();
        // With ".bad.1" and ".bad.2" present, last is 2 and the earlier ".bad" becomes ".bad.3".
        // The list is then 1, 2, 3, and the loop below removes ".bad.1" to get back to two.
        const QString next = bad + u'.' + QString::number(last + 1);
        moveFile(bad, next);
        numbers << last + 1;
        while (numbers.size() > kSetAsideKept) {
            QFile::remove(bad + u'.' + QString::number(numbers.takeFirst()));
        }
    }
    // Nothing is started when the rename fails: the damaged file stays in place, and its log and
    // index are not yet touched.
    if (!moveFile(m_path, bad))
        return fail(tr("The history %1 is damaged (%2) and cannot be set aside: %3")
                        .arg(m_path, why, QString::fromLocal8Bit(std::strerror(errno))));
    // Its log and index belong to it, not to the new file.
    const QStringList sides = withSideFiles(m_path);
    // Starts at 1 because entry 0 is the database file itself, which has already been moved.
    for (qsizetype i = 1; i < sides.size(); ++i)
        QFile::remove(sides[i]);
    m_setAside =
        tr("The history %1 was damaged (%2). It was kept as \"%3\"; a new history was started.").arg(m_path, why, bad);
    return openFile();
}

Status HistoryDatabase::migrate()
{
    QSqlDatabase db = database();
    int version = 0;
    {
        // The query is gone before the steps run, so that no statement is still reading while the
        // schema changes.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            return failure(tr("cannot be read"), q.lastError());
        version = q.value(0).toInt();
    }
    const auto& steps = historyMigrations();
    // A file with more steps than are known here is refused untouched, since its tables may have a
    // shape this code does not know.
    if (version > static_cast<int>(steps.size()))
        return fail(tr("The history %1 was written by a newer version of the program.").arg(m_path));
    // The version is also the index of the first step still to run: a file at version 2 with 3
    // steps known runs steps[2] and is then at 3. Steps already released must therefore keep their
    // place and content, and new ones go at the end.
    for (int step = version; step < static_cast<int>(steps.size()); ++step) {
        if (!db.transaction())
            return failure(tr("cannot be written"), db.lastError());
        QSqlQuery q(db);
        bool ok = true;
        for (const QString& statement : steps[static_cast<size_t>(step)])
            if (!q.exec(statement)) {
                ok = false;
                break;
            }
        // The version is a pragma: it cannot be bound, and it is a number of ours.
        if (ok)
            ok = q.exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
        if (!ok || !db.commit()) {
            // user_version is part of the transaction, so the rollback undoes the step and its
            // number together, and the next open tries that step again. The error is taken first
            // because the rollback may set one of its own. When only the commit failed, the query
            // has no error and the connection's is used.
            const QSqlError error = q.lastError().isValid() ? q.lastError() : db.lastError();
            db.rollback();
            return failure(tr("cannot be brought up to date"), error);
        }
    }
    return success();
}

// Opens no transaction itself: add() wraps one call in a transaction, takeInOnce() many.
Status HistoryDatabase::insert(const HistoryEntry& entry)
{
    HistoryEntry e = entry;
    // A size already known is kept, even when the file on disk has changed since. If the file is
    // gone, the size stays -1.
    if (e.size < 0 && !e.savedFile.isEmpty()) {
        const QFileInfo saved(e.savedFile);
        if (saved.isFile())
            e.size = saved.size();
    }
    // An entry whose end is not known (a finished row of the kept list) ended when its file was written.
    if (!e.ended.isValid() && !e.savedFile.isEmpty() && QFileInfo(e.savedFile).isFile())
        e.ended = QFileInfo(e.savedFile).lastModified().toUTC();
    // The last resort, so an end time is always stored. doneBefore() relies on it to find the
    // newest entry.
    if (!e.ended.isValid())
        e.ended = QDateTime::currentDateTimeUtc();
    QSqlDatabase db = database();
    QSqlQuery q(db);
    // The question marks are filled by position: the values below must keep the order of this
    // column list. The id is left out, and the database assigns it.
    q.prepare(QStringLiteral("INSERT INTO entries (address, site, tool_id, title, saved_file, converted_file,"
                             " size, part_start, part_end, started, ended, outcome, reason)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& v :
         {textValue(e.address), textValue(e.site), textValue(e.toolId), textValue(e.title), textValue(e.savedFile),
          textValue(e.convertedFile), QVariant(e.size), QVariant(e.partStart), QVariant(e.partEnd),
          timeValue(e.started), timeValue(e.ended), QVariant(static_cast<int>(e.outcome)), textValue(e.reason)})
        q.addBindValue(v);
    return q.exec() ? success() : failure(tr("cannot be written"), q.lastError());
}

Status HistoryDatabase::add(HistoryEntry entry)
{
    if (!m_open)
        return fail(tr("The history %1 is not open.").arg(m_path));
    QSqlDatabase db = database();
    if (!db.transaction())
        return failure(tr("cannot be written"), db.lastError());
    // The message is made before the rollback below, which could change the connection's last
    // error.
    Status added = insert(entry);
    if (added && !db.commit())
        added = failure(tr("cannot be written"), db.lastError());
    if (!added)
        db.rollback();
    return added;
}

Status HistoryDatabase::setConverted(const QString& address, const QString& savedFile, const QString& convertedFile)
{
    if (!m_open)
        return fail(tr("The history %1 is not open.").arg(m_path));
    // One statement is its own transaction, so none is opened. When no entry matches, no row
    // changes and the call still succeeds.
    QSqlQuery q(database());
    q.prepare(QStringLiteral("UPDATE entries SET converted_file = ? WHERE id = (SELECT id FROM entries"
                             " WHERE address = ? AND saved_file = ? AND outcome = 0 ORDER BY id DESC LIMIT 1)"));
    q.addBindValue(textValue(convertedFile));
    q.addBindValue(textValue(address));
    q.addBindValue(textValue(savedFile));
    return q.exec() ? success() : failure(tr("cannot be written"), q.lastError());
}

Result<QList<HistoryEntry>> HistoryDatabase::page(const HistoryQuery& query, HistoryCursor after, int limit)
{
    if (!m_open)
        return QList<HistoryEntry>{};
    // Newest first is the order the entries were added in: the search table gives its matches in
    // that order too, so a page costs its own rows, never a sort of every match.
    QStringList where;
    // Values must be added in the order their question marks appear in the statement: search
    // words, cursor, outcome, then limit. A new condition has to add its text and its value at the
    // same place.
    QVariantList values;
    QString sql = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM entries");
    QString id = QStringLiteral("id");
    // The user's words go in as a bound value: they are never part of the statement.
    if (const QString match = ftsQuery(query.words); !match.isEmpty()) {
        sql = QStringLiteral("SELECT ") + kColumns +
              QStringLiteral(" FROM entries_fts JOIN entries ON entries.id = entries_fts.rowid");
        id = QStringLiteral("entries_fts.rowid");
        where << QStringLiteral("entries_fts MATCH ?");
        values << match;
    }
    if (after.isSet()) {
        where << id + QStringLiteral(" < ?");
        // The cursor is an id and not an offset: after id 57 the page starts with the next lower
        // match, even if entries were added or removed in the meantime.
        values << after.id;
    }
    if (query.filter != HistoryFilter::All) {
        where << QStringLiteral("entries.outcome = ?");
        // The numbers are the stored values of HistoryOutcome. Removed entries show only under
        // All, as no filter asks for 2.
        values << (query.filter == HistoryFilter::Done ? 0 : 1);
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + id + QStringLiteral(" DESC LIMIT ?");
    values << limit;
    QSqlQuery q(database());
    // Rows are read once from front to back, so Qt need not keep the ones already passed.
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    // failure() gives a Status; its text is wrapped again to fit the Result returned here.
    if (!q.exec())
        return fail(failure(tr("cannot be read"), q.lastError()).error());
    QList<HistoryEntry> entries;
    while (q.next())
        entries << entryOf(q);
    return entries;
}

Result<QDateTime> HistoryDatabase::doneBefore(const QString& address, const QString& site, const QString& toolId)
{
    if (!m_open)
        return QDateTime();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // Both questions feed this one value and the later time wins: an end of 1000 by address and
    // 2000 by site and id gives 2000. If it is still -1, nothing was found.
    qint64 newest = -1;
    auto ask = [&](const QString& sql, const QVariantList& values) {
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return false;
        // max() over no rows still gives one row, holding NULL. Without the test it would read as
        // 0, a download that ended in 1970.
        if (q.next() && !q.value(0).isNull())
            newest = std::max(newest, q.value(0).toLongLong());
        // Frees the statement so that the same query object can be prepared for the second
        // question.
        q.finish();
        return true;
    };
    // An empty address is not asked for, since it would match every entry stored without one. The
    // same goes for site and id, which identify a video only together.
    if (!address.isEmpty() &&
        !ask(QStringLiteral("SELECT max(ended) FROM entries WHERE address = ? AND outcome = 0"), {address}))
        return fail(failure(tr("cannot be read"), q.lastError()).error());
    if (!site.isEmpty() && !toolId.isEmpty() &&
        !ask(QStringLiteral("SELECT max(ended) FROM entries WHERE site = ? AND tool_id = ? AND outcome = 0"),
             {site, toolId}))
        return fail(failure(tr("cannot be read"), q.lastError()).error());
    return newest < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(newest);
}

Result<qint64> HistoryDatabase::count()
{
    if (!m_open)
        return qint64(0);
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM entries")) || !q.next())
        return fail(failure(tr("cannot be read"), q.lastError()).error());
    return q.value(0).toLongLong();
}

// Either every listed entry goes or none does: the first error rolls back the deletions before it.
// An id that is not there deletes nothing and is no error.
Status HistoryDatabase::remove(const QList<qint64>& ids)
{
    if (!m_open)
        return fail(tr("The history %1 is not open.").arg(m_path));
    QSqlDatabase db = database();
    if (!db.transaction())
        return failure(tr("cannot be written"), db.lastError());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM entries WHERE id = ?"));
    for (qint64 id : ids) {
        // The statement is prepared once; each exec() starts the binding over, so this fills the
        // first place every time.
        q.addBindValue(id);
        if (!q.exec()) {
            const QSqlError error = q.lastError();
            db.rollback();
            return failure(tr("cannot be written"), error);
        }
    }
    return db.commit() ? success() : failure(tr("cannot be written"), db.lastError());
}

Status HistoryDatabase::clear()
{
    if (!m_open)
        return fail(tr("The history %1 is not open.").arg(m_path));
    QSqlDatabase db = database();
    if (!db.transaction())
        return failure(tr("cannot be written"), db.lastError());
    QSqlQuery q(db);
    // Only the entries go. The marks in meta stay, so takeInOnce() does not bring old entries back
    // after a clear.
    if (!q.exec(QStringLiteral("DELETE FROM entries"))) {
        const QSqlError error = q.lastError();
        db.rollback();
        return failure(tr("cannot be written"), error);
    }
    return db.commit() ? success() : failure(tr("cannot be written"), db.lastError());
}

Result<int> HistoryDatabase::takeInOnce(const QList<HistoryEntry>& entries, const QString& mark)
{
    if (!m_open)
        return fail(tr("The history %1 is not open.").arg(m_path));
    QSqlDatabase db = database();
    if (!db.transaction())
        return fail(failure(tr("cannot be written"), db.lastError()).error());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM meta WHERE name = ?"));
    q.addBindValue(mark);
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        db.rollback();
        return fail(failure(tr("cannot be read"), error).error());
    }
    // The mark is there, so these entries were taken in before. Nothing has been written yet, and
    // the rollback only ends the transaction.
    if (q.next()) {
        q.finish();
        db.rollback();
        return 0;
    }
    q.finish();
    for (const HistoryEntry& e : entries)
        if (const Status added = insert(e); !added) {
            db.rollback();
            return fail(added.error());
        }
    // The mark is written last but commits with the entries. A process killed before the commit
    // leaves neither, and the next call starts over.
    q.prepare(QStringLiteral("INSERT INTO meta (name, value) VALUES (?, ?)"));
    q.addBindValue(mark);
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!q.exec() || !db.commit()) {
        const QSqlError error = q.lastError().isValid() ? q.lastError() : db.lastError();
        db.rollback();
        return fail(failure(tr("cannot be written"), error).error());
    }
    return static_cast<int>(entries.size());
}

Status HistoryDatabase::exportCsv(const QString& path, const HistoryQuery& query)
{
    // QSaveFile writes to a temporary file, so a file already at the path stays as it was until
    // commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(tr("The history cannot be exported to %1: %2").arg(path, file.errorString()));
    bool ok = file.write(csvHeader().toUtf8()) >= 0;
    HistoryCursor after;
    while (ok) {
        // A history that is not open gives an empty page and no error, so the export then holds
        // the header alone.
        const Result<QList<HistoryEntry>> entries = page(query, after, kExportPage);
        if (!entries) {
            file.cancelWriting();
            return fail(entries.error());
        }
        QByteArray bytes;
        for (const HistoryEntry& e : *entries)
            bytes += csvLine(e).toUtf8();
        // A short write counts as a failure too; it ends the loop and is reported below.
        ok = file.write(bytes) == bytes.size();
        if (entries->size() < kExportPage)
            break;
        after = {entries->last().id};
    }
    // A full disk may show only when the buffer goes out: it is flushed before the file takes its place.
    if (!ok || !file.flush() || !file.commit()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(tr("The history cannot be exported to %1: %2").arg(path, why));
    }
    return success();
}

} // namespace vantelo
