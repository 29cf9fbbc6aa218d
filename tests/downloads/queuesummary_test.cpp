// The summary of a stretch of work, from the queue driven with the stand-in tool.
#include "downloads/downloadqueue.h"
#include "downloads/queuesummary.h"
#include "support/served_site.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace vantelo;

namespace {

struct SummaryCase
{
    const char* name;
    QStringList pages;        // stub scenarios, one row each, in order
    bool convert;             // finished downloads are handed on for converting
    bool conversionOk;        // how each conversion ends
    bool removeRunning;       // the first row is removed while it downloads
    QList<QVariantList> idle; // the summaries, (finished, failed) each
};

class QueueSummaryTest : public ::testing::TestWithParam<SummaryCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.ok());
        m_queue.setToolFolder(m_dir.tool());
        m_queue.setOutputFolder(m_dir.out());
    }

    test::ToolFolders m_dir{test::ToolFolders::Tool::StandIn};
    DownloadQueue m_queue;
};

} // namespace

TEST_P(QueueSummaryTest, CountsEachRowOnceWhenTheQueueIsIdle)
{
    const SummaryCase& c = GetParam();
    QueueSummary summary(m_queue);
    QSignalSpy idle(&summary, &QueueSummary::idle);
    m_queue.setConvertFinished(c.convert);
    // Conversions end at once, as the conversion service reports them.
    QObject::connect(&m_queue, &DownloadQueue::wantsConverting, &m_queue, [&](quint64 id, const QString&) {
        QMetaObject::invokeMethod(
            &m_queue, [&, id] { m_queue.conversionEnded(id, c.conversionOk); }, Qt::QueuedConnection);
    });
    QList<quint64> ids;
    for (int i = 0; i < c.pages.size(); ++i)
        ids << m_queue.add({"stub://" + c.pages[i] + "/row" + QString::number(i),
                            QStringLiteral("row%1-id1.mp4").arg(i), QStringLiteral("row%1").arg(i)});
    m_queue.start();
    if (c.removeRunning) {
        ASSERT_EQ(m_queue.downloadingId(), ids.first());
        m_queue.remove(ids.first());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking() && m_queue.dones() == m_queue.count(); }, 120000));
    QList<QVariantList> got;
    for (const QList<QVariant>& args : idle)
        got << args;
    EXPECT_EQ(got, c.idle);
    // A Download command with nothing waiting is no new stretch of work.
    m_queue.start();
    EXPECT_EQ(idle.size(), c.idle.size());
}

INSTANTIATE_TEST_SUITE_P(
    Work, QueueSummaryTest,
    ::testing::Values(SummaryCase{"DownloadsOnly", {"ok", "fail", "ok"}, false, true, false, {{2, 1}}},
                      SummaryCase{"ConvertedRowsCountOnce", {"ok", "ok"}, true, true, false, {{2, 0}}},
                      SummaryCase{"FailedConversion", {"ok"}, true, false, false, {{0, 1}}},
                      SummaryCase{"RemovedRowIsNotCounted", {"slow", "ok"}, false, true, true, {{1, 0}}},
                      SummaryCase{"NothingEndedNothingTold", {"slow"}, false, true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });
