#include "app/frmmain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "app/frmabout.h"
#include "app/geometry.h"
#include "app/historycontroller.h"
#include "app/launchhandoff.h"
#include "app/linkscontroller.h"
#include "app/listcommands.h"
#include "app/notifications.h"
#include "app/preferencescontroller.h"
#include "app/rowmenu.h"
#include "app/trayicon.h"
#include "app/updatescontroller.h"
#include "app/widgets.h"
#include "conversion/conversionservice.h"
#include "downloads/downloadqueue.h"
#include "downloads/downloadsettings.h"
#include "downloads/framepictures.h"
#include "downloads/queuekeeper.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"
#include "links/clipboardwatcher.h"
#include "links/launchaddresses.h"
#include "links/linkadder.h"
#include "links/linkintake.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "platform/settingsstore.h"
#include "platform/singleinstance.h"
#include "platform/supportfolders.h"
#include "tool/lookupworker.h"
#include "tool/updates/jsruntime.h"

using namespace vantelo;

Q_LOGGING_CATEGORY(lcApp, "vantelo.app")

namespace {

// How long after the window shows the lookup worker is started and warmed.
constexpr std::chrono::milliseconds kLookupWarmDelay(1500);

QString defaultOpener()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    // Debian's "open" is openvt; the desktop's opener is xdg-open.
    return QStringLiteral("xdg-open");
#endif
}

// A text for a menu entry or a button that shows every "&" as written, not as a mnemonic.
QString asWritten(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// Why the settings file at `path` did not take a new value, in the system's words where it has
// some: the file cannot be opened for writing, or no new file can be put in its place.
QString settingsWriteProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return file.errorString();
    file.close();
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly))
        return replacement.errorString();
    replacement.cancelWriting();
    return TFrmMain::tr("its content is not a property list that can be changed");
}

} // namespace

