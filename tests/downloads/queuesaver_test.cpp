// The kept list written off the user-interface thread.
#include "downloads/queuesaver.h"
#include "downloads/queuestore.h"
#include "keptlist_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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

} // namespace
