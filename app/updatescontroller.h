#pragma once
// The downloader tool's menu items on the window's side: verified updates, the kept previous tool
// and Deno. It asks, shows the progress and tells the outcome without holding the event loop; the
// work is in tool/updates.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

#include "platform/settingsstore.h"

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

    // The tool folder, known once start-up has fixed the paths, and the settings store. The
    // settings are read at each use, so a key changed by hand counts from its next use.
    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    void setSettingsStore(SettingsStore* store) { m_store = store; }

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

private:
    void connectWork();
    // The settings as the file holds them now (the defaults before the store is known).
    AppSettings settings() const { return m_store ? m_store->current() : AppSettings{}; }
    // Shows the question without waiting for it; `go` runs once the user chose to go on.
    void ask(const QString& question, std::function<void()> go);
    void tell(const QString& message, bool ok);
    void runUpdate();
    void showProgress(const QString& label);
    void hideProgress();

    QWidget* m_window;
    QString m_toolFolder;
    SettingsStore* m_store = nullptr;
    ToolUpdater* m_updater = nullptr;
    DenoInstaller* m_denoInstaller = nullptr;
    ToolSurveyRun* m_survey = nullptr;
    bool m_surveyAgain = false; // a survey was asked for while one ran
};

} // namespace vantelo
