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
class DownloadQueue;
class LinkAdder;
class LinkIntake;
class QueueKeeper;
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
    QMenu* MenuItem8 = nullptr;           // the application menu
    QAction* MenuItem15 = nullptr;        // "About Vantelo"
    QAction* MenuItem10 = nullptr;        // separator
    QAction* MenuItem11 = nullptr;        // "Close"
    QAction* MenuPastePlaylist = nullptr; // "Paste Playlist URL"
    QAction* MenuAddLinksFile = nullptr;  // "Add Links from File…"
    QMenu* MenuItem12 = nullptr;          // "Help"
    QAction* MenuItem13 = nullptr;        // "Help"
    TFFLogger* FFLogger = nullptr;
    TfrmAbout* frmAbout = nullptr; // set by the program entry once the About box exists

    // The paths fixed at start-up; outputdir follows "...".
    const vantelo::AppPaths& paths() const { return m_paths; }
    vantelo::DownloadQueue& queue() const { return *m_queue; }
    vantelo::LinkIntake& intake() const { return *m_intake; }
    vantelo::LinkAdder& adder() const { return *m_adder; }
    vantelo::ConversionService& conversion() const { return *m_conversion; }
    vantelo::QueueKeeper& keeper() const { return *m_keeper; }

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
    // Asks whether to quit while work runs: true for Quit, false for Cancel.
    void setQuitQuestion(std::function<bool(const QString& question)> ask) { m_askQuit = std::move(ask); }
    // Asks whether to add the rest of a playlist listing that has `listed` rows: true adds them.
    void setPlaylistQuestion(std::function<bool(int listed)> ask) { m_askPlaylist = std::move(ask); }
    // The file chooser of "Add Links from File…": the chosen file, or empty text when cancelled.
    void setLinkFileChooser(std::function<QString()> choose) { m_chooseLinkFile = std::move(choose); }
    // Tells the user something that needs no answer (links passed over, a listing that failed).
    void setNotice(std::function<void(const QString& message)> show) { m_showNotice = std::move(show); }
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
    // Many links at once: a playlist from the clipboard, a file of links, a drop on the list.
    void PastePlaylistClick(QObject* Sender);
    void AddLinksFromFileClick(QObject* Sender);
    void ListBox1Drop(const QStringList& links, const QStringList& files, const QString& text);

    // Download queue.
    void CornerButton2Click(QObject* Sender);

    // The kept list (read at start-up, written on every change) and the row menu.
    void LoadKeptList();
    void ListBox1ContextMenu(const QPoint& pos);
    void RetryRow(quint64 rowId);
    void ShowRowInFolder(quint64 rowId);
    void CopyRowAddress(quint64 rowId);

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
    void ConnectServices();
    void ConnectRowMenu();
    void BuildLinkMenus();
    void ConnectLinkAdder();
    // Stops what runs (intake, download, conversion) and writes the kept list, at closing.
    void StopWork();
    // Starts the system's opener on its own with one argument: a folder or the web page.
    void RunOpener(const QString& argument);

    vantelo::AppPaths m_paths;
    vantelo::DownloadQueue* m_queue = nullptr;
    vantelo::LinkIntake* m_intake = nullptr;
    vantelo::LinkAdder* m_adder = nullptr;
    vantelo::ConversionService* m_conversion = nullptr;
    vantelo::QueueKeeper* m_keeper = nullptr;
    std::function<QString(const QString&, const QString&)> m_chooseFolder;
    std::function<bool(const QString&)> m_askQuit;
    std::function<void(const QString&)> m_showError;
    std::function<bool(int)> m_askPlaylist;
    std::function<QString()> m_chooseLinkFile;
    std::function<void(const QString&)> m_showNotice;
    QString m_opener;
    int m_showHoldMs = 1000;
    bool m_shown = false;
};

namespace vantelo {
// Program entry: creates the main window and the About box, runs the event loop.
int runApplication(QApplication& app);
} // namespace vantelo
