// One program per data folder: the first claim holds the folder, later claims hand their words
// over; bad messages are refused without harm; a lock and a socket left by a killed program are
// taken over.
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/singleinstance.h"

using vantelo::SingleInstance;

namespace {

struct Claimed
{
    SingleInstance::Role role = SingleInstance::Role::Primary;
    QString problem;
};

// A later start: claims the folder on a thread of its own, as a second process would, while this
// thread's event loop serves the first claim's socket.
Claimed ClaimElsewhere(const QString& folder, const QStringList& words, int timeoutMs = 5000)
{
    Claimed result;
    QThread* thread = QThread::create([&] {
        SingleInstance later(folder);
        result.role = later.claim(words, &result.problem, timeoutMs);
    });
    thread->start();
    EXPECT_TRUE(QTest::qWaitFor([thread] { return thread->isFinished(); }, 20000));
    thread->wait();
    delete thread;
    return result;
}

// Sends raw bytes to the folder's socket and says whether the other side closed the connection
// without answering "ok".
bool RefusedRaw(const QString& folder, const QByteArray& bytes)
{
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketName(folder));
    if (!QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 5000))
        return false;
    socket.write(bytes);
    QByteArray answer;
    // Read until the program hangs up (checked below).
    static_cast<void>(QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        10000));
    return socket.state() == QLocalSocket::UnconnectedState && !answer.startsWith("ok");
}

// The first program of a data folder: it holds the folder and hears what later starts hand over.
class FirstInstance : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(first.claim({}), SingleInstance::Role::Primary); }

    QTemporaryDir base;
    const QString folder = base.path() + "/data";
    SingleInstance first{folder};
    QSignalSpy received{&first, &SingleInstance::received};
};

} // namespace

TEST_F(FirstInstance, ALaterClaimHandsItsWordsToTheFirstAndOtherFoldersRunBeside)
{
    const QStringList words{"https://example.org/a", "two words", "", "ünïcode"};
    const Claimed later = ClaimElsewhere(folder, words);
    EXPECT_EQ(later.role, SingleInstance::Role::HandedOver);
    EXPECT_TRUE(later.problem.isEmpty()) << later.problem.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    EXPECT_EQ(received.at(0).at(0).toStringList(), words);

    // The same folder spelt another way is the same program.
    const Claimed spelt = ClaimElsewhere(base.path() + "/./data/", {});
    EXPECT_EQ(spelt.role, SingleInstance::Role::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 5000));

    // Another folder is another program.
    SingleInstance other(base.path() + "/other");
    EXPECT_EQ(other.claim({}), SingleInstance::Role::Primary);
}

struct BadMessage
{
    const char* name;
    QByteArray bytes;
};

class BadMessages : public FirstInstance, public ::testing::WithParamInterface<BadMessage>
{};

TEST_P(BadMessages, AreRefusedAndTheNextHandOverStillWorks)
{
    EXPECT_TRUE(RefusedRaw(folder, GetParam().bytes));
    EXPECT_EQ(received.count(), 0);

    const Claimed later = ClaimElsewhere(folder, {"after"});
    EXPECT_EQ(later.role, SingleInstance::Role::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"after"});
}

INSTANTIATE_TEST_SUITE_P(Instance, BadMessages,
                         ::testing::Values(BadMessage{"NotAHandOver", "GET / HTTP/1.0\r\n\r\n"},
                                           BadMessage{"TooManyWords", "vantelo-handover 1 100000\nx\n"},
                                           BadMessage{"NegativeCount", "vantelo-handover 1 -1\n"},
                                           BadMessage{"BytesAfterTheMessage", "vantelo-handover 1 1\nx\ny\n"},
                                           BadMessage{"OverTheByteBound",
                                                      "vantelo-handover 1 1\n" + QByteArray(200 * 1024, 'a') + "\n"},
                                           BadMessage{"NeverEnds", "vantelo-handover 1 2\nonly one\n"}),
                         [](const ::testing::TestParamInfo<BadMessage>& info) { return std::string(info.param.name); });

TEST(SingleInstance, ALockAndASocketLeftByAKilledProgramAreTakenOver)
{
    QTemporaryDir base;
    const QString folder = base.path() + "/data";
    ASSERT_TRUE(QDir().mkpath(folder));

    // The lock file of a program that has ended: its process number names no process now.
    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForFinished());
    const qint64 deadPid = ended.processId() ? ended.processId() : 999999;
    QFile lock(SingleInstance::lockPath(folder));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n" +
               QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    // Its socket, still on disk, with nobody listening.
    const QString socketPath = QDir::tempPath() + "/" + SingleInstance::socketName(folder);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    ASSERT_LT(path.size(), static_cast<qsizetype>(sizeof(address.sun_path)));
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);

    SingleInstance next(folder);
    QSignalSpy received(&next, &SingleInstance::received);
    QString problem;
    EXPECT_EQ(next.claim({}, &problem, 2000), SingleInstance::Role::Primary);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();

    const Claimed later = ClaimElsewhere(folder, {"x"});
    EXPECT_EQ(later.role, SingleInstance::Role::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
}

TEST_F(FirstInstance, AHolderThatNeverAnswersIsReportedNotTakenOver)
{
    // This thread's event loop does not run while the later claim waits: the holder is frozen.
    SingleInstance later(folder);
    QString problem;
    EXPECT_EQ(later.claim({"x"}, &problem, 1000), SingleInstance::Role::HandedOver);
    EXPECT_FALSE(problem.isEmpty());
}