TFrmMain::TFrmMain(QWidget* parent)
    : QMainWindow(parent),
      m_queue(new DownloadQueue(this)),
      m_intake(new LinkIntake(this)),
      m_adder(new LinkAdder(this)),
      m_lookupWorker(new LookupWorker(this)),
      m_conversion(new ConversionService(this)),
      m_framePictures(new FramePictures(*m_queue, this)),
      m_store(new SettingsStore(this))
{
    setObjectName("FrmMain");
    m_opener = defaultOpener();
    m_chooseFolder = [this](const QString& title, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, title, folder);
    };
    m_askQuit = [this](const QString& question) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Vantelo"), question, QMessageBox::NoButton, this);
        QPushButton* pause = box.addButton(tr("Pause and Quit"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(tr("Quit and Discard"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(pause);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == pause)
            return QuitChoice::PauseAndQuit;
        return box.clickedButton() == discard ? QuitChoice::QuitAndDiscard : QuitChoice::Cancel;
    };
    m_chooseFile = [this](const QString& title, const QString& file) {
        return QFileDialog::getOpenFileName(this, title, file);
    };
    m_showError = [this](const QString& message) { QMessageBox::critical(this, QStringLiteral("Vantelo"), message); };
    m_showNotice = [this](const QString& message) {
        auto* box =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Vantelo"), message, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    BuildWindow();
    BuildMenus();
    m_listCommands = new ListCommands(MenuItem8, MenuItem10, *m_queue, *ListBox1, *ListModel);
    m_links = new LinksController(*this, MenuItem8, MenuItem10);
    m_history = new HistoryController(*this, MenuItem8, MenuItem10);
    BuildKeys();
#ifndef Q_OS_MACOS
    ArrangeMenus();
#endif
    DescribeControls();
    m_rowMenu = new RowMenu(*this);
    m_notifications = new Notifications(this, *m_queue);
    m_preferences = new PreferencesController(this, *m_store, *m_queue, *m_intake, *m_adder);
    m_tray = new TrayIcon(*this);
    m_preferences->setFolderChooser([this](const QString& title, const QString& folder) {
        return m_chooseFolder ? m_chooseFolder(title, folder) : QString();
    });
    m_preferences->setFileChooser([this](const QString& title, const QString& file) {
        return m_chooseFile ? m_chooseFile(title, file) : QString();
    });
    ConnectServices();
    FormCreate();
}

void TFrmMain::ShowNotice(const QString& message)
{
    if (m_showNotice)
        m_showNotice(message);
}

TFrmMain::~TFrmMain()
{
    // The focus leaves "Save to:" while the widgets are taken down: its handler must not run on a
    // window that is partly gone.
    if (Edit7)
        Edit7->disconnect(this);
    StopWork();
}

void TFrmMain::StopWork()
{
    if (m_keeper)
        if (const Status kept = m_keeper->finish(); !kept)
            qCWarning(lcApp).noquote() << kept.error();
    m_intake->stop();
    m_adder->stop();
    m_lookupWorker->shutDown();
    m_queue->stopAll();
    m_conversion->cancelAll();
}

void TFrmMain::ConnectServices()
{
    // Lookups of every kind are answered by the tool kept loaded where it can (LookupWorker).
    m_intake->setLookupWorker(m_lookupWorker);
    m_adder->setLookupWorker(m_lookupWorker);
    connect(m_store, &SettingsStore::changed, m_lookupWorker,
            [this](const AppSettings& settings) { m_lookupWorker->setEnabled(settings.lookupWorker); });
    connect(m_updates, &UpdatesController::toolsSurveyed, m_lookupWorker, &LookupWorker::toolMayHaveChanged);
    // Intake: pasted links join the queue in paste order; the busy panel shows meanwhile.
    connect(m_intake, &LinkIntake::linkReady, this, &TFrmMain::AddLink);
    connect(m_intake, &LinkIntake::busyChanged, this, [this](bool busy) {
        Panel1->setVisible(busy);
        if (busy) {
            Panel1->raise();
            Panel1->repaint();
        }
    });
    // Many links: the adder's rows join the queue in order and its lookups fill them in; it follows
    // the list's addresses, to pass over those already listed.
    connect(m_adder, &LinkAdder::rowWanted, this, [this](quint64 ticket, const QString& address, const QString& title) {
        m_adder->rowListed(ticket, m_queue->add({address, {}, title, {}, {}, true}));
    });
    connect(m_adder, &LinkAdder::rowLookedUp, m_queue, [this](quint64 rowId, const Link& found, const QString& reason) {
        m_queue->fillIn(
            rowId, {found.address, found.fileName, found.title, found.picture, found.toolOutput, false, found.length},
            reason);
    });
    connect(m_queue, &DownloadQueue::added, m_adder,
            [this](int index, quint64) { m_adder->addressListed(m_queue->at(index).address); });
    connect(m_queue, &DownloadQueue::aboutToRemove, m_adder,
            [this](int index, quint64) { m_adder->addressUnlisted(m_queue->at(index).address); });
    // The row goes once the click on its "X" has been handled.
    connect(ListBox1, &TLinkListView::InfoClicked, this, &TFrmMain::DoInfoClick, Qt::QueuedConnection);
    // "Convert to:" decides what happens to each download that ends with its file.
    connect(CheckBox1, &QCheckBox::toggled, m_queue, &DownloadQueue::setConvertFinished);
    // Queue and conversion: finished files go to the conversion service, whose end moves the
    // queue on.
    connect(m_queue, &DownloadQueue::wantsConverting, this,
            [this](quint64 id, const QString& path) { m_conversion->start(id, path, QFileInfo(path).path()); });
    connect(m_queue, &DownloadQueue::stopConverting, m_conversion, &ConversionService::cancel);
    connect(m_conversion, &ConversionService::progress, m_queue, &DownloadQueue::conversionProgress);
    connect(m_conversion, &ConversionService::written, m_queue, &DownloadQueue::conversionWritten);
    connect(m_conversion, &ConversionService::ended, this, [this](quint64 id, bool ok, const QString& message) {
        if (!ok)
            qCWarning(lcApp).noquote() << "Conversion failed:" << message;
        m_queue->conversionEnded(id, ok);
    });
    // The downloader tool: what its folder holds goes to the tool's options and the About box.
    m_updates->setSettingsStore(m_store);
    connect(m_updates, &UpdatesController::toolsSurveyed, m_preferences, &PreferencesController::applyToolSurvey);
    connect(m_updates, &UpdatesController::toolsSurveyed, this, [this](const ToolSurvey& survey) {
        if (frmAbout)
            frmAbout->setToolVersion(survey.toolVersion);
    });
    // Settings: the output folder chosen in Preferences is the one in use; a cookies file left
    // out is told; a failed write is told once.
    connect(m_preferences, &PreferencesController::outputFolderChanged, this, [this](const QString& folder) {
        m_paths.outputdir = folder;
        Edit7->setText(folder);
        m_queue->setOutputFolder(folder);
    });
    connect(m_preferences, &PreferencesController::notice, this, &TFrmMain::ShowNotice);
    connect(m_store, &SettingsStore::changed, m_history, &HistoryController::settingsChanged);
    connect(m_preferences, &PreferencesController::watchClipboardChanged, &m_links->clipboardWatcher(),
            &ClipboardWatcher::setWatching);
    connect(m_preferences, &PreferencesController::trayChanged, m_tray, &TrayIcon::setShown);
    connect(m_store, &SettingsStore::writeFailed, this, [this](const QString& message) {
        qCWarning(lcApp).noquote() << message;
        if (m_showError)
            m_showError(message);
    });
}

void TFrmMain::FormCreate()
{
    // 1. Centre the window on the screen.
    adjustSize();
    setFixedSize(sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        move(roundHalfEven((s.width() - width()) / 2.0), roundHalfEven((s.height() - height()) / 2.0));
    }
    // 2-7. Paths and fixed texts.
    const QString home = qEnvironmentVariable("HOME");
    m_paths = fixPaths(programFolder(), home);
    MenuItem15->setText(tr("About %1").arg(m_paths.appname));
    m_updates->setToolFolder(m_paths.appPath);
    m_store->setPath(m_paths.spath);
    m_notifications->setAppName(m_paths.appname);
    // 8. The start-up preset.
    formatbutton->setText("MP3 Audio (*.mp3)");
    // 9. Media libraries.
    loadMediaLibraries(m_paths);
    // 10. Preset catalogue, only when its file exists.
    if (QFileInfo::exists(m_paths.xmlFile)) {
        if (const Status loaded = m_conversion->loadCatalogue(m_paths.xmlFile); !loaded)
            qCWarning(lcApp).noquote() << "The preset catalogue" << m_paths.xmlFile
                                       << "could not be read:" << loaded.error();
        for (const QString& problem : m_conversion->catalogue().Problems())
            qCWarning(lcApp).noquote() << "Preset catalogue:" << problem;
        GetFormatMenu();
        GetProfile();
    }
    // 11-15. Support folder, tool folder, settings file, the tool, the output folder.
    prepareSupportFolder(m_paths, home);
    m_preferences->load(m_paths.outputdir);
    m_intake->setToolFolder(m_paths.appPath);
    m_adder->setToolFolder(m_paths.appPath);
    m_lookupWorker->setToolFolder(m_paths.appPath);
    m_lookupWorker->setEnabled(m_store->current().lookupWorker);
    m_queue->setToolFolder(m_paths.appPath);
    m_queue->setOutputFolder(m_paths.outputdir);
    m_conversion->removeStalePartials(m_paths.outputdir); // what killed conversions left, off this thread
    LoadKeptList();
    // The history beside the kept list, once the kept rows are in the queue.
    m_history->start(m_paths.SupportPath, m_preferences->settings());
    // 16.
    Edit7->setText(m_paths.outputdir);
}

void TFrmMain::getresource()
{
    vantelo::getresource(m_paths.appPath);
}

void TFrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
        // Soon after the window is up, when the start-up's own work is done: the worker starts in
        // the background and loads what the first lookup needs, so that the first paste does not
        // wait for it. A paste before that starts it at once.
        QTimer::singleShot(kLookupWarmDelay, m_lookupWorker, &LookupWorker::warmUp);
    }
}

