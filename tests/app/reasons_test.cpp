// From the window: a failed row says why and shows the tool's output, the Preferences dialog
// keeps its settings, and the browser's cookies reach the tool.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "app/frmdetails.h"
#include "app/frmpreferences.h"
#include "app/preferencescontroller.h"
#include "app/rowmenu.h"
#include "app_fixture.h"
#include "downloads/downloadsettings.h"
#include "downloads/ui/linklistview.h"
#include "downloads/ui/linkrowdelegate.h"
#include "platform/settings.h"
#include "support/browser_profile.h"
#include "support/local_server.h"
#include "tool/quality.h"

using vantelo::test::LocalHttpServer;

namespace {

QAction* Action(QMenu* menu, const QString& text)
{
    // The match is on the whole text, so "Show Details…" needs the single ellipsis character and
    // not three dots. Entries inside submenus are not searched.
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

class ReasonsWindowTest : public AppTest
{
protected:
    // Opens the row menu as a right click on the row does, and gives it.
    QMenu* OpenRowMenu(int row)
    {
        TLinkListView* view = FForm->ListBox1;
        // visualRect() is in viewport coordinates, so the event goes to the viewport and the
        // global position is mapped from there too.
        const QPoint pos = view->visualRect(Model().index(row)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &event);
        // sendEvent() has to return while the menu is still open, so this works only with a menu
        // that is shown without blocking. The result is null when no popup is open or when the
        // popup is not a QMenu.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // "Show Details…" of a row (under its name in the window's language); the dialog it opens.
    TfrmDetails* ShowDetails(int row, const QString& command = QStringLiteral("Show Details…"))
    {
        QMenu* menu = OpenRowMenu(row);
        EXPECT_NE(menu, nullptr);
        // EXPECT_NE notes the failure but lets the function run on, and ASSERT_NE cannot be used
        // in a function that returns a value. The null test is therefore needed before the menu is
        // used, and callers assert on the result.
        if (!menu)
            return nullptr;
        QAction* details = Action(menu, command);
        EXPECT_NE(details, nullptr);
        EXPECT_TRUE(details && details->isEnabled());
        if (details)
            details->trigger();
        // trigger() runs the action without a click passing through the menu, so the popup would
        // stay open and still be the active one when the next menu is looked for.
        menu->close();
        return FForm->rowMenu().frmDetails;
    }
    TfrmPreferences* OpenPreferences()
    {
        // The dialog is read right after trigger() returns, so the action must open it without
        // waiting for its result. After an accept or a cancel, tests call this again instead of
        // keeping the old pointer.
        FForm->MenuItemPreferences->trigger();
        return FForm->preferences().dialog();
    }
    // A row without a reason gives an empty string, as does a role that returns no value.
    QString Reason(int row) const { return Model().index(row).data(TLinkListModel::ReasonRole).toString(); }
    // The row's bar as drawn.
    QImage BarPicture(int row) const
    {
        // The rectangle comes from the delegate's own layout, so the picture covers only the bar.
        // The names beside it cannot make two rows differ.
        const QRect rowRect = FForm->ListBox1->visualRect(Model().index(row));
        return FForm->ListBox1->viewport()->grab(TLinkRowDelegate::BarRect(rowRect)).toImage();
    }
};

// The real tool against the local server.
class ReasonsEndToEndTest : public ReasonsWindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first. A failed ASSERT in SetUp() keeps the test body from
        // running, so the tests can use FServer without a null check.
        ReasonsWindowTest::SetUp();
        ASSERT_TRUE(FRoot.isValid());
        ASSERT_TRUE(vantelo::test::MakeTestVideo(FRoot.path() + "/clip.mp4", 1.0));
        FServer = std::make_unique<LocalHttpServer>(FRoot.path());
        ASSERT_TRUE(FServer->ok()) << FServer->error().toStdString();
    }
    static constexpr int kIdleTimeoutMs = 180000;
    // Declared before FServer because members are destroyed in reverse order: the server goes
    // first, then the folder it was given to serve.
    QTemporaryDir FRoot;
    std::unique_ptr<LocalHttpServer> FServer;
};

// Runs the end-to-end fixture once for each window language; Text() gives the wording expected in
// the current one.
class ReasonsLanguageTest : public InLanguages<ReasonsEndToEndTest>
{};

INSTANTIATE_TEST_SUITE_P(Languages, ReasonsLanguageTest, ::testing::ValuesIn(kWindowLanguages));

TEST_P(ReasonsLanguageTest, ARowFailedOnA404SaysWhyAndShowsTheToolsOutput)
{
    // Only the reason and the menu command are expected in the window's language. The status words
    // and the tool's output are compared in English in both runs.
    const QString notFound = Text("Not found (HTTP 404)", "Nicht gefunden (HTTP 404)");
    const QString showDetails = Text("Show Details…", "Details anzeigen…");
    Start();
    FForm->show();
    Paste(FServer->url("/missing.html"));
    Paste(FServer->url("/clip.mp4"));
    // Nothing waits between the pastes and these checks, so the lookups must have ended by the
    // time Paste() returns.
    ASSERT_EQ(Model().Count(), 2);
    // The failed lookup says why before any download; the row keeps waiting for Download.
    EXPECT_EQ(Status(0), "Waiting");
    EXPECT_EQ(Reason(0), notFound);
    EXPECT_TRUE(Reason(1).isEmpty());
    // The reason must be the first line of the tooltip, with more text after the line break.
    EXPECT_TRUE(Model().index(0).data(Qt::ToolTipRole).toString().startsWith(notFound + "\n"));
    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle(kIdleTimeoutMs));
    ASSERT_EQ(Status(0), "Failed");
    ASSERT_EQ(Status(1), "Done");
    EXPECT_EQ(Reason(0), notFound);
    EXPECT_TRUE(Reason(1).isEmpty());
    EXPECT_TRUE(Model().index(0).data(Qt::ToolTipRole).toString().startsWith(notFound + "\n"));
    // The failed row's bar is not drawn as the finished row's is.
    QCoreApplication::processEvents();
    // Both rows have ended by now, one failed and one done, so a difference cannot come from a bar
    // that is still moving.
    EXPECT_NE(BarPicture(0), BarPicture(1));

