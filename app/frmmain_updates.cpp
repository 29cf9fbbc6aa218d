// The downloader tool's menu items: verified updates, the kept previous tool and Deno. The window only
// asks, shows the progress and tells the outcome; the work is in tool/updates.
#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/frmabout.h"
#include "app/frmmain.h"
#include "downloads/downloadqueue.h"
#include "links/linkintake.h"
#include "platform/plist.h"
#include "tool/updates/denoinstaller.h"
#include "tool/updates/files.h"
#include "tool/updates/jsruntime.h"
#include "tool/updates/toolupdater.h"

using namespace vantelo;

Q_LOGGING_CATEGORY(lcUpdates, "vantelo.updates")

void TFrmMain::BuildToolMenus()
{
    // The three actions belong to the window, not to the menu, so they live on if a menu drops
    // them. MenuItem8 and MenuItem10 must exist before this runs, as the actions are inserted
    // ahead of MenuItem10.
    MenuUpdateTool = new QAction(tr("Update Downloader…"), this);
    MenuUpdateTool->setObjectName("MenuUpdateTool");
    MenuUpdateTool->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    // On macOS this role puts the action into the application menu; elsewhere it stays in the menu
    // it was added to.
    MenuUpdateTool->setMenuRole(QAction::ApplicationSpecificRole);
    MenuRestoreTool = new QAction(tr("Restore Previous Downloader"), this);
    MenuRestoreTool->setObjectName("MenuRestoreTool");
    MenuRestoreTool->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    MenuRestoreTool->setMenuRole(QAction::ApplicationSpecificRole);
    MenuInstallRuntime = new QAction(tr("Install JavaScript Runtime (Deno)…"), this);
    MenuInstallRuntime->setObjectName("MenuInstallRuntime");
    MenuInstallRuntime->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
    MenuInstallRuntime->setMenuRole(QAction::ApplicationSpecificRole);
    MenuItem8->insertActions(MenuItem10, {MenuUpdateTool, MenuRestoreTool, MenuInstallRuntime});
    // The handlers take the sender as a QObject*, so each lambda passes its own action.
    connect(MenuUpdateTool, &QAction::triggered, this, [this] { UpdateDownloaderClick(MenuUpdateTool); });
    connect(MenuRestoreTool, &QAction::triggered, this, [this] { RestoreDownloaderClick(MenuRestoreTool); });
    connect(MenuInstallRuntime, &QAction::triggered, this, [this] { InstallRuntimeClick(MenuInstallRuntime); });
    // The state is read each time the menu is about to open, so nothing has to switch the actions
    // when a download starts or ends. The lambda uses m_updater and m_denoInstaller, which
    // ConnectToolUpdates creates; that must have run before the menu is first opened.
    connect(MenuItem8, &QMenu::aboutToShow, this, [this] {
        MenuRestoreTool->setEnabled(!m_updater->isBusy() && m_updater->hasPrevious());
        MenuUpdateTool->setEnabled(!m_updater->isBusy());
        MenuInstallRuntime->setEnabled(!m_denoInstaller->isBusy());
    });
}