void TFrmMain::FormShow()
{
    if (m_showHoldMs > 0)
        QThread::msleep(m_showHoldMs);
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // The list is kept. Running work is stopped with its children so none outlives the program; but a person is
    // asked first whether the running downloads keep their partial files (rows kept "Paused") or lose them (rows
    // kept "Waiting").
    QuitChoice choice = QuitChoice::QuitAndDiscard;
    if (m_queue->isWorking() && m_askQuit)
        choice = m_askQuit(m_queue->isDownloading() ? tr("A download is in progress. Quit Vantelo?")
                                                    : tr("A conversion is in progress. Quit Vantelo?"));
    if (choice == QuitChoice::Cancel) {
        event->ignore();
        return;
    }
    if (choice == QuitChoice::PauseAndQuit)
        m_queue->stopAll(true);
    StopWork();
    if (frmAbout)
        frmAbout->close();
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TFrmMain::Button8Click(QObject*)
{
    const QString chosen =
        m_chooseFolder ? m_chooseFolder(tr("Open"), qEnvironmentVariable("HOME") + "/Documents") : QString();
    if (!chosen.isEmpty()) {
        Edit7->setText(chosen);
        m_paths.outputdir = chosen;
        m_preferences->setOutputFolder(chosen);
        m_queue->setOutputFolder(chosen);
    }
    // A failure leaves the folder in use for this run, not remembered, and says why.
    try {
        if (!QFileInfo::exists(m_paths.spath))
            CreatePlist(m_paths.spath);
    } catch (const std::exception& e) {
        if (m_showError)
            m_showError(QString::fromUtf8(e.what()));
        return;
    }
    WritePlist(m_paths.spath, "OutputDir", m_paths.outputdir);
    QString stored;
    ReadPlist(m_paths.spath, "OutputDir", stored);
    if (stored != m_paths.outputdir && m_showError)
        m_showError(tr("The settings file %1 could not be written: %2.")
                        .arg(m_paths.spath, settingsWriteProblem(m_paths.spath)));
}

void TFrmMain::PreferencesClick(QObject*)
{
    m_preferences->open();
}

void TFrmMain::Button10Click(QObject*)
{
    opendir(m_paths.outputdir);
}

void TFrmMain::opendir(QString path)
{
    if (path.endsWith('/'))
        path.chop(1);
    RunOpener(path);
}

void TFrmMain::RunOpener(const QString& argument)
{
    // The opener may run the file manager in the foreground: it is started on its own and
    // never waited for. Its one argument never goes through a shell.
    if (const Status started = startDetached({m_opener, "/usr/bin", {argument}}); !started)
        qCWarning(lcApp).noquote() << "The opener could not be started:" << started.error();
}

void TFrmMain::MenuItem11Click(QObject*)
{
    // The program's Close command ends it, also when closing the window keeps it in the tray.
    m_tray->quit();
}

void TFrmMain::MenuItem13Click(QObject*)
{
    RunOpener(m_paths.myURL);
}

void TFrmMain::MenuItem15Click(QObject*)
{
    if (!frmAbout)
        return;
    frmAbout->show();
    frmAbout->raise();
    frmAbout->activateWindow();
    frmAbout->FormActivate();
    m_updates->SurveyTools(); // the tool's version, asked off this thread
}

void TFrmMain::Image7Click(QObject* Sender)
{
    CornerButton1Click(Sender);
}
void TFrmMain::Label13Click(QObject* Sender)
{
    CornerButton1Click(Sender);
}
void TFrmMain::Image8Click(QObject* Sender)
{
    CornerButton2Click(Sender);
}
void TFrmMain::Label14Click(QObject* Sender)
{
    CornerButton2Click(Sender);
}

void TFrmMain::CornerButton1Click(QObject*)
{
    m_intake->paste(StringFromClipboard());
}

QString TFrmMain::StringFromClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

void TFrmMain::AddLink(const Link& link)
{
    // The picture goes with the entry: the list shows it and the keeper keeps it from there.
    ListModel->BeginBatch();
    const quint64 id =
        m_queue->add({link.address, link.fileName, link.title, link.picture, link.toolOutput, false, link.length});
    ListModel->EndBatch();
    // The pasted row is shown, also when the list is longer than the window.
    if (const int row = m_queue->indexOf(id); row >= 0)
        ListBox1->scrollTo(ListModel->index(row));
}

void TFrmMain::DoInfoClick(quint64 rowId)
{
    m_queue->remove(rowId);
}

void TFrmMain::CornerButton2Click(QObject*)
{
    m_queue->start();
}

void TFrmMain::GetFormatMenu()
{
    const TFormatMenu menu = m_conversion->formatMenu();
    auto addPreset = [this](QMenu* parent, const TFormatMenuEntry& preset) {
        // The description is shown as written: "&" is no keyboard mnemonic here.
        QAction* action = parent->addAction(asWritten(preset.desc));
        action->setObjectName(preset.name);
        connect(action, &QAction::triggered, this, [this, action] { MyMenuClick(action); });
    };
    for (const TFormatMenuGroup& group : menu.video) {
        if (group.presets.isEmpty()) {
            MenuVideo->addAction(asWritten(group.desc)); // a group without presets does nothing when clicked
            continue;
        }
        QMenu* sub = MenuVideo->addMenu(asWritten(group.desc));
        for (const TFormatMenuEntry& preset : group.presets)
            addPreset(sub, preset);
    }
    for (const TFormatMenuEntry& preset : menu.audio)
        addPreset(MenuAudio, preset);
}

void TFrmMain::GetProfile()
{
    m_conversion->choosePreset(m_conversion->preset().Profilename);
}

void TFrmMain::MyMenuClick(QAction* Sender)
{
    formatbutton->setText(Sender->text());
    m_conversion->choosePreset(Sender->objectName());
}

QPoint TFrmMain::FormatMenuPoint() const
{
    return QPoint(x() + 120, y() + 440);
}

void TFrmMain::formatbuttonMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, qreal, qreal)
{
    PopupMenu1->popup(FormatMenuPoint());
}

