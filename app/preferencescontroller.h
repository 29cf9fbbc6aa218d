#pragma once
// The settings in use on the window's side: read from the settings store at start-up, shown in the
// Preferences dialog, kept on OK, and handed to the services that use them. It holds the one copy
// of the tool's options (cookies, format, JavaScript runtime) and gives the same to the paste
// lookup, the many-links lookup and the downloads.
#include <QObject>
#include <QString>

#include <functional>

#include "downloads/downloadsettings.h"
#include "platform/settings.h"
#include "tool/tooloptions.h"

class QWidget;
class TfrmPreferences;

namespace vantelo {

class DownloadQueue;
class LinkAdder;
class LinkIntake;
class SettingsStore;
struct ToolSurvey;

class PreferencesController : public QObject
{
    Q_OBJECT
public:
    // The dialog belongs to `window`; the settings come from `store` and go to the services.
    PreferencesController(QWidget* window, SettingsStore& store, DownloadQueue& queue, LinkIntake& intake,
                          LinkAdder& adder);

    // The dialog's choosers: the chosen folder or file, or empty text when cancelled.
    using Chooser = std::function<QString(const QString& title, const QString& start)>;
    void setFolderChooser(Chooser chooser) { m_chooseFolder = std::move(chooser); }
    void setFileChooser(Chooser chooser) { m_chooseFile = std::move(chooser); }

    // Start-up: reads the kept settings (a file that cannot be read leaves the defaults) with the
    // output folder the start-up steps settled, and hands them to the services.
    void load(const QString& outputFolder);
    // The output folder in use changed outside the dialog (the window's folder button).
    void setOutputFolder(const QString& folder) { m_settings.outputDir = folder; }

    // The settings in use; their output folder is the one files go to.
    const AppSettings& settings() const { return m_settings; }
    DownloadSettings downloadPreferences() const { return downloadSettingsOf(m_settings); }
    // The tool options every lookup and download carries.
    const ToolOptions& toolOptions() const { return m_options; }

    // Shows the dialog, or brings it forward when it is open; it does not wait for it.
    void open();
    // The dialog while it is open.
    TfrmPreferences* dialog() const { return m_dialog; }

    // Changes the settings in use and the settings file alike, in one write; false when the file
    // could not be written (the store tells why, and the change is in use for this run all the same).
    bool change(const std::function<void(AppSettings&)>& change);
    // Takes the download preferences into use and keeps them.
    void setDownloadPreferences(const DownloadSettings& settings);
    // What the tool folder holds decides the JavaScript runtime the tool is told of.
    void applyToolSurvey(const ToolSurvey& survey);

signals:
    // The output folder in use changed in the dialog.
    void outputFolderChanged(const QString& folder);
    // Something the user is told without a question (a cookies file left out, and why).
    void notice(const QString& message);
    // Whether the clipboard is watched: at start-up, and whenever it changes.
    void watchClipboardChanged(bool on);
    // Whether the tray icon shows, and whether closing the window keeps the program in the tray:
    // at start-up, and whenever one changes.
    void trayChanged(bool show, bool closeToTray);

private:
    void applyDownloadPreferences(const DownloadSettings& settings);
    // The settings in use that the tool takes (cookies, what a download brings) go into the tool
    // options.
    void applyToolSettings();
    // Hands the tool options to the queue, the intake and the adder alike.
    void useToolOptions(const ToolOptions& options);

    QWidget* m_window;
    SettingsStore& m_store;
    DownloadQueue& m_queue;
    LinkIntake& m_intake;
    LinkAdder& m_adder;
    AppSettings m_settings;
    ToolOptions m_options;
    TfrmPreferences* m_dialog = nullptr; // gone for the controller once closed, though deleted later
    Chooser m_chooseFolder;
    Chooser m_chooseFile;
};

} // namespace vantelo
