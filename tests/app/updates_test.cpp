// The downloader's updates from the window: the menu items, the outcome, the About box's version and
// the JavaScript runtime passed only to a tool new enough for it.
#include "app_fixture.h"

#include <QAction>
#include <QKeySequence>
#include <QProgressDialog>
#include <QTemporaryDir>

#include "app/frmabout.h"
#include "app/updatescontroller.h"
#include "platform/plist.h"
#include "platform/settings.h"
#include "support/stand_in_program.h"
#include "tool/release_fixture.h"
#include "tool/updates/toolupdater.h"

#include <algorithm>

#include <sys/time.h>

using namespace vantelo::test;

namespace {

// Runs the real window against the signed test releases. A test picks a release with UseRelease,
// starts with StartWithSeams, then drives the menu commands; the update question is answered
// through AnswerQuestion and the result arrives in FOutcomes by the controller's finished signal.
class UpdateWindowTest : public AppTest
{
protected:
    // Settings written before the first start: the release channel and the key it is signed with.
    void UseRelease(const QString& release)
    {
        TestReleases& releases = TestReleases::get();
        ASSERT_TRUE(releases.error.isEmpty()) << releases.error.toStdString();
        // Runs before Start, so the folder and the settings file are made here; the two keys then
        // point the updater at the named release and at the key that verifies it.
        QDir().mkpath(SettingsDir());
        const QString plist = SettingsFile();
        ASSERT_TRUE(CreatePlist(plist));
        WritePlist(plist, "DownloaderReleaseURL", releases.url(release));
        WritePlist(plist, "DownloaderSigningKey", releases.trustedKey());
    }

    // Starts the window, puts an About box owned by the fixture in the form's frmAbout, and
    // records each finished signal. Call it after UseRelease, because the settings must be in
    // place when the program starts.
    TFrmMain& StartWithSeams()
    {
        TFrmMain& form = Start();
        FAbout = std::make_unique<TfrmAbout>(&form, form.paths().vs);
        form.frmAbout = FAbout.get();
        QObject::connect(&form.updates(), &UpdatesController::finished, [this](bool ok, const QString& message) {
            FOutcomes << message;
            FOutcomeOk = ok;
        });
        return form;
    }

    // Answers the update question now showing: true goes on. False when none shows.
    bool AnswerQuestion(bool go)
    {
        QMessageBox* box = VisibleBox("UpdateQuestion");
        if (!box)
            return false;
        // The text is kept before the answer, so a test can still check the wording once the box
        // is gone.
        FQuestions << box->text();
        return Answer(box, go ? "Continue" : "Cancel");
    }

    // Opens the About box by its menu command and polls the label, since the version may be filled
    // in after the command returns. The version may be part of a longer text.
    bool AboutShows(const QString& version)
    {
        FForm->MenuItem15Click(FForm->MenuItem15);
        return WaitFor([&] { return FAbout->Label4->text().contains(version); });
    }

