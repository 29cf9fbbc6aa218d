// The real program started twice with one home: the second start hands over its arguments and
// ends with status 0 while the first runs on; a killed program's folder is taken over by the next start;
// another home runs beside.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/singleinstance.h"
#include "tests/links/links_fixture.h"

namespace {

QString Program()
{
    return QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/Vantelo");
}

QString DataFolder(const QString& home)
{
    return home + "/.local/share/com.orrindale.vantelo";
}

std::unique_ptr<QProcess> StartProgram(const QString& home, const QStringList& arguments = {})
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_CONFIG_HOME");
    env.remove("XDG_DATA_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "vantelo.instance.info=true");
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(Program(), arguments);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

// The running program listens for later starts once it holds its data folder.
bool Listening(const QString& home)
{
    return QTest::qWaitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(vantelo::SingleInstance::socketName(DataFolder(home)));
            const bool up = probe.waitForConnected(200);
            probe.abort();
            return up;
        },
        30000);
}

// The kept list of the program that holds the home, as written to disk.
QByteArray KeptList(const QString& home)
{
    QFile file(DataFolder(home) + "/Queue.plist");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The addresses in the kept list, in its order, out of those given.
QStringList KeptInOrder(const QString& home, const QStringList& addresses)
{
    const QByteArray kept = KeptList(home);
    std::vector<std::pair<qsizetype, QString>> found;
    for (const QString& address : addresses)
        if (const qsizetype at = kept.indexOf(address.toUtf8()); at >= 0)
            found.emplace_back(at, address);
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& [at, address] : found)
        out << address;
    return out;
}

void Stop(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
}

} // namespace

TEST(InstanceTest, ASecondStartHandsOverAndEndsAndAKilledProgramIsTakenOver)
{
    QTemporaryDir home;
    QTemporaryDir otherHome;
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    ASSERT_TRUE(QDir(otherHome.path()).mkpath("Documents"));

    auto first = StartProgram(home.path());
    ASSERT_TRUE(Listening(home.path()));

    auto second = StartProgram(home.path(), {"https://example.org/watch"});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            said += first->readAllStandardError();
            return said.contains("handed over 1 words");
        },
        10000))
        << said.toStdString();

    // A program with another home runs beside it.
    auto beside = StartProgram(otherHome.path());
    ASSERT_TRUE(Listening(otherHome.path()));
    EXPECT_EQ(beside->state(), QProcess::Running);

    // Killed, the first leaves its lock file and socket; the next start takes the folder over.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    auto next = StartProgram(home.path());
    ASSERT_TRUE(Listening(home.path()));
    auto after = StartProgram(home.path());
    ASSERT_TRUE(after->waitForFinished(30000));
    EXPECT_EQ(after->exitCode(), 0);
    EXPECT_EQ(next->state(), QProcess::Running);

    Stop(*next);
    Stop(*beside);
}

TEST(InstanceTest, AddressesOfTheCommandLineAndOfALinkJoinTheRunningListInOrderAndOthersAreRefused)
{
    vantelo::test::LinkSite site;
    ASSERT_TRUE(site.ok());
    const QString first = site.addPage("first", "First");
    const QString one = site.addPage("one", "One");
    const QString two = site.addPage("two", "Two");
    const QString three = site.addPage("three", "Three");
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));

    // A first start adds its address once its list is loaded.
    auto running = StartProgram(home.path(), {first});
    ASSERT_TRUE(Listening(home.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeptInOrder(home.path(), {first}).size() == 1; }, 30000));

    // Something that is not a later start: refused, and the program goes on.
    QLocalSocket hostile;
    hostile.connectToServer(vantelo::SingleInstance::socketName(DataFolder(home.path())));
    ASSERT_TRUE(hostile.waitForConnected(5000));
    hostile.write("vantelo-handover 1 1\n" + QByteArray(200 * 1024, 'a') + "\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return hostile.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(running->state(), QProcess::Running);

    // A later start with a link of two addresses and a file address, an address and a script.
    const QString link = "vantelo://add?url=" + QUrl::toPercentEncoding(one) +
                         "&url=file%3A%2F%2F%2Fetc%2Fpasswd&output=%2Ftmp&url=" + QUrl::toPercentEncoding(two);
    auto later = StartProgram(home.path(), {link, three, "javascript:alert(1)"});
    ASSERT_TRUE(later->waitForFinished(30000));
    EXPECT_EQ(later->exitCode(), 0);
    const QString refused = QString::fromLocal8Bit(later->readAllStandardError());
    EXPECT_TRUE(refused.contains("file:///etc/passwd")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("javascript:alert(1)")) << refused.toStdString();

    const QStringList expected{first, one, two, three};
    EXPECT_TRUE(QTest::qWaitFor([&] { return KeptInOrder(home.path(), expected) == expected; }, 30000))
        << KeptList(home.path()).toStdString();
    EXPECT_FALSE(KeptList(home.path()).contains("passwd"));
    EXPECT_EQ(running->state(), QProcess::Running);
    Stop(*running);
}
