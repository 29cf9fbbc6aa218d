// The main window's layout, commands, About box and format menu.
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include "app/frmabout.h"
#include "app/geometry.h"
#include "app/looks.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "downloads/ui/linklistview.h"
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
    auto downloads = [this] { return CallsWith("--no-playlist") - CallsWith("--write-thumbnail"); };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pasteClicks[i].widget->objectName().toStdString() + " then " +
                     downloadClicks[i].widget->objectName().toStdString());
        QGuiApplication::clipboard()->setText("stub://ok/Row" + QString::number(i));
        QTest::mouseClick(pasteClicks[i].widget, Qt::LeftButton, {}, pasteClicks[i].at);
        // The row joins once the tool has answered.
        ASSERT_TRUE(WaitFor([&] { return !form.intake().isBusy(); }));
        EXPECT_EQ(form.ListModel->Count(), i + 1);
        EXPECT_EQ(form.queue().intItems(), i + 1);
        EXPECT_EQ(CallsWith("--write-thumbnail"), i + 1);
        // Download: one click fetches the one waiting row once.
        QTest::mouseClick(downloadClicks[i].widget, Qt::LeftButton, {}, downloadClicks[i].at);
        ASSERT_TRUE(WaitFor([&] { return !form.queue().isWorking(); }));
        EXPECT_EQ(downloads(), i + 1);
        EXPECT_EQ(Status(i), "Done");
    }
    EXPECT_EQ(form.queue().dones(), 3);
}

// One click on a row's "X" is handled once by the window: the row goes and the other stays.
TEST_F(AppTest, OneClickOnARowsXIsHandledOnce)
{
    TFrmMain& form = Start();
    for (const char* title : {"First", "Second"})
        form.queue().add({QStringLiteral("https://example.test/") + title, QString(), title});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The window hears of the click through a queued call, one per connection that reaches it.
    struct CallCounter : QObject
    {
        int calls = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MetaCall)
                ++calls;
            return false;
        }
    } counter;
    form.installEventFilter(&counter);
    const QRect row = form.ListBox1->visualRect(Model().index(0));
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(849 + 9 - 2, 5 + 8));
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 1; }, 5000));
    QCoreApplication::processEvents();
    form.removeEventFilter(&counter);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(Model().Value(0, "depth").toString(), "Second");
    EXPECT_EQ(form.queue().intItems(), 1);
}

TEST_F(AppTest, AboutBoxShowsVersionAtItsPlace)
{
    TFrmMain& form = Start();
    TfrmAbout about(&form, form.paths().vs);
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

// The window's smaller behaviours, in each of its languages.
class WindowLanguageTest : public InLanguages<AppTest>
{};

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguageTest, ::testing::ValuesIn(kWindowLanguages));

// Escape closes the About box, as it closes any dialog.
TEST_P(WindowLanguageTest, EscapeClosesTheAboutBox)
{
    TFrmMain& form = Start();
    TfrmAbout about(&form, form.paths().vs);
    form.frmAbout = &about;
    form.show();
    form.MenuItem15Click(form.MenuItem15);
    ASSERT_TRUE(about.isVisible());
    EXPECT_EQ(about.windowTitle(), Text("About", "Über"));
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
    form.frmAbout = nullptr;
}

// Text typed into "Save to:" changes nothing; leaving the box shows the folder in use again.
TEST_P(WindowLanguageTest, SaveToShowsTheFolderInUseOnceTheUserLeavesIt)
{
    TFrmMain& form = Start();
    form.show();
    QApplication::setActiveWindow(&form);
    form.Edit7->setFocus();
    form.Edit7->selectAll();
    QTest::keyClicks(form.Edit7, "/somewhere/else");
    EXPECT_EQ(form.Edit7->text(), "/somewhere/else");
    form.Button10->setFocus();
    EXPECT_EQ(form.Edit7->text(), OutputDir());
    EXPECT_EQ(form.paths().outputdir, OutputDir());
    // Return leaves it too.
    form.Edit7->setFocus();
    QTest::keyClicks(form.Edit7, "x");
    QTest::keyClick(form.Edit7, Qt::Key_Return);
    EXPECT_EQ(form.Edit7->text(), OutputDir());
}

