/*
 * Checks how a link gets its file name, title, length and picture from what a command-line tool
 * prints. The first tests feed fixed texts to the parsing functions, and the picture tests work on
 * real files in a temporary folder. A shell script then plays the tool and replays a prepared
 * output for each run, which shows the arguments it gets and the repeated asking after a warning.
 * The last tests paste an address into a whole intake and wait for its signal, so they cover the
 * same rules from end to end. The script counts its runs in its working folder, so every test
 * needs a fresh folder and must start the script there.
 */
#include "links/intake.h"
#include "links/linkintake.h"
#include "links_fixture.h"
#include "support/local_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <optional>

using namespace vantelo;
using vantelo::test::ProcessResult;
using vantelo::test::RunProgram;

namespace {

// ------------------------------------------------------------------------------------------
// Choosing the file name and the title from the name query's output

struct PickCase
{
    const char* name;
    QString output;
    QString fileName; // expected FFileName ("<old>" = kept)
    QString title;    // expected FfileTitle ("<old>" = kept)
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const PickCase& c)
{
    return os << c.name;
}

// Put into both variables before a call, so that a value left alone can be told from one that was
// set to empty.
const QString kOld = QStringLiteral("<old>");

class PickTable : public ::testing::TestWithParam<PickCase>
{};

// Both variables are input and output. "-id.mp4" sets the title to empty, while "nodash.mp4"
// leaves the old title as it was.
TEST_P(PickTable, ChoosesLineAndTitle)
{
    const PickCase& c = GetParam();
    QString fileName = kOld, title = kOld;
    pickFileNameAndTitle(c.output, fileName, title);
    EXPECT_EQ(fileName, c.fileName);
    EXPECT_EQ(title, c.title);
}

// The text has no dash, so a row where this line is chosen as the name also shows that the title
// stays untouched.
const QString kWarn = QStringLiteral("WARNING: [generic] Falling back on generic information extractor");

// The last line that is not blank wins, and it keeps its outer spaces. The first line is the
// exception: it counts even when blank, so "   " alone becomes the name. The title is what stands
// before the last dash, so a-b-c.mp4 gives a-b. A carriage return alone ends a line as well, and
// control characters count as blank.
INSTANTIATE_TEST_SUITE_P(
    NameOutput, PickTable,
    ::testing::Values(
        PickCase{"NameAndLineBreak", "Title-abc123.mp4\n", "Title-abc123.mp4", "Title"},
        PickCase{"LastDashMakesTitle", "a-b-c.mp4", "a-b-c.mp4", "a-b"},
        PickCase{"WarningAfterNameIsChosen", "Title-abc123.mp4\n" + kWarn + "\n", kWarn, kOld},
        PickCase{"BlankFirstLineThenName", "\nx-1.mp4\n", "x-1.mp4", "x"},
        PickCase{"OnlyBlanksOnFirstLine", "   \n", "   ", kOld},
        PickCase{"BlankFirstLineKeptOtherBlanksDropped", " \t\n\n  \r\nname-id.webm\r\n\r\n", "name-id.webm", "name"},
        PickCase{"CarriageReturnsEndLines", "first-1.mp4\rsecond-2.mp4\r", "second-2.mp4", "second"},
        PickCase{"SecondLineUntrimmed", "x\n  spaced title-id.mp4  \n", "  spaced title-id.mp4  ", "  spaced title"},
        PickCase{"NoOutputKeepsBoth", "", kOld, kOld}, PickCase{"NoDashKeepsTitle", "nodash.mp4\n", "nodash.mp4", kOld},
        PickCase{"DashFirstGivesEmptyTitle", "-id.mp4", "-id.mp4", ""},
        PickCase{"ControlCharactersCountAsBlank", QStringLiteral("a-1\n\x01\x1f\n"), "a-1", "a"}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

TEST(NameRetry, WarningRule)
{
    // The mark must be at the very start and in capitals: "Warning:" and a leading space do not
    // count, and neither does an empty name.
    EXPECT_TRUE(needsNameRetry(kWarn));
    EXPECT_FALSE(needsNameRetry(QStringLiteral("Warning: x")));
    EXPECT_FALSE(needsNameRetry(QStringLiteral(" WARNING: x")));
    EXPECT_FALSE(needsNameRetry(QString()));

    // Going back from the end, blank lines and warnings are passed over. When nothing else is
    // left, the result is empty.
    EXPECT_EQ(lastNonWarningLine("My Clip-clip.mp4\n" + kWarn + "\n"), QStringLiteral("My Clip-clip.mp4"));
    EXPECT_EQ(lastNonWarningLine("a-1.mp4\n  \n" + kWarn + "\r\n"), QStringLiteral("a-1.mp4"));
    EXPECT_EQ(lastNonWarningLine(kWarn + "\n" + kWarn), QString());
    EXPECT_EQ(lastNonWarningLine(QString()), QString());
}

TEST(NameRetry, ResolveOverSuccessiveQueries)
{
    // The name is there, but the warning after it is the last line and is therefore chosen. This
    // is the output that makes asking again necessary.
    const QString warnAfterName = "My Clip-clip.mp4\n" + kWarn + "\n";
    struct Case
    {
        const char* name;
        QStringList outputs;
        QString fileName, title;
        // How many of the outputs were read, which is also how often the tool would have been run.
        int used;
    };
    // With a warning each time, the first output and two retries are used up. The name is then
    // taken from the line above the warning, "My Clip-clip.mp4" with the title "My Clip", and the
    // fourth output stays unread. An error as the last line does not begin with WARNING, so it is
    // accepted at once and the count is 1.
    const Case cases[] = {
        {"NoWarningOneRun", {"Title-abc123.mp4\n", "never-read.mp4\n"}, "Title-abc123.mp4", "Title", 1},
        {"WarningThenCleanRetry", {warnAfterName, "Clean-id.mp4\n"}, "Clean-id.mp4", "Clean", 2},
        {"AlwaysWarningFallsBackAfterTwoRetries",
         {warnAfterName, warnAfterName, warnAfterName, "not-asked.mp4\n"},
         "My Clip-clip.mp4",
         "My Clip",
         3},
        // a warning is never a file name: the row gets none and its download fails
        {"OnlyWarningsGiveNoName", {kWarn + "\n", kWarn + "\n", kWarn + "\n"}, "", kOld, 3},
        {"FewerOutputsThanRetries", {warnAfterName}, "My Clip-clip.mp4", "My Clip", 1},
        {"ErrorLineIsNotRetried",
         {kWarn + "\nERROR: [generic] Unable to download webpage\n"},
         "ERROR: [generic] Unable to download webpage",
         kOld,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for every case, since a title left over from the case before would hide one
        // that was not changed.
        QString fileName = kOld, title = kOld;
        EXPECT_EQ(resolveNameQueries(c.outputs, fileName, title), c.used);
        EXPECT_EQ(fileName, c.fileName);
        EXPECT_EQ(title, c.title);
    }
}

// ------------------------------------------------------------------------------------------
// Thumbnail names

// The length has a line of its own in the lookup's output; the rest stays as the name rule reads it.
TEST(LengthLines, AreTakenOutAndTheRestStays)
{
    // Lengths are rounded up to whole seconds, so 59.04 gives 60 and 60.0 stays 60. NA, a negative
    // number and inf give -1, yet their lines are still taken out. The mark counts only at the
    // start of a line: within a title it is left alone. The last line needs no line break.
    const struct
    {
        const char* output;
        int length;
        const char* rest;
    } cases[] = {
        {"Clip-id.mp4\nvantelo-length:60.0\n", 60, "Clip-id.mp4\n"},
        {"vantelo-length:59.04\r\nClip-id.mp4\r\nWARNING: slow\n", 60, "Clip-id.mp4\r\nWARNING: slow\n"},
        {"Clip-id.mp4\nvantelo-length:NA\n", -1, "Clip-id.mp4\n"},
        {"Clip-id.mp4\nvantelo-length:-3\nvantelo-length:inf", -1, "Clip-id.mp4\n"},
        {"Clip-id.mp4\n\nERROR: x\n", -1, "Clip-id.mp4\n\nERROR: x\n"},
        {"Clip-id.mp4\nvantelo-length:12", 12, "Clip-id.mp4\n"},
        {"a vantelo-length:12 title.mp4\n", -1, "a vantelo-length:12 title.mp4\n"},
    };
    for (const auto& c : cases) {
        QString output = QString::fromUtf8(c.output);
        // The call changes its argument, so the result and the remaining text are both checked.
        EXPECT_EQ(takeLengthLines(output), c.length) << c.output;
        EXPECT_EQ(output, QString::fromUtf8(c.rest)) << c.output;
    }
}

TEST(CreateTempFileName, NewUpperCaseGuidEachTime)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString g = CreateTempFileName();
        // 32 hexadecimal digits, four dashes and two braces make 38 characters. With the four of
        // ".jpg" the picture's name has 42, as checked below.
        EXPECT_EQ(g.size(), 38);
        EXPECT_TRUE(shape.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    // A set drops duplicates, so 100 members mean that no name came twice.
    EXPECT_EQ(seen.size(), 100);
    EXPECT_EQ((CreateTempFileName() + ".jpg").size(), 42);
}

// ------------------------------------------------------------------------------------------
// Thumbnail files in the tool folder

class ThumbnailFiles : public ::testing::Test
{
protected:
    // The default content is not empty, because an empty file is not accepted as a picture.
    void write(const QString& name, const QByteArray& data = "picture")
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QTemporaryDir tmp;
    // Built from the temporary folder's path, so it has to be declared after that member: members
    // are initialised in the order of their declaration.
    QDir dir{tmp.path()};
    // The name that is asked for. The tool may append the real extension to it, which gives names
    // such as "{...}.jpg.webp".
    const QString image = QStringLiteral("{0A1B2C3D-0000-1111-2222-333344445555}.jpg");
};

TEST_F(ThumbnailFiles, FindsExactNameOrNameWithAppendedExtension)
{
    EXPECT_EQ(findThumbnailFile(dir, image), QString());

    // A file ending in .part is passed over although it has the right name, so the .webp is found.
    // As more files are added, .jpg is preferred to .webp, and the exact name to both.
    write(image + ".part");
    write(image + ".webp");
    EXPECT_EQ(findThumbnailFile(dir, image), dir.filePath(image + ".webp"));
    write(image + ".jpg");
    EXPECT_EQ(findThumbnailFile(dir, image), dir.filePath(image + ".jpg"));
    write(image);
    EXPECT_EQ(findThumbnailFile(dir, image), dir.filePath(image));
}

TEST_F(ThumbnailFiles, IgnoresOtherNamesEmptyFilesAndFolders)
{
    write("{0A1B2C3D-0000-1111-2222-333344445555}.jpgx");    // not "<name>.<ext>"
    write("{0A1B2C3D-0000-1111-2222-333344445555}.jpg.a.b"); // two extensions
    write("{FFFFFFFF-0000-1111-2222-333344445555}.jpg.jpg"); // another GUID
    write(image + ".png", QByteArray());                     // empty
    ASSERT_TRUE(dir.mkdir(image + ".gif"));                  // folder
    EXPECT_EQ(findThumbnailFile(dir, image), QString());
    // An empty name and a name that leads out of the folder find nothing either.
    EXPECT_EQ(findThumbnailFile(dir, QString()), QString());
    EXPECT_EQ(findThumbnailFile(dir, QStringLiteral("../x")), QString());
}

TEST_F(ThumbnailFiles, RemovesEveryFileOfThatNameOnly)
{
    write(image);
    write(image + ".jpg");
    write(image + ".webp");
    write(image + ".part");
    write("{FFFFFFFF-0000-1111-2222-333344445555}.jpg.jpg");
    write("other.txt");
    // This also takes the .part file, which the search passes over, so an unfinished download is
    // not left behind. The other GUID and the unrelated file must stay.
    removeThumbnailFiles(dir, image);
    QStringList left = dir.entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"other.txt", "{FFFFFFFF-0000-1111-2222-333344445555}.jpg.jpg"}));
    EXPECT_EQ(findThumbnailFile(dir, image), QString());
}

// ------------------------------------------------------------------------------------------
// The name query through a stand-in tool: a script that records its arguments and prints fixed
// output, run as a child process from the tool folder.

class StandInTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        tool = QDir(tmp.path()).filePath(QStringLiteral("youtube-dl"));
        QFile f(tool);
        // The run number is kept in the file "runs" in the current folder, so the script has to be
        // started there. The final exit 0 is needed because the test for a missing err file would
        // otherwise leave status 1 as the script's own.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Run n writes its arguments, NUL-separated, to args<n> and prints out<n> and err<n>.
        f.write("#!/bin/sh\n"
                "n=$(cat runs 2>/dev/null || echo 0); n=$((n+1)); echo $n > runs\n"
                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > args$n\n"
                "[ -f out$n ] && cat out$n\n"
                "[ -f err$n ] && cat err$n >&2\n"
                "exit 0\n");
        // Closed before it is run: the text has to be on disk, and Linux refuses to execute a file
        // that is still open for writing.
        f.close();
        ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
    }
    // Prepares what one run prints; runs are counted from 1. It has to be called before that run
    // starts.
    void answer(int run, const QByteArray& out, const QByteArray& err)
    {
        QFile o(QDir(tmp.path()).filePath(QStringLiteral("out%1").arg(run)));
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write(out);
        QFile e(QDir(tmp.path()).filePath(QStringLiteral("err%1").arg(run)));
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
        e.write(err);
    }
    QString nameQuery(const QString& url)
    {
        // The temporary folder is also the working folder, where the script looks for its prepared
        // answers.
        const ProcessResult r = RunProgram(tool, nameQueryArguments(url), tmp.path(), 60000);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut);
        return r.text();
    }
    // Reads args1, args2 and so on until a file is missing, so the size of the list is the number
    // of runs.
    QList<QStringList> recordedArgs()
    {
        QList<QStringList> runs;
        for (int n = 1;; ++n) {
            QFile f(QDir(tmp.path()).filePath(QStringLiteral("args%1").arg(n)));
            if (!f.open(QIODevice::ReadOnly))
                return runs;
            QStringList args;
            // NUL cannot occur inside an argument, while blanks, quotes and line breaks can. Each
            // argument ends with one, so splitting two arguments gives three parts, the last of
            // them empty.
            for (const QByteArray& a : f.readAll().split('\0'))
                args << QString::fromUtf8(a);
            args.removeLast(); // after the final NUL
            runs << args;
        }
    }
    QTemporaryDir tmp;
    QString tool;
};

