// The main window's layout, commands, About box and format menu.
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

#include "app/frmabout.h"
#include "app/looks.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "platform/plist.h"

namespace {

// A stand-in opener that logs its arguments, one call per line, arguments separated by "|".
QString InstallOpener(const QString& folder)
{
    const QString path = folder + "/fake-open";
    WriteFile(path, "#!/bin/sh\nIFS='|'; echo \"$*|$#\" >> \"" + folder.toUtf8() + "/opener.log\"\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(AppTest, LayoutFollowsTheDesign)
{
    TFrmMain& form = Start();
    EXPECT_EQ(form.windowTitle(), "Vantelo");
    EXPECT_EQ(form.centralWidget()->size(), QSize(880, 500));
    struct Place
    {
        const char* name;
        QRect geometry;
    };
    const Place places[] = {
        {"ToolBar1", {0, 0, 880, 57}},   {"CornerButton1", {14, 0, 64, 57}},    {"Image7", {16, 4, 32, 32}},
        {"Label13", {0, 36, 64, 17}},    {"CornerButton2", {94, 0, 64, 57}},    {"ListBox1", {0, 57, 880, 384}},
        {"Panel1", {256, 194, 369, 81}}, {"formatbutton", {122, 460, 199, 22}}, {"Label9", {338, 463, 57, 17}},
        {"Edit7", {392, 460, 345, 22}},  {"Button8", {744, 460, 33, 22}},       {"Button10", {784, 460, 65, 22}},
    };
    for (const Place& p : places) {
        auto* w = form.findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.geometry) << p.name;
    }
    EXPECT_EQ(form.CheckBox1->pos(), QPoint(29, 463));
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_FALSE(form.Panel1->isVisibleTo(&form));
    EXPECT_EQ(form.Label4->text(), "Adding files, this may take some time, please wait...");
    EXPECT_EQ(form.Label13->text(), "Paste URL");
    EXPECT_EQ(form.Label14->text(), "Download");
    EXPECT_EQ(form.MenuVideo->title(), "Video" + QString(22, ' '));
    EXPECT_EQ(form.MenuAudio->title(), "Audio" + QString(22, ' '));
    EXPECT_EQ(form.MenuItem11->text(), "Close");
    EXPECT_TRUE(form.MenuItem10->isSeparator());
    EXPECT_EQ(form.MenuItem13->text(), "Help");
}

// One click on a tool-bar button, on its picture or on its caption runs the button's command once.
TEST_F(AppTest, ToolBarClicksRunTheirCommandOnce)
{
    InstallStandIn();
    TFrmMain& form = Start();
    form.show();
    QGuiApplication::clipboard();
    struct Click
    {
        QWidget* widget;
        QPoint at;
    };
    const Click pasteClicks[] = {{form.CornerButton1, {4, 10}}, {form.Image7, {16, 16}}, {form.Label13, {32, 8}}};
    const Click downloadClicks[] = {{form.CornerButton2, {4, 10}}, {form.Image8, {16, 16}}, {form.Label14, {32, 8}}};
    auto downloads = [this] {
        return CallsWith("--no-playlist") - CallsWith("--write-thumbnail") - CallsWith("--get-filename");
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pasteClicks[i].widget->objectName().toStdString() + " then " +
                     downloadClicks[i].widget->objectName().toStdString());
        QGuiApplication::clipboard()->setText("stub://ok/Row" + QString::number(i));
        QTest::mouseClick(pasteClicks[i].widget, Qt::LeftButton, {}, pasteClicks[i].at);
        EXPECT_EQ(form.ListModel->Count(), i + 1);
        EXPECT_EQ(form.intItems, i + 1);
        EXPECT_EQ(CallsWith("--write-thumbnail"), i + 1);
        // Download: one click fetches the one waiting row once.
        QTest::mouseClick(downloadClicks[i].widget, Qt::LeftButton, {}, downloadClicks[i].at);
        ASSERT_TRUE(WaitFor([&] { return !form.IsWorking(); }));
        EXPECT_EQ(downloads(), i + 1);
        EXPECT_EQ(Status(i), "Done");
    }
    EXPECT_EQ(form.dones, 3);
}

TEST_F(AppTest, AboutBoxShowsVersionAtItsPlace)
{
    TFrmMain& form = Start();
    TfrmAbout about(&form);
    form.frmAbout = &about;
    form.show();
    form.move(100, 80);
    EXPECT_EQ(about.Label2->text(), "Version 1.0.0");
    EXPECT_EQ(about.size(), QSize(298, 226));
    EXPECT_EQ(about.windowTitle(), "About");
    form.MenuItem15Click(form.MenuItem15);
    EXPECT_TRUE(about.isVisible());
    // Offsets round((880 - 298) / 2) and round((500 - 226) / 2) from the main window's corner.
    EXPECT_EQ(about.pos(), QPoint(100 + 291, 80 + 137));
    about.FormDeactivate();
    EXPECT_FALSE(about.isVisible());
    form.frmAbout = nullptr;
}

TEST_F(AppTest, WindowAndAboutBoxShowTheSameIcon)
{
    TFrmMain& form = Start();
    TfrmAbout about(&form);
    const QImage shown = about.Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), QSize(64, 64));
    EXPECT_EQ(form.windowIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), shown);
    EXPECT_EQ(vantelo::AppIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), shown);
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour)
{
    const std::pair<double, int> cases[] = {{0.5, 0},     {1.5, 2},     {2.5, 2},    {-0.5, 0},
                                            {291.0, 291}, {137.4, 137}, {137.6, 138}};
    for (auto [in, out] : cases)
        EXPECT_EQ(RoundHalfEven(in), out) << in;
}

