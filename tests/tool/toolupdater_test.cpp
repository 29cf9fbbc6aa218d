// Updating the tool from a local release server laid out like the real channel, every bad release
// leaving the working tool as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

#include "platform/plist.h"
#include "platform/process.h"
#include "release_fixture.h"
#include "tool/updates/toolupdater.h"

using namespace vantelo;
using namespace vantelo::test;

namespace {

QString runVersion(const QString& tool)
{
    RunRequest request;
    request.tool = tool;
    request.arguments = {QStringLiteral("--version")};
    request.limits.deadline = std::chrono::seconds(60);
    const RunOutput out = runToEnd(request);
    return out.completed() && out.exitStatus == 0 ? QString::fromUtf8(out.out).trimmed() : QString();
}

class ToolUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestReleases::get().error.isEmpty()) << TestReleases::get().error.toStdString();
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(QFile::copy(TestReleases::packedTool(), tool()));
        QFile::setPermissions(tool(), QFile::permissions(tool()) | QFileDevice::ExeOwner);
        m_oldTool = readAll(tool());
        m_updater.setToolFolder(m_folder.path());
    }

    QString tool() const { return m_folder.filePath(QStringLiteral("youtube-dl")); }
    QString previous() const { return m_folder.filePath(QStringLiteral("youtube-dl.previous")); }

    void useRelease(const QString& url)
    {
        UpdateSettings settings;
        settings.releaseUrl = url;
        settings.signingKeyFile = TestReleases::get().trustedKey();
        m_updater.setSettings(settings);
    }

    // Runs one update to its end: its status and the version it reports.
    std::pair<Status, QString> update()
    {
        QSignalSpy spy(&m_updater, &ToolUpdater::finished);
        m_updater.update();
        if (!spy.wait(180000))
            return {fail(QStringLiteral("no answer")), {}};
        return {spy.at(0).at(0).value<Status>(), spy.at(0).at(1).toString()};
    }

    // Nothing but the tool, as it was, and it still works.
    void expectUnchanged()
    {
        EXPECT_EQ(readAll(tool()), m_oldTool);
        EXPECT_FALSE(QFile::exists(previous()));
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("youtube-dl")});
        EXPECT_EQ(runVersion(tool()), QStringLiteral("2023.03.04"));
    }

    QTemporaryDir m_folder;
    QByteArray m_oldTool;
    ToolUpdater m_updater;
};

