#include "app/frmmain.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QThread>
#include <QToolBar>
#include <cmath>

#include "app/frmabout.h"
#include "app/looks.h"
#include "app/widgets.h"
#include "links/linklistmodel.h"
#include "links/linklistview.h"
#include "platform/plist.h"
#include "resources/tool/embedded_tool.h"

using namespace vantelo;

Q_LOGGING_CATEGORY(lcApp, "vantelo.app")

namespace {

constexpr int kClientWidth = 880;
constexpr int kClientHeight = 500;

// Creates one folder level when no folder is there; whether it worked is not looked at.
void MakeFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkdir(path);
}

QString DefaultOpener()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    // Debian's "open" is openvt; the desktop's opener is xdg-open.
    return QStringLiteral("xdg-open");
#endif
}

TCornerButton* MakeCornerButton(QWidget* parent, const QString& name, int x, const QPixmap& picture,
                                const QString& pictureName, TClickLabel*& image, const QString& caption,
                                const QString& captionName, TClickLabel*& label)
{
    auto* button = new TCornerButton(parent);
    button->setObjectName(name);
    button->setGeometry(x, 0, 64, 57);
    image = new TClickLabel(button);
    image->setObjectName(pictureName);
    image->setGeometry(16, 4, 32, 32);
    image->setPixmap(picture);
    image->setScaledContents(true);
    label = new TClickLabel(caption, button);
    label->setObjectName(captionName);
    label->setGeometry(0, 36, 64, 17);
    label->setAlignment(Qt::AlignCenter);
    return button;
}

} // namespace

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("FrmMain");
    OpenerTool = DefaultOpener();
    ChooseFolder = [this](const QString& title, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, title, folder);
    };
    BuildWindow();
    BuildMenus();
    FormCreate();
}

TFrmMain::~TFrmMain()
{
    // Ends the running download's process group and joins its monitor thread.
    FRun.reset();
}

void TFrmMain::BuildWindow()
{
    setWindowTitle("Vantelo");
    setWindowIcon(AppIcon());
    setStyleSheet(WindowStyleSheet());

    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    ToolBar1 = new QWidget(client);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setGeometry(0, 0, kClientWidth, 57);
    ToolBar1->setAttribute(Qt::WA_StyledBackground, true);

    const qreal dpr = devicePixelRatioF();
    CornerButton1 = MakeCornerButton(ToolBar1, "CornerButton1", 14, PastePicture(32, dpr), "Image7", Image7,
                                     "Paste URL", "Label13", Label13);
    CornerButton2 = MakeCornerButton(ToolBar1, "CornerButton2", 94, DownloadPicture(32, dpr), "Image8", Image8,
                                     "Download", "Label14", Label14);
    connect(CornerButton1, &QPushButton::clicked, this, [this] { CornerButton1Click(CornerButton1); });
    connect(Image7, &TClickLabel::clicked, this, [this] { Image7Click(Image7); });
    connect(Label13, &TClickLabel::clicked, this, [this] { Label13Click(Label13); });
    connect(CornerButton2, &QPushButton::clicked, this, [this] { CornerButton2Click(CornerButton2); });
    connect(Image8, &TClickLabel::clicked, this, [this] { Image8Click(Image8); });
    connect(Label14, &TClickLabel::clicked, this, [this] { Label14Click(Label14); });

    ListModel = new TLinkListModel(this);
    ListModel->setObjectName("ListModel");
    ListModel->CanMove = [this](int from, int to) { return CanMoveRow(from, to); };
    ListBox1 = new TLinkListView(client);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setModel(ListModel);
    ListBox1->setGeometry(0, 57, kClientWidth, 384);
    // The row goes once the click on its "X" has been handled.
    connect(ListBox1, &TLinkListView::InfoClicked, this, &TFrmMain::DoInfoClick, Qt::QueuedConnection);

    Panel1 = new QFrame(client);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(256, 194, 369, 81);
    Panel1->setStyleSheet(ListPanelStyleSheet());
    Panel1->setAttribute(Qt::WA_StyledBackground, true);
    Label4 = new QLabel("Adding files, this may take some time, please wait...", Panel1);
    Label4->setObjectName("Label4");
    Label4->setWordWrap(false);
    Label4->setAlignment(Qt::AlignCenter);
    // 274 x 16, centred; wider where this system's font needs it, so the text is never cut.
    Label4->ensurePolished();
    const QSize text = Label4->sizeHint();
    const int labelWidth = std::min(369 - 8, std::max(274, text.width()));
    const int labelHeight = std::max(16, text.height());
    Label4->setGeometry((369 - labelWidth) / 2, (81 - labelHeight) / 2, labelWidth, labelHeight);
    Panel1->hide();

    CheckBox1 = new QCheckBox("Convert to:", client);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->move(29, 463);
    CheckBox1->adjustSize();
    CheckBox1->setChecked(false);

    formatbutton = new TPopupButton("MP3 Audio (*.mp3)", client);
    formatbutton->setObjectName("formatbutton");
    formatbutton->setProperty("popupbox", true);
    formatbutton->setGeometry(122, 460, 199, 22);
    connect(formatbutton, &TPopupButton::mouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, qreal x, qreal y) {
                formatbuttonMouseDown(formatbutton, b, m, x, y);
            });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    MenuVideo = PopupMenu1->addMenu(QString("Video") + QString(22, ' '));
    MenuVideo->setObjectName("MenuVideo");
    MenuAudio = PopupMenu1->addMenu(QString("Audio") + QString(22, ' '));
    MenuAudio->setObjectName("MenuAudio");

    Label9 = new QLabel("Save to:", client);
    Label9->setObjectName("Label9");
    Label9->setGeometry(338, 463, 57, 17);

    Edit7 = new QLineEdit(client);
    Edit7->setObjectName("Edit7");
    Edit7->setGeometry(392, 460, 345, 22);

    Button8 = new QPushButton("...", client);
    Button8->setObjectName("Button8");
    Button8->setGeometry(744, 460, 33, 22);
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(Button8); });

    Button10 = new QPushButton("Open", client);
    Button10->setObjectName("Button10");
    Button10->setGeometry(784, 460, 65, 22);
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(Button10); });

    FFEncoder = new TFFEncoder(this);
    FFEncoder->SetName("FFEncoder");
    FFLogger = new TFFLogger(this);
    FFLogger->setObjectName("FFLogger");
}

