// Intake, list rows and the download queue, driven through a stand-in tool with exact output.
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <csignal>

#include "app/rowmenu.h"
#include "app_fixture.h"
#include "conversion/conversionservice.h"
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistview.h"
#include "support/local_server.h"

namespace {

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// A slow preset: H.264 at 1280x720, a conversion that runs for a while and reports several times.
void UseSlowPreset(TFrmMain& form)
{
    TPresetFields preset = form.conversion().preset();
    preset.sOutputType = "Video";
    preset.LVideoCodec = "libx264";
    preset.LFrameSize = "1280x720";
    preset.LFileExt = ".mp4";
    form.conversion().setPreset(preset);
}

} // namespace

class QueueTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        InstallStandInWithThumbnail();
        Start();
    }
    TFrmMain& Form() { return *FForm; }
    // The stand-in's download runs (neither name nor thumbnail queries).
    QList<QJsonObject> Downloads() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& c : Calls()) {
            const QStringList args = c.value("args").toVariant().toStringList();
            if (!args.contains("--get-filename") && !args.contains("--write-thumbnail"))
                out << c;
        }
        return out;
    }
};

TEST_F(QueueTest, IntakeMakesAWaitingRowWithPictureAndName)
{
    Paste("stub://ok/My Clip");
    ASSERT_EQ(Model().Count(), 1);
    EXPECT_EQ(Form().queue().intItems(), 1);
    EXPECT_EQ(Status(0), "Waiting");
    EXPECT_EQ(Model().Value(0, "textname.text").toString(), "My Clip-id1.mp4");
    EXPECT_EQ(Model().Value(0, "depth").toString(), "My Clip");
    EXPECT_EQ(Model().TagString(0), "stub://ok/My Clip");
    EXPECT_EQ(Model().Value(0, "Rectangle1.name").toString(), "item0");
    EXPECT_EQ(Model().Value(0, "info.name").toString(), "button0");
    EXPECT_EQ(Model().Value(0, "Rectangle2.visible").toBool(), false);
    EXPECT_FALSE(Model().Picture(0).isNull());
    EXPECT_FALSE(Form().Panel1->isVisibleTo(&Form()));
    // The picture landed under the name plus its own extension and is gone once loaded.
    for (const QJsonObject& c : Calls()) {
        const QStringList args = c.value("args").toVariant().toStringList();
        if (args.contains("--write-thumbnail"))
            EXPECT_EQ(args[args.lastIndexOf("-o") + 1].size(), 10 + 38 + 8); // "thumbnail:{GUID}.%(ext)s"
    }
    EXPECT_TRUE(QDir(ToolDir()).entryList({"{*"}).isEmpty());
    // Every tool command line ends the options before the page address.
    for (const QJsonObject& c : Calls()) {
        const QStringList args = c.value("args").toVariant().toStringList();
        ASSERT_GE(args.size(), 2);
        EXPECT_EQ(args[args.size() - 2], "--");
        EXPECT_EQ(c.value("cwd").toString(), ToolDir());
    }
}

TEST_F(QueueTest, ClipboardWithoutAnAddressAddsNothing)
{
    for (const QString& text : {QString(), QString("just words"), QString("http:/almost")}) {
        Paste(text);
        EXPECT_EQ(Model().Count(), 0);
    }
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_EQ(Form().queue().intItems(), 0);
}

TEST_F(QueueTest, WarningsAreRetriedTwiceThenTheRealNameIsTaken)
{
    Paste("stub://warn/Warned Clip");
    EXPECT_EQ(CallsWith("--print"), 3);
    EXPECT_EQ(Model().Value(0, "textname.text").toString(), "Warned Clip-id1.mp4");
    EXPECT_EQ(Model().Value(0, "depth").toString(), "Warned Clip");
}

TEST_F(QueueTest, QueryWithoutAnswerGivesANamelessRowWhoseDownloadIsAttempted)
{
    Paste("stub://ok/First");
    Paste("stub://empty/x");
    ASSERT_EQ(Model().Count(), 2);
    // Never the previous link's name.
    EXPECT_EQ(Model().Value(1, "textname.text").toString(), "");
    EXPECT_EQ(Model().Value(1, "depth").toString(), "stub://empty/x");
    EXPECT_TRUE(Model().Picture(1).isNull());
    Form().CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(0), "Done");
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(Bar(1), 100);
    EXPECT_EQ(Downloads().size(), 2); // the nameless row ran the tool too; the page gave nothing
}