    TfrmDetails* details = ShowDetails(0, showDetails);
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->LabelReason->text(), notFound);
    // The row keeps the address as its title; no title shows the tool's words.
    EXPECT_EQ(Model().Value(0, "depth").toString(), FServer->url("/missing.html"));
    // The tool's message belongs in the output field alone; a title taken from the failed lookup
    // would show here as "ERROR".
    EXPECT_FALSE(details->windowTitle().contains("ERROR")) << details->windowTitle().toStdString();
    const QString output = details->MemoOutput->toPlainText();
    EXPECT_TRUE(output.contains("ERROR: [generic] None: Unable to download webpage: HTTP Error 404"))
        << output.toStdString();
    EXPECT_TRUE(details->MemoOutput->isReadOnly());
    // A read-only field can still have selection switched off, so this is checked apart from
    // isReadOnly().
    EXPECT_TRUE(details->MemoOutput->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(details->ButtonAction->isVisible()) << "a missing page has nothing to offer";
    // Cleared first, so that text left from before cannot pass for what the button copied.
    QGuiApplication::clipboard()->clear();
    details->ButtonCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), output);
    details->close();

    // The reason and the output come back with the list.
    FForm.reset();
    // The first form is gone, so row, reason and output can only come from what it stored. The
    // output variable is the test's own copy and serves as the reference, while the details
    // pointer must be fetched anew.
    Start();
    FForm->show();
    ASSERT_EQ(Model().Count(), 2);
    EXPECT_EQ(Reason(0), notFound);
    details = ShowDetails(0, showDetails);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->MemoOutput->toPlainText(), output);
}