// A pasted row is scrolled into view when the list is longer than the window.
TEST_P(WindowLanguageTest, PasteShowsTheNewRowInALongList)
{
    InstallStandIn();
    TFrmMain& form = Start();
    form.show();
    for (int i = 0; i < 30; ++i)
        form.queue().add({QStringLiteral("stub://ok/R%1").arg(i), QStringLiteral("R%1-id1.mp4").arg(i), "R"});
    form.ListBox1->scrollToTop();
    Paste("stub://ok/Pasted");
    ASSERT_EQ(Model().Count(), 31);
    const QRect shown = form.ListBox1->visualRect(Model().index(30));
    EXPECT_TRUE(form.ListBox1->viewport()->rect().contains(shown));
}

TEST_F(AppTest, WindowAndAboutBoxShowTheSameIcon)
{
    TFrmMain& form = Start();
    TfrmAbout about(&form, form.paths().vs);
    const QImage shown = about.Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), QSize(64, 64));
    EXPECT_EQ(form.windowIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), shown);
    EXPECT_EQ(vantelo::appIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), shown);
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour)
{
    const std::pair<double, int> cases[] = {{0.5, 0},     {1.5, 2},     {2.5, 2},    {-0.5, 0},
                                            {291.0, 291}, {137.4, 137}, {137.6, 138}};
    for (auto [in, out] : cases)
        EXPECT_EQ(roundHalfEven(in), out) << in;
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
        form.setFolderChooser([&](const QString& title, const QString& folder) {
            askedTitle = title;
            askedFolder = folder;
            return c.answer;
        });
        if (c.deleteSettings)
            ASSERT_TRUE(QFile::remove(form.paths().spath));
        const QString before = form.paths().outputdir;
        form.Button8->click();
        EXPECT_EQ(askedTitle, "Open");
        EXPECT_EQ(askedFolder, Home() + "/Documents");
        const QString expected = c.answer.isEmpty() ? before : c.answer;
        EXPECT_EQ(form.paths().outputdir, expected);
        EXPECT_EQ(form.Edit7->text(), expected);
        QString stored;
        ReadPlist(form.paths().spath, "OutputDir", stored);
        EXPECT_EQ(stored, expected);
        FForm.reset();
        WritePlist(SettingsFile(), "OutputDir", OutputDir());
    }
    // Typing into the box changes nothing.
    TFrmMain& form = Start();
    form.Edit7->setText("/somewhere/else");
    EXPECT_EQ(form.paths().outputdir, OutputDir());
}

TEST_F(AppTest, OpenAndHelpPassOneArgumentToTheOpener)
{
    TFrmMain& form = Start();
    form.setOpener(InstallOpener(Home()));
    const QString log = Home() + "/opener.log";
    const QString cwd = QDir::currentPath();
    form.setFolderChooser([&](const QString&, const QString&) { return Home() + "/a b;c/"; });
    form.Button8->click();
    // The opener runs on its own: its line is awaited before the next command.
    form.Button10->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadLines(log).size() == 1; }, 30000));
    form.MenuItem13Click(form.MenuItem13);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadLines(log).size() == 2; }, 30000));
    const QStringList calls = ReadLines(log);
    EXPECT_EQ(calls[0], Home() + "/a b;c|1"); // trailing "/" dropped, one argument
    EXPECT_EQ(calls[1], form.paths().myURL + "|1");
    EXPECT_EQ(QDir::currentPath(), cwd) << "the program's own folder never moves";
}

