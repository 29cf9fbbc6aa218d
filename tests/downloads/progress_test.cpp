#include "downloads/progress.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <optional>
#include <thread>
#include <vector>

using vantelo::displayStep;
using vantelo::GetPage;
using vantelo::GetProgress;
using vantelo::parseSizeNumber;
using vantelo::TProgressFields;
using vantelo::TRowProgress;

namespace {

const QLocale kC = QLocale::c();

struct TickCase
{
    const char* name;
    const char* text; // one whole tick
    const char* page; // percent text
    std::optional<int> p1;
    std::optional<QString> progress;
    std::optional<QString> eta;
};

std::ostream& operator<<(std::ostream& os, const TickCase& c)
{
    return os << c.name;
}

class DisplayStepTable : public ::testing::TestWithParam<TickCase>
{};

TEST_P(DisplayStepTable, WritesTheRowFromOneUpdate)
{
    const TickCase& c = GetParam();
    TProgressFields fields;
    QString strPage = QStringLiteral("stale");
    const TRowProgress row = displayStep(fields, strPage, QString::fromUtf8(c.text), kC);
    EXPECT_EQ(strPage, QString::fromUtf8(c.page));
    EXPECT_EQ(row.p1Value, c.p1);
    EXPECT_EQ(row.textProgress, c.progress);
    EXPECT_EQ(row.textEta, c.eta);
}

// Each update as the tool writes it, preceded by a carriage return, with all fields empty before.
INSTANTIATE_TEST_SUITE_P(
    ToolLines, DisplayStepTable,
    ::testing::Values(
        TickCase{"MiBSizeKiBSpeed", "\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13", "45", 45,
                 "5.55 MB of 12.34 MB", "Speed: 512.00 KB/s ETA: 00:13"},
        TickCase{"ZeroPercent", "\r[download]   0.0% of 3.05MiB at 87.47KiB/s ETA 00:35", "0", 0, "0.00 MB of 3.05 MB",
                 "Speed: 87.47 KB/s ETA: 00:35"},
        TickCase{"EstimatedSizeAndHours", "\r[download]  20.0% of ~52.10MiB at 640.25KiB/s ETA 01:05:09", "20", 20,
                 "10.42 MB of 52.10 MB", "Speed: 640.25 KB/s ETA: 01:05:09"},
        TickCase{"SpeedInMiB", "\r[download]  12.0% of 250.00MiB at  2.50MiB/s ETA 01:28", "12", 12,
                 "30.00 MB of 250.00 MB", "Speed:  KB/s ETA: 01:28"},
        TickCase{"SizeInKiBTakenAsSpeed", "\r[download]  50.0% of 800.00KiB at 100.00KiB/s ETA 00:04", "50", 50,
                 std::nullopt, "Speed: 800.00 KB/s ETA: 00:04"},
        TickCase{"SizeInGiBSpeedTakenAsSize", "\r[download]   3.2% of 1.20GiB at  5.00MiB/s ETA 03:58", "3", 3,
                 "0.15 MB of 5.00 MB", "Speed:  KB/s ETA: 03:58"},
        TickCase{"HundredWithDecimal", "\r[download] 100.0% of 12.34MiB at  1.02MiB/s ETA 00:00", "100", 100,
                 "12.34 MB of 12.34 MB", "Speed:  KB/s ETA: 00:00"},
        TickCase{"ClosingLineHundredGivesOne", "\r[download] 100% of 12.34MiB in 00:25", "1", 1, "0.12 MB of 12.34 MB",
                 std::nullopt},
        TickCase{"UnknownSpeedAndEta", "\r[download]   5.0% of 10.00MiB at Unknown speed ETA Unknown ETA", "5", 5,
                 "0.50 MB of 10.00 MB", std::nullopt},
        // ETA followed directly by a line break: the match runs on into the next update.
        TickCase{
            "EtaThenLineBreak",
            "\r[download]   0.4% of 12.34MiB at 90.00KiB/s ETA\n[download]   0.5% of 12.34MiB at 95.00KiB/s ETA 02:10",
            "0", 0, "0.00 MB of 12.34 MB", "Speed: 90.00 KB/s ETA: [download]   0.5% of 12.34MiB at 95.00KiB/s 02:10"},
        // The packed tool's own lines: numbers padded with spaces, estimates, unknown values, fragments.
        TickCase{"ToolPaddedKiB", "\r[download]  10.3% of  300.36KiB at  735.59KiB/s ETA 00:00", "10", 10, std::nullopt,
                 "Speed: 300.36 KB/s ETA: 00:00"},
        TickCase{"ToolPaddedMiB", "\r[download]  47.1% of    3.46MiB at  388.60KiB/s ETA 00:04", "47", 47,
                 "1.63 MB of 3.46 MB", "Speed: 388.60 KB/s ETA: 00:04"},
        TickCase{"ToolUnknownSpeed", "\r[download]   0.3% of  300.36KiB at  Unknown B/s ETA Unknown", "0", 0,
                 std::nullopt, std::nullopt},
        TickCase{"ToolEstimatePadded", "\r[download]  20.0% of ~  52.10MiB at  640.25KiB/s ETA 01:05:09", "20", 20,
                 "10.42 MB of 52.10 MB", "Speed: 640.25 KB/s ETA: 01:05:09"},
        TickCase{"ToolFragments", "\r[download]   1.6% of ~  76.10MiB at  512.00KiB/s ETA 02:30 (frag 3/184)", "1", 1,
                 "0.76 MB of 76.10 MB", "Speed: 512.00 KB/s ETA: 02:30"},
        TickCase{"ToolClosingLine", "\r[download] 100% of    3.46MiB in 00:00:09 at 387.90KiB/s ", "1", 1,
                 "0.03 MB of 3.46 MB", std::nullopt},
        TickCase{"ToolTrailingSpaces", "\r[download]   0.1% of    2.23MiB at    2.59MiB/s ETA 00:00  ", "0", 0,
                 "0.00 MB of 2.23 MB", "Speed:  KB/s ETA: 00:00"},
        TickCase{"DestinationLineOnly", "[download] Destination: /tmp/out/My Clip-clip.mp4\n", "", std::nullopt,
                 std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

TEST(DisplayStep, CarriesFieldsOverWithinOneDownload)
{
    TProgressFields fields;
    QString strPage;
    displayStep(fields, strPage, QStringLiteral("\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13"), kC);

    TRowProgress row =
        displayStep(fields, strPage, QStringLiteral("\r[download]  30.0% of 40.00MiB at  1.20MiB/s ETA 00:23"), kC);
    EXPECT_EQ(fields.strSpeed, QStringLiteral("512.00"));
    EXPECT_EQ(fields.strSize, QStringLiteral("40.00"));
    EXPECT_EQ(row.p1Value, 30);
    EXPECT_EQ(row.textProgress, QStringLiteral("12.00 MB of 40.00 MB"));
    EXPECT_EQ(row.textEta, QStringLiteral("Speed: 512.00 KB/s ETA: 00:23"));

    // A text with no update at all: no field changes, only the status line is written again.
    row = displayStep(fields, strPage, QStringLiteral("[download] Destination: My Clip-clip.mp4\n"), kC);
    EXPECT_EQ(fields.strSpeed, QStringLiteral("512.00"));
    EXPECT_EQ(fields.strETA, QStringLiteral("00:23"));
    EXPECT_EQ(fields.strSize, QStringLiteral("40.00"));
    EXPECT_TRUE(strPage.isEmpty());
    EXPECT_FALSE(row.p1Value);
    EXPECT_FALSE(row.textProgress);
    EXPECT_EQ(row.textEta, QStringLiteral("Speed: 512.00 KB/s ETA: 00:23"));
}

TEST(DisplayStep, EmptyTextIsNoUpdate)
{
    TProgressFields fields{QStringLiteral("12.34"), QStringLiteral("512.00"), QStringLiteral("00:13")};
    QString strPage = QStringLiteral("45");
    const TRowProgress row = displayStep(fields, strPage, QString(), kC);
    EXPECT_FALSE(row.p1Value);
    EXPECT_FALSE(row.textProgress);
    EXPECT_FALSE(row.textEta);
    EXPECT_EQ(strPage, QStringLiteral("45"));
    EXPECT_EQ(fields.strSize, QStringLiteral("12.34"));
}

TEST(DisplayStep, SeveralUpdatesInOneChunkTakeTheOldest)
{
    TProgressFields fields;
    QString strPage;
    const TRowProgress row = displayStep(fields, strPage,
                                         QStringLiteral("\r[download]  10.0% of 20.00MiB at 100.00KiB/s ETA 03:00"
                                                        "\r[download]  11.0% of 20.00MiB at 200.00KiB/s ETA 02:50"
                                                        "\r[download]  12."), // a partial update at the end
                                         kC);
    EXPECT_EQ(strPage, QStringLiteral("10"));
    EXPECT_EQ(fields.strSpeed, QStringLiteral("100.00"));
    EXPECT_EQ(fields.strETA, QStringLiteral("03:00"));
    EXPECT_EQ(row.textProgress, QStringLiteral("2.00 MB of 20.00 MB"));
}

TEST(DisplayStep, AmountUsesTheLocaleDecimalMarkAndReadsAnySizeSeparator)
{
    struct Case
    {
        const char* locale;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE", "\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13", "5,55 MB of 12.34 MB"},
        {"en_US", "\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13", "5.55 MB of 12.34 MB"},
        {"fr_FR", "\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13", "5,55 MB of 12.34 MB"},
        // A size written with a comma matches too ("." is any character) and is read the same way.
        {"de_DE", "\r[download]  45.3% of 12,34MiB at 512,00KiB/s ETA 00:13", "5,55 MB of 12,34 MB"},
        {"en_US", "\r[download]  45.3% of 12,34MiB at 512,00KiB/s ETA 00:13", "5.55 MB of 12,34 MB"},
        // No group separator in large amounts.
        {"en_US", "\r[download]  90.0% of 4000.00MiB at 512.00KiB/s ETA 10:00", "3600.00 MB of 4000.00 MB"},
        {"de_DE", "\r[download]  90.0% of 4000.00MiB at 512.00KiB/s ETA 10:00", "3600,00 MB of 4000.00 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        TProgressFields fields;
        QString strPage;
        const TRowProgress row =
            displayStep(fields, strPage, QString::fromUtf8(c.text), QLocale(QString::fromUtf8(c.locale)));
        EXPECT_EQ(row.textProgress, QString::fromUtf8(c.expected));
    }
}

TEST(ParseSizeNumber, ReadsDigitsSeparatorFraction)
{
    EXPECT_DOUBLE_EQ(*parseSizeNumber(QStringLiteral("12.34")), 12.34);
    EXPECT_DOUBLE_EQ(*parseSizeNumber(QStringLiteral("12,34")), 12.34);
    EXPECT_DOUBLE_EQ(*parseSizeNumber(QStringLiteral("7 5")), 7.5);
    EXPECT_DOUBLE_EQ(*parseSizeNumber(QStringLiteral("800")), 800.0);
    EXPECT_DOUBLE_EQ(*parseSizeNumber(QStringLiteral("3.")), 3.0);
    EXPECT_FALSE(parseSizeNumber(QString()));
    EXPECT_FALSE(parseSizeNumber(QStringLiteral(".5")));
}

TEST(GetProgress, FieldWithoutMatchKeepsItsValue)
{
    TProgressFields fields{QStringLiteral("1.00"), QStringLiteral("2.00"), QStringLiteral("00:01")};
    GetProgress(fields, QStringLiteral("\r[download]   7.0% of 1.20GiB at Unknown speed ETA Unknown"));
    EXPECT_EQ(fields.strSize, QStringLiteral("1.00"));
    EXPECT_EQ(fields.strSpeed, QStringLiteral("2.00"));
    EXPECT_EQ(fields.strETA, QStringLiteral("00:01"));
}

TEST(GetProgress, LineBreaksOfEveryKindEndTheDot)
{
    // "." never crosses a line break, so "ETA 00" + break + ":13" is no time left; a time left on
    // the next line is found there. NEL, LS and PS count as line breaks too.
    for (const QString brk :
         {QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("\v"),
          QStringLiteral("\f"), QString(QChar(0x85)), QString(QChar(0x2028)), QString(QChar(0x2029))}) {
        TProgressFields fields;
        GetProgress(fields, QStringLiteral("ETA 00") + brk + QStringLiteral(":13"));
        EXPECT_TRUE(fields.strETA.isEmpty()) << fields.strETA.toStdString();
        GetProgress(fields, QStringLiteral("12") + brk + QStringLiteral("MiB"));
        EXPECT_TRUE(fields.strSize.isEmpty()) << fields.strSize.toStdString();
    }
}

TEST(GetProgress, NonAsciiTextAroundTheUpdate)
{
    // Titles in the destination line may hold any characters; offsets stay right in UTF-8.
    TProgressFields fields;
    QString strPage;
    const TRowProgress row = displayStep(fields, strPage,
                                         QString::fromUtf8("[download] Destination: Çà et là — 日本語 🎬-x.mp4\n"
                                                           "\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13"),
                                         kC);
    EXPECT_EQ(row.p1Value, 45);
    EXPECT_EQ(row.textEta, QStringLiteral("Speed: 512.00 KB/s ETA: 00:13"));
    // A lone surrogate is no reason to fail.
    QString broken = QStringLiteral("\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13");
    broken.prepend(QChar(0xD800));
    TProgressFields f2;
    QString p2;
    EXPECT_EQ(displayStep(f2, p2, broken, kC).p1Value, 45);
}

TEST(GetPage, PercentText)
{
    EXPECT_EQ(GetPage(QStringLiteral("45.3%")), QStringLiteral("45"));
    EXPECT_EQ(GetPage(QStringLiteral("100.0%")), QStringLiteral("100"));
    EXPECT_EQ(GetPage(QStringLiteral(" 100%")), QStringLiteral("1"));
    EXPECT_EQ(GetPage(QStringLiteral("no percentage here")), QString());
    EXPECT_EQ(GetPage(QString()), QString());
}

TEST(DisplayStep, LargeChunkOfManyUpdates)
{
    // 64 KiB of updates as the tool writes them between two reads.
    QString chunk;
    int i = 0;
    while (chunk.size() < 64 * 1024) {
        chunk += QStringLiteral("\r[download] %1.%2% of    3.46MiB at  %3.50KiB/s ETA 00:%4")
                     .arg(i % 100, 3)
                     .arg(i % 10)
                     .arg(300 + i % 100)
                     .arg(i % 60, 2, 10, QChar(u'0'));
        ++i;
    }
    TProgressFields fields;
    QString strPage;
    const TRowProgress row = displayStep(fields, strPage, chunk, kC);
    EXPECT_EQ(strPage, QStringLiteral("0"));
    EXPECT_EQ(fields.strSpeed, QStringLiteral("300.50"));
    EXPECT_EQ(fields.strSize, QStringLiteral("3.46"));
    EXPECT_EQ(fields.strETA, QStringLiteral("00:00"));
    EXPECT_EQ(row.textProgress, QStringLiteral("0.00 MB of 3.46 MB"));
}

TEST(DisplayStep, LargeChunkWithoutUpdatesOrWithLongDigitRuns)
{
    // Text that makes the patterns work hardest (long digit runs, many "%" and "ETA " without
    // a colon): the step ends and gives sensible values.
    const QString digits = QString(32 * 1024, QChar(u'7')) + QStringLiteral("xKiB");
    TProgressFields fields;
    QString strPage;
    TRowProgress row = displayStep(fields, strPage, digits, kC);
    EXPECT_FALSE(row.textEta);
    EXPECT_FALSE(row.textProgress);

    QString noise;
    while (noise.size() < 64 * 1024)
        noise += QStringLiteral("ETA %% 1.2 ");
    TProgressFields f2;
    QString p2;
    row = displayStep(f2, p2, noise, kC);
    EXPECT_TRUE(f2.strETA.isEmpty());
    EXPECT_FALSE(row.textEta);
}

TEST(DisplayStep, PatternsAreSharedSafelyBetweenThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int k = 0; k < 2000; ++k) {
                TProgressFields fields;
                QString page;
                const TRowProgress row = displayStep(
                    fields, page, QStringLiteral("\r[download]  45.3% of 12.34MiB at 512.00KiB/s ETA 00:13"),
                    QLocale::c());
                if (row.textProgress != QStringLiteral("5.55 MB of 12.34 MB"))
                    ++failures[t];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace
