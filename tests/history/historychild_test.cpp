// The history in a child process that is killed while it writes, or that writes on a full disk
// (a file-size limit): the child is this test program again, running one of the disabled cases
// below on the file named in its environment.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

#include "history_fixture.h"

namespace {

const char kFileVariable[] = "VANTELO_HISTORY_CHILD_FILE";

// Starts this program on one disabled case, with the history file in its environment.
void StartChild(QProcess& child, const QString& testCase, const QString& file)
{
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_also_run_disabled_tests", "--gtest_filter=HistoryChild." + testCase});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFileVariable, file);
    child.setProcessEnvironment(env);
    child.start();
}

QVariant Sql(const QString& path, const QString& statement)
{
    QVariant out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("child-check"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(statement));
        if (q.next())
            out = q.value(0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("child-check"));
    return out;
}

HistoryEntry Numbered(int i, int titleLength = 40)
{
    HistoryEntry e;
    e.title = QStringLiteral("Entry %1 ").arg(i) + QString(titleLength, u'x');
    e.address = QStringLiteral("https://e.example/%1").arg(i);
    e.ended = QDateTime::currentDateTimeUtc();
    return e;
}

} // namespace

// The child: adds entries one by one and says which one is committed, until it is killed.
TEST(HistoryChild, DISABLED_WritesEntriesUntilKilled)
{
    const QString file = qEnvironmentVariable(kFileVariable);
    ASSERT_FALSE(file.isEmpty());
    HistoryStore store(file);
    for (int i = 1; i <= 1000000; ++i) {
        store.add(Numbered(i));
        store.waitForQueued();
        std::printf("committed %d\n", i);
        std::fflush(stdout);
    }
}

// The child: adds entries beyond the file-size limit, then reads what is kept and says how
// often the user was told.
TEST(HistoryChild, DISABLED_AddsEntriesOnAFullDisk)
{
    const QString file = qEnvironmentVariable(kFileVariable);
    ASSERT_FALSE(file.isEmpty());
    HistoryStore store(file);
    int problems = 0;
    QObject::connect(&store, &HistoryStore::problem, [&](const QString& message) {
        ++problems;
        std::printf("problem: %s\n", qPrintable(message));
    });
    for (int i = 0; i < 300; ++i)
        store.add(Numbered(i, 2000));
    store.waitForQueued();
    QCoreApplication::processEvents();
    qint64 kept = -1;
    store.count(&store, [&](qint64 n) { kept = n; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept >= 0; }, 20000));
    std::printf("problems=%d kept=%lld\n", problems, static_cast<long long>(kept));
    std::fflush(stdout);
}

TEST_F(HistoryTest, AKillWhileEntriesAreWrittenLeavesAWholeFileWithEveryCommittedEntry)
{
    QProcess child;
    StartChild(child, "DISABLED_WritesEntriesUntilKilled", File());
    ASSERT_TRUE(child.waitForStarted(10000));
    int committed = 0;
    QByteArray pending;
    const bool enough = QTest::qWaitFor(
        [&] {
            pending += child.readAllStandardOutput();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (line.startsWith("committed "))
                    committed = line.mid(10).toInt();
            }
            return committed >= 300 || child.state() == QProcess::NotRunning;
        },
        60000);
    child.kill(); // SIGKILL, in the middle of the next write
    child.waitForFinished(10000);
    ASSERT_TRUE(enough);
    ASSERT_GE(committed, 300) << child.readAllStandardError().toStdString();
    EXPECT_EQ(Sql(File(), "PRAGMA integrity_check").toString(), "ok");
    EXPECT_GE(Sql(File(), "SELECT count(*) FROM entries").toInt(), committed);
    EXPECT_EQ(Sql(File(), "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH '\"entry\"'").toInt(),
              Sql(File(), "SELECT count(*) FROM entries").toInt());
}

TEST_F(HistoryTest, AFullDiskIsToldOnceAndTheHistoryGoesOn)
{
    {
        auto store = Open();
        for (int i = 0; i < 5; ++i)
            store->add(Numbered(i));
    }
    const rlim_t limit = static_cast<rlim_t>(QFileInfo(File()).size()) + 48 * 1024;
    QProcess child;
    child.setChildProcessModifier([limit] {
        const rlimit l{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &l);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    StartChild(child, "DISABLED_AddsEntriesOnAFullDisk", File());
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count("problem: "), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("problems=1 kept=")) << output.toStdString();
    EXPECT_EQ(Sql(File(), "PRAGMA integrity_check").toString(), "ok");
    EXPECT_GE(Sql(File(), "SELECT count(*) FROM entries").toInt(), 5);
}