    void TearDown() override
    {
        // The form holds a plain pointer to the box, so it is cleared before the box is deleted,
        // and both happen before the base class takes the form down. FForm is null when a test
        // failed before starting.
        if (FForm)
            FForm->frmAbout = nullptr;
        FAbout.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<TfrmAbout> FAbout;
    QStringList FQuestions;
    QStringList FOutcomes;
    // The result of the latest outcome. It is false until one arrives, so check that FOutcomes is
    // not empty before relying on it.
    bool FOutcomeOk = false;
};

TEST_F(UpdateWindowTest, UpdateDownloaderReplacesTheToolAndTheAboutBoxShowsTheNewVersion)
{
    UseRelease("good");
    // A usable runtime in the tool folder: the old tool must not be told about it, the new one must.
    ASSERT_TRUE(test::WriteStandInProgram(ToolDir() + "/deno", "deno 2.5.6 (stable, release, x86_64)"));
    TFrmMain& form = StartWithSeams();
    UpdatesController& updates = form.updates();
    ASSERT_NE(MenuHolding(updates.MenuUpdateTool), nullptr);
    EXPECT_EQ(updates.MenuUpdateTool->text(), "Update Downloader…");
    EXPECT_EQ(updates.MenuUpdateTool->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    // The tool's bytes before the update, compared later with the backup and with the restored
    // tool.
    const QByteArray embedded = test::readAll(ToolFile());

    ASSERT_TRUE(AboutShows("2023.03.04")) << FAbout->Label4->text().toStdString();
    // The runtime is in the folder, yet 2023.03.04 is too old to be given it, so the option stays
    // empty.
    EXPECT_TRUE(form.queue().toolOptions().jsRuntimes.isEmpty());

    updates.MenuUpdateTool->trigger();
    ASSERT_TRUE(AnswerQuestion(true));
    ASSERT_TRUE(WaitFor([&] { return !FOutcomes.isEmpty(); }, 180000));
    EXPECT_TRUE(FOutcomeOk) << FOutcomes.join('\n').toStdString();
    EXPECT_TRUE(FOutcomes.first().contains(TestReleases::newVersion()));
    EXPECT_EQ(VisibleBox("UpdateQuestion"), nullptr);
    ASSERT_NE(VisibleBox("UpdateOutcome"), nullptr);
    EXPECT_EQ(VisibleBox("UpdateOutcome")->text(), FOutcomes.first());
    ASSERT_NE(updates.UpdateProgress, nullptr);
    EXPECT_FALSE(updates.UpdateProgress->isVisible());

    ASSERT_TRUE(AboutShows(TestReleases::newVersion())) << FAbout->Label4->text().toStdString();
    // The new tool gets the runtime as a name and a path joined by a colon.
    EXPECT_EQ(form.queue().toolOptions().jsRuntimes, QStringList{"deno:" + ToolDir() + "/deno"});
    EXPECT_EQ(test::readAll(ToolDir() + "/youtube-dl.previous"), embedded);

    // The file is compared straight after the trigger, so restoring must finish within the
    // command. The runtime option is awaited instead, as it may be cleared a little later.
    updates.MenuRestoreTool->trigger();
    EXPECT_TRUE(FOutcomeOk) << FOutcomes.join('\n').toStdString();
    EXPECT_EQ(test::readAll(ToolFile()), embedded);
    ASSERT_TRUE(AboutShows("2023.03.04"));
    EXPECT_TRUE(WaitFor([&] { return form.queue().toolOptions().jsRuntimes.isEmpty(); }));
}

// The question waits without an event loop of its own: the command returns, the program's timers
// run while it shows, and the answer starts the update.
TEST_F(UpdateWindowTest, TheUpdateQuestionLetsTheEventLoopRunAndItsAnswerGoesOn)
{
    UseRelease("good");
    TFrmMain& form = StartWithSeams();
    bool heldLoop = false;
    QMessageBox* box =
        AskedQuestion([&] { form.updates().MenuUpdateTool->trigger(); }, "UpdateQuestion", "Cancel", heldLoop);
    ASSERT_FALSE(heldLoop) << "the question ran an event loop of its own";
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(form.updates().updater().isBusy());
    EXPECT_TRUE(FOutcomes.isEmpty());
    // Asked again while it shows: the one question stays.
    form.updates().InstallRuntimeClick();
    // The second command is a different one, installing the runtime, and still adds no second box.
    EXPECT_EQ(form.findChildren<QMessageBox*>("UpdateQuestion").size(), 1);

    ASSERT_TRUE(Answer(box, "Continue"));
    // The answer itself starts the work: the updater is busy as soon as Answer returns, and the
    // outcome follows through the event loop.
    EXPECT_TRUE(form.updates().updater().isBusy());
    ASSERT_TRUE(WaitFor([&] { return !FOutcomes.isEmpty(); }, 180000));
    EXPECT_TRUE(FOutcomeOk) << FOutcomes.join('\n').toStdString();
}

TEST_F(UpdateWindowTest, BadReleaseSaysWhyAndTheOldToolStays)
{
    UseRelease("wrong-sum");
    TFrmMain& form = StartWithSeams();
    const QByteArray embedded = test::readAll(ToolFile());
    form.updates().UpdateDownloaderClick();
    ASSERT_TRUE(AnswerQuestion(true));
    ASSERT_TRUE(WaitFor([&] { return !FOutcomes.isEmpty(); }, 180000));
    EXPECT_FALSE(FOutcomeOk);
    EXPECT_TRUE(FOutcomes.first().contains("does not match its checksum")) << FOutcomes.first().toStdString();
    EXPECT_EQ(test::readAll(ToolFile()), embedded);
    // A backup would mean the tool had been swapped before the checksum was compared.
    EXPECT_FALSE(QFile::exists(ToolDir() + "/youtube-dl.previous"));
    ASSERT_TRUE(AboutShows("2023.03.04"));
}

TEST_F(UpdateWindowTest, BackgroundCheckRunsAtMostOnceADayAndNotWhenTurnedOff)
{
    UseRelease("good");
    const QString plist = SettingsFile();
    // Turned off as the Preferences dialog keeps it: a true/false value, not a text.
    AppSettings off = readSettings(plist).valueOr({});
    off.checkForUpdates = false;
    ASSERT_TRUE(writeSettings(plist, off));
    TFrmMain& form = StartWithSeams();
    const QByteArray embedded = test::readAll(ToolFile());
    QString last;

    UpdatesController& updates = form.updates();
    updates.StartUpdateCheck();
    // Turned off, the check neither starts nor notes a date, so it does not use up the day's
    // check.
    EXPECT_FALSE(updates.updater().isBusy());
    ReadPlist(plist, "LastUpdateCheck", last);
    EXPECT_TRUE(last.isEmpty());

    // The file is changed while the program runs, and the next StartUpdateCheck must follow it
    // without a restart.
    WritePlist(plist, "CheckForUpdates", "true");
    updates.StartUpdateCheck();
    EXPECT_TRUE(updates.updater().isBusy());
    // Waits for the updater to fall idle, not for an outcome: a background check that ends in a
    // question reports none.
    ASSERT_TRUE(WaitFor([&] { return !updates.updater().isBusy(); }, 120000));
    ASSERT_TRUE(AnswerQuestion(false)); // "later"
    ASSERT_EQ(FQuestions.size(), 1);
    EXPECT_TRUE(FQuestions.first().contains("A newer downloader is available"));
    EXPECT_TRUE(FOutcomes.isEmpty());
    EXPECT_EQ(test::readAll(ToolFile()), embedded);
    // The date is kept even though the offer was declined, which is what holds back the next
    // check.
    ReadPlist(plist, "LastUpdateCheck", last);
    EXPECT_TRUE(QDateTime::fromString(last, Qt::ISODate).isValid()) << last.toStdString();

    updates.StartUpdateCheck(); // checked within the day
    EXPECT_FALSE(updates.updater().isBusy());
    EXPECT_EQ(VisibleBox("UpdateQuestion"), nullptr);
}

TEST_F(UpdateWindowTest, BackgroundCheckAsksNothingWhenTheReleaseIsOlder)
{
    UseRelease("older");
    TFrmMain& form = StartWithSeams();
    form.updates().StartUpdateCheck();
    // Shows that a check really began; otherwise the missing question below would prove nothing.
    ASSERT_TRUE(form.updates().updater().isBusy());
    ASSERT_TRUE(WaitFor([&] { return !form.updates().updater().isBusy(); }, 120000));
    EXPECT_EQ(VisibleBox("UpdateQuestion"), nullptr);
    QString last;
    ReadPlist(SettingsFile(), "LastUpdateCheck", last);
    EXPECT_FALSE(last.isEmpty()); // checked, and nothing to ask
}

TEST_F(UpdateWindowTest, StagingFoldersLeftByAKilledUpdateGoAtStart)
{
    QDir().mkpath(ToolDir());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(WriteFile(elsewhere.path() + "/keep.txt", "the user's"));
    // A staging name is the prefix plus exactly six characters. The kept names each miss by a
    // little: seven characters, another prefix, five characters, no leading dot.
    const QStringList stale = {".update-AbC123", ".deno-xyz789"};
    const QStringList kept = {".update-abc1234", ".updates-abc123", ".deno-abc12", "update-abc123"};
    for (const QString& name : stale + kept) {
        // The inner folder and file make each folder non-empty, so clearing it has to be
        // recursive.
        ASSERT_TRUE(QDir().mkpath(ToolDir() + "/" + name + "/inner"));
        ASSERT_TRUE(WriteFile(ToolDir() + "/" + name + "/inner/yt-dlp", "partial"));
    }
    ASSERT_TRUE(WriteFile(ToolDir() + "/.update-fil123", "a file of that name"));
    // A link whose name fits the pattern but leads to the user's folder: following it while
    // deleting would lose keep.txt.
    ASSERT_TRUE(QFile::link(elsewhere.path(), ToolDir() + "/.deno-lnk123"));
    // Left by an earlier run: changed an hour ago.
    const struct timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    // Set after the contents are written, because creating an entry in a folder renews its change
    // time.
    for (const QString& name : stale + kept + QStringList{".update-fil123"})
        ASSERT_EQ(::utimes(QFile::encodeName(ToolDir() + "/" + name).constData(), hourAgo), 0);
    // lutimes dates the link itself; utimes would follow it and date the folder it points to.
    ASSERT_EQ(::lutimes(QFile::encodeName(ToolDir() + "/.deno-lnk123").constData(), hourAgo), 0);

    StartWithSeams();
    EXPECT_TRUE(WaitFor(
        [&] {
            return std::none_of(stale.begin(), stale.end(),
                                [&](const QString& name) { return QFileInfo::exists(ToolDir() + "/" + name); });
        },
        20000));
    // Checked once the stale folders are gone, so the clearing has already passed through the tool
    // folder.
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(ToolDir() + "/" + name + "/inner/yt-dlp")) << name.toStdString();
    EXPECT_TRUE(QFile::exists(ToolDir() + "/.update-fil123"));
    EXPECT_TRUE(QFileInfo(ToolDir() + "/.deno-lnk123").isSymLink());
    EXPECT_EQ(test::readAll(elsewhere.path() + "/keep.txt"), QByteArray("the user's"));
}

} // namespace