// A query that writes more than a run may keep is cut off: nothing it wrote is taken as a name.
TEST_F(QueueTest, QueryThatFloodsItsOutputGivesANamelessRow)
{
    Paste("stub://flood/Big");
    ASSERT_EQ(Model().Count(), 1);
    EXPECT_EQ(Model().Value(0, "textname.text").toString(), "");
    EXPECT_EQ(Model().Value(0, "depth").toString(), "stub://flood/Big");
    EXPECT_TRUE(Model().Picture(0).isNull());
}

TEST_F(QueueTest, ThreeRowsRunOneAfterAnother)
{
    Paste("stub://ok/One");
    Paste("stub://fail/Two");
    Paste("stub://ok/Three");
    QList<QString> seen;
    QObject::connect(&Form().queue(), &DownloadQueue::stepped, [&] { seen << Status(Form().queue().dones() - 1); });
    Form().CornerButton2Click(nullptr);
    Form().CornerButton2Click(nullptr); // a second press while it runs starts nothing
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(seen, (QList<QString>{"Done", "Failed", "Done"}));
    EXPECT_EQ(Status(0), "Done");
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(Status(2), "Done");
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Bar(row), 100);
        EXPECT_EQ(Model().Value(row, "textProgress.text").toString(), "");
    }
    EXPECT_EQ(Form().queue().dones(), 3);
    EXPECT_EQ(Downloads().size(), 3);
    EXPECT_TRUE(QFileInfo(OutputDir() + "/One-id1.mp4").isFile());
    EXPECT_TRUE(QFileInfo(OutputDir() + "/Three-id1.mp4").isFile());
    // Each download is "--no-playlist -o <path> -- <address>".
    const QStringList args = Downloads().first().value("args").toVariant().toStringList();
    EXPECT_EQ(args, (QStringList{"--no-playlist", "-o", OutputDir() + "/One-id1.mp4", "--", "stub://ok/One"}));
    // Everything finished: Download does nothing; a new row is fetched alone.
    Form().CornerButton2Click(nullptr);
    EXPECT_FALSE(Form().queue().isWorking());
    Paste("stub://ok/Four");
    Form().CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(3), "Done");
    EXPECT_EQ(Downloads().size(), 4);
}

TEST_F(QueueTest, ProgressShowsInTheDownloadingRowAndRowsAddedMeanwhileJoin)
{
    Paste("stub://slow/Slow");
    Form().CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitFor([&] { return Status(0).startsWith("Speed: "); }));
    EXPECT_EQ(Status(0), QString("Speed: 512.00 KB/s ETA: ") + Status(0).mid(24));
    EXPECT_TRUE(Model().Value(0, "textProgress.text").toString().endsWith(" MB of 12.34 MB"));
    Paste("stub://ok/Late");
    EXPECT_EQ(Status(1), "Waiting");
    EXPECT_EQ(Form().queue().intItems(), 2);
    // Removing the downloading row stops its tool, removes its part file, and the queue goes on.
    const qint64 pid = Downloads().first().value("pid").toInteger();
    ASSERT_TRUE(ProcessAlive(pid));
    ASSERT_TRUE(QFileInfo::exists(OutputDir() + "/Slow-id1.mp4.part"));
    Form().DoInfoClick(Model().RowId(0));
    EXPECT_EQ(Model().Count(), 1);
    EXPECT_EQ(Form().queue().intItems(), 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Slow-id1.mp4.part"));
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Slow-id1.mp4"));
    EXPECT_EQ(Status(0), "Done");
    EXPECT_EQ(Form().queue().dones(), 1);
}

