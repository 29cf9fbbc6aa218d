// The kept list through the window: written by one start and read by the next, a bad file set
// aside, a kill during a download, closing while work runs, and the row menu.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <csignal>

#include "app/frmpart.h"
#include "app/listcommands.h"
#include "app/preferencescontroller.h"
#include "app_fixture.h"
#include "downloads/downloadqueue.h"
#include "downloads/downloadsettings.h"
#include "downloads/queuekeeper.h"
#include "downloads/queuestore.h"
#include "downloads/ui/linklistview.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class KeptListWindowTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        InstallStandInWithThumbnail();
    }
    QString ListFile() const { return SupportDir() + "/Queue.plist"; }
    TFrmMain& Restart()
    {
        FForm.reset();
        TFrmMain& form = Start();
        form.setErrorBox([this](const QString& message) { FTold << message; });
        QCoreApplication::processEvents();
        return form;
    }
    QStringList Statuses() const
    {
        QStringList out;
        for (int i = 0; i < Model().Count(); ++i)
            out << Status(i);
        return out;
    }
    QStringList Titles() const
    {
        QStringList out;
        for (int i = 0; i < Model().Count(); ++i)
            out << Model().Value(i, "depth").toString();
        return out;
    }
    // Opens the row menu as a right click on the row does, and gives it.
    QMenu* OpenRowMenu(int row)
    {
        TLinkListView* view = FForm->ListBox1;
        const QPoint pos = view->visualRect(Model().index(row)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QAction* Action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    QStringList FTold;
};

// Rows come back in their order with title, address, file name, picture and state; finished
// rows keep a full bar, and a waiting row is fetched on "Download".
TEST_F(KeptListWindowTest, AListWrittenByOneStartIsReadByTheNext)
{
    Restart();
    Paste("stub://ok/First & <one>");
    Paste("stub://fail/Second é");
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    Paste("stub://ok/Third");
    ASSERT_EQ(Statuses(), (QStringList{"Done", "Failed", "Waiting"}));
    FForm->queue().move(0, 1); // finished rows among themselves
    ASSERT_EQ(Titles(), (QStringList{"Second é", "First & <one>", "Third"}));
    const QString picture = FForm->keeper().pictureFile(Model().RowId(2));
    ASSERT_FALSE(picture.isEmpty());

    Restart();
    EXPECT_TRUE(FTold.isEmpty());
    ASSERT_EQ(Titles(), (QStringList{"Second é", "First & <one>", "Third"}));
    EXPECT_EQ(Statuses(), (QStringList{"Failed", "Done", "Waiting"}));
    EXPECT_EQ(Model().TagString(1), "stub://ok/First & <one>");
    EXPECT_EQ(Model().Value(1, "textname.text").toString(), "First & <one>-id1.mp4");
    EXPECT_EQ(Bar(0), 100);
    EXPECT_EQ(Bar(2), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Model().Picture(i).isNull()) << i;
    EXPECT_EQ(FForm->queue().intItems(), 3);
    EXPECT_EQ(FForm->queue().dones(), 2);

    // The waiting row is fetched on "Download"; removing a row removes its picture.
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Statuses(), (QStringList{"Failed", "Done", "Done"}));
    EXPECT_TRUE(QFileInfo(OutputDir() + "/Third-id1.mp4").isFile());
    const QString gone = FForm->keeper().pictureFile(Model().RowId(0));
    FForm->DoInfoClick(Model().RowId(0));
    EXPECT_FALSE(QFileInfo::exists(SupportDir() + "/Pictures/" + gone));

    Restart();
    EXPECT_EQ(Titles(), (QStringList{"First & <one>", "Third"}));
    EXPECT_EQ(Statuses(), (QStringList{"Done", "Done"}));
}

// An unreadable list is set aside and told once; the program starts empty and keeps working.
TEST_F(KeptListWindowTest, ABadListIsSetAsideAndToldOnce)
{
    ASSERT_TRUE(WriteFile(ListFile(), "<?xml version=\"1.0\"?><plist><array><dict><key>Add"));
    Restart();
    ASSERT_EQ(FTold.size(), 1);
    EXPECT_TRUE(FTold[0].contains("Queue.plist.bad")) << FTold[0].toStdString();
    EXPECT_EQ(Model().Count(), 0);
    EXPECT_EQ(ReadAll(ListFile() + ".bad"), "<?xml version=\"1.0\"?><plist><array><dict><key>Add");
    Paste("stub://ok/After");
    ASSERT_EQ(Model().Count(), 1);

    FTold.clear();
    Restart();
    EXPECT_TRUE(FTold.isEmpty());
    EXPECT_EQ(Titles(), QStringList{"After"});
}

// A list whose waiting row names a file outside the output folder: the row comes back
// "Failed" without that name, "Download" passes it by, and "Retry" fetches it under the tool's
// own name inside the output folder; nothing is written outside it.
TEST_F(KeptListWindowTest, ARowNamingAFileOutsideTheOutputFolderDownloadsNothing)
{
    ASSERT_TRUE(WriteFile(ListFile(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
                                      "<dict><key>Address</key><string>stub://ok/Escape</string>"
                                      "<key>Title</key><string>Escape</string>"
                                      "<key>FileName</key><string>../escape.mp4</string>"
                                      "<key>TargetPath</key><string></string>"
                                      "<key>State</key><string>Waiting</string></dict>\n"
                                      "</array>\n</plist>\n"));
    Restart();
    EXPECT_TRUE(FTold.isEmpty());
    EXPECT_EQ(Statuses(), QStringList{"Failed"});
    EXPECT_TRUE(FForm->queue().at(0).reason.contains("../escape.mp4")) << FForm->queue().at(0).reason.toStdString();

    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(CallsWith("stub://ok/Escape"), 0);
    FForm->queue().retry(FForm->queue().at(0).id);
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Statuses(), QStringList{"Done"});
    EXPECT_EQ(CallsWith("stub://ok/Escape"), 1);
    const QString saved = FForm->queue().at(0).targetPath;
    EXPECT_EQ(QFileInfo(saved).absolutePath(), QFileInfo(OutputDir()).absoluteFilePath()) << saved.toStdString();
    EXPECT_TRUE(QFileInfo::exists(saved)) << saved.toStdString();
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/../escape.mp4"));
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/../escape.mp4.part"));
}

// A failed write is told once; the program keeps working.
TEST_F(KeptListWindowTest, AFailedWriteIsToldOnce)
{
    Restart();
    ASSERT_TRUE(QDir().mkpath(ListFile())); // a folder where the list goes
    Paste("stub://ok/One");
    Paste("stub://ok/Two");
    ASSERT_TRUE(WaitFor([this] { return !FTold.isEmpty(); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(FTold.size(), 1);
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Statuses(), (QStringList{"Done", "Done"}));
}

// Closing while a download runs with "Quit and Discard": the list is on disk with the running
// row as "Waiting".
TEST_F(KeptListWindowTest, ClosingWritesTheRunningRowAsWaiting)
{
    Restart();
    FForm->setQuitQuestion([](const QString&) { return TFrmMain::QuitChoice::QuitAndDiscard; });
    FForm->show();
    Paste("stub://slow/Slow");
    FForm->CornerButton2->click();
    ASSERT_EQ(Status(0), "Downloading");
    EXPECT_TRUE(FForm->close());
    const QByteArray kept = ReadAll(ListFile());
    EXPECT_TRUE(kept.contains("<string>Waiting</string>")) << kept.toStdString();
    EXPECT_FALSE(kept.contains("Downloading"));
    Restart();
    EXPECT_EQ(Statuses(), QStringList{"Waiting"});
}

// The list's commands and its paused rows in each of the window's languages.
class KeptListLanguageTest : public InLanguages<KeptListWindowTest>
{};

INSTANTIATE_TEST_SUITE_P(Languages, KeptListLanguageTest, ::testing::ValuesIn(kWindowLanguages));

// "Pause and Quit" while a download runs: the row is kept "Paused" with its partial file, comes
// back so at the next start, and ends "Done" on "Download".
TEST_P(KeptListLanguageTest, PauseAndQuitKeepsThePartialFileAndDownloadResumesIt)
{
    ASSERT_TRUE(WriteFile(ToolDir() + "/hold", ""));
    Restart();
    FForm->setQuitQuestion([](const QString&) { return TFrmMain::QuitChoice::PauseAndQuit; });
    FForm->show();
    Paste("stub://hold/Held");
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitFor(
        [&] {
            return QFileInfo::exists(OutputDir() + "/Held-id1.mp4.part") && Bar(0) >= 50 &&
                   !Model().Value(0, "textProgress.text").toString().isEmpty();
        },
        60000));
    const int bar = Bar(0);
    const QString amount = Model().Value(0, "textProgress.text").toString();
    EXPECT_TRUE(FForm->close());
    EXPECT_TRUE(ReadAll(ListFile()).contains("<string>Paused</string>")) << ReadAll(ListFile()).toStdString();
    EXPECT_TRUE(QFileInfo::exists(OutputDir() + "/Held-id1.mp4.part"));
    QFile::remove(ToolDir() + "/hold");

    // The paused row comes back with its bar and amount where they stood.
    Restart();
    ASSERT_EQ(Statuses(), QStringList{"Paused"});
    EXPECT_EQ(Model().index(0).data(TLinkListModel::StatusRole).toString(), Text("Paused", "Angehalten"));
    EXPECT_EQ(Bar(0), bar);
    EXPECT_EQ(Model().Value(0, "textProgress.text").toString(), amount);
    EXPECT_TRUE(amount.endsWith(Text(" MB of 12.34 MB", " MB von 12,34 MB"))) << amount.toStdString();
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Statuses(), QStringList{"Done"});
    EXPECT_TRUE(QFileInfo(OutputDir() + "/Held-id1.mp4").isFile());
    EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/Held-id1.mp4.part"));
}

