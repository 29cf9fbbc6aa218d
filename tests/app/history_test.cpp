// The history from the window: Ctrl+H opens it, typing filters it, Add Again puts a row back in
// the list, a pasted address the history holds as done says "Downloaded on" (and with
// SkipDownloadedBefore waits), what the queue finishes is kept, the kept list's "Done" rows are
// taken in, and turning the history off offers to clear it.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QTableView>

#include "app/frmpreferences.h"
#include "app/historycontroller.h"
#include "app/preferencescontroller.h"
#include "app/rowmenu.h"
#include "app_fixture.h"
#include "downloads/queuestore.h"
#include "downloads/ui/linklistview.h"
#include "history/historystore.h"
#include "history/ui/frmhistory.h"
#include "history/ui/historymodel.h"

namespace {

// Helpers that reach the history store directly, past the window, so a test can set up entries and
// read back what was kept. They go through FForm, so Start() must have run first.
class HistoryWindowTest : public AppTest
{
protected:
    // The store belongs to the running window, so the reference must not be held beyond FForm.
    HistoryStore& Store() const { return *FForm->history().store(); }

    // Sets just the fields the tests filter and sort by. The entry may not be readable yet on
    // return, so callers wait for it through Entries() or the window's model.
    void AddEntry(const QString& title, const QString& address, HistoryOutcome outcome, const QDateTime& ended)
    {
        HistoryEntry e;
        e.title = title;
        e.address = address;
        e.outcome = outcome;
        e.ended = ended;
        Store().add(e);
    }

    // Turns the store's callback into a plain return value by running the event loop until the
    // page arrives. If no answer comes, the EXPECT fails the test, so the empty list returned then
    // can't pass for an empty history.
    QList<HistoryEntry> Entries() const
    {
        QList<HistoryEntry> out;
        // A flag of its own is needed because an empty page is a valid answer too.
        bool answered = false;
        Store().page({}, {}, 1000, FForm.get(), [&](const QList<HistoryEntry>& page) {
            out = page;
            answered = true;
        });
        EXPECT_TRUE(WaitFor([&] { return answered; }, 20000));
        return out;
    }

    // Reads the text through the model's role, as a view would, so the tests check what the row
    // shows.
    QString SecondLine(int row) const
    {
        return Model().data(Model().index(row), TLinkListModel::ProgressTextRole).toString();
    }
};

} // namespace

TEST_F(HistoryWindowTest, CtrlHOpensTheHistoryTypingFiltersItAndAddAgainPutsTheRowBack)
{
    Start();
    // The end times lie a minute apart, which fixes the order: "City lights" at 120 seconds is the
    // newest and comes first.
    const QDateTime day = QDateTime::currentDateTimeUtc().addDays(-2);
    AddEntry("Northern lights", "stub://ok/Northern lights", HistoryOutcome::Done, day);
    AddEntry("Cooking pasta", "stub://fail/Cooking pasta", HistoryOutcome::Failed, day.addSecs(60));
    AddEntry("City lights", "stub://ok/City lights", HistoryOutcome::Removed, day.addSecs(120));
    FForm->setShowHold(0);
    FForm->show();
    QApplication::setActiveWindow(FForm.get());
    // Key presses and focus need an active window, so the test stops here if it doesn't become
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    FForm->ListBox1->setFocus();
    // Sent to the list rather than to the form, so the shortcut is shown to work while the list
    // has the focus.
    QTest::keyClick(FForm->ListBox1, Qt::Key_H, Qt::ControlModifier);
    TfrmHistory* window = FForm->history().historyWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(WaitFor([&] { return window->Model->rowCount() == 3; }, 20000));
    // Newest first, with the outcome in words.
    EXPECT_EQ(window->Model->index(0, HistoryModel::TitleColumn).data().toString(), "City lights");
    EXPECT_EQ(window->Model->index(0, HistoryModel::OutcomeColumn).data().toString(), "Removed before finishing");
    EXPECT_EQ(window->Table->accessibleName(), "Downloads");

    QTest::keyClicks(window->EditSearch, "lig");
    // The model loads its rows after the text changes. Asking for isLoaded() as well keeps a count
    // seen in the middle of a reload from passing.
    ASSERT_TRUE(WaitFor([&] { return window->Model->isLoaded() && window->Model->rowCount() == 2; }, 20000));
    // The keys are added to "lig", so the field now reads "lights nor". Both words must be found,
    // in whatever order: "Northern lights" has them, "City lights" lacks "nor".
    QTest::keyClicks(window->EditSearch, "hts nor");
    ASSERT_TRUE(WaitFor([&] { return window->Model->isLoaded() && window->Model->rowCount() == 1; }, 20000));
    EXPECT_EQ(window->Model->entry(0).title, "Northern lights");
    // The search text has to go first. Together with the Failed filter it would leave no row,
    // since "Cooking pasta" doesn't contain it.
    window->EditSearch->clear();
    window->ComboFilter->setCurrentIndex(window->ComboFilter->findText("Failed"));
    ASSERT_TRUE(WaitFor([&] { return window->Model->isLoaded() && window->Model->rowCount() == 1; }, 20000));
    EXPECT_EQ(window->Model->entry(0).title, "Cooking pasta");

    // Add Again: the address joins the list (looked up like any other added link).
    window->Table->selectRow(0);
    ASSERT_TRUE(window->ButtonAddAgain->isEnabled());
    window->ButtonAddAgain->click();
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 1; }, 20000));
    // The row's tag holds the address, so this shows that the entry's own address was added, not
    // its title.
    EXPECT_EQ(Model().TagString(0), "stub://fail/Cooking pasta");
}