TEST_F(StandInTool, NameQueryWithRetriesAsTheIntakeRunsIt)
{
    answer(1, "Some Title-xyz.mp4\n", "WARNING: first\n");
    answer(2, "Some Title-xyz.mp4\n", "WARNING: second\n");
    answer(3, "Some Title-xyz.mp4\n", "WARNING: third\n");
    // Blanks at the start, quotes, an ampersand and a line break at the end: a shell or a trim on
    // the way would change this address.
    const QString url = QStringLiteral("  https://example.invalid/watch?v=1&x=\"a b\"\n");

    // The intake's loop: ask, and ask again while the choice is a warning, at most twice more.
    QStringList outputs;
    QString fileName, title;
    outputs << nameQuery(url);
    pickFileNameAndTitle(outputs.last(), fileName, title);
    EXPECT_EQ(fileName, QStringLiteral("WARNING: first")); // stderr comes after stdout
    // The two retries warn again, so the loop ends because the limit is reached and not because a
    // name was found; that makes three outputs.
    for (int retry = 0; retry < kMaxNameRetries && needsNameRetry(fileName); ++retry) {
        outputs << nameQuery(url);
        pickFileNameAndTitle(outputs.last(), fileName, title);
    }
    EXPECT_EQ(outputs.size(), 3);
    QString resolvedName, resolvedTitle;
    // The same three outputs in one call must give the same count as the loop above. Beyond that,
    // the call falls back to the line before the warning, which the loop alone does not do.
    EXPECT_EQ(resolveNameQueries(outputs, resolvedName, resolvedTitle), 3);
    EXPECT_EQ(resolvedName, QStringLiteral("Some Title-xyz.mp4"));
    EXPECT_EQ(resolvedTitle, QStringLiteral("Some Title"));

    // Each run got the address unchanged as one argument after "--".
    const QList<QStringList> runs = recordedArgs();
    ASSERT_EQ(runs.size(), 3);
    for (const QStringList& args : runs)
        EXPECT_EQ(args, nameQueryArguments(url));
}

