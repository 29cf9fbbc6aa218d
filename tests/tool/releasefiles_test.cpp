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

// Feeds the parsers behind an update with good and damaged texts: checksum lists, the armored
// signing key, update rules, one archive's published checksum and the version the tool prints.
// Tables of rows drive parameterized tests, and the key tests compare the results with those of
// gpg, which must be installed. Two invented sums, A and B, stand in the lists, so that picking
// the wrong line shows up as the wrong sum.
const QByteArray kSumA = QByteArray(32, '\xaa');
const QByteArray kSumB = QByteArray(32, '\xbb');

struct ListCase
{
    // Also becomes the test's name, so it may hold only letters, digits and underscores and must
    // be unique in its table.
    const char* name;
    QByteArray list;
    bool found;
    // The 32 raw bytes, not their hex form; left empty in rows where no sum may be found.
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
    // Every row asks for the same name, "yt-dlp", so only the list varies.
    const Result<QByteArray> sum = listedSha256(c.list, QStringLiteral("yt-dlp"));
    EXPECT_EQ(sum.ok(), c.found) << sum.error().toStdString();
    if (c.found)
        EXPECT_EQ(*sum, c.sum);
}

// 64 hex digits each. Objects in one file are initialized from top to bottom, so these must stay
// below the raw sums they are made from.
const QByteArray a = kSumA.toHex();
const QByteArray b = kSumB.toHex();

// The name has to match as a whole: "yt-dlp.exe" and "yt-dlp_linux" are other files. Two different
// sums for the same name are refused instead of the first being taken, and 60 digits are not cut
// or padded to the 64 of a SHA-256.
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
    // Serves as gpg's home folder too, so the user's own keyring plays no part and is not changed.
    QTemporaryDir dir;
    const QString armored = dir.filePath(QStringLiteral("key.asc"));
    QFile file(armored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shippedSigningKey());
    // Closing writes out what is still buffered; gpg opens the file by name next and must find all
    // of it.
    file.close();
    const test::ProcessResult shown = test::RunProgram(QStringLiteral("gpg"), {QStringLiteral("--homedir"), dir.path(),
                                                                               QStringLiteral("--with-colons"),
                                                                               QStringLiteral("--show-keys"), armored});
    ASSERT_EQ(shown.exitCode, 0) << shown.text().toStdString();
    // In gpg's colon format the fingerprint is the tenth field of an "fpr" record, hence the nine
    // colons before it.
    EXPECT_TRUE(shown.text().contains(QStringLiteral("fpr:::::::::AC0CBBE6848D6A873464AF4E57CF65933B5A7581:")))
        << shown.text().toStdString();

    const test::ProcessResult dearmored =
        test::RunProgram(QStringLiteral("gpg"), {QStringLiteral("--homedir"), dir.path(), QStringLiteral("--dearmor"),
                                                 QStringLiteral("--output"), QStringLiteral("-"), armored});
    ASSERT_EQ(dearmored.exitCode, 0);
    const Result<QByteArray> ours = dearmorPublicKey(shippedSigningKey());
    ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
    // Compares the raw standard output, since the dearmored key is binary and would not survive a
    // conversion to text.
    EXPECT_EQ(*ours, dearmored.out);
}

TEST(SigningKey, TheExpectedFingerprintIsTheFirstKeysAsGnuPGComputesIt)
{
    const Result<QByteArray> packets = dearmorPublicKey(shippedSigningKey());
    ASSERT_TRUE(packets.ok());
    const Result<PublicKey> key = firstPublicKey(*packets);
    ASSERT_TRUE(key.ok()) << key.error().toStdString();
    EXPECT_EQ(key->fingerprint, QStringLiteral("AC0CBBE6848D6A873464AF4E57CF65933B5A7581"));
    // A second key after the first is not part of the trusted one.
    const Result<PublicKey> two = firstPublicKey(*packets + key->packets);
    ASSERT_TRUE(two.ok());
    // The input held the key twice, yet the packets returned must end where the second key begins.
    EXPECT_EQ(two->packets, key->packets);
    // The explicit size keeps the zero byte, which a plain C string would drop. Two bytes are too
    // few for a key, so the parser must fail and not read on.
    EXPECT_FALSE(firstPublicKey(QByteArray("\x99\x00", 2)).ok());
}

