/*
 * Turns the history store's callback answers into plain return values, so that tests can read as
 * straight code. Each test gets its own folder, opens a store on the file in it and passes that
 * store to the static helpers. A helper sends its request, then runs the event loop until the
 * callback has come or 20 seconds have passed, which counts as a failure.
 */
#pragma once
// A history in a temporary folder, with helpers that wait for the store's answers.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "history/historystore.h"

using namespace vantelo;

class HistoryTest : public ::testing::Test
{
protected:
    QString Folder() const { return m_dir.path(); }
    QString File() const { return HistoryStore::fileIn(Folder()); }

    // A store on File(), once its file is open.
    std::unique_ptr<HistoryStore> Open(const QString& path = {})
    {
        auto store = std::make_unique<HistoryStore>(path.isEmpty() ? File() : path);
        store->waitForQueued();
        QCoreApplication::processEvents();
        return store;
    }

    static QList<HistoryEntry> Page(HistoryStore& store, const HistoryQuery& query = {}, HistoryCursor after = {},
                                    int limit = 1000)
    {
        QList<HistoryEntry> out;
        // A separate flag is needed because an empty page is a valid answer too.
        bool answered = false;
        store.page(query, after, limit, &store, [&](const QList<HistoryEntry>& entries) {
            out = entries;
            answered = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
        return out;
    }

    static QStringList Titles(const QList<HistoryEntry>& entries)
    {
        QStringList titles;
        for (const HistoryEntry& e : entries)
            titles << e.title;
        return titles;
    }

    static QDateTime DoneBefore(HistoryStore& store, const QString& address, const QString& site = {},
                                const QString& id = {})
    {
        QDateTime out;
        bool answered = false;
        store.doneBefore(address, site, id, &store, [&](const QDateTime& when) {
            out = when;
            answered = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
        return out;
    }

    static qint64 Count(HistoryStore& store)
    {
        // No count is negative, so -1 means no answer yet, and the 0 of an empty history still
        // ends the wait.
        qint64 out = -1;
        store.count(&store, [&](qint64 n) { out = n; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return out >= 0; }, 20000));
        return out;
    }

    // An entry that ended `minutes` after a fixed time.
    static HistoryEntry Entry(const QString& title, const QString& address, HistoryOutcome outcome, int minutes)
    {
        HistoryEntry e;
        e.title = title;
        e.address = address;
        e.outcome = outcome;
        // Fixed and in UTC, so results depend on neither the clock nor the local time zone: 90
        // minutes gives 13:30.
        e.ended = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addSecs(60 * minutes);
        return e;
    }

    // Deleted with its contents when the test's fixture object goes, so no history carries over to
    // the next test.
    QTemporaryDir m_dir;
};

// Placed in Qt's namespace, if it was built with one, so that GoogleTest finds it by the
// argument's type and prints text rather than a list of characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
