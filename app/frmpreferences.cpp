/*
 * Shows the settings on two tabs and hands them back after checking the typed ones. setSettings
 * keeps a whole copy and fills the widgets; settings() lays the widgets' values over that copy, so
 * fields without a widget pass through unchanged. OK runs accept, which closes the dialog only if
 * problemAndField finds nothing, and otherwise leads the user to the field at fault. The number of
 * simultaneous downloads and the quality travel apart, through setDownloadSettings and
 * downloadSettings.
 */
#include "app/frmpreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "tool/tooloptions.h"

using namespace vantelo;

namespace {

// The browsers as the list shows them, beside the tool's names (cookieBrowsers()).
QString browserCaption(const QString& name)
{
    // A name missing here gives a null pointer and is shown as it stands, so a browser added to
    // cookieBrowsers() appears in the list without an entry in this table.
    static const QHash<QString, const char*> captions = {
        {QStringLiteral("firefox"), "Firefox"},   {QStringLiteral("chrome"), "Chrome"},
        {QStringLiteral("chromium"), "Chromium"}, {QStringLiteral("brave"), "Brave"},
        {QStringLiteral("edge"), "Edge"},         {QStringLiteral("opera"), "Opera"},
        {QStringLiteral("vivaldi"), "Vivaldi"},
    };
    const char* caption = captions.value(name);
    return caption ? QString::fromLatin1(caption) : name;
}

// A line edit with a "..." button beside it, as one row of the form.
QWidget* withChooser(QLineEdit* edit, QPushButton* button)
{
    // The row takes both widgets as its children once they are in its layout. The edit's parent is
    // then this row and not the tab page, which matters to code that asks for the parent.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    button->setFixedWidth(33);
    return row;
}

} // namespace

