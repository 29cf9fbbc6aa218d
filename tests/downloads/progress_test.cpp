/*
 * Checks how the download tool's console output becomes the three things a queue row shows: a bar
 * value, an amount text and a line with speed and time left. The same text goes through two
 * routes. GetPage and GetProgress pull raw figures out of it, the latter into fields that the
 * caller keeps, while a TDownloadProgress object remembers one download and returns finished
 * texts. Since that memory carries values from tick to tick, tests that need a clean start create
 * a new object. The table covers single first ticks; the tests after it cover carried values, line
 * breaks, odd characters, large input and use from several threads.
 */
#include "downloads/downloadprogress.h"
#include "downloads/progress.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <optional>
#include <thread>
#include <vector>

// Failures show the texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using vantelo::GetPage;
using vantelo::GetProgress;
using vantelo::TDownloadProgress;
using vantelo::toolBytes;
using vantelo::TProgressFields;
using vantelo::TRowProgress;

namespace {

const QLocale kC = QLocale::c();

// One row of the table: a chunk of tool output and what a first tick must make of it. An empty
// optional means that the tick leaves that part of the row unset, which differs from an empty text
// or a bar at 0.
struct TickCase
{
    const char* name;
    const char* text; // one whole tick
    // Only the whole part of a percentage found in the text, or "" when there is none. It can
    // differ from p1: a file that was downloaded already has no percentage, yet its bar is full.
    const char* page; // percent text
    std::optional<int> p1;
    std::optional<QString> progress;
    std::optional<QString> eta;
    // Affects only how figures are written for the user. The tool's own figures are read the same
    // way in every locale, so the German case reads "250.00MiB" and shows "250,00 MB".
    const char* locale = "C";
};

// googletest uses this to print the parameter, so a failure names its case instead of dumping the
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TickCase& c)
{
    return os << c.name;
}

class DisplayStepTable : public ::testing::TestWithParam<TickCase>
{};

// The first tick of a download.
TEST_P(DisplayStepTable, WritesTheRowFromTheNewestUpdate)
{
    // A new object for each case, so that a missing value shows up as unset and is not filled in
    // from an earlier tick.
    const TickCase& c = GetParam();
    TDownloadProgress progress;
    const TRowProgress row = progress.tick(QString::fromUtf8(c.text), QLocale(QString::fromUtf8(c.locale)));
    EXPECT_EQ(GetPage(QString::fromUtf8(c.text)), QString::fromUtf8(c.page));
    // The percentage is cut, not rounded: 47.1 gives 47 and 0.5 gives 0. With no percentage the
    // fragment counter steps in: at "frag 3/10" two of the ten are complete, which makes 20. With
    // an amount but neither of these, the bar is 0.
    EXPECT_EQ(row.p1Value, c.p1);
    // The amount is worked out from percentage and total and shown in the total's unit: 10.3% of
    // 300.36 KB is 30.94 KB, and 3.2% of 1.20 GB is 0.04 GB, not 39 MB. GB is the largest unit, so
    // 1.50TiB appears as 1536.00 GB, and KB the smallest, so 900 bytes appear as 0.88 KB.
    EXPECT_EQ(row.textProgress, c.progress);
    // Speed and time left are independent: either can stand alone, and only when both are unknown
    // is the text unset. The closing line tells the time taken, not the time left, and is shown as
    // ETA 00:00.
    EXPECT_EQ(row.textEta, c.eta);
}

