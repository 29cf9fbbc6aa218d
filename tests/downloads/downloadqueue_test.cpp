// The download queue driven with the stand-in tool: the state changes are recorded from the
// queue's own signals.
#include "downloads/downloadqueue.h"
#include "support/local_server.h"
#include "support/served_site.h"
#include "tool/filenames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <map>
#include <memory>

using namespace vantelo;

namespace {

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

class DownloadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.ok());
        m_queue.setToolFolder(ToolDir());
        m_queue.setOutputFolder(OutputDir());
        // Every state an entry passes through, in order, from the queue's signals.
        QObject::connect(&m_queue, &DownloadQueue::changed, [this](quint64 id) {
            const QueueEntry* e = m_queue.find(id);
            ASSERT_NE(e, nullptr);
            QStringList& trail = m_trail[id];
            const QString word = stateWord(e->state);
            if (trail.isEmpty() || trail.last() != word)
                trail << word;
            int downloading = 0;
            for (int i = 0; i < m_queue.count(); ++i)
                downloading += m_queue.at(i).state == EntryState::Downloading;
            m_mostAtOnce = std::max(m_mostAtOnce, downloading);
        });
    }

    QString ToolDir() const { return m_dir.tool(); }
    QString OutputDir() const { return m_dir.out(); }
    quint64 Add(const QString& scenario, const QString& name)
    {
        return m_queue.add({"stub://" + scenario + "/" + name, name + "-id1.mp4", name});
    }
    bool WaitIdle(int ms = 60000)
    {
        return QTest::qWaitFor([this] { return !m_queue.isWorking(); }, ms);
    }
    QList<QJsonObject> Downloads() const
    {
        QList<QJsonObject> out;
        QFile log(ToolDir() + "/calls.log");
        if (!log.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }

    test::ToolFolders m_dir{test::ToolFolders::Tool::StandIn};
    DownloadQueue m_queue;
    std::map<quint64, QStringList> m_trail;
    int m_mostAtOnce = 0;
};

TEST_F(DownloadQueueTest, EntriesRunOneAfterAnotherAndAFailureDoesNotStopTheQueue)
{
    const quint64 one = Add("ok", "One"), two = Add("fail", "Two"), three = Add("ok", "Three");
    QSignalSpy stepped(&m_queue, &DownloadQueue::stepped);
    EXPECT_EQ(m_queue.intItems(), 3);
    EXPECT_EQ(m_queue.dones(), 0);
    m_queue.start();
    m_queue.start(); // a second start while it runs starts nothing
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_trail[one], (QStringList{"Downloading", "Done"}));
    EXPECT_EQ(m_trail[two], (QStringList{"Downloading", "Failed"}));
    EXPECT_EQ(m_trail[three], (QStringList{"Downloading", "Done"}));
    EXPECT_EQ(m_mostAtOnce, 1);
    EXPECT_EQ(stepped.count(), 3);
    EXPECT_EQ(m_queue.dones(), 3);
    EXPECT_EQ(Downloads().size(), 3);
    for (quint64 id : {one, two, three}) {
        EXPECT_EQ(m_queue.find(id)->progress, 100);
        EXPECT_TRUE(m_queue.find(id)->progressText.isEmpty());
    }
    EXPECT_EQ(m_queue.find(one)->targetPath, OutputDir() + "/One-id1.mp4");
    EXPECT_TRUE(QFileInfo(OutputDir() + "/One-id1.mp4").isFile());
    // Everything finished: start does nothing; a new entry is fetched alone.
    m_queue.start();
    EXPECT_FALSE(m_queue.isWorking());
    const quint64 four = Add("ok", "Four");
    m_queue.start();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_trail[four], (QStringList{"Downloading", "Done"}));
    EXPECT_EQ(Downloads().size(), 4);
}

// An entry whose lookup gave no file name is downloaded under the tool's own name; the entry
// takes the saved file's name and title, and is judged by that file.
struct NamelessCase
{
    const char* name;
    const char* scenario;
    const char* state;
    QString fileName; // afterwards
    QString title;    // afterwards
};