TEST_F(QueueTest, RemovingRowsAboveTheDownloadKeepsItsProgressInItsOwnRow)
{
    Paste("stub://ok/A");
    Paste("stub://fail/B");
    Paste("stub://slow/C");
    Paste("stub://ok/D");
    Form().CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitFor([&] { return Status(2).startsWith("Speed: "); }));
    const quint64 slow = Model().RowId(2);
    EXPECT_EQ(Form().queue().dones(), 2);
    // A waiting row may not be dragged above the downloading row, nor a finished one below it.
    EXPECT_FALSE(Model().MoveRow(3, 0));
    EXPECT_FALSE(Model().MoveRow(0, 3));
    EXPECT_FALSE(Model().MoveRow(2, 3));
    Form().DoInfoClick(Model().RowId(0)); // "Done"
    Form().DoInfoClick(Model().RowId(0)); // "Failed"
    EXPECT_EQ(Form().queue().dones(), 0);
    EXPECT_EQ(Form().queue().intItems(), 2);
    EXPECT_EQ(Model().RowOf(slow), 0);
    EXPECT_EQ(Status(1), "Waiting");
    // The slow row is removed too: the last row is fetched next and nothing lands on another row.
    Form().DoInfoClick(slow);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Model().Count(), 1);
    EXPECT_EQ(Model().Value(0, "depth").toString(), "D");
    EXPECT_EQ(Status(0), "Done");
    EXPECT_EQ(Form().queue().dones(), 1);
    EXPECT_EQ(Form().queue().intItems(), 1);
}

TEST_F(QueueTest, RemovalKeepsTheCountersRight)
{
    struct Case
    {
        QString status;
        int donesAfter;
    };
    // Rows 0..2; dones at 3 (all finished) unless the row is "Waiting" (then dones is 0).
    const Case cases[] = {{"Waiting", 0}, {"Done", 2}, {"Failed", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        while (Model().Count() > 0)
            Form().DoInfoClick(Model().RowId(0));
        EXPECT_EQ(Form().queue().intItems(), 0);
        const QString scenario = c.status == "Failed" ? "fail" : "ok";
        // Files of an earlier case would make a failing download "Done".
        ASSERT_TRUE(QDir(OutputDir()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(OutputDir()));
        for (int i = 0; i < 3; ++i)
            Paste("stub://" + scenario + "/R" + QString::number(i));
        if (c.status != "Waiting") {
            Form().CornerButton2->click();
            ASSERT_TRUE(WaitIdle());
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(Status(i), c.status);
            EXPECT_EQ(Form().queue().dones(), 3);
        }
        Form().DoInfoClick(Model().RowId(1));
        EXPECT_EQ(Form().queue().intItems(), 2);
        EXPECT_EQ(Form().queue().dones(), c.donesAfter);
        EXPECT_EQ(Model().Value(0, "depth").toString(), "R0");
        EXPECT_EQ(Model().Value(1, "depth").toString(), "R2");
    }
    // A row added after a removal gets the next identifiers and its own "X".
    Paste("stub://ok/New");
    EXPECT_EQ(Model().Value(2, "Rectangle1.name").toString(), "item2");
    EXPECT_EQ(Model().Value(2, "info.name").toString(), "button2");
    Form().DoInfoClick(Model().RowId(2));
    EXPECT_EQ(Model().Count(), 2);
    EXPECT_EQ(Model().Value(1, "depth").toString(), "R2");
    // Removing the only row leaves an empty list.
    while (Model().Count() > 0)
        Form().DoInfoClick(Model().RowId(0));
    EXPECT_EQ(Form().queue().intItems(), 0);
    EXPECT_EQ(Form().queue().dones(), 0);
}

TEST_F(QueueTest, TheXOfARowRemovesThatRowAfterTheClick)
{
    Form().show();
    for (int i = 0; i < 3; ++i)
        Paste("stub://ok/R" + QString::number(i));
    // The "X" lies at 849,5 in the row, 19 x 17.
    const QRect rowRect = Form().ListBox1->visualRect(Model().index(1));
    QTest::mouseClick(Form().ListBox1->viewport(), Qt::LeftButton, {}, rowRect.topLeft() + QPoint(849 + 9 - 2, 5 + 8));
    EXPECT_EQ(Model().Count(), 3); // still there while the click is handled
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 2; }, 5000));
    EXPECT_EQ(Model().Value(0, "depth").toString(), "R0");
    EXPECT_EQ(Model().Value(1, "depth").toString(), "R2");
    EXPECT_EQ(Form().queue().intItems(), 2);
}

class ConvertQueueTest : public QueueTest
{
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        ASSERT_TRUE(vantelo::test::MakeTestVideo(ToolDir() + "/media.mp4", 2.0));
    }
};