TEST_F(ReasonsEndToEndTest, APageBehindACookieDownloadsWithCookiesFromFirefox)
{
    // The profile is put in the test's HOME before the program starts. Its host, cookie name and
    // value are the ones the address below asks for.
    ASSERT_TRUE(vantelo::test::MakeFirefoxProfile(Home(), "127.0.0.1", "session", "s3cret"));
    Start();
    const QString address = FServer->url("/cookie/session=s3cret/clip.mp4");
    // Without cookies the server refuses.
    Paste(address);
    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle(kIdleTimeoutMs));
    ASSERT_EQ(Status(0), "Failed");
    EXPECT_EQ(Reason(0), "Forbidden (HTTP 403)");

    TfrmPreferences* preferences = OpenPreferences();
    ASSERT_NE(preferences, nullptr);
    // findText() gives -1 for a missing entry, which would clear the selection; the check for
    // "firefox" below would then fail. The entry reads "Firefox", the stored value is in lower
    // case.
    preferences->ComboCookies->setCurrentIndex(preferences->ComboCookies->findText("Firefox"));
    preferences->Buttons->button(QDialogButtonBox::Ok)->click();
    // The choice is checked in two places: the file, for the next start, and the running queue,
    // for the next download. An unreadable file yields default settings, so the comparison fails
    // instead of crashing.
    EXPECT_EQ(readSettings(FForm->paths().spath).valueOr({}).cookiesFromBrowser, "firefox");
    EXPECT_EQ(FForm->queue().toolOptions().cookiesFromBrowser, "firefox");

    // The same address gets a second row, so the new attempt is read from row 1 while row 0 keeps
    // its place.
    Paste(address);
    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle(kIdleTimeoutMs));
    ASSERT_EQ(Status(1), "Done") << FForm->queue().at(1).toolOutput.toStdString();
    // Comparing with the size of the served file tells the real clip from a short answer or an
    // error page.
    EXPECT_EQ(QFileInfo(FForm->queue().at(1).targetPath).size(), QFileInfo(FRoot.path() + "/clip.mp4").size());
}

// A sign-in failure offers the cookies setting from its details.
TEST_F(ReasonsWindowTest, ABotCheckOffersTheCookiesSetting)
{
    InstallStandIn();
    // The message has the curly apostrophe U+2019 in "you’re", so the reason must be recognised
    // with that character and not only with the plain one.
    ASSERT_TRUE(WriteFile(ToolDir() + "/say.txt",
                          "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you\u2019re not a bot. Use "
                          "--cookies-from-browser or --cookies for the authentication.\n"));
    Start();
    FForm->show();
    Paste("stub://say/x");
    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Status(0), "Failed");
    EXPECT_EQ(Reason(0), "Bot check: sign-in needed");
    TfrmDetails* details = ShowDetails(0);
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(details->ButtonAction->isVisible());
    EXPECT_EQ(details->ButtonAction->text(), "Use cookies from…");
    details->ButtonAction->click();
    // The button leads to the same Preferences dialog the menu opens, so it is looked up through
    // preferences() and not through the details.
    ASSERT_NE(FForm->preferences().dialog(), nullptr);
    EXPECT_TRUE(FForm->preferences().dialog()->isVisible());
}

