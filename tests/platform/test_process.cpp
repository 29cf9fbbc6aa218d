// The synchronous runners against small child scripts written to a temporary folder.
#include "platform/process.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Gives a test its own temporary folder for scripts. The runners move the whole program's current
// directory, so the fixture records it beforehand and puts it back.
class ProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The canonical path has symbolic links resolved, so it can be compared directly with
        // QDir::currentPath() and with what a child's pwd prints.
        dir = QFileInfo(tmp.path()).canonicalFilePath();
        savedCwd = QDir::currentPath();
    }
    // Runs before tmp is destroyed, so the program has left the temporary folder by the time it is
    // removed.
    void TearDown() override { QDir::setCurrent(savedCwd); }
    QString script(const QString& name, const QByteArray& body) { return writeScript(dir, name, body); }

    QTemporaryDir tmp;
    QString dir;
    QString savedCwd;
};

TEST(OutputText, SplitLines)
{
    struct Row
    {
        QString text;
        QStringList lines;
    };
    // LF, CR and CR LF each end a line, and CR LF counts once. An end at the close of the text
    // starts no further line, so "a\n" is one line. In "a\n\r\nb" the CR LF ends an empty second
    // line.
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

// One malformed sequence empties the whole result; the valid "ok " ahead of the bad byte is not
// kept.
TEST(OutputText, StrictUtf8Decoding)
{
    EXPECT_EQ(decodeUtf8Strict(QByteArray("zo\xc3\xab")), QString::fromUtf8("zoë"));
    // The explicit length keeps the bytes after the NUL, which a plain C string would cut off.
    EXPECT_EQ(decodeUtf8Strict(QByteArray("a\0b", 3)), QStringView(u"a\0b", 3).toString());
    EXPECT_TRUE(decodeUtf8Strict(QByteArray("ok \xff")).isEmpty());
    EXPECT_TRUE(decodeUtf8Strict(QByteArray("cut \xc3")).isEmpty()) << "a character cut at the end";
    EXPECT_TRUE(decodeUtf8Strict(QByteArray("\xc0\xaf")).isEmpty()) << "overlong form";
    EXPECT_TRUE(decodeUtf8Strict(QByteArray("\xed\xa0\x80")).isEmpty()) << "encoded surrogate";
}

TEST_F(ProcessTest, OutputTextOfBothRunners)
{
    struct Row
    {
        const char* name;
        QByteArray body;
        // The lines of the combined text, or a lone "ok" when there is no text at all.
        QStringList osx;
        // The combined text as a single element with its line ends untouched, or an empty list
        // when there is no text.
        QStringList sync;
    };
    // Standard output comes first and standard error follows with no separator, whichever was
    // written first: "a" and "b\n" make "ab\n". A stream with invalid UTF-8 is dropped whole, so
    // 'x\377' loses its x too, while the other stream survives. A lone line feed is still text,
    // hence one empty line instead of "ok".
    const Row rows[] = {
        {"stdout_runs_on_into_stderr", "printf a\nprintf 'b\\n' >&2\n", {"ab"}, {"ab\n"}},
        {"two_lines", "printf 'x\\ny\\n'\n", {"x", "y"}, {"x\ny\n"}},
        {"nothing", "exit 0\n", {"ok"}, {}},
        {"lone_line_feed", "printf '\\n'\n", {""}, {"\n"}},
        {"all_line_ends", "printf 'a\\r\\nb\\rc'\n", {"a", "b", "c"}, {"a\r\nb\rc"}},
        {"stderr_written_first", "printf E >&2\nprintf O\n", {"OE"}, {"OE"}},
        {"invalid_utf8_on_stdout", "printf 'x\\377'\nprintf err >&2\n", {"err"}, {"err"}},
        {"invalid_utf8_on_stderr", "printf out\nprintf '\\377' >&2\n", {"out"}, {"out"}},
        {"invalid_utf8_on_both", "printf '\\377'\nprintf '\\377' >&2\n", {"ok"}, {}},
        {"non_ascii", "printf 'zo\\303\\253\\n'\n", {QString::fromUtf8("zoë")}, {QString::fromUtf8("zoë\n")}},
        {"exit_status_ignored", "echo failed >&2\nexit 3\n", {"failed"}, {"failed\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString tool = script(row.name, "#!/bin/sh\n" + row.body);
        EXPECT_EQ(runOSX(tool, dir, {}), row.osx);
        EXPECT_EQ(runSynchronous(tool, dir, {}), row.sync);
        // The tool is a full path, so it can be found with no folder given.
        EXPECT_EQ(runSynchronous(tool, QString(), {}), row.sync) << "without a folder";
    }
}

// Failure to start looks the same as a tool that ran and printed nothing: "ok" from runOSX, an
// empty list from runSynchronous.
TEST_F(ProcessTest, UnstartableToolGivesNoAnswer)
{
    // writeAll sets no execute permission, unlike writeScript.
    writeAll(dir + "/not_executable", "#!/bin/sh\necho hi\n");
    QDir().mkdir(dir + "/a_folder");
    // The file exists and is executable, but the system cannot load the interpreter it names.
    writeScript(dir, "bad_interpreter", "#!/nonexistent/interpreter\necho hi\n");
    struct Row
    {
        QString tool;
        QString folder;
    };
    // The echo row pairs a common command with a folder that does not exist; the last row has an
    // empty tool name.
    const Row rows[] = {
        {dir + "/missing", dir},         {dir + "/not_executable", dir},    {dir + "/a_folder", dir},
        {dir + "/bad_interpreter", dir}, {"echo", dir + "/no_such_folder"}, {QString(), dir},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool.toStdString());
        EXPECT_EQ(runOSX(row.tool, row.folder, {"x"}), QStringList{"ok"});
        EXPECT_EQ(runSynchronous(row.tool, row.folder, {"x"}), QStringList{});
    }
}

// Filling one stream at a time catches a runner that drains one pipe to its end before it turns to
// the other.
TEST_F(ProcessTest, LargeOutputOnEitherStreamIsCollectedWhole)
{
    // 5 MiB in lines of 100 bytes; the child would block on a pipe nobody reads.
    const int lines = 5 * 1024 * 1024 / 100;
    for (const char* stream : {"stdout", "stderr"}) {
        SCOPED_TRACE(stream);
        // The format pads the number to 99 digits and adds a line feed, which makes 100 bytes.
        // With 52428 lines that is 5242800 bytes.
        const QString tool = script(QString("big_") + stream, QByteArray("#!/usr/bin/env python3\nimport sys\n"
                                                                         "for i in range(") +
                                                                  QByteArray::number(lines) +
                                                                  "):\n"
                                                                  "    sys." +
                                                                  stream + ".buffer.write(b'%099d\\n' % i)\n");
        const QStringList sync = runSynchronous(tool, dir, {});
        // Stops here on an empty list, because first() needs an element.
        ASSERT_EQ(sync.size(), 1);
        EXPECT_EQ(sync.first().size(), qsizetype(lines) * 100);
        const QStringList osx = runOSX(tool, dir, {});
        ASSERT_EQ(osx.size(), lines);
        // The last number, 52427 padded to 99 digits, shows that the tail arrived and lines kept
        // their order.
        EXPECT_EQ(osx.last(), QString("%1").arg(lines - 1, 99, 10, QChar('0')));
    }
}

// The folder applies to the calling program as well as to the child, and the move outlasts the
// call.
TEST_F(ProcessTest, FolderBecomesTheCurrentDirectory)
{
    const QString tool = script("maker", "#!/bin/sh\necho made > made.txt\npwd\n");
    // Starts from elsewhere, so that finding the program in dir afterwards proves the call moved
    // it.
    QDir::setCurrent(QDir::rootPath());
    EXPECT_EQ(runOSX(tool, dir, {}), QStringList{dir});
    EXPECT_EQ(QDir::currentPath(), dir);
    EXPECT_TRUE(QFileInfo::exists("made.txt")) << "a relative name resolves in the folder";
    EXPECT_TRUE(QFileInfo::exists(dir + "/made.txt"));

    // Without a folder the current directory stays where it is.
    const QString other = dir + "/other";
    ASSERT_TRUE(QDir().mkdir(other));
    ASSERT_TRUE(QDir::setCurrent(other));
    EXPECT_EQ(runOSX(tool, QString(), {}), QStringList{other});
    EXPECT_EQ(QDir::currentPath(), other);

    // The move stays also when the tool cannot be started.
    EXPECT_EQ(runSynchronous("missing", dir, {}), QStringList{});
    // The program stood in "other" before this call, so the failed start did make the move.
    EXPECT_EQ(QDir::currentPath(), dir);
}

// A tool name without a slash is looked up in the folder given, and PATH is not searched for it.
TEST_F(ProcessTest, BareNameIsAFileInTheFolderNotOnThePath)
{
    script("probe", "#!/bin/sh\necho from folder\n");
    EXPECT_EQ(runOSX("probe", dir, {}), QStringList{"from folder"});
    EXPECT_EQ(runSynchronous("probe", dir, {}), QStringList{"from folder\n"});
    // "echo" is on PATH but not in the folder.
    EXPECT_EQ(runOSX("echo", dir, {"hi"}), QStringList{"ok"});
    // A path with folders stays relative to the folder as well.
    QDir().mkdir(dir + "/bin");
    writeScript(dir + "/bin", "tool", "#!/bin/sh\necho nested\n");
    EXPECT_EQ(runOSX("bin/tool", dir, {}), QStringList{"nested"});
}

TEST_F(ProcessTest, ArgumentsReachTheChildVerbatimWithoutAShell)
{
    // Writes one argument per line. With surrogateescape, bytes Python could not decode go out
    // again as they came in.
    const QString tool = script("args", "#!/usr/bin/env python3\nimport sys\n"
                                        "for a in sys.argv[1:]:\n"
                                        "    sys.stdout.buffer.write(a.encode('utf-8', 'surrogateescape') + b'\\n')\n");
    // Holds shell syntax, quotes, an empty string, non-ASCII text and option-like words. None
    // contains a line end, so splitting the output gives back exactly this list.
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
    const QStringList sync = runSynchronous(tool, dir, args);
    ASSERT_EQ(sync.size(), 1);
    EXPECT_EQ(sync.first(), args.join('\n') + '\n');
    EXPECT_EQ(runOSX(tool, dir, args), args);
    // A shell would have run the touch commands in dir, the child's current directory, and left
    // these files there.
    for (const char* name : {"x", "y", "z"})
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + name)) << name;
}