void TFrmMain::BuildMenus()
{
    MenuItem8 = menuBar()->addMenu("Vantelo");
    MenuItem8->setObjectName("MenuItem8");
    MenuItem15 = MenuItem8->addAction("About Vantelo");
    MenuItem15->setObjectName("MenuItem15");
    MenuItem15->setMenuRole(QAction::AboutRole);
    MenuItem10 = MenuItem8->addSeparator();
    MenuItem10->setObjectName("MenuItem10");
    MenuItem11 = MenuItem8->addAction("Close");
    MenuItem11->setObjectName("MenuItem11");
    MenuItem11->setMenuRole(QAction::QuitRole);
    MenuItem12 = menuBar()->addMenu("Help");
    MenuItem12->setObjectName("MenuItem12");
    MenuItem13 = MenuItem12->addAction("Help");
    MenuItem13->setObjectName("MenuItem13");
    connect(MenuItem15, &QAction::triggered, this, [this] { MenuItem15Click(MenuItem15); });
    connect(MenuItem11, &QAction::triggered, this, [this] { MenuItem11Click(MenuItem11); });
    connect(MenuItem13, &QAction::triggered, this, [this] { MenuItem13Click(MenuItem13); });
}

void TFrmMain::FormCreate()
{
    // 1. Centre the window on the screen.
    adjustSize();
    setFixedSize(sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        move(RoundHalfEven((s.width() - width()) / 2.0), RoundHalfEven((s.height() - height()) / 2.0));
    }
    // 2-5.
    appname = "Vantelo";
    MenuItem15->setText("About " + appname);
    myURL = "https://www.orrindale.com/vantelo/";
    vs = "1.0.0";
    // 6-7. The resource folder: the executable's folder less its last 6 characters ("MacOS/").
    QString exeDir = QCoreApplication::applicationDirPath() + "/";
    AVlib = exeDir.left(std::max<qsizetype>(0, exeDir.size() - 6)) + "Resources/lib/";
    xmlFile = AVlib + "profile.xml";
    // 8. The start-up preset.
    sOutputType = "Video";
    Profilename = "mp3_audio";
    formatbutton->setText("MP3 Audio (*.mp3)");
    // 9. Media libraries.
    if (!TFFEncoder::AVLibLoaded())
        TFFEncoder::LoadAVLib(AVlib);
    // 10. Preset catalogue, only when its file exists.
    if (QFileInfo::exists(xmlFile)) {
        QString error;
        if (!Catalogue.Load(xmlFile, &error))
            qCWarning(lcApp).noquote() << "The preset catalogue" << xmlFile << "could not be read:" << error;
        for (const QString& problem : Catalogue.Problems())
            qCWarning(lcApp).noquote() << "Preset catalogue:" << problem;
        GetFormatMenu();
        GetProfile();
    }
    // 11-12. Support and tool folders. The support folder's parents are made too: a fresh Linux home
    // has no Library/Application Support.
    const QString home = qEnvironmentVariable("HOME");
    SupportPath = home + "/Library/Application Support/com.orrindale.vantelo";
    if (!QFileInfo(SupportPath).isDir())
        QDir().mkpath(SupportPath);
    appPath = SupportPath + "/lib";
    MakeFolder(appPath);
    // 13. Settings file.
    spath = SupportPath + "/Settings.plist";
    if (!QFileInfo::exists(spath)) {
        try {
            CreatePlist(spath);
        } catch (const std::exception& e) {
            qCWarning(lcApp).noquote() << "The settings file could not be created:" << e.what();
        }
    }
    // 14. The downloader tool.
    getresource();
    // 15. Output folder.
    ReadPlist(spath, "OutputDir", outputdir);
    if (outputdir.isEmpty()) {
        const QString def = home + "/Documents/Vantelo";
        MakeFolder(def);
        outputdir = def;
        WritePlist(spath, "OutputDir", outputdir);
    }
    // 16.
    Edit7->setText(outputdir);
}

