#pragma once
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>

#include "conversion/catalogue.h"
#include "downloads/progress.h"
#include "platform/ffencoder.h"
#include "platform/fflogger.h"
#include "platform/process.h"

namespace vantelo {
class TLinkListModel;
class TLinkListView;
} // namespace vantelo
class TfrmAbout;
class TClickLabel;
class TCornerButton;
class TPopupButton;

// The program's only working window. It holds the application's state: paths and settings, the link
// being added, the download queue counters, the progress of the running download and the chosen preset.
// Its member functions live beside the subsystem they belong to (links/, downloads/, conversion/).
class TFrmMain : public QMainWindow, public vantelo::TPresetFields, public vantelo::TProgressFields
{
    Q_OBJECT
public:
    // Creates the window and runs the start-up sequence (FormCreate).
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Paths and settings, fixed at start-up.
    QString appname, vs, myURL, AVlib, xmlFile, SupportPath, appPath, spath, outputdir;
    // The link being added.
    QString sURL, FImageName, FFileName, FfileTitle;
    // Download queue: number of rows, and the row being downloaded or the next one to download.
    qint32 intItems = 0;
    qint32 dones = 0;
    // Empty until the first conversion starts, then "Convert".
    QString sType;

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
    QMenu* MenuItem8 = nullptr;    // the application menu
    QAction* MenuItem15 = nullptr; // "About Vantelo"
    QAction* MenuItem10 = nullptr; // separator
    QAction* MenuItem11 = nullptr; // "Close"
    QMenu* MenuItem12 = nullptr;   // "Help"
    QAction* MenuItem13 = nullptr; // "Help"
    TFFEncoder* FFEncoder = nullptr;
    TFFLogger* FFLogger = nullptr;
    TfrmAbout* frmAbout = nullptr; // set by the program entry once the About box exists

    // The preset catalogue, loaded once at start-up when its file exists.
    vantelo::TProfileCatalogue Catalogue;

    // Seams that tests answer without modal dialogs or outside programs.
    // The folder chooser: gives the chosen folder, or empty text when cancelled.
    std::function<QString(const QString& title, const QString& folder)> ChooseFolder;
    // The system's opener, run from /usr/bin for folders (Open) and for the web page (Help).
    QString OpenerTool;
    // How long the show handler holds the user-interface thread.
    int ShowHoldMs = 1000;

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
    QString CreateTempFileName();
    void GetImage();
    void GetTitle();
    void AddLink();
    void DoInfoClick(quint64 rowId);

    // Download queue and progress.
    void CornerButton2Click(QObject* Sender);
    void DownloadURL();
    QStringList runInMacOSX(const QString& DosApp, const QString& DosPath, const QStringList& inputList, bool isWait);
    bool IsWorking() const;
    quint64 DownloadingRowId() const { return FRunRowId; }

    // Preset catalogue and conversion jobs.
    void GetFormatMenu();
    void GetProfile();
    void MyMenuClick(QAction* Sender);
    void formatbuttonMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qreal X, qreal Y);
    QPoint FormatMenuPoint() const;
    void AddTasks(const QString& infilename, int rowIndex);
    TOutputOptions GetOutputOptions(const QString& infilename);
    void MyProgress(TFFEncoder* Sender, TProgressInfo* ProgressInfo);
    void MyTerminate(TFFEncoder* Sender, const TTerminateInfo& TerminateInfo);

signals:
    // Emitted after each download's completion step and each conversion's end (for tests and tools).
    void QueueStepped();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildMenus();
    void ProgressTick(vantelo::MonitoredRun& run);
    void DownloadFinished(vantelo::MonitoredRun& run);
    void CompleteDownload();
    bool IsDownloading() const;
    void ContinueQueue();
    void ConversionNotStarted(TFFEncoder* encoder, const QString& why);
    int RowOfEncoder(TFFEncoder* encoder) const;
    bool CanMoveRow(int from, int to) const;
    void RemovePartialDownload(const QString& fileName) const;

    bool FShown = false;
    QString FLastNameOutput;                     // output text of the latest name query
    std::unique_ptr<vantelo::MonitoredRun> FRun; // the running download, if any
    QString FStrPage;                            // percent text of the running download's last tick
    quint64 FRunRowId = 0;                       // identity of the row it downloads
    QString FRunFileName;                        // the file name it saves under
    bool FNoRunPending = false;                  // a row without a file name, ending without a run
    QPointer<TFFEncoder> FQueueEncoder;          // the conversion the queue waits for, if any
};

namespace vantelo {
// Program entry: creates the main window and the About box, runs the event loop.
int runApplication(QApplication& app);
} // namespace vantelo
