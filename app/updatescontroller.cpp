/*
 * Puts the update, restore and Deno items into a menu and carries each from question to outcome. A
 * click asks first; on Continue the worker gets the tool folder and settings, a progress dialog
 * follows its signals, and its finished signal hides the dialog, tells the user and surveys the
 * tool folder again. A restore has no question and no progress: it runs in place. Folder and store
 * arrive through setters after construction, so they are read at each use rather than kept by the
 * constructor.
 */
#include "app/updatescontroller.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "tool/updates/denoinstaller.h"
#include "tool/updates/files.h"
#include "tool/updates/jsruntime.h"
#include "tool/updates/toolupdater.h"

namespace vantelo {

Q_LOGGING_CATEGORY(lcUpdates, "vantelo.updates")

UpdatesController::UpdatesController(QWidget* window, QMenu* menu, QAction* before) : QObject(window), m_window(window)
{
    setObjectName("Updates");
    MenuUpdateTool = new QAction(tr("Update Downloader…"), this);
    MenuUpdateTool->setObjectName("MenuUpdateTool");
    MenuUpdateTool->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    // On macOS this role moves the item into the application menu, whichever menu it was inserted
    // into.
    MenuUpdateTool->setMenuRole(QAction::ApplicationSpecificRole);
    MenuRestoreTool = new QAction(tr("Restore Previous Downloader"), this);
    MenuRestoreTool->setObjectName("MenuRestoreTool");
    MenuRestoreTool->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    MenuRestoreTool->setMenuRole(QAction::ApplicationSpecificRole);
    MenuInstallRuntime = new QAction(tr("Install JavaScript Runtime (Deno)…"), this);
    MenuInstallRuntime->setObjectName("MenuInstallRuntime");
    MenuInstallRuntime->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
    MenuInstallRuntime->setMenuRole(QAction::ApplicationSpecificRole);
    menu->insertActions(before, {MenuUpdateTool, MenuRestoreTool, MenuInstallRuntime});
    connect(MenuUpdateTool, &QAction::triggered, this, &UpdatesController::UpdateDownloaderClick);
    connect(MenuRestoreTool, &QAction::triggered, this, &UpdatesController::RestoreDownloaderClick);
    connect(MenuInstallRuntime, &QAction::triggered, this, &UpdatesController::InstallRuntimeClick);
    connect(menu, &QMenu::aboutToShow, this, &UpdatesController::RefreshMenu);
    connectWork();
}

// These states are as fresh as the last opening of the menu, while a shortcut works without
// opening it. The update and install handlers therefore test isBusy again themselves.
void UpdatesController::RefreshMenu()
{
    MenuRestoreTool->setEnabled(!m_updater->isBusy() && m_updater->hasPrevious());
    MenuUpdateTool->setEnabled(!m_updater->isBusy());
    MenuInstallRuntime->setEnabled(!m_denoInstaller->isBusy());
}

void UpdatesController::connectWork()
{
    // Both workers are children of this object and live as long as it does, so the handlers below
    // can use them without a null check.
    m_updater = new ToolUpdater(this);
    m_denoInstaller = new DenoInstaller(this);
    // What killed updates left in the tool folder goes, off this thread, once the folders are known;
    // a second's margin, as the file system's clock may lag this one by a tick.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
    // The zero timer fires once the event loop runs, and m_toolFolder is read then, not now. The
    // time limit is taken here, before any work of this run can start.
    QTimer::singleShot(0, this, [this, started] { removeStaleStagingFoldersLater(m_toolFolder, started); });
    auto showReceived = [this](qint64 received, qint64 total) {
        if (UpdateProgress) {
            // Sizes are shown in KiB, which keeps large ones within an int: 50 MiB is 52428800
            // bytes and gives a maximum of 51200. An unknown total gives the maximum 0, which
            // together with the minimum 0 makes the bar a busy indicator.
            UpdateProgress->setMaximum(total > 0 ? static_cast<int>(total / 1024) : 0);
            UpdateProgress->setValue(static_cast<int>(received / 1024));
        }
    };
    connect(m_updater, &ToolUpdater::progress, this, showReceived);
    connect(m_denoInstaller, &DenoInstaller::progress, this, showReceived);
    // An update or an install has ended: the user is told, and the tool folder looked at again.
    auto ended = [this](bool ok, const QString& message) {
        // The window-modal progress dialog goes first, so that it does not stand beside the
        // outcome box. The survey comes last, when the folder holds what the worker left there.
        hideProgress();
        tell(message, ok);
        SurveyTools();
    };
    connect(m_updater, &ToolUpdater::finished, this, [this, ended](const Status& status, const QString& version) {
        ended(status.ok(), status
                               ? tr("The downloader was updated to version %1.").arg(version)
                               : tr("The downloader was not updated; it stays as it was.\n\n%1").arg(status.error()));
    });
    connect(m_denoInstaller, &DenoInstaller::finished, this,
            [this, ended](const Status& status, const QString& version) {
                ended(status.ok(), status ? tr("The JavaScript runtime %1 was installed.").arg(version)
                                          : tr("Deno was not installed.\n\n%1").arg(status.error()));
            });
    connect(m_updater, &ToolUpdater::checked, this, [this](const Result<bool>& available) {
        // The time of the check goes into the settings; the store tells a failed write.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Stored before the result is looked at, so a failed check counts as a check too.
        if (m_store)
            m_store->change([now](AppSettings& s) { s.lastUpdateCheck = now; });
        // A failed background check goes to the log only; no box opens and finished is not
        // emitted.
        if (!available) {
            qCInfo(lcUpdates).noquote() << "The check for a newer downloader failed:" << available.error();
            return;
        }
        if (*available)
            ask(tr("A newer downloader is available. Update it now?"), [this] { runUpdate(); });
    });
}

// Returns at once, and the answer comes later through the box's finished signal. When a question
// is already open, the new one is dropped together with its `go`: an offer from the background
// check does not replace a question opened from the menu.
void UpdatesController::ask(const QString& question, std::function<void()> go)
{
    // One question at a time: while one is open, it is the one to answer.
    if (auto* open = m_window->findChild<QMessageBox*>("UpdateQuestion"); open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Vantelo"), question, QMessageBox::NoButton, m_window);
    box->setObjectName("UpdateQuestion");
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = box->addButton(tr("Continue"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(yes);
    // Window-modal without a nested event loop: downloads and timers go on while it waits.
    connect(box, &QMessageBox::finished, this, [box, yes, go = std::move(go)] {
        if (box->clickedButton() == yes)
            go();
    });
    box->open();
}

// Since open() does not wait, finished is emitted while the box is still on screen, not once the
// user has dismissed it.
void UpdatesController::tell(const QString& message, bool ok)
{
    auto* box = new QMessageBox(ok ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("Vantelo"),
                                message, QMessageBox::Ok, m_window);
    box->setObjectName("UpdateOutcome");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit finished(ok, message);
}

void UpdatesController::showProgress(const QString& label)
{
    // The dialog is created once and used again by later updates and installs; hideProgress only
    // hides it.
    if (!UpdateProgress) {
        UpdateProgress = new QProgressDialog(m_window);
        UpdateProgress->setObjectName("UpdateProgress");
        UpdateProgress->setWindowTitle(QStringLiteral("Vantelo"));
        UpdateProgress->setWindowModality(Qt::WindowModal);
        // Without these two, reaching the maximum would reset and hide the dialog, though the
        // worker may still be checking or installing what it received.
        UpdateProgress->setAutoClose(false);
        UpdateProgress->setAutoReset(false);
        UpdateProgress->setMinimumDuration(0);
        // The dialog serves both workers and does not know which one it is showing, so Cancel goes
        // to both.
        connect(UpdateProgress, &QProgressDialog::canceled, this, [this] {
            m_updater->cancel();
            m_denoInstaller->cancel();
        });
    }
    UpdateProgress->setLabelText(label);
    // An empty range shows a busy indicator until the first progress signal brings a total, and
    // clears what an earlier run left.
    UpdateProgress->setRange(0, 0);
    UpdateProgress->setValue(0);
    UpdateProgress->show();
}

void UpdatesController::hideProgress()
{
    if (UpdateProgress)
        UpdateProgress->hide();
}

void UpdatesController::UpdateDownloaderClick()
{
    if (m_updater->isBusy())
        return;
    ask(tr("Vantelo downloads the latest release of its downloader, checks its signature and "
           "checksum, and replaces the current downloader with it. The current one is kept and "
           "can be restored. Update now?"),
        [this] { runUpdate(); });
}

// Reached from two questions, the menu item's and the background check's. Folder and settings are
// handed over right before the start, so a change made while the question waited still counts.
void UpdatesController::runUpdate()
{
    // The question may have waited while an update started another way.
    if (m_updater->isBusy())
        return;
    m_updater->setToolFolder(m_toolFolder);
    m_updater->setSettings(UpdateSettings::of(settings()));
    showProgress(tr("Downloading the latest downloader…"));
    m_updater->update();
}

void UpdatesController::RestoreDownloaderClick()
{
    // The restore gives its result directly, so the outcome is told here rather than in a finished
    // handler of the updater.
    m_updater->setToolFolder(m_toolFolder);
    if (const Status restored = m_updater->restorePrevious(); !restored)
        tell(tr("The previous downloader could not be restored.\n\n%1").arg(restored.error()), false);
    else
        tell(tr("The previous downloader is back."), true);
    SurveyTools();
}

void UpdatesController::InstallRuntimeClick()
{
    if (m_denoInstaller->isBusy())
        return;
    ask(tr("Vantelo downloads Deno, a JavaScript runtime the downloader needs on some sites, "
           "checks it against its published checksum and installs it in its tool folder. "
           "Install now?"),
        [this] {
            // Tested again, as an install may have started while the question was open.
            if (m_denoInstaller->isBusy())
                return;
            m_denoInstaller->setToolFolder(m_toolFolder);
            m_denoInstaller->setReleaseUrl(settings().denoReleaseUrl);
            showProgress(tr("Downloading Deno…"));
            m_denoInstaller->install();
        });
}

// Ends without a word when no check is due or the updater is busy. One reading of the settings
// serves both the test and the updater; the answer arrives in the checked handler set up by
// connectWork.
void UpdatesController::StartUpdateCheck()
{
    const UpdateSettings settings = UpdateSettings::of(this->settings());
    if (!settings.checkDue(QDateTime::currentDateTimeUtc()) || m_updater->isBusy())
        return;
    m_updater->setToolFolder(m_toolFolder);
    m_updater->setSettings(settings);
    m_updater->check();
}

void UpdatesController::SurveyTools()
{
    // One survey runs at a time. Requests made meanwhile are folded into one: three calls during a
    // run lead to a single further run, which sees the folder as it is after them.
    if (m_survey) {
        m_surveyAgain = true;
        return;
    }
    m_survey = new ToolSurveyRun(this);
    connect(m_survey, &ToolSurveyRun::done, this, [this](const ToolSurvey& survey) {
        // The run is still emitting its signal, so it is deleted later rather than here. The
        // pointer is cleared before toolsSurveyed goes out, so a slot that asks for another survey
        // starts one at once.
        m_survey->deleteLater();
        m_survey = nullptr;
        emit toolsSurveyed(survey);
        if (m_surveyAgain) {
            m_surveyAgain = false;
            SurveyTools();
        }
    });
    m_survey->start(m_toolFolder, qEnvironmentVariable("PATH"));
}

} // namespace vantelo