namespace {

// One run of the test below. The name becomes part of the test's name, so it may hold only
// characters that googletest allows there: letters, digits and underscores.
struct SkipCase
{
    const char* name;
    bool skip;
};

// Joins the history helpers with a parameter, so that one body checks both settings of
// skipDownloadedBefore.
class DownloadedBeforeTest : public HistoryWindowTest, public ::testing::WithParamInterface<SkipCase>
{};

} // namespace

TEST_P(DownloadedBeforeTest, APastedAddressTheHistoryHoldsAsDoneSaysDownloadedOn)
{
    InstallStandIn();
    const bool skip = GetParam().skip;
    Start();
    // The preferences belong to the window, so this comes after Start(). It comes before the
    // addresses are pasted, so that the setting already holds for them.
    FForm->preferences().change([skip](AppSettings& s) { s.skipDownloadedBefore = skip; });
    const QDateTime when(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    AddEntry("My Clip", "stub://ok/My Clip", HistoryOutcome::Done, when);
    // The counterpart: this address is in the history as well, but as failed, so its row must get
    // no note and must download under both settings.
    AddEntry("Other", "stub://ok/Other", HistoryOutcome::Failed, when);
    Paste("stub://ok/My Clip");
    Paste("stub://ok/Other");
    ASSERT_EQ(Model().Count(), 2);
    // Built with the local date and the short format of the user's locale, because the stored time
    // is UTC and the day may differ between the two.
    const QString note = "Downloaded on " + QLocale().toString(when.toLocalTime().date(), QLocale::ShortFormat);
    // The note comes from a query to the store and appears some time after the row does.
    ASSERT_TRUE(WaitFor([&] { return SecondLine(0) == note; }, 20000)) << SecondLine(0).toStdString();
    EXPECT_EQ(SecondLine(1), "") << "only a done download counts";
    FForm->CornerButton2Click(FForm->CornerButton2);
    // With skip set, the queue goes idle although row 0 still waits. A waiting row of this kind
    // must not count as work left to do.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(1), "Done");
    if (skip) {
        // It waits with its note until the user downloads it anyway.
        EXPECT_EQ(Status(0), "Waiting");
        EXPECT_EQ(SecondLine(0), note);
        // "Download Anyway" in its row menu.
        FForm->ListBox1->setCurrentIndex(Model().index(0));
        // The menu is found as a child of the list by its object name, so popup() has to run
        // before the search.
        FForm->rowMenu().popup(QPoint(-1, -1));
        QMenu* menu = FForm->ListBox1->findChild<QMenu*>("RowMenu");
        ASSERT_NE(menu, nullptr);
        QAction* anyway = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Download Anyway")
                anyway = action;
        ASSERT_NE(anyway, nullptr);
        // Triggered directly instead of by a click, so the menu has to be closed by hand.
        anyway->trigger();
        menu->close();
        ASSERT_TRUE(WaitFor([&] { return Status(0) == "Done"; }, 30000));
    } else {
        EXPECT_EQ(Status(0), "Done");
    }
    // What the queue finished is kept, newest first.
    ASSERT_TRUE(WaitFor([&] { return Entries().size() == 4; }, 20000));
    const QList<HistoryEntry> kept = Entries();
    // Both downloads ended as Done, so these checks hold whichever of them finished last.
    EXPECT_EQ(kept[0].outcome, HistoryOutcome::Done);
    EXPECT_EQ(kept[0].savedFile.startsWith(OutputDir() + "/"), true) << kept[0].savedFile.toStdString();
    EXPECT_GT(kept[0].size, 0);
}

// The last argument names each run after its case instead of by a number, so a failure shows which
// setting it belongs to.
INSTANTIATE_TEST_SUITE_P(Skip, DownloadedBeforeTest,
                         ::testing::Values(SkipCase{"DownloadsAsEver", false},
                                           SkipCase{"WaitsUntilDownloadedAnyway", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryWindowTest, TheKeptListsDoneRowsAreTakenInAtTheFirstStart)
{
    ASSERT_TRUE(QDir().mkpath(SupportDir()));
    KeptEntry done;
    done.address = "stub://ok/Kept";
    done.title = "Kept";
    done.fileName = "Kept-id1.mp4";
    done.targetPath = OutputDir() + "/Kept-id1.mp4";
    done.state = EntryState::Done;
    // A copy, so it has a target path like the other. The state is what must keep it out of the
    // history.
    KeptEntry waiting = done;
    waiting.address = "stub://ok/Waiting";
    waiting.title = "Waiting";
    waiting.state = EntryState::Waiting;
    // Written before Start(), because the list is taken in while the program starts with no
    // history of its own yet.
    ASSERT_TRUE(QueueStore(SupportDir()).save({done, waiting}));
    Start();
    ASSERT_TRUE(WaitFor([&] { return Entries().size() == 1; }, 20000));
    EXPECT_EQ(Entries()[0].title, "Kept");
    EXPECT_TRUE(QFileInfo::exists(HistoryStore::fileIn(SupportDir())));
}

TEST_F(HistoryWindowTest, TurningTheHistoryOffKeepsNothingNewAndOffersToClearIt)
{
    Start();
    AddEntry("Old", "stub://ok/Old", HistoryOutcome::Done, QDateTime::currentDateTimeUtc());
    // The entry must be stored before the history is turned off, or there would be nothing to
    // clear and the emptiness checked later would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return Entries().size() == 1; }, 20000));
    QStringList asked;
    // Stands in for the question box: it notes the question and answers yes, so no dialog blocks
    // the test.
    FForm->history().setClearQuestion([&](const QString& question) {
        asked << question;
        return true;
    });
    // Through the dialog: the box is unticked and OK pressed.
    FForm->preferences().open();
    TfrmPreferences* dialog = FForm->preferences().dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->CheckKeepHistory->isChecked());
    // Skipping addresses downloaded before needs a history to look them up in, so this box can be
    // used only while the one above is ticked.
    EXPECT_TRUE(dialog->CheckSkipDownloaded->isEnabled());
    dialog->CheckKeepHistory->setChecked(false);
    EXPECT_FALSE(dialog->CheckSkipDownloaded->isEnabled());
    dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    // Checked right after the click, so the question has to be asked while OK is being handled,
    // and once only.
    ASSERT_EQ(asked.size(), 1);
    ASSERT_TRUE(WaitFor([&] { return Entries().isEmpty(); }, 20000));
    EXPECT_FALSE(FForm->preferences().settings().keepHistory);
    // Nothing new is kept.
    InstallStandIn();
    Paste("stub://ok/New");
    FForm->CornerButton2Click(FForm->CornerButton2);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Status(0), "Done");
    // Lets the store finish its queued work first. An entry still on its way would otherwise be
    // missed and the check below would pass too early.
    Store().waitForQueued();
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(HistoryWindowTest, TheWindowsCommandsActOnTheSelectedEntry)
{
    Start();
    // A stand-in opener that logs its one argument per line.
    const QString opener = Home() + "/fake-open";
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Appends rather than overwrites, so the log keeps each call in order. The path is quoted
        // because the home folder's name may hold spaces.
        script.write("#!/bin/sh\necho \"$1\" >> \"" + Home().toUtf8() + "/opener.log\"\n");
    }
    // A newly written file isn't executable, so the owner's right to run it is added to those it
    // has.
    QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
    FForm->setOpener(opener);
    // Gives an empty list while the log doesn't exist yet, which lets WaitFor() poll it before the
    // opener has first run.
    auto openerLog = [this] {
        QFile log(Home() + "/opener.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                                             : QStringList();
    };
    ASSERT_TRUE(QDir().mkpath(OutputDir()));
    // Both files really exist, so opening the converted one is a choice between two and not a
    // fallback for a missing file.
    const QString saved = OutputDir() + "/Saved-id1.mp4", converted = OutputDir() + "/Saved-id1.mp3";
    for (const QString& path : {saved, converted}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    HistoryEntry done;
    done.title = "Saved";
    done.address = "stub://ok/Saved";
    done.savedFile = saved;
    done.convertedFile = converted;
    // This time is taken before that of the failed entry, so the list, newest first, shows
    // "Failed" in row 0 and "Saved" in row 1.
    done.ended = QDateTime::currentDateTimeUtc();
    Store().add(done);
    AddEntry("Failed", "stub://fail/Failed", HistoryOutcome::Failed, QDateTime::currentDateTimeUtc());
    FForm->history().HistoryClick();
    TfrmHistory* window = FForm->history().historyWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->Model->isLoaded() && window->Model->rowCount() == 2; }, 20000));

    // A failed download has no file to open.
    window->Table->selectRow(0);
    EXPECT_EQ(window->Model->entry(0).title, "Failed");
    EXPECT_FALSE(window->ButtonOpen->isEnabled());
    EXPECT_TRUE(window->ButtonRemove->isEnabled());
    // Open takes the converted file; Show in Folder its folder.
    window->Table->selectRow(1);
    ASSERT_TRUE(window->ButtonOpen->isEnabled());
    window->ButtonOpen->click();
    window->ButtonShowInFolder->click();
    ASSERT_TRUE(WaitFor([&] { return openerLog().size() == 2; }, 20000));
    // The first line is the .mp3, not the .mp4 it was made from. The second is the folder alone,
    // without a file name.
    EXPECT_EQ(openerLog(), QStringList({converted, OutputDir()}));

    // Export writes what is shown.
    window->setSaveChooser([this](const QString&, const QString&) { return Home() + "/history.csv"; });
    window->ButtonExport->click();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(Home() + "/history.csv").size() > 0; }, 20000));
    QFile csv(Home() + "/history.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Three line ends for two entries: the file has one line more than the table has rows.
    EXPECT_EQ(csv.readAll().count('\n'), 3);

    // Remove from History forgets the selected entry.
    window->Table->selectRow(0);
    window->ButtonRemove->click();
    ASSERT_TRUE(WaitFor([&] { return window->Model->isLoaded() && window->Model->rowCount() == 1; }, 20000));
    EXPECT_EQ(window->Model->entry(0).title, "Saved");

    // Clear History asks first: No keeps everything, Yes forgets it.
    QStringList asked;
    // Captured by reference, so changing it later changes the reply without setting a new
    // question.
    bool answer = false;
    window->setQuestion([&](const QString& question) {
        asked << question;
        return answer;
    });
    window->ButtonClear->click();
    // After No there is no change to wait for. Finishing the store's work and handling pending
    // events gives a clear started by mistake the time to take effect before the entries are
    // counted.
    Store().waitForQueued();
    QCoreApplication::processEvents();
    EXPECT_EQ(Entries().size(), 1);
    answer = true;
    window->ButtonClear->click();
    ASSERT_TRUE(WaitFor([&] { return window->Model->isLoaded() && window->Model->rowCount() == 0; }, 20000));
    // One question for each click, so the earlier No wasn't remembered as an answer.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(Entries().isEmpty());
}
