// Monitored runs: ticks and completion posted to the test's main thread.
#include "platform/process.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace testsupport;

namespace {

constexpr int kLong = 30000; // generous wait for anything that should happen soon

// Children of this process that have ended but were never reaped.
QList<qint64> zombieChildren()
{
    QList<qint64> out;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // The stat text reads "pid (name) state parent ...", and the name may itself hold spaces
        // and brackets, so parsing starts after the last ")". For "812 (a) b) Z 700 1" the fields
        // are "Z", "700" and "1": a zombie whose parent is 700.
        const QByteArray stat = readAll("/proc/" + entry + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        // A process can vanish between the folder listing and this read; text without a bracket is
        // skipped.
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self.toLatin1())
            out.append(entry.toLongLong());
    }
    return out;
}

// Whether a process has ended (gone, or a zombie waiting for whoever adopted it).
bool processGone(qint64 pid)
{
    const QByteArray stat = readAll("/proc/" + QString::number(pid) + "/stat");
    if (stat.isEmpty())
        return true;
    const qsizetype close = stat.lastIndexOf(')');
    // Unlike zombieChildren(), this does not ask whose child it is: a killed descendant may stay a
    // zombie until its new parent reaps it, and that counts as ended too.
    return close >= 0 && stat.mid(close + 2, 1) == "Z";
}

// What the steps of one run saw, in the order they ran.
struct Recorder
{
    QStringList events; // "tick:<TextAll>" or "done"
    // One entry per tick, so errTexts[i] belongs to events[i] as long as "done" comes last.
    QStringList errTexts;
    int ticks = 0;
    int completions = 0;
    bool tickAfterDone = false;
};

// Each run starts in a temporary folder and reports into a Recorder owned by the test. The steps
// hold that Recorder by reference, so it has to outlive every step that can still run. When an
// assertion ends a test early, the default context dies with the fixture, and steps still waiting
// for it are dropped.
class MonitoredTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // A run makes this folder the current one, and QDir::currentPath() gives a path with links
        // resolved. Without the canonical form the comparison would fail where the temporary
        // folder is reached through a link.
        dir = QFileInfo(tmp.path()).canonicalFilePath();
        savedCwd = QDir::currentPath();
    }
    // Starting a run changes the working folder of the whole test process, so it is put back
    // before the temporary folder is removed and the next test starts.
    void TearDown() override { QDir::setCurrent(savedCwd); }

    std::shared_ptr<TMonitoredRun> start(const QString& tool, const QStringList& args, Recorder& rec,
                                         QObject* ctx = nullptr)
    {
        return TMonitoredRun::Start(
            tool, dir, args, ctx ? ctx : &context,
            [&rec](TMonitoredRun& run) {
                if (rec.completions)
                    rec.tickAfterDone = true;
                ++rec.ticks;
                rec.events.append("tick:" + run.TextAll);
                rec.errTexts.append(run.outTexterr);
            },
            [&rec](TMonitoredRun&) {
                ++rec.completions;
                rec.events.append("done");
            });
    }
    QString script(const QString& name, const QByteArray& body) { return writeScript(dir, name, body); }
    // The scripts run in dir and poll for such files by bare name, which lets a test decide when a
    // child goes on or ends.
    void touch(const QString& name) { writeAll(dir + "/" + name, ""); }

    QTemporaryDir tmp;
    QString dir;
    QString savedCwd;
    QObject context;
};

TEST_F(MonitoredTest, ChildThatEndsAtOnceGetsOnlyItsCompletion)
{
    Recorder rec;
    auto run = start(script("quick", "#!/bin/sh\nexit 0\n"), {}, rec);
    EXPECT_TRUE(run->Started());
    EXPECT_GT(run->Pid(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.completions > 0; }, kLong));
    EXPECT_TRUE(run->Finished());
    // Leaves time for a stray tick or a second completion to arrive before the events are
    // compared.
    QTest::qWait(1000);
    EXPECT_EQ(rec.events, QStringList{"done"});
    EXPECT_EQ(QDir::currentPath(), dir);
    EXPECT_TRUE(zombieChildren().isEmpty());
}

TEST_F(MonitoredTest, UnstartableToolGetsOnlyItsCompletion)
{
    writeAll(dir + "/not_executable", "#!/bin/sh\necho hi\n");
    // The bare name "echo" must fail as well: a tool is not looked up in PATH.
    for (const QString& tool : {dir + "/missing", dir + "/not_executable", QString("echo")}) {
        SCOPED_TRACE(tool.toStdString());
        Recorder rec;
        auto run = start(tool, {"x"}, rec);
        EXPECT_FALSE(run->Started());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.completions > 0; }, kLong));
        QTest::qWait(200);
        EXPECT_EQ(rec.events, QStringList{"done"});
        EXPECT_TRUE(run->Finished());
        run->Stop(); // harmless
    }
}

TEST_F(MonitoredTest, ProgressOnStandardOutputOnly)
{
    // One progress line, then silence until the test lets the child end: every tick
    // sees that same chunk again.
    const QString tool = script("progress", "#!/bin/sh\nprintf '[download]  10.3%% of 3.46MiB\\r'\n"
                                            "while [ ! -e go ]; do sleep 0.05; done\n");
    Recorder rec;
    auto run = start(tool, {}, rec);
    // The child prints once, so three ticks show that they come with time and not only with new
    // output. The chunk ends in a carriage return without a newline and must be passed on all the
    // same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks >= 3; }, kLong));
    touch("go");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.completions > 0; }, kLong));
    const int ticksAtEnd = rec.ticks;
    QTest::qWait(1500);
    EXPECT_EQ(rec.ticks, ticksAtEnd) << "no tick after the completion";
    EXPECT_EQ(rec.completions, 1);
    EXPECT_FALSE(rec.tickAfterDone);
    EXPECT_EQ(rec.events.last(), "done");
    for (int i = 0; i < rec.ticks; ++i) {
        EXPECT_EQ(rec.events[i], "tick:[download]  10.3% of 3.46MiB\r");
        EXPECT_TRUE(rec.errTexts[i].isEmpty());
    }
    EXPECT_TRUE(zombieChildren().isEmpty());
}

TEST_F(MonitoredTest, LatestChunkOfEachStreamFollowsTheOutput)
{
    // Stage n is written when file stage<n> appears: stdout first, then stderr.
    const QString tool = script("stages", "#!/bin/sh\n"
                                          "printf 'out1'\n"
                                          "while [ ! -e stage2 ]; do sleep 0.05; done\n"
                                          "printf 'err2' >&2\n"
                                          "while [ ! -e stage3 ]; do sleep 0.05; done\n"
                                          "printf 'out3'\n"
                                          "while [ ! -e stage4 ]; do sleep 0.05; done\n");
    Recorder rec;
    auto run = start(tool, {}, rec);
    // Only the newest event is compared, because the same text is repeated for as long as the
    // script waits for its next stage file.
    auto waitFor = [&](const QString& text) {
        return QTest::qWaitFor([&] { return !rec.events.isEmpty() && rec.events.last() == "tick:" + text; }, kLong);
    };
    EXPECT_TRUE(waitFor("out1"));
    touch("stage2");
    EXPECT_TRUE(waitFor("out1err2"));
    touch("stage3");
    // A new chunk replaces the earlier one of its own stream only: "out1" gives way to "out3",
    // while "err2" stays. TextAll puts standard output first, whichever stream was written last.
    EXPECT_TRUE(waitFor("out3err2"));
    EXPECT_EQ(run->outText, "out3");
    EXPECT_EQ(run->outTexterr, "err2");
    touch("stage4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.completions > 0; }, kLong));
    EXPECT_EQ(run->TextAll, "out3err2") << "the last text stays in the record";
}

TEST_F(MonitoredTest, TicksWaitForABlockedThreadAndRunInOrder)
{
    // Counts up on stdout until the blocking run below lets it end.
    const QString counter = script("counter", "#!/bin/sh\ni=0\n"
                                              "while [ ! -e stop ]; do i=$((i+1)); echo \"step $i\"; sleep 0.05; done\n"
                                              "echo final\n");
    // Runs in the same folder as the counter, so its "stop" file ends the counter after about 2
    // seconds. The further 1.5 seconds keep the main thread blocked while the counter finishes.
    const QString blocker = script("blocker", "#!/bin/sh\nsleep 2\ntouch stop\nsleep 1.5\necho blocked\n");
    Recorder rec;
    auto run = start(counter, {}, rec);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks >= 1; }, kLong));
    const int before = rec.events.size();

    // The main thread is held by a synchronous run; the child ends meanwhile.
    EXPECT_EQ(runSynchronous(blocker, dir, {}), QStringList{"blocked\n"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.completions > 0; }, kLong));

    EXPECT_EQ(rec.completions, 1);
    EXPECT_EQ(rec.events.last(), "done");
    // The last event is "done", so it is taken off: with 3 events before the block, at least 4
    // ticks and the completion are needed.
    EXPECT_GT(rec.events.size() - 1, before) << "ticks posted while blocked ran afterwards";
    static const QRegularExpression step("step (\\d+)\\s*$");
    int last = 0;
    for (int i = 0; i + 1 < rec.events.size(); ++i) {
        const QString& e = rec.events[i];
        ASSERT_TRUE(e.startsWith("tick:")) << e.toStdString();
        const auto m = step.match(e);
        // The last line of a chunk gives its number: "step 7\nstep 8\n" counts as 8. A chunk
        // ending in "final" ranks above every step, and other text counts as 0. Equal numbers are
        // allowed, since a tick may repeat a chunk.
        const int n = m.hasMatch() ? m.captured(1).toInt() : (e.contains("final") ? 1 << 30 : 0);
        EXPECT_GE(n, last) << "ticks ran out of order: " << e.toStdString();
        last = n;
    }
}