// A row kept "Paused" knows after a restart which files its runs created: its X removes the
// formats its tool fetched and leaves what was there before its first run and the user's files.
TEST_F(KeptListWindowTest, APausedRowRemovedAfterARestartRemovesOnlyItsOwnFiles)
{
    const QStringList before{"Held-id1.f140.m4a", "Held-id1.final.mp4", "Held-id1.fr.srt"};
    ASSERT_TRUE(QDir().mkpath(OutputDir()));
    for (const QString& name : before)
        ASSERT_TRUE(WriteFile(OutputDir() + "/" + name, name.toUtf8()));
    ASSERT_TRUE(WriteFile(ToolDir() + "/hold", ""));
    Restart();
    FForm->setQuitQuestion([](const QString&) { return TFrmMain::QuitChoice::PauseAndQuit; });
    FForm->show();
    Paste("stub://split/Held");
    FForm->CornerButton2->click();
    const QStringList own{"Held-id1.f137.mp4", "Held-id1.f140.m4a.part"};
    ASSERT_TRUE(WaitFor(
        [&] {
            return QFileInfo::exists(OutputDir() + "/Held-id1.f140.m4a.part") &&
                   FForm->queue().at(0).speedText.startsWith("Speed");
        },
        60000));
    EXPECT_TRUE(FForm->close());
    QFile::remove(ToolDir() + "/hold");

    Restart();
    ASSERT_EQ(Statuses(), QStringList{"Paused"});
    for (const QString& name : own)
        ASSERT_TRUE(QFileInfo::exists(OutputDir() + "/" + name)) << name.toStdString();
    FForm->DoInfoClick(Model().RowId(0));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Model().Count(), 0);
    for (const QString& name : own)
        EXPECT_FALSE(QFileInfo::exists(OutputDir() + "/" + name)) << name.toStdString();
    for (const QString& name : before)
        EXPECT_EQ(ReadAll(OutputDir() + "/" + name), name.toUtf8()) << name.toStdString();
}

