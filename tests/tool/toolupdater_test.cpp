// Updating the tool from a local release server laid out like the real channel, every bad release
// leaving the working tool as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/plist.h"
#include "platform/process.h"
#include "release_fixture.h"
#include "tool/commands.h"
#include "tool/updates/fetch.h"
#include "tool/updates/files.h"
#include "tool/updates/toolupdater.h"

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Runs the updater against the shared release server and then looks at what is left in the tool
// folder. The fixture copies a working tool into a temporary folder, useRelease picks a release
// and its key, and update or check starts the work and waits for its closing signal. Tests of
// refused updates mostly end in expectUnchanged, which asks runVersion whether the old tool still
// answers; an empty string there means the run failed. Smaller tests cover announced lengths,
// helper processes, the swap of files and when a check is due.
QString runVersion(const QString& tool)
{
    RunRequest request;
    request.tool = tool;
    request.arguments = versionArguments();
    request.limits.deadline = std::chrono::seconds(60);
    const RunOutput out = runToEnd(request);
    return out.completed() && out.exitStatus == 0 ? QString::fromUtf8(out.out).trimmed() : QString();
}

class ToolUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first call to get() starts the server. A fatal failure in SetUp keeps the test body
        // from running, so missing releases are reported once and clearly.
        ASSERT_TRUE(TestReleases::get().error.isEmpty()) << TestReleases::get().error.toStdString();
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(QFile::copy(TestReleases::packedTool(), tool()));
        // runVersion starts this copy, so its owner must be allowed to execute it.
        QFile::setPermissions(tool(), QFile::permissions(tool()) | QFileDevice::ExeOwner);
        // The bytes that later checks compare with; they must be read before any update runs.
        m_oldTool = readAll(tool());
        m_updater.setToolFolder(m_folder.path());
    }

    QString tool() const { return m_folder.filePath(QStringLiteral("youtube-dl")); }
    QString previous() const { return m_folder.filePath(QStringLiteral("youtube-dl.previous")); }

    void useRelease(const QString& url)
    {
        // Starts from fresh settings at each call, so nothing from an earlier release carries
        // over.
        UpdateSettings settings;
        settings.releaseUrl = url;
        // The test releases are signed with their own key; with the shipped key even the good one
        // is refused.
        settings.signingKeyFile = TestReleases::get().trustedKey();
        m_updater.setSettings(settings);
    }

    // Runs one update to its end: its status and the version it reports.
    std::pair<Status, QString> update()
    {
        // Set up before the update starts, so that no signal is missed. wait() counts only signals
        // that arrive after it is called, so the updater has to answer from the event loop and not
        // from within update().
        QSignalSpy spy(&m_updater, &ToolUpdater::finished);
        m_updater.update();
        // After three minutes without an answer the test gets an ordinary failure to report and
        // does not hang.
        if (!spy.wait(180000))
            return {fail(QStringLiteral("no answer")), {}};
        // The first index picks the emission, the second its argument: the status, then the
        // version.
        return {spy.at(0).at(0).value<Status>(), spy.at(0).at(1).toString()};
    }

    // Nothing but the tool, as it was, and it still works.
    void expectUnchanged()
    {
        EXPECT_EQ(readAll(tool()), m_oldTool);
        EXPECT_FALSE(QFile::exists(previous()));
        // Hidden entries are listed too, so a forgotten download folder with a leading dot would
        // be found.
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("youtube-dl")});
        EXPECT_EQ(runVersion(tool()), QStringLiteral("2023.03.04"));
    }

    Result<bool> check()
    {
        // Starts as a failure, so a check that never answers cannot pass for a result.
        Result<bool> answer = fail(QStringLiteral("no answer"));
        // Connected before the spy and called in the same emission, so the answer is already
        // stored when the wait below returns.
        const auto connection =
            QObject::connect(&m_updater, &ToolUpdater::checked, [&answer](const Result<bool>& r) { answer = r; });
        QSignalSpy spy(&m_updater, &ToolUpdater::checked);
        m_updater.check();
        EXPECT_TRUE(spy.wait(120000));
        // The lambda holds a reference to a local variable; a later signal would write to it after
        // this method has returned.
        QObject::disconnect(connection);
        return answer;
    }

    // Declared before the updater and so destroyed after it: the folder still exists while the
    // updater shuts down.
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
    // Without a kept tool the call must fail before it touches the one in use.
    EXPECT_FALSE(m_updater.restorePrevious().ok()); // nothing kept yet
    EXPECT_EQ(readAll(tool()), m_oldTool);

    useRelease(TestReleases::get().url(QStringLiteral("good")));
    ASSERT_TRUE(update().first.ok());
    const QByteArray newTool = readAll(tool());

    // The two files trade places, so the newer tool is kept in its turn and the second call below
    // brings it back.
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
    const Result<bool> before = check();
    ASSERT_TRUE(before.ok()) << before.error().toStdString();
    // True means that a newer tool is on offer. After the update the same list gives false.
    EXPECT_TRUE(*before);
    EXPECT_EQ(readAll(tool()), m_oldTool); // a check installs nothing
    ASSERT_TRUE(update().first.ok());
    const Result<bool> after = check();
    ASSERT_TRUE(after.ok());
    EXPECT_FALSE(*after);

    useRelease(TestReleases::get().url(QStringLiteral("bad-sig")));
    // A list that cannot be verified makes the check fail. It must not be reported as "nothing
    // new", which would be a successful false.
    EXPECT_FALSE(check().ok());
}

