// Partial output files: a conversion killed while it runs leaves nothing under the final name, and
// what it left is removed by the sweep.
#include "encodertestutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "encoder/ffpartial.h"

#include <gtest/gtest.h>

namespace {

// Run by KilledConversionLeavesNoFileUnderTheFinalName in a child process of its own: a slow
// conversion of VANTELO_KILLED_INPUT into VANTELO_KILLED_OUTPUT, killed while it runs.
TEST(EncoderChild, DISABLED_ConvertsSlowly)
{
    const QString input = qEnvironmentVariable("VANTELO_KILLED_INPUT");
    const QString target = qEnvironmentVariable("VANTELO_KILLED_OUTPUT");
    ASSERT_FALSE(input.isEmpty() || target.isEmpty());
    ASSERT_TRUE(TFFEncoder::LoadAVLib(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/Resources/lib")));
    convert(input, target, kSlowOptions);
    ADD_FAILURE() << "the conversion was not killed";
}

TEST_F(EncoderTest, KilledConversionLeavesNoFileUnderTheFinalName)
{
    const QString target = out("killed_(new).mp4");
    const QString partial = TFFPartialFile::NameFor(target);
    EXPECT_TRUE(TFFPartialFile::IsPartialName(QFileInfo(partial).fileName()));
    EXPECT_TRUE(partial.endsWith(".mp4"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VANTELO_KILLED_INPUT", TestMedia::get().av);
    env.insert("VANTELO_KILLED_OUTPUT", target);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=EncoderChild.DISABLED_ConvertsSlowly"});
    ASSERT_TRUE(child.waitForStarted(30000));
    // until the child has written part of the output, under whichever name
    const auto written = [&] { return qMax(QFileInfo(partial).size(), QFileInfo(target).size()); };
    QDeadlineTimer deadline(300000);
    while (written() < 4096 && !deadline.hasExpired() && !child.waitForFinished(20)) {
    }
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    ASSERT_GE(written(), 4096);
    // a sweep while the conversion runs leaves its file alone
    EXPECT_EQ(TFFPartialFile::RemoveStale(dir.path()), 0);
    EXPECT_TRUE(TFFPartialFile::InUse(target));
    child.kill(); // SIGKILL: nothing of the child's own runs
    child.waitForFinished(30000);

    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo::exists(partial));
    EXPECT_FALSE(TFFPartialFile::InUse(target));
    // files that merely look alike are not the program's own
    for (const QString& name : {QString(".vantelo-part-notours.mp4"), QString("vantelo-part-0123456789abcdef.mp4")}) {
        QFile f(out(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(TFFPartialFile::RemoveStale(dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // the redo writes the same name
    const RunResult redo = convert(TestMedia::get().audio, target, " -c:a aac");
    ASSERT_GE(redo.setOutput, 0) << redo.error.toStdString();
    expectReportContract(redo);
    EXPECT_TRUE(redo.terminations[0].Finished) << redo.terminations[0].ExceptionMsg.toStdString();
    EXPECT_GT(QFileInfo(target).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(partial));
}

} // namespace
