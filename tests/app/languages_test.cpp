// The program's languages: every source text translated in each shipped language, and the
// window's texts whole in each of them.
#include <QAbstractButton>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QXmlStreamReader>

#include "app/frmpreferences.h"
#include "app/historycontroller.h"
#include "app/languages.h"
#include "app/linkscontroller.h"
#include "app/listcommands.h"
#include "app/preferencescontroller.h"
#include "app/updatescontroller.h"
#include "app_fixture.h"
#include "downloads/failurereason.h"
#include "downloads/progress.h"
#include "downloads/ui/linklistview.h"
#include "tool/tooloptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Folders, and single files of the window-free layers whose messages reach the user.
const char* const kTranslatedFolders[] = {
    "app", "downloads", "links", "tool", "platform/settings.cpp", "platform/regularfile.cpp"};
// The text ends in "in " because the failing test puts the path of the .ts file straight after it.
const char* const kUpdateHint =
    "bring the .ts files up to date with `cmake --build build --target update_translations` "
    "(or scripts/update-translations.sh) and translate these texts in ";

// The source texts of a .ts file that have no finished translation.
QStringList Untranslated(const QString& tsPath)
{
    // Walks the file once as a stream of tokens, remembering the latest context name and source
    // text, so that a translation found wanting can be reported as context: "source". An empty
    // result means that nothing is missing.
    QFile file(tsPath);
    // An unreadable file comes back as an entry of its own. An empty list here would read as a
    // complete translation.
    if (!file.open(QIODevice::ReadOnly))
        return {"(cannot read " + tsPath + ")"};
    QXmlStreamReader xml(&file);
    QStringList missing;
    QString context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"source")
            source = xml.readElementText();
        else if (xml.name() == u"translation") {
            // A text with a count has one form per plural: every form must be there.
            const QString type = xml.attributes().value("type").toString();
            // Set as soon as one plural form is blank. It is needed beside the joined text, which
            // hides a gap: the forms "%n Datei" and "" join to a text that is not empty, yet one
            // plural has no translation.
            bool empty = false;
            QString text;
            // Reads on to the closing translation tag instead of calling readElementText, which by
            // default treats child elements such as numerusform as an error.
            while (xml.readNext() != QXmlStreamReader::EndElement || xml.name() != u"translation") {
                // In a cut-off or malformed file the closing tag never comes, so without this
                // check the loop would not end.
                if (xml.atEnd())
                    break;
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == u"numerusform") {
                    // This consumes the form's own end tag too, so the loop goes on with whatever
                    // follows the form.
                    const QString form = xml.readElementText();
                    empty = empty || form.isEmpty();
                    text += form;
                }
            }
            // Text marked unfinished counts as missing even when it has words in it, since a
            // translator has not confirmed it. Text of nothing but spaces counts as missing as
            // well.
            if (type == "unfinished" || empty || text.trimmed().isEmpty())
                missing << context + ": \"" + source + "\"";
        }
    }
    // A parse error ends the walk early, and the messages after it were not looked at. The extra
    // entry keeps such a file from passing on the strength of its first part.
    if (xml.hasError())
        missing << "(" + tsPath + ": " + xml.errorString() + ")";
    return missing;
}

} // namespace

// The parameter is a language code such as "de". The aliases of this class give each test a suite
// name of its own, so each can be run with its own list of languages.
class LanguageTest : public AppTest, public ::testing::WithParamInterface<const char*>
{};

using TranslationTest = LanguageTest;

