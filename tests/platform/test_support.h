// Small helpers shared by the platform tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace testsupport