// A settings file of an earlier version (the output folder alone) reads; the dialog keeps what
// is chosen in it, and Cancel keeps nothing.
// A key the Preferences dialog does not show, changed in the file while the program runs, stays
// when the dialog is accepted; so does the time of an update check that ran meanwhile.
TEST_F(ReasonsWindowTest, AcceptingPreferencesKeepsKeysItDoesNotShow)
{
    InstallStandIn();
    Start();
    // Opened before the file is changed, so the dialog holds older values than the file. Accepting
    // it must take the file as it now stands and replace only the dialog's own settings; writing
    // back everything read at opening would lose the two changes below.
    TfrmPreferences* preferences = OpenPreferences();
    ASSERT_NE(preferences, nullptr);
    const QDateTime checked = QDateTime::fromString("2026-12-17T09:00:00Z", Qt::ISODate);
    ASSERT_TRUE(changeSettings(FForm->paths().spath, [&](AppSettings& s) {
        s.downloaderReleaseUrl = "http://127.0.0.1:9/mirror/";
        s.lastUpdateCheck = checked;
    }));
    // One setting the dialog does show is changed as well, to prove that the accept really wrote
    // to the file.
    preferences->CheckUpdates->setChecked(false);
    preferences->Buttons->button(QDialogButtonBox::Ok)->click();
    const AppSettings kept = readSettings(FForm->paths().spath).valueOr({});
    EXPECT_FALSE(kept.checkForUpdates);
    EXPECT_EQ(kept.downloaderReleaseUrl, "http://127.0.0.1:9/mirror/");
    EXPECT_EQ(kept.lastUpdateCheck, checked);
}

// The same choices are made twice, first cancelled and then accepted, so the two outcomes can be
// compared. The file holds the output folder alone, so the ticked update check and the "None" for
// cookies are defaults.
TEST_F(ReasonsWindowTest, PreferencesReadAnEarlierFileAndKeepTheChoices)
{
    InstallStandIn();
    const QString earlier = Home() + "/Videos";
    ASSERT_TRUE(QDir().mkpath(earlier));
    ASSERT_TRUE(
        WriteFile(SettingsFile(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                  "\t<key>OutputDir</key>\n\t<string>" +
                                      earlier.toUtf8() + "</string>\n</dict>\n</plist>\n"));
    Start();
    EXPECT_EQ(FForm->Edit7->text(), earlier);
    // The role lets Qt move the entry to the application menu on macOS.
    EXPECT_EQ(FForm->MenuItemPreferences->menuRole(), QAction::PreferencesRole);
    EXPECT_FALSE(FForm->MenuItemPreferences->shortcut().isEmpty());

    const QString chosen = Home() + "/Chosen";
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Fixed answers replace the file dialogs, which would wait for a user. The function holds a
    // reference to the local variable chosen, and the form that keeps it is reset before the test
    // ends.
    FForm->setFolderChooser([&](const QString&, const QString&) { return chosen; });
    FForm->setFileChooser([&](const QString&, const QString&) { return Home() + "/cookies.txt"; });

    TfrmPreferences* preferences = OpenPreferences();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->EditOutputDir->text(), earlier);
    EXPECT_TRUE(preferences->CheckUpdates->isChecked());
    EXPECT_EQ(preferences->ComboCookies->currentText(), "None");
    preferences->CheckUpdates->setChecked(false);
    preferences->ButtonOutputDir->click();
    preferences->ButtonCookiesFile->click();
    preferences->Buttons->button(QDialogButtonBox::Cancel)->click();
    // Cancel must leave both the main window and the file alone, even though the choosers had
    // already supplied new values.
    EXPECT_EQ(FForm->Edit7->text(), earlier);
    EXPECT_TRUE(readSettings(FForm->paths().spath).valueOr({}).checkForUpdates);

    preferences = OpenPreferences();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->CheckUpdates->isChecked()) << "a cancelled change is gone";
    preferences->CheckUpdates->setChecked(false);
    preferences->ButtonOutputDir->click();
    preferences->ButtonCookiesFile->click();
    EXPECT_EQ(preferences->EditOutputDir->text(), chosen);
    preferences->Buttons->button(QDialogButtonBox::Ok)->click();

    EXPECT_EQ(FForm->Edit7->text(), chosen);
    EXPECT_EQ(FForm->paths().outputdir, chosen);
    EXPECT_EQ(FForm->queue().outputFolder(), chosen);
    EXPECT_EQ(FForm->queue().toolOptions().cookiesFile, Home() + "/cookies.txt");
    const AppSettings kept = readSettings(FForm->paths().spath).valueOr({});
    // The whole struct is compared. Members not listed here keep their defaults, so an accept that
    // changed some other setting would fail as well.
    EXPECT_EQ(kept, (AppSettings{chosen, false, "", Home() + "/cookies.txt"}));

    // The next start takes them up again.
    FForm.reset();
    Start();
    EXPECT_EQ(FForm->Edit7->text(), chosen);
    EXPECT_EQ(FForm->queue().toolOptions().cookiesFile, Home() + "/cookies.txt");
    EXPECT_FALSE(FForm->preferences().settings().checkForUpdates);
}