// New texts in the sources show up here, by name, until they are translated.
TEST_P(TranslationTest, EverySourceTextHasATranslation)
{
    const QString language = GetParam();
    const QString shipped = QStringLiteral(VANTELO_SOURCE_DIR "/resources/translations/vantelo_%1.ts").arg(language);
    ASSERT_TRUE(QFileInfo::exists(shipped)) << shipped.toStdString();
    // The .ts file lying in the source tree is not enough: the program must also list the language
    // among those it ships.
    EXPECT_TRUE(shippedLanguages().contains(language)) << "the build did not compile " << shipped.toStdString();
    // The shipped file brought up to date with today's sources, as the update would.
    const QString checked = Home() + "/vantelo_" + language + ".ts";
    // lupdate rewrites the file it is given, so it works on a copy in the test's home and the
    // source tree stays as it was.
    ASSERT_TRUE(QFile::copy(shipped, checked));
    // QFile::copy carries the permissions over, so a read-only source tree would give a copy that
    // lupdate could not write to.
    QFile::setPermissions(checked, QFile::ReadOwner | QFile::WriteOwner);
    // Without -no-obsolete, texts that have left the sources would stay in the copy. Leaving out
    // the locations keeps line numbers from the file, as the check has no use for them.
    QStringList args{"-no-obsolete", "-locations", "none", "-I", VANTELO_SOURCE_DIR};
    for (const char* folder : kTranslatedFolders)
        args << QStringLiteral(VANTELO_SOURCE_DIR "/%1").arg(folder);
    args << "-ts" << checked;
    QProcess lupdate;
    lupdate.start(QStringLiteral(VANTELO_LUPDATE), args);
    // False if lupdate could not start or is still running after two minutes. Stopping here
    // matters, because the exit code below means something only for a finished process.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    // lupdate enters a text it meets for the first time as unfinished, which is how a new text in
    // the sources ends up in this list.
    const QStringList missing = Untranslated(checked);
    EXPECT_TRUE(missing.isEmpty()) << "Texts without a translation in " << language.toStdString() << ": " << kUpdateHint
                                   << shipped.toStdString() << ":\n  " << missing.join("\n  ").toStdString();
}

// English is not listed because the source texts are themselves English. A newly shipped language
// has to be added here to be checked.
INSTANTIATE_TEST_SUITE_P(Shipped, TranslationTest, ::testing::Values("de", "fr"));

using LayoutTest = LanguageTest;

// The window keeps its fixed layout: in every language each text fits its control and the
// bottom bar's controls do not run into each other.
TEST_P(LayoutTest, WindowTextsAreWholeAndApart)
{
    const QString language = GetParam();
    UseLanguage(language);
    TFrmMain& form = Start();
    // If the translation were not loaded, the checks below would measure the English texts and
    // pass without testing the language. "Paste URL" is the English text, so for "en" the
    // comparison is left out.
    if (language != "en")
        ASSERT_NE(form.Label13->text(), "Paste URL") << "the translation is not in use";
    QStringList cut;
    // Measures the text as one line in the widget's own font and notes an overflow instead of
    // failing at once, so one run names every text that is too long. An entry ending in 130 > 120
    // means ten pixels too many.
    auto fits = [&](QWidget* w, const QString& text, int room) {
        const int needed = w->fontMetrics().horizontalAdvance(text);
        if (needed > room)
            cut << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(needed).arg(room);
    };
    // The contents rectangle leaves out the label's frame and margins, which the text cannot use.
    for (QLabel* label : form.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            fits(label, label->text(), label->contentsRect().width());
    // Four pixels of the width are kept back, so a text that fills the button from edge to edge
    // counts as cut.
    for (QPushButton* button : form.findChildren<QPushButton*>())
        if (!button->text().isEmpty())
            fits(button, button->text(), button->width() - 4);
    // The check box's text runs to the format button at most.
    fits(form.ListBox1, TLinkListView::EmptyHint(), form.ListBox1->width() - 32);
    EXPECT_TRUE(cut.isEmpty()) << language.toStdString() << ":\n  " << cut.join("\n  ").toStdString();

    // Left to right, where each control's text or frame ends comes before the next one begins.
    struct Extent
    {
        // The right value is the first pixel after the control, not its last one. QRect::right()
        // gives x + width - 1, hence the + 1 below: a control at 10 that is 100 wide has right()
        // 109 and ends at 110.
        const QWidget* control;
        int right;
    };
    // Takes the end of the words, not of the label, whose box may reach under its neighbour
    // without any text being covered. This holds for text that starts at the label's left edge.
    auto textEnd = [](const QLabel* label) {
        return label->x() + label->contentsRect().left() + label->fontMetrics().horizontalAdvance(label->text());
    };
    // Only the style knows how much room the check mark takes, so it is asked where the text
    // begins. The option must carry the box's state and text for the answer to fit this control.
    QStyleOptionButton box;
    box.initFrom(form.CheckBox1);
    box.text = form.CheckBox1->text();
    const QRect boxText = form.CheckBox1->style()->subElementRect(QStyle::SE_CheckBoxContents, &box, form.CheckBox1);
    // The order must be that on screen, from left to right, because the loop compares each entry
    // only with the one before it.
    const Extent bottom[] = {
        {form.CheckBox1,
         form.CheckBox1->x() + boxText.left() + form.CheckBox1->fontMetrics().horizontalAdvance(box.text)},
        {form.formatbutton, form.formatbutton->geometry().right() + 1},
        {form.Label9, textEnd(form.Label9)},
        {form.Edit7, form.Edit7->geometry().right() + 1},
        {form.Button8, form.Button8->geometry().right() + 1},
        {form.Button10, form.Button10->geometry().right() + 1},
    };
    // Starts at 1, as the first control has nothing to its left. Touching is allowed: an end at
    // 110 passes with the next control at 110 and fails at 109.
    for (size_t i = 1; i < std::size(bottom); ++i)
        EXPECT_LE(bottom[i - 1].right, bottom[i].control->x())
            << language.toStdString() << ": " << bottom[i - 1].control->objectName().toStdString() << " runs into "
            << bottom[i].control->objectName().toStdString();
}

// English is included here, since the fixed layout has to hold for the source texts too.
INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::Values("en", "de", "fr"));