std::ostream& operator<<(std::ostream& os, const NamelessCase& c)
{
    return os << c.name;
}

class NamelessEntry : public DownloadQueueTest, public ::testing::WithParamInterface<NamelessCase>
{};

TEST_P(NamelessEntry, IsDownloadedUnderTheToolsName)
{
    const NamelessCase& c = GetParam();
    const QString address = QStringLiteral("stub://%1/Clip").arg(c.scenario);
    QString wanted;
    QObject::connect(&m_queue, &DownloadQueue::wantsConverting, [&](quint64, const QString& path) { wanted = path; });
    m_queue.setConvertFinished(true);
    const quint64 id = m_queue.add({address, "", address});
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isDownloading(); }, 60000));
    if (m_queue.isConverting())
        m_queue.conversionEnded(id, true);
    ASSERT_TRUE(WaitIdle());
    const QueueEntry* e = m_queue.find(id);
    EXPECT_EQ(stateWord(e->state), c.state);
    EXPECT_EQ(e->fileName, c.fileName);
    EXPECT_EQ(e->title, c.title);
    ASSERT_EQ(Downloads().size(), 1);
    const QStringList args = Downloads().first().value("args").toVariant().toStringList();
    EXPECT_EQ(args.mid(args.indexOf("-o"), 2), (QStringList{"-o", OutputDir() + "/%(title).150B-%(id).40B.%(ext)s"}));
    if (!c.fileName.isEmpty()) {
        EXPECT_EQ(e->targetPath, OutputDir() + "/" + c.fileName);
        EXPECT_EQ(wanted, e->targetPath);
        EXPECT_TRUE(QFileInfo(e->targetPath).isFile());
    } else {
        EXPECT_TRUE(wanted.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, NamelessEntry,
    ::testing::Values(NamelessCase{"Saved", "ok", "Done", "Clip-id1.mp4", "Clip"},
                      NamelessCase{"PageGivesNothing", "fail", "Failed", "", "stub://fail/Clip"},
                      // A path outside the output folder is never taken as the saved file.
                      NamelessCase{"SavedOutsideTheOutputFolder", "astray", "Failed", "", "stub://astray/Clip"}),
    [](const ::testing::TestParamInfo<NamelessCase>& info) { return std::string(info.param.name); });

// A page's title may be of any length; the row and the kept list keep a bounded caption.
TEST_F(DownloadQueueTest, ALongTitleIsKeptBounded)
{
    const QString longTitle(1000000, u't');
    const quint64 added = m_queue.add({"stub://ok/x", "x-id1.mp4", longTitle});
    QueueEntry kept;
    kept.address = "stub://ok/y";
    kept.title = longTitle;
    const quint64 restored = m_queue.restore(kept);
    for (quint64 id : {added, restored}) {
        EXPECT_EQ(m_queue.find(id)->title.size(), kMaxTitleLength);
        EXPECT_TRUE(longTitle.startsWith(m_queue.find(id)->title));
    }
}

TEST_F(DownloadQueueTest, FinishedFilesWaitForTheirConversionBeforeTheNextDownload)
{
    m_queue.setConvertFinished(true);
    const quint64 one = Add("ok", "One"), two = Add("fail", "Two"), three = Add("ok", "Three");
    QList<quint64> asked;
    QObject::connect(&m_queue, &DownloadQueue::wantsConverting, [&](quint64 id, const QString& path) {
        asked << id;
        EXPECT_EQ(path, m_queue.find(id)->targetPath);
        EXPECT_TRUE(QFileInfo(path).isFile());
    });
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 30000));
    // Waiting for the conversion: nothing else runs, and the entry shows "Converting".
    QTest::qWait(300);
    EXPECT_TRUE(m_queue.isWorking());
    EXPECT_FALSE(m_queue.isDownloading());
    EXPECT_EQ(m_queue.find(two)->state, EntryState::Waiting);
    EXPECT_EQ(m_queue.dones(), 1);
    m_queue.conversionProgress(one, 40);
    EXPECT_EQ(m_queue.find(one)->progress, 40);
    m_queue.conversionEnded(one, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 30000));
    m_queue.conversionEnded(three, false); // a failed conversion marks its entry "Failed"
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(asked, (QList<quint64>{one, three}));
    EXPECT_EQ(m_trail[one], (QStringList{"Downloading", "Converting", "Done"}));
    EXPECT_EQ(m_trail[two], (QStringList{"Downloading", "Failed"}));
    EXPECT_EQ(m_trail[three], (QStringList{"Downloading", "Converting", "Failed"}));
    EXPECT_EQ(m_mostAtOnce, 1);
}