TEST_F(AppTest, OpenAndHelpDoNotWaitForTheOpener)
{
    // An opener that stays in the foreground, as a file manager started by xdg-open does on a
    // system without a recognised desktop: it notes its pid and waits until "go" appears (at
    // most 20 s). A window that waited for it would find it gone when the click returns.
    TFrmMain& form = Start();
    const QString opener = Home() + "/foreground-open";
    WriteFile(opener, "#!/bin/sh\necho $$ >> \"" + Home().toUtf8() +
                          "/opener.pids\"\n"
                          "i=0\nwhile [ ! -e \"" +
                          Home().toUtf8() + "/go\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
    QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
    form.setOpener(opener);
    const QString pids = Home() + "/opener.pids";
    form.Button10->click();
    form.MenuItem13Click(form.MenuItem13);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadLines(pids).size() == 2; }, 30000));
    for (const QString& pid : ReadLines(pids)) {
        QFile stat("/proc/" + pid + "/stat");
        ASSERT_TRUE(stat.open(QIODevice::ReadOnly)) << "opener " << pid.toStdString() << " already gone";
        const QByteArray fields = stat.readAll();
        EXPECT_FALSE(fields.mid(fields.lastIndexOf(')') + 2).startsWith('Z'))
            << "opener ended before the click returned";
    }
    WriteFile(Home() + "/go", "");
}

// A preset's name too long for the format button is shown cut after a whole word, with the whole
// name in the button's tooltip; a name that fits is shown whole, without a tooltip.
TEST_P(WindowLanguageTest, ALongPresetNameIsCutOnTheFormatButtonAndWholeInItsTooltip)
{
    TFrmMain& form = Start();
    form.show();
    QAction* preset = form.MenuVideo->actions().first()->menu()->actions().first();
    QAction longer("MP4 720p H.264/AAC widescreen high quality (*.mp4)");
    longer.setObjectName(preset->objectName());
    form.MyMenuClick(&longer);
    EXPECT_EQ(form.formatbutton->text(), longer.text());
    EXPECT_EQ(form.formatbutton->toolTip(), longer.text());
    const QString shown = form.formatbutton->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(longer.text().startsWith(shown.chopped(1) + " ")) << shown.toStdString();

    QAction shortName("MP3 (*.mp3)");
    shortName.setObjectName(preset->objectName());
    form.MyMenuClick(&shortName);
    EXPECT_EQ(form.formatbutton->shownText(), "MP3 (*.mp3)");
    EXPECT_TRUE(form.formatbutton->toolTip().isEmpty());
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
    EXPECT_EQ(form.conversion().preset().Profilename, preset->objectName());
    EXPECT_EQ(form.conversion().preset().sOutputType, "Video");
    EXPECT_FALSE(form.conversion().preset().LVideoCodec.isEmpty());
    EXPECT_FALSE(form.conversion().preset().LAudioCodec.isEmpty());
}

namespace {

// How the settings file is spoilt before "..." is pressed again.
enum class SettingsFault {
    SupportIsAFile,    // the settings file cannot be created
    SettingsIsAFolder, // the settings file cannot be read or replaced
    SettingsReadOnly,  // the settings file cannot be written
};

// Makes a file read-only for this process: by its mode, and for root (whom modes do not stop)
// by the file system's immutable flag. Undone when it goes.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString& path) : m_path(path)
    {
        m_ok = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (m_ok && ::geteuid() == 0)
            m_ok = m_immutable = SetImmutable(true);
    }
    ~ReadOnlyFile()
    {
        if (m_immutable)
            SetImmutable(false);
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool ok() const { return m_ok; }

private:
    bool SetImmutable(bool on) const
    {
#ifdef __linux__
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
#else
        Q_UNUSED(on);
        return false;
#endif
    }

    QString m_path;
    bool m_ok = false;
    bool m_immutable = false;
};

// The system's words for why `path` cannot be opened for writing.
QString WhyNotWritable(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::string SettingsFaultName(const ::testing::TestParamInfo<SettingsFault>& info)
{
    static const char* const names[] = {"SupportIsAFile", "SettingsIsAFolder", "SettingsReadOnly"};
    return names[static_cast<int>(info.param)];
}

} // namespace

class SettingsErrorTest : public AppTest, public ::testing::WithParamInterface<SettingsFault>
{};

// "..." says why the choice could not be remembered: a message box naming the settings file and
// the reason; the chosen folder is in use for this run all the same.
TEST_P(SettingsErrorTest, ChoosingAFolderShowsWhyTheSettingsFileFailed)
{
    TFrmMain& form = Start();
    QStringList shown;
    form.setErrorBox([&](const QString& message) { shown << message; });
    QString chosen = Home() + "/First";
    form.setFolderChooser([&](const QString&, const QString&) { return chosen; });
    form.Button8->click(); // works: nothing is shown
    EXPECT_TRUE(shown.isEmpty());
    chosen = Home() + "/Chosen";
    const QString support = QFileInfo(form.paths().spath).path(); // the folder of the settings file
    const QString spath = form.paths().spath;
    std::unique_ptr<ReadOnlyFile> readOnly;
    switch (GetParam()) {
    case SettingsFault::SupportIsAFile:
        ASSERT_TRUE(QDir(support).removeRecursively());
        ASSERT_TRUE(WriteFile(support, "not a folder"));
        break;
    case SettingsFault::SettingsIsAFolder:
        ASSERT_TRUE(QFile::remove(spath));
        ASSERT_TRUE(QDir().mkdir(spath));
        break;
    case SettingsFault::SettingsReadOnly:
        readOnly = std::make_unique<ReadOnlyFile>(spath);
        if (!readOnly->ok())
            GTEST_SKIP() << "this file system cannot make a file read-only for root";
        break;
    }
    const QString reason = WhyNotWritable(spath);
    ASSERT_FALSE(reason.isEmpty());
    form.Button8->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(spath)) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(reason, Qt::CaseInsensitive))
        << shown.first().toStdString() << " does not say " << reason.toStdString();
    EXPECT_EQ(form.paths().outputdir, chosen);
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsErrorTest,
                         ::testing::Values(SettingsFault::SupportIsAFile, SettingsFault::SettingsIsAFolder,
                                           SettingsFault::SettingsReadOnly),
                         SettingsFaultName);

