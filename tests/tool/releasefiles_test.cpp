// Reading what a release carries: checksum lists, the armored signing key, the tool's version.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/local_server.h"
#include "tool/updates/jsruntime.h"
#include "tool/updates/releasefiles.h"
#include "tool/updates/toolupdater.h"

using namespace vantelo;

namespace {

const QByteArray kSumA = QByteArray(32, '\xaa');
const QByteArray kSumB = QByteArray(32, '\xbb');

struct ListCase
{
    const char* name;
    QByteArray list;
    bool found;
    QByteArray sum;
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChecksumListTest : public ::testing::TestWithParam<ListCase>
{};

TEST_P(ChecksumListTest, FindsTheToolsLine)
{
    const ListCase& c = GetParam();
    const Result<QByteArray> sum = listedSha256(c.list, QStringLiteral("yt-dlp"));
    EXPECT_EQ(sum.ok(), c.found) << sum.error().toStdString();
    if (c.found)
        EXPECT_EQ(*sum, c.sum);
}

const QByteArray a = kSumA.toHex();
const QByteArray b = kSumB.toHex();

INSTANTIATE_TEST_SUITE_P(
    Lists, ChecksumListTest,
    ::testing::Values(ListCase{"TextMode", b + "  yt-dlp_macos\n" + a + "  yt-dlp\n", true, kSumA},
                      ListCase{"BinaryMode", a + " *yt-dlp\n", true, kSumA},
                      ListCase{"CrLfAndUpperCase", a.toUpper() + "  yt-dlp\r\n", true, kSumA},
                      ListCase{"OnlyALongerName", a + "  yt-dlp.exe\n" + b + "  yt-dlp_linux\n", false, {}},
                      ListCase{"TwoDifferentSums", a + "  yt-dlp\n" + b + "  yt-dlp\n", false, {}},
                      ListCase{"ShortHash", QByteArray(60, 'a') + "  yt-dlp\n", false, {}},
                      ListCase{"Empty", "", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SigningKey, ShippedKeyIsTheChannelsKeyAndDearmorsAsGnuPGDoes)
{
    QTemporaryDir dir;
    const QString armored = dir.filePath(QStringLiteral("key.asc"));
    QFile file(armored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shippedSigningKey());
    file.close();
    const test::ProcessResult shown = test::RunProgram(QStringLiteral("gpg"), {QStringLiteral("--homedir"), dir.path(),
                                                                               QStringLiteral("--with-colons"),
                                                                               QStringLiteral("--show-keys"), armored});
    ASSERT_EQ(shown.exitCode, 0) << shown.text().toStdString();
    EXPECT_TRUE(shown.text().contains(QStringLiteral("fpr:::::::::AC0CBBE6848D6A873464AF4E57CF65933B5A7581:")))
        << shown.text().toStdString();

    const test::ProcessResult dearmored =
        test::RunProgram(QStringLiteral("gpg"), {QStringLiteral("--homedir"), dir.path(), QStringLiteral("--dearmor"),
                                                 QStringLiteral("--output"), QStringLiteral("-"), armored});
    ASSERT_EQ(dearmored.exitCode, 0);
    const Result<QByteArray> ours = dearmorPublicKey(shippedSigningKey());
    ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
    EXPECT_EQ(*ours, dearmored.out);
}

TEST(SigningKey, DamagedArmorIsRefused)
{
    QByteArray key = shippedSigningKey();
    const qsizetype at = key.indexOf("\n\n") + 10;
    key[at] = key[at] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(dearmorPublicKey(key).ok());
    EXPECT_FALSE(dearmorPublicKey("not a key").ok());
    EXPECT_FALSE(dearmorPublicKey(shippedSigningKey().left(600)).ok()); // no end line
}

struct VersionCase
{
    const char* text;
    std::optional<QDate> date;
    bool takesJsRuntimes;
};

class ToolVersionTest : public ::testing::TestWithParam<VersionCase>
{};

TEST_P(ToolVersionTest, ReleaseDateDecidesOnJsRuntimes)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(toolVersionDate(QString::fromUtf8(c.text)), c.date);
    const JsRuntime deno{QStringLiteral("deno"), QStringLiteral("/opt/deno"), QStringLiteral("deno 2.5.0")};
    const QStringList expected = c.takesJsRuntimes ? QStringList{QStringLiteral("deno:/opt/deno")} : QStringList{};
    EXPECT_EQ(jsRuntimeOptions(deno, toolVersionDate(QString::fromUtf8(c.text))), expected);
    EXPECT_TRUE(jsRuntimeOptions(std::nullopt, c.date).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Versions, ToolVersionTest,
                         ::testing::Values(VersionCase{"2023.03.04\n", QDate(2023, 3, 4), false},
                                           VersionCase{"2025.11.11", QDate(2025, 11, 11), false},
                                           VersionCase{"2025.11.12", QDate(2025, 11, 12), true},
                                           VersionCase{"2025.12.08.232923", QDate(2025, 12, 8), true},
                                           VersionCase{"2026.01.29 (nightly)", QDate(2026, 1, 29), true},
                                           VersionCase{"2099.02.30", std::nullopt, false},
                                           VersionCase{"Traceback (most recent call last):", std::nullopt, false},
                                           VersionCase{"", std::nullopt, false}));

} // namespace
