#pragma once
// The downloader tool's menu items on the window's side: verified updates, the kept previous tool
// and Deno. It asks, shows the progress and tells the outcome without holding the event loop; the
// work is in tool/updates.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

#include "platform/settings.h"

class QAction;
class QMenu;
class QProgressDialog;
class QWidget;

namespace vantelo {

class DenoInstaller;
class ToolSurveyRun;
class ToolUpdater;
struct ToolSurvey;

class UpdatesController : public QObject
{
    Q_OBJECT
public:
    // Puts its menu items into `menu` before `before`; its boxes belong to `window`.
    UpdatesController(QWidget* window, QMenu* menu, QAction* before);

    // The tool folder and the settings, known once start-up has fixed the paths. The settings are
    // read at each use, so a key changed by hand counts from its next use.
    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    void setSettingsFile(const QString& path) { m_settingsFile = path; }
    void setSettingsReader(std::function<AppSettings()> read) { m_readSettings = std::move(read); }

    QAction* MenuUpdateTool = nullptr;         // "Update Downloader…"
    QAction* MenuRestoreTool = nullptr;        // "Restore Previous Downloader"
    QAction* MenuInstallRuntime = nullptr;     // "Install JavaScript Runtime (Deno)…"
    QProgressDialog* UpdateProgress = nullptr; // the running download of an update or of Deno

    void UpdateDownloaderClick();
    void RestoreDownloaderClick();
    void InstallRuntimeClick();
    // The background check, when allowed and none ran in the last day.
    void StartUpdateCheck();
    // Asks the tool its version and looks for a JavaScript runtime, off this thread.
    void SurveyTools();
    ToolUpdater& updater() const { return *m_updater; }
    // Offers each item only when it can act: called as the menu that holds them opens.
    void RefreshMenu();

signals:
    // An update, a restore or an install has ended; the message is the one the user is shown.
    void finished(bool ok, const QString& message);
    // What the tool folder holds now: the tool's version and the JavaScript runtime.
    void toolsSurveyed(const vantelo::ToolSurvey& survey);
    // A background check ran at this time (kept in the settings).
    void checkedAt(const QDateTime& when);

private:
    void connectWork();
    // Shows the question without waiting for it; `go` runs once the user chose to go on.
    void ask(const QString& question, std::function<void()> go);
    void tell(const QString& message, bool ok);
    void runUpdate();
    void showProgress(const QString& label);
    void hideProgress();

    QWidget* m_window;
    QString m_toolFolder;
    QString m_settingsFile;
    std::function<AppSettings()> m_readSettings;
    ToolUpdater* m_updater = nullptr;
    DenoInstaller* m_denoInstaller = nullptr;
    ToolSurveyRun* m_survey = nullptr;
    bool m_surveyAgain = false; // a survey was asked for while one ran
};

} // namespace vantelo