// The row menu pauses and resumes every selected row; "Clear Finished" removes the finished
// rows and leaves their files; the application menu holds the list's commands.
TEST_P(KeptListLanguageTest, TheRowMenuPausesAndResumesTheSelectedRows)
{
    ASSERT_TRUE(WriteFile(ToolDir() + "/hold", ""));
    Restart();
    FForm->show();
    Paste("stub://hold/A");
    Paste("stub://hold/B");
    Paste("stub://ok/C");
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(OutputDir() + "/A-id1.mp4.part"); }));
    QItemSelectionModel* selection = FForm->ListBox1->selectionModel();
    selection->select(Model().index(0), QItemSelectionModel::Select);
    selection->select(Model().index(1), QItemSelectionModel::Select);
    QMenu* menu = OpenRowMenu(0);
    ASSERT_NE(menu, nullptr);
    const QString pause = Text("Pause", "Anhalten"), resume = Text("Resume", "Fortsetzen");
    ASSERT_NE(Action(menu, pause), nullptr);
    EXPECT_EQ(Action(menu, resume), nullptr);
    Action(menu, pause)->trigger();
    menu->close();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Statuses(), (QStringList{"Paused", "Paused", "Done"}));
    EXPECT_TRUE(QFileInfo::exists(OutputDir() + "/A-id1.mp4.part"));
    // The commands are brought up to date once the list's changes of a turn are in.
    QCoreApplication::processEvents();
    EXPECT_TRUE(FForm->listCommands().MenuResumeAll->isEnabled());
    EXPECT_FALSE(FForm->listCommands().MenuPauseAll->isEnabled());
    QFile::remove(ToolDir() + "/hold");

    menu = OpenRowMenu(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Action(menu, resume), nullptr);
    Action(menu, resume)->trigger();
    menu->close();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Statuses(), (QStringList{"Done", "Done", "Done"}));

    const std::pair<QAction*, QString> commands[] = {
        {FForm->listCommands().MenuPauseAll, Text("Pause All", "Alle anhalten")},
        {FForm->listCommands().MenuResumeAll, Text("Resume All", "Alle fortsetzen")},
        {FForm->listCommands().MenuClearFinished, Text("Clear Finished", "Fertige entfernen")},
    };
    for (const auto& [command, text] : commands) {
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->text(), text);
        EXPECT_NE(MenuHolding(command), nullptr);
        EXPECT_FALSE(command->shortcut().isEmpty());
    }
    // Only a command with rows to act on is offered: every row is done.
    QCoreApplication::processEvents();
    EXPECT_FALSE(FForm->listCommands().MenuPauseAll->isEnabled());
    EXPECT_FALSE(FForm->listCommands().MenuResumeAll->isEnabled());
    EXPECT_TRUE(FForm->listCommands().MenuClearFinished->isEnabled());
    FForm->listCommands().MenuClearFinished->trigger();
    EXPECT_EQ(Model().Count(), 0);
    EXPECT_TRUE(WaitFor([&] { return !FForm->listCommands().MenuClearFinished->isEnabled(); }, 5000));
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(QFileInfo(OutputDir() + "/" + name + "-id1.mp4").isFile()) << name;
}

// The list scrolls to keep the running row in view, until the user scrolls away from it.
TEST_F(KeptListWindowTest, TheListKeepsTheRunningRowInView)
{
    ASSERT_TRUE(WriteFile(ToolDir() + "/hold", ""));
    Restart();
    FForm->show();
    for (int i = 0; i < 9; ++i)
        FForm->queue().add({QStringLiteral("stub://ok/R%1").arg(i), QStringLiteral("R%1-id1.mp4").arg(i), "R"});
    FForm->queue().add({"stub://hold/Last", "Last-id1.mp4", "Last"});
    TLinkListView* view = FForm->ListBox1;
    auto inView = [&](int row) { return view->viewport()->rect().contains(view->visualRect(Model().index(row))); };
    ASSERT_FALSE(inView(9));
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitFor([&] { return Status(9) == "Downloading" || Status(9).startsWith("Speed"); }));
    ASSERT_TRUE(WaitFor([&] { return inView(9); }, 10000));
    // Scrolled back to the top by the user: the list stays there while the row runs on.
    view->verticalScrollBar()->setValue(0);
    QTest::qWait(1500);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    QFile::remove(ToolDir() + "/hold");
    ASSERT_TRUE(WaitIdle());
}

// The download preferences are kept in the settings file and read at the next start; the quality
// goes to the lookup and to the download alike.
TEST_F(KeptListWindowTest, DownloadPreferencesReachTheLookupAndTheDownload)
{
    Restart();
    EXPECT_EQ(FForm->queue().simultaneousDownloads(), 1);
    FForm->preferences().setDownloadPreferences({2, Quality::UpTo720});
    Restart();
    EXPECT_EQ(FForm->preferences().downloadPreferences(), (DownloadSettings{2, Quality::UpTo720}));
    EXPECT_EQ(FForm->queue().simultaneousDownloads(), 2);
    Paste("stub://ok/Sized");
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    const QString format = formatSelection(Quality::UpTo720, !findFfmpeg().isEmpty());
    int runs = 0; // the lookup and the download
    for (const QJsonObject& call : Calls()) {
        const QStringList args = call.value("args").toVariant().toStringList();
        if (args.last() != "stub://ok/Sized")
            continue;
        ++runs;
        ASSERT_TRUE(args.contains("-f")) << args.join(' ').toStdString();
        EXPECT_EQ(args.at(args.indexOf("-f") + 1), format);
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Statuses(), QStringList{"Done"});
}

