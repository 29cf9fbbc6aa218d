// Small helpers shared by the platform tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace testsupport {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes an executable script into dir and returns its full path.
inline QString writeScript(const QString& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir + "/" + name;
    writeAll(path, body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Runs python3 with a program and arguments; returns standard output, fails the test on error.
inline QByteArray python(const QString& program, const QStringList& args = {})
{
    QProcess p;
    p.start("python3", QStringList{"-c", program} + args);
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "python3 did not finish";
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << "python3 failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Children of this process that have ended but were never reaped.
inline QList<qint64> zombieChildren()
{
    QList<qint64> out;
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray stat = readAll("/proc/" + entry + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
            out.append(entry.toLongLong());
    }
    return out;
}

// Fields of /proc/<pid>/stat after the command name: state, parent, group, session...
inline QList<QByteArray> procStat(qint64 pid)
{
    const QByteArray stat = readAll("/proc/" + QString::number(pid) + "/stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 2).split(' ');
}

// Whether a process has ended (gone, or a zombie waiting for whoever adopted it).
inline bool processGone(qint64 pid)
{
    const QList<QByteArray> fields = procStat(pid);
    return fields.isEmpty() || fields[0] == "Z";
}

// Threads of this process.
inline int threadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The number in a file a stand-in script wrote, or 0 while it is not there yet.
inline qint64 pidFromFile(const QString& path)
{
    return readAll(path).trimmed().toLongLong();
}

// Whether a process ends within 30 s. One that does not is killed, so that no test leaves it
// behind: EXPECT_TRUE(endsSoon(pid)) << "descendant " << pid;
inline bool endsSoon(qint64 pid)
{
    if (QTest::qWaitFor([&] { return processGone(pid); }, 30000))
        return true;
    ::kill(pid_t(pid), SIGKILL);
    return false;
}

// Tests that run stand-in tools written into a temporary folder (dir, its canonical path).
// The program's current folder is restored after each test.
class ToolFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = QFileInfo(tmp.path()).canonicalFilePath();
        savedCwd = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(savedCwd); }

    // An executable script in dir; returns its full path.
    QString script(const QString& name, const QByteArray& body) { return writeScript(dir, name, body); }
    // An empty file in dir, for a stand-in that waits for it.
    void touch(const QString& name) { writeAll(dir + "/" + name, ""); }

    QTemporaryDir tmp;
    QString dir;
    QString savedCwd;
};

} // namespace testsupport