void TFrmMain::ConnectToolUpdates()
{
    m_updater = new ToolUpdater(this);
    m_denoInstaller = new DenoInstaller(this);
    // What killed updates left in the tool folder goes, off this thread, once the folders are known;
    // a second's margin, as the file system's clock may lag this one by a tick.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
    // The lambda runs from the event loop and reads m_paths.appPath only then, while started is
    // fixed here. Work begun after this point therefore carries a later time than the one handed
    // over.
    QTimer::singleShot(0, this, [this, started] { removeStaleStagingFoldersLater(m_paths.appPath, started); });
    // True only when Continue was clicked: Cancel, Escape and closing the box all count as a no.
    // exec() runs its own event loop, so other signals can arrive while the question is open.
    m_askUpdate = [this](const QString& question) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Vantelo"), question, QMessageBox::NoButton, this);
        QPushButton* go = box.addButton(tr("Continue"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(go);
        box.exec();
        return box.clickedButton() == go;
    };
    m_tellUpdate = [this](const QString& message, bool ok) {
        if (ok)
            QMessageBox::information(this, QStringLiteral("Vantelo"), message);
        else
            QMessageBox::warning(this, QStringLiteral("Vantelo"), message);
    };
    // Counted in KiB, as the bar takes int and a byte count would overflow it at 2 GiB: 52428800
    // bytes become 51200 steps. A total of zero or less gives a maximum of 0, which with the
    // minimum of 0 shows a busy bar. The dialog may not exist yet, hence the test.
    connect(m_updater, &ToolUpdater::progress, this, [this](qint64 received, qint64 total) {
        if (UpdateProgress) {
            UpdateProgress->setMaximum(total > 0 ? static_cast<int>(total / 1024) : 0);
            UpdateProgress->setValue(static_cast<int>(received / 1024));
        }
    });
    // The progress dialog is hidden before the message opens, so the two do not stand over each
    // other. The tools are surveyed after success and failure alike, once the user has closed the
    // message.
    connect(m_updater, &ToolUpdater::finished, this, [this](const Status& status, const QString& version) {
        if (UpdateProgress)
            UpdateProgress->hide();
        if (status)
            m_tellUpdate(tr("The downloader was updated to version %1.").arg(version), true);
        else
            m_tellUpdate(tr("The downloader was not updated; it stays as it was.\n\n%1").arg(status.error()), false);
        SurveyTools();
    });
    // The time is kept before the result is looked at, so a failed check counts as a check too.
    // Only this one field is changed in the kept settings, and m_settings gets the same value.
    connect(m_updater, &ToolUpdater::checked, this, [this](const Result<bool>& available) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_settings.lastUpdateCheck = now;
        if (const Status kept = changeSettings(m_paths.spath, [now](AppSettings& s) { s.lastUpdateCheck = now; });
            !kept)
            qCWarning(lcUpdates).noquote() << "The time of the update check could not be kept:" << kept.error();
        // A failed check goes to the log alone, with no message box. Returning here also guards
        // the *available below, which needs a result.
        if (!available) {
            qCInfo(lcUpdates).noquote() << "The check for a newer downloader failed:" << available.error();
            return;
        }
        // RunUpdate is called directly because the user has just agreed; UpdateDownloaderClick
        // would ask a second time.
        if (*available && m_askUpdate(tr("A newer downloader is available. Update it now?")))
            RunUpdate();
    });
    // The installer drives the same dialog as the updater, with the same KiB steps.
    connect(m_denoInstaller, &DenoInstaller::progress, this, [this](qint64 received, qint64 total) {
        if (UpdateProgress) {
            UpdateProgress->setMaximum(total > 0 ? static_cast<int>(total / 1024) : 0);
            UpdateProgress->setValue(static_cast<int>(received / 1024));
        }
    });
    connect(m_denoInstaller, &DenoInstaller::finished, this, [this](const Status& status, const QString& version) {
        if (UpdateProgress)
            UpdateProgress->hide();
        if (status)
            m_tellUpdate(tr("The JavaScript runtime %1 was installed.").arg(version), true);
        else
            m_tellUpdate(tr("Deno was not installed.\n\n%1").arg(status.error()), false);
        SurveyTools();
    });
}

// Made on first use and then reused by updates and Deno installs, which only change its label.
void TFrmMain::ShowUpdateProgress(const QString& label)
{
    if (!UpdateProgress) {
        UpdateProgress = new QProgressDialog(this);
        UpdateProgress->setObjectName("UpdateProgress");
        UpdateProgress->setWindowTitle(QStringLiteral("Vantelo"));
        UpdateProgress->setWindowModality(Qt::WindowModal);
        // Without these two the dialog would reset and hide itself on reaching its maximum. The
        // finished handlers hide it instead.
        UpdateProgress->setAutoClose(false);
        UpdateProgress->setAutoReset(false);
        UpdateProgress->setMinimumDuration(0);
        // The dialog does not record which work it shows, so Cancel goes to both objects.
        connect(UpdateProgress, &QProgressDialog::canceled, this, [this] {
            m_updater->cancel();
            m_denoInstaller->cancel();
        });
    }
    UpdateProgress->setLabelText(label);
    // Clears the range a former run left and shows a busy bar until a progress signal brings a
    // total.
    UpdateProgress->setRange(0, 0);
    UpdateProgress->setValue(0);
    UpdateProgress->show();
}