TEST_F(AppTest, ChoosingTheOutputFolderAlwaysWritesTheSettings)
{
    struct Case
    {
        const char* what;
        QString answer;      // what the chooser gives back
        bool deleteSettings; // the settings file is gone before the command
    };
    const QString chosen = Home() + "/Vidéos";
    QDir().mkpath(chosen);
    const Case cases[] = {
        {"chosen", chosen, false},
        {"cancelled", QString(), false},
        {"cancelled without settings file", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFrmMain& form = Start();
        QString askedTitle, askedFolder;
        form.ChooseFolder = [&](const QString& title, const QString& folder) {
            askedTitle = title;
            askedFolder = folder;
            return c.answer;
        };
        if (c.deleteSettings)
            ASSERT_TRUE(QFile::remove(form.spath));
        const QString before = form.outputdir;
        form.Button8->click();
        EXPECT_EQ(askedTitle, "Open");
        EXPECT_EQ(askedFolder, Home() + "/Documents");
        const QString expected = c.answer.isEmpty() ? before : c.answer;
        EXPECT_EQ(form.outputdir, expected);
        EXPECT_EQ(form.Edit7->text(), expected);
        QString stored;
        ReadPlist(form.spath, "OutputDir", stored);
        EXPECT_EQ(stored, expected);
        FForm.reset();
        WritePlist(SupportDir() + "/Settings.plist", "OutputDir", OutputDir());
    }
    // Typing into the box changes nothing.
    TFrmMain& form = Start();
    form.Edit7->setText("/somewhere/else");
    EXPECT_EQ(form.outputdir, OutputDir());
}

TEST_F(AppTest, OpenAndHelpPassOneArgumentToTheOpener)
{
    TFrmMain& form = Start();
    form.OpenerTool = InstallOpener(Home());
    const QString log = Home() + "/opener.log";
    form.outputdir = Home() + "/a b;c/";
    form.Button10->click();
    form.MenuItem13Click(form.MenuItem13);
    const QStringList calls = ReadLines(log);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], Home() + "/a b;c|1"); // trailing "/" dropped, one argument
    EXPECT_EQ(calls[1], form.myURL + "|1");
    EXPECT_EQ(QDir::currentPath(), "/usr/bin");
}

TEST_F(AppTest, FormatMenuOpensAtItsPlaceAndChoosingAPresetLoadsIt)
{
    TFrmMain& form = Start();
    form.show();
    form.move(40, 30);
    EXPECT_EQ(form.FormatMenuPoint(), QPoint(40 + 120, 30 + 440));
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(form.formatbutton, b, {}, QPoint(150, 3));
        EXPECT_TRUE(form.PopupMenu1->isVisible());
        form.PopupMenu1->hide();
        QTest::mouseRelease(form.formatbutton, b, {}, QPoint(150, 3));
    }
    // Pick a video preset from the first group.
    ASSERT_FALSE(form.MenuVideo->actions().isEmpty());
    QMenu* group = form.MenuVideo->actions().first()->menu();
    ASSERT_NE(group, nullptr);
    QAction* preset = group->actions().first();
    preset->trigger();
    EXPECT_EQ(form.formatbutton->text(), preset->text());
    EXPECT_EQ(form.Profilename, preset->objectName());
    EXPECT_EQ(form.sOutputType, "Video");
    EXPECT_FALSE(form.LVideoCodec.isEmpty());
    EXPECT_FALSE(form.LAudioCodec.isEmpty());
}
