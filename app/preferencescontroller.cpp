#include "app/preferencescontroller.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include "app/frmpreferences.h"
#include "downloads/downloadqueue.h"
#include "links/linkadder.h"
#include "links/linkintake.h"
#include "platform/settingsstore.h"
#include "tool/quality.h"
#include "tool/updates/jsruntime.h"

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace vantelo {

PreferencesController::PreferencesController(QWidget* window, SettingsStore& store, DownloadQueue& queue,
                                             LinkIntake& intake, LinkAdder& adder)
    : QObject(window), m_window(window), m_store(store), m_queue(queue), m_intake(intake), m_adder(adder)
{
    // What the store writes is the settings in use; the output folder stays the one in use.
    connect(&m_store, &SettingsStore::changed, this, [this](AppSettings settings) {
        settings.outputDir = m_settings.outputDir;
        m_settings = settings;
    });
}

void PreferencesController::load(const QString& outputFolder)
{
    Result<AppSettings> kept = m_store.read();
    if (!kept)
        qCWarning(lcApp).noquote() << kept.error();
    m_settings = kept.valueOr(AppSettings{});
    m_settings.outputDir = outputFolder;
    applyToolSettings();
    applyDownloadPreferences(downloadPreferences());
    emit watchClipboardChanged(m_settings.watchClipboard);
    emit trayChanged(m_settings.showTrayIcon, m_settings.closeToTray);
}

void PreferencesController::useToolOptions(const ToolOptions& options)
{
    // Lookups of every kind and the downloads carry the same options.
    m_options = options;
    m_queue.setToolOptions(options);
    m_intake.setToolOptions(options);
    m_adder.setToolOptions(options);
}

void PreferencesController::applyToolSurvey(const ToolSurvey& survey)
{
    ToolOptions options = m_options;
    options.jsRuntimes = jsRuntimeOptions(survey.jsRuntime, survey.toolRelease);
    useToolOptions(options);
}

void PreferencesController::applyToolSettings()
{
    ToolOptions options = m_options;
    const AppSettings& s = m_settings;
    options.cookiesFromBrowser = s.cookiesFromBrowser;
    options.cookiesFile = s.cookiesFile;
    options.subtitleLanguages = commaList(s.subtitleLanguages);
    options.autoSubtitles = s.autoSubtitles;
    options.embedSubtitles = s.embedSubtitles;
    options.embedMetadata = s.embedMetadata;
    options.audioLanguage = s.audioLanguage;
    options.sponsorBlock = s.sponsorBlock;
    options.sponsorCategories = commaList(s.sponsorBlockCategories);
    options.sponsorBlockApi = s.sponsorBlockApi;
    options.fileNameTemplate = s.fileNameTemplate;
    options.limitRate = s.limitRate;
    options.proxy = s.proxy;
    // A value the tool would not take (a file changed by hand), or a cookies file that is no file
    // or a runaway one, is left out of the command lines; the user is told why, once the window
    // is up.
    QString problem;
    useToolOptions(usableToolOptions(options, &problem));
    if (!problem.isEmpty()) {
        qCWarning(lcApp).noquote() << problem;
        QTimer::singleShot(0, this, [this, problem] { emit notice(problem); });
    }
}

void PreferencesController::applyDownloadPreferences(const DownloadSettings& settings)
{
    m_queue.setSimultaneousDownloads(settings.simultaneousDownloads);
    const QString ffmpeg = findFfmpeg();
    // The lookup and the download ask for the same format, so the listed name is the saved name.
    ToolOptions options = m_options;
    applyQuality(options, settings.quality, ffmpeg);
    m_queue.setFormatNote(formatNote(settings.quality, !ffmpeg.isEmpty()));
    useToolOptions(options);
}

bool PreferencesController::change(const std::function<void(AppSettings&)>& change)
{
    AppSettings next = m_settings;
    change(next);
    if (next.outputDir.isEmpty())
        next.outputDir = m_settings.outputDir;
    const bool folderChanged = next.outputDir != m_settings.outputDir;
    const bool downloadsChanged = downloadSettingsOf(next) != downloadPreferences();
    const bool watchChanged = next.watchClipboard != m_settings.watchClipboard;
    const bool trayChanged = next.showTrayIcon != m_settings.showTrayIcon || next.closeToTray != m_settings.closeToTray;
    m_settings = next;
    if (folderChanged)
        emit outputFolderChanged(m_settings.outputDir);
    if (watchChanged)
        emit watchClipboardChanged(m_settings.watchClipboard);
    if (trayChanged)
        emit this->trayChanged(m_settings.showTrayIcon, m_settings.closeToTray);
    applyToolSettings();
    if (downloadsChanged)
        applyDownloadPreferences(downloadPreferences());
    // The same change over the file as it is now: a key changed by hand meanwhile, or one the
    // change does not touch, stays. The store tells a failed write, once.
    return m_store.change([&](AppSettings& kept) {
        change(kept);
        if (kept.outputDir.isEmpty())
            kept.outputDir = m_settings.outputDir;
    });
}

void PreferencesController::setDownloadPreferences(const DownloadSettings& settings)
{
    change([&settings](AppSettings& s) { keepDownloadSettings(s, settings); });
}

void PreferencesController::open()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_dialog = new TfrmPreferences(m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setSettings(m_settings);
    m_dialog->setDownloadSettings(downloadPreferences());
    if (m_chooseFolder)
        m_dialog->setFolderChooser(m_chooseFolder);
    if (m_chooseFile)
        m_dialog->setFileChooser(m_chooseFile);
    connect(m_dialog, &QDialog::accepted, this, [this, dialog = m_dialog] {
        // Every preference goes into the file in one write; a key the dialog does not show (changed
        // by hand, or by an update check meanwhile) stays.
        const DownloadSettings downloads = dialog->downloadSettings();
        change([dialog, &downloads](AppSettings& s) {
            dialog->applyTo(s);
            keepDownloadSettings(s, downloads);
        });
    });
    // A closed dialog is gone for the controller at once, though it is deleted later.
    connect(m_dialog, &QDialog::finished, this, [this] { m_dialog = nullptr; });
    // Window-modal, and without a nested event loop: the window goes on drawing its rows.
    m_dialog->open();
}

} // namespace vantelo