// A preset description with "&" is shown as written in the menu and on the format button.
TEST_F(AppTest, AmpersandInAPresetDescriptionIsShownAsWritten)
{
    TFrmMain& form = Start();
    const QString xml = Home() + "/profile.xml";
    ASSERT_TRUE(WriteFile(xml, R"xml(<?xml version="1.0"?>
<root>
  <video_groups><group name="g" desc="Phones &amp; Tablets"/></video_groups>
  <presets>
    <preset name="rock" desc="Rock &amp; Roll (*.mp3)" groups="audio" file_ext="mp3">
      <params><audio><codec><value>mp3</value></codec><bitrate><value>128</value></bitrate>
        <samplerate><value>44100</value></samplerate><channel><value>2</value></channel></audio></params>
    </preset>
    <preset name="tab" desc="Tab &amp; Co" groups="video" video_groups="g" file_ext="mp4">
      <params><video><codec><value>mpeg4</value></codec><size><value>640x480</value></size>
        <bitrate><value>800</value></bitrate><framerate><value>25</value></framerate></video>
        <audio><codec><value>aac</value></codec><bitrate><value>128</value></bitrate>
        <samplerate><value>44100</value></samplerate><channel><value>2</value></channel></audio></params>
    </preset>
  </presets>
</root>
)xml"));
    form.MenuVideo->clear();
    form.MenuAudio->clear();
    ASSERT_TRUE(form.conversion().loadCatalogue(xml).ok());
    form.GetFormatMenu();
    // What a menu entry or button shows: its text with "&&" read as "&" and any lone "&" as a mnemonic.
    auto shownAs = [](const QString& text) {
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
        QString shown = text;
        return shown.replace("&&", "&");
    };
    ASSERT_EQ(form.MenuAudio->actions().size(), 1);
    QAction* rock = form.MenuAudio->actions().first();
    EXPECT_EQ(shownAs(rock->text()), "Rock & Roll (*.mp3)");
    ASSERT_EQ(form.MenuVideo->actions().size(), 1);
    QMenu* group = form.MenuVideo->actions().first()->menu();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(shownAs(group->title()), "Phones & Tablets");
    EXPECT_EQ(shownAs(group->actions().first()->text()), "Tab & Co");
    rock->trigger();
    EXPECT_EQ(shownAs(form.formatbutton->text()), "Rock & Roll (*.mp3)");
    EXPECT_EQ(form.conversion().preset().Profilename, "rock");
}