TEST_F(StandInTool, NameOnStandardOutputOnly)
{
    // The output begins with an empty line, so the name is on the second one. Standard error is
    // empty here, and nothing comes after the name.
    answer(1, "\r\nClip Name-abc.webm\r\n", "");
    QString fileName, title;
    pickFileNameAndTitle(nameQuery(QStringLiteral("abc://x")), fileName, title);
    EXPECT_EQ(fileName, QStringLiteral("Clip Name-abc.webm"));
    EXPECT_EQ(title, QStringLiteral("Clip Name"));
    EXPECT_FALSE(needsNameRetry(fileName));
}

// ------------------------------------------------------------------------------------------
// The paste's lookup: only a tool that ends with status 0 gives a name. One that fails or
// crashes (a Python traceback) leaves the link without a name, its address as its title, so
// that its download names the file itself.

struct LookupEndCase
{
    const char* what;
    bool packedTool;    // the packed tool against the local site; else the stand-in
    const char* page;   // the stand-in's address, or the name of the local page ("missing": none)
    bool brokenCookies; // a cookies file that is not one
    const char* title;  // the title of a named link; nullptr: no name
    int length = -1;    // the length the page gives, and the link then has
};

class PasteLookup : public ::testing::TestWithParam<LookupEndCase>
{};