TEST_F(ProcessTest, ChildInheritsOnlyTheStandardDescriptors)
{
    // A descriptor of the application that is not marked close-on-exec.
    const int leaky = ::open("/dev/null", O_RDONLY);
    // A lower number would be a standard descriptor, which the child is allowed to have, and the
    // test would prove nothing.
    ASSERT_GE(leaky, 3);
    // fstat fails on a descriptor that is not open, so the numbers printed are the open ones below
    // 1024.
    const QString tool = script("fds", "#!/usr/bin/env python3\nimport os\n"
                                       "for fd in range(1024):\n"
                                       "    try:\n        os.fstat(fd)\n    except OSError:\n        continue\n"
                                       "    print(fd)\n");
    const QStringList fds = runOSX(tool, dir, {});
    ::close(leaky);
    // Descriptors 1 and 2 must be listed, which also rules out passing on the "ok" of a script
    // that never ran.
    EXPECT_TRUE(fds.contains("1"));
    EXPECT_TRUE(fds.contains("2"));
    for (const QString& fd : fds)
        EXPECT_LE(fd.toInt(), 2) << "descriptor " << fd.toStdString();
}

TEST_F(ProcessTest, ChildInheritsTheEnvironment)
{
    // Set before the run, since a child gets its environment when it starts, and removed
    // afterwards so that later tests do not pass it on.
    qputenv("VANTELO_PROBE", "zo\xc3\xab");
    const QString tool = script("env", "#!/bin/sh\nprintf '%s' \"$VANTELO_PROBE\"\n");
    EXPECT_EQ(runOSX(tool, dir, {}), QStringList{QString::fromUtf8("zoë")});
    qunsetenv("VANTELO_PROBE");
}

// The sleeping grandchild inherits both pipes, so they reach no end of file for 300 seconds. The
// runner has to return on the exit of the child itself, with the output written up to then.
TEST_F(ProcessTest, DescendantHoldingThePipesDoesNotHoldTheCaller)
{
    // The child ends at once; its background child keeps both pipes open for a long time.
    const QString tool = script("daemon", "#!/bin/sh\necho started\nsleep 300 &\necho $! > bg.pid\n");
    EXPECT_EQ(runOSX(tool, dir, {}), QStringList{"started"});
    const qint64 bg = readAll(dir + "/bg.pid").trimmed().toLongLong();
    // A missing or empty file reads as 0, and kill() with 0 would signal the test program's own
    // process group.
    ASSERT_GT(bg, 0);
    ::kill(pid_t(bg), SIGKILL);
}

} // namespace