TEST_F(ToolUpdaterTest, GoodReleaseReplacesTheToolAndKeepsThePreviousOne)
{
    useRelease(TestReleases::get().url(QStringLiteral("good")));
    const auto [status, version] = update();
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    EXPECT_EQ(version, TestReleases::newVersion());
    EXPECT_EQ(readAll(tool()), readAll(TestReleases::get().file(QStringLiteral("good/yt-dlp"))));
    EXPECT_EQ(runVersion(tool()), TestReleases::newVersion());
    EXPECT_EQ(readAll(previous()), m_oldTool);
    EXPECT_TRUE(QFileInfo(tool()).isExecutable());
    // No download is left behind.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(ToolUpdaterTest, RestorePreviousSwapsBackAndForth)
{
    EXPECT_FALSE(m_updater.restorePrevious().ok()); // nothing kept yet
    EXPECT_EQ(readAll(tool()), m_oldTool);

    useRelease(TestReleases::get().url(QStringLiteral("good")));
    ASSERT_TRUE(update().first.ok());
    const QByteArray newTool = readAll(tool());

    ASSERT_TRUE(m_updater.restorePrevious().ok());
    EXPECT_EQ(readAll(tool()), m_oldTool);
    EXPECT_EQ(readAll(previous()), newTool);
    EXPECT_EQ(runVersion(tool()), QStringLiteral("2023.03.04"));

    ASSERT_TRUE(m_updater.restorePrevious().ok());
    EXPECT_EQ(runVersion(tool()), TestReleases::newVersion());
}

TEST_F(ToolUpdaterTest, CheckComparesTheInstalledToolWithTheSignedList)
{
    useRelease(TestReleases::get().url(QStringLiteral("good")));
    auto check = [this] {
        Result<bool> answer = fail(QStringLiteral("no answer"));
        const auto connection =
            QObject::connect(&m_updater, &ToolUpdater::checked, [&answer](const Result<bool>& r) { answer = r; });
        QSignalSpy spy(&m_updater, &ToolUpdater::checked);
        m_updater.check();
        EXPECT_TRUE(spy.wait(120000));
        QObject::disconnect(connection);
        return answer;
    };
    const Result<bool> before = check();
    ASSERT_TRUE(before.ok()) << before.error().toStdString();
    EXPECT_TRUE(*before);
    EXPECT_EQ(readAll(tool()), m_oldTool); // a check installs nothing
    ASSERT_TRUE(update().first.ok());
    const Result<bool> after = check();
    ASSERT_TRUE(after.ok());
    EXPECT_FALSE(*after);

    useRelease(TestReleases::get().url(QStringLiteral("bad-sig")));
    EXPECT_FALSE(check().ok());
}

struct BadRelease
{
    const char* name;
    const char* release; // folder below the server's root
    const char* prefix;  // a failure the server makes on purpose
    const char* reason;  // what the message must say
};

void PrintTo(const BadRelease& c, std::ostream* os)
{
    *os << c.name;
}

class BadReleaseTest : public ToolUpdaterTest, public ::testing::WithParamInterface<BadRelease>
{};

TEST_P(BadReleaseTest, SaysWhyAndChangesNothing)
{
    const BadRelease& c = GetParam();
    useRelease(TestReleases::get().url(QString::fromLatin1(c.release), QString::fromLatin1(c.prefix)));
    m_updater.setNetworkTimeout(std::chrono::seconds(2));
    const auto [status, version] = update();
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.error().contains(QString::fromUtf8(c.reason), Qt::CaseInsensitive))
        << status.error().toStdString();
    EXPECT_TRUE(version.isEmpty());
    expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Releases, BadReleaseTest,
                         ::testing::Values(BadRelease{"WrongChecksum", "wrong-sum", "", "does not match its checksum"},
                                           BadRelease{"SignedByAnotherKey", "bad-sig", "", "another key"},
                                           BadRelease{"ListChangedAfterSigning", "changed-list", "",
                                                      "changed after it was signed"},
                                           BadRelease{"Truncated", "good", "/truncate/100000", "cut short"},
                                           BadRelease{"NotFound", "missing", "", "HTTP 404"},
                                           BadRelease{"ServerError", "good", "/status/500", "HTTP 500"},
                                           BadRelease{"ServerStopsAnswering", "good", "/stall", "timed out"},
                                           BadRelease{"NewToolDoesNotStart", "broken", "", "does not work"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolUpdaterTest, NoNetworkSaysSo)
{
    // A port nothing listens on: the connection is refused, as with no route to the server.
    useRelease(QStringLiteral("http://127.0.0.1:9/release/"));
    const auto [status, version] = update();
    EXPECT_TRUE(status.error().contains(QStringLiteral("No network"))) << status.error().toStdString();
    expectUnchanged();
}

TEST_F(ToolUpdaterTest, WithoutTheSignatureCheckerNothingIsInstalled)
{
    useRelease(TestReleases::get().url(QStringLiteral("good")));
    m_updater.setVerifier(m_folder.filePath(QStringLiteral("no-gpgv-here")));
    const auto [status, version] = update();
    EXPECT_TRUE(status.error().contains(QStringLiteral("gpgv"))) << status.error().toStdString();
    expectUnchanged();
}

TEST_F(ToolUpdaterTest, TheShippedKeyIsTheDefaultAndRefusesTheTestRelease)
{
    UpdateSettings settings;
    settings.releaseUrl = TestReleases::get().url(QStringLiteral("good"));
    m_updater.setSettings(settings);
    const auto [status, version] = update();
    EXPECT_TRUE(status.error().contains(QStringLiteral("another key"))) << status.error().toStdString();
    expectUnchanged();
}

struct CheckDueCase
{
    const char* name;
    const char* checkForUpdates; // as stored; nullptr: not stored
    std::optional<int> hoursAgo; // the last check (negative: in the future); none: never
    bool due;
};

void PrintTo(const CheckDueCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckDueTest : public ::testing::TestWithParam<CheckDueCase>
{};

TEST_P(CheckDueTest, AtMostOnceADayAndNeverWhenTurnedOff)
{
    const CheckDueCase& c = GetParam();
    QTemporaryDir dir;
    const QString plist = dir.filePath(QStringLiteral("Settings.plist"));
    ASSERT_TRUE(CreatePlist(plist));
    WritePlist(plist, QStringLiteral("OutputDir"), QStringLiteral("/somewhere")); // a file of an older version
    if (c.checkForUpdates)
        WritePlist(plist, QStringLiteral("CheckForUpdates"), QString::fromLatin1(c.checkForUpdates));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (c.hoursAgo)
        UpdateSettings::recordCheck(plist, now.addSecs(-3600 * *c.hoursAgo));
    const UpdateSettings settings = UpdateSettings::read(plist);
    EXPECT_EQ(settings.checkDue(now), c.due);
    EXPECT_TRUE(settings.releaseUrl.isEmpty()); // the real channel by default
}

INSTANTIATE_TEST_SUITE_P(Settings, CheckDueTest,
                         ::testing::Values(CheckDueCase{"NeverChecked", nullptr, std::nullopt, true},
                                           CheckDueCase{"CheckedAnHourAgo", nullptr, 1, false},
                                           CheckDueCase{"CheckedYesterday", "true", 25, true},
                                           CheckDueCase{"TurnedOff", "false", std::nullopt, false},
                                           CheckDueCase{"TurnedOffAfterAnOldCheck", "false", 48, false},
                                           CheckDueCase{"LastCheckInTheFuture", nullptr, -30, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
