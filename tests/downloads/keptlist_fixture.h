// The kept list's tests: a support folder in a temporary HOME, and small helpers.
#pragma once

#include "downloads/queuestore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace keptlisttest {

using vantelo::EntryState;
using vantelo::KeptEntry;
using vantelo::QueueStore;

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A row as the queue makes it: the file name is the title without "/", in the output folder.
inline KeptEntry row(const QString& address, const QString& title, EntryState state, const QString& picture = {})
{
    const QString name = QString(title).replace('/', '_') + ".mp4";
    return KeptEntry{address, title, name, "/home/u/Documents/Vantelo/" + name, state, picture};
}

// The same row with its bar and amount text.
inline KeptEntry withBar(KeptEntry e, int progress, const QString& amount)
{
    e.progress = progress;
    e.amount = amount;
    return e;
}

inline QByteArray listOf(const QByteArray& arrayBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n" + arrayBody +
           "\n</array>\n</plist>\n";
}

inline QByteArray dictOf(const QByteArray& entries)
{
    return "<dict>" + entries + "</dict>";
}

inline std::string show(const KeptEntry& e)
{
    return QStringLiteral("{%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9}")
        .arg(e.address, e.title.left(60), e.fileName.left(60), e.targetPath.left(60), vantelo::stateWord(e.state),
             e.pictureFile, e.reason, QString::number(e.progress), e.amount)
        .toStdString();
}

// A support folder where start-up makes it, in a HOME of its own.
class KeptListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        m_support = qEnvironmentVariable("HOME") + "/Library/Application Support/com.orrindale.vantelo";
        ASSERT_TRUE(QDir().mkpath(m_support));
    }
    void TearDown() override { qputenv("HOME", m_oldHome); }

    QString listPath() const { return m_support + "/Queue.plist"; }
    QStringList supportFiles() const
    {
        return QDir(m_support).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name);
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QString m_support;
};

} // namespace keptlisttest