struct BadRelease
{
    const char* name;
    const char* release; // folder below the server's root
    // Goes before the release in the address: "/stall" and "good" give "/stall/good/". Empty when
    // the server should answer normally.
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
    // Short, so that the row with the silent server ends soon, well within the three minutes that
    // update() waits.
    m_updater.setNetworkTimeout(std::chrono::seconds(2));
    const auto [status, version] = update();
    EXPECT_FALSE(status.ok());
    // Looks for the row's own reason, because a failure alone would also come from an unrelated
    // fault, such as a file missing on the server.
    EXPECT_TRUE(status.error().contains(QString::fromUtf8(c.reason), Qt::CaseInsensitive))
        << status.error().toStdString();
    EXPECT_TRUE(version.isEmpty());
    expectUnchanged();
}

// Rows with the release "good" fail only through what the server does to the answer; the others
// carry the fault in their files. The size rows expect separate bounds: 1 MiB for the list, 64 KiB
// for the signature and 64 MiB for the tool. In the "locked" row the rules name 2030.01.01, and
// from this plain folder the update ends there, while in the channel's layout that version is
// fetched and installed.
INSTANTIATE_TEST_SUITE_P(
    Releases, BadReleaseTest,
    ::testing::Values(BadRelease{"WrongChecksum", "wrong-sum", "", "does not match its checksum"},
                      BadRelease{"SignedByAnotherKey", "bad-sig", "", "another key"},
                      BadRelease{"ListChangedAfterSigning", "changed-list", "", "changed after it was signed"},
                      BadRelease{"Truncated", "good", "/truncate/100000", "cut short"},
                      BadRelease{"NotFound", "missing", "", "HTTP 404"},
                      BadRelease{"ServerError", "good", "/status/500", "HTTP 500"},
                      BadRelease{"ServerStopsAnswering", "good", "/stall", "timed out"},
                      BadRelease{"NewToolDoesNotStart", "broken", "", "does not work"},
                      BadRelease{"SignedListOverItsBound", "big-list", "", "larger than the 1 MiB"},
                      BadRelease{"SignatureOverItsBound", "big-sig", "", "larger than the 64 KiB"},
                      BadRelease{"ToolOverItsBound", "big-tool", "", "larger than the 64 MiB"},
                      BadRelease{"HeldByTheReleasesUpdateRules", "locked", "",
                                 "keep this system at version 2030.01.01"},
                      BadRelease{"UpdateRulesChangedAfterSigning", "rules-changed", "", "do not match their checksum"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolUpdaterTest, AnOlderSignedReleaseIsNeitherOfferedNorInstalled)
{
    useRelease(TestReleases::get().url(QStringLiteral("good")));
    // Puts 2099.01.01 in place first, so that the release that follows is a step back.
    ASSERT_TRUE(update().first.ok());
    const QByteArray newTool = readAll(tool());

    useRelease(TestReleases::get().url(QStringLiteral("older")));
    const auto [status, version] = update();
    EXPECT_FALSE(status.ok());
    // The message must be about age: the older release is properly signed, so neither the
    // signature nor the checksum is what stops it.
    EXPECT_TRUE(status.error().contains(QStringLiteral("older than the one in place"))) << status.error().toStdString();
    EXPECT_EQ(readAll(tool()), newTool);
    EXPECT_EQ(readAll(previous()), m_oldTool); // the kept tool stays the way back
    EXPECT_EQ(runVersion(tool()), TestReleases::newVersion());

    const Result<bool> offered = check();
    ASSERT_TRUE(offered.ok()) << offered.error().toStdString();
    // A check treats an older release as a valid answer with nothing to offer, whereas an update
    // to it is an error.
    EXPECT_FALSE(*offered);
}

TEST_F(ToolUpdaterTest, TheChannelsReleaseThatTheRulesHoldThisSystemAtIsInstalled)
{
    // The channel's latest release holds every system at 2030.01.01, still newer than the tool in place.
    useRelease(TestReleases::get().url(QStringLiteral("releases/latest/download")));
    const Result<bool> offered = check();
    ASSERT_TRUE(offered.ok()) << offered.error().toStdString();
    EXPECT_TRUE(*offered);
    const auto [status, version] = update();
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    // The version reported is the one installed under the rule, not that of the latest release.
    EXPECT_EQ(version, QStringLiteral("2030.01.01"));
    EXPECT_EQ(runVersion(tool()), QStringLiteral("2030.01.01"));
    EXPECT_EQ(readAll(previous()), m_oldTool);

    // Held there, the same channel offers nothing more.
    const Result<bool> again = check();
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_FALSE(*again);
}

TEST_F(ToolUpdaterTest, UpdateRulesForOtherSystemsDoNotHoldThisOne)
{
    useRelease(TestReleases::get().url(QStringLiteral("locked-elsewhere")));
    const auto [status, version] = update();
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    // The release does carry rules, but none matches this system, so its own version is installed.
    EXPECT_EQ(version, TestReleases::newVersion());
}

// After a redirect Qt may hand over the headers of both answers joined; the file's length is the
// last. Read as the first, a good download was reported cut short.
TEST(AnnouncedLength, IsTheLastOfJoinedHeaders)
{
    // -1 stands for an unknown length and is kept apart from "0", which is a real length. In "0,
    // 119" the last number wins. A negative number is as useless as a word, so "-5" gives -1 too.
    const struct
    {
        const char* header;
        qint64 length;
    } cases[] = {
        {"119", 119}, {"0, 119", 119}, {" 152 ", 152}, {"", -1}, {"many", -1}, {"-5", -1}, {"0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(announcedLength(c.header), c.length) << c.header;
}

struct RedirectCase
{
    const char* name;
    const char* tag; // the release the channel's redirect leads to
    // Whether the check must report a newer tool; the tool in place is 2023.03.04.
    bool offered;
};

void PrintTo(const RedirectCase& c, std::ostream* os)
{
    *os << c.name;
}

class RedirectCheckTest : public ToolUpdaterTest, public ::testing::WithParamInterface<RedirectCase>
{};

TEST_P(RedirectCheckTest, TheRedirectsTagDecidesWithoutDownloadingTheTool)
{
    const RedirectCase& c = GetParam();
    TestReleases& releases = TestReleases::get();
    const QString folder = QStringLiteral("releases/download/%1").arg(QString::fromLatin1(c.tag));
    useRelease(releases.url(folder, QStringLiteral("/redirect")));
    // The server and its list of requests are shared by all tests, so only the entries added after
    // this point belong to this check.
    const int before = releases.server->requests().size();
    const Result<bool> offered = check();
    ASSERT_TRUE(offered.ok()) << offered.error().toStdString();
    EXPECT_EQ(*offered, c.offered);
    const QStringList asked = releases.server->requests().mid(before);
    // The space after the name marks the end of the path in a logged request, so files whose names
    // merely begin with "yt-dlp" do not count as the tool.
    EXPECT_FALSE(asked.join(u'\n').contains(folder + QStringLiteral("/yt-dlp "))) << asked.join(u'\n').toStdString();
    EXPECT_EQ(readAll(tool()), m_oldTool);
}

// The tag alone gives the answer: 2099.01.01 is later than the tool in place and 2021.01.01 is
// earlier.
INSTANTIATE_TEST_SUITE_P(Channel, RedirectCheckTest,
                         ::testing::Values(RedirectCase{"NewerRelease", "2099.01.01", true},
                                           RedirectCase{"OlderRelease", "2021.01.01", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolUpdaterTest, OnlyTheFirstKeyOfTheKeyFileIsTrusted)
{
    // Built by hand because useRelease always sets the file with the one trusted key. Here the key
    // file holds two, and the release must be refused all the same.
    UpdateSettings settings;
    settings.releaseUrl = TestReleases::get().url(QStringLiteral("bad-sig"));
    settings.signingKeyFile = TestReleases::get().file(QStringLiteral("two-keys.asc"));
    m_updater.setSettings(settings);
    const auto [status, version] = update();
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.error().contains(QStringLiteral("another key"))) << status.error().toStdString();
    expectUnchanged();
}

struct KeyFileCase
{
    const char* name;
    const char* kind; // "fifo", "device", "large"
};

void PrintTo(const KeyFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SigningKeyFileTest : public ToolUpdaterTest, public ::testing::WithParamInterface<KeyFileCase>
{};

TEST_P(SigningKeyFileTest, OnlyARegularFileOfBoundedSizeIsRead)
{
    const QString kind = QString::fromLatin1(GetParam().kind);
    QTemporaryDir keys;
    QString key = keys.filePath(QStringLiteral("key.asc"));
    // Opening a named pipe for reading normally blocks until someone opens it for writing, so the
    // updater has to look at the kind of file first. /dev/zero opens at once but never comes to an
    // end.
    if (kind == u"fifo")
        ASSERT_EQ(::mkfifo(QFile::encodeName(key).constData(), 0600), 0);
    else if (kind == u"device")
        key = QStringLiteral("/dev/zero");
    else {
        QFile big(key);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sets the size without writing data; 8 MiB is enough to be over the bound.
        ASSERT_TRUE(big.resize(8 * 1024 * 1024));
    }
    // Should the update wait on the FIFO, a writer comes after a while, so that the test ends.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // At most 300 rounds of 100 ms, or 30 seconds. The flag is looked at in each round, so the
        // thread ends soon after the update does.
        for (int i = 0; i < 300 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The first 100 rounds, about 10 seconds, only wait, which gives a correct updater
            // time to refuse the pipe unaided. For the other kinds the thread never does more than
            // wait.
            if (i < 100 || kind != u"fifo")
                continue;
            // With O_NONBLOCK, opening a pipe for writing fails at once if nobody is reading, so
            // the writer cannot get stuck itself; it tries again in the next round.
            const int fd = ::open(QFile::encodeName(key).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)!::write(fd, "not a key\n", 10);
                ::close(fd);
                // One write is enough: the reader gets text that is no key, and the update ends
                // without the expected reason. The test then fails where it would otherwise hang.
                return;
            }
        }
    });
    UpdateSettings settings;
    settings.releaseUrl = TestReleases::get().url(QStringLiteral("good"));
    settings.signingKeyFile = key;
    m_updater.setSettings(settings);
    const auto [status, version] = update();
    // Must come before the join, or the join would wait for all the remaining rounds. The thread
    // has to be joined before it goes out of scope, since destroying a running one ends the whole
    // program.
    done = true;
    writer.join();
    EXPECT_FALSE(status.ok());
    const QString reason = kind == u"large" ? QStringLiteral("larger than") : QStringLiteral("not a regular file");
    EXPECT_TRUE(status.error().contains(reason)) << status.error().toStdString();
    expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(KeyFiles, SigningKeyFileTest,
                         ::testing::Values(KeyFileCase{"NamedPipe", "fifo"}, KeyFileCase{"EndlessDevice", "device"},
                                           KeyFileCase{"TooLarge", "large"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelperRuns, EndWithTheProgramEvenWhenItIsKilled)
{
#if !defined(__linux__)
    GTEST_SKIP() << "only Linux ends a child when its parent is killed";
#endif
    QTemporaryDir dir;
    const QByteArray pidFile = QFile::encodeName(dir.filePath(QStringLiteral("helper.pid")));
    // Three processes are involved: this test, the forked program that it kills, and the helper
    // that the program starts. The helper is not a child of the test, so its end has to be
    // observed from outside.
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // A stand-in program: starts a long helper run and waits for it.
        RunRequest request;
        request.tool = QStringLiteral("/bin/sh");
        // The shell writes its process number to a temporary file and renames it, so a reader sees
        // either no file or the whole number. exec then turns the shell into sleep under the same
        // number.
        request.arguments = {QStringLiteral("-c"),
                             QStringLiteral("echo $$ > '%1.tmp' && mv '%1.tmp' '%1' && exec sleep 120")
                                 .arg(QString::fromLocal8Bit(pidFile))};
        // Longer than the 120 seconds of sleep, so the deadline cannot be what ends the helper.
        request.limits.deadline = std::chrono::seconds(150);
        request.endWithProgram = true;
        // Blocks for as long as the helper runs, so the program is still waiting when it is
        // killed. If the call does return, _exit leaves the copy without running the cleanup of
        // the test process.
        runToEnd(request);
        ::_exit(0);
    }
    QByteArray helper;
    // Waits up to 10 seconds, in 200 steps of 50 ms. readAll gives an empty array while the file
    // is not there yet.
    for (int i = 0; i < 200 && helper.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        helper = readAll(QString::fromLocal8Bit(pidFile)).trimmed();
    }
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    // Checked only after the program has been killed and collected, so a helper that never started
    // leaves no process of ours behind.
    ASSERT_FALSE(helper.isEmpty());
    const pid_t helperPid = helper.toInt();
    // Gone, or a zombie waiting for whoever adopted it.
    auto alive = [helperPid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(helperPid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The process name stands in parentheses and may contain spaces or parentheses itself, so
        // the last one marks its end. In "123 (sleep) Z 1" the state is two characters further on:
        // "Z", a zombie, which counts as ended.
        const qsizetype close = line.lastIndexOf(')');
        return close < 0 || line.mid(close + 2, 1) != "Z";
    };
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = !alive();
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Ends the helper by hand when the test has failed, since it would otherwise sleep on for up
    // to two minutes.
    if (!ended)
        ::kill(helperPid, SIGKILL);
    EXPECT_TRUE(ended);
}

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
    // Names a file that does not exist. The release is good, so the missing checker is the only
    // reason to refuse it, and the message must name it.
    m_updater.setVerifier(m_folder.filePath(QStringLiteral("no-gpgv-here")));
    const auto [status, version] = update();
    EXPECT_TRUE(status.error().contains(QStringLiteral("gpgv"))) << status.error().toStdString();
    expectUnchanged();
}

TEST_F(ToolUpdaterTest, TheShippedKeyIsTheDefaultAndRefusesTheTestRelease)
{
    // The key file is left unset, which selects the shipped key; the test release is signed by a
    // different one.
    UpdateSettings settings;
    settings.releaseUrl = TestReleases::get().url(QStringLiteral("good"));
    m_updater.setSettings(settings);
    const auto [status, version] = update();
    EXPECT_TRUE(status.error().contains(QStringLiteral("another key"))) << status.error().toStdString();
    expectUnchanged();
}

struct InstallFailure
{
    const char* name;
    bool earlierKept;    // a previous tool was kept before this install
    bool stagedIsFolder; // else the staged file is missing
};

void PrintTo(const InstallFailure& c, std::ostream* os)
{
    *os << c.name;
}

class InstallFileTest : public ::testing::TestWithParam<InstallFailure>
{};

TEST_P(InstallFileTest, AFailedInstallPutsBothNamesBack)
{
    const InstallFailure& c = GetParam();
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("youtube-dl"));
    const QString previous = dir.filePath(QStringLiteral("youtube-dl.previous"));
    // Lies in a hidden folder below the tool's own, so the file can be moved into place by a
    // rename.
    const QString staged = dir.filePath(QStringLiteral(".update-abcdef/yt-dlp"));
    // A short write counts as a failure too. The file is closed when the lambda returns, so the
    // content is on disk for the next step.
    auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    };
    ASSERT_TRUE(write(tool, "the tool in use"));
    if (c.earlierKept)
        ASSERT_TRUE(write(previous, "the earlier tool"));
    // Creates only the parent folder. In the rows without a staged folder the file itself stays
    // missing, and that is the failure wanted.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(staged).absolutePath()));
    if (c.stagedIsFolder) {
        // Not the same case as a missing file: POSIX lets a folder be renamed to a free name, so a
        // rename alone might not fail.
        ASSERT_TRUE(QDir().mkpath(staged));
        ASSERT_TRUE(write(staged + QStringLiteral("/inside"), "x"));
    }
    // Taken after the setup, so it includes the staging folder, which a failed install must leave
    // in place as well.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    EXPECT_FALSE(installFile(staged, tool, previous).ok());
    EXPECT_EQ(readAll(tool), QByteArray("the tool in use"));
    // A tool kept earlier must get its name back with its own content; if there was none, the name
    // must be free again.
    if (c.earlierKept)
        EXPECT_EQ(readAll(previous), QByteArray("the earlier tool"));
    else
        EXPECT_FALSE(QFileInfo::exists(previous));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

INSTANTIATE_TEST_SUITE_P(Install, InstallFileTest,
                         ::testing::Values(InstallFailure{"EarlierPreviousKept", true, false},
                                           InstallFailure{"EarlierPreviousKeptStagedIsAFolder", true, true},
                                           InstallFailure{"NoEarlierPrevious", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    // With no value the key stays out of the file, which tests the default: checks are on.
    if (c.checkForUpdates)
        WritePlist(plist, QStringLiteral("CheckForUpdates"), QString::fromLatin1(c.checkForUpdates));
    // One fixed time serves both to store the last check and to ask whether a new one is due, so
    // the test's own running time has no effect.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Hours are turned into seconds with the sign reversed: 25 gives 90000 seconds before now, and
    // -30 gives 108000 seconds after it.
    if (c.hoursAgo)
        ASSERT_TRUE(
            changeSettings(plist, [&](AppSettings& s) { s.lastUpdateCheck = now.addSecs(-3600 * *c.hoursAgo); }));
    // Goes through the file rather than building the settings directly, so the stored form of the
    // switch and of the time is tested too.
    const UpdateSettings settings = UpdateSettings::of(readSettings(plist).valueOr({}));
    EXPECT_EQ(settings.checkDue(now), c.due);
    EXPECT_TRUE(settings.releaseUrl.isEmpty()); // the real channel by default
}

// One hour is too soon and 25 hours are enough. The switch wins over age: turned off, a check 48
// hours old still leads to nothing. A last check in the future counts as due, because otherwise a
// clock once set wrong would hold back checks until that time came.
INSTANTIATE_TEST_SUITE_P(Settings, CheckDueTest,
                         ::testing::Values(CheckDueCase{"NeverChecked", nullptr, std::nullopt, true},
                                           CheckDueCase{"CheckedAnHourAgo", nullptr, 1, false},
                                           CheckDueCase{"CheckedYesterday", "true", 25, true},
                                           CheckDueCase{"TurnedOff", "false", std::nullopt, false},
                                           CheckDueCase{"TurnedOffAfterAnOldCheck", "false", 48, false},
                                           CheckDueCase{"LastCheckInTheFuture", nullptr, -30, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
