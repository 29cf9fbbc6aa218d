/*
 * Runs the history database on a thread of its own and brings its answers back to the store's
 * thread. Each public call copies its arguments into a job, post() queues the job on m_worker, and
 * the job sends its outcome back with a second queued call on the store. Jobs run one at a time in
 * the order they were queued, the opening first, so a question sees the writes asked for before
 * it. m_database belongs to the worker thread and m_failing to the store's thread, which is why
 * neither needs a lock.
 */
#include "history/historystore.h"

#include <QAtomicInteger>
#include <QThread>

#include "history/historydatabase.h"

namespace vantelo {

namespace {

// Each store's connection has a name of its own.
QString nextConnectionName()
{
    // Atomic, so stores made on different threads never share a number. It is raised before use:
    // the first name is vantelo-history-1.
    static QAtomicInteger<quint64> number;
    return QStringLiteral("vantelo-history-%1").arg(++number);
}

} // namespace

QString HistoryStore::fileIn(const QString& folder)
{
    // Joined as plain text, so the folder comes without a closing slash.
    return folder + QStringLiteral("/History.sqlite");
}

// Neither the thread nor the worker gets a parent: Qt does not move an object that has one to
// another thread, and the destructor deletes both itself.
HistoryStore::HistoryStore(const QString& path, QObject* parent)
    : QObject(parent), m_path(path), m_thread(new QThread), m_worker(new QObject)
{
    qRegisterMetaType<HistoryEntry>();
    m_thread->setObjectName(QStringLiteral("History"));
    m_worker->moveToThread(m_thread);
    m_thread->start(QThread::LowPriority);
    const QString connection = nextConnectionName();
    // The database is made on the worker thread, which owns its connection.
    QMetaObject::invokeMethod(m_worker, [this, path, connection] {
        // The first job in the queue, so whatever is posted later finds m_database made, though
        // perhaps not open.
        m_database = std::make_unique<HistoryDatabase>(path, connection);
        const Status opened = m_database->open();
        const QString aside = m_database->setAside();
        // Back on the store's thread the signals keep an order: setAside, then problem, then
        // opened. A listener of opened(false) has thus already been given the reason.
        QMetaObject::invokeMethod(this, [this, opened, aside] {
            if (!aside.isEmpty())
                emit setAside(aside);
            if (!opened)
                wrote(opened);
            // The class name is needed here, because the captured Status of the same name hides
            // the signal.
            emit HistoryStore::opened(opened.ok());
        });
    });
}

// Must not run on the worker thread, which would then wait for itself. Jobs still queued run
// first, but the answers they post to this store are dropped with it, so their callbacks never
// run.
HistoryStore::~HistoryStore()
{
    // What is queued is written, then the connection goes on the thread that made it.
    // The thread's loop may end before it has run what is posted to it: it is waited for.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_database.reset();
            delete m_worker;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

// From the caller's thread this only queues. The work must take what it needs by value, since it
// runs after the caller has returned.
void HistoryStore::post(std::function<void(HistoryDatabase&)> work)
{
    QMetaObject::invokeMethod(m_worker, [this, work = std::move(work)] {
        if (m_database)
            work(*m_database);
    });
}

// Told by the change from working to failing: with the outcomes fail, fail, success, fail, problem
// is emitted for the first and the last only.
void HistoryStore::wrote(const Status& status)
{
    if (status) {
        m_failing = false;
        return;
    }
    if (!m_failing) {
        m_failing = true;
        emit problem(status.error());
    }
}

void HistoryStore::add(const HistoryEntry& entry)
{
    post([this, entry](HistoryDatabase& db) {
        const Status added = db.isOpen() ? db.add(entry) : Status(fail(QString()));
        // A file that never opened has been told once already.
        if (!db.isOpen())
            return;
        // m_failing and the signals belong to the store's thread, so the outcome is handled there
        // and not in the job.
        QMetaObject::invokeMethod(this, [this, added] {
            wrote(added);
            if (added)
                emit changed();
        });
    });
}

void HistoryStore::setConverted(const QString& address, const QString& savedFile, const QString& convertedFile)
{
    post([this, address, savedFile, convertedFile](HistoryDatabase& db) {
        if (!db.isOpen())
            return;
        const Status set = db.setConverted(address, savedFile, convertedFile);
        QMetaObject::invokeMethod(this, [this, set] {
            wrote(set);
            emit changed();
        });
    });
}

void HistoryStore::remove(const QList<qint64>& ids)
{
    post([this, ids](HistoryDatabase& db) {
        const Status removed = db.remove(ids);
        QMetaObject::invokeMethod(this, [this, removed] {
            wrote(removed);
            emit changed();
        });
    });
}

void HistoryStore::clear()
{
    post([this](HistoryDatabase& db) {
        const Status cleared = db.clear();
        QMetaObject::invokeMethod(this, [this, cleared] {
            wrote(cleared);
            emit changed();
        });
    });
}

void HistoryStore::takeInOnce(const QList<HistoryEntry>& entries, const QString& mark)
{
    post([this, entries, mark](HistoryDatabase& db) {
        if (!db.isOpen())
            return;
        const Result<int> taken = db.takeInOnce(entries, mark);
        // A failure counts as 0 entries, so changed, which makes an open window read its list
        // again, goes out only when something went in.
        QMetaObject::invokeMethod(this, [this, ok = taken.ok(), error = taken.error(), n = taken.valueOr(0)] {
            wrote(ok ? success() : Status(fail(error)));
            if (n > 0)
                emit changed();
        });
    });
}

void HistoryStore::page(const HistoryQuery& query, HistoryCursor after, int limit, QObject* context,
                        std::function<void(const QList<HistoryEntry>&)> done)
{
    // Made on the caller's thread and tested just before the callback. The context must live on
    // the store's thread, or it could go between test and call. With a null context the callback
    // never runs.
    QPointer<QObject> guard(context);
    post([this, query, after, limit, guard, done = std::move(done)](HistoryDatabase& db) {
        const Result<QList<HistoryEntry>> entries = db.page(query, after, limit);
        // A failed read arrives as an empty list, which the callback cannot tell from a query
        // without matches.
        QMetaObject::invokeMethod(this, [guard, done, list = entries.valueOr({})] {
            if (guard)
                done(list);
        });
    });
}

void HistoryStore::doneBefore(const QString& address, const QString& site, const QString& toolId, QObject* context,
                              std::function<void(const QDateTime&)> done)
{
    QPointer<QObject> guard(context);
    post([this, address, site, toolId, guard, done = std::move(done)](HistoryDatabase& db) {
        // A failed lookup gives the same invalid date as valueOr's fallback, so the callback
        // should test isValid().
        const QDateTime when = db.doneBefore(address, site, toolId).valueOr(QDateTime());
        QMetaObject::invokeMethod(this, [guard, done, when] {
            if (guard)
                done(when);
        });
    });
}

void HistoryStore::count(QObject* context, std::function<void(qint64)> done)
{
    QPointer<QObject> guard(context);
    post([this, guard, done = std::move(done)](HistoryDatabase& db) {
        // A failed count is answered with 0, as an empty history would be.
        const qint64 n = db.count().valueOr(0);
        QMetaObject::invokeMethod(this, [guard, done, n] {
            if (guard)
                done(n);
        });
    });
}

void HistoryStore::exportCsv(const QString& path, const HistoryQuery& query, QObject* context,
                             std::function<void(const Status&)> done)
{
    QPointer<QObject> guard(context);
    post([this, path, query, guard, done = std::move(done)](HistoryDatabase& db) {
        const Status written = db.exportCsv(path, query);
        // The status goes to the callback whole and not through wrote(): a CSV file that cannot be
        // written says nothing about the history file, so it neither starts nor ends a failing
        // spell.
        QMetaObject::invokeMethod(this, [guard, done, written] {
            if (guard)
                done(written);
        });
    });
}

void HistoryStore::waitForQueued()
{
    // An empty job goes in behind all the others, and the caller blocks until it has run. Called
    // on the worker thread it would never return.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace vantelo
