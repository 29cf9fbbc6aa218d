// The synchronous runners against small child scripts written to a temporary folder.
#include "platform/process.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace testsupport;
using namespace vantelo;

namespace {

using ProcessTest = ToolFolderTest;

// For runs whose subject is not a limit: far from the 10 s default, so that a busy machine
// (the whole suite in parallel) never ends them early.
const RunLimits kRoomy{120s};

TEST(OutputText, SplitLines)
{
    struct Row
    {
        QString text;
        QStringList lines;
    };
    // A line ends at "\n", "\r\n" or a lone "\r", and an end at the very end of the text opens no
    // further line. So "a\n" is one line, "\n" is one empty line, and empty text has no lines at
    // all. In "a\n\r\nb" the first "\n" ends "a" and the pair "\r\n" then ends an empty line,
    // which gives three.
    const Row rows[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\n", {"a", "b", "c"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(splitOutputLines(row.text), row.lines) << row.text.toStdString();
}

TEST(OutputText, LenientUtf8Decoding)
{
    // U+FFFD stands in for what cannot be decoded, and the rows fix how many of them appear. A
    // character cut off at the end gives one. The bytes c0 af give two, because c0 can never begin
    // a character, and ed a0 80 gives three, because a0 may not follow ed.
    const QString bad(QChar(0xFFFD));
    struct Row
    {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // The row with a zero byte passes its length of 3, since a plain C string would end at the
    // zero and the test would see only "a".
    const Row rows[] = {
        {"valid", "zo\xc3\xab", QString::fromUtf8("zoë")},
        {"nul_kept", QByteArray("a\0b", 3), QStringView(u"a\0b", 3).toString()},
        {"stray_byte", "ok \xff!", "ok " + bad + "!"},
        {"cut_at_the_end", "cut \xc3", "cut " + bad},
        {"overlong_form", "\xc0\xaf", bad + bad},
        {"encoded_surrogate", "\xed\xa0\x80", bad + bad + bad},
        {"lone_continuations", "\x80\x80x", bad + bad + "x"},
        {"four_bytes", "\xf0\x9f\x98\x80", QString::fromUtf8("\xf0\x9f\x98\x80")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(decodeUtf8Lenient(row.bytes), row.text) << row.name;
}

// The ready length is the number of leading bytes that can be decoded now. What lies beyond it may
// still become a valid character once more bytes arrive, so decoding it early would turn a split
// character into replacement characters.
TEST(OutputText, ReadyLengthHoldsBackOnlyAnUnfinishedCharacter)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
        qsizetype ready;
    };
    // For "ab\xe2\x82" the lead e2 asks for three bytes and two are there, so only the 2 bytes of
    // "ab" are ready. A start is held back only while it can still become valid: e0 a0 can, so
    // "x\xe0\xa0" gives 1, but no character begins with e0 80, so "x\xe0\x80" gives 3. The literal
    // "\xc3" "a" is in two parts because "a" is a hex digit and would otherwise be read as part of
    // the escape.
    const Row rows[] = {
        {"empty", "", 0},
        {"ascii", "10%", 3},
        {"complete_two_bytes", "a\xc3\xa9", 3},
        {"first_of_two", "a\xc3", 1},
        {"first_of_three", "ab\xe2", 2},
        {"two_of_three", "ab\xe2\x82", 2},
        {"three_of_four", "\xf0\x9f\x98", 0},
        {"complete_four", "\xf0\x9f\x98\x80", 4},
        // Bytes that can never begin a character are handed on, never kept for later.
        {"stray_ff", "10%\xff", 4},
        {"stray_fe", "\xfe", 1},
        {"overlong_lead_c0", "x\xc0", 2},
        {"lead_f5", "x\xf5", 2},
        {"lone_continuation", "x\x80", 2},
        {"four_continuations", "\x80\x80\x80\x80", 4},
        {"lead_then_ascii",
         "\xc3"
         "a",
         2},
        {"surrogate_start", "x\xed\xa0", 3},
        {"overlong_three", "x\xe0\x80", 3},
        {"above_unicode", "x\xf4\x90", 3},
        {"valid_start_of_e0", "x\xe0\xa0", 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(utf8ReadyLength(row.bytes), row.ready) << row.name;
}

// The two runners shape the same output differently. runOSX splits it into lines and answers "ok"
// when there is none; runSynchronous returns it whole as a single element, line ends included, or
// an empty list when there is none. In both, stdout comes before stderr, whichever was written
// first.
TEST_F(ProcessTest, OutputTextOfBothRunners)
{
    struct Row
    {
        const char* name;
        QByteArray body;
        QStringList osx;
        QStringList sync;
    };
    // In the first row "a" has no line end, so the "b\n" from stderr continues its line and gives
    // "ab". A lone line feed is output, so runOSX returns one empty line for it and not "ok".
    const Row rows[] = {
        {"stdout_runs_on_into_stderr", "printf a\nprintf 'b\\n' >&2\n", {"ab"}, {"ab\n"}},
        {"two_lines", "printf 'x\\ny\\n'\n", {"x", "y"}, {"x\ny\n"}},
        {"nothing", "exit 0\n", {"ok"}, {}},
        {"lone_line_feed", "printf '\\n'\n", {""}, {"\n"}},
        {"all_line_ends", "printf 'a\\r\\nb\\rc'\n", {"a", "b", "c"}, {"a\r\nb\rc"}},
        {"stderr_written_first", "printf E >&2\nprintf O\n", {"OE"}, {"OE"}},
        {"invalid_utf8_on_stdout", "printf 'x\\377'\nprintf err >&2\n", {"x\uFFFDerr"}, {"x\uFFFDerr"}},
        {"invalid_utf8_on_stderr", "printf out\nprintf '\\377' >&2\n", {"out\uFFFD"}, {"out\uFFFD"}},
        {"invalid_utf8_on_both", "printf '\\377'\nprintf '\\377' >&2\n", {"\uFFFD\uFFFD"}, {"\uFFFD\uFFFD"}},
        {"non_ascii", "printf 'zo\\303\\253\\n'\n", {QString::fromUtf8("zoë")}, {QString::fromUtf8("zoë\n")}},
        {"exit_status_ignored", "echo failed >&2\nexit 3\n", {"failed"}, {"failed\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString tool = script(row.name, "#!/bin/sh\n" + row.body);
        EXPECT_EQ(runOSX(tool, dir, {}, kRoomy), row.osx);
        EXPECT_EQ(runSynchronous(tool, dir, {}, kRoomy), row.sync);
        EXPECT_EQ(runSynchronous(tool, QString(), {}, kRoomy), row.sync) << "without a folder";
    }
}

// A failed start looks the same as a silent run to callers of the two helpers: "ok" from runOSX,
// an empty list from runSynchronous. Only runToEnd, with NotStarted and a message in startError,
// and the status of startDetached tell them apart.
TEST_F(ProcessTest, UnstartableToolGivesNoAnswer)
{
    writeAll(dir + "/not_executable", "#!/bin/sh\necho hi\n");
    QDir().mkdir(dir + "/a_folder");
    writeScript(dir, "bad_interpreter", "#!/nonexistent/interpreter\necho hi\n");
    struct Row
    {
        QString tool;
        QString folder;
    };
    // Each row fails for its own reason: no such file, no execute permission, a folder in place of
    // a file, a script whose interpreter does not exist, a working folder that does not exist, and
    // an empty tool name.
    const Row rows[] = {
        {dir + "/missing", dir},         {dir + "/not_executable", dir},    {dir + "/a_folder", dir},
        {dir + "/bad_interpreter", dir}, {"echo", dir + "/no_such_folder"}, {QString(), dir},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool.toStdString());
        EXPECT_EQ(runOSX(row.tool, row.folder, {"x"}), QStringList{"ok"});
        EXPECT_EQ(runSynchronous(row.tool, row.folder, {"x"}), QStringList{});
        const RunOutput o = runToEnd({row.tool, row.folder, {"x"}});
        EXPECT_EQ(o.end, RunEnd::NotStarted);
        EXPECT_FALSE(o.completed());
        EXPECT_FALSE(o.startError.isEmpty());
        EXPECT_TRUE(o.out.isEmpty() && o.err.isEmpty());
        EXPECT_FALSE(startDetached({row.tool, row.folder, {"x"}}).ok());
    }
    // A start that fails after a child process was created must still collect that child, or it
    // would stay behind as a zombie.
    EXPECT_TRUE(zombieChildren().isEmpty());
}

// completed() says that the child ended by itself, not that it succeeded: exit status 3 counts as
// completed. Death by a signal is also reported as Exited, with 128 plus the signal number as a
// shell does it, so SIGKILL (9) gives 137.
TEST_F(ProcessTest, ExitStatusIsReportedButNotJudged)
{
    struct Row
    {
        const char* name;
        QByteArray body;
        int status;
    };
    const Row rows[] = {
        {"success", "echo hi\n", 0},
        {"failure", "echo no >&2\nexit 3\n", 3},
        {"killed_by_a_signal", "kill -KILL $$\n", 128 + SIGKILL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RunOutput o = runToEnd({script(row.name, "#!/bin/sh\n" + row.body), dir, {}, kRoomy});
        EXPECT_EQ(o.end, RunEnd::Exited);
        EXPECT_TRUE(o.completed());
        EXPECT_EQ(o.exitStatus, row.status);
    }
}

TEST_F(ProcessTest, LargeOutputOnEitherStreamIsCollectedWhole)
{
    // 5 MiB in lines of 100 bytes; the child would block on a pipe nobody reads.
    const int lines = 5 * 1024 * 1024 / 100;
    for (const char* stream : {"stdout", "stderr"}) {
        SCOPED_TRACE(stream);
        // Each line is a number padded to 99 digits plus a line feed, so 100 bytes. The stream's
        // name is spliced into the script, which writes to either sys.stdout.buffer or
        // sys.stderr.buffer.
        const QString tool = script(QString("big_") + stream, QByteArray("#!/usr/bin/env python3\nimport sys\n"
                                                                         "for i in range(") +
                                                                  QByteArray::number(lines) +
                                                                  "):\n"
                                                                  "    sys." +
                                                                  stream + ".buffer.write(b'%099d\\n' % i)\n");
        // 52428 lines make 5,242,800 bytes, well over the default cap of 1 MiB, so the cap is
        // raised to 8 MiB for this run.
        const RunLimits roomy{60s, 0ms, 8 * 1024 * 1024};
        const QStringList sync = runSynchronous(tool, dir, {}, roomy);
        ASSERT_EQ(sync.size(), 1);
        EXPECT_EQ(sync.first().size(), qsizetype(lines) * 100);
        const QStringList osx = runOSX(tool, dir, {}, roomy);
        ASSERT_EQ(osx.size(), lines);
        // The numbering starts at 0, so the last line must be 52427 padded with zeros to 99
        // digits. This shows that the end of the output arrived and not merely the right number of
        // lines.
        EXPECT_EQ(osx.last(), QString("%1").arg(lines - 1, 99, 10, QChar('0')));
    }
}

// The current folder belongs to the whole process, so a runner that switched it for the child's
// sake would move every other thread too. The test therefore parks the program in another folder
// and checks after the runs that it is still there.
TEST_F(ProcessTest, FolderIsTheChildsAloneAndTheProgramStaysWhereItIs)
{
    const QString tool = script("maker", "#!/bin/sh\necho made > made.txt\npwd\n");
    const QString other = dir + "/other";
    ASSERT_TRUE(QDir().mkdir(other));
    ASSERT_TRUE(QDir::setCurrent(other));
    EXPECT_EQ(runOSX(tool, dir, {}, kRoomy), QStringList{dir});
    EXPECT_TRUE(QFileInfo::exists(dir + "/made.txt"));
    EXPECT_EQ(QDir::currentPath(), other);
    // A relative name is resolved against the program's folder, here "other", so this shows that
    // the child wrote into its own folder and not into the program's.
    EXPECT_FALSE(QFileInfo::exists("made.txt"));

    // Without a folder the child starts where the program is.
    EXPECT_EQ(runOSX(tool, QString(), {}, kRoomy), QStringList{other});
    EXPECT_EQ(QDir::currentPath(), other);
    EXPECT_TRUE(QFileInfo::exists(other + "/made.txt"));

    // A folder given relative to the program's folder, with a bare tool in it.
    ASSERT_TRUE(QDir::setCurrent(dir));
    writeScript(other, "here", "#!/bin/sh\npwd\n");
    // "other" is taken relative to the program's folder, and "here" is then looked up inside
    // "other". Neither name would lead to the script if both were resolved from the same place.
    EXPECT_EQ(runOSX("here", "other", {}, kRoomy), QStringList{other});
    EXPECT_EQ(QDir::currentPath(), dir);

    // Nor does it move when the tool cannot be started, or from other threads.
    ASSERT_TRUE(QDir::setCurrent(other));
    EXPECT_EQ(runSynchronous("missing", dir, {}), QStringList{});
    // The async policy forces a real second thread. A deferred call would run inside get() on this
    // thread and prove nothing about other threads.
    auto fromThread = std::async(std::launch::async, [&] { return runOSX(tool, dir, {}, kRoomy); });
    EXPECT_EQ(fromThread.get(), QStringList{dir});
    EXPECT_EQ(QDir::currentPath(), other);
}

// A tool's name is resolved against the run's folder, with or without a slash in it, and PATH is
// not consulted. For "echo" a search along PATH would print "hi"; the "ok" shows that nothing was
// started.
TEST_F(ProcessTest, BareNameIsAFileInTheFolderNotOnThePath)
{
    script("probe", "#!/bin/sh\necho from folder\n");
    EXPECT_EQ(runOSX("probe", dir, {}, kRoomy), QStringList{"from folder"});
    EXPECT_EQ(runSynchronous("probe", dir, {}, kRoomy), QStringList{"from folder\n"});
    // "echo" is on PATH but not in the folder.
    EXPECT_EQ(runOSX("echo", dir, {"hi"}), QStringList{"ok"});
    // A path with folders stays relative to the folder as well.
    QDir().mkdir(dir + "/bin");
    writeScript(dir + "/bin", "tool", "#!/bin/sh\necho nested\n");
    EXPECT_EQ(runOSX("bin/tool", dir, {}, kRoomy), QStringList{"nested"});
}

TEST_F(ProcessTest, ArgumentsReachTheChildVerbatimWithoutAShell)
{
    // The script writes each argument back as raw bytes on a line of its own. The surrogateescape
    // handler restores bytes that Python could not decode, so the result does not depend on the
    // child's locale.
    const QString tool = script("args", "#!/usr/bin/env python3\nimport sys\n"
                                        "for a in sys.argv[1:]:\n"
                                        "    sys.stdout.buffer.write(a.encode('utf-8', 'surrogateescape') + b'\\n')\n");
    // Most of these would be changed by a shell: expanded, split, unquoted or run. The empty
    // string must arrive as an argument of its own, and "-o" and "--" must not be taken as options
    // on the way.
    const QStringList args = {"$HOME;touch x",
                              "a b",
                              "*",
                              "'q'",
                              "\"dq\"",
                              "",
                              "`touch y`",
                              "$(touch z)",
                              QString::fromUtf8("/home/zoë/Vidéos"),
                              "-o",
                              "--"};
    const QStringList sync = runSynchronous(tool, dir, args, kRoomy);
    ASSERT_EQ(sync.size(), 1);
    EXPECT_EQ(sync.first(), args.join('\n') + '\n');
    EXPECT_EQ(runOSX(tool, dir, args, kRoomy), args);
    // These files would exist in the folder if a shell had run one of the three touch commands
    // hidden in the arguments.
    for (const char* name : {"x", "y", "z"})
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + name)) << name;
}

TEST_F(ProcessTest, ChildInheritsOnlyTheStandardDescriptors)
{
    // A descriptor of the application that is not marked close-on-exec.
    const int leaky = ::open("/dev/null", O_RDONLY);
    // Below 3 the descriptor would sit in the place of a standard one, and the child's list could
    // not show whether it had leaked.
    ASSERT_GE(leaky, 3);
    const QString tool = script("fds", "#!/usr/bin/env python3\nimport os\n"
                                       "for fd in range(1024):\n"
                                       "    try:\n        os.fstat(fd)\n    except OSError:\n        continue\n"
                                       "    print(fd)\n");
    const QStringList fds = runOSX(tool, dir, {}, kRoomy);
    ::close(leaky);
    // These two checks keep the loop below honest. If the tool did not start, the answer would be
    // "ok", which toInt() turns into 0, and the limit of 2 would hold without any descriptor
    // having been looked at.
    EXPECT_TRUE(fds.contains("1"));
    EXPECT_TRUE(fds.contains("2"));
    for (const QString& fd : fds)
        EXPECT_LE(fd.toInt(), 2) << "descriptor " << fd.toStdString();
}

TEST_F(ProcessTest, ChildInheritsTheEnvironment)
{
    // The variable is set in the program's own environment, which the child takes over, and is
    // removed at the end so that later tests in this process do not see it.
    qputenv("VANTELO_PROBE", "zo\xc3\xab");
    const QString tool = script("env", "#!/bin/sh\nprintf '%s' \"$VANTELO_PROBE\"\n");
    EXPECT_EQ(runOSX(tool, dir, {}, kRoomy), QStringList{QString::fromUtf8("zoë")});
    qunsetenv("VANTELO_PROBE");
}

TEST_F(ProcessTest, DescendantHoldingThePipesDoesNotHoldTheCaller)
{
    // The child ends at once; its background child keeps both pipes open for a long time.
    const QString tool = script("daemon", "#!/bin/sh\necho started\nsleep 300 &\necho $! > bg.pid\n");
    EXPECT_EQ(runOSX(tool, dir, {}, kRoomy), QStringList{"started"});
    // The file can be read at once, without polling: the shell writes the pid before it exits, and
    // the run does not end before the shell does.
    const qint64 bg = readAll(dir + "/bg.pid").trimmed().toLongLong();
    ASSERT_GT(bg, 0);
    // A runner that waited for the pipes to close would sit until the 120 s limit, and passing a
    // limit ends the whole group. The sleep would then be gone, so finding it alive shows that the
    // run ended with the child. It is killed afterwards so that it does not linger for 300 s.
    EXPECT_FALSE(processGone(bg)) << "a child that ended by itself leaves its group alone";
    ::kill(pid_t(bg), SIGKILL);
}

TEST_F(ProcessTest, GrandchildThatKeepsWritingDoesNotHoldTheCaller)
{
    // The child ends at once; its background child then writes on without end.
    const QString tool = script("writer", "#!/usr/bin/env python3\n"
                                          "import os, sys, time\n"
                                          "print('parent', flush=True)\n"
                                          "parent = os.getpid()\n"
                                          "if os.fork() == 0:\n"
                                          "    open('bg.pid', 'w').write(str(os.getpid()))\n"
                                          "    while os.getppid() == parent:\n"
                                          "        time.sleep(0.01)\n"
                                          "    while True:\n"
                                          "        sys.stdout.write('x' * 4096)\n");
    // The grandchild starts writing only when its parent pid changes, that is, once the child has
    // ended. The flood therefore meets the runner just as it collects the last output. "parent" is
    // flushed before the fork, since buffered text would be copied into both processes and could
    // come out twice.
    const RunOutput o = runToEnd({tool, dir, {}, kRoomy});
    EXPECT_EQ(o.end, RunEnd::Exited);
    // Only the beginning is certain: some of the grandchild's output may have been in the pipe
    // when the last of it was collected.
    EXPECT_TRUE(o.out.startsWith("parent\n"));
    EXPECT_LE(o.out.size() + o.err.size(), RunLimits().outputCap);
    // Here the grandchild writes the file itself, possibly after the run has returned, so the test
    // has to wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pidFromFile(dir + "/bg.pid") > 0; }, 30000));
    const qint64 bg = pidFromFile(dir + "/bg.pid");
    // With the pipe's reader gone the writer ends on its own (SIGPIPE).
    EXPECT_TRUE(endsSoon(bg));
}

TEST_F(ProcessTest, LimitsEndTheWholeGroup)
{
    // Each child starts a descendant that writes its pid to bg.pid, then misbehaves.
    struct Row
    {
        const char* name;
        QByteArray body;
        RunLimits limits;
        RunEnd end;
    };
    // The first limit is the time and the last the output cap in bytes. An ignored TERM stays
    // ignored across exec, so in the second row neither shell nor sleep ends on it and a stronger
    // signal is needed. The overflow rows allow 60 s, so that the cap of 65,536 bytes is reached
    // long before the time runs out.
    const Row rows[] = {
        {"hangs", "sleep 100 &\necho $! > bg.pid\nsleep 100\n", {2s, 0ms, 1024}, RunEnd::DeadlinePassed},
        {"hangs_ignoring_term",
         "trap '' TERM\n(trap '' TERM; exec sleep 100) &\necho $! > bg.pid\nsleep 100\n",
         {2s, 0ms, 1024},
         RunEnd::DeadlinePassed},
        {"prints_100_MB",
         "sleep 100 &\necho $! > bg.pid\nhead -c 100000000 /dev/zero | tr '\\0' x\nsleep 100\n",
         {60s, 0ms, 64 * 1024},
         RunEnd::Overflowed},
        {"prints_100_MB_on_stderr",
         "sleep 100 &\necho $! > bg.pid\nhead -c 100000000 /dev/zero | tr '\\0' x >&2\nsleep 100\n",
         {60s, 0ms, 64 * 1024},
         RunEnd::Overflowed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A pid left by the previous row would name a process that is already gone, and the check
        // on the descendant would pass without testing this row.
        QFile::remove(dir + "/bg.pid");
        const RunOutput o = runToEnd({script(row.name, "#!/bin/sh\n" + row.body), dir, {}, row.limits});
        EXPECT_EQ(o.end, row.end);
        EXPECT_FALSE(o.completed());
        if (row.end == RunEnd::Overflowed) // everything up to the cap, nothing more
            EXPECT_EQ(o.out.size() + o.err.size(), row.limits.outputCap);
        const qint64 bg = pidFromFile(dir + "/bg.pid");
        ASSERT_GT(bg, 0);
        EXPECT_TRUE(endsSoon(bg)) << "descendant " << bg;
    }
    EXPECT_TRUE(zombieChildren().isEmpty());
}

TEST_F(ProcessTest, HelpersApplyTheirLimits)
{
    const QString hang = script("hang", "#!/bin/sh\necho before\nsleep 100\n");
    // With only the time given, the other limits keep their defaults. What was printed before the
    // deadline is still returned, and nothing in these lists shows that the run was cut short.
    EXPECT_EQ(runOSX(hang, dir, {}, {3s}), QStringList{"before"});
    EXPECT_EQ(runSynchronous(hang, dir, {}, {3s}), QStringList{"before\n"});
    const QString chatty = script("chatty", "#!/bin/sh\nhead -c 3000000 /dev/zero | tr '\\0' a\n");
    const QStringList capped = runSynchronous(chatty, dir, {}, {120s});
    ASSERT_EQ(capped.size(), 1);
    // 3,000,000 bytes are cut to the default cap of 1,048,576.
    EXPECT_EQ(capped.first().size(), RunLimits().outputCap) << "1 MiB unless a cap is given";
}

TEST_F(ProcessTest, RunsFromManyThreadsAtOnce)
{
    // The short sleep keeps the eight runs alive together, so that starts, reads and ends overlap.
    // Each child prints its own number on both streams, which would expose output that ended up in
    // another run.
    const QString tool = script("echoer", "#!/bin/sh\nsleep 0.1\necho \"$1\"\necho \"err $1\" >&2\n");
    std::vector<std::future<RunOutput>> runs;
    // The index is captured by value because it changes while the threads are running. The tool
    // and the folder can be captured by reference, as all futures are collected before the test
    // ends.
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            return runToEnd({tool, dir, {QString::number(i)}, kRoomy});
        }));
    for (int i = 0; i < 8; ++i) {
        const RunOutput o = runs[size_t(i)].get();
        EXPECT_EQ(o.end, RunEnd::Exited);
        EXPECT_EQ(o.text(), QString("%1\nerr %1\n").arg(i));
    }
    EXPECT_TRUE(zombieChildren().isEmpty());
}

TEST_F(ProcessTest, DetachedToolIsNotWaitedForAndIsReaped)
{
    // The stand-in opener writes its pid, then waits until the test lets it end.
    const QString opener = script("opener", "#!/bin/sh\npwd > where\necho $$ > opener.pid\n"
                                            "while [ ! -e go ]; do sleep 0.05; done\n");
    // The opener ends only once the file "go" exists, and that is created further down. A call
    // that waited for the opener could therefore not become ready here.
    auto started = std::async(std::launch::async, [&] { return startDetached({opener, dir, {"a b"}}); });
    ASSERT_EQ(started.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the caller waits for the opener";
    EXPECT_TRUE(started.get().ok());
    // The call may return before the script has got as far as writing its pid, hence the polling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pidFromFile(dir + "/opener.pid") > 0; }, 30000));
    const qint64 pid = pidFromFile(dir + "/opener.pid");
    EXPECT_FALSE(processGone(pid)) << "the opener still runs after the call returned";
    // The list begins with the process state, so index 1 is the parent's pid and index 3 the
    // session. A session equal to the process's own pid means that it leads that session.
    const QList<QByteArray> stat = procStat(pid);
    ASSERT_GT(stat.size(), 3);
    EXPECT_NE(stat[1].toLongLong(), qint64(::getpid())) << "not a child of the program";
    EXPECT_EQ(stat[3].toLongLong(), pid) << "a session of its own";
    // The script writes "where" before "opener.pid", so once the pid has been seen this file is
    // complete. Swapping the two in the script would make this check a race.
    EXPECT_EQ(readAll(dir + "/where").trimmed(), dir.toUtf8());
    touch("go");
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, 30000));
    EXPECT_TRUE(zombieChildren().isEmpty());
}

} // namespace
