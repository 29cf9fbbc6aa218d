#pragma once
// The program's only working window. It holds the widgets under their designer names and the
// handlers under their usual names; each handler forwards to the service that does the work:
// the link intake, the download queue and the conversion service. The window alone connects
// them to each other and to the list.
#include <QApplication>
#include <QMainWindow>

#include <functional>

#include "app/startup.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TFFLogger;
class TfrmAbout;
class TClickLabel;
class TCornerButton;
class TPopupButton;

namespace vantelo {
class ConversionService;
class SettingsStore;
class DownloadQueue;
class FramePictures;
class HistoryController;
class LinkAdder;
class LinkIntake;
class LookupWorker;
class QueueKeeper;
class LinksController;
class ListCommands;
class Notifications;
class PreferencesController;
class RowMenu;
class TrayIcon;
class UpdatesController;
class TLinkListModel;
class TLinkListView;
struct Link;
} // namespace vantelo

class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Creates the window and runs the start-up sequence (FormCreate).
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Controls, under their designer names.
    QWidget* ToolBar1 = nullptr;
    TCornerButton* CornerButton1 = nullptr;
    TClickLabel* Image7 = nullptr;
    TClickLabel* Label13 = nullptr;
    TCornerButton* CornerButton2 = nullptr;
    TClickLabel* Image8 = nullptr;
    TClickLabel* Label14 = nullptr;
    vantelo::TLinkListView* ListBox1 = nullptr;
    vantelo::TLinkListModel* ListModel = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    TPopupButton* formatbutton = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* MenuVideo = nullptr;
    QMenu* MenuAudio = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button10 = nullptr;
    QMenu* MenuItem8 = nullptr;             // the application menu
    QAction* MenuItem15 = nullptr;          // "About Vantelo"
    QAction* MenuItemPreferences = nullptr; // "Preferences…"
    QAction* MenuItem10 = nullptr;          // separator
    QAction* MenuItem11 = nullptr;          // "Close"
    // Beside the application menu on Linux, the commands by kind (none on macOS, where they stay in
    // the application menu).
    QMenu* MenuLinks = nullptr;      // "Links"
    QMenu* MenuDownloads = nullptr;  // "Downloads"
    QMenu* MenuDownloader = nullptr; // "Downloader"
    QMenu* MenuItem12 = nullptr;     // "Help"
    QAction* MenuItem13 = nullptr;   // "Help"
    // The commands of the window, with their shortcuts, in the application menu.
    QAction* MenuPaste = nullptr;      // Ctrl+V, when no text field has the focus
    QAction* MenuDownload = nullptr;   // Ctrl+D
    QAction* MenuRemove = nullptr;     // Delete, in the list
    QAction* MenuOpenFile = nullptr;   // Enter, in the list: a finished row's file
    QAction* MenuOpenFolder = nullptr; // Ctrl+O
    TFFLogger* FFLogger = nullptr;
    TfrmAbout* frmAbout = nullptr; // set by the program entry once the About box exists

    // The paths fixed at start-up; outputdir follows "...".
    const vantelo::AppPaths& paths() const { return m_paths; }
    vantelo::DownloadQueue& queue() const { return *m_queue; }
    vantelo::LinkIntake& intake() const { return *m_intake; }
    vantelo::LookupWorker& lookupWorker() const { return *m_lookupWorker; }
    vantelo::LinkAdder& adder() const { return *m_adder; }
    vantelo::ConversionService& conversion() const { return *m_conversion; }
    vantelo::QueueKeeper& keeper() const { return *m_keeper; }
    vantelo::FramePictures& framePictures() const { return *m_framePictures; }
    // The window's helpers for the newer commands.
    vantelo::UpdatesController& updates() const { return *m_updates; }
    vantelo::RowMenu& rowMenu() const { return *m_rowMenu; }
    vantelo::Notifications& notifications() const { return *m_notifications; }
    vantelo::LinksController& links() const { return *m_links; }
    vantelo::PreferencesController& preferences() const { return *m_preferences; }
    vantelo::ListCommands& listCommands() const { return *m_listCommands; }
    vantelo::HistoryController& history() const { return *m_history; }
    vantelo::TrayIcon& tray() const { return *m_tray; }

    // Seams that tests answer without modal dialogs or outside programs.
    // The folder chooser: gives the chosen folder, or empty text when cancelled.
    void setFolderChooser(std::function<QString(const QString& title, const QString& folder)> chooser)
    {
        m_chooseFolder = std::move(chooser);
    }
    // The system's opener, for folders (Open) and for the web page (Help).
    void setOpener(const QString& tool) { m_opener = tool; }
    QString opener() const { return m_opener; }
    // How long the show handler holds the user-interface thread.
    void setShowHold(int ms) { m_showHoldMs = ms; }
    // The answers to the question asked when the window closes while work runs.
    enum class QuitChoice {
        PauseAndQuit,   // running downloads keep their partial files and come back "Paused"
        QuitAndDiscard, // running downloads are stopped and their partial files removed
        Cancel,         // the window stays
    };
    void setQuitQuestion(std::function<QuitChoice(const QString& question)> ask) { m_askQuit = std::move(ask); }
    // The file chooser (the cookies file): gives the chosen file, or empty text when cancelled.
    void setFileChooser(std::function<QString(const QString& title, const QString& file)> chooser)
    {
        m_chooseFile = std::move(chooser);
    }
    // Tells the user something that needs no answer (links passed over, a listing that failed).
    void setNotice(std::function<void(const QString& message)> show) { m_showNotice = std::move(show); }
    void ShowNotice(const QString& message);
    // Shows an error's message in a message box.
    void setErrorBox(std::function<void(const QString& message)> show) { m_showError = std::move(show); }

    // Start-up.
    void FormCreate();
    void FormShow();
    void getresource();

    // Commands of the window.
    void Button8Click(QObject* Sender);
    void Button10Click(QObject* Sender);
    void opendir(QString path);
    void MenuItem11Click(QObject* Sender);
    void MenuItem13Click(QObject* Sender);
    void MenuItem15Click(QObject* Sender);
    void Image7Click(QObject* Sender);
    void Label13Click(QObject* Sender);
    void Image8Click(QObject* Sender);
    void Label14Click(QObject* Sender);

    // Link intake and the link list.
    void CornerButton1Click(QObject* Sender);
    QString StringFromClipboard();
    void AddLink(const vantelo::Link& link);
    void DoInfoClick(quint64 rowId);

    // Download queue.
    void CornerButton2Click(QObject* Sender);

    // The kept list (read at start-up, written on every change).
    void LoadKeptList();

    // The list's keys: Delete removes the selected rows, Enter opens a finished row's file.
    void RemoveSelectedRows();
    void OpenCurrentFile();

    // Preferences: the dialog (its controller holds the settings in use).
    void PreferencesClick(QObject* Sender);

    // Preset catalogue.
    void GetFormatMenu();
    void GetProfile();
    void MyMenuClick(QAction* Sender);
    void formatbuttonMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qreal X, qreal Y);
    QPoint FormatMenuPoint() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildMenus();
    void BuildKeys();
    // Moves the commands added to the application menu into menus by kind beside it.
    void ArrangeMenus();
    void DescribeControls();
    void ConnectServices();
    // Stops what runs (intake, download, conversion) and writes the kept list, at closing.
    void StopWork();
    // Starts the system's opener on its own with one argument: a folder or the web page.
    void RunOpener(const QString& argument);

    vantelo::AppPaths m_paths;
    vantelo::DownloadQueue* m_queue = nullptr;
    vantelo::LinkIntake* m_intake = nullptr;
    vantelo::LinkAdder* m_adder = nullptr;
    vantelo::LookupWorker* m_lookupWorker = nullptr; // answers the lookups of both
    vantelo::ConversionService* m_conversion = nullptr;
    vantelo::QueueKeeper* m_keeper = nullptr;
    vantelo::FramePictures* m_framePictures = nullptr;
    vantelo::SettingsStore* m_store = nullptr; // the settings file's one reader and writer after start-up
    std::function<QString(const QString&, const QString&)> m_chooseFolder;
    std::function<QString(const QString&, const QString&)> m_chooseFile;
    std::function<QuitChoice(const QString&)> m_askQuit;
    std::function<void(const QString&)> m_showError;
    std::function<void(const QString&)> m_showNotice;
    vantelo::UpdatesController* m_updates = nullptr;
    vantelo::RowMenu* m_rowMenu = nullptr;
    vantelo::Notifications* m_notifications = nullptr;
    vantelo::LinksController* m_links = nullptr;
    vantelo::PreferencesController* m_preferences = nullptr;
    vantelo::ListCommands* m_listCommands = nullptr;
    vantelo::HistoryController* m_history = nullptr;
    vantelo::TrayIcon* m_tray = nullptr;
    QString m_opener;
    int m_showHoldMs = 1000;
    bool m_shown = false;
};

namespace vantelo {
// Program entry: creates the main window and the About box, runs the event loop.
int runApplication(QApplication& app);
} // namespace vantelo
