// The tray icon: off by default; shown from Preferences with its menu; with "close to tray" the
// desktop's close hides the window and the program goes on, while Quit ends it. The offscreen
// platform has no tray, so the test says there is one.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QWindow>

#include "app/frmpreferences.h"
#include "app/preferencescontroller.h"
#include "app/trayicon.h"
#include "app_fixture.h"

namespace {

// Counts the close events that reach the window itself, past the tray icon's filter.
class ClosesThrough : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++count;
        return false;
    }
};

class TrayTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        InstallStandIn();
        Start();
        FForm->tray().setTrayAvailable([] { return true; });
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        // The tray icon's filter first, then the counter.
        FForm->removeEventFilter(&FForm->tray());
        FForm->installEventFilter(&FClosesThrough);
        FForm->installEventFilter(&FForm->tray());
    }
    void TearDown() override
    {
        if (FForm)
            FForm->removeEventFilter(&FClosesThrough);
        AppTest::TearDown();
    }
    ClosesThrough FClosesThrough;
    // The tray icon's preferences, as the dialog takes them.
    void Choose(bool show, bool closeToTray)
    {
        FForm->preferences().open();
        TfrmPreferences* dialog = FForm->preferences().dialog();
        ASSERT_NE(dialog, nullptr);
        dialog->CheckShowTrayIcon->setChecked(show);
        EXPECT_EQ(dialog->CheckCloseToTray->isEnabled(), show);
        dialog->CheckCloseToTray->setChecked(closeToTray);
        dialog->accept();
    }
    // The desktop closes the window (its title bar's button); false when the window stays.
    bool CloseFromTheDesktop()
    {
        FForm->windowHandle()->close();
        return !FForm->isVisible();
    }
    // Whether closing the window was taken (the window's close(), as a close request from the
    // desktop reaches it): false when it went to the tray.
    bool CloseTaken() { return FForm->close(); }
};

TEST_F(TrayTest, OffByDefaultAClosedWindowEndsTheProgram)
{
    EXPECT_FALSE(FForm->tray().isShown());
    EXPECT_TRUE(CloseFromTheDesktop());
    EXPECT_FALSE(FForm->isVisible());
}

TEST_F(TrayTest, ShownItsMenuWorksAndWithoutCloseToTrayTheWindowCloses)
{
    Choose(true, false);
    EXPECT_TRUE(FForm->tray().isShown());
    QStringList texts;
    for (QAction* action : FForm->tray().Menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, QStringList({"Show", "Paste URL", "Pause All", "Resume All", "Quit"}));
    EXPECT_EQ(FForm->tray().toolTip(), "Vantelo");

    // Rows waiting: the tooltip says how many and their progress together.
    FForm->queue().add({"https://example.org/a", {}, "A", {}, {}, true});
    FForm->queue().add({"https://example.org/b", {}, "B", {}, {}, true});
    EXPECT_TRUE(WaitFor([&] { return FForm->tray().toolTip() == "Vantelo: 2 download(s), 0 % done"; }, 5000))
        << FForm->tray().toolTip().toStdString();

    // Paste URL takes the clipboard's address as the window's button does.
    QGuiApplication::clipboard()->setText("https://example.org/pasted");
    FForm->tray().MenuPasteUrl->trigger();
    EXPECT_TRUE(WaitFor([&] { return Model().Count() == 3; }));

    EXPECT_TRUE(CloseFromTheDesktop()) << "without close to tray the window closes";
    EXPECT_EQ(FClosesThrough.count, 1);
    EXPECT_FALSE(FForm->isVisible());
}

TEST_F(TrayTest, CloseToTrayHidesTheWindowShowBringsItBackAndQuitEnds)
{
    Choose(true, true);
    QFile settings(SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray kept = settings.readAll();
    EXPECT_TRUE(kept.contains("<key>ShowTrayIcon</key>\n\t<true/>")) << kept.toStdString();
    EXPECT_TRUE(kept.contains("<key>CloseToTray</key>\n\t<true/>"));

    EXPECT_TRUE(CloseFromTheDesktop());
    FForm->show();
    EXPECT_FALSE(CloseTaken()) << "the window hides instead";
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FClosesThrough.count, 0) << "the window never closed: its work was not stopped";
    // The program goes on: a paste from the tray still becomes a row.
    QGuiApplication::clipboard()->setText("https://example.org/later");
    FForm->tray().MenuPasteUrl->trigger();
    EXPECT_TRUE(WaitFor([&] { return Model().Count() == 1; }));

    FForm->tray().MenuShow->trigger();
    EXPECT_TRUE(FForm->isVisible());

    // Quit ends the program: the window closes for good, not hidden.
    const int through = FClosesThrough.count;
    FForm->tray().MenuQuit->trigger();
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FClosesThrough.count, through + 1);
}

TEST_F(TrayTest, WithCloseToTrayTheWindowsOwnCloseCommandStillEndsTheProgram)
{
    Choose(true, true);
    // The Close command (Ctrl+Q) ends the program; closing the window otherwise hides it.
    EXPECT_FALSE(CloseTaken());
    EXPECT_EQ(FClosesThrough.count, 0);
    FForm->show();
    FForm->MenuItem11->trigger();
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FClosesThrough.count, 1);
}

TEST_F(TrayTest, WithoutATrayCloseToTrayClosesTheWindow)
{
    FForm->tray().setTrayAvailable([] { return false; });
    Choose(true, true);
    EXPECT_FALSE(FForm->tray().isShown());
    EXPECT_TRUE(CloseFromTheDesktop()) << "no tray to come back from";
    EXPECT_EQ(FClosesThrough.count, 1);
    EXPECT_FALSE(FForm->isVisible());
}

} // namespace
