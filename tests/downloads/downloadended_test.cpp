// The queue's word when an entry's download ended (done, failed, removed before finishing, and a
// later conversion), with what the entry holds; and an entry held back as downloaded before.
#include "downloads/downloadqueue.h"
#include "support/served_site.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <vector>

using namespace vantelo;

namespace {

// One ended signal as received. The entry is a copy, so it can still be examined after the queue
// has dropped the row.
struct Ending
{
    QueueEntry entry;
    EntryEnd how;
};

class DownloadEndedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_queue.setToolFolder(m_dir.tool());
        m_queue.setOutputFolder(m_dir.out());
        QObject::connect(&m_queue, &DownloadQueue::ended, [this](const QueueEntry& e, EntryEnd how) {
            m_ended.push_back({e, how});
        });
    }
    quint64 Add(const QString& scenario, const QString& name)
    {
        return m_queue.add({"stub://" + scenario + "/" + name, name + "-id1.mp4", name});
    }
    bool WaitIdle()
    {
        // qWaitFor runs the event loop while it waits, which the queue's processes and timers need
        // to get on. It gives false after 60 seconds.
        return QTest::qWaitFor([this] { return !m_queue.isWorking(); }, 60000);
    }
    // Looks through the whole list instead of stopping at the first match, so that a second ending
    // for the same entry fails the test. A null result means that none was told.
    const Ending* EndOf(quint64 id) const
    {
        const Ending* found = nullptr;
        for (const Ending& e : m_ended)
            if (e.entry.id == id) {
                EXPECT_EQ(found, nullptr) << "told twice";
                found = &e;
            }
        return found;
    }

    test::ToolFolders m_dir{test::ToolFolders::Tool::StandIn};
    DownloadQueue m_queue;
    std::vector<Ending> m_ended;
};

} // namespace

TEST_F(DownloadEndedTest, ADoneAndAFailedDownloadAreToldOnceWithTheirFilesAndReason)
{
    const quint64 done = Add("ok", "Done"), failed = Add("fail", "Failed");
    // One second early, to allow for a start time cut to whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    m_queue.start();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_ended.size(), 2u);
    const Ending* d = EndOf(done);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->how, EntryEnd::Done);
    EXPECT_EQ(d->entry.state, EntryState::Done);
    EXPECT_EQ(d->entry.targetPath, m_dir.out() + "/Done-id1.mp4");
    EXPECT_EQ(d->entry.address, "stub://ok/Done");
    EXPECT_GE(d->entry.started, before);
    const Ending* f = EndOf(failed);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->how, EntryEnd::Failed);
    EXPECT_FALSE(f->entry.reason.isEmpty());
    EXPECT_TRUE(f->entry.started.isValid());
}

TEST_F(DownloadEndedTest, ADownloadThatIsConvertedEndsWithItsConversion)
{
    m_queue.setConvertFinished(true);
    const quint64 one = Add("ok", "One"), two = Add("ok", "Two");
    QObject::connect(&m_queue, &DownloadQueue::wantsConverting, &m_queue, [this](quint64 id, const QString& path) {
        // When the conversion is asked for, the download is over but its ending must not have been
        // told yet.
        EXPECT_TRUE(m_ended.empty() || m_ended.back().entry.id != id) << "told before its conversion ended";
        // Answers from the event loop, after the signal has returned, as a real converter would,
        // and not from within the queue's own call. The first entry gets a converted file and
        // succeeds; the second fails without one.
        QTimer::singleShot(0, &m_queue, [this, id, path] {
            if (id == m_queue.at(0).id)
                m_queue.conversionWritten(id, path + ".mp3");
            m_queue.conversionEnded(id, id == m_queue.at(0).id);
        });
    });
    m_queue.start();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_ended.size(), 2u);
    EXPECT_EQ(EndOf(one)->how, EntryEnd::Done);
    EXPECT_EQ(EndOf(one)->entry.convertedPath, m_dir.out() + "/One-id1.mp4.mp3");
    EXPECT_EQ(EndOf(two)->how, EntryEnd::Failed);
    EXPECT_EQ(EndOf(two)->entry.reason, "The conversion failed");
    // Converting a finished file again adds its converted file; a failed one tells nothing.
    m_ended.clear();
    // The handler would otherwise answer for convert() as well. Naming m_queue as receiver works
    // because it was given as the context object when connecting.
    QObject::disconnect(&m_queue, &DownloadQueue::wantsConverting, &m_queue, nullptr);
    ASSERT_TRUE(m_queue.convert(one));
    m_queue.conversionWritten(one, m_dir.out() + "/One-id1.ogg");
    m_queue.conversionEnded(one, true);
    ASSERT_EQ(m_ended.size(), 1u);
    EXPECT_EQ(m_ended[0].how, EntryEnd::Converted);
    EXPECT_EQ(m_ended[0].entry.convertedPath, m_dir.out() + "/One-id1.ogg");
    ASSERT_TRUE(m_queue.convert(one));
    m_queue.conversionEnded(one, false);
    // Still the one ending from the successful conversion.
    EXPECT_EQ(m_ended.size(), 1u);
}