TEST_F(DownloadQueueTest, MovesNeverCrossTheFinishedBoundary)
{
    const quint64 a = Add("ok", "A"), b = Add("fail", "B"), c = Add("slow", "C"), d = Add("ok", "D"),
                  e = Add("ok", "E");
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_queue.downloadingId() == c; }, 30000));
    EXPECT_EQ(m_queue.dones(), 2);
    const struct
    {
        int from, to;
        bool allowed;
    } cases[] = {{3, 0, false}, {0, 3, false}, {2, 3, false}, {3, 2, false}, {1, 0, true}, {4, 3, true}};
    QSignalSpy moved(&m_queue, &DownloadQueue::moved);
    for (const auto& m : cases) {
        SCOPED_TRACE(testing::Message() << m.from << " -> " << m.to);
        EXPECT_EQ(m_queue.canMove(m.from, m.to), m.allowed);
        EXPECT_EQ(m_queue.move(m.from, m.to), m.allowed);
    }
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(m_queue.at(0).id, b);
    EXPECT_EQ(m_queue.at(1).id, a);
    EXPECT_EQ(m_queue.at(3).id, e);
    EXPECT_EQ(m_queue.at(4).id, d);
    m_queue.remove(c);
    ASSERT_TRUE(WaitIdle());
    // The waiting entries ran in their new order.
    EXPECT_EQ(m_queue.at(2).id, e);
    EXPECT_EQ(m_trail[e], (QStringList{"Downloading", "Done"}));
    EXPECT_EQ(m_trail[d], (QStringList{"Downloading", "Done"}));
}

TEST_F(DownloadQueueTest, RemovingKeepsTheCountersRight)
{
    const quint64 a = Add("ok", "A"), b = Add("fail", "B");
    m_queue.start();
    ASSERT_TRUE(WaitIdle());
    const quint64 c = Add("ok", "C");
    EXPECT_EQ(m_queue.dones(), 2);
    EXPECT_EQ(m_queue.intItems(), 3);
    const struct
    {
        quint64 id;
        int dones, items;
    } steps[] = {{c, 2, 2}, {a, 1, 1}, {b, 0, 0}};
    for (const auto& s : steps) {
        EXPECT_TRUE(m_queue.remove(s.id));
        EXPECT_EQ(m_queue.dones(), s.dones);
        EXPECT_EQ(m_queue.intItems(), s.items);
    }
    EXPECT_FALSE(m_queue.remove(a)); // gone already
    EXPECT_EQ(m_queue.dones(), 0);
}

TEST_F(DownloadQueueTest, RemovingTheDownloadingEntryStopsItsToolAndRemovesItsPartFile)
{
    const quint64 slow = Add("slow", "Slow");
    const quint64 late = Add("ok", "Late");
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(OutputDir() + "/Slow-id1.mp4.part"); }, 30000));
    // Progress shows in the entry while it downloads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_queue.find(slow)->speedText.startsWith("Speed: "); }, 30000));
    EXPECT_TRUE(m_queue.find(slow)->progressText.endsWith(" MB of 12.34 MB"));
    const qint64 pid = Downloads().first().value("pid").toInteger();
    ASSERT_TRUE(ProcessAlive(pid));
    QSignalSpy removed(&m_queue, &DownloadQueue::removed);
    EXPECT_TRUE(m_queue.remove(slow));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(m_queue.intItems(), 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessAlive(pid); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Slow-id1.mp4.part"));
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Slow-id1.mp4"));
    EXPECT_EQ(m_queue.find(late)->state, EntryState::Done);
}