// What a download brings: a value the tool would not take is refused with its reason, on its tab
// and with the focus on it, and nothing is kept; good values are kept in one write and reach the
// download's command line, and only the download's.
TEST_F(ReasonsWindowTest, PreferencesRefuseABadValueAndPassGoodOnesToTheDownload)
{
    InstallStandIn();
    Start();
    FForm->show();
    // A file that cannot be opened gives an empty array, so the comparison below also works if
    // there is none.
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes(SettingsFile());
    TfrmPreferences* preferences = OpenPreferences();
    ASSERT_NE(preferences, nullptr);
    // A good value entered beside the bad one: its absence from the settings later shows that a
    // refusal keeps none of the input, not merely that it drops the bad field.
    preferences->EditSubtitleLanguages->setText("de");
    // The ".." would take the download out of the output folder, and the message must speak of the
    // folder.
    preferences->EditFileNameTemplate->setText("../%(title)s.%(ext)s");
    // Sets a known tab, so the check below does not depend on which one the dialog opened with.
    preferences->Tabs->setCurrentIndex(0);
    preferences->Buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(preferences->isVisible()) << "the dialog stays open";
    EXPECT_TRUE(preferences->LabelProblem->isVisible());
    EXPECT_TRUE(preferences->LabelProblem->text().contains("folder"))
        << preferences->LabelProblem->text().toStdString();
    // The field's direct parent must be the tab page itself; putting a group box between them
    // would break this check.
    EXPECT_EQ(preferences->Tabs->currentWidget(), preferences->EditFileNameTemplate->parentWidget());
    EXPECT_EQ(bytes(SettingsFile()), before) << "nothing is kept";
    EXPECT_TRUE(FForm->preferences().settings().subtitleLanguages.isEmpty());

    // Only the bad field is emptied. The "de" typed before the refusal is still in its field and
    // is expected in the file below.
    preferences->EditFileNameTemplate->clear();
    preferences->CheckEmbedMetadata->setChecked(true);
    preferences->EditLimitRate->setText("2M");
    preferences->Buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(FForm->preferences().dialog(), nullptr);
    const AppSettings kept = readSettings(SettingsFile()).valueOr({});
    EXPECT_EQ(kept.subtitleLanguages, "de");
    EXPECT_TRUE(kept.embedMetadata);
    EXPECT_EQ(kept.limitRate, "2M");

    Paste("stub://ok/Row");
    // The paste made one call, the lookup. After the download the counts cover both calls, so a
    // count of 1 means that the lookup went without the option and the download had it.
    ASSERT_EQ(Calls().size(), 1);
    EXPECT_EQ(CallsWith("--write-subs"), 0) << "a lookup writes no subtitles";
    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(CallsWith("--write-subs"), 1);
    EXPECT_EQ(CallsWith("--embed-metadata"), 1);
    EXPECT_EQ(CallsWith("--limit-rate"), 1);
}