TEST_F(DownloadEndedTest, OnlyAnEntryRemovedAfterItsDownloadBeganAndBeforeItEndedIsToldRemoved)
{
    const quint64 slow = Add("slow", "Slow"), paused = Add("slow", "Paused"), waiting = Add("ok", "Waiting");
    // Two slots for three entries: Slow and Paused start, and Waiting stays in line.
    m_queue.setSimultaneousDownloads(2);
    m_queue.start();
    // The .part files prove that both downloads really began; removing an entry before that would
    // test another case.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFileInfo::exists(m_dir.out() + "/Slow-id1.mp4.part") &&
                   QFileInfo::exists(m_dir.out() + "/Paused-id1.mp4.part");
        },
        30000));
    ASSERT_TRUE(m_queue.pause(paused));
    // Pausing the other entry frees a slot. Waiting is paused too so that it cannot take it and
    // begin, which would make its removal worth telling.
    ASSERT_TRUE(m_queue.pause(waiting));
    ASSERT_TRUE(m_queue.remove(slow));
    ASSERT_TRUE(m_queue.remove(paused));
    ASSERT_TRUE(m_queue.remove(waiting));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_ended.size(), 2u);
    EXPECT_EQ(EndOf(slow)->how, EntryEnd::Removed);
    // The copy shows the entry as it was when removed, still downloading.
    EXPECT_EQ(EndOf(slow)->entry.state, EntryState::Downloading);
    EXPECT_EQ(EndOf(paused)->how, EntryEnd::Removed);
    EXPECT_EQ(EndOf(waiting), nullptr);
}

TEST_F(DownloadEndedTest, AnEntryHeldAsDownloadedBeforeWaitsUntilItIsDownloadedAnyway)
{
    const quint64 held = Add("ok", "Held"), noted = Add("ok", "Noted");
    const QDateTime when = QDateTime::currentDateTimeUtc().addDays(-3);
    // The last argument asks for the hold; without it the date is merely noted on the entry.
    ASSERT_TRUE(m_queue.noteDoneBefore(held, when, true));
    // Only a note, without the hold: the download goes on as ever.
    ASSERT_TRUE(m_queue.noteDoneBefore(noted, when, false));
    m_queue.start();
    // The queue comes to rest although the held entry is still waiting, so a held entry does not
    // count as work.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_queue.find(held)->state, EntryState::Waiting);
    EXPECT_EQ(m_queue.find(held)->doneBefore, when);
    EXPECT_EQ(m_queue.find(noted)->state, EntryState::Done);
    ASSERT_TRUE(m_queue.downloadAnyway(held));
    // The first call lifted the hold, so there is nothing left to release and the second is
    // refused.
    EXPECT_FALSE(m_queue.downloadAnyway(held));
    m_queue.start();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_queue.find(held)->state, EntryState::Done);
}
