// A download's progress across its parts: one bar per row that never goes back, the amount of
// all parts, and the step after the download. First the tracker on the tool's own lines, then the
// queue with the packed tool downloading from the local HTTP server.
#include "downloads/downloadprogress.h"
#include "downloads/downloadqueue.h"
#include "support/local_server.h"
#include "support/served_site.h"
#include "tool/quality.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace vantelo;

namespace {

const QLocale kC = QLocale::c();

// A two-part download of a DASH manifest as the packed tool wrote it on a pipe: video, then
// audio, each with its estimated size growing once the first fragment is known, then the merge.
const char* const kDashRun = "[generic] Extracting URL: http://127.0.0.1:37287/slow/400000/show.mpd\n"
                             "[generic] show: Downloading webpage\n[generic] show: Extracting information\n"
                             "[info] show: Downloading 1 format(s): 0+1\n[dashsegments] Total fragments: 2\n"
                             "[download] Destination: out/show.f0.mp4\n"
                             "\r[download]  50.0% of ~   1.62KiB at   66.11KiB/s ETA 00:00 (frag 0/2)"
                             "\r[download]  50.0% of ~   1.62KiB at   62.84KiB/s ETA 00:00 (frag 1/2)"
                             "\r[download]   0.2% of ~   1.09MiB at   61.43KiB/s ETA 00:17 (frag 1/2)"
                             "\r[download]   2.9% of ~   1.09MiB at    1.73MiB/s ETA 00:01 (frag 1/2)"
                             "\r[download]  23.0% of ~   1.09MiB at  411.34KiB/s ETA 00:02 (frag 1/2)"
                             "\r[download]  46.0% of ~   1.09MiB at  388.10KiB/s ETA 00:01 (frag 1/2)"
                             "\r[download]  79.0% of ~   1.09MiB at  396.03KiB/s ETA 00:00 (frag 1/2)"
                             "\r[download] 100.0% of ~   1.09MiB at  394.91KiB/s ETA 00:00 (frag 2/2)"
                             "\r[download] 100% of    1.09MiB in 00:00:02 at 392.11KiB/s             \n"
                             "[dashsegments] Total fragments: 2\n[download] Destination: out/show.f1.m4a\n"
                             "\r[download]  50.0% of ~   1.49KiB at   49.16KiB/s ETA 00:00 (frag 0/2)"
                             "\r[download]   4.8% of ~  36.39KiB at   60.35KiB/s ETA 00:00 (frag 1/2)"
                             "\r[download]  43.3% of ~  36.39KiB at  862.03KiB/s ETA 00:00 (frag 1/2)"
                             "\r[download]  87.3% of ~  36.39KiB at    1.72MiB/s ETA 00:00 (frag 1/2)"
                             "\r[download] 100% of   36.39KiB in 00:00:00 at 518.13KiB/s             \n"
                             "[Merger] Merging formats into \"out/show.mp4\"\n"
                             "Deleting original file out/show.f1.m4a (pass -k to keep)\n";

// The run cut into ticks: one at every carriage return or line feed, as a slow pipe delivers it.
QStringList Ticks(const QString& run)
{
    QStringList ticks;
    qsizetype from = 0;
    for (qsizetype i = 1; i < run.size(); ++i)
        if (run[i] == u'\r' || run[i - 1] == u'\n') {
            ticks << run.mid(from, i - from);
            from = i;
        }
    ticks << run.mid(from);
    return ticks;
}

struct Shown
{
    QList<int> bars;
    QStringList amounts, statuses;
};

Shown Follow(TDownloadProgress& progress, const QStringList& ticks, const QLocale& locale = kC)
{
    Shown shown;
    for (const QString& t : ticks) {
        const TRowProgress row = progress.tick(t, locale);
        if (row.p1Value)
            shown.bars << *row.p1Value;
        if (row.textProgress)
            shown.amounts << *row.textProgress;
        if (row.textEta)
            shown.statuses << *row.textEta;
    }
    return shown;
}

void ExpectNeverBack(const QList<int>& bars)
{
    for (qsizetype i = 1; i < bars.size(); ++i)
        EXPECT_GE(bars[i], bars[i - 1]) << "at update " << i;
}

TEST(DownloadProgressParts, DashVideoAndAudioShowOneBarThatNeverGoesBack)
{
    for (const bool oneTick : {false, true}) {
        SCOPED_TRACE(oneTick ? "the whole run in one tick" : "one update per tick");
        TDownloadProgress progress;
        const QString run = QString::fromUtf8(kDashRun);
        const Shown shown = Follow(progress, oneTick ? QStringList{run} : Ticks(run));
        ExpectNeverBack(shown.bars);
        ASSERT_FALSE(shown.bars.isEmpty());
        EXPECT_EQ(shown.bars.last(), 100);
        // The first part counts for half until the second part's size is known, then by size.
        if (!oneTick) {
            EXPECT_TRUE(shown.bars.contains(39)) << "79 % of the video";
            EXPECT_TRUE(shown.bars.contains(50));
        }
        // Both parts' amounts against both sizes; the tool's own speed; then the merge.
        EXPECT_EQ(shown.amounts.last(), "1.13 MB of 1.13 MB");
        if (!oneTick) {
            EXPECT_TRUE(shown.amounts.contains("0.86 MB of ~1.09 MB"));
            EXPECT_TRUE(shown.statuses.contains("Speed: 1.73 MB/s ETA: 00:01"));
            EXPECT_TRUE(shown.statuses.contains("Speed: 862.03 KB/s ETA: 00:00"));
        }
        EXPECT_EQ(shown.statuses.last(), "Merging…");
        EXPECT_EQ(progress.step(), "Merging…");
    }
}

TEST(DownloadProgressParts, SmallFirstPartThenALargeOneGoesOnFromWhereTheBarStands)
{
    TDownloadProgress progress;
    QStringList ticks{"[info] x: Downloading 1 format(s): 140+137\n[download] Destination: x.f140.m4a\n",
                      "\r[download]  50.0% of  100.00KiB at  100.00KiB/s ETA 00:01",
                      "\r[download] 100% of  100.00KiB in 00:00:01 at 100.00KiB/s\n",
                      "[download] Destination: x.f137.mp4\n"};
    for (int pct = 0; pct <= 100; pct += 10)
        ticks << QStringLiteral("\r[download] %1.0% of   10.00MiB at    1.00MiB/s ETA 00:05").arg(pct, 3);
    const Shown shown = Follow(progress, ticks);
    ExpectNeverBack(shown.bars);
    EXPECT_EQ(shown.bars.first(), 25);
    EXPECT_EQ(shown.bars.last(), 100);
    // It moves with the large part rather than standing still until the sizes catch up.
    EXPECT_GT(shown.bars[shown.bars.size() - 6], 50);
    EXPECT_EQ(shown.amounts.last(), "10.10 MB of 10.10 MB");
}

TEST(DownloadProgressParts, PartsWithoutSizesCountByTheirOrder)
{
    TDownloadProgress progress;
    const Shown shown =
        Follow(progress,
               {"[info] x: Downloading 1 format(s): 1+2+3\n[download] Destination: x.f1\n",
                "\r[download]  50.0% at  Unknown B/s ETA Unknown", "\n[download] Destination: x.f2\n",
                "\r[download]  50.0% at  Unknown B/s ETA Unknown", "\n[download] x.f3 has already been downloaded\n"});
    EXPECT_EQ(shown.bars, (QList<int>{16, 16, 50, 100}));
    EXPECT_TRUE(shown.statuses.isEmpty()) << "no speed or time left until the tool tells them";
}

TEST(DownloadProgressParts, AnUpdateCutBetweenTwoTicksIsReadWhole)
{
    TDownloadProgress progress;
    TRowProgress row = progress.tick("[download] Destination: a.mp4\n\r[download]  45.3% of   12.34MiB at  512.0", kC);
    EXPECT_FALSE(row.p1Value);
    EXPECT_FALSE(row.textEta);
    row = progress.tick("0KiB/s ETA 00:13", kC);
    EXPECT_EQ(row.p1Value, 45);
    EXPECT_EQ(row.textProgress, "5.59 MB of 12.34 MB");
    EXPECT_EQ(row.textEta, "Speed: 512.00 KB/s ETA: 00:13");
    // A tick with nothing new shows the same.
    row = progress.tick({}, kC);
    EXPECT_EQ(row.p1Value, 45);
    EXPECT_EQ(row.textEta, "Speed: 512.00 KB/s ETA: 00:13");
    // The user's decimal mark.
    row = progress.tick({}, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(row.textEta, "Speed: 512,00 KB/s ETA: 00:13");
}

TEST(DownloadProgressParts, AContinuedDownloadStartsWhereItsBarStood)
{
    TDownloadProgress progress;
    progress.startFrom(60);
    EXPECT_FALSE(progress.tick("[download] Resuming download at byte 123\n", kC).p1Value);
    EXPECT_EQ(progress.tick("\r[download]  40.0% of   10.00MiB at    1.00MiB/s ETA 00:06", kC).p1Value, 60);
    EXPECT_EQ(progress.tick("\r[download] 100% of   10.00MiB in 00:00:06 at 1.00MiB/s\n", kC).p1Value, 100);

    // A server that cannot continue: the tool starts over and the bar with it.
    TDownloadProgress over;
    over.startFrom(60);
    over.tick("[download] Unable to resume\n\r[download]   5.0% of   10.00MiB at    1.00MiB/s ETA 00:09", kC);
    EXPECT_EQ(over.bar(), 5);
}

struct StepCase
{
    const char* name;
    const char* line;
    const char* shown;
};

std::ostream& operator<<(std::ostream& os, const StepCase& c)
{
    return os << c.name;
}

class DownloadProgressSteps : public ::testing::TestWithParam<StepCase>
{};

// After the download the row says what the tool does with the file, with a full bar.
TEST_P(DownloadProgressSteps, SayWhatTheToolDoes)
{
    const StepCase& c = GetParam();
    TDownloadProgress progress;
    progress.tick("[download] Destination: a.mp4\n\r[download] 100% of   12.34MiB in 00:00:03 at 4.00MiB/s\n", kC);
    const TRowProgress row = progress.tick(QString::fromUtf8(c.line), kC);
    EXPECT_EQ(row.p1Value, 100);
    EXPECT_EQ(row.textEta, QString::fromUtf8(c.shown));
    EXPECT_EQ(row.textProgress, "12.34 MB of 12.34 MB");
}

INSTANTIATE_TEST_SUITE_P(
    ToolLines, DownloadProgressSteps,
    ::testing::Values(
        StepCase{"Merger", "[Merger] Merging formats into \"a.mp4\"\n", "Merging…"},
        StepCase{"EmbedSubtitle", "[EmbedSubtitle] Embedding subtitles in \"a.mp4\"\n", "Embedding subtitles…"},
        StepCase{"Metadata", "[Metadata] Adding metadata to \"a.mp4\"\n", "Adding metadata…"},
        StepCase{"EmbedThumbnail", "[EmbedThumbnail] ffmpeg: Adding thumbnail to \"a.mp4\"\n", "Embedding thumbnail…"},
        StepCase{"ExtractAudio", "[ExtractAudio] Destination: a.mp3\n", "Extracting audio…"},
        StepCase{"Fixup", "[FixupM3u8] Fixing MPEG-TS in MP4 container of \"a.mp4\"\n", "Finishing…"},
        StepCase{"Unknown", "[SomethingNew] a line of a later tool\n", "Speed: 4.00 MB/s ETA: 00:00"}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// The queue with the packed tool against the local HTTP server, its output copied aside so that
// the test can compare the figures shown with the ones the tool wrote.
struct ServedCase
{
    const char* name;
    qint64 bytes;      // a single file of this size; 0 for the DASH manifest
    int rate;          // bytes per second served
    const char* shown; // the size as the row shows it; empty: within 1 % of the served size
    const char* speed; // the unit the tool's speed comes in, at this rate, once it has started
};

std::ostream& operator<<(std::ostream& os, const ServedCase& c)
{
    return os << c.name;
}

class DownloadProgressServed : public ::testing::TestWithParam<ServedCase>
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(s_site.start([](const QString& root) {
            for (const qint64 bytes : {qint64(600) * 1024, qint64(3) * 1024 * 1024}) {
                QFile f(root + QStringLiteral("/file%1.mp4").arg(bytes));
                QByteArray data(bytes, '\0');
                for (qint64 i = 0; i < bytes; ++i)
                    data[i] = static_cast<char>((i * 7919) >> 5);
                if (!f.open(QIODevice::WriteOnly) || f.write(data) != bytes)
                    return false;
            }
            // Separate video and audio, as a DASH manifest offers them.
            if (!test::MakeTestVideo(root + "/clip.mp4", 4.0, "640x480"))
                return false;
            const test::ProcessResult dash =
                test::RunProgram("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-i", root + "/clip.mp4", "-map",
                                            "0:v", "-map", "0:a", "-c", "copy", "-f", "dash", root + "/show.mpd"});
            return dash.exitCode == 0 && QFile::remove(root + "/clip.mp4");
        })) << s_site.error().toStdString();
    }
    static void TearDownTestSuite() { s_site.stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_site.ok());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(ToolDir()));
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/out"));
        // The packed tool, with what it writes on standard output copied to a file on the way.
        QFile tool(ToolDir() + "/youtube-dl");
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/usr/bin/env python3\n"
                   "import os, subprocess, sys\n"
                   "log = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'stdout.log'), 'ab')\n"
                   "p = subprocess.Popen([" +
                   QByteArray("'" VANTELO_BINARY_DIR "/tool/youtube-dl'") +
                   "] + sys.argv[1:], stdout=subprocess.PIPE)\n"
                   "while True:\n"
                   "    b = os.read(p.stdout.fileno(), 65536)\n"
                   "    if not b:\n"
                   "        break\n"
                   "    os.write(1, b)\n"
                   "    log.write(b)\n"
                   "    log.flush()\n"
                   "sys.exit(p.wait())\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_queue.setToolFolder(ToolDir());
        m_queue.setOutputFolder(m_dir.path() + "/out");
    }
    QString ToolDir() const { return m_dir.path() + "/tool"; }
    QString ToolOutput() const
    {
        QFile f(ToolDir() + "/stdout.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A page the generic extractor reads, its video served at `videoPath`.
    static QString Page(const QString& name, const QString& videoPath) { return s_site.page(name, videoPath); }

    static test::ServedSite s_site;
    QTemporaryDir m_dir;
    DownloadQueue m_queue;
};

test::ServedSite DownloadProgressServed::s_site;

TEST_P(DownloadProgressServed, ShowsTheServedSizeTheToolsSpeedAndABarThatNeverGoesBack)
{
    const ServedCase& c = GetParam();
    qint64 served = c.bytes;
    QString address;
    if (c.bytes > 0) {
        address =
            Page(QStringLiteral("%1.html").arg(c.name), QStringLiteral("/slow/%1/file%2.mp4").arg(c.rate).arg(c.bytes));
    } else {
        served = 0;
        for (const QFileInfo& f : QDir(s_site.root()).entryInfoList({"*.m4s"}, QDir::Files))
            served += f.size();
        address = s_site.url(QStringLiteral("/slow/%1/show.mpd").arg(c.rate));
        ToolOptions options;
        applyQuality(options, Quality::UpTo1080, findFfmpeg());
        m_queue.setToolOptions(options);
    }
    const quint64 id = m_queue.add({address, QStringLiteral("%1.mp4").arg(c.name), c.name});
    QList<int> bars;
    QStringList amounts, statuses;
    QObject::connect(&m_queue, &DownloadQueue::changed, [&](quint64 changed) {
        const QueueEntry* e = m_queue.find(changed);
        if (!e || e->state != EntryState::Downloading)
            return;
        bars << e->progress;
        if (!e->progressText.isEmpty() && (amounts.isEmpty() || amounts.last() != e->progressText))
            amounts << e->progressText;
        if (!e->speedText.isEmpty())
            statuses << e->speedText;
    });
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    const QueueEntry* e = m_queue.find(id);
    ASSERT_EQ(e->state, EntryState::Done) << ToolOutput().toStdString();
    if (c.bytes > 0)
        EXPECT_EQ(QFileInfo(e->targetPath).size(), c.bytes);
    const QString log = ToolOutput();

    // The bar never goes back.
    ASSERT_FALSE(bars.isEmpty());
    ExpectNeverBack(bars);

    // Every amount is a number with a unit, against the served size.
    ASSERT_FALSE(amounts.isEmpty()) << log.toStdString();
    static const QRegularExpression amount(
        QStringLiteral("^(\\d+\\.\\d\\d) ([KMG]B) of (~?)(\\d+\\.\\d\\d) ([KMG]B)$"));
    for (const QString& a : amounts)
        EXPECT_TRUE(amount.match(a).hasMatch()) << a.toStdString();
    if (c.bytes > 0) {
        for (const QString& a : amounts)
            EXPECT_TRUE(a.endsWith(QStringLiteral(" of ") + c.shown)) << a.toStdString();
    } else {
        const auto m = amount.match(amounts.last());
        ASSERT_TRUE(m.hasMatch()) << amounts.last().toStdString();
        const double unit = m.captured(5) == "KB" ? 1024.0 : m.captured(5) == "MB" ? 1048576.0 : 1073741824.0;
        // A total the tool estimates ("~", from the fragments seen so far) is near, not exact: the
        // last amount seen may come from before the last fragment, when the download is fast.
        const double tolerance = m.captured(3) == "~" ? 0.05 : 0.01;
        EXPECT_NEAR(m.captured(4).toDouble() * unit, double(served), served * tolerance)
            << amounts.join(" | ").toStdString();
    }

    // The speed is the tool's own figure, in the unit that fits it.
    static const QRegularExpression speed(QStringLiteral("^Speed: (\\d+\\.\\d\\d) (KB|MB)/s( ETA: [\\d:]+)?$"));
    int speeds = 0;
    bool unitSeen = false;
    for (const QString& s : statuses) {
        if (s == "Merging…")
            continue;
        const auto m = speed.match(s);
        if (!s.startsWith("Speed: "))
            continue;
        ASSERT_TRUE(m.hasMatch()) << s.toStdString();
        ++speeds;
        unitSeen |= m.captured(2) == QLatin1String(c.speed);
        const QString figure = m.captured(1) + (m.captured(2) == "KB" ? "KiB/s" : "MiB/s");
        EXPECT_TRUE(log.contains(QStringLiteral(" ") + figure)) << figure.toStdString();
        if (m.captured(2) == "KB")
            EXPECT_LT(m.captured(1).toDouble(), 1024.0) << s.toStdString();
        else
            EXPECT_GE(m.captured(1).toDouble(), 1.0) << s.toStdString();
    }
    EXPECT_GT(speeds, 0) << statuses.join(" | ").toStdString();
    if (*c.speed)
        EXPECT_TRUE(unitSeen) << statuses.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(LocalServer, DownloadProgressServed,
                         ::testing::Values(ServedCase{"File600KB", 600 * 1024, 200000, "600.00 KB", "KB"},
                                           ServedCase{"File3MB", 3 * 1024 * 1024, 2000000, "3.00 MB", "MB"},
                                           ServedCase{"DashTwoParts", 0, 400000, "", ""}),
                         [](const ::testing::TestParamInfo<ServedCase>& info) { return std::string(info.param.name); });

} // namespace