// A cookies file that is no file (a device, read without end) is not given to the tool; the
// user is told why, when it is chosen and at each start.
TEST_F(ReasonsWindowTest, ACookiesFileThatIsNoFileIsLeftOutAndSaid)
{
    InstallStandIn();
    Start();
    QStringList notices;
    FForm->setNotice([&](const QString& message) { notices << message; });
    FForm->setFileChooser([&](const QString&, const QString&) { return QStringLiteral("/dev/zero"); });
    TfrmPreferences* preferences = OpenPreferences();
    ASSERT_NE(preferences, nullptr);
    preferences->ButtonCookiesFile->click();
    preferences->Buttons->button(QDialogButtonBox::Ok)->click();
    // The notice may arrive some time after OK, so events are run for up to ten seconds until it
    // does.
    ASSERT_TRUE(WaitFor([&] { return !notices.isEmpty(); }, 10000));
    EXPECT_TRUE(notices[0].contains("/dev/zero")) << notices[0].toStdString();
    EXPECT_EQ(FForm->preferences().settings().cookiesFile, "/dev/zero") << "the choice is kept, and can be mended";

    Paste("stub://x");
    EXPECT_EQ(Calls().size(), 1);
    // Both the option and the path are looked for, so the path cannot reach the tool in some other
    // form either.
    EXPECT_EQ(CallsWith("--cookies"), 0);
    EXPECT_EQ(CallsWith("/dev/zero"), 0);

    FForm.reset();
    Start();
    // Without this the first form's notice would still be in the list and the wait below would end
    // at once.
    notices.clear();
    // The callback can only be set once Start() has returned, so the notice of a start has to come
    // later, while events run.
    FForm->setNotice([&](const QString& message) { notices << message; });
    ASSERT_TRUE(WaitFor([&] { return !notices.isEmpty(); }, 10000));
    EXPECT_TRUE(notices[0].contains("/dev/zero")) << notices[0].toStdString();
}

// Accepting Preferences with other download settings starts nothing: only "Download" (or Resume
// of chosen rows) does. A running queue takes up a larger number at once.
struct DownloadChange
{
    // Used as the last part of the test's name, as in "StartNoDownload/Quality", so it must be
    // unique and made of letters, digits or underscores.
    const char* what;
    int simultaneous;
    Quality quality;
};

class PreferencesOnAnIdleQueueTest : public ReasonsWindowTest, public ::testing::WithParamInterface<DownloadChange>
{};

TEST_P(PreferencesOnAnIdleQueueTest, StartNoDownload)
{
    const DownloadChange& c = GetParam();
    InstallStandIn();
    Start();
    FForm->show();
    // The rows go straight into the queue without a paste, so any later call for Row0 would be a
    // download and not a lookup.
    for (int i = 0; i < 3; ++i)
        FForm->queue().add({QStringLiteral("stub://ok/Row%1").arg(i), QStringLiteral("Row%1-id1.mp4").arg(i), "Row"});
    TfrmPreferences* preferences = OpenPreferences();
    ASSERT_NE(preferences, nullptr);
    preferences->SpinSimultaneous->setValue(c.simultaneous);
    // Looks the entry up by its stored number, so the test does not depend on the wording in the
    // list.
    preferences->ComboQuality->setCurrentIndex(preferences->ComboQuality->findData(static_cast<int>(c.quality)));
    preferences->Buttons->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(FForm->preferences().downloadPreferences(), (DownloadSettings{c.simultaneous, c.quality}))
        << "the change is kept";
    EXPECT_EQ(FForm->queue().simultaneousDownloads(), c.simultaneous);
    // Runs the event loop for a while, so that a download started late has time to show; checking
    // right after OK could pass too early.
    QTest::qWait(300);
    EXPECT_FALSE(FForm->queue().isDownloading());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Status(i), "Waiting") << i;
    EXPECT_EQ(CallsWith("stub://ok/Row0"), 0);

    // The same rows then finish, which shows that they waited for the button and were not stuck.
    FForm->CornerButton2->click();
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Status(i), "Done") << i;
}

// One case leans on the quality, one on the number and one changes both, so an accept that starts
// the queue for either setting is caught.
INSTANTIATE_TEST_SUITE_P(Changes, PreferencesOnAnIdleQueueTest,
                         ::testing::Values(DownloadChange{"Quality", 1, Quality::UpTo720},
                                           DownloadChange{"Number", 3, Quality::Best},
                                           DownloadChange{"Both", 2, Quality::AudioOnly}),
                         [](const auto& info) { return std::string(info.param.what); });
