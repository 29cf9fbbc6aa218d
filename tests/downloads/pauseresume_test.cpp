// Pause and resume with the packed tool against the local HTTP server: the tool continues its
// partial file with a ranged request, or starts over on a server that cannot resume; either way
// the saved file is the served file, byte for byte.
#include "downloads/downloadqueue.h"
#include "support/local_server.h"
#include "support/queue_site.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>

#include <memory>
#include <tuple>

using namespace vantelo;

namespace {

QByteArray Digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct PauseCase
{
    const char* name;
    const char* videoPath; // as served
    bool ranged;           // the resumed run asks for the rest only
};

std::ostream& operator<<(std::ostream& os, const PauseCase& c)
{
    return os << c.name;
}

bool SixSecondClip(const QString& root)
{
    return test::MakeTestVideo(root + "/clip.mp4", 6.0);
}

// A loopback site serving a 6 s clip slowly, the packed tool and an output folder.
class SlowSite : public test::QueueOnSite<SixSecondClip>
{
protected:
    QString OutputDir() const { return m_folders.out(); }
    // A page the generic extractor reads, its video served at `videoPath`.
    QString Page(const QString& name, const QString& videoPath) { return s_site.page(name, videoPath); }
    qint64 PartSize(const QString& target) const { return QFileInfo(target + ".part").size(); }
};

class PauseResume : public SlowSite, public ::testing::WithParamInterface<PauseCase>
{};

TEST_P(PauseResume, KeepsThePartialFileAndEndsWithTheWholeFile)
{
    const PauseCase& c = GetParam();
    const QString page = QStringLiteral("%1.html").arg(c.name);
    const QString address = Page(page, c.videoPath);
    const quint64 id = m_queue.add({address, "Clip-clip.mp4", "Clip"});
    const QString target = OutputDir() + "/Clip-clip.mp4";
    QStringList notes;
    QObject::connect(&m_queue, &DownloadQueue::changed, [&](quint64 changed) {
        if (const QueueEntry* e = m_queue.find(changed))
            notes << e->progressText;
    });
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return PartSize(target) > 20000 && m_queue.find(id)->progress > 0; }, 120000));
    ASSERT_TRUE(m_queue.pause(id));
    EXPECT_EQ(m_queue.find(id)->state, EntryState::Paused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 60000));
    // The tool's group has ended; what it wrote stays, and the row keeps its bar.
    const qint64 kept = PartSize(target);
    EXPECT_GT(kept, 20000);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(m_queue.find(id)->state, EntryState::Paused);
    EXPECT_GT(m_queue.find(id)->progress, 0);
    const int before = s_site.server().requests().size();

    ASSERT_TRUE(m_queue.resume(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    EXPECT_EQ(m_queue.find(id)->state, EntryState::Done);
    EXPECT_EQ(Digest(target), Digest(s_site.root() + "/clip.mp4"));
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));

    // The resumed run's requests for the video: the rest only, or the whole file again.
    const QStringList after = s_site.server().requests().mid(before);
    const QRegularExpression rest(QStringLiteral("^GET %1 bytes=(\\d+)-").arg(QRegularExpression::escape(c.videoPath)));
    qint64 from = -1;
    for (const QString& line : after)
        if (const auto m = rest.match(line); m.hasMatch())
            from = m.captured(1).toLongLong();
    EXPECT_TRUE(from > 0) << after.join("\n").toStdString();
    const bool saidStartedOver = !notes.filter("started over").isEmpty();
    EXPECT_EQ(saidStartedOver, !c.ranged) << notes.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, PauseResume,
                         ::testing::Values(PauseCase{"Ranges", "/slow/60000/clip.mp4", true},
                                           // The server answers a ranged request with the whole file.
                                           PauseCase{"NoRanges", "/slow/60000/norange/clip.mp4", false}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

// Two rows of one file: the same address twice, or two pages of one video (the lookup names both
// alike). Whatever is done to the first row once its tool has written part of the file, no row
// downloads a file that another row downloads or holds paused, and the saved file is the served
// file, byte for byte.
enum class Then { StaysPaused, IsRemoved, IsResumed };

using OneFileCase = std::tuple<bool, int, Then>; // another address, downloads at once, then

class OneFile : public SlowSite, public ::testing::WithParamInterface<OneFileCase>
{};

TEST_P(OneFile, NoTwoRowsWriteItAndTheSavedFileIsWhole)
{
    const auto [otherAddress, atOnce, then] = GetParam();
    const QString video = QStringLiteral("/slow/100000/clip.mp4");
    const QString first = Page("first.html", video);
    const QString second = otherAddress ? Page("second.html", video) : first;
    const QString target = OutputDir() + "/Clip-clip.mp4";
    m_queue.setSimultaneousDownloads(atOnce);
    const quint64 a = m_queue.add({first, "Clip-clip.mp4", "Clip"});
    const quint64 b = m_queue.add({second, "Clip-clip.mp4", "Clip"});
    QStringList shared;
    auto watch = [&] {
        for (int i = 0; i < m_queue.count(); ++i)
            for (int j = 0; j < m_queue.count(); ++j) {
                const QueueEntry &x = m_queue.at(i), &y = m_queue.at(j);
                if (i != j && x.state == EntryState::Downloading &&
                    (y.state == EntryState::Downloading || y.state == EntryState::Paused) && !x.targetPath.isEmpty() &&
                    x.targetPath == y.targetPath)
                    shared << QStringLiteral("%1 while %2 %3").arg(x.address, stateWord(y.state), y.address);
            }
    };
    QObject::connect(&m_queue, &DownloadQueue::changed, watch);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, watch);
    timer.start(10);

    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return PartSize(target) > 20000 && m_queue.find(a)->progress > 0; }, 120000));
    ASSERT_TRUE(m_queue.pause(a));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 120000));
    switch (then) {
    case Then::StaysPaused: {
        // The second row waits for the file; removing it leaves the first row's partial file.
        EXPECT_EQ(m_queue.find(b)->state, EntryState::Waiting);
        const qint64 kept = PartSize(target);
        EXPECT_GT(kept, 20000);
        EXPECT_TRUE(m_queue.remove(b));
        EXPECT_EQ(PartSize(target), kept);
        ASSERT_TRUE(m_queue.resume(a));
        break;
    }
    case Then::IsRemoved:
        EXPECT_TRUE(m_queue.remove(a));
        break;
    case Then::IsResumed:
        ASSERT_TRUE(m_queue.resume(a));
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    timer.stop();
    EXPECT_TRUE(shared.isEmpty()) << shared.join("\n").toStdString();
    for (int i = 0; i < m_queue.count(); ++i)
        EXPECT_EQ(m_queue.at(i).state, EntryState::Done) << i;
    EXPECT_EQ(Digest(target), Digest(s_site.root() + "/clip.mp4"));
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));
}

std::string OneFileName(const ::testing::TestParamInfo<OneFileCase>& info)
{
    const char* thens[] = {"PausedStaysPaused", "PausedIsRemoved", "PausedIsResumed"};
    return std::string(std::get<0>(info.param) ? "TwoAddresses" : "SameAddress") +
           (std::get<1>(info.param) == 1 ? "OneAtATime" : "TwoAtOnce") +
           thens[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Rows, OneFile,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1, 2),
                                            ::testing::Values(Then::StaysPaused, Then::IsRemoved, Then::IsResumed)),
                         OneFileName);

} // namespace