TEST_F(ConvertQueueTest, EachDownloadIsConvertedBeforeTheNextStarts)
{
    Paste("stub://media/One");
    Paste("stub://fail/Two");
    Paste("stub://media/Three");
    Form().CheckBox1->setChecked(true);
    QStringList trail;
    auto record = [&] {
        QStringList now;
        for (int i = 0; i < Model().Count(); ++i)
            now << Status(i);
        if (trail.isEmpty() || trail.last() != now.join(";"))
            trail << now.join(";");
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, record);
    poll.start(20);
    Form().CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle());
    record();
    EXPECT_EQ(Status(0), "Done");
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(Status(2), "Done");
    EXPECT_EQ(Form().queue().dones(), 3);
    // "Converting", then how far the conversion is.
    const QRegularExpression converting("^Converting( \\d+ %(, \\d+:\\d\\d left)?)?;Waiting;Waiting$");
    EXPECT_TRUE(std::any_of(trail.begin(), trail.end(), [&](const QString& step) {
        return converting.match(step).hasMatch();
    })) << trail.join(" | ").toStdString();
    // The second download never ran while the first row was converting.
    const QRegularExpression downloading("^Converting[^;]*;(Downloading|Speed)");
    for (const QString& step : trail)
        EXPECT_FALSE(downloading.match(step).hasMatch()) << step.toStdString();
    EXPECT_TRUE(QFileInfo(OutputDir() + "/One-id1_(new).mp3").isFile());
    EXPECT_TRUE(QFileInfo(OutputDir() + "/Three-id1_(new).mp3").isFile());
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Two-id1_(new).mp3"));
}

// Closing while only a conversion runs asks about the conversion, not about a download.
TEST_F(ConvertQueueTest, ClosingWhileOnlyAConversionRunsSaysSo)
{
    ASSERT_TRUE(vantelo::test::MakeTestVideo(ToolDir() + "/media.mp4", 120.0));
    Paste("stub://media/Long");
    Form().CheckBox1->setChecked(true);
    UseSlowPreset(Form());
    QStringList asked;
    Form().setQuitQuestion([&](const QString& question) {
        asked << question;
        return TFrmMain::QuitChoice::Cancel;
    });
    Form().show();
    Form().CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitFor([&] { return Status(0).startsWith("Converting"); }));
    // The finished download's tool has ended once its files are settled.
    ASSERT_TRUE(WaitFor([&] { return !Form().queue().isDownloading(); }, 10000));
    ASSERT_EQ(Status(0).left(10), "Converting");
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(asked, QStringList{"A conversion is in progress. Quit Vantelo?"});
    Form().DoInfoClick(Model().RowId(0));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(ConvertQueueTest, RemovingTheConvertingRowBreaksItsJobOffAndTheQueueGoesOn)
{
    // A long clip so that the conversion is still running when its row goes.
    ASSERT_TRUE(vantelo::test::MakeTestVideo(ToolDir() + "/media.mp4", 120.0));
    Paste("stub://media/Long");
    Paste("stub://fail/Next");
    Form().CheckBox1->setChecked(true);
    UseSlowPreset(Form());
    Form().CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitFor([&] { return Status(0).startsWith("Converting"); }));
    Form().DoInfoClick(Model().RowId(0));
    EXPECT_EQ(Form().queue().dones(), 0);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Model().Count(), 1);
    EXPECT_EQ(Status(0), "Failed"); // the next row was fetched after the broken-off job
    EXPECT_EQ(Form().queue().dones(), 1);
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Long-id1_(new).mp4"));
}

// A conversion shows its progress in the row as a download does: the bar and how far it is with
// the time left, in the user's language.
class ConversionProgressTest : public InLanguages<QueueTest>
{};

TEST_P(ConversionProgressTest, TheRowShowsTheBarAndTheTimeLeft)
{
    ASSERT_TRUE(vantelo::test::MakeTestVideo(ToolDir() + "/media.mp4", 8.0));
    Paste("stub://media/Clip");
    FForm->CheckBox1->setChecked(true);
    UseSlowPreset(*FForm);
    FForm->CornerButton2Click(nullptr);
    const QRegularExpression shown(
        Text("^Converting (\\d+) %, \\d+:\\d\\d left$", "^Wandelt um (\\d+) %, noch \\d+:\\d\\d$"));
    QStringList statuses;
    int bar = -1, percent = -2;
    ASSERT_TRUE(WaitFor(
        [&] {
            const QString status = Model().data(Model().index(0), TLinkListModel::StatusRole).toString();
            if (statuses.isEmpty() || statuses.last() != status)
                statuses << status;
            const auto m = shown.match(status);
            if (!m.hasMatch() || Bar(0) <= 0)
                return !FForm->queue().isWorking();
            bar = Bar(0);
            percent = m.captured(1).toInt();
            return true;
        },
        300000));
    EXPECT_EQ(bar, percent) << statuses.join(" | ").toStdString();
    // Removing the row ends its conversion.
    FForm->DoInfoClick(Model().RowId(0));
    ASSERT_TRUE(WaitIdle());
}