// The application menu keeps its own items in their order; on Linux the commands added beside them
// sit in menus by kind, each with its shortcut, whatever the language.
struct MenuLanguage
{
    const char* language;
    QStringList applicationMenu; // as shown, separators empty
    // The titles of the menus from left to right.
    QStringList menuBar;
};

class MenuTest : public AppTest, public ::testing::WithParamInterface<MenuLanguage>
{};

TEST_P(MenuTest, CommandsSitInMenusByKindWithTheirShortcuts)
{
    const MenuLanguage& c = GetParam();
    UseLanguage(c.language);
    TFrmMain& form = Start();
    UpdatesController& updates = form.updates();
    LinksController& links = form.links();
    QStringList applicationMenu;
    // Taken in the order shown. A separator has an empty text, which is why the expected lists
    // hold "" in its place.
    for (const QAction* action : form.MenuItem8->actions())
        applicationMenu << action->text();
    QStringList menuBar;
    for (const QAction* action : form.menuBar()->actions())
        menuBar << action->text();
    // One expected placement: the command, the menu that must hold it, and its shortcut.
    struct Placed
    {
        QAction* action;
        QMenu* menu;
        QKeySequence key;
    };
#ifdef Q_OS_MACOS
    // On macOS the added commands are expected in the one application menu. The three names then
    // stand for the same menu, so the table below serves both platforms.
    QMenu* linksMenu = form.MenuItem8;
    QMenu* downloadsMenu = form.MenuItem8;
    QMenu* downloaderMenu = form.MenuItem8;
#else
    // The expected texts describe the layout with separate menus, so they are compared only in
    // this branch.
    EXPECT_EQ(applicationMenu, c.applicationMenu);
    EXPECT_EQ(menuBar, c.menuBar);
    // First, last and separator are also checked as objects, which ties the actions themselves to
    // their places and not just their texts.
    EXPECT_EQ(form.MenuItem8->actions().first(), form.MenuItem15);
    EXPECT_EQ(form.MenuItem8->actions().last(), form.MenuItem11);
    EXPECT_TRUE(form.MenuItem10->isSeparator());
    QMenu* linksMenu = form.MenuLinks;
    QMenu* downloadsMenu = form.MenuDownloads;
    QMenu* downloaderMenu = form.MenuDownloader;
#endif
    // Paste is given as a standard key because its keys depend on the platform. Preferences is
    // listed with the shortcut it already has, so for it the check that the shortcut is not empty
    // is the one that counts.
    const Placed placed[] = {
        {form.MenuPaste, linksMenu, QKeySequence(QKeySequence::Paste)},
        {links.MenuPastePlaylist, linksMenu, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)},
        {links.MenuAddLinksFile, linksMenu, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {form.MenuDownload, downloadsMenu, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {form.listCommands().MenuPauseAll, downloadsMenu, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {form.listCommands().MenuResumeAll, downloadsMenu, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {form.listCommands().MenuClearFinished, downloadsMenu, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {form.MenuRemove, downloadsMenu, QKeySequence(Qt::Key_Delete)},
        {form.MenuOpenFile, downloadsMenu, QKeySequence(Qt::Key_Return)},
        {form.MenuOpenFolder, downloadsMenu, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {updates.MenuUpdateTool, downloaderMenu, QKeySequence(Qt::CTRL | Qt::Key_U)},
        {updates.MenuRestoreTool, downloaderMenu, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)},
        {updates.MenuInstallRuntime, downloaderMenu, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)},
        {form.MenuItemPreferences, form.MenuItem8, form.MenuItemPreferences->shortcut()},
        {form.history().MenuHistory, form.MenuItem8, QKeySequence(Qt::CTRL | Qt::Key_H)},
        {form.MenuItem13, form.MenuItem12, QKeySequence(Qt::Key_F1)},
    };
    for (const Placed& p : placed) {
        // Both pointers are used in the checks and their messages below, so a command that was not
        // created must stop the test here.
        ASSERT_NE(p.action, nullptr);
        ASSERT_NE(p.menu, nullptr);
        EXPECT_EQ(MenuHolding(p.action), p.menu)
            << p.action->objectName().toStdString() << " is in " << p.menu->title().toStdString();
        EXPECT_EQ(p.action->shortcut(), p.key) << p.action->objectName().toStdString();
        // Equality alone would accept two empty shortcuts, for example where the platform defines
        // no key for a standard one.
        EXPECT_FALSE(p.action->shortcut().isEmpty()) << p.action->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuTest,
                         ::testing::Values(MenuLanguage{"en",
                                                        {"About Vantelo", "Preferences…", "History…", "", "Close"},
                                                        {"Vantelo", "Links", "Downloads", "Downloader", "Help"}},
                                           MenuLanguage{"de",
                                                        {"Über Vantelo", "Einstellungen…", "Verlauf…", "", "Schließen"},
                                                        {"Vantelo", "Links", "Downloads", "Downloader", "Hilfe"}}),
                         [](const ::testing::TestParamInfo<MenuLanguage>& info) { return info.param.language; });

// Qt's own texts and the row's progress line follow the language: the standard buttons, the key
// names in menus, and the progress line's words and decimal mark.
struct LanguageTexts
{
    const char* language;
    const char* keys;   // Ctrl+Delete as a menu shows it
    const char* cancel; // the standard buttons
    const char* close;
    const char* status; // the progress line
    // The amount done and the total, with the language's word between them and its decimal mark.
    const char* amount;
};

// GoogleTest finds this by the argument's type when it prints a parameter. Without it, a failure
// would show the raw bytes of the struct.
void PrintTo(const LanguageTexts& c, std::ostream* os)
{
    *os << c.language;
}

// Needs no window, so it does not build on AppTest.
class LanguageTextsTest : public ::testing::TestWithParam<LanguageTexts>
{};

TEST_P(LanguageTextsTest, QtsOwnTextsAndTheProgressLineFollowTheLanguage)
{
    const LanguageTexts& c = GetParam();
    const QLocale locale{QString::fromUtf8(c.language)};
    QObject owner;
    // True only when translations were put in place, so it is expected to be false for English,
    // the language of the sources.
    EXPECT_EQ(vantelo::installTranslations(locale, &owner), QString(c.language) != "en");
    // NativeText is the form meant for display, and it is translated. The portable form would read
    // the same in every language.
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Delete).toString(QKeySequence::NativeText), c.keys);
    // Built after the translations are in place, so that its buttons get their texts from them.
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), QString::fromUtf8(c.close));
    // The fields hold the speed in the form "1.50MiB/s". The line must show it as 1.50 MB/s in
    // English and 1,50 MB/s in German.
    vantelo::TProgressFields fields;
    fields.strSpeed = "1.50MiB/s";
    fields.strETA = "00:10";
    EXPECT_EQ(vantelo::statusText(fields, locale), c.status);
    // The unit counts in steps of 1024: 5.5 * 1024 * 1024 bytes must appear as 5.50 MB, with two
    // decimals.
    EXPECT_EQ(vantelo::amountText(5.5 * 1024 * 1024, 12.25 * 1024 * 1024, false, locale), c.amount);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTextsTest,
                         ::testing::Values(LanguageTexts{"en", "Ctrl+Del", "Cancel", "Close",
                                                         "Speed: 1.50 MB/s ETA: 00:10", "5.50 MB of 12.25 MB"},
                                           LanguageTexts{"de", "Strg+Entf", "Abbrechen", "Schließen",
                                                         "Tempo: 1,50 MB/s Restzeit: 00:10", "5,50 MB von 12,25 MB"}),
                         [](const ::testing::TestParamInfo<LanguageTexts>& info) {
                             // Becomes the last part of the test's name, where GoogleTest allows
                             // only letters, digits and underscores. A code such as "pt-BR" could
                             // not be used as it stands.
                             return std::string(info.param.language);
                         });