TEST_F(DownloadQueueTest, RemovingTheConvertingEntryAsksItsConversionToStopAndGoesOn)
{
    m_queue.setConvertFinished(true);
    const quint64 one = Add("ok", "One"), two = Add("fail", "Two");
    QSignalSpy stop(&m_queue, &DownloadQueue::stopConverting);
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_queue.isConverting(); }, 30000));
    m_queue.remove(one);
    ASSERT_EQ(stop.count(), 1);
    EXPECT_EQ(stop[0][0].toULongLong(), one);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_queue.find(two)->state, EntryState::Failed);
    m_queue.conversionEnded(one, false); // the stopped job's late end changes nothing
    EXPECT_EQ(m_queue.count(), 1);
}

// Two downloads at once with the stand-in tool: changes to the list while two run. The tool never
// runs more than twice at once, and every entry ends in its state.
struct TwoAtOnceCase
{
    const char* name;
    QStringList rows; // "scenario/Name"; "hold" rows go on until the hold file goes
    std::function<void(DownloadQueue&, const std::map<QString, quint64>&)> change; // made while two run
    QStringList finalStates;  // "Name=State" in list order afterwards
    QStringList startOrder;   // the order the downloads started in (empty: not checked)
    bool resumeAfter = false; // "Resume All" once the rest is idle
};

std::ostream& operator<<(std::ostream& os, const TwoAtOnceCase& c)
{
    return os << c.name;
}

class TwoAtOnce : public DownloadQueueTest, public ::testing::WithParamInterface<TwoAtOnceCase>
{
protected:
    // Tools of this test alive now (a reaped process is gone; a zombie is not running).
    int ToolsRunning() const
    {
        int n = 0;
        for (const QJsonObject& call : Downloads()) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(call.value("pid").toInteger()));
            if (stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z "))
                ++n;
        }
        return n;
    }
};

