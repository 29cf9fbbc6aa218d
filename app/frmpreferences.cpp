#include "app/frmpreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace vantelo;

namespace {

// The browsers as the list shows them, beside the tool's names (cookieBrowsers()).
QString browserCaption(const QString& name)
{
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
    m_chooseFolder = [this](const QString& title, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, title, folder);
    };
    m_chooseFile = [this](const QString& title, const QString& file) {
        return QFileDialog::getOpenFileName(this, title, file, tr("Cookies files (*.txt);;All files (*)"));
    };

    auto* outer = new QVBoxLayout(this);
    Form = new QFormLayout;
    Form->setObjectName("Form");
    Form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    outer->addLayout(Form);

    EditOutputDir = new QLineEdit;
    EditOutputDir->setObjectName("EditOutputDir");
    EditOutputDir->setMinimumWidth(320);
    ButtonOutputDir = new QPushButton(QStringLiteral("..."));
    ButtonOutputDir->setObjectName("ButtonOutputDir");
    Form->addRow(tr("Save to:"), withChooser(EditOutputDir, ButtonOutputDir));
    connect(ButtonOutputDir, &QPushButton::clicked, this, [this] {
        const QString chosen = m_chooseFolder ? m_chooseFolder(tr("Open"), EditOutputDir->text()) : QString();
        if (!chosen.isEmpty())
            EditOutputDir->setText(chosen);
    });

    CheckUpdates = new QCheckBox(tr("Check for downloader updates daily"));
    CheckUpdates->setObjectName("CheckUpdates");
    Form->addRow(QString(), CheckUpdates);

    ComboCookies = new QComboBox;
    ComboCookies->setObjectName("ComboCookies");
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
    SpinSimultaneous->setRange(1, 4);
    Form->addRow(tr("Simultaneous downloads:"), SpinSimultaneous);

    ComboQuality = new QComboBox;
    ComboQuality->setObjectName("ComboQuality");
    for (const Quality quality : qualityChoices())
        ComboQuality->addItem(qualityLabel(quality), static_cast<int>(quality));
    Form->addRow(tr("Quality:"), ComboQuality);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->setObjectName("Buttons");
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    outer->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TfrmPreferences::setSettings(const AppSettings& settings)
{
    m_settings = settings;
    EditOutputDir->setText(settings.outputDir);
    CheckUpdates->setChecked(settings.checkForUpdates);
    const int browser = ComboCookies->findData(settings.cookiesFromBrowser);
    ComboCookies->setCurrentIndex(browser < 0 ? 0 : browser);
    EditCookiesFile->setText(settings.cookiesFile);
}

AppSettings TfrmPreferences::settings() const
{
    AppSettings s = m_settings;
    s.outputDir = EditOutputDir->text().trimmed();
    s.checkForUpdates = CheckUpdates->isChecked();
    s.cookiesFromBrowser = ComboCookies->currentData().toString();
    s.cookiesFile = EditCookiesFile->text().trimmed();
    return s;
}

void TfrmPreferences::setDownloadSettings(const DownloadSettings& settings)
{
    SpinSimultaneous->setValue(settings.simultaneousDownloads);
    const int quality = ComboQuality->findData(static_cast<int>(settings.quality));
    ComboQuality->setCurrentIndex(quality < 0 ? 0 : quality);
}

DownloadSettings TfrmPreferences::downloadSettings() const
{
    DownloadSettings s;
    s.simultaneousDownloads = SpinSimultaneous->value();
    s.quality = static_cast<Quality>(ComboQuality->currentData().toInt());
    return s;
}