// The Downloads tab of Preferences shows every key of what a download brings in the language, each
// with its text, and a value the tool would not take is refused with the reason in that language.
struct DownloadsTab
{
    const char* language;
    const char* tab;
    const char* speedLimit; // the label of the speed limit
    const char* notAProxy;  // part of the reason a bad proxy is refused
};

void PrintTo(const DownloadsTab& c, std::ostream* os)
{
    *os << c.language;
}

class DownloadsTabTest : public AppTest, public ::testing::WithParamInterface<DownloadsTab>
{};

TEST_P(DownloadsTabTest, EveryKeyShowsInTheLanguageAndABadValueIsRefusedInIt)
{
    const DownloadsTab& c = GetParam();
    UseLanguage(c.language);
    TFrmMain& form = Start();
    form.show();
    form.MenuItemPreferences->trigger();
    // Fetched after the action has returned, so the dialog must open without holding up its
    // caller.
    TfrmPreferences* preferences = form.preferences().dialog();
    ASSERT_NE(preferences, nullptr);
    // Finds the page through a field that lies on it, so moving or renaming tabs does not matter.
    // indexOf gives -1 if the field's parent is not a page, and the next line stops there.
    const int tab = preferences->Tabs->indexOf(preferences->EditProxy->parentWidget());
    ASSERT_GE(tab, 0);
    // The ampersand only marks the access key and is not part of what the user reads.
    EXPECT_EQ(preferences->Tabs->tabText(tab).remove('&'), QString::fromUtf8(c.tab));
    // Widgets on a page that is not current count as hidden, so the visibility check below needs
    // this tab in front.
    preferences->Tabs->setCurrentIndex(tab);
    QFormLayout* rows = preferences->FormDownloads;
    QStringList bare;
    for (int row = 0; row < rows->rowCount(); ++row) {
        // A row may have no item in the field's place, and an item may hold a layout instead of a
        // widget. Both give null and the row is passed over.
        QWidget* field =
            rows->itemAt(row, QFormLayout::FieldRole) ? rows->itemAt(row, QFormLayout::FieldRole)->widget() : nullptr;
        if (!field)
            continue;
        auto* label = qobject_cast<QLabel*>(rows->labelForField(field));
        auto* box = qobject_cast<QCheckBox*>(field);
        // A check box carries its own text, while other fields are named by the label beside them.
        // With neither, the text is empty and the field is reported.
        const QString text = box ? box->text() : label ? label->text() : QString();
        if (text.trimmed().isEmpty() || !field->isVisible())
            bare << field->objectName();
    }
    EXPECT_TRUE(bare.isEmpty()) << bare.join(", ").toStdString();
    EXPECT_EQ(qobject_cast<QLabel*>(rows->labelForField(preferences->EditLimitRate))->text(),
              QString::fromUtf8(c.speedLimit));
    // The whole tab fits a small screen.
    EXPECT_LE(preferences->sizeHint().height(), 740);
    EXPECT_LE(preferences->sizeHint().width(), 1000);

    preferences->EditProxy->setText("ftp://127.0.0.1:21");
    // OK must refuse the value: the dialog stays open, the problem label gives the reason, and the
    // setting is still empty.
    preferences->Buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(preferences->isVisible());
    EXPECT_TRUE(preferences->LabelProblem->text().contains(QString::fromUtf8(c.notAProxy)))
        << preferences->LabelProblem->text().toStdString();
    EXPECT_TRUE(form.preferences().settings().proxy.isEmpty());
    preferences->reject();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DownloadsTabTest,
    ::testing::Values(DownloadsTab{"en", "Downloads", "Speed limit:", "is not a proxy"},
                      DownloadsTab{"de", "Downloads", "Tempolimit:", "ist kein Proxy"},
                      DownloadsTab{"fr", "Téléchargements", "Limite de débit :", "n'est pas un proxy"}),
    [](const ::testing::TestParamInfo<DownloadsTab>& info) { return std::string(info.param.language); });

// Texts the window-free layers put together follow the language too: a server error's reason and
// the action a failed row offers, as the German window shows them.
TEST(WindowFreeTexts, FollowTheLanguage)
{
    QObject owner;
    ASSERT_TRUE(vantelo::installTranslations(QLocale("de"), &owner));
    // The reason is made from the status code within the tool's message, so 503 must come through
    // into the German text.
    EXPECT_EQ(vantelo::failureReason("ERROR: [generic] x: Unable to download webpage: HTTP Error 503: Service "
                                     "Unavailable")
                  .text,
              "Serverfehler (HTTP 503)");
    EXPECT_EQ(vantelo::failureActionText(vantelo::FailureAction::UseCookies), "Cookies aus Browser…");
    EXPECT_EQ(vantelo::failureActionText(vantelo::FailureAction::UpdateDownloader), "Downloader aktualisieren");
    EXPECT_TRUE(vantelo::limitRateProblem("fast").startsWith("\"fast\" ist kein"))
        << vantelo::limitRateProblem("fast").toStdString();
}