TEST(SigningKey, DamagedArmorIsRefused)
{
    QByteArray key = shippedSigningKey();
    // The blank line ends the armor's headers. Adding 10 skips its two newlines and eight
    // characters more, which lands inside the base64 body.
    const qsizetype at = key.indexOf("\n\n") + 10;
    // Swaps one base64 letter for another, so the text still decodes and only its content is
    // wrong. The choice between A and B makes sure that the letter really changes.
    key[at] = key[at] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(dearmorPublicKey(key).ok());
    EXPECT_FALSE(dearmorPublicKey("not a key").ok());
    EXPECT_FALSE(dearmorPublicKey(shippedSigningKey().left(600)).ok()); // no end line
}

struct RulesCase
{
    const char* name;
    const char* rules;
    // The description of the running system that the rules' patterns are matched against.
    const char* identifier;
    UpdateHold::Kind kind;
    // The version the rule holds the system at; empty when no rule applies.
    const char* version;
};

void PrintTo(const RulesCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateRulesTest : public ::testing::TestWithParam<RulesCase>
{};

TEST_P(UpdateRulesTest, TheFirstMatchingRuleDecides)
{
    const RulesCase& c = GetParam();
    // The repository and the release on offer, 2026.06.09, are the same for all rows; only the
    // rules and the system change.
    const UpdateHold hold = applyUpdateRules(QString::fromUtf8(c.rules), QStringLiteral("yt-dlp/yt-dlp"),
                                             QString::fromUtf8(c.identifier), QStringLiteral("2026.06.09"));
    EXPECT_EQ(hold.kind, c.kind);
    EXPECT_EQ(hold.version, QString::fromUtf8(c.version));
}

const char kLinux[] = "zip Python 3.11.2 (CPython x86_64 64bit) - Linux-6.1.0-x86_64-with-glibc2.36 (OpenSSL 3.0.15, "
                      "glibc 2.36)";
const char kOldPython[] = "zip Python 3.8.10 (CPython x86_64 64bit) - Linux-5.4.0-x86_64-with-glibc2.31 (OpenSSL "
                          "1.1.1f, glibc 2.31)";
// The doubled backslash reaches the parser as one, so "3\\.8" is a pattern for a literal "3.8".
// The first line is a comment that must be passed over.
const char kChannelRules[] = "# This file is used for regulating self-update\n"
                             "lock 2022.08.18.36 .+ Python 3\\.6\n"
                             "lock 2024.10.22 zip Python 3\\.8\n"
                             "lock 2025.08.11 darwin_legacy_exe .+\n";

// For the old Python, the 3.6 rule fails on "Python 3.8.10" and the next one matches, giving
// 2024.10.22. A pattern has to match from the start, so "Python 3\\.8" alone misses text that
// begins with "zip". Once a lockV2 line is present the plain lock lines no longer count, even if
// they would match, and a lockV2 line counts only for its own repository. A rule that names the
// offered release itself still answers HeldAt.
INSTANTIATE_TEST_SUITE_P(
    Rules, UpdateRulesTest,
    ::testing::Values(
        RulesCase{"NoRules", "", kLinux, UpdateHold::Kind::None, ""},
        RulesCase{"NoRuleForThisSystem", kChannelRules, kLinux, UpdateHold::Kind::None, ""},
        RulesCase{"OldPythonHeld", kChannelRules, kOldPython, UpdateHold::Kind::HeldAt, "2024.10.22"},
        RulesCase{"PatternMatchesFromTheStartOnly", "lock 2024.10.22 Python 3\\.8\n", kOldPython,
                  UpdateHold::Kind::None, ""},
        RulesCase{"FirstMatchWins", "lock 2023.11.16 zip .+\nlock 2024.10.22 zip .+\n", kLinux,
                  UpdateHold::Kind::HeldAt, "2023.11.16"},
        RulesCase{"SecondVersionReadAloneWhenPresent",
                  "lock 2024.10.22 zip .+\nlockV2 yt-dlp/yt-dlp 2025.01.01 win_exe .+\n", kLinux,
                  UpdateHold::Kind::None, ""},
        RulesCase{"SecondVersionForThisRepository",
                  "lockV2 yt-dlp/yt-dlp-nightly-builds 2023.11.15.232826 zip .+\nlockV2 yt-dlp/yt-dlp 2024.10.22 zip "
                  ".+\n",
                  kLinux, UpdateHold::Kind::HeldAt, "2024.10.22"},
        RulesCase{"OtherTagPassedOver", "lock pr1234 zip .+\n", kLinux, UpdateHold::Kind::None, ""},
        RulesCase{"HeldAtThisRelease", "lockV2 yt-dlp/yt-dlp 2026.06.09 zip .+\n", kLinux, UpdateHold::Kind::HeldAt,
                  "2026.06.09"},
        RulesCase{"BrokenPatternPassedOver", "lock 2024.10.22 zip (\nlock 2025.01.01 zip .+\n", kLinux,
                  UpdateHold::Kind::HeldAt, "2025.01.01"},
        RulesCase{"CrLfLines", "lock 2024.10.22 zip .+\r\n", kLinux, UpdateHold::Kind::HeldAt, "2024.10.22"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateRules, ANonVersionTagNamingTheReleaseRefusesIt)
{
    // The table passes over the tag "pr1234", which is neither a version nor the release on offer.
    // Here the tag is the offered release, and the answer is a refusal.
    const UpdateHold hold = applyUpdateRules(QStringLiteral("lock nightly zip .+\n"), QStringLiteral("yt-dlp/yt-dlp"),
                                             QString::fromUtf8(kLinux), QStringLiteral("nightly"));
    EXPECT_EQ(hold.kind, UpdateHold::Kind::Refused);
}

struct PublishedCase
{
    const char* name;
    QByteArray text;
    // Whether a sum is expected; where it is, it is always A, so the rows need no field for it.
    bool found;
};

void PrintTo(const PublishedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PublishedChecksumTest : public ::testing::TestWithParam<PublishedCase>
{};

TEST_P(PublishedChecksumTest, OnlyTheArchivesOwnChecksumCounts)
{
    const PublishedCase& c = GetParam();
    const Result<QByteArray> sum = publishedSha256(c.text, QStringLiteral("deno-x86_64-unknown-linux-gnu.zip"));
    EXPECT_EQ(sum.ok(), c.found) << sum.error().toStdString();
    if (c.found)
        EXPECT_EQ(*sum, kSumA);
}

// A folder before the name is ignored when names are compared. A checksum without a name is
// accepted only when it stands alone: two of them do not say which belongs to the archive. The row
// in PowerShell's layout has its hash in upper case, which must give the same bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, PublishedChecksumTest,
    ::testing::Values(
        PublishedCase{"OneNamedLine", a + "  deno-x86_64-unknown-linux-gnu.zip\n", true},
        PublishedCase{"AnotherFileListedFirst",
                      b + "  deno-aarch64-unknown-linux-gnu.zip\n" + a + "  deno-x86_64-unknown-linux-gnu.zip\n", true},
        PublishedCase{"OnlyAnotherFile", b + "  deno-aarch64-unknown-linux-gnu.zip\n", false},
        PublishedCase{"NameWithAFolder", a + " *target/release/deno-x86_64-unknown-linux-gnu.zip\n", true},
        PublishedCase{"BareChecksum", a + "\n", true},
        PublishedCase{"PowerShellLayout", "Algorithm : SHA256\nHash      : " + a.toUpper() + "\n", true},
        PublishedCase{"TwoBareChecksums", a + "\n" + b + "\n", false},
        PublishedCase{"NoChecksum", "Not Found\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase
{
    const char* text;
    // Empty when the text does not start with a real calendar date.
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
    // Uses the date parsed from the text rather than the row's own, so parsing and decision are
    // tested as one chain.
    EXPECT_EQ(jsRuntimeOptions(deno, toolVersionDate(QString::fromUtf8(c.text))), expected);
    // With no runtime found there is nothing to pass on, however new the tool is.
    EXPECT_TRUE(jsRuntimeOptions(std::nullopt, c.date).isEmpty());
}

// The limit lies between two neighbouring days: 2025.11.11 takes no runtimes and 2025.11.12 does.
// Anything after the date, such as ".232923" or "(nightly)", is ignored. 2099.02.30 looks like a
// late version but is no date, so it counts as unknown and gets no option.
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