INSTANTIATE_TEST_SUITE_P(Languages, ConversionProgressTest, ::testing::ValuesIn(kWindowLanguages));

// Each download's target is fixed when it starts: choosing another folder meanwhile changes
// where later downloads go, not where this one is looked for.
TEST_F(QueueTest, ChangingSaveToDuringADownloadKeepsThatDownloadsTarget)
{
    Paste("stub://ok/Kept");
    Paste("stub://ok/Next");
    const QString elsewhere = Home() + "/Elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    Form().CornerButton2->click();
    ASSERT_EQ(Status(0), "Downloading");
    Form().setFolderChooser([&](const QString&, const QString&) { return elsewhere; });
    Form().Button8->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(0), "Done");
    EXPECT_TRUE(QFileInfo(OutputDir() + "/Kept-id1.mp4").isFile());
    EXPECT_EQ(Status(1), "Done");
    EXPECT_TRUE(QFileInfo(elsewhere + "/Next-id1.mp4").isFile());
}

// Closing while a download runs asks first; Cancel keeps everything running, "Quit and Discard"
// stops the tool's group and removes what it left. Nothing is asked when nothing runs.
TEST_F(QueueTest, ClosingWhileADownloadRunsAsksFirst)
{
    QStringList asked;
    TFrmMain::QuitChoice answer = TFrmMain::QuitChoice::Cancel;
    Form().setQuitQuestion([&](const QString& question) {
        asked << question;
        return answer;
    });
    Form().show();
    Paste("stub://slow/Slow");
    Form().CornerButton2->click();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(OutputDir() + "/Slow-id1.mp4.part"); }));
    const qint64 pid = Downloads().first().value("pid").toInteger();
    EXPECT_FALSE(Form().close());
    ASSERT_EQ(asked, QStringList{"A download is in progress. Quit Vantelo?"});
    EXPECT_TRUE(Form().isVisible());
    EXPECT_TRUE(ProcessAlive(pid));
    EXPECT_TRUE(Form().queue().isDownloading());
    answer = TFrmMain::QuitChoice::QuitAndDiscard;
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }, 10000));
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Slow-id1.mp4.part"));
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Slow-id1.mp4"));
}

TEST_F(QueueTest, ClosingWhenIdleAsksNothing)
{
    int asked = 0;
    Form().setQuitQuestion([&](const QString&) {
        ++asked;
        return TFrmMain::QuitChoice::Cancel;
    });
    Form().show();
    Paste("stub://ok/Done");
    Form().CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(asked, 0);
}

// Convert on a finished row whose file was moved or deleted says so and changes nothing.
class ConvertGoneFileTest : public InLanguages<QueueTest>
{};

TEST_P(ConvertGoneFileTest, ConvertingARowWhoseFileHasGoneSaysSo)
{
    QStringList told;
    Form().setNotice([&](const QString& message) { told << message; });
    Paste("stub://ok/Gone");
    Form().CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Status(0), "Done");
    ASSERT_TRUE(QFile::remove(OutputDir() + "/Gone-id1.mp4"));
    Form().rowMenu().ConvertRow(Model().RowId(0));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("Gone-id1.mp4")) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(Text("moved or deleted", "verschoben oder gelöscht")))
        << told.first().toStdString();
    EXPECT_EQ(Status(0), "Done");
    EXPECT_FALSE(Form().queue().isWorking());
}

INSTANTIATE_TEST_SUITE_P(Languages, ConvertGoneFileTest, ::testing::ValuesIn(kWindowLanguages));

