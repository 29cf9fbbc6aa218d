// Why a download failed: the tool's real messages, printed by the stand-in tool through a real
// failed row, and the packed tool itself against pages that the local server refuses.
#include "downloads/downloadqueue.h"
#include "downloads/failurereason.h"
#include "support/served_site.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace vantelo;

namespace {

// What the tool (or the site, through the tool) says, and what the row must say.
struct Message
{
    // Becomes the end of the test's name through the generator passed to INSTANTIATE_TEST_SUITE_P,
    // so it must be unique in the table and hold only letters, digits and underscores.
    const char* name;
    const char* output; // as the tool writes it to stderr
    // The whole reason, compared for equality: a changed word or an added full stop fails the
    // case.
    const char* reason;
    // Compared with what failureReason() gives for the row's kept output, so it also shows that
    // the kept text is enough to work out the action later.
    FailureAction action;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Message.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Message& m, std::ostream* os)
{
    *os << m.name;
}

// Each case runs by itself, so the order here is free. Several outputs hold more than one clue and
// fix which one wins: in UnknownError the warning mentions HTTP 404, yet the reason must come from
// the ERROR line, while in NoJavaScriptRuntime the warning must win over the error that follows
// it.
const Message kMessages[] = {
    {"BotCheck",
     "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you\u2019re not a bot. Use --cookies-from-browser or --cookies "
     "for the authentication. See  https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how "
     "to manually pass cookies\n",
     "Bot check: sign-in needed", FailureAction::UseCookies},
    {"AgeCheck",
     "ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users. Use "
     "--cookies-from-browser or --cookies for the authentication.\n",
     "Age check: sign-in needed", FailureAction::UseCookies},
    {"PrivateVideo", "ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this video\n",
     "Private video", FailureAction::UseCookies},
    {"RegisteredUsersOnly",
     "ERROR: [vimeo] 123: This video is only available for registered users. Use --cookies, --cookies-from-browser, "
     "--username and --password, or --netrc (vimeo) to provide account credentials\n",
     "Sign-in needed", FailureAction::UseCookies},
    {"LoginDetailsNeeded",
     "ERROR: [youtube:tab] abc: Login details are needed to download this content. Use --cookies-from-browser or "
     "--cookies for the authentication.\n",
     "Sign-in needed", FailureAction::UseCookies},
    {"GeoBlocked", "ERROR: [generic] abc: This video is not available from your location due to geo restriction\n",
     "Not available in your country", FailureAction::None},
    {"GeoBlockedByUploader", "ERROR: [youtube] abc: The uploader has not made this video available in your country\n",
     "Not available in your country", FailureAction::None},
    {"Removed", "ERROR: [youtube] abc: Video unavailable. This video has been removed by the uploader\n",
     "Video removed or unavailable", FailureAction::None},
    // The missing runtime is only warned about; the error that follows names a symptom.
    {"NoJavaScriptRuntime",
     "WARNING: [youtube] No supported JavaScript runtime could be found. YouTube extraction without a JS runtime has "
     "been deprecated\n"
     "ERROR: [youtube] abc: Requested format is not available. Use --list-formats for a list of available formats\n",
     "The downloader needs a JavaScript runtime", FailureAction::UpdateDownloader},
    {"UnableToExtract",
     "ERROR: [youtube] abc: Unable to extract nsig function code (caused by RegexNotFoundError('Unable to extract "
     "Initial JS player n function name')); please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= "
     ", filling out the appropriate issue template. Confirm you are on the latest version using  yt-dlp -U\n",
     "The downloader cannot read this site", FailureAction::UpdateDownloader},
    {"UnsupportedUrl", "ERROR: Unsupported URL: https://example.com/watch\n", "The downloader does not know this site",
     FailureAction::UpdateDownloader},
    {"Http403",
     "ERROR: [generic] None: Unable to download webpage: HTTP Error 403: Forbidden (caused by <HTTPError 403: "
     "'Forbidden'>); please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= \n",
     "Forbidden (HTTP 403)", FailureAction::None},
    {"Http404",
     "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404: 'Not "
     "Found'>)\n",
     "Not found (HTTP 404)", FailureAction::None},
    {"Http410", "ERROR: unable to download video data: HTTP Error 410: Gone\n", "Gone (HTTP 410)", FailureAction::None},
    {"Http500", "ERROR: unable to download video data: HTTP Error 500: Internal Server Error\n",
     "Server error (HTTP 500)", FailureAction::None},
    {"NoSpace", "ERROR: unable to write data: [Errno 28] No space left on device\n", "No space left on the disk",
     FailureAction::None},
    {"NetworkUnreachable",
     "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 101] Network is unreachable> (caused by "
     "URLError(OSError(101, 'Network is unreachable')))\n",
     "Network unreachable", FailureAction::None},
    {"NameNotResolved",
     "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in name "
     "resolution> (caused by URLError(gaierror(-3, 'Temporary failure in name resolution')))\n",
     "Server name not found", FailureAction::None},
    {"ConnectionRefused",
     "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection refused> (caused by "
     "URLError(ConnectionRefusedError(111, 'Connection refused')))\n",
     "Connection refused", FailureAction::None},
    {"TimedOut", "ERROR: [generic] None: Unable to download webpage: The read operation timed out\n", "Timed out",
     FailureAction::None},
    // Anything else: the tool's own last error line, without its label and its plea to report.
    {"UnknownError",
     "WARNING: [generic] Unable to download thumbnail: HTTP Error 404: Not Found\n"
     "ERROR: Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path using "
     "--ffmpeg-location\n",
     "Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path using --ffmpeg-location",
     FailureAction::None},
    {"UnknownErrorWithPlea",
     "ERROR: [generic] abc: Something new went wrong; please report this issue on  https://github.com/yt-dlp/yt-dlp "
     "/issues?q= , filling out the appropriate issue template\n",
     "[generic] abc: Something new went wrong", FailureAction::None},
    // The last error stopped the tool: an earlier, retried one is not the reason.
    {"LastErrorCounts",
     "ERROR: [generic] None: Unable to download webpage: The read operation timed out\n"
     "ERROR: unable to download video data: HTTP Error 410: Gone\n",
     "Gone (HTTP 410)", FailureAction::None},
};

// A queue whose tool is the stand-in: "stub://say/..." prints say.txt and fails.
class FailedRow : public ::testing::TestWithParam<Message>
{
protected:
    // Both folders are set before a test adds a row. A failed assertion here keeps the test body
    // from running against folders that were not made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.ok());
        m_queue.setToolFolder(m_dir.tool());
        m_queue.setOutputFolder(m_dir.out());
    }
    void Say(const QByteArray& text)
    {
        QFile said(m_dir.path() + "/tool/say.txt");
        ASSERT_TRUE(said.open(QIODevice::WriteOnly));
        // The bytes may still sit in QFile's buffer here. They reach the disk when the file object
        // is destroyed on return, which is before the caller can start the tool.
        said.write(text);
    }
    const QueueEntry& Download(const QString& name, const QString& lookupOutput = {})
    {
        const quint64 id = m_queue.add({"stub://say/" + name, name + "-id1.mp4", name, {}, lookupOutput});
        m_queue.start();
        // qWaitFor keeps the event loop turning, which the queue needs to notice the tool's output
        // and exit. It returns as soon as the queue is idle, so 60 seconds is only the upper
        // limit. EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 60000));
        return *m_queue.find(id);
    }

