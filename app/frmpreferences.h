#pragma once
// The Preferences dialog: shows the settings it is given and hands back the ones the user
// chose. It only wires: reading, keeping and applying them is its owner's work. The form
// takes further rows as settings are added.
#include <QDialog>

#include <functional>

#include "downloads/downloadsettings.h"
#include "platform/settings.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmPreferences : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreferences(QWidget* parent = nullptr);

    QFormLayout* Form = nullptr;
    QLineEdit* EditOutputDir = nullptr;
    QPushButton* ButtonOutputDir = nullptr; // "..."
    QCheckBox* CheckUpdates = nullptr;
    QComboBox* ComboCookies = nullptr;
    QLineEdit* EditCookiesFile = nullptr;
    QPushButton* ButtonCookiesFile = nullptr; // "..."
    QSpinBox* SpinSimultaneous = nullptr;     // "Simultaneous downloads:" 1 to 4
    QComboBox* ComboQuality = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    void setSettings(const vantelo::AppSettings& settings);
    // The shown settings with the user's changes.
    vantelo::AppSettings settings() const;
    void setDownloadSettings(const vantelo::DownloadSettings& settings);
    vantelo::DownloadSettings downloadSettings() const;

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
    vantelo::AppSettings m_settings;
    std::function<QString(const QString&, const QString&)> m_chooseFolder;
    std::function<QString(const QString&, const QString&)> m_chooseFile;
};