void TFrmMain::UpdateDownloaderClick(QObject*)
{
    if (m_updater->isBusy())
        return;
    if (!m_askUpdate(tr("Vantelo downloads the latest release of its downloader, checks its signature and "
                        "checksum, and replaces the current downloader with it. The current one is kept and "
                        "can be restored. Update now?")))
        return;
    RunUpdate();
}

// Reached from the menu and from the daily check, both after a yes. The folder and the settings
// are handed over afresh each time, before update() starts; the outcome comes through the finished
// signal.
void TFrmMain::RunUpdate()
{
    m_updater->setToolFolder(m_paths.appPath);
    m_updater->setSettings(UpdateSettings::of(KeptSettings()));
    ShowUpdateProgress(tr("Downloading the latest downloader…"));
    m_updater->update();
}

// restorePrevious() gives its outcome at once, so there is no progress dialog and no finished
// signal, and the new survey has to be asked for here.
void TFrmMain::RestoreDownloaderClick(QObject*)
{
    m_updater->setToolFolder(m_paths.appPath);
    if (const Status restored = m_updater->restorePrevious(); !restored)
        m_tellUpdate(tr("The previous downloader could not be restored.\n\n%1").arg(restored.error()), false);
    else
        m_tellUpdate(tr("The previous downloader is back."), true);
    SurveyTools();
}

void TFrmMain::InstallRuntimeClick(QObject*)
{
    if (m_denoInstaller->isBusy())
        return;
    if (!m_askUpdate(tr("Vantelo downloads Deno, a JavaScript runtime the downloader needs on some sites, "
                        "checks it against its published checksum and installs it in its tool folder. "
                        "Install now?")))
        return;
    m_denoInstaller->setToolFolder(m_paths.appPath);
    m_denoInstaller->setReleaseUrl(KeptSettings().denoReleaseUrl);
    ShowUpdateProgress(tr("Downloading Deno…"));
    m_denoInstaller->install();
}

// Does nothing visible when no check is due or the updater is busy. Otherwise the answer arrives
// in the checked handler, which asks the user before anything is replaced.
void TFrmMain::StartUpdateCheck()
{
    const UpdateSettings settings = UpdateSettings::of(KeptSettings());
    if (!settings.checkDue(QDateTime::currentDateTimeUtc()) || m_updater->isBusy())
        return;
    m_updater->setToolFolder(m_paths.appPath);
    m_updater->setSettings(settings);
    m_updater->check();
}

// One survey runs at a time. Calls made meanwhile only set a flag, so three of them lead to a
// single further survey, which starts after the running one and sees the latest state.
void TFrmMain::SurveyTools()
{
    if (m_survey) {
        m_surveyAgain = true;
        return;
    }
    m_survey = new ToolSurveyRun(this);
    connect(m_survey, &ToolSurveyRun::done, this, [this](const ToolSurvey& survey) {
        // deleteLater, because this runs inside the object's own signal. The pointer is cleared
        // before the result is applied, or the repeat below would find a survey still running and
        // only set the flag again.
        m_survey->deleteLater();
        m_survey = nullptr;
        ApplyToolSurvey(survey);
        if (m_surveyAgain) {
            m_surveyAgain = false;
            SurveyTools();
        }
    });
    m_survey->start(m_paths.appPath, qEnvironmentVariable("PATH"));
}

// The about box is told the version only if it exists. The queue's present options are copied and
// only the runtime part is replaced, so the other options survive a survey.
void TFrmMain::ApplyToolSurvey(const ToolSurvey& survey)
{
    if (frmAbout)
        frmAbout->setToolVersion(survey.toolVersion);
    ToolOptions options = m_queue->toolOptions();
    options.jsRuntimes = jsRuntimeOptions(survey.jsRuntime, survey.toolRelease);
    UseToolOptions(options);
}