TEST_P(PasteLookup, OnlyASucceedingToolGivesAName)
{
    const LookupEndCase& c = GetParam();
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    // Declared before the intake and so destroyed after it: the local site is there for as long as
    // a lookup may still ask it.
    std::unique_ptr<vantelo::test::LinkSite> site;
    QString address = QString::fromUtf8(c.page);
    if (c.packedTool) {
        site = std::make_unique<vantelo::test::LinkSite>();
        ASSERT_TRUE(site->ok());
        ASSERT_TRUE(vantelo::test::linkPackedTool(tools.path()));
        // A length of -1 in the row is handed on to the page and is then also the length expected
        // of the link.
        address = address == u"missing" ? site->url("/missing.html") : site->addPage(address, "Page Title", c.length);
    } else {
        ASSERT_TRUE(vantelo::test::installStandIn(tools.path()));
    }
    LinkIntake intake;
    intake.setToolFolder(tools.path());
    if (c.brokenCookies) {
        const QString cookies = tools.filePath("cookies.txt");
        // The options have to be set before the paste, since that starts the lookup. The file
        // exists but has no valid content, so the tool fails while reading it and not for want of
        // a file.
        ASSERT_TRUE(vantelo::test::writeBytes(cookies, "this is no cookies file\n"));
        ToolOptions options;
        options.cookiesFile = cookies;
        intake.setToolOptions(options);
    }
    // Tells "no link yet" from a link whose fields are empty, which is a valid result here.
    std::optional<Link> link;
    QObject::connect(&intake, &LinkIntake::linkReady, [&](const Link& l) { link = l; });
    ASSERT_TRUE(intake.paste(address));
    ASSERT_TRUE(vantelo::test::waitFor([&] { return link.has_value(); }));
    if (c.title) {
        EXPECT_EQ(link->title, QString::fromUtf8(c.title));
        // The file name is built from the title, a dash and the id, so both must come from the
        // same answer.
        EXPECT_TRUE(link->fileName.startsWith(link->title + u'-')) << link->fileName.toStdString();
    } else {
        EXPECT_TRUE(link->fileName.isEmpty()) << link->fileName.toStdString();
        EXPECT_EQ(link->title, address);
        EXPECT_TRUE(link->picture.isNull());
        EXPECT_FALSE(link->toolOutput.isEmpty()) << "the tool's words are kept for the row";
    }
    if (c.brokenCookies)
        EXPECT_TRUE(link->toolOutput.contains("Traceback")) << link->toolOutput.toStdString();
    // The page with the broken cookies file does give 75 seconds, but the tool ends before it
    // reads the page, so the length stays unknown.
    EXPECT_EQ(link->length, c.brokenCookies ? -1 : c.length);
    // The line with the length is meant for the program alone, so its mark must not show up in the
    // words kept for the row.
    EXPECT_FALSE(link->toolOutput.contains(kLengthMark)) << link->toolOutput.toStdString();
}

// The answering and the failing case are each run with both tools. The length is checked only with
// the packed tool, in one row where the lookup succeeds and one where it fails in spite of the
// page's length.
INSTANTIATE_TEST_SUITE_P(
    Ends, PasteLookup,
    ::testing::Values(LookupEndCase{"StandInAnswers", false, "stub://ok/Clip", false, "Clip"},
                      LookupEndCase{"StandInCrashes", false, "stub://crash/Clip", false, nullptr},
                      LookupEndCase{"PackedToolAnswers", true, "v1", false, "Page Title"},
                      LookupEndCase{"PackedToolAnswersWithTheLength", true, "v2", false, "Page Title", 75},
                      LookupEndCase{"PackedToolOnAMissingPage", true, "missing", false, nullptr},
                      LookupEndCase{"PackedToolWithABrokenCookiesFile", true, "v1", true, nullptr, 75}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