namespace vantelo {

int runApplication(QApplication& app)
{
    QApplication::setApplicationName("Vantelo");
    QApplication::setOrganizationDomain("orrindale.com");
    // One program per data folder: a later start hands its addresses to the running one, which
    // comes to the front, and ends. Only the http(s) addresses of the command line (or of a
    // vantelo:// link on it) go on; each word refused is told on stderr.
    const LaunchAddresses given = launchAddresses(QCoreApplication::arguments().mid(1));
    for (const QString& line : given.refusals)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    SingleInstance instance(systemSupportFolders(qEnvironmentVariable("HOME")).data);
    QString problem;
    const SingleInstance::Role role = instance.claim(given.addresses, &problem);
    if (!problem.isEmpty())
        qCWarning(lcApp).noquote() << problem;
    if (role == SingleInstance::Role::HandedOver)
        return problem.isEmpty() ? 0 : 1;
    auto* main = new TFrmMain;
    // The list is loaded: this start's addresses join it, and later starts' bring the window to
    // the front with theirs (read again here: the socket is outside the program).
    auto* handoff = new LaunchHandoff(*main);
    QObject::connect(&instance, &SingleInstance::received, handoff,
                     [handoff](const QStringList& words) { handoff->take(words, true); });
    app.installEventFilter(handoff);
    handoff->take(given.addresses, false);
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* about = new TfrmAbout(main, main->paths().vs);
    main->frmAbout = about;
    main->show();
    main->updates().SurveyTools();
    // The daily look for a newer tool waits until start-up and the first pastes are over.
    QTimer::singleShot(std::chrono::minutes(1), main, [main] { main->updates().StartUpdateCheck(); });
    const int result = app.exec();
    delete about;
    delete main;
    return result;
}

} // namespace vantelo