TEST_P(TwoAtOnce, EveryEntryEndsInItsState)
{
    const TwoAtOnceCase& c = GetParam();
    ASSERT_TRUE(QFile(ToolDir() + "/hold").open(QIODevice::WriteOnly));
    std::map<QString, quint64> ids;
    for (const QString& row : c.rows) {
        const QString scenario = row.section('/', 0, 0), name = row.section('/', 1);
        ids[name] = Add(scenario, name);
    }
    // The order the downloads started in, from the queue's signals.
    QStringList started;
    std::map<quint64, EntryState> last;
    QObject::connect(&m_queue, &DownloadQueue::changed, [&](quint64 id) {
        const QueueEntry* e = m_queue.find(id);
        if (e->state == EntryState::Downloading && last[id] != EntryState::Downloading)
            started << e->title;
        last[id] = e->state;
    });
    int mostTools = 0, mostRuns = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mostTools = std::max(mostTools, ToolsRunning());
        mostRuns = std::max(mostRuns, m_queue.runningDownloads());
    });
    watch.start(20);
    m_queue.setSimultaneousDownloads(2);
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Downloads().size() >= 2 && m_queue.runningDownloads() == 2 && ToolsRunning() == 2; }, 30000));
    c.change(m_queue, ids);
    QTest::qWait(500);
    QFile::remove(ToolDir() + "/hold");
    ASSERT_TRUE(WaitIdle());
    if (c.resumeAfter) {
        m_queue.resumeAll();
        ASSERT_TRUE(WaitIdle());
    }
    watch.stop();
    QStringList states;
    for (int i = 0; i < m_queue.count(); ++i)
        states << m_queue.at(i).title + "=" + stateWord(m_queue.at(i).state);
    EXPECT_EQ(states, c.finalStates);
    EXPECT_LE(mostTools, 2);
    EXPECT_EQ(mostRuns, 2);
    if (!c.startOrder.isEmpty())
        EXPECT_EQ(started, c.startOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, TwoAtOnce,
    ::testing::Values(TwoAtOnceCase{"NothingChanges",
                                    {"hold/A", "hold/B", "ok/C", "fail/D", "ok/E"},
                                    [](DownloadQueue&, const auto&) {},
                                    {"A=Done", "B=Done", "C=Done", "D=Failed", "E=Done"},
                                    {"A", "B", "C", "D", "E"}},
                      TwoAtOnceCase{"AnEntryAddedWaitsForASlot",
                                    {"hold/A", "hold/B", "ok/C"},
                                    [](DownloadQueue& q, const auto&) {
                                        q.add({"stub://ok/D", "D-id1.mp4", "D"});
                                    },
                                    {"A=Done", "B=Done", "C=Done", "D=Done"},
                                    {"A", "B", "C", "D"}},
                      TwoAtOnceCase{"ARemovedRunningEntryFreesItsSlot",
                                    {"hold/A", "hold/B", "ok/C"},
                                    [](DownloadQueue& q, const auto& ids) { q.remove(ids.at("A")); },
                                    {"B=Done", "C=Done"},
                                    {"A", "B", "C"}},
                      TwoAtOnceCase{"MovedWaitingEntriesRunInTheirNewOrder",
                                    {"hold/A", "hold/B", "ok/C", "fail/D"},
                                    [](DownloadQueue& q, const auto&) { EXPECT_TRUE(q.move(3, 2)); },
                                    {"A=Done", "B=Done", "D=Failed", "C=Done"},
                                    {"A", "B", "D", "C"}},
                      TwoAtOnceCase{"ARunningEntryDoesNotMove",
                                    {"hold/A", "hold/B", "ok/C"},
                                    [](DownloadQueue& q, const auto&) {
                                        EXPECT_FALSE(q.move(2, 0));
                                        EXPECT_FALSE(q.move(0, 2));
                                    },
                                    {"A=Done", "B=Done", "C=Done"},
                                    {"A", "B", "C"}},
                      TwoAtOnceCase{"APausedEntryKeepsItsPlaceAndTheQueueGoesOn",
                                    {"hold/A", "hold/B", "ok/C"},
                                    [](DownloadQueue& q, const auto& ids) { EXPECT_TRUE(q.pause(ids.at("A"))); },
                                    {"A=Paused", "B=Done", "C=Done"},
                                    {"A", "B", "C"}},
                      TwoAtOnceCase{"PausedEntriesResumeAndFinish",
                                    {"hold/A", "hold/B", "ok/C", "ok/D"},
                                    [](DownloadQueue& q, const auto&) { q.pauseAll(); },
                                    {"A=Done", "B=Done", "C=Done", "D=Done"},
                                    {"A", "B", "A", "B", "C", "D"},
                                    true}),
    [](const ::testing::TestParamInfo<TwoAtOnceCase>& info) { return std::string(info.param.name); });

// With one download at a time, a paused entry is passed over and resumed later in its place.
TEST_F(DownloadQueueTest, APausedEntryIsPassedOverAndResumesInItsPlace)
{
    ASSERT_TRUE(QFile(ToolDir() + "/hold").open(QIODevice::WriteOnly));
    const quint64 a = Add("hold", "A"), b = Add("ok", "B");
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(OutputDir() + "/A-id1.mp4.part"); }, 30000));
    ASSERT_TRUE(m_queue.pause(a));
    EXPECT_FALSE(m_queue.pause(a)); // paused already
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_queue.find(b)->state, EntryState::Done);
    EXPECT_EQ(m_queue.find(a)->state, EntryState::Paused);
    EXPECT_TRUE(QFileInfo::exists(OutputDir() + "/A-id1.mp4.part"));
    EXPECT_EQ(m_queue.indexOf(a), 0);
    // A paused entry moves among the waiting ones only.
    EXPECT_FALSE(m_queue.canMove(0, 1));
    m_queue.start(); // paused in this run: Download leaves it paused
    EXPECT_FALSE(m_queue.isWorking());
    QFile::remove(ToolDir() + "/hold");
    ASSERT_TRUE(m_queue.resume(a));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_queue.find(a)->state, EntryState::Done);
    EXPECT_EQ(m_trail[a], (QStringList{"Downloading", "Paused", "Waiting", "Downloading", "Done"}));
}

