// Link intake and the link list: the main window's side.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>

#include "app/frmmain.h"
#include "links/intake.h"
#include "links/linklistmodel.h"
#include "links/linklistview.h"

using namespace vantelo;

Q_LOGGING_CATEGORY(lcIntake, "vantelo.intake")

void TFrmMain::CornerButton1Click(QObject*)
{
    const QString text = StringFromClipboard();
    if (!text.contains("://"))
        return;
    Panel1->show();
    Panel1->raise();
    Panel1->repaint(); // painted now: the queries below block this thread
    sURL = text;
    // Each link starts from nothing, never from the previous link's name.
    FFileName.clear();
    FfileTitle.clear();
    GetImage();
    GetTitle();
    for (int retry = 0; retry < kMaxNameRetries && NeedsNameRetry(FFileName); ++retry)
        GetTitle();
    if (NeedsNameRetry(FFileName)) {
        // The tool warns on every run for this page: take the last line that is not a warning.
        // With none, the row gets no file name and its download ends "Failed".
        if (TakeNonWarningName(FLastNameOutput, FFileName, FfileTitle))
            FFileName = SafeFileComponent(FFileName);
        else
            FFileName.clear();
    }
    if (FfileTitle.trimmed().isEmpty())
        FfileTitle = sURL.trimmed();
    AddLink();
    ++intItems;
    Panel1->hide();
}

QString TFrmMain::StringFromClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

QString TFrmMain::CreateTempFileName()
{
    return vantelo::CreateTempFileName();
}

void TFrmMain::GetImage()
{
    FImageName = CreateTempFileName() + ".jpg";
    runInMacOSX("youtube-dl", appPath, ThumbnailQueryArguments(sURL, FImageName), false);
}

void TFrmMain::GetTitle()
{
    const QStringList out = runInMacOSX("youtube-dl", appPath, NameQueryArguments(sURL), false);
    FLastNameOutput = out.isEmpty() ? QString() : out.first();
    PickFileNameAndTitle(FLastNameOutput, FFileName, FfileTitle);
    // The name becomes one path component inside the output folder; a warning is kept as it is so
    // that the retry sees it.
    if (!FFileName.isEmpty() && !NeedsNameRetry(FFileName))
        FFileName = SafeFileComponent(FFileName);
}

void TFrmMain::AddLink()
{
    ListModel->BeginBatch();
    const int n = ListModel->AppendRow();
    const QDir here(appPath); // the thumbnail query ran in the tool folder
    const QString picture = FindThumbnailFile(here, FImageName);
    if (!picture.isEmpty() && !ListModel->LoadPicture(n, picture))
        qCInfo(lcIntake).noquote() << "Thumbnail" << picture << "is not a picture";
    RemoveThumbnailFiles(here, FImageName);
    ListModel->SetValue(n, "texteta.text", "Waiting");
    ListModel->SetValue(n, "textname.text", FFileName);
    ListModel->SetTagString(n, sURL);
    ListModel->SetValue(n, "info.name", "button" + QString::number(n));
    ListModel->SetValue(n, "Rectangle1.name", "item" + QString::number(n));
    ListModel->SetValue(n, "Rectangle2.visible", false);
    ListModel->SetValue(n, "depth", FfileTitle);
    ListModel->EndBatch();
}

void TFrmMain::DoInfoClick(quint64 rowId)
{
    const int row = ListModel->RowOf(rowId);
    if (row < 0)
        return;
    if (intItems > 0)
        --intItems;
    if (IsDownloading() && rowId == FRunRowId) {
        // The downloading row: stop its tool; the completion step cleans up and goes on with the
        // next waiting row, which moves up into this row's place.
        if (FRun)
            FRun->stop();
    } else if (row < dones) {
        // Every row above the queue's position is finished or being converted.
        --dones;
    }
    for (TFFEncoder* encoder : findChildren<TFFEncoder*>()) {
        if (encoder->property("vanteloRowId").toULongLong() == rowId)
            encoder->Break(); // its output is removed by the encoder; its end moves the queue on
    }
    ListModel->RemoveRowAt(row);
    dones = std::clamp(dones, 0, std::max(0, intItems));
}