// The program is killed during a download: started again, the row is "Paused", its partial file
// still there, and it completes on "Download". The killed program is this test program in its driver role (below).
TEST_F(KeptListWindowTest, AKillDuringADownloadLeavesAPausedRowThatCompletes)
{
    ASSERT_TRUE(WriteFile(ToolDir() + "/hold", "")); // the first download does not end by itself
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", Home());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=KeptListDriver.DISABLED_DownloadUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(WaitFor(
        [&] {
            said += child.readAllStandardOutput();
            return said.contains("DOWNLOADING") || child.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_EQ(child.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    // The tool runs in a group of its own and outlives the program; it is stopped here.
    for (const QJsonObject& call : Calls())
        if (call.value("args").toVariant().toStringList().contains(OutputDir() + "/Held-id1.mp4"))
            ::kill(static_cast<pid_t>(call.value("pid").toInteger()), SIGKILL);
    QFile::remove(ToolDir() + "/hold");
    ASSERT_TRUE(QFileInfo::exists(OutputDir() + "/Held-id1.mp4.part"));

    Restart();
    EXPECT_TRUE(FTold.isEmpty());
    ASSERT_EQ(Statuses(), QStringList{"Paused"});
    EXPECT_TRUE(QFileInfo::exists(OutputDir() + "/Held-id1.mp4.part"));
    EXPECT_EQ(Titles(), QStringList{"Held"});
    EXPECT_FALSE(Model().Picture(0).isNull());
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Statuses(), QStringList{"Done"});
    EXPECT_TRUE(QFileInfo(OutputDir() + "/Held-id1.mp4").isFile());
}

// The driver: a window in the HOME it is given, one row downloading, its state on disk; then it
// waits to be killed. Run only by the test above.
TEST(KeptListDriver, DISABLED_DownloadUntilKilled)
{
    TFrmMain form;
    form.setShowHold(0);
    QGuiApplication::clipboard()->setText("stub://hold/Held");
    form.CornerButton1Click(form.CornerButton1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.intake().isBusy(); }, 60000));
    form.CornerButton2Click(form.CornerButton2);
    const QString list = form.paths().SupportPath + "/Queue.plist";
    const QString part = form.paths().outputdir + "/Held-id1.mp4.part";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ReadAll(list).contains("Downloading") && QFileInfo::exists(part); }, 60000));
    fputs("DOWNLOADING\n", stdout);
    fflush(stdout);
    QTest::qWait(120000);
}

