// Preferences: the settings kept in the settings file, their dialog, and where they go.
#include "app/frmmain.h"
#include "links/linkadder.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QTimer>

#include "app/frmabout.h"
#include "app/frmpreferences.h"
#include "downloads/downloadqueue.h"
#include "downloads/downloadsettings.h"
#include "links/linkintake.h"
#include "platform/settingsstore.h"
#include "tool/tooloptions.h"
#include "tool/updates/jsruntime.h"

using namespace vantelo;

Q_DECLARE_LOGGING_CATEGORY(lcApp)

void TFrmMain::LoadSettings()
{
    // The output folder was settled by the start-up steps; the rest comes from the file, and
    // a file that cannot be read leaves the defaults.
    Result<AppSettings> kept = readSettings(m_paths.spath);
    if (!kept)
        qCWarning(lcApp).noquote() << kept.error();
    m_settings = kept.valueOr(AppSettings{});
    m_settings.outputDir = m_paths.outputdir;
    ApplyToolOptions();
}

void TFrmMain::UseToolOptions(const ToolOptions& options)
{
    // Lookups of every kind and the downloads carry the same options.
    m_queue->setToolOptions(options);
    m_intake->setToolOptions(options);
    if (m_adder)
        m_adder->setToolOptions(options);
}

void TFrmMain::ApplyToolSurvey(const ToolSurvey& survey)
{
    if (frmAbout)
        frmAbout->setToolVersion(survey.toolVersion);
    ToolOptions options = m_queue->toolOptions();
    options.jsRuntimes = jsRuntimeOptions(survey.jsRuntime, survey.toolRelease);
    UseToolOptions(options);
}

void TFrmMain::ApplyToolOptions()
{
    // Only the cookies come from here; the other options are kept as they are.
    ToolOptions options = m_queue->toolOptions();
    options.cookiesFromBrowser = m_settings.cookiesFromBrowser;
    options.cookiesFile = m_settings.cookiesFile;
    // A cookies file that is no file or a runaway one is left out of the command lines; the user is told why.
    QString problem;
    UseToolOptions(usableToolOptions(options, &problem));
    if (!problem.isEmpty()) {
        qCWarning(lcApp).noquote() << problem;
        QTimer::singleShot(0, this, [this, problem] {
            if (m_showNotice)
                m_showNotice(problem);
        });
    }
}

bool TFrmMain::ApplySettings(const AppSettings& settings)
{
    m_settings = settings;
    if (m_settings.outputDir.isEmpty())
        m_settings.outputDir = m_paths.outputdir;
    if (m_settings.outputDir != m_paths.outputdir) {
        m_paths.outputdir = m_settings.outputDir;
        Edit7->setText(m_paths.outputdir);
        m_queue->setOutputFolder(m_paths.outputdir);
    }
    ApplyToolOptions();
    return KeepSettings(m_settings);
}

AppSettings TFrmMain::KeptSettings() const
{
    // The file as it is now: a key changed by hand while the program runs counts from its next use.
    return m_store->read().valueOr(m_settings);
}

bool TFrmMain::KeepSettings(const AppSettings& settings)
{
    // Written over the file as it is now; the store tells a failed write, once.
    m_settings = settings;
    return m_store->change([&settings](AppSettings& s) { s = settings; });
}

void TFrmMain::PreferencesClick(QObject*)
{
    if (frmPreferences) {
        frmPreferences->raise();
        frmPreferences->activateWindow();
        return;
    }
    frmPreferences = new TfrmPreferences(this);
    frmPreferences->setAttribute(Qt::WA_DeleteOnClose);
    AppSettings shown = m_settings;
    shown.outputDir = m_paths.outputdir;
    frmPreferences->setSettings(shown);
    frmPreferences->setDownloadSettings(DownloadPreferences());
    if (m_chooseFolder)
        frmPreferences->setFolderChooser(m_chooseFolder);
    if (m_chooseFile)
        frmPreferences->setFileChooser(m_chooseFile);
    connect(frmPreferences, &QDialog::accepted, this, [this, dialog = frmPreferences] {
        // Every preference goes into the file in one write, over the file as it is now: a key the
        // dialog does not show (changed by hand, or by an update check meanwhile) stays.
        const DownloadSettings downloads = dialog->downloadSettings();
        const bool downloadsChanged = downloads != DownloadPreferences();
        const AppSettings chosen = dialog->settings();
        AppSettings next = KeptSettings();
        next.outputDir = chosen.outputDir;
        next.checkForUpdates = chosen.checkForUpdates;
        next.cookiesFromBrowser = chosen.cookiesFromBrowser;
        next.cookiesFile = chosen.cookiesFile;
        keepDownloadSettings(next, downloads);
        if (ApplySettings(next) && downloadsChanged)
            ApplyDownloadPreferences(downloads);
    });
    // A closed dialog is gone for the window at once, though it is deleted later.
    connect(frmPreferences, &QDialog::finished, this, [this] { frmPreferences = nullptr; });
    // Window-modal, and without a nested event loop: the window goes on drawing its rows.
    frmPreferences->open();
}