// One tool run per paste answers both the name and the picture.
TEST_F(QueueTest, OnePasteIsOneToolRun)
{
    Paste("stub://ok/Single");
    ASSERT_EQ(Calls().size(), 1);
    const QStringList args = Calls().first().value("args").toVariant().toStringList();
    ASSERT_EQ(args.size(), 15);
    const QString thumb = args[8];
    EXPECT_EQ(args.mid(0, 8), (QStringList{"--no-warnings", "--skip-download", "--write-thumbnail", "--no-simulate",
                                           "--no-playlist", "-o", "%(title)s-%(id)s.%(ext)s", "-o"}));
    EXPECT_TRUE(QRegularExpression(R"(^thumbnail:\{[0-9A-F-]{36}\}\.%\(ext\)s$)").match(thumb).hasMatch())
        << thumb.toStdString();
    EXPECT_EQ(args.mid(9),
              (QStringList{"--print", "filename", "--print", "vantelo-length:%(duration)s", "--", "stub://ok/Single"}));
    EXPECT_EQ(Model().Value(0, "textname.text").toString(), "Single-id1.mp4");
}

// The picture is found under the GUID with the picture's own extension, loaded and deleted.
TEST_F(QueueTest, PictureOfEachKindIsLoadedAndDeleted)
{
    const struct
    {
        const char* ext;
        const char* format;
        QColor colour;
    } cases[] = {
        {"jpg", "JPG", QColor("#c03030")}, {"webp", "WEBP", QColor("#30c030")}, {"png", "PNG", QColor("#3030c0")}};
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        QImage picture(160, 90, QImage::Format_RGB32);
        picture.fill(c.colour);
        ASSERT_TRUE(picture.save(ToolDir() + "/thumb." + c.ext, c.format));
        Paste(QString("stub://ok/pic-") + c.ext);
        const QImage shown = Model().Picture(row++);
        ASSERT_FALSE(shown.isNull());
        const QColor mid = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        EXPECT_NEAR(mid.red(), c.colour.red(), 12);
        EXPECT_NEAR(mid.green(), c.colour.green(), 12);
        EXPECT_TRUE(QDir(ToolDir()).entryList({"{*"}).isEmpty());
    }
}

// Pastes join in paste order, whichever answer comes first; the window works meanwhile.
TEST_F(QueueTest, PastesJoinInPasteOrderWhileTheWindowKeepsWorking)
{
    Form().show();
    QGuiApplication::clipboard()->setText("stub://delay/Slow");
    Form().CornerButton1->click();
    QGuiApplication::clipboard()->setText("stub://ok/Fast");
    Form().CornerButton1->click();
    EXPECT_TRUE(Form().Panel1->isVisible());
    // The user-interface thread handles events while the query runs.
    bool fired = false;
    QTimer::singleShot(0, &Form(), [&] { fired = true; });
    ASSERT_TRUE(WaitFor([&] { return fired; }, 1000));
    EXPECT_TRUE(Form().intake().isBusy());
    EXPECT_EQ(Model().Count(), 0);
    ASSERT_TRUE(WaitFor([&] { return !Form().intake().isBusy(); }));
    EXPECT_FALSE(Form().Panel1->isVisible());
    ASSERT_EQ(Model().Count(), 2);
    EXPECT_EQ(Model().Value(0, "depth").toString(), "Slow");
    EXPECT_EQ(Model().Value(1, "depth").toString(), "Fast");
}

// A query that hangs is stopped at its deadline; the row joins with its address as its title.
TEST_F(QueueTest, HungQueryIsStoppedAndItsRowJoinsWithItsAddress)
{
    Form().intake().setQueryDeadline(std::chrono::milliseconds(5000));
    Paste("stub://hang/Never");
    ASSERT_EQ(Model().Count(), 1);
    ASSERT_EQ(Calls().size(), 1);
    EXPECT_EQ(Model().Value(0, "depth").toString(), "stub://hang/Never");
    EXPECT_TRUE(Model().Picture(0).isNull());
    const qint64 pid = Calls().first().value("pid").toInteger();
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }, 10000));
}

// Closing the window stops a running query.
TEST_F(QueueTest, ClosingStopsARunningQuery)
{
    Form().show();
    QGuiApplication::clipboard()->setText("stub://hang/Never");
    Form().CornerButton1->click();
    ASSERT_TRUE(WaitFor([&] { return !Calls().isEmpty(); }));
    const qint64 pid = Calls().first().value("pid").toInteger();
    ASSERT_TRUE(ProcessAlive(pid));
    Form().close();
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(pid); }, 10000));
    EXPECT_FALSE(Form().intake().isBusy());
}
