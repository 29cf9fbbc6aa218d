// The kept list written off the user-interface thread.
#include "downloads/downloadqueue.h"
#include "downloads/queuekeeper.h"
#include "downloads/queuesaver.h"
#include "downloads/queuestore.h"
#include "keptlist_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace keptlisttest;

namespace {

TEST_F(KeptListTest, TheSaverWritesTheNewestListAndTheLastOneBeforeItGoes)
{
    std::vector<KeptEntry> rows;
    {
        vantelo::QueueSaver saver(m_support);
        EXPECT_TRUE(saver.flush().ok()) << "nothing handed over yet";
        for (int i = 0; i < 50; ++i) {
            rows.push_back(row("https://a.test/" + QString::number(i), "t", EntryState::Waiting));
            saver.save(rows);
        }
        ASSERT_TRUE(saver.flush().ok());
        EXPECT_EQ(QueueStore(m_support).load().valueOr({}), rows);

        rows.back().state = EntryState::Done;
        saver.save(rows);
    } // gone straight after handing over
    EXPECT_EQ(QueueStore(m_support).load().valueOr({}), rows);
    EXPECT_EQ(supportFiles(), QStringList{"Queue.plist"});
}

TEST_F(KeptListTest, AFailingSaverTellsOnceUntilAWriteSucceeds)
{
    vantelo::QueueSaver saver(m_support);
    QStringList told;
    QObject::connect(&saver, &vantelo::QueueSaver::saveFailed, [&](const QString& m) { told << m; });
    const std::vector<KeptEntry> rows = {row("https://a.test/1", "one", EntryState::Waiting)};

    ASSERT_TRUE(QDir().mkdir(listPath())); // the file cannot be written
    for (int i = 0; i < 3; ++i) {
        saver.save(rows);
        const vantelo::Status s = saver.flush();
        EXPECT_FALSE(s.ok());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(listPath())) << told[0].toStdString();

    ASSERT_TRUE(QDir(listPath()).removeRecursively());
    saver.save(rows);
    EXPECT_TRUE(saver.flush().ok());
    EXPECT_EQ(QueueStore(m_support).load().valueOr({}), rows);

    // A new failure after a success is told again.
    ASSERT_TRUE(QFile::remove(listPath()));
    ASSERT_TRUE(QDir().mkdir(listPath()));
    saver.save(rows);
    EXPECT_FALSE(saver.flush().ok());
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 2);
}

// ---- the keeper: how often the list is written ------------------------------------------------

vantelo::NewLink link(int i)
{
    return {"https://a.test/watch?v=" + QString::number(i),
            "",
            "https://a.test/watch?v=" + QString::number(i),
            {},
            {},
            true};
}

// Rows joining in a burst, as a long file of links brings them (a few at a time between turns of
// the event loop): the list is written at the first change and then once when the pause has
// passed, not once per row, and the file ends with every row.
TEST_F(KeptListTest, ABurstOfRowsIsWrittenAtItsStartAndOnceMoreNotOncePerRow)
{
    constexpr int kRows = 3000;
    vantelo::DownloadQueue queue;
    vantelo::QueueKeeper keeper(queue, m_support);
    ASSERT_TRUE(keeper.load().ok());
    keeper.setSavePause(std::chrono::hours(1)); // longer than the burst, however slow the machine
    for (int i = 0; i < kRows; ++i) {
        queue.add(link(i));
        if (i % 20 == 19)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(keeper.handedOver(), 1) << "only the first row's change is written at once";
    ASSERT_TRUE(keeper.finish().ok());
    EXPECT_EQ(keeper.handedOver(), 2);
    // The saver may still have been busy with the first list: then only the newest was written.
    EXPECT_GE(keeper.saver().writes(), 1);
    EXPECT_LE(keeper.saver().writes(), 2);
    const qint64 size = QFileInfo(listPath()).size();
    EXPECT_LT(keeper.saver().bytesWritten(), size + 4096) << "the whole list is written once";
    EXPECT_EQ(QueueStore(m_support).load().valueOr({}).size(), size_t(kRows));
}

// Without closing: a single change is written at once, and what follows it within the pause is
// written once the pause has passed, so a kill loses no more than the pause's changes.
TEST_F(KeptListTest, ChangesAfterTheFirstAreWrittenWhenThePauseHasPassed)
{
    vantelo::DownloadQueue queue;
    vantelo::QueueKeeper keeper(queue, m_support);
    ASSERT_TRUE(keeper.load().ok());
    keeper.setSavePause(std::chrono::milliseconds(200));
    const quint64 first = queue.add(link(0));
    EXPECT_EQ(keeper.handedOver(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QueueStore(m_support).load().valueOr({}).size() == 1; }, 10000));
    for (int i = 1; i < 100; ++i)
        queue.add(link(i));
    EXPECT_EQ(keeper.handedOver(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QueueStore(m_support).load().valueOr({}).size() == 100; }, 10000))
        << "the burst is on disk without closing";
    EXPECT_EQ(keeper.handedOver(), 2);

    // Later, alone: at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QueueStore(m_support).load().valueOr({}).size() == 100; }, 10000));
    QTest::qWait(400);
    const int before = keeper.handedOver();
    ASSERT_TRUE(queue.pause(first));
    EXPECT_EQ(keeper.handedOver(), before + 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto kept = QueueStore(m_support).load().valueOr({});
            return !kept.empty() && kept[0].state == EntryState::Paused;
        },
        10000));
}

} // namespace