// The tool's own lines as it writes them on a pipe (a carriage return before each update, numbers
// padded with spaces), with all fields empty before. Each figure is shown in the unit that fits,
// the amount in the unit of the size it is compared with.
INSTANTIATE_TEST_SUITE_P(
    ToolLines, DisplayStepTable,
    ::testing::Values(
        TickCase{"KiBSizeKiBSpeed", "\r[download]  10.3% of  300.36KiB at  735.59KiB/s ETA 00:00", "10", 10,
                 "30.94 KB of 300.36 KB", "Speed: 735.59 KB/s ETA: 00:00"},
        TickCase{"MiBSizeKiBSpeed", "\r[download]  47.1% of    3.46MiB at  388.60KiB/s ETA 00:04", "47", 47,
                 "1.63 MB of 3.46 MB", "Speed: 388.60 KB/s ETA: 00:04"},
        TickCase{"MiBSpeed", "\r[download]  12.0% of  250.00MiB at    2.50MiB/s ETA 01:28", "12", 12,
                 "30.00 MB of 250.00 MB", "Speed: 2.50 MB/s ETA: 01:28"},
        TickCase{"GiBSize", "\r[download]   3.2% of    1.20GiB at    5.00MiB/s ETA 03:58", "3", 3, "0.04 GB of 1.20 GB",
                 "Speed: 5.00 MB/s ETA: 03:58"},
        TickCase{"TiBSizeGiBSpeed", "\r[download]   0.5% of    1.50TiB at    1.00GiB/s ETA 25:36", "0", 0,
                 "7.68 GB of 1536.00 GB", "Speed: 1024.00 MB/s ETA: 25:36"},
        TickCase{"Bytes", "\r[download]  50.0% of  900.00B at  450.00B/s ETA 00:01", "50", 50, "0.44 KB of 0.88 KB",
                 "Speed: 0.44 KB/s ETA: 00:01"},
        TickCase{"ZeroPercent", "\r[download]   0.0% of    3.05MiB at   87.47KiB/s ETA 00:35", "0", 0,
                 "0.00 MB of 3.05 MB", "Speed: 87.47 KB/s ETA: 00:35"},
        TickCase{"EstimatedSizeAndHours", "\r[download]  20.0% of ~  52.10MiB at  640.25KiB/s ETA 01:05:09", "20", 20,
                 "10.42 MB of ~52.10 MB", "Speed: 640.25 KB/s ETA: 01:05:09"},
        TickCase{"Fragments", "\r[download]   1.6% of ~  76.10MiB at  512.00KiB/s ETA 02:30 (frag 3/184)", "1", 1,
                 "1.22 MB of ~76.10 MB", "Speed: 512.00 KB/s ETA: 02:30"},
        TickCase{"UnknownSpeedAndEta", "\r[download]   0.3% of  300.36KiB at  Unknown B/s ETA Unknown", "0", 0,
                 "0.90 KB of 300.36 KB", std::nullopt},
        TickCase{"UnknownEta", "\r[download]   5.0% of   10.00MiB at    1.00MiB/s ETA Unknown", "5", 5,
                 "0.50 MB of 10.00 MB", "Speed: 1.00 MB/s"},
        TickCase{"UnknownSpeed", "\r[download]   5.0% of   10.00MiB at  Unknown B/s ETA 00:09", "5", 5,
                 "0.50 MB of 10.00 MB", "ETA: 00:09"},
        TickCase{"NoPercentage", "\r[download]   N/A% at  Unknown B/s ETA Unknown", "", std::nullopt, std::nullopt,
                 std::nullopt},
        // Nothing tells how far the download is: the bar stands at its start.
        TickCase{"AmountWithoutTotal", "\r[download]    1.23MiB at  500.00KiB/s (00:00:02)", "", 0, "1.23 MB",
                 "Speed: 500.00 KB/s"},
        TickCase{"AmountWithoutTotalFragments", "\r[download]    1.23MiB at  500.00KiB/s (00:00:02) (frag 3/10)", "",
                 20, "1.23 MB", "Speed: 500.00 KB/s"},
        TickCase{"HundredWithDecimal", "\r[download] 100.0% of   12.34MiB at    1.02MiB/s ETA 00:00", "100", 100,
                 "12.34 MB of 12.34 MB", "Speed: 1.02 MB/s ETA: 00:00"},
        TickCase{"ClosingLine", "\r[download] 100% of    3.46MiB in 00:00:09 at 387.90KiB/s\n", "100", 100,
                 "3.46 MB of 3.46 MB", "Speed: 387.90 KB/s ETA: 00:00"},
        TickCase{"SeveralUpdatesTakeTheNewest",
                 "\r[download]  10.0% of   20.00MiB at  100.00KiB/s ETA 03:00"
                 "\r[download]  11.0% of   20.00MiB at  200.00KiB/s ETA 02:50"
                 "\r[download]  12.", // a partial update at the end
                 "11", 11, "2.20 MB of 20.00 MB", "Speed: 200.00 KB/s ETA: 02:50"},
        TickCase{"TrailingPadding", "\r[download]   0.1% of    2.23MiB at    2.59MiB/s ETA 00:00  ", "0", 0,
                 "0.00 MB of 2.23 MB", "Speed: 2.59 MB/s ETA: 00:00"},
        TickCase{"UpdateThenWarningOnStderr",
                 "\r[download]  45.3% of   12.34MiB at  512.00KiB/s ETA 00:13WARNING: [generic] Falling back on "
                 "generic information extractor\n",
                 "45", 45, "5.59 MB of 12.34 MB", "Speed: 512.00 KB/s ETA: 00:13"},
        TickCase{"UpdateThenLineOnStderr",
                 "\r[download]  45.3% of   12.34MiB at  512.00KiB/s ETA 00:13\nWARNING: a warning\n", "45", 45,
                 "5.59 MB of 12.34 MB", "Speed: 512.00 KB/s ETA: 00:13"},
        // An update without a time left, ending in the word ETA, is not read; the next one is.
        TickCase{
            "EtaThenLineBreak",
            "\r[download]   0.4% of 12.34MiB at 90.00KiB/s ETA\n[download]   0.5% of 12.34MiB at 95.00KiB/s ETA 02:10",
            "0", 0, "0.06 MB of 12.34 MB", "Speed: 95.00 KB/s ETA: 02:10"},
        TickCase{"DestinationLineOnly", "[download] Destination: /tmp/out/My Clip-clip.mp4\n", "", std::nullopt,
                 std::nullopt, std::nullopt},
        // The file is whole already: the bar is full, but the title's figure is no amount.
        TickCase{"TitleThatLooksLikeAFigure", "[download] 5MiB of fun-x.mp4 has already been downloaded\n", "", 100,
                 std::nullopt, std::nullopt},
        // The user's decimal mark; the tool's own is always a full stop.
        TickCase{"GermanMiB", "\r[download]  12.0% of  250.00MiB at    2.50MiB/s ETA 01:28", "12", 12,
                 "30,00 MB of 250,00 MB", "Speed: 2,50 MB/s ETA: 01:28", "de_DE"},
        TickCase{"FrenchKiB", "\r[download]  10.3% of  300.36KiB at  735.59KiB/s ETA 00:00", "10", 10,
                 "30,94 KB of 300,36 KB", "Speed: 735,59 KB/s ETA: 00:00", "fr_FR"},
        TickCase{"GermanLargeAmountWithoutGroupSeparator", "\r[download]  90.0% of 1000.00MiB at 512.00KiB/s ETA 10:00",
                 "90", 90, "900,00 MB of 1000,00 MB", "Speed: 512,00 KB/s ETA: 10:00", "de_DE"},
        TickCase{"CommaInTheToolsFigures", "\r[download]  45.3% of 12,34MiB at 512,00KiB/s ETA 00:13", "45", 45,
                 "5.59 MB of 12.34 MB", "Speed: 512.00 KB/s ETA: 00:13"}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

TEST(DisplayStep, CarriesFieldsOverWithinOneDownload)
{
    // Two separate memories are fed the same text: `fields` holds the tool's figures as written,
    // `progress` its own state for the row. Comparing both shows which figure a row text was made
    // from.
    TProgressFields fields;
    TDownloadProgress progress;
    const auto tick = [&](const QString& text) {
        GetProgress(fields, text);
        return progress.tick(text, kC);
    };
    // Sets the starting values, 45% and 512 KiB/s, that the next ticks keep or replace; the
    // returned row is covered by the table.
    tick(QStringLiteral("\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13"));

    // An unknown speed keeps the last one; the size and time left are the new ones. The bar does
    // not go back.
    TRowProgress row = tick(QStringLiteral("\r[download]  30.0% of 40.00MiB at  Unknown B/s ETA 00:23"));
    EXPECT_EQ(fields.strSpeed, QStringLiteral("512.00KiB/s"));
    EXPECT_EQ(fields.strSize, QStringLiteral("40.00MiB"));
    // The bar holds its highest value while the amount follows the new figures: the bar stays at
    // 45, but the text is 30% of 40.00 MB, which is 12.00 MB.
    EXPECT_EQ(row.p1Value, 45);
    EXPECT_EQ(row.textProgress, QStringLiteral("12.00 MB of 40.00 MB"));
    EXPECT_EQ(row.textEta, QStringLiteral("Speed: 512.00 KB/s ETA: 00:23"));

    // An update without a size uses the kept one.
    row = tick(QStringLiteral("\r[download]  50.0% at    1.00MiB/s ETA 00:20"));
    EXPECT_EQ(row.p1Value, 50);
    // The size comes from the tick before: 50% of the kept 40.00 MB.
    EXPECT_EQ(row.textProgress, QStringLiteral("20.00 MB of 40.00 MB"));
    EXPECT_EQ(row.textEta, QStringLiteral("Speed: 1.00 MB/s ETA: 00:20"));

    // A text with no update at all: no field changes; the row shows what it showed.
    const QString noUpdate = QStringLiteral("\n[download] Destination: My Clip-clip.mp4\n");
    row = tick(noUpdate);
    EXPECT_EQ(fields.strSpeed, QStringLiteral("1.00MiB/s"));
    EXPECT_EQ(fields.strETA, QStringLiteral("00:20"));
    EXPECT_EQ(fields.strSize, QStringLiteral("40.00MiB"));
    EXPECT_TRUE(GetPage(noUpdate).isEmpty());
    // The row repeats its last values here instead of leaving them unset, because this object has
    // seen updates before.
    EXPECT_EQ(row.p1Value, 50);
    EXPECT_EQ(row.textProgress, QStringLiteral("20.00 MB of 40.00 MB"));
    EXPECT_EQ(row.textEta, QStringLiteral("Speed: 1.00 MB/s ETA: 00:20"));
}

TEST(DisplayStep, EmptyTextIsNoUpdate)
{
    // The fields start filled, in the order size, speed, time left, so that clearing them by
    // mistake would be noticed.
    TProgressFields fields{QStringLiteral("12.34MiB"), QStringLiteral("512.00KiB/s"), QStringLiteral("00:13")};
    GetProgress(fields, QString());
    EXPECT_EQ(fields.strSize, QStringLiteral("12.34MiB"));
    EXPECT_EQ(fields.strSpeed, QStringLiteral("512.00KiB/s"));
    EXPECT_EQ(fields.strETA, QStringLiteral("00:13"));
    EXPECT_EQ(GetPage(QString()), QString());
    TDownloadProgress progress;
    const TRowProgress row = progress.tick(QString(), kC);
    // With no earlier tick there is nothing to repeat, so all three parts stay unset.
    EXPECT_FALSE(row.p1Value);
    EXPECT_FALSE(row.textProgress);
    EXPECT_FALSE(row.textEta);
}

TEST(ToolBytes, ReadsTheToolsFigures)
{
    // Units are powers of 1024 and the result is in bytes: 1.50KiB is 1.5 * 1024 = 1536. A comma
    // is taken as a decimal mark, and a leading "~", padding and a trailing "/s" do not matter.
    EXPECT_DOUBLE_EQ(*toolBytes(u"900.00B"), 900.0);
    EXPECT_DOUBLE_EQ(*toolBytes(u"1.50KiB"), 1536.0);
    EXPECT_DOUBLE_EQ(*toolBytes(u"12,50MiB"), 12.5 * 1048576.0);
    EXPECT_DOUBLE_EQ(*toolBytes(u"~  2.00GiB"), 2.0 * 1073741824.0);
    EXPECT_DOUBLE_EQ(*toolBytes(u"512.00KiB/s"), 512.0 * 1024.0);
    // No result, rather than 0, for anything that is not a figure with a unit of the tool. The
    // last text is in the form the rows show, which is not meant to be read back.
    EXPECT_FALSE(toolBytes(u""));
    EXPECT_FALSE(toolBytes(u"N/A"));
    EXPECT_FALSE(toolBytes(u"12.34"));
    EXPECT_FALSE(toolBytes(u"12.34 MB"));
}

TEST(GetProgress, FieldWithoutValueKeepsIt)
{
    TProgressFields fields{QStringLiteral("1.00MiB"), QStringLiteral("2.00KiB/s"), QStringLiteral("00:01")};
    // A percentage alone is a valid update. The unknown speed and time must not overwrite known
    // ones, nor may the absent size.
    GetProgress(fields, QStringLiteral("\r[download]   7.0% at  Unknown B/s ETA Unknown"));
    EXPECT_EQ(fields.strSize, QStringLiteral("1.00MiB"));
    EXPECT_EQ(fields.strSpeed, QStringLiteral("2.00KiB/s"));
    EXPECT_EQ(fields.strETA, QStringLiteral("00:01"));
}

TEST(GetProgress, LineBreaksOfEveryKindSeparateUpdates)
{
    // An update cut by a line break is no update; the one after the break is read. NEL, LS and PS
    // count as line breaks too.
    for (const QString brk :
         {QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("\v"),
          QStringLiteral("\f"), QString(QChar(0x85)), QString(QChar(0x2028)), QString(QChar(0x2029))}) {
        // New fields for each kind of break; otherwise the time read in the second half of one
        // round would still be there for the emptiness check of the next.
        TProgressFields fields;
        // The break falls inside the time, "00" and then ":13". Joining the two parts would give
        // 00:13, and taking the first alone would give 00; neither may be stored.
        GetProgress(fields,
                    QStringLiteral("[download]  5.0% of 12.34MiB at 1.00KiB/s ETA 00") + brk + QStringLiteral(":13"));
        EXPECT_TRUE(fields.strETA.isEmpty()) << fields.strETA.toStdString();
        // Here the break cuts the first update within its size. Had the pattern run across it, the
        // size would not be the 3.00MiB of the second update.
        GetProgress(fields, QStringLiteral("[download]  5.0% of 12") + brk +
                                QStringLiteral("[download]  6.0% of 3.00MiB at 1.00KiB/s ETA 00:14"));
        EXPECT_EQ(fields.strSize, QStringLiteral("3.00MiB"));
        EXPECT_EQ(fields.strETA, QStringLiteral("00:14"));
    }
}

TEST(GetProgress, NonAsciiTextAroundTheUpdate)
{
    // Titles in the destination line may hold any characters.
    TDownloadProgress progress;
    const TRowProgress row =
        progress.tick(QString::fromUtf8("[download] Destination: Çà et là — 日本語 🎬-x.mp4\n"
                                        "\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13"),
                      kC);
    EXPECT_EQ(row.p1Value, 45);
    EXPECT_EQ(row.textEta, QStringLiteral("Speed: 512.00 KB/s ETA: 00:13"));
    // A lone surrogate is no reason to fail.
    QString broken = QStringLiteral("\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13");
    // Half of a surrogate pair is not valid UTF-16, but a QString can hold it, for example when a
    // character is split between two reads.
    broken.prepend(QChar(0xD800));
    // A separate object, because the first one already stands at 45 and would return that even if
    // the broken text were not read at all.
    TDownloadProgress other;
    EXPECT_EQ(other.tick(broken, kC).p1Value, 45);
}

TEST(GetPage, PercentText)
{
    EXPECT_EQ(GetPage(QStringLiteral("[download]  45.3% of 1.00MiB at 1.00KiB/s ETA 00:01")), QStringLiteral("45"));
    EXPECT_EQ(GetPage(QStringLiteral("[download] 100.0% of 1.00MiB at 1.00KiB/s ETA 00:00")), QStringLiteral("100"));
    EXPECT_EQ(GetPage(QStringLiteral("\r[download] 100% of    1.00MiB in 00:01\n")), QStringLiteral("100"));
    // A percentage counts only in a line of the tool that begins with "[download]"; other text
    // holding a "%" gives an empty result.
    EXPECT_EQ(GetPage(QStringLiteral("no percentage here 45.3%")), QString());
    EXPECT_EQ(GetPage(QString()), QString());
}

TEST(DisplayStep, LargeChunkOfManyUpdates)
{
    // 64 KiB of updates as the tool writes them between two reads: the newest one counts.
    QString chunk;
    int i = 0;
    // Each update is 58 characters long, so the loop stops after 1130 of them and the last has i =
    // 1129. That gives 29.9%, a speed of 329.50 and 1129 % 60 = 49 seconds, the values expected
    // below. Changing the format string changes its length and with it all of these.
    while (chunk.size() < 64 * 1024) {
        chunk += QStringLiteral("\r[download] %1.%2% of    3.46MiB at  %3.50KiB/s ETA 00:%4")
                     .arg(i % 100, 3)
                     .arg(i % 10)
                     .arg(300 + i % 100)
                     .arg(i % 60, 2, 10, QChar(u'0'));
        ++i;
    }
    TProgressFields fields;
    GetProgress(fields, chunk);
    TDownloadProgress progress;
    const TRowProgress row = progress.tick(chunk, kC);
    EXPECT_EQ(GetPage(chunk), QStringLiteral("29"));
    EXPECT_EQ(fields.strSpeed, QStringLiteral("329.50KiB/s"));
    EXPECT_EQ(fields.strSize, QStringLiteral("3.46MiB"));
    EXPECT_EQ(fields.strETA, QStringLiteral("00:49"));
    // Uses the full 29.9% and not the 29 of the percent text: 0.299 * 3.46 = 1.03, where 29% would
    // give 1.00.
    EXPECT_EQ(row.textProgress, QStringLiteral("1.03 MB of 3.46 MB"));
}

TEST(DisplayStep, LargeChunkWithoutUpdatesOrWithLongDigitRuns)
{
    // Text that makes the pattern work hardest (long digit runs, many "%" and "ETA " without
    // a colon): the step ends and gives sensible values.
    const QString digits = QStringLiteral("[download] ") + QString(32 * 1024, QChar(u'7')) + QStringLiteral("xKiB");
    TDownloadProgress progress;
    TRowProgress row = progress.tick(digits, kC);
    EXPECT_FALSE(row.textEta);
    EXPECT_FALSE(row.textProgress);

    QString noise;
    // The "%%" stays as two characters, since no arg() is applied. Each piece starts like an
    // update but has neither a number before its "%" nor a time after "ETA".
    while (noise.size() < 64 * 1024)
        noise += QStringLiteral("\r[download] ETA %% 1.2 ");
    TProgressFields fields;
    GetProgress(fields, noise);
    EXPECT_TRUE(fields.strETA.isEmpty());
    TDownloadProgress other;
    row = other.tick(noise, kC);
    EXPECT_FALSE(row.textEta);
}

TEST(DisplayStep, PatternsAreSharedSafelyBetweenThreads)
{
    std::vector<std::thread> threads;
    // One counter for each thread, and the vector is at full size before any thread starts, so no
    // two threads write to the same element and nothing is moved while they run.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int k = 0; k < 2000; ++k) {
                // A new object in every round belongs to one thread alone and has no earlier
                // values to fall back on, so the text has to be parsed each time. What the threads
                // share is whatever tick() uses behind the objects.
                TDownloadProgress progress;
                const TRowProgress row = progress.tick(
                    QStringLiteral("\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13"), QLocale::c());
                // 45.3% of 12.34 is 5.59. Mismatches are only counted here and are reported from
                // the main thread at the end.
                if (row.textProgress != QStringLiteral("5.59 MB of 12.34 MB"))
                    ++failures[t];
            }
        });
    // The counters may be read only after the joins. A std::thread that is destroyed while still
    // joinable ends the program.
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace
