// Monitored runs: ticks and the end delivered on the test's main thread.
#include "platform/process.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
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
using namespace vantelo;

namespace {

constexpr int kLong = 30000; // generous wait for anything that should happen soon

// What the signals of one run carried, in the order they came.
struct Recorder
{
    QStringList events; // "tick:<TextAll>" or "done"
    // Filled together with the tick entries of events, so errTexts[i] belongs to events[i] as long
    // as "done" comes last.
    QStringList errTexts;
    int ticks = 0;
    int completions = 0;
    // Set once and never cleared, so a single late tick is still seen at the end of the test.
    bool tickAfterDone = false;
};

class MonitoredTest : public ToolFolderTest
{
protected:
    // The slots keep a reference to rec, so rec must outlive the returned run. Callers declare it
    // first, since locals are destroyed in reverse order. RunLimits begins with the deadline, then
    // the silence limit, then the byte cap; 0ms for the deadline means none.
    std::unique_ptr<MonitoredRun> start(const QString& tool, const QStringList& args, Recorder& rec,
                                        RunLimits limits = {0ms}, std::chrono::milliseconds interval = 500ms,
                                        bool collectAll = false)
    {
        auto run = std::make_unique<MonitoredRun>();
        // The lambda captures the plain pointer because the unique_ptr is moved out to the caller;
        // the object itself keeps its address.
        MonitoredRun* r = run.get();
        // Connected without a context object, so the lambda runs directly in the thread that
        // emits. The plain counters of Recorder therefore need the signal to be emitted on the
        // test's thread. Both connections are made before start() so that no early signal is
        // missed.
        QObject::connect(r, &MonitoredRun::tick, [r, &rec] {
            if (rec.completions)
                rec.tickAfterDone = true;
            ++rec.ticks;
            rec.events.append("tick:" + r->TextAll);
            rec.errTexts.append(r->outTexterr);
        });
        QObject::connect(r, &MonitoredRun::finished, [&rec] {
            ++rec.completions;
            rec.events.append("done");
        });
        run->setCollectAll(collectAll);
        // dir is passed as the child's folder, which is why scripts can name their marker files
        // without a path.
        run->start({tool, dir, args, limits}, interval);
        return run;
    }
    // Must turn the event loop rather than sleep, since the signals arrive through it. Returns
    // true at once if the completion has already come, and false when ms run out.
    bool waitDone(const Recorder& rec, int ms = kLong)
    {
        return QTest::qWaitFor([&] { return rec.completions > 0; }, ms);
    }
};

TEST_F(MonitoredTest, ChildThatEndsAtOnceGetsOnlyItsCompletion)
{
    Recorder rec;
    const QString other = dir + "/other";
    ASSERT_TRUE(QDir().mkdir(other));
    // The test moves itself to a folder other than the one handed to the child; the check near the
    // end would show if starting a run changed the folder of the whole process.
    ASSERT_TRUE(QDir::setCurrent(other));
    auto run = start(script("quick", "#!/bin/sh\nexit 4\n"), {}, rec);
    // Holds even if the child has already exited, because the event loop has not turned since
    // start() and the end is not yet delivered.
    EXPECT_TRUE(run->isRunning());
    EXPECT_GT(run->pid(), 0);
    ASSERT_TRUE(waitDone(rec));
    EXPECT_FALSE(run->isRunning());
    // Two of the default 500 ms intervals, so a tick or second completion still to come would show
    // up in events.
    QTest::qWait(1000);
    EXPECT_EQ(rec.events, QStringList{"done"});
    EXPECT_EQ(run->result().end, RunEnd::Exited);
    EXPECT_EQ(run->result().exitStatus, 4);
    EXPECT_EQ(QDir::currentPath(), other) << "the program's folder stays";
    EXPECT_TRUE(zombieChildren().isEmpty());
}

TEST_F(MonitoredTest, UnstartableToolGetsOnlyItsCompletion)
{
    writeAll(dir + "/not_executable", "#!/bin/sh\necho hi\n");
    // Four ways to fail: no such file, a file without execute permission, a bare name that must
    // not be looked up in PATH, and an empty name.
    for (const QString& tool : {dir + "/missing", dir + "/not_executable", QString("echo"), QString()}) {
        SCOPED_TRACE(tool.toStdString());
        Recorder rec;
        auto run = start(tool, {"x"}, rec);
        // A failed start is known early but still reported through the event loop, so a caller may
        // finish its own setup after start() before the slot runs.
        EXPECT_EQ(rec.completions, 0) << "never delivered from inside start()";
        EXPECT_EQ(run->pid(), -1);
        ASSERT_TRUE(waitDone(rec));
        QTest::qWait(200);
        EXPECT_EQ(rec.events, QStringList{"done"});
        EXPECT_FALSE(run->isRunning());
        EXPECT_EQ(run->result().end, RunEnd::NotStarted);
        EXPECT_FALSE(run->result().startError.isEmpty());
        run->stop(); // harmless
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
    // At the default 500 ms interval this takes about a second and a half, although the child
    // wrote just once: ticks follow the clock, not new output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks >= 3; }, kLong));
    touch("go");
    ASSERT_TRUE(waitDone(rec));
    const int ticksAtEnd = rec.ticks;
    // Three intervals long, enough for a timer that was left running to show itself.
    QTest::qWait(1500);
    EXPECT_EQ(rec.ticks, ticksAtEnd) << "no tick after the completion";
    EXPECT_EQ(rec.completions, 1);
    EXPECT_FALSE(rec.tickAfterDone);
    EXPECT_EQ(rec.events.last(), "done");
    // rec.ticks is one less than the size of events, so the loop stops before the closing "done".
    for (int i = 0; i < rec.ticks; ++i) {
        EXPECT_EQ(rec.events[i], "tick:[download]  10.3% of 3.46MiB\r");
        EXPECT_TRUE(rec.errTexts[i].isEmpty());
    }
    EXPECT_TRUE(zombieChildren().isEmpty());
}

// TextAll is the latest stdout chunk followed by the latest stderr chunk. It goes from "out1" to
// "out1err2" to "out3err2": a new chunk replaces the old one of its own stream and leaves the
// other stream's in place.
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
    // Looks at the newest event only, so it does not matter how often the same text was repeated.
    // Each stage must be seen before the next file is touched, or two writes to stdout could fall
    // into one chunk.
    auto waitFor = [&](const QString& text) {
        return QTest::qWaitFor([&] { return !rec.events.isEmpty() && rec.events.last() == "tick:" + text; }, kLong);
    };
    EXPECT_TRUE(waitFor("out1"));
    touch("stage2");
    EXPECT_TRUE(waitFor("out1err2"));
    touch("stage3");
    EXPECT_TRUE(waitFor("out3err2"));
    EXPECT_EQ(run->outText, "out3");
    EXPECT_EQ(run->outTexterr, "err2");
    touch("stage4");
    ASSERT_TRUE(waitDone(rec));
    EXPECT_EQ(run->TextAll, "out3err2") << "the last text stays";
    EXPECT_EQ(run->result().out, "out3") << "the last chunks when not collecting everything";
    EXPECT_EQ(run->result().err, "err2");
}

TEST_F(MonitoredTest, TicksWaitForABlockedThreadAndRunInOrder)
{
    // Counts up on stdout until the blocking run below lets it end.
    const QString counter = script("counter", "#!/bin/sh\ni=0\n"
                                              "while [ ! -e stop ]; do i=$((i+1)); echo \"step $i\"; sleep 0.05; done\n"
                                              "echo final\n");
    // The first two seconds let the counter write on, then stop ends it, and the last 1.5 seconds
    // give it time to exit. Both its later output and its end thus fall into the time the main
    // thread is held.
    const QString blocker = script("blocker", "#!/bin/sh\nsleep 2\ntouch stop\nsleep 1.5\necho blocked\n");
    Recorder rec;
    auto run = start(counter, {}, rec);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks >= 1; }, kLong));
    const int before = rec.events.size();

    // The main thread is held by a synchronous run; the child ends meanwhile.
    EXPECT_EQ(runSynchronous(blocker, dir, {}, {120s}), QStringList{"blocked\n"});
    ASSERT_TRUE(waitDone(rec));

    EXPECT_EQ(rec.completions, 1);
    EXPECT_EQ(rec.events.last(), "done");
    // The closing "done" is taken off before comparing, so at least one more tick than before the
    // block must have come.
    EXPECT_GT(rec.events.size() - 1, before) << "ticks posted while blocked ran afterwards";
    // Without the multiline option $ matches only at the end of the text, so a chunk such as "step
    // 7\nstep 8\n" yields 8, its newest number.
    static const QRegularExpression step("step (\\d+)\\s*$");
    int last = 0;
    for (int i = 0; i + 1 < rec.events.size(); ++i) {
        const QString& e = rec.events[i];
        ASSERT_TRUE(e.startsWith("tick:")) << e.toStdString();
        const auto m = step.match(e);
        // The chunk that ends in "final" has no number at its end and is ranked as 1 << 30, above
        // any step the counter reaches. A step tick after it would then fail the comparison. A
        // tick with neither counts as 0.
        const int n = m.hasMatch() ? m.captured(1).toInt() : (e.contains("final") ? 1 << 30 : 0);
        EXPECT_GE(n, last) << "ticks ran out of order: " << e.toStdString();
        last = n;
    }
}

TEST_F(MonitoredTest, LargeOutputIsCappedAtALineStart)
{
    // 5 MiB of numbered lines, then END, then the child waits; the latest chunk keeps the
    // newest part, starting at a line. Ticks 5 s apart, so that all of it (written within a
    // second or two even on a busy machine) arrives between two ticks.
    for (const char* stream : {"stdout", "stderr"}) {
        SCOPED_TRACE(stream);
        // The go file of the stdout round would let the stderr child end without waiting.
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
        auto run = start(tool, {}, rec, {0ms}, 5s);
        // Reads the run's text directly, since it is the content after the last byte that counts.
        // The long limit allows for a slow Python start and 5 MiB through a pipe.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->TextAll.endsWith(QString::fromUtf8("END é\n")); }, 120000));
        EXPECT_LE(run->TextAll.toUtf8().size(), 64 * 1024);
        // The cap may cost no more than the cut line at the front. For example, 65,536 bytes have
        // room for the 7-byte END line and 655 whole lines of 100 bytes, 65,507 in all. The count
        // here is in characters, and é makes it one less than the bytes.
        EXPECT_GT(run->TextAll.size(), 60000);
        // Here ^ matches only at the very start of the text, so the first line must have all its
        // 99 digits; a cut within a line would leave fewer.
        EXPECT_TRUE(QRegularExpression("^\\d{99}\n").match(run->TextAll).hasMatch());
        touch("go");
        ASSERT_TRUE(waitDone(rec));
    }
}

TEST_F(MonitoredTest, ChunksAreCutAtCharactersAndStrayBytesAreNotCarried)
{
    // Each stand-in writes its first part, waits for file "next", writes its second part and
    // waits for "go". The first text that ends with "END" must match `shown`.
    struct Row
    {
        const char* name;
        QByteArray first;  // Python bytes expression
        QByteArray second; // Python bytes expression
        QString shown;     // pattern
        bool neverBroken;  // no tick may show U+FFFD
    };
    // In the first row the newest 65,536 bytes are END and 65,533 bytes of é. That number is odd,
    // so a plain cut would start with the second half of a character. In the stray rows, 0xff can
    // begin no UTF-8 character and is not held back, while 0xf0 may begin one, so it is kept until
    // the next chunk shows that it does not, and appears there as one U+FFFD.
    const Row rows[] = {
        // 140,004 bytes in one write, a byte out of step with the two-byte characters: the
        // pipe hands them over in 64 KiB reads, so the newest 64 KiB begin inside a character.
        {"shifted_by_one_byte", "b''", "b'x' + 'é'.encode() * 70000 + b'END'", "^x?é+END$", true},
        {"shifted_in_small_reads", "b''", "b'x' + 'é'.encode() * 40000 + b'END'", "^x?é+END$", true},
        // A stray byte at the end of one chunk does not stay in front of the later ones.
        {"stray_byte_at_a_chunk_end", "b' 10%\\xff'", "b' 20% END'", "^ 20% END$", false},
        {"stray_lead_byte_at_a_chunk_end", "b' 10%\\xf0'", "b' 20% END'", "^\uFFFD 20% END$", false},
        // A character split between two writes is joined again, never shown broken: the
        // second tick's chunk begins with the held-back byte.
        {"character_split_between_writes", "b'caf\\xc3'", "b'\\xa9 END'", "^é END$", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(dir + "/next");
        QFile::remove(dir + "/go");
        const QString tool = script(row.name, "#!/usr/bin/env python3\nimport os, sys, time\n"
                                              "def wait(name):\n"
                                              "    while not os.path.exists(name):\n        time.sleep(0.02)\n"
                                              "out = sys.stdout.buffer\n"
                                              "out.write(" +
                                                  row.first +
                                                  ")\nout.flush()\nwait('next')\n"
                                                  "out.write(" +
                                                  row.second + ")\nout.flush()\nwait('go')\n");
        Recorder rec;
        auto run = start(tool, {}, rec, {0ms}, 50ms);
        // A tick proves that the first part was taken up as a chunk of its own before the second
        // is written. Without this wait both parts could arrive in one read, and nothing would be
        // tested at the border. A row with an empty first part has nothing to wait for.
        if (row.first != "b''")
            ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks > 0; }, kLong));
        touch("next");
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->TextAll.endsWith("END"); }, kLong));
        const QString shown = run->TextAll;
        EXPECT_TRUE(QRegularExpression(row.shown).match(shown).hasMatch())
            << shown.left(40).toStdString() << " ... " << shown.size() << " characters";
        EXPECT_LE(shown.toUtf8().size(), 64 * 1024);
        // Goes through all ticks and not just the last text, because a half character could appear
        // in one tick and be gone in the next.
        if (row.neverBroken) {
            for (const QString& event : rec.events)
                EXPECT_FALSE(event.contains(QChar(0xFFFD))) << event.left(40).toStdString();
        }
        touch("go");
        ASSERT_TRUE(waitDone(rec));
    }
}

TEST_F(MonitoredTest, CompletionFollowsTheChildNotItsDescendants)
{
    // The background sleep inherits the child's stdout and holds the pipe open for 300 seconds. A
    // run that waited for the end of the stream would not complete within the wait below.
    const QString tool = script("daemon", "#!/bin/sh\necho started\nsleep 300 &\necho $! > bg.pid\n"
                                          "while [ ! -e go ]; do sleep 0.05; done\n");
    Recorder rec;
    auto run = start(tool, {}, rec);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks > 0; }, kLong));
    touch("go");
    ASSERT_TRUE(waitDone(rec));
    EXPECT_EQ(rec.events.first(), "tick:started\n");
    const qint64 bg = pidFromFile(dir + "/bg.pid");
    ASSERT_GT(bg, 0);
    // A child that exits by itself does not take its descendants along, unlike a stop or a passed
    // limit. The test therefore has to kill the sleeper itself.
    EXPECT_FALSE(processGone(bg));
    ::kill(pid_t(bg), SIGKILL);
}

TEST_F(MonitoredTest, GrandchildThatKeepsWritingDoesNotHoldTheEnd)
{
    // The parent flushes its line before the fork; otherwise the forked process would inherit the
    // buffered text and write it a second time.
    const QString tool = script("writer", "#!/usr/bin/env python3\n"
                                          "import os, sys, time\n"
                                          "print('parent', flush=True)\n"
                                          "if os.fork() == 0:\n"
                                          "    open('bg.pid', 'w').write(str(os.getpid()))\n"
                                          "    while True:\n"
                                          "        sys.stdout.write('x' * 4096)\n"
                                          "while not os.path.exists('go'):\n    time.sleep(0.02)\n");
    for (bool collectAll : {false, true}) {
        SCOPED_TRACE(collectAll ? "collecting all" : "latest chunks");
        QFile::remove(dir + "/go");
        // A pid left from the first round would satisfy the wait below before the new writer
        // exists.
        QFile::remove(dir + "/bg.pid");
        Recorder rec;
        // The third limit is the cap on collected bytes, 262,144 here, which the endless writer
        // soon reaches.
        auto run = start(tool, {}, rec, {0ms, 0ms, 256 * 1024}, 100ms, collectAll);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pidFromFile(dir + "/bg.pid") > 0; }, kLong));
        const qint64 bg = pidFromFile(dir + "/bg.pid");
        touch("go");
        ASSERT_TRUE(waitDone(rec));
        if (collectAll) { // the endless writer filled the cap: the run is ended as overflowed
            EXPECT_EQ(run->result().end, RunEnd::Overflowed);
            // The cap is shared by both streams and filled to the last byte, so the sum is
            // compared and not each stream.
            EXPECT_EQ(run->result().out.size() + run->result().err.size(), 256 * 1024);
        } else {
            EXPECT_LE(run->result().out.size(), 64 * 1024);
        }
        // When collecting, the overflow ends the group. In the other round nothing stops the
        // writer directly, but a process whose pipe has lost its reader fails on its next write.
        EXPECT_TRUE(endsSoon(bg));
    }
}

TEST_F(MonitoredTest, CollectAllKeepsEverythingUpToTheCap)
{
    const QString tool = script("answer", "#!/usr/bin/env python3\nimport sys, time\n"
                                          "for i in range(2000):\n"
                                          "    sys.stdout.write('line %04d\\n' % i)\n"
                                          "    if i % 500 == 0:\n        sys.stdout.flush(); time.sleep(0.1)\n"
                                          "sys.stderr.write('warning\\n')\n");
    QByteArray expected;
    for (int i = 0; i < 2000; ++i)
        expected += QString("line %1\n").arg(i, 4, 10, QChar('0')).toLatin1();
    Recorder rec;
    auto run = start(tool, {}, rec, {60s}, 50ms, true);
    ASSERT_TRUE(waitDone(rec));
    EXPECT_EQ(run->result().end, RunEnd::Exited);
    EXPECT_EQ(run->result().out, expected);
    EXPECT_EQ(run->result().err, "warning\n");
    // text() joins the streams as TextAll does, stdout first and then stderr, whatever order they
    // were written in.
    EXPECT_EQ(run->result().text(), QString::fromLatin1(expected) + "warning\n");
}

TEST_F(MonitoredTest, LimitsEndTheWholeGroup)
{
    struct Row
    {
        const char* name;
        QByteArray body;
        RunLimits limits;
        RunEnd end;
    };
    // {2s} sets a deadline and {0ms, 2s} a silence limit without one. An ignored SIGTERM stays
    // ignored across exec, so the second row can be ended only by a signal that cannot be ignored.
    // The last row never writes, so its silence has to be counted from the start and not from the
    // first output.
    const Row rows[] = {
        {"deadline", "echo working\nsleep 100 &\necho $! > bg.pid\nsleep 100\n", {2s}, RunEnd::DeadlinePassed},
        {"deadline_with_term_ignored",
         "trap '' TERM\n(trap '' TERM; exec sleep 100) &\necho $! > bg.pid\nsleep 100\n",
         {2s},
         RunEnd::DeadlinePassed},
        {"silence", "echo once\nsleep 100 &\necho $! > bg.pid\nsleep 100\n", {0ms, 2s}, RunEnd::Silent},
        {"silent_from_the_start", "sleep 100 &\necho $! > bg.pid\nwait\n", {0ms, 2s}, RunEnd::Silent},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(dir + "/bg.pid");
        Recorder rec;
        auto run = start(script(row.name, "#!/bin/sh\n" + row.body), {}, rec, row.limits, 50ms);
        // Taken while the run has just begun, to look up the process after the end.
        const qint64 child = run->pid();
        ASSERT_TRUE(waitDone(rec));
        EXPECT_EQ(run->result().end, row.end);
        // The child must be gone by the time of the completion, while its descendant only has to
        // end soon after.
        EXPECT_TRUE(processGone(child));
        const qint64 bg = pidFromFile(dir + "/bg.pid");
        ASSERT_GT(bg, 0);
        EXPECT_TRUE(endsSoon(bg)) << "descendant " << bg;
    }
    // Output now and then keeps a run within its silence limit.
    Recorder rec;
    auto run = start(script("steady", "#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8 9 10; do echo $i; sleep 0.1; done\n"), {},
                     rec, {0ms, 5s}, 50ms);
    ASSERT_TRUE(waitDone(rec));
    EXPECT_EQ(run->result().end, RunEnd::Exited);
    EXPECT_TRUE(zombieChildren().isEmpty());
}

