// A part of a video: its command line and file name, the ffmpeg program's progress lines turned
// into the row's bar, the part kept in the kept list, which rows may get one, and the packed tool
// saving a part of a 60 s clip from the local HTTP server.
#include "downloads/downloadprogress.h"
#include "downloads/downloadqueue.h"
#include "downloads/progress.h"
#include "downloads/queuekeeper.h"
#include "downloads/queuestore.h"
#include "platform/text.h"
#include "support/local_server.h"
#include "support/queue_site.h"
#include "tool/commands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace vantelo;

namespace {

const QLocale kC = QLocale::c();

// ---- The command line and the file name ----------------------------------------------------

struct PartArgsCase
{
    const char* name;
    VideoPart part;
    QStringList expected; // between the -o value and "--"
    const char* fileName; // the name "Clip-x.mp4" is saved under
};

std::ostream& operator<<(std::ostream& os, const PartArgsCase& c)
{
    return os << c.name;
}

class PartArguments : public ::testing::TestWithParam<PartArgsCase>
{};

TEST_P(PartArguments, GoBeforeTheEndOfOptionsAndNameTheFile)
{
    const PartArgsCase& c = GetParam();
    const QString url = QStringLiteral("http://127.0.0.1/a.html");
    const QStringList expected = QStringList{"--no-playlist", "-o", "/out/x.mp4"} + c.expected + QStringList{"--", url};
    EXPECT_EQ(downloadArguments(url, "/out/x.mp4", {}, c.part), expected);
    EXPECT_EQ(partFileName(QStringLiteral("Clip-x.mp4"), c.part), QString::fromUtf8(c.fileName));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PartArguments,
    ::testing::Values(PartArgsCase{"Whole", {}, {}, "Clip-x.mp4"},
                      PartArgsCase{"EndNotAfterStart", {25, 25}, {}, "Clip-x.mp4"},
                      PartArgsCase{"Seconds",
                                   {10, 25},
                                   {"--download-sections", "*10-25", "--force-keyframes-at-cuts"},
                                   "Clip-x (10s-25s).mp4"},
                      PartArgsCase{"FromTheStart",
                                   {0, 65},
                                   {"--download-sections", "*0-65", "--force-keyframes-at-cuts"},
                                   "Clip-x (0s-1m05s).mp4"},
                      PartArgsCase{"Hours",
                                   {3723, 7200},
                                   {"--download-sections", "*3723-7200", "--force-keyframes-at-cuts"},
                                   "Clip-x (1h02m03s-2h00m00s).mp4"}),
    [](const ::testing::TestParamInfo<PartArgsCase>& info) { return std::string(info.param.name); });

// A name that already carries a part gets the new one in its place, never a second one, and the
// whole video's name back when the part is taken away; a name without an extension works too.
TEST(PartFileName, ReplacesAnEarlierPartAndKeepsOtherNames)
{
    EXPECT_EQ(partFileName("Clip-x (10s-25s).mp4", {30, 40}), "Clip-x (30s-40s).mp4");
    EXPECT_EQ(partFileName("Clip-x (10s-25s).mp4", {}), "Clip-x.mp4");
    EXPECT_EQ(partFileName("Clip-x", {1, 2}), "Clip-x (1s-2s)");
    EXPECT_EQ(partFileName("Clip (live).mp4", {1, 2}), "Clip (live) (1s-2s).mp4");
    EXPECT_NE(partFileName("Clip-x.mp4", {10, 25}), partFileName("Clip-x.mp4", {10, 26}));
}

struct ClockCase
{
    const char* name;
    const char* text;
    std::optional<int> seconds;
};

std::ostream& operator<<(std::ostream& os, const ClockCase& c)
{
    return os << c.name;
}

class ClockSeconds : public ::testing::TestWithParam<ClockCase>
{};

TEST_P(ClockSeconds, ReadTheTimesAUserWrites)
{
    const ClockCase& c = GetParam();
    EXPECT_EQ(clockSeconds(QString::fromUtf8(c.text)), c.seconds);
    if (c.seconds)
        EXPECT_EQ(clockSeconds(clockText(*c.seconds)), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClockSeconds,
    ::testing::Values(
        ClockCase{"Seconds", "75", 75}, ClockCase{"MinutesSeconds", "2:05", 125}, ClockCase{"Hours", "1:02:03", 3723},
        ClockCase{"Spaces", " 0:10 ", 10}, ClockCase{"Zero", "0", 0}, ClockCase{"LongMinutes", "90:00", 5400},
        ClockCase{"Empty", "", std::nullopt}, ClockCase{"SixtySeconds", "1:60", std::nullopt},
        ClockCase{"SixtyMinutes", "1:60:00", std::nullopt}, ClockCase{"OneDigit", "1:5", std::nullopt},
        ClockCase{"Negative", "-5", std::nullopt}, ClockCase{"Fraction", "1.5", std::nullopt},
        ClockCase{"EmptyField", "1::05", std::nullopt}, ClockCase{"FourFields", "1:00:00:00", std::nullopt},
        ClockCase{"MoreThanADay", "24:00:01", std::nullopt}, ClockCase{"Huge", "99999999999", std::nullopt}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

// ---- The ffmpeg program's progress --------------------------------------------------------

struct TimeCase
{
    const char* name;
    const char* line;
    std::optional<double> seconds;
};

std::ostream& operator<<(std::ostream& os, const TimeCase& c)
{
    return os << c.name;
}

class FfmpegTime : public ::testing::TestWithParam<TimeCase>
{};

TEST_P(FfmpegTime, IsReadFromItsUpdateLines)
{
    const TimeCase& c = GetParam();
    const std::optional<double> t = ffmpegTime(QString::fromUtf8(c.line));
    ASSERT_EQ(t.has_value(), c.seconds.has_value());
    if (t)
        EXPECT_NEAR(*t, *c.seconds, 1e-9);
}

// Lines as the packed tool's ffmpeg wrote them for a part of a loopback clip.
INSTANTIATE_TEST_SUITE_P(
    CapturedLines, FfmpegTime,
    ::testing::Values(
        TimeCase{"First",
                 "frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.04 bitrate=   8.3kbits/s speed=1.63x    ",
                 0.04},
        TimeCase{"Later",
                 "frame=  168 fps=163 q=28.0 size=       0kB time=00:00:06.73 bitrate=   0.1kbits/s speed=6.52x", 6.73},
        TimeCase{"Hours", "frame=99999 fps=25 q=28.0 size=  256000kB time=01:02:03.50 bitrate= 192.6kbits/s speed=1x",
                 3723.5},
        TimeCase{"Last",
                 "frame=  375 fps=170 q=-1.0 Lsize=     635kB time=00:00:14.97 bitrate= 347.4kbits/s speed=6.79x",
                 14.97},
        TimeCase{"NotAvailable", "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A",
                 std::nullopt},
        TimeCase{"Negative", "size=       0kB time=-00:00:00.02 bitrate=N/A speed=N/A", 0.0},
        TimeCase{"OtherLine", "[libx264 @ 0x55d451a4a800] frame I:2     Avg QP:19.62  size:  5658", std::nullopt},
        TimeCase{"WordEndingInTime", "runtime=00:00:05.00", std::nullopt},
        TimeCase{"ToolUpdate", "[download]  45.3% of   12.34MiB at  512.00KiB/s ETA 00:13", std::nullopt}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// The tool's own output for a part: nothing between its destination and its closing line.
const QString kPartOut = QStringLiteral("[info] clip: Downloading 1 format(s): mp4\n"
                                        "[info] clip: Downloading 1 time ranges: 10.0-25.0\n"
                                        "[download] Destination: out/Clip-x (10s-25s).mp4\n");

QString ffmpegUpdate(int frame, const char* time)
{
    return QStringLiteral("frame=%1 fps=163 q=28.0 size=       0kB time=%2 bitrate=   0.1kbits/s speed=6.52x    \r")
        .arg(frame, 5)
        .arg(QLatin1String(time));
}

// Standard error carries the ffmpeg program's updates: the bar follows them against the part's
// length, an update cut between two ticks is read whole, and the closing line fills it.
TEST(PartProgress, FollowsTheTimeWrittenAgainstThePartsLength)
{
    TDownloadProgress progress;
    progress.setPartLength(15);
    EXPECT_FALSE(progress.tick(kPartOut, kC, "Input #0, mov,mp4 from 'http://127.0.0.1/clip.mp4':\n").p1Value);
    const TRowProgress first = progress.tick({}, kC, ffmpegUpdate(76, "00:00:03.00"));
    EXPECT_EQ(first.p1Value, 20);
    EXPECT_EQ(first.textProgress, "0:03 of 0:15");
    // Two updates in one tick: the newer counts; the next one is cut after "time=00:00:1".
    const QString cut = ffmpegUpdate(272, "00:00:10.50");
    EXPECT_EQ(progress.tick({}, kC, ffmpegUpdate(168, "00:00:06.00") + cut.left(cut.indexOf("time=") + 12)).p1Value,
              40);
    EXPECT_EQ(progress.tick({}, kC, cut.mid(cut.indexOf("time=") + 12)).p1Value, 70);
    // An earlier time later (the audio's stream) does not take the bar back.
    EXPECT_EQ(progress.tick({}, kC, ffmpegUpdate(270, "00:00:09.00")).p1Value, 70);
    const TRowProgress last = progress.tick("\r[download] 100% of  634.78KiB in 00:00:02 at 255.04KiB/s\n", kC,
                                            "video:494kB audio:127kB subtitle:0kB other streams:0kB\n");
    EXPECT_EQ(last.p1Value, 100);
    EXPECT_EQ(last.textProgress, "634.78 KB of 634.78 KB");
}

// A whole download ignores what comes on standard error, as before.
TEST(PartProgress, AWholeDownloadDoesNotReadStandardError)
{
    TDownloadProgress progress;
    progress.tick("[download] Destination: a.mp4\n", kC);
    EXPECT_FALSE(progress.tick({}, kC, ffmpegUpdate(76, "00:00:03.00")).p1Value);
}

// ---- Which rows may get a part, and how the row shows it ----------------------------------

TEST(PartOfARow, OnlyARowThatHasFetchedNothingGetsOne)
{
    DownloadQueue queue;
    const quint64 waiting = queue.add({"http://127.0.0.1/a", "A-a.mp4", "A"});
    const quint64 unnamed = queue.add({"http://127.0.0.1/b", "", "B"});
    const quint64 held = queue.add({"http://127.0.0.1/c", "C-c.mp4", "C"});
    ASSERT_TRUE(queue.pause(held));
    QueueEntry failed;
    failed.address = "http://127.0.0.1/d";
    failed.fileName = "D-d.mp4";
    failed.title = "D";
    failed.state = EntryState::Failed;
    const quint64 failedId = queue.restore(failed);
    QueueEntry done = failed;
    done.state = EntryState::Done;
    const quint64 doneId = queue.restore(done);

    EXPECT_TRUE(queue.setPart(waiting, {10, 25}));
    EXPECT_EQ(queue.find(waiting)->part, (VideoPart{10, 25}));
    EXPECT_EQ(entryCaption(*queue.find(waiting)), QStringLiteral("A (0:10\u20130:25)"));
    EXPECT_TRUE(queue.setPart(held, {0, 3723}));
    EXPECT_EQ(entryCaption(*queue.find(held)), QStringLiteral("C (0:00\u20131:02:03)"));
    EXPECT_TRUE(queue.setPart(failedId, {1, 2}));
    EXPECT_FALSE(queue.setPart(unnamed, {1, 2}));
    EXPECT_FALSE(queue.setPart(doneId, {1, 2}));
    EXPECT_FALSE(queue.find(doneId)->part.isSet());
    // Taking the part away gives the whole video again.
    EXPECT_TRUE(queue.setPart(waiting, {}));
    EXPECT_FALSE(queue.find(waiting)->part.isSet());
    EXPECT_EQ(entryCaption(*queue.find(waiting)), QStringLiteral("A"));
}

// ---- The kept list ---------------------------------------------------------------------

class KeptPart : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString ListPath() const { return m_dir.path() + "/Queue.plist"; }
    void WriteList(const QByteArray& rows)
    {
        QFile f(ListPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<array>\n" +
                rows + "</array>\n</plist>\n");
    }
    static QByteArray Row(const QByteArray& extra)
    {
        return "<dict><key>Address</key><string>http://127.0.0.1/a</string><key>Title</key><string>A</string>"
               "<key>FileName</key><string>A-a.mp4</string><key>State</key><string>Waiting</string>" +
               extra + "</dict>\n";
    }
    QTemporaryDir m_dir;
};

TEST_F(KeptPart, AListWrittenWithAPartReadsBackTheSame)
{
    QueueStore store(m_dir.path());
    KeptEntry whole;
    whole.address = "http://127.0.0.1/a";
    whole.title = "A";
    whole.fileName = "A-a.mp4";
    KeptEntry part = whole;
    part.part = {10, 25};
    part.length = 60;
    KeptEntry paused = part;
    paused.state = EntryState::Paused;
    paused.targetPath = m_dir.path() + "/A-a (10s-25s).mp4";
    paused.fileName = "A-a (10s-25s).mp4";
    paused.progress = 40;
    const std::vector<KeptEntry> list{whole, part, paused};
    ASSERT_TRUE(store.save(list));
    const auto back = store.load();
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(*back, list);
}

TEST_F(KeptPart, AnOlderListOrABrokenPartReadsAsTheWholeVideo)
{
    WriteList(Row({}) + Row("<key>PartStart</key><integer>10</integer>") +
              Row("<key>PartStart</key><integer>25</integer><key>PartEnd</key><integer>10</integer>") +
              Row("<key>PartStart</key><string>10</string><key>PartEnd</key><integer>25</integer>") +
              Row("<key>PartStart</key><integer>-5</integer><key>PartEnd</key><integer>25</integer>") +
              Row("<key>PartStart</key><integer>5</integer><key>PartEnd</key><integer>25</integer>"));
    const auto back = QueueStore(m_dir.path()).load();
    ASSERT_TRUE(back) << back.error().toStdString();
    ASSERT_EQ(back->size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FALSE((*back)[i].part.isSet()) << i;
    EXPECT_EQ((*back)[5].part, (VideoPart{5, 25}));
}

// Setting a part is a change the keeper writes at once, not only when the program closes: a
// crash right after it keeps the part.
TEST_F(KeptPart, TheKeeperWritesAPartWhenItIsSet)
{
    DownloadQueue queue;
    QueueKeeper keeper(queue, m_dir.path());
    ASSERT_TRUE(keeper.load());
    const quint64 id = queue.add({"http://127.0.0.1/a", "A-a.mp4", "A"});
    ASSERT_TRUE(queue.setPart(id, {10, 25}));
    // Written within the keeper's pause between two writes, long before the deadline.
    const auto keptPart = [&] {
        const auto back = QueueStore(m_dir.path()).load();
        return back && back->size() == 1u ? back->front().part : VideoPart{};
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return keptPart() == VideoPart{10, 25}; }, 10000));
}

// ---- The packed tool against the local HTTP server --------------------------------------

bool MinuteClip(const QString& root)
{
    return test::MakeTestVideo(root + "/clip.mp4", 60.0);
}

class PartServed : public test::QueueOnSite<MinuteClip>
{
protected:
    // The length of the file's video stream and the time of its first frame, in seconds.
    static std::pair<double, double> Probe(const QString& path)
    {
        const test::ProcessResult r =
            test::RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "stream=duration,start_time", "-of", "csv=p=0", path});
        const QStringList fields = QString::fromUtf8(r.out).trimmed().split(u',');
        if (fields.size() != 2)
            return {-1, -1};
        return {fields[1].toDouble(), fields[0].toDouble()};
    }
    // Downloads the entry and gives the bars its row showed while it downloaded.
    QList<int> Download(quint64 id)
    {
        QList<int> bars;
        const auto watch = QObject::connect(&m_queue, &DownloadQueue::changed, [&](quint64 changed) {
            const QueueEntry* e = m_queue.find(changed);
            if (e && changed == id && e->state == EntryState::Downloading &&
                (bars.isEmpty() || bars.last() != e->progress))
                bars << e->progress;
        });
        m_queue.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
        QObject::disconnect(watch);
        return bars;
    }
};

constexpr double kFrame = 1.0 / 25;

// The part is saved with its own length, beside (not over) the whole video's name, and the row's
// bar moves through several values on the way while the tool says nothing on standard output.
TEST_F(PartServed, APartIsSavedWithItsLengthAndItsBarMoves)
{
    // Served slowly enough that the ffmpeg program reports several times on the way.
    const quint64 id = m_queue.add({s_site.page("clip.html", "/slow/300000/clip.mp4"), "Clip-clip.mp4", "Clip"});
    ASSERT_TRUE(m_queue.setPart(id, {10, 25}));
    const QList<int> bars = Download(id);
    const QueueEntry* e = m_queue.find(id);
    ASSERT_EQ(e->state, EntryState::Done) << e->toolOutput.toStdString();
    EXPECT_EQ(QFileInfo(e->targetPath).fileName(), "Clip-clip (10s-25s).mp4");
    const auto [length, first] = Probe(e->targetPath);
    EXPECT_NEAR(length, 15.0, kFrame);
    EXPECT_NEAR(first, 0.0, kFrame);
    int between = 0;
    for (int bar : bars)
        between += bar > 0 && bar < 100;
    EXPECT_GE(between, 2) << QStringList([&] {
                                 QStringList s;
                                 for (int b : bars)
                                     s << QString::number(b);
                                 return s;
                             }())
                                 .join(' ')
                                 .toStdString();
    for (qsizetype i = 1; i < bars.size(); ++i)
        EXPECT_GE(bars[i], bars[i - 1]);
}

// A part kept in the list comes back after a restart; a paused part starts over when it resumes
// (the tool cannot continue a part), and is saved whole with the right length.
TEST_F(PartServed, APausedPartStartsOverAndSurvivesARestart)
{
    const QString support = m_folders.path() + "/support";
    ASSERT_TRUE(QDir().mkpath(support));
    QList<int> bars;
    {
        QueueKeeper keeper(m_queue, support);
        ASSERT_TRUE(keeper.load());
        const quint64 id = m_queue.add({s_site.page("slow.html", "/slow/150000/clip.mp4"), "Clip-clip.mp4", "Clip"});
        ASSERT_TRUE(m_queue.setPart(id, {30, 40}));
        m_queue.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_queue.find(id)->progress > 0; }, 120000));
        ASSERT_TRUE(m_queue.pause(id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 60000));
        EXPECT_GT(m_queue.find(id)->progress, 0);
        ASSERT_TRUE(keeper.finish());
    }

    // The program starts again with the kept list.
    DownloadQueue restarted;
    restarted.setToolFolder(m_folders.tool());
    restarted.setOutputFolder(m_folders.out());
    QueueKeeper keeper(restarted, support);
    ASSERT_TRUE(keeper.load());
    ASSERT_EQ(restarted.count(), 1);
    const quint64 id = restarted.at(0).id;
    EXPECT_EQ(restarted.at(0).state, EntryState::Paused);
    EXPECT_EQ(restarted.at(0).part, (VideoPart{30, 40}));
    QObject::connect(&restarted, &DownloadQueue::changed, [&](quint64 changed) {
        const QueueEntry* e = restarted.find(changed);
        if (e && e->state == EntryState::Downloading)
            bars << e->progress;
    });
    restarted.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !restarted.isWorking(); }, 180000));
    const QueueEntry* e = restarted.find(id);
    ASSERT_EQ(e->state, EntryState::Done) << e->toolOutput.toStdString();
    EXPECT_EQ(QFileInfo(e->targetPath).fileName(), "Clip-clip (30s-40s).mp4");
    EXPECT_NEAR(Probe(e->targetPath).first, 10.0, kFrame);
    // The bar started over with the part.
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_EQ(bars.first(), 0);
    // Nothing unfinished is left beside it.
    EXPECT_EQ(QDir(m_folders.out()).entryList(QDir::Files), QStringList{"Clip-clip (30s-40s).mp4"});
}

} // namespace
