#pragma once
// The Preferences dialog: shows the settings it is given and hands back the ones the user
// chose. It only wires: reading, keeping and applying them is its owner's work. The form
// takes further rows as settings are added.
#include <QDialog>

#include <functional>
#include <utility>

#include "downloads/downloadsettings.h"
#include "platform/settings.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QTabWidget;
class QPushButton;
class QSpinBox;

class TfrmPreferences : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreferences(QWidget* parent = nullptr);

    QTabWidget* Tabs = nullptr;  // "General", "Downloads"
    QFormLayout* Form = nullptr; // the general preferences
    QLineEdit* EditOutputDir = nullptr;
    QPushButton* ButtonOutputDir = nullptr; // "..."
    QCheckBox* CheckUpdates = nullptr;
    QCheckBox* CheckWatchClipboard = nullptr; // the clipboard's web addresses join the list
    QCheckBox* CheckShowTrayIcon = nullptr;
    QCheckBox* CheckCloseToTray = nullptr; // only with the tray icon
    QComboBox* ComboCookies = nullptr;
    QLineEdit* EditCookiesFile = nullptr;
    QPushButton* ButtonCookiesFile = nullptr; // "..."
    QSpinBox* SpinSimultaneous = nullptr;     // "Simultaneous downloads:" 1 to 4
    QComboBox* ComboQuality = nullptr;
    QCheckBox* CheckKeepHistory = nullptr;    // "Keep a history of downloads"
    QCheckBox* CheckSkipDownloaded = nullptr; // hold back what was downloaded before
    // What a download brings besides the file.
    QFormLayout* FormDownloads = nullptr;
    QLineEdit* EditSubtitleLanguages = nullptr;
    QCheckBox* CheckAutoSubtitles = nullptr;
    QCheckBox* CheckEmbedSubtitles = nullptr;
    QCheckBox* CheckEmbedMetadata = nullptr;
    QLineEdit* EditAudioLanguage = nullptr;
    QComboBox* ComboSponsorBlock = nullptr; // off, remove, mark
    QLineEdit* EditSponsorCategories = nullptr;
    QLineEdit* EditSponsorBlockApi = nullptr;
    QLineEdit* EditFileNameTemplate = nullptr;
    QLineEdit* EditLimitRate = nullptr;
    QLineEdit* EditProxy = nullptr;
    QLabel* LabelProblem = nullptr; // why OK did not take the values
    QDialogButtonBox* Buttons = nullptr;

    void setSettings(const vantelo::AppSettings& settings);
    // The shown settings with the user's changes.
    vantelo::AppSettings settings() const;
    // Writes the keys the dialog shows, as they stand in it, onto s; every other key stays.
    void applyTo(vantelo::AppSettings& s) const;
    void setDownloadSettings(const vantelo::DownloadSettings& settings);
    vantelo::DownloadSettings downloadSettings() const;
    // Why the shown values cannot be taken, the first problem found; empty when they can.
    QString problem() const;

    // OK takes the values only when every one of them can be taken; otherwise the dialog stays
    // open, says why and puts the focus on the value.
    void accept() override;

    // Choosers: the chosen folder or file, or empty text when cancelled.
    void setFolderChooser(std::function<QString(const QString& title, const QString& folder)> chooser)
    {
        m_chooseFolder = std::move(chooser);
    }
    void setFileChooser(std::function<QString(const QString& title, const QString& file)> chooser)
    {
        m_chooseFile = std::move(chooser);
    }

private:
    // The first value that cannot be taken: why, and its field.
    std::pair<QString, QLineEdit*> problemAndField() const;

    vantelo::AppSettings m_settings;
    std::function<QString(const QString&, const QString&)> m_chooseFolder;
    std::function<QString(const QString&, const QString&)> m_chooseFile;
};
