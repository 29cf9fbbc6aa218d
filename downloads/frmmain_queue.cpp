// The download queue and the progress display: the main window's side.
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include "app/frmmain.h"
#include "links/intake.h"
#include "links/linklistmodel.h"
#include "links/linklistview.h"

using namespace vantelo;

Q_LOGGING_CATEGORY(lcQueue, "vantelo.queue")

QStringList TFrmMain::runInMacOSX(const QString& DosApp, const QString& DosPath, const QStringList& inputList,
                                  bool isWait)
{
    // Queries answer within a minute; a download may take hours, but not 5 minutes of silence.
    if (!isWait)
        return runSynchronous(DosApp, DosPath, inputList, RunLimits{std::chrono::seconds(60)});
    FRun = std::make_unique<MonitoredRun>();
    MonitoredRun* run = FRun.get();
    connect(run, &MonitoredRun::tick, this, [this, run] { ProgressTick(*run); });
    connect(run, &MonitoredRun::finished, this, [this, run] { DownloadFinished(*run); });
    run->start({DosApp, DosPath, inputList, RunLimits{std::chrono::milliseconds(0), std::chrono::minutes(5)}});
    return {};
}

bool TFrmMain::IsWorking() const
{
    return IsDownloading() || !FQueueEncoder.isNull();
}

bool TFrmMain::IsDownloading() const
{
    return FRun != nullptr || FNoRunPending;
}

void TFrmMain::CornerButton2Click(QObject*)
{
    // One run at a time: a second run of the same row would have two processes writing one file.
    if (IsWorking())
        return;
    if (dones < intItems)
        DownloadURL();
}

void TFrmMain::DownloadURL()
{
    if (IsDownloading() || dones < 0 || dones >= intItems || dones >= ListModel->Count())
        return;
    const int row = dones;
    ListModel->SetValue(row, "texteta.text", "Downloading");
    FRunFileName = ListModel->Value(row, "textname.text").toString();
    FRunRowId = ListModel->RowId(row);
    if (FRunFileName.isEmpty()) {
        // No name came from the tool: there is nothing to save to. The run ends at once, "Failed".
        FNoRunPending = true;
        QTimer::singleShot(0, this, [this] {
            FNoRunPending = false;
            CompleteDownload();
        });
        return;
    }
    const QString target = outputdir + "/" + FRunFileName;
    runInMacOSX("youtube-dl", appPath, DownloadArguments(ListModel->TagString(row), target), true);
}

void TFrmMain::ProgressTick(MonitoredRun& run)
{
    if (&run != FRun.get())
        return;
    // The running download stays attached to its own row, wherever that row is now.
    const int row = ListModel->RowOf(FRunRowId);
    const TRowProgress update = DisplayStep(*this, FStrPage, run.TextAll);
    if (row < 0)
        return;
    if (update.p1Value)
        ListModel->SetValue(row, "p1.value", *update.p1Value);
    if (update.textProgress)
        ListModel->SetValue(row, "textProgress.text", *update.textProgress);
    if (update.textEta)
        ListModel->SetValue(row, "texteta.text", *update.textEta);
}

void TFrmMain::DownloadFinished(MonitoredRun& run)
{
    if (&run != FRun.get())
        return;
    // The run is inside its own signal: it goes once the signal has returned.
    FRun.release()->deleteLater();
    FStrPage.clear();
    CompleteDownload();
}

void TFrmMain::CompleteDownload()
{
    const int row = ListModel->RowOf(FRunRowId);
    const QString fileName = FRunFileName;
    FRunRowId = 0;
    FRunFileName.clear();
    strSize.clear();
    strETA.clear();
    strSpeed.clear();

    if (row < 0) {
        // The row was removed while it downloaded: its tool was stopped; what it left goes too.
        if (!fileName.isEmpty())
            RemovePartialDownload(fileName);
        ContinueQueue();
        return;
    }
    ListModel->SetValue(row, "p1.value", 100);
    ListModel->SetValue(row, "textProgress.text", QString());
    const QString expected = outputdir + "/" + fileName;
    const bool present = !fileName.isEmpty() && QFileInfo(expected).isFile();
    dones = std::min(row + 1, intItems);
    if (present && CheckBox1->isChecked()) {
        ListModel->SetValue(row, "texteta.text", "Converting");
        AddTasks(expected, row);
        ListBox1->viewport()->update();
        emit QueueStepped();
        return;
    }
    ListModel->SetValue(row, "texteta.text", present ? "Done" : "Failed");
    ListBox1->viewport()->update();
    ContinueQueue();
    emit QueueStepped();
}

void TFrmMain::ContinueQueue()
{
    if (!IsWorking() && dones < intItems)
        DownloadURL();
}

bool TFrmMain::CanMoveRow(int from, int to) const
{
    // Rows above the queue's position are finished (or converting); the downloading row stays put;
    // the waiting rows below may be reordered among themselves, and so may finished rows.
    const int firstWaiting = dones + (IsDownloading() ? 1 : 0);
    if (from < dones && to < dones)
        return true;
    return from >= firstWaiting && to >= firstWaiting;
}

void TFrmMain::RemovePartialDownload(const QString& fileName) const
{
    // The tool keeps unfinished data beside the target: "<name>.part", "<name>.ytdl",
    // "<name>.part-Frag<n>", and for separate formats "<stem>.f<id>.<ext>" (+ ".part").
    const QDir dir(outputdir);
    const QString stem = QFileInfo(fileName).completeBaseName();
    const QRegularExpression formatPart("^" + QRegularExpression::escape(stem) +
                                        R"(\.f[0-9A-Za-z_-]+\.[0-9A-Za-z]+(\.part.*|\.ytdl)?$)");
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const bool own =
            entry.startsWith(fileName + ".part") || entry == fileName + ".ytdl" || formatPart.match(entry).hasMatch();
        if (own && !QFileInfo(dir.filePath(entry)).isSymLink())
            QFile::remove(dir.filePath(entry));
    }
}