void TFrmMain::getresource()
{
    const QString target = appPath + "/youtube-dl";
    if (QFileInfo::exists(target))
        return; // a tool that is there is never replaced: that is how a user updates it
    const QByteArrayView bytes = resourceData(u"Resource_1");
    // Written to a temporary file and renamed, so an interrupted start never leaves half a tool behind
    // (a file that exists is never replaced, so it would stay broken).
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit()) {
        qCWarning(lcApp).noquote() << "The downloader tool could not be written to" << target << file.errorString();
        return;
    }
    runOSX("chmod", "/bin", {"+x", target});
}

void TFrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFrmMain::FormShow()
{
    if (ShowHoldMs > 0)
        QThread::msleep(ShowHoldMs);
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // Nothing is saved; a running download is stopped with its children so none outlives the program.
    if (FRun)
        FRun->stop();
    for (TFFEncoder* encoder : findChildren<TFFEncoder*>())
        encoder->Break();
    if (frmAbout)
        frmAbout->close();
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TFrmMain::Button8Click(QObject*)
{
    const QString chosen = ChooseFolder ? ChooseFolder("Open", qEnvironmentVariable("HOME") + "/Documents") : QString();
    if (!chosen.isEmpty()) {
        Edit7->setText(chosen);
        outputdir = chosen;
    }
    try {
        if (!QFileInfo::exists(spath))
            CreatePlist(spath);
    } catch (const std::exception& e) {
        // The folder stays in use for this run but is not remembered.
        qCWarning(lcApp).noquote() << "The settings file could not be created:" << e.what();
        return;
    }
    WritePlist(spath, "OutputDir", outputdir);
}

void TFrmMain::Button10Click(QObject*)
{
    opendir(outputdir);
}

void TFrmMain::opendir(QString path)
{
    if (path.endsWith('/'))
        path.chop(1);
    // The opener may run the file manager in the foreground: it is started on its own and
    // never waited for.
    if (const vantelo::Status started = vantelo::startDetached({OpenerTool, "/usr/bin", {path}}); !started)
        qCWarning(lcApp).noquote() << "The opener could not be started:" << started.error();
}

void TFrmMain::MenuItem11Click(QObject*)
{
    close();
}

void TFrmMain::MenuItem13Click(QObject*)
{
    // The page address goes to the opener as one argument, never through a shell.
    if (const vantelo::Status started = vantelo::startDetached({OpenerTool, "/usr/bin", {myURL}}); !started)
        qCWarning(lcApp).noquote() << "The opener could not be started:" << started.error();
}

void TFrmMain::MenuItem15Click(QObject*)
{
    if (!frmAbout)
        return;
    frmAbout->show();
    frmAbout->raise();
    frmAbout->activateWindow();
    frmAbout->FormActivate();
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

namespace vantelo {

int runApplication(QApplication& app)
{
    QApplication::setApplicationName("Vantelo");
    QApplication::setOrganizationDomain("orrindale.com");
    auto* main = new TFrmMain;
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* about = new TfrmAbout(main);
    main->frmAbout = about;
    main->show();
    const int result = app.exec();
    delete about;
    delete main;
    return result;
}

} // namespace vantelo