    // Declared before the queue so that it is destroyed after it: the folders still exist while
    // the queue shuts down.
    test::ToolFolders m_dir{test::ToolFolders::Tool::StandIn};
    DownloadQueue m_queue;
};

// Follows one message the whole way: written to say.txt, printed by a real process, collected by
// the queue, then turned into a reason on the failed row.
TEST_P(FailedRow, SaysWhyInPlainWords)
{
    const Message& m = GetParam();
    Say(m.output);
    const QueueEntry& e = Download("x");
    EXPECT_EQ(e.state, EntryState::Failed);
    EXPECT_EQ(e.reason, QString::fromUtf8(m.reason));
    // The action is worked out afresh from the kept output, so this fails if the row has lost the
    // line that decides it.
    EXPECT_EQ(failureReason(e.toolOutput).action, m.action);
    // The row keeps the whole output: the tool's opening line and its last words.
    EXPECT_TRUE(e.toolOutput.startsWith("[generic] Extracting URL: stub://say/x\n")) << e.toolOutput.toStdString();
    // The comparison includes the final newline and, for outputs of two lines, the warning or
    // earlier error above the last line.
    EXPECT_TRUE(e.toolOutput.endsWith(QString::fromUtf8(m.output))) << e.toolOutput.toStdString();
}

// The generator replaces GoogleTest's numbers with the case names, so a failure reads
// ToolMessages/FailedRow.SaysWhyInPlainWords/Http403 and can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(ToolMessages, FailedRow, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// Output that comes over several of the runner's ticks is kept whole, not only its last piece.
TEST_F(FailedRow, OutputOverSeveralTicksIsKeptWhole)
{
    // This and the tests below use the parameterised fixture through TEST_F, so they have no
    // parameter and must not call GetParam().
    Say("ERROR: unable to download video data: HTTP Error 404: Not Found\n");
    const QueueEntry& e = Download("late");
    EXPECT_EQ(e.reason, "Not found (HTTP 404)");
    // The reason alone would not show a loss, since it comes from the last line. The opening line
    // is what would be missing if a later piece replaced an earlier one.
    EXPECT_TRUE(e.toolOutput.startsWith("[generic] Extracting URL: stub://say/late\n")) << e.toolOutput.toStdString();
}