// Removing a paused entry removes its partial files; "Clear Finished" removes the finished
// entries and leaves their files.
TEST_F(DownloadQueueTest, RemovingAPausedEntryRemovesItsPartialFiles)
{
    ASSERT_TRUE(QFile(ToolDir() + "/hold").open(QIODevice::WriteOnly));
    const quint64 a = Add("hold", "A");
    const quint64 b = Add("ok", "B");
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(OutputDir() + "/A-id1.mp4.part"); }, 30000));
    m_queue.pause(a);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(QFileInfo::exists(OutputDir() + "/A-id1.mp4.part"));
    EXPECT_TRUE(m_queue.remove(a));
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/A-id1.mp4.part"));
    EXPECT_EQ(m_queue.clearFinished(), 1);
    EXPECT_EQ(m_queue.find(b), nullptr);
    EXPECT_TRUE(QFileInfo(OutputDir() + "/B-id1.mp4").isFile());
}

// Two rows without a file name, of one address, with two downloads at once: the file the tool
// names may be the other row's, so the second row starts only once the first has ended.
TEST_F(DownloadQueueTest, RowsTheToolNamesDoNotRunBesideAnotherInTheirFolder)
{
    ASSERT_TRUE(QFile(ToolDir() + "/hold").open(QIODevice::WriteOnly));
    m_queue.setSimultaneousDownloads(2);
    const quint64 a = m_queue.add({"stub://hold/Clip", "", "A"});
    const quint64 b = m_queue.add({"stub://hold/Clip", "", "B"});
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(OutputDir() + "/Clip-id1.mp4.part"); }, 30000));
    QTest::qWait(1500);
    EXPECT_EQ(m_queue.runningDownloads(), 1);
    EXPECT_EQ(m_queue.find(b)->state, EntryState::Waiting);
    QFile::remove(ToolDir() + "/hold");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_queue.find(a)->state, EntryState::Done);
    EXPECT_EQ(m_queue.find(b)->state, EntryState::Done);
    EXPECT_EQ(m_mostAtOnce, 1);
}

// The clean-ups of a row whose tool fetches two formats (137 and 140) and holds on the second:
// each removes the unfinished files the row's runs created, and none touches the user's files
// beside it, a file that was there before the row's first run or a finished download whose name
// begins like the row's.
struct CleanUpCase
{
    const char* name;
    std::function<void(DownloadQueue&, quint64)> cleanUp;
    bool ownFilesStay; // kept for a later resume
};

std::ostream& operator<<(std::ostream& os, const CleanUpCase& c)
{
    return os << c.name;
}

class CleanUp : public DownloadQueueTest, public ::testing::WithParamInterface<CleanUpCase>
{};

// Beside the row's target "Clip-id1.mp4", none of them the row's.
const char* const kNeighbours[] = {
    "Clip-id1.final.mp4",       // the user's edited video
    "Clip-id1.fr.srt",          // the user's subtitles
    "Clip-id1.fixed-notes.txt", // the user's notes
    "Clip-id1.mp4.parts.txt",   // a name that begins like the tool's partial file
    "Clip-id1.f22.mp4",         // a format the row does not fetch
    "Clip-id1.f140.m4a",        // a format it fetches, there before its first run
};

