// The real program started twice with one home: the second start hands over its arguments and
// ends with status 0 while the first runs on; a killed program's folder is taken over by the next start;
// another home runs beside.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "platform/singleinstance.h"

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