// The row menu: "Retry" on a failed row, "Show in Folder" on a finished one, "Copy Address"
// on any; the context-menu key opens the current row's menu.
TEST_F(KeptListWindowTest, TheRowMenuRetriesShowsAndCopies)
{
    Restart();
    const QString opener = Home() + "/fake-open";
    ASSERT_TRUE(
        WriteFile(opener, "#!/bin/sh\nIFS='|'; echo \"$*|$#|$(pwd)\" >> \"" + Home().toUtf8() + "/opener.log\"\n"));
    QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
    FForm->setOpener(opener);
    FForm->show();
    Paste("stub://fail/Broken");
    Paste("stub://ok/Fine");
    Paste("stub://ok/Later");
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Statuses(), (QStringList{"Failed", "Done", "Done"}));

    struct Case
    {
        int row;
        bool retry, show;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}}) {
        QMenu* menu = OpenRowMenu(c.row);
        ASSERT_NE(menu, nullptr) << c.row;
        ASSERT_NE(Action(menu, "Retry"), nullptr);
        EXPECT_EQ(Action(menu, "Retry")->isEnabled(), c.retry) << c.row;
        EXPECT_EQ(Action(menu, "Show in Folder")->isEnabled(), c.show) << c.row;
        EXPECT_TRUE(Action(menu, "Copy Address")->isEnabled()) << c.row;
        menu->close();
    }

    // Copy Address.
    QGuiApplication::clipboard()->clear();
    QMenu* menu = OpenRowMenu(1);
    ASSERT_NE(menu, nullptr);
    Action(menu, "Copy Address")->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "stub://ok/Fine");

    // Show in Folder, from the context-menu key on the current row: the opener gets the
    // file's folder as one argument and the window does not wait for it.
    FForm->ListBox1->setCurrentIndex(Model().index(1));
    QTest::keyClick(FForm->ListBox1, Qt::Key_Menu);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    Action(menu, "Show in Folder")->trigger();
    menu->close();
    ASSERT_TRUE(WaitFor([&] { return !ReadAll(Home() + "/opener.log").isEmpty(); }, 10000));
    EXPECT_EQ(ReadAll(Home() + "/opener.log"), (OutputDir() + "|1|/usr/bin\n").toUtf8());

    // Retry: the failed row goes to the end as "Waiting" and is fetched on "Download".
    menu = OpenRowMenu(0);
    ASSERT_NE(menu, nullptr);
    Action(menu, "Retry")->trigger();
    menu->close();
    EXPECT_EQ(Titles(), (QStringList{"Fine", "Later", "Broken"}));
    EXPECT_EQ(Statuses(), (QStringList{"Done", "Done", "Waiting"}));
    EXPECT_EQ(Bar(2), 0);
    EXPECT_EQ(FForm->queue().dones(), 2);
    EXPECT_EQ(FForm->keeper().entries().back().state, EntryState::Waiting);
    // Only a failed row is retried.
    EXPECT_FALSE(FForm->queue().retry(Model().RowId(0)));
    EXPECT_FALSE(FForm->queue().retry(Model().RowId(2)));
    EXPECT_EQ(Titles(), (QStringList{"Fine", "Later", "Broken"}));
    const int before = static_cast<int>(Calls().size());
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Calls().size(), before + 1);
    EXPECT_EQ(Statuses(), (QStringList{"Done", "Done", "Failed"}));
}

// "Download Part…" on a waiting row: the dialog's times become the row's part, shown after its
// title and kept across a restart; a finished row cannot get one.
TEST_F(KeptListWindowTest, TheRowMenuGivesAWaitingRowAPartThatIsKept)
{
    Restart();
    FForm->show();
    Paste("stub://ok/Done");
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    Paste("stub://ok/Clip");
    ASSERT_EQ(Statuses(), (QStringList{"Done", "Waiting"}));

    QMenu* menu = OpenRowMenu(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Action(menu, "Download Part…"), nullptr);
    EXPECT_FALSE(Action(menu, "Download Part…")->isEnabled());
    menu->close();

    menu = OpenRowMenu(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Action(menu, "Download Part…")->isEnabled());
    Action(menu, "Download Part…")->trigger();
    menu->close();
    auto* dialog = FForm->findChild<TfrmPart*>("frmPart");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->LabelLength->text().contains("not known"));
    QTest::keyClicks(dialog->EditStart, "0:10");
    QTest::keyClicks(dialog->EditEnd, "25");
    dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(FForm->queue().at(1).part, (VideoPart{10, 25}));
    EXPECT_EQ(Model().data(Model().index(1), TLinkListModel::TitleRole).toString(), "Clip (0:10\u20130:25)");

    Restart();
    ASSERT_EQ(Statuses(), (QStringList{"Done", "Waiting"}));
    EXPECT_EQ(FForm->queue().at(1).part, (VideoPart{10, 25}));
    EXPECT_EQ(Model().data(Model().index(1), TLinkListModel::TitleRole).toString(), "Clip (0:10\u20130:25)");
}

// The lookup tells the video's length: the part's end is checked against it, also after a restart.
TEST_F(KeptListWindowTest, APartEndsWithinTheLengthTheLookupTold)
{
    Restart();
    FForm->show();
    Paste("stub://ok/Clip-len75");
    ASSERT_EQ(FForm->queue().at(0).length, 75);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "pasted" : "after a restart");
        QMenu* menu = OpenRowMenu(0);
        ASSERT_NE(menu, nullptr);
        Action(menu, "Download Part…")->trigger();
        menu->close();
        auto* dialog = FForm->findChild<TfrmPart*>("frmPart");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->LabelLength->text().contains("1:15")) << dialog->LabelLength->text().toStdString();
        dialog->EditStart->setText("0:10");
        dialog->EditEnd->setText("1:20");
        dialog->Buttons->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(dialog->isVisible()) << "an end beyond the video is refused";
        EXPECT_FALSE(FForm->queue().at(0).part.isSet());
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (pass == 0)
            Restart();
    }
}