// A download that says nothing falls back on what the lookup said, then on plain words.
TEST_F(FailedRow, SilentDownloadFallsBackOnTheLookup)
{
    // Both downloads below read this same empty text, so neither has a message of its own.
    Say("");
    // The lookup's error is the only clue here, and it is read by the same rules as a download's
    // error.
    EXPECT_EQ(Download("a", "ERROR: Unsupported URL: https://example.com/a\n").reason,
              "The downloader does not know this site");
    // With no lookup output either, the fixed sentence is all that is left, so the row still does
    // not end with an empty reason.
    EXPECT_EQ(Download("b").reason, "The downloader saved no file");
}

// A download ended by a signal says so, not what its lookup said long before.
TEST_F(FailedRow, AKilledDownloadSaysSoInsteadOfTheLookupsReason)
{
    // The lookup's HTTP 429 is a readable reason on purpose: if the fallback were tried before the
    // way the run ended, the row would show it and the last check would fail.
    const quint64 id =
        m_queue.add({"stub://slow/k",
                     "k-id1.mp4",
                     "k",
                     {},
                     "ERROR: [generic] None: Unable to download webpage: HTTP Error 429: Too Many Requests\n"});
    m_queue.start();
    // The partial file shows that the tool is in the middle of its download, so the signal hits a
    // running process and not one that is still starting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(m_dir.path() + "/out/k-id1.mp4.part"); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(m_dir.path() + "/tool/calls.log"); }, 10000));
    QFile calls(m_dir.path() + "/tool/calls.log");
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // The final newline is trimmed before splitting. Otherwise the last item would be empty and
    // not the latest call.
    const QList<QByteArray> lines = calls.readAll().trimmed().split('\n');
    // The log holds one JSON object per line. toInteger() gives 0 if the field is absent or is not
    // a number, which the next check catches.
    const qint64 pid = QJsonDocument::fromJson(lines.last()).object().value("pid").toInteger();
    // Needed before kill(): a process id of 0 would signal the test's own process group, and a
    // negative one would reach other processes too.
    ASSERT_GT(pid, 0);
    // SIGKILL cannot be caught, so the tool has no chance to print a last error or choose its own
    // exit status.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 60000));
    EXPECT_EQ(m_queue.find(id)->state, EntryState::Failed);
    EXPECT_EQ(m_queue.find(id)->reason, "The downloader was ended by signal 9 (Killed)");
}

// A retried row starts without its old reason and ends with the new one.
TEST_F(FailedRow, RetryTakesTheNewReason)
{
    // The two runs fail with different codes, 410 and then 403, so an old reason left in place
    // cannot pass for the new one.
    Say("ERROR: unable to download video data: HTTP Error 410: Gone\n");
    // Only the id is kept from the returned reference. The row is looked up again after each
    // change to the queue.
    const quint64 id = Download("x").id;
    ASSERT_EQ(m_queue.find(id)->reason, "Gone (HTTP 410)");
    ASSERT_TRUE(m_queue.retry(id));
    // The new text must be in place before start(), because the second run prints whatever the
    // file then holds.
    Say("ERROR: unable to download video data: HTTP Error 403: Forbidden\n");
    m_queue.start();
    // Checked straight after start(), before the wait below lets the second run reach its end and
    // set a reason again.
    EXPECT_TRUE(m_queue.find(id)->reason.isEmpty()) << "a running row has no reason";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 60000));
    EXPECT_EQ(m_queue.find(id)->reason, "Forbidden (HTTP 403)");
}

// A carriage return alone means that the next text overwrites the line, as on a terminal. The
// three updates 5.7%, 84.9% and 100% share one line, so just the last is kept. The "\r\n" after
// the destination is a plain line end and must not wipe that line; it comes out as "\n".
TEST(KeptToolOutput, ProgressUpdatesShrinkToTheirLastOne)
{
    const QString raw = "[download] Destination: a.mp4\r\n"
                        "\r[download]   5.7% of 17.66KiB\r[download]  84.9% of 17.66KiB\r[download] 100% of 17.66KiB\n"
                        "ERROR: unable to write data: [Errno 28] No space left on device\n";
    EXPECT_EQ(keptToolOutput(raw), "[download] Destination: a.mp4\n"
                                   "[download] 100% of 17.66KiB\n"
                                   "ERROR: unable to write data: [Errno 28] No space left on device\n");
}