TEST_P(CleanUp, RemovesOnlyTheFilesTheRowsRunsCreated)
{
    const CleanUpCase& c = GetParam();
    const quint64 finished = Add("ok", "Clip-id1.fhd");
    m_queue.start();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_queue.find(finished)->state, EntryState::Done);
    const QString finishedFile = OutputDir() + "/Clip-id1.fhd-id1.mp4";
    ASSERT_TRUE(QFileInfo(finishedFile).isFile());
    for (const char* name : kNeighbours) {
        QFile f(OutputDir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(name) > 0);
    }
    ASSERT_TRUE(QFile(ToolDir() + "/hold").open(QIODevice::WriteOnly));
    const quint64 id = Add("split", "Clip");
    m_queue.start();
    // The progress comes after the tool's word on its formats.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFileInfo::exists(OutputDir() + "/Clip-id1.f140.m4a.part") &&
                   m_queue.find(id)->speedText.startsWith("Speed: ");
        },
        30000));
    ASSERT_TRUE(QFileInfo::exists(OutputDir() + "/Clip-id1.f137.mp4"));
    c.cleanUp(m_queue, id);
    ASSERT_TRUE(WaitIdle());
    QFile::remove(ToolDir() + "/hold");
    for (const char* name : kNeighbours) {
        QFile f(OutputDir() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == name) << name;
    }
    EXPECT_TRUE(QFileInfo(finishedFile).isFile());
    for (const char* own : {"Clip-id1.f137.mp4", "Clip-id1.f140.m4a.part"})
        EXPECT_EQ(QFileInfo::exists(OutputDir() + "/" + own), c.ownFilesStay) << own;
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Clip-id1.mp4"));
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, CleanUp,
    ::testing::Values(CleanUpCase{"RemovedWhileDownloading", [](DownloadQueue& q, quint64 id) { q.remove(id); }, false},
                      CleanUpCase{"PausedThenRemoved",
                                  [](DownloadQueue& q, quint64 id) {
                                      ASSERT_TRUE(q.pause(id));
                                      ASSERT_TRUE(QTest::qWaitFor([&] { return !q.isWorking(); }, 30000));
                                      ASSERT_TRUE(QFileInfo::exists(q.outputFolder() + "/Clip-id1.f137.mp4"));
                                      q.remove(id);
                                  },
                                  false},
                      // "Quit and Discard"
                      CleanUpCase{"Discarded", [](DownloadQueue& q, quint64) { q.stopAll(); }, false},
                      // "Pause and Quit"
                      CleanUpCase{"KeptForLater", [](DownloadQueue& q, quint64) { q.stopAll(true); }, true}),
    [](const ::testing::TestParamInfo<CleanUpCase>& info) { return std::string(info.param.name); });

// With two at once, a conversion does not hold back the downloads, and conversions run one at
// a time in list order.
TEST_F(DownloadQueueTest, ConversionsRunOneAtATimeBesideTheDownloads)
{
    ASSERT_TRUE(QFile(ToolDir() + "/hold").open(QIODevice::WriteOnly));
    m_queue.setConvertFinished(true);
    m_queue.setSimultaneousDownloads(2);
    const quint64 a = Add("hold", "A"), b = Add("ok", "B"), c = Add("ok", "C");
    QList<quint64> asked;
    QObject::connect(&m_queue, &DownloadQueue::wantsConverting, [&](quint64 id, const QString&) { asked << id; });
    m_queue.start();
    // B converts while A still downloads; C downloads meanwhile and waits for its turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Downloads().size() == 3 && m_queue.runningDownloads() == 1; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_queue.find(c)->state == EntryState::Converting; }, 60000));
    EXPECT_EQ(asked, QList<quint64>{b});
    QFile::remove(ToolDir() + "/hold");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isDownloading(); }, 60000));
    for (quint64 id : {a, b, c})
        EXPECT_EQ(m_queue.find(id)->state, EntryState::Converting);
    EXPECT_EQ(asked, QList<quint64>{b});
    // A stands above C: it goes first.
    m_queue.conversionEnded(b, false);
    ASSERT_EQ(asked, (QList<quint64>{b, a}));
    m_queue.conversionEnded(a, true);
    ASSERT_EQ(asked, (QList<quint64>{b, a, c}));
    m_queue.conversionEnded(asked.last(), true);
    EXPECT_FALSE(m_queue.isWorking());
    EXPECT_EQ(m_queue.find(b)->state, EntryState::Failed);
    // "Convert" on a finished entry converts its file now.
    EXPECT_FALSE(m_queue.convert(b));
    EXPECT_TRUE(m_queue.convert(a));
    EXPECT_EQ(asked.last(), a);
    m_queue.conversionWritten(a, OutputDir() + "/A-id1_(new).mp3");
    m_queue.conversionEnded(a, true);
    EXPECT_EQ(m_queue.find(a)->state, EntryState::Done);
    EXPECT_EQ(m_queue.find(a)->convertedPath, OutputDir() + "/A-id1_(new).mp3");
}