TEST_F(MonitoredTest, LargeOutputIsCappedAtALineStart)
{
    // 5 MiB of numbered lines, then END, then the child waits; the latest chunk keeps the
    // newest part, starting at a line.
    for (const char* stream : {"stdout", "stderr"}) {
        SCOPED_TRACE(stream);
        // The file left by the first pass would let the second child end without waiting.
        QFile::remove(dir + "/go");
        const QString tool =
            script(QString("big_") + stream, QByteArray("#!/usr/bin/env python3\nimport os, sys, time\n"
                                                        "out = sys.") +
                                                 stream +
                                                 ".buffer\n"
                                                 "for i in range(5 * 1024 * 1024 // 100):\n"
                                                 "    out.write(b'%099d\\n' % i)\n"
                                                 "out.write('END \\u00e9\\n'.encode())\nout.flush()\n"
                                                 "while not os.path.exists('go'):\n    time.sleep(0.05)\n");
        Recorder rec;
        auto run = start(tool, {}, rec);
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->TextAll.endsWith(QString::fromUtf8("END é\n")); }, 120000));
        // The bound is in UTF-8 bytes, not characters. Lines are 100 bytes and the END line is 7,
        // so a full chunk holds 655 whole lines: 65507 of 65536 bytes, or 65506 characters.
        EXPECT_LE(run->TextAll.toUtf8().size(), 64 * 1024);
        EXPECT_GT(run->TextAll.size(), 60000);
        // A cut inside a line would leave fewer than 99 digits before the first newline.
        EXPECT_TRUE(QRegularExpression("^\\d{99}\n").match(run->TextAll).hasMatch());
        touch("go");
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.completions > 0; }, kLong));
    }
}

TEST_F(MonitoredTest, CompletionFollowsTheChildNotItsDescendants)
{
    // The background sleep inherits the child's output and holds it open for 300 seconds, so a
    // completion that waited for the end of the output would miss the 30 second limit.
    const QString tool = script("daemon", "#!/bin/sh\necho started\nsleep 300 &\necho $! > bg.pid\n"
                                          "while [ ! -e go ]; do sleep 0.05; done\n");
    Recorder rec;
    auto run = start(tool, {}, rec);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks > 0; }, kLong));
    touch("go");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.completions > 0; }, kLong));
    EXPECT_EQ(rec.events.first(), "tick:started\n");
    const qint64 bg = readAll(dir + "/bg.pid").trimmed().toLongLong();
    ASSERT_GT(bg, 0);
    // A child that ends by itself does not take its descendants along; only Stop() ends the group.
    // The test therefore kills the sleep itself.
    EXPECT_FALSE(processGone(bg));
    ::kill(pid_t(bg), SIGKILL);
}

TEST_F(MonitoredTest, StopEndsTheWholeGroup)
{
    struct Row
    {
        const char* name;
        QByteArray body;
    };
    // An ignored TERM stays ignored through exec and in children. In the second row the shell can
    // die of TERM while its descendant lives on; in the third, neither the shell nor its sleeps
    // react to it. Both need a stronger signal to the group.
    const Row rows[] = {
        {"plain", "sleep 100 &\necho $! > bg.pid\nsleep 100\n"},
        {"descendant_ignores_term", "(trap '' TERM; exec sleep 100) &\necho $! > bg.pid\nsleep 100\n"},
        {"child_ignores_term", "trap '' TERM\nsleep 100 &\necho $! > bg.pid\nsleep 100\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Otherwise the wait below could pick up the process number of the previous row.
        QFile::remove(dir + "/bg.pid");
        Recorder rec;
        auto run = start(script(row.name, "#!/bin/sh\n" + row.body), {}, rec);
        ASSERT_TRUE(run->Started());
        // The shell creates the file before echo fills it, so its content is awaited, not its
        // existence.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !readAll(dir + "/bg.pid").trimmed().isEmpty(); }, kLong));
        const qint64 bg = readAll(dir + "/bg.pid").trimmed().toLongLong();
        const qint64 child = run->Pid();
        run->Stop();
        run->Stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.completions > 0; }, kLong));
        EXPECT_EQ(rec.completions, 1);
        EXPECT_TRUE(processGone(child));
        // The child must be gone by the time of the completion, but the descendant is given time,
        // as the completion does not wait for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(bg); }, kLong)) << "descendant " << bg;
        if (!processGone(bg))
            ::kill(pid_t(bg), SIGKILL);
        EXPECT_TRUE(zombieChildren().isEmpty());
    }
}

TEST_F(MonitoredTest, StepsAreDroppedWhenTheContextIsGone)
{
    const QString tool = script("talker", "#!/bin/sh\necho hi\nwhile [ ! -e go ]; do sleep 0.05; done\n");
    Recorder rec;
    auto ctx = std::make_unique<QObject>();
    std::weak_ptr<TMonitoredRun> weak;
    {
        auto run = start(tool, {}, rec, ctx.get());
        // The block's end drops the test's own reference, so the weak pointer expires only when
        // the monitor lets go of the run as well.
        weak = run;
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks > 0; }, kLong));
    }
    ctx.reset();
    // Steps run on this thread, so none can slip in between the reset and this count.
    const int ticks = rec.ticks;
    touch("go");
    // The record is released once the monitor has finished with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return weak.expired(); }, kLong));
    EXPECT_EQ(rec.ticks, ticks);
    EXPECT_EQ(rec.completions, 0);
    EXPECT_TRUE(zombieChildren().isEmpty());
}

} // namespace