// Cutting must drop the oldest text, since the error that explains the failure comes last.
TEST(KeptToolOutput, LongOutputKeepsItsLastWholeLines)
{
    QString raw;
    // Stops once the text is longer than three times the limit, so the cut is certain to happen
    // whatever the limit is set to.
    for (int i = 0; raw.size() <= 3 * kToolOutputLimit; ++i)
        raw += QStringLiteral("[debug] line %1 of a long story\n").arg(i);
    raw += "ERROR: unable to download video data: HTTP Error 404: Not Found\n";
    const QString kept = keptToolOutput(raw);
    // At most the limit, not exactly: a cut that lands inside a line also drops the rest of that
    // line.
    EXPECT_LE(kept.size(), kToolOutputLimit);
    EXPECT_TRUE(kept.startsWith("[debug] line ")) << "starts on a whole line";
    // The kept text must be an unchanged tail of the input, with no marker added and no line
    // altered.
    EXPECT_TRUE(raw.endsWith(kept));
    // The error is still recognised after the cut, so a long log does not cost the row its reason.
    EXPECT_EQ(failureReason(kept).text, "Not found (HTTP 404)");
}

// The packed tool against pages the local server refuses.
class RefusedPage : public ::testing::TestWithParam<std::pair<const char*, const char*>>
{
protected:
    // One server is started for the whole suite and shared by its cases, which only read from it.
    // Each case has its own folders and queue.
    static void SetUpTestSuite() { ASSERT_TRUE(s_site.start()) << s_site.error().toStdString(); }
    static void TearDownTestSuite() { s_site.stop(); }
    static test::ServedSite s_site;
};

// A static data member that is not inline needs this one definition outside the class, or the test
// does not link.
test::ServedSite RefusedPage::s_site;

TEST_P(RefusedPage, RowSaysTheServersAnswer)
{
    ASSERT_TRUE(s_site.ok());
    test::ToolFolders folders;
    ASSERT_TRUE(folders.ok());
    DownloadQueue queue;
    queue.setToolFolder(folders.tool());
    queue.setOutputFolder(folders.out());
    // As a failed lookup leaves it: no file name, the tool names the file.
    const QString address = s_site.url(GetParam().first);
    // The address stands in for the title as well, since no lookup has supplied one.
    const quint64 id = queue.add({address, "", address});
    queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.isWorking(); }, 180000));
    const QueueEntry* e = queue.find(id);
    EXPECT_EQ(e->state, EntryState::Failed);
    EXPECT_EQ(e->reason, QString::fromUtf8(GetParam().second)) << e->toolOutput.toStdString();
    // Shows that the reason rests on an error the tool printed, and not on a fallback sentence.
    EXPECT_TRUE(e->toolOutput.contains("ERROR:")) << e->toolOutput.toStdString();
}

// No name generator is given, so the cases are numbered from 0. std::pair deduces const char* for
// both strings, which matches the fixture's parameter type.
INSTANTIATE_TEST_SUITE_P(Answers, RefusedPage,
                         ::testing::Values(std::pair{"/missing.html", "Not found (HTTP 404)"},
                                           std::pair{"/status/403/clip.mp4", "Forbidden (HTTP 403)"},
                                           std::pair{"/status/410/clip.mp4", "Gone (HTTP 410)"}));

} // namespace

// A run that printed no reason is told by how it ended.
TEST(RunEndReason, SaysHowTheRunEnded)
{
    // The inputs are the three fields that the loop copies into a RunOutput. An empty reason means
    // that the way the run ended explains nothing by itself, which holds for a stopped run as well
    // as for plain exits.
    const struct
    {
        RunEnd end;
        // A status of 128 plus a number tells of a signal: 128 + 9 = 137 is read as signal 9. Exit
        // statuses 1 and 0 give no reason, and -1 goes with the runs that have no exit status.
        int status;
        const char* startError;
        const char* reason;
    } cases[] = {
        {RunEnd::Silent, -1, "", "The downloader printed nothing for 5 minutes and was stopped"},
        {RunEnd::DeadlinePassed, -1, "", "The downloader took too long and was stopped"},
        {RunEnd::Overflowed, -1, "", "The downloader printed too much and was stopped"},
        {RunEnd::NotStarted, -1, "No such file or directory",
         "The downloader could not be started: No such file or directory"},
        {RunEnd::Exited, 128 + 9, "", "The downloader was ended by signal 9 (Killed)"},
        {RunEnd::Exited, 1, "", ""},
        {RunEnd::Exited, 0, "", ""},
        {RunEnd::Stopped, -1, "", ""},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so a start error or status from one cannot leak into the
        // next.
        RunOutput run;
        run.end = c.end;
        run.exitStatus = c.status;
        run.startError = QString::fromUtf8(c.startError);
        EXPECT_EQ(runEndReason(run), QString::fromUtf8(c.reason)) << c.reason;
    }
}