// The packed tool against the local HTTP server: an entry without a file name is saved under the
// tool's name, which follows the name rule, and the entry takes it.
class ToolNamedDownload : public ::testing::TestWithParam<std::pair<const char*, const char*>>
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(s_site.start([](const QString& root) { return test::MakeTestVideo(root + "/clip.mp4", 1.0); }))
            << s_site.error().toStdString();
    }
    static void TearDownTestSuite() { s_site.stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_site.ok());
        ASSERT_TRUE(m_dir.ok());
        m_queue.setToolFolder(m_dir.tool());
        m_queue.setOutputFolder(m_dir.out());
    }
    // A page the tool's generic extractor reads: its title, and the video clip.mp4.
    QString page(const QString& name, const QString& title) { return s_site.page(name, "/clip.mp4", title); }

    static test::ServedSite s_site;
    test::ToolFolders m_dir;
    DownloadQueue m_queue;
};

test::ServedSite ToolNamedDownload::s_site;

TEST_P(ToolNamedDownload, EntryTakesTheSavedFilesNameAndTitle)
{
    const QString title = QString::fromUtf8(GetParam().first);
    const QString expected = QString::fromUtf8(GetParam().second);
    const QString address = page("page.html", title);
    const quint64 id = m_queue.add({address, "", address});
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    const QueueEntry* e = m_queue.find(id);
    EXPECT_EQ(e->state, EntryState::Done);
    EXPECT_EQ(e->fileName, expected + "-clip.mp4");
    EXPECT_EQ(e->title, expected);
    EXPECT_EQ(e->targetPath, m_dir.path() + "/out/" + e->fileName);
    EXPECT_EQ(QDir(m_dir.path() + "/out").entryList(QDir::Files), QStringList{e->fileName});
    EXPECT_EQ(QFileInfo(e->targetPath).size(), QFileInfo(s_site.root() + "/clip.mp4").size());
}

INSTANTIATE_TEST_SUITE_P(Pages, ToolNamedDownload,
                         ::testing::Values(std::pair{"My Clip", "My Clip"},
                                           // The tool keeps these characters; the name rule does not.
                                           std::pair{"Odd\u202Etitle\u0085x", "Odd_title_x"}));

} // namespace

// An entry paused while it is being looked up still takes the looked-up name, and resumes with it.
TEST(DownloadQueueLookup, AnEntryPausedWhileLookedUpTakesItsName)
{
    DownloadQueue queue;
    NewLink link;
    link.address = "https://example.test/v/1";
    link.title = link.address;
    link.lookingUp = true;
    const quint64 id = queue.add(link);
    ASSERT_TRUE(queue.pause(id));
    NewLink found;
    found.title = "Found title";
    found.fileName = "Found title-1.mp4";
    ASSERT_TRUE(queue.fillIn(id, found));
    EXPECT_EQ(queue.find(id)->fileName, "Found title-1.mp4");
    EXPECT_EQ(queue.find(id)->title, "Found title");
    EXPECT_FALSE(queue.find(id)->lookingUp);
    EXPECT_EQ(queue.find(id)->state, EntryState::Paused);
    ASSERT_TRUE(queue.resume(id));
    EXPECT_EQ(queue.find(id)->fileName, "Found title-1.mp4");
}