TEST_F(MonitoredTest, StopEndsTheWholeGroup)
{
    struct Row
    {
        const char* name;
        QByteArray body;
    };
    const Row rows[] = {
        {"plain", "sleep 100 &\necho $! > bg.pid\nsleep 100\n"},
        {"descendant_ignores_term", "(trap '' TERM; exec sleep 100) &\necho $! > bg.pid\nsleep 100\n"},
        {"child_ignores_term", "trap '' TERM\nsleep 100 &\necho $! > bg.pid\nsleep 100\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(dir + "/bg.pid");
        Recorder rec;
        auto run = start(script(row.name, "#!/bin/sh\n" + row.body), {}, rec);
        ASSERT_GT(run->pid(), 0);
        // The descendant must exist before the stop; otherwise the group would hold just the child
        // and the test would prove nothing about the rest.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pidFromFile(dir + "/bg.pid") > 0; }, kLong));
        const qint64 bg = pidFromFile(dir + "/bg.pid");
        const qint64 child = run->pid();
        run->stop();
        // A second stop while the first is under way must neither add a completion nor change the
        // recorded end.
        run->stop();
        ASSERT_TRUE(waitDone(rec));
        EXPECT_EQ(rec.completions, 1);
        EXPECT_EQ(run->result().end, RunEnd::Stopped);
        EXPECT_TRUE(processGone(child));
        EXPECT_TRUE(endsSoon(bg)) << "descendant " << bg;
        EXPECT_TRUE(zombieChildren().isEmpty());
    }
}

TEST_F(MonitoredTest, DestroyingARunEndsItsGroupAndJoinsItsThread)
{
    // Destroyed while the child runs, after its end while a descendant outlives a stop, and
    // right after the start.
    struct Row
    {
        const char* name;
        bool stopFirst;
        bool waitForTicks;
    };
    const Row rows[] = {
        {"while_running", false, true},
        {"while_a_stop_waits_for_the_group", true, true},
        {"right_after_start", false, false},
    };
    // Writes bg.pid before its first line of output, so once a tick has come the file can be read.
    // Both processes ignore SIGTERM, which leaves SIGKILL as the way to end them.
    const QString tool = script("stubborn", "#!/bin/sh\ntrap '' TERM\n"
                                            "(trap '' TERM; exec sleep 100) &\necho $! > bg.pid\n"
                                            "while true; do echo tick; sleep 0.02; done\n");
    const int threadsBefore = threadCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(dir + "/bg.pid");
        Recorder rec;
        auto run = start(tool, {}, rec, {0ms}, 20ms);
        const qint64 child = run->pid();
        if (row.waitForTicks)
            ASSERT_TRUE(QTest::qWaitFor([&] { return rec.ticks >= 2; }, kLong));
        // The event loop does not turn between this stop and the reset, so the destructor meets a
        // group that has been told to end but is still alive.
        if (row.stopFirst)
            run->stop();
        QElapsedTimer clock;
        clock.start();
        run.reset();
        // Puts the time into the test report for information; no limit is checked.
        RecordProperty(std::string("destroy_ms_") + row.name, int(clock.elapsed()));
        EXPECT_EQ(threadCount(), threadsBefore) << "the monitor thread was joined";
        const int events = rec.events.size();
        // Fifteen intervals of 20 ms. A signal already queued for the main thread must be dropped
        // with its run, and that includes the completion of the row that was stopped.
        QTest::qWait(300);
        EXPECT_EQ(rec.events.size(), events) << "nothing delivered after the destruction";
        EXPECT_EQ(rec.completions, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(child); }, kLong));
        // The descendant ignores SIGTERM: only the SIGKILL sent before the destructor returned
        // ends it, as no thread of the run is left to send one later.
        if (row.waitForTicks) {
            // Skipped for the row destroyed right after the start, whose script may be killed
            // before it has written the file.
            const qint64 bg = pidFromFile(dir + "/bg.pid");
            ASSERT_GT(bg, 0);
            EXPECT_TRUE(endsSoon(bg)) << "descendant " << bg;
        }
        EXPECT_TRUE(zombieChildren().isEmpty());
    }
}

TEST_F(MonitoredTest, ThreadsAreJoinedAfterEveryEnd)
{
    const int threadsBefore = threadCount();
    for (int i = 0; i < 3; ++i) {
        Recorder rec;
        auto run = start(script("brief", "#!/bin/sh\necho hi\n"), {}, rec, {0ms}, 20ms);
        ASSERT_TRUE(waitDone(rec));
        // The thread is counted only after the run is destroyed. Three rounds make a thread left
        // behind by each run add up to three in the final count.
        run.reset();
    }
    EXPECT_EQ(threadCount(), threadsBefore);
}

} // namespace