TfrmPreferences::TfrmPreferences(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmPreferences");
    setWindowTitle(tr("Preferences"));
    // Both choosers are held as replaceable functions, so another way of choosing can stand in for
    // the system's dialogs. An empty answer means that the user cancelled.
    m_chooseFolder = [this](const QString& title, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, title, folder);
    };
    m_chooseFile = [this](const QString& title, const QString& file) {
        return QFileDialog::getOpenFileName(this, title, file, tr("Cookies files (*.txt);;All files (*)"));
    };

    auto* outer = new QVBoxLayout(this);
    Tabs = new QTabWidget;
    Tabs->setObjectName("Tabs");
    outer->addWidget(Tabs);
    // Each tab is a page with a form layout, and the object name goes to the form. Widgets added
    // to the form become children of the page, through which accept finds the tab of a field.
    auto addTab = [this](const QString& title, const char* name) {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        form->setObjectName(QString::fromLatin1(name));
        form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
        Tabs->addTab(page, title);
        return form;
    };
    Form = addTab(tr("General"), "Form");

    EditOutputDir = new QLineEdit;
    EditOutputDir->setObjectName("EditOutputDir");
    EditOutputDir->setMinimumWidth(320);
    ButtonOutputDir = new QPushButton(QStringLiteral("..."));
    ButtonOutputDir->setObjectName("ButtonOutputDir");
    Form->addRow(tr("Save to:"), withChooser(EditOutputDir, ButtonOutputDir));
    connect(ButtonOutputDir, &QPushButton::clicked, this, [this] {
        // Without a chooser the result is empty, just as after a cancel, and the folder in the box
        // stays.
        const QString chosen = m_chooseFolder ? m_chooseFolder(tr("Open"), EditOutputDir->text()) : QString();
        if (!chosen.isEmpty())
            EditOutputDir->setText(chosen);
    });

    CheckUpdates = new QCheckBox(tr("Check for downloader updates daily"));
    CheckUpdates->setObjectName("CheckUpdates");
    Form->addRow(QString(), CheckUpdates);
    CheckWatchClipboard = new QCheckBox(tr("Add web addresses copied in other programs"));
    CheckWatchClipboard->setObjectName("CheckWatchClipboard");
    Form->addRow(QString(), CheckWatchClipboard);
    CheckShowTrayIcon = new QCheckBox(tr("Show an icon in the system tray"));
    CheckShowTrayIcon->setObjectName("CheckShowTrayIcon");
    Form->addRow(QString(), CheckShowTrayIcon);
    CheckCloseToTray = new QCheckBox(tr("Closing the window keeps Vantelo running in the tray"));
    CheckCloseToTray->setObjectName("CheckCloseToTray");
    Form->addRow(QString(), CheckCloseToTray);
    // The tray icon's box starts unchecked, and toggled fires only on a change, so the dependent
    // box has to start disabled by hand.
    CheckCloseToTray->setEnabled(false);
    connect(CheckShowTrayIcon, &QCheckBox::toggled, CheckCloseToTray, &QWidget::setEnabled);

    ComboCookies = new QComboBox;
    ComboCookies->setObjectName("ComboCookies");
    // Each entry carries the value to be stored as its data, and the caption is only for show.
    // None comes first with an empty string, so index 0 can serve as the fallback in setSettings.
    ComboCookies->addItem(tr("None"), QString());
    for (const QString& name : cookieBrowsers())
        ComboCookies->addItem(browserCaption(name), name);
    Form->addRow(tr("Use cookies from:"), ComboCookies);

    EditCookiesFile = new QLineEdit;
    EditCookiesFile->setObjectName("EditCookiesFile");
    EditCookiesFile->setPlaceholderText(tr("cookies.txt (optional)"));
    ButtonCookiesFile = new QPushButton(QStringLiteral("..."));
    ButtonCookiesFile->setObjectName("ButtonCookiesFile");
    Form->addRow(tr("Cookies file:"), withChooser(EditCookiesFile, ButtonCookiesFile));
    connect(ButtonCookiesFile, &QPushButton::clicked, this, [this] {
        const QString chosen = m_chooseFile ? m_chooseFile(tr("Cookies File"), EditCookiesFile->text()) : QString();
        if (!chosen.isEmpty())
            EditCookiesFile->setText(chosen);
    });

    SpinSimultaneous = new QSpinBox;
    SpinSimultaneous->setObjectName("SpinSimultaneous");
    // The box holds any value set from outside to this range too: 9 becomes 4, and 0 becomes 1.
    SpinSimultaneous->setRange(1, 4);
    Form->addRow(tr("Simultaneous downloads:"), SpinSimultaneous);

    ComboQuality = new QComboBox;
    ComboQuality->setObjectName("ComboQuality");
    // The enum is stored as an int, which findData can compare and downloadSettings casts back.
    for (const Quality quality : qualityChoices())
        ComboQuality->addItem(qualityLabel(quality), static_cast<int>(quality));
    Form->addRow(tr("Quality:"), ComboQuality);

    CheckKeepHistory = new QCheckBox(tr("Keep a history of downloads"));
    CheckKeepHistory->setObjectName("CheckKeepHistory");
    Form->addRow(QString(), CheckKeepHistory);
    CheckSkipDownloaded = new QCheckBox(tr("Hold back videos downloaded before until I download them anyway"));
    CheckSkipDownloaded->setObjectName("CheckSkipDownloaded");
    Form->addRow(QString(), CheckSkipDownloaded);
    // Without a history nothing is known to be downloaded before.
    connect(CheckKeepHistory, &QCheckBox::toggled, CheckSkipDownloaded, &QWidget::setEnabled);

    FormDownloads = addTab(tr("Downloads"), "FormDownloads");
    // The text given here is a placeholder, shown only while the box is empty. It is never the
    // box's value, so an untouched field gives an empty setting.
    auto edit = [](const char* name, const QString& placeholder) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setPlaceholderText(placeholder);
        return e;
    };
    auto check = [](const char* name, const QString& text) {
        auto* c = new QCheckBox(text);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    EditSubtitleLanguages = edit("EditSubtitleLanguages", tr("none; language codes such as en,de, or all"));
    FormDownloads->addRow(tr("Subtitles:"), EditSubtitleLanguages);
    CheckAutoSubtitles = check("CheckAutoSubtitles", tr("Also the site's automatic subtitles"));
    FormDownloads->addRow(QString(), CheckAutoSubtitles);
    CheckEmbedSubtitles = check("CheckEmbedSubtitles", tr("Put the subtitles into the file (else beside it)"));
    FormDownloads->addRow(QString(), CheckEmbedSubtitles);
    CheckEmbedMetadata =
        check("CheckEmbedMetadata", tr("Put the title, date, description, chapters and cover into the file"));
    FormDownloads->addRow(QString(), CheckEmbedMetadata);
    // The subtitles' choices count only once there are languages to take.
    auto subtitlesShown = [this] {
        // Blanks alone count as no languages. The two boxes are only disabled; their ticks stay
        // and are still stored.
        const bool on = !EditSubtitleLanguages->text().trimmed().isEmpty();
        CheckAutoSubtitles->setEnabled(on);
        CheckEmbedSubtitles->setEnabled(on);
    };
    connect(EditSubtitleLanguages, &QLineEdit::textChanged, this, subtitlesShown);
    // Run once by hand, since the field is empty and no textChanged has come to set the boxes.
    subtitlesShown();
    EditAudioLanguage = edit("EditAudioLanguage", tr("the downloader's choice; a language code such as de"));
    FormDownloads->addRow(tr("Audio language:"), EditAudioLanguage);
    ComboSponsorBlock = new QComboBox;
    ComboSponsorBlock->setObjectName("ComboSponsorBlock");
    // The data are the values kept in the settings and the captions are translated, so code must
    // go by the data. Off is the empty string, which sponsorShown tests for.
    ComboSponsorBlock->addItem(tr("Off"), QString());
    ComboSponsorBlock->addItem(tr("Remove the segments"), QStringLiteral("remove"));
    ComboSponsorBlock->addItem(tr("Mark them as chapters"), QStringLiteral("mark"));
    FormDownloads->addRow(tr("SponsorBlock:"), ComboSponsorBlock);
    EditSponsorCategories = edit("EditSponsorCategories", QStringLiteral("sponsor"));
    FormDownloads->addRow(tr("Categories:"), EditSponsorCategories);
    EditSponsorBlockApi = edit("EditSponsorBlockApi", tr("the public service"));
    FormDownloads->addRow(tr("SponsorBlock service:"), EditSponsorBlockApi);
    auto sponsorShown = [this] {
        const bool on = !ComboSponsorBlock->currentData().toString().isEmpty();
        EditSponsorCategories->setEnabled(on);
        EditSponsorBlockApi->setEnabled(on);
    };
    connect(ComboSponsorBlock, &QComboBox::currentIndexChanged, this, sponsorShown);
    // The first item became current when it was added, before the signal was connected, so the
    // first state is set here.
    sponsorShown();
    EditFileNameTemplate = edit("EditFileNameTemplate", QStringLiteral("%(title)s-%(id)s.%(ext)s"));
    FormDownloads->addRow(tr("File names:"), EditFileNameTemplate);
    EditLimitRate = edit("EditLimitRate", tr("none; bytes a second such as 500K or 2M"));
    FormDownloads->addRow(tr("Speed limit:"), EditLimitRate);
    EditProxy = edit("EditProxy", tr("none; such as socks5://127.0.0.1:1080"));
    FormDownloads->addRow(tr("Proxy:"), EditProxy);

    LabelProblem = new QLabel;
    LabelProblem->setObjectName("LabelProblem");
    LabelProblem->setWordWrap(true);
    LabelProblem->setStyleSheet(QStringLiteral("color: #c62828"));
    LabelProblem->setAccessibleName(tr("Problem"));
    // Takes up no room until accept has a problem to show.
    LabelProblem->hide();
    outer->addWidget(LabelProblem);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->setObjectName("Buttons");
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    outer->addWidget(Buttons);
    // accept is virtual in QDialog, so this connection still reaches TfrmPreferences::accept and
    // its checks.
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Fills the widgets from the given settings, replacing whatever was typed before. The signals this
// sets off also switch the dependent fields on or off.
void TfrmPreferences::setSettings(const AppSettings& settings)
{
    // Keeps the fields that no widget shows, such as the time of the last update check, for
    // settings() to give back.
    m_settings = settings;
    EditOutputDir->setText(settings.outputDir);
    CheckUpdates->setChecked(settings.checkForUpdates);
    CheckWatchClipboard->setChecked(settings.watchClipboard);
    CheckShowTrayIcon->setChecked(settings.showTrayIcon);
    CheckCloseToTray->setChecked(settings.closeToTray);
    const int browser = ComboCookies->findData(settings.cookiesFromBrowser);
    // findData gives -1 for a name that is not in the list; None is then selected, and that is
    // also what applyTo stores. SponsorBlock below falls back to Off in the same way.
    ComboCookies->setCurrentIndex(browser < 0 ? 0 : browser);
    EditCookiesFile->setText(settings.cookiesFile);
    EditSubtitleLanguages->setText(settings.subtitleLanguages);
    CheckAutoSubtitles->setChecked(settings.autoSubtitles);
    CheckEmbedSubtitles->setChecked(settings.embedSubtitles);
    CheckEmbedMetadata->setChecked(settings.embedMetadata);
    EditAudioLanguage->setText(settings.audioLanguage);
    const int sponsor = ComboSponsorBlock->findData(settings.sponsorBlock);
    ComboSponsorBlock->setCurrentIndex(sponsor < 0 ? 0 : sponsor);
    EditSponsorCategories->setText(settings.sponsorBlockCategories);
    EditSponsorBlockApi->setText(settings.sponsorBlockApi);
    EditFileNameTemplate->setText(settings.fileNameTemplate);
    EditLimitRate->setText(settings.limitRate);
    EditProxy->setText(settings.proxy);
    CheckKeepHistory->setChecked(settings.keepHistory);
    CheckSkipDownloaded->setChecked(settings.skipDownloadedBefore);
    // setChecked sends no toggled when the state stays the same. With keepHistory false in a new
    // dialog nothing would fire, and this box would stay enabled.
    CheckSkipDownloaded->setEnabled(settings.keepHistory);
}

AppSettings TfrmPreferences::settings() const
{
    AppSettings s = m_settings;
    applyTo(s);
    return s;
}

// Writes only the fields that have a widget here and leaves the others in s alone, so it can also
// be laid over settings that changed while the dialog was open.
void TfrmPreferences::applyTo(AppSettings& s) const
{
    s.outputDir = EditOutputDir->text().trimmed();
    s.checkForUpdates = CheckUpdates->isChecked();
    s.watchClipboard = CheckWatchClipboard->isChecked();
    s.showTrayIcon = CheckShowTrayIcon->isChecked();
    s.closeToTray = CheckCloseToTray->isChecked();
    // The data, not the caption: the tool's name of the browser, or an empty string for None.
    s.cookiesFromBrowser = ComboCookies->currentData().toString();
    s.cookiesFile = EditCookiesFile->text().trimmed();
    // The list is split and joined again, so it is stored in one form however the user spaced it.
    // The categories below are treated alike.
    s.subtitleLanguages = commaList(EditSubtitleLanguages->text()).join(u',');
    s.autoSubtitles = CheckAutoSubtitles->isChecked();
    s.embedSubtitles = CheckEmbedSubtitles->isChecked();
    s.embedMetadata = CheckEmbedMetadata->isChecked();
    s.audioLanguage = EditAudioLanguage->text().trimmed();
    s.sponsorBlock = ComboSponsorBlock->currentData().toString();
    s.sponsorBlockCategories = commaList(EditSponsorCategories->text()).join(u',');
    s.sponsorBlockApi = EditSponsorBlockApi->text().trimmed();
    // Not trimmed, unlike the other texts, so blanks at either end of the template reach its check
    // and the settings as typed.
    s.fileNameTemplate = EditFileNameTemplate->text();
    s.limitRate = EditLimitRate->text().trimmed();
    s.proxy = EditProxy->text().trimmed();
    s.keepHistory = CheckKeepHistory->isChecked();
    s.skipDownloadedBefore = CheckSkipDownloaded->isChecked();
}

QString TfrmPreferences::problem() const
{
    return problemAndField().first;
}

// Checks the values as they would be stored, after trimming and joining, and not the raw text of
// the boxes. The first problem wins, so the user is told of one at a time.
std::pair<QString, QLineEdit*> TfrmPreferences::problemAndField() const
{
    const AppSettings s = settings();
    // In the order of the fields on the form. Each field must be added to its form directly, not
    // through withChooser, as accept takes its parent for the tab page. The categories are checked
    // together with the chosen mode.
    const std::pair<QString, QLineEdit*> checks[] = {
        {subtitleLanguagesProblem(s.subtitleLanguages), EditSubtitleLanguages},
        {audioLanguageProblem(s.audioLanguage), EditAudioLanguage},
        {sponsorCategoriesProblem(s.sponsorBlockCategories, s.sponsorBlock), EditSponsorCategories},
        {sponsorBlockApiProblem(s.sponsorBlockApi), EditSponsorBlockApi},
        {fileNameTemplateProblem(s.fileNameTemplate), EditFileNameTemplate},
        {limitRateProblem(s.limitRate), EditLimitRate},
        {proxyProblem(s.proxy), EditProxy},
    };
    for (const auto& [why, field] : checks)
        if (!why.isEmpty())
            return {why, field};
    // No problem: an empty text and a null field, so a caller has to look at the text before using
    // the field.
    return {};
}

// On a problem the dialog stays open with everything the user entered, shows the reason and goes
// to the field.
void TfrmPreferences::accept()
{
    const auto [why, field] = problemAndField();
    if (why.isEmpty()) {
        QDialog::accept();
        return;
    }
    LabelProblem->setText(why);
    LabelProblem->show();
    // The page must be in front before the focus is set, as a field on a hidden tab cannot take
    // the keyboard. If the Downloads tab is already open, this changes nothing.
    Tabs->setCurrentWidget(field->parentWidget());
    field->setFocus();
    // With the whole text selected, typing replaces the value that was refused.
    field->selectAll();
}

// Independent of setSettings, so the two can be called in either order. A quality that is not
// among the choices selects the first one.
void TfrmPreferences::setDownloadSettings(const DownloadSettings& settings)
{
    SpinSimultaneous->setValue(settings.simultaneousDownloads);
    const int quality = ComboQuality->findData(static_cast<int>(settings.quality));
    ComboQuality->setCurrentIndex(quality < 0 ? 0 : quality);
}

// Holds just the two values shown here; any other field keeps the default of a new
// DownloadSettings.
DownloadSettings TfrmPreferences::downloadSettings() const
{
    DownloadSettings s;
    s.simultaneousDownloads = SpinSimultaneous->value();
    s.quality = static_cast<Quality>(ComboQuality->currentData().toInt());
    return s;
}
