// The format menu and the conversion jobs: the main window's side.
#include <QLoggingCategory>

#include "app/frmmain.h"
#include "app/widgets.h"
#include "conversion/outputoptions.h"
#include "links/linklistmodel.h"
#include "links/linklistview.h"

using namespace vantelo;

Q_LOGGING_CATEGORY(lcConversion, "vantelo.conversion")

namespace {
// The key under which AddTasks stores the row's identity on the encoder and RowOfEncoder reads it
// back.
constexpr const char* kRowIdProperty = "vanteloRowId";
}

// Builds the menus from the catalogue's data. Entries are added to what MenuVideo and MenuAudio
// already hold, so a second call would show them twice.
void TFrmMain::GetFormatMenu()
{
    const TFormatMenu menu = Catalogue.GetFormatMenu();
    auto addPreset = [this](QMenu* parent, const TFormatMenuEntry& preset) {
        QAction* action = parent->addAction(preset.desc);
        // The object name carries the preset's key to MyMenuClick; the visible text is only a
        // description and may differ from it.
        action->setObjectName(preset.name);
        connect(action, &QAction::triggered, this, [this, action] { MyMenuClick(action); });
    };
    for (const TFormatMenuGroup& group : menu.video) {
        if (group.presets.isEmpty()) {
            MenuVideo->addAction(group.desc); // a group without presets does nothing when clicked
            continue;
        }
        QMenu* sub = MenuVideo->addMenu(group.desc);
        for (const TFormatMenuEntry& preset : group.presets)
            addPreset(sub, preset);
    }
    for (const TFormatMenuEntry& preset : menu.audio)
        addPreset(MenuAudio, preset);
}

void TFrmMain::GetProfile()
{
    // The window itself serves as the record of preset fields, so the values land directly in its
    // own members.
    Catalogue.GetProfile(*this);
}

void TFrmMain::MyMenuClick(QAction* Sender)
{
    formatbutton->setText(Sender->text());
    // Must come before GetProfile, which looks the preset up by this name.
    Profilename = Sender->objectName();
    GetProfile();
}

QPoint TFrmMain::FormatMenuPoint() const
{
    // Fixed to the window and not to the mouse: a window at (100, 50) opens the menu at (220,
    // 490).
    return QPoint(x() + 120, y() + 440);
}

void TFrmMain::formatbuttonMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, qreal, qreal)
{
    PopupMenu1->popup(FormatMenuPoint());
}

TOutputOptions TFrmMain::GetOutputOptions(const QString& infilename)
{
    TOutputOptions result;
    result.FileName = FreeOutputName(outputdir, infilename, LFileExt);
    result.Options = BuildOptionText(*this).toLocal8Bit();
    return result;
}

// Opens the input on the calling thread, then sets the output and starts the encoder. Each failure
// on the way goes through ConversionNotStarted, which marks the row and moves the queue on, so one
// bad file does not hold up the rest.
void TFrmMain::AddTasks(const QString& infilename, int rowIndex)
{
    auto* encoder = new TFFEncoder(this);
    encoder->SetName("Encoder" + QString::number(rowIndex));
    // Reports find their row by identity, wherever the row has moved meanwhile.
    encoder->setProperty(kRowIdProperty, ListModel->RowId(rowIndex));
    encoder->OnProgress = [this](TFFEncoder* sender, TProgressInfo* info) { MyProgress(sender, info); };
    encoder->OnTerminate = [this](TFFEncoder* sender, const TTerminateInfo& info) { MyTerminate(sender, info); };
    // Set before the first step that can fail, since ConversionNotStarted clears it again.
    FQueueEncoder = encoder;

    TInputOptions input;
    encoder->InitInputOptions(&input);
    int task = -1;
    try {
        task = encoder->AddTask(infilename, &input);
    } catch (const std::exception& e) {
        ConversionNotStarted(encoder, QString::fromUtf8(e.what()));
        return;
    }
    if (task < 0) {
        ConversionNotStarted(encoder, encoder->LastError());
        return;
    }
    TOutputOptions output;
    encoder->InitOutputOptions(&output);
    const TOutputOptions chosen = GetOutputOptions(infilename);
    output.FileName = chosen.FileName;
    output.Options = chosen.Options;
    if (encoder->SetOutput(task, output.FileName, &output) < 0) {
        // Read before the task is removed, so that the text is the one SetOutput left.
        const QString why = encoder->LastError();
        encoder->RemoveTask(task);
        ConversionNotStarted(encoder, why);
        return;
    }
    // Set before the start, because MyProgress and MyTerminate ignore reports while sType is
    // anything else.
    sType = "Convert";
    encoder->Start(1);
}

void TFrmMain::ConversionNotStarted(TFFEncoder* encoder, const QString& why)
{
    qCWarning(lcConversion).noquote() << "Conversion not started:" << why;
    const int row = RowOfEncoder(encoder);
    if (row >= 0)
        ListModel->SetValue(row, "texteta.text", "Failed");
    // Cleared before ContinueQueue, so that the queue does not find the failed encoder still
    // entered as the current one.
    if (FQueueEncoder == encoder)
        FQueueEncoder = nullptr;
    // Deferred, because AddTasks is still running with this encoder when it calls here.
    encoder->deleteLater();
    ContinueQueue();
    emit QueueStepped();
}

// Turns the stored identity into the row's present position; callers treat a negative result as a
// row that is gone.
int TFrmMain::RowOfEncoder(TFFEncoder* encoder) const
{
    return ListModel->RowOf(encoder->property(kRowIdProperty).toULongLong());
}

void TFrmMain::MyProgress(TFFEncoder* Sender, TProgressInfo* ProgressInfo)
{
    if (sType != "Convert" || !ProgressInfo || ProgressInfo->TotalDuration <= 0)
        return;
    const int row = RowOfEncoder(Sender);
    if (row < 0)
        return;
    // Multiplied before dividing, as this is whole-number arithmetic: 50 of 200 gives 5000 / 200 =
    // 25, while dividing first would give 0.
    const qint64 value = ProgressInfo->CurrentDuration * 100 / ProgressInfo->TotalDuration;
    ListModel->SetValue(row, "p1.value", static_cast<int>(value));
}

// Handles two kinds of report. One with a task index settles the row and moves the queue on; one
// with a negative index comes when the encoder is finished as a whole, and only then is the
// encoder released.
void TFrmMain::MyTerminate(TFFEncoder* Sender, const TTerminateInfo& TerminateInfo)
{
    if (TerminateInfo.TaskIndex < 0) {
        Sender->deleteLater(); // every task of this encoder has ended
        return;
    }
    if (sType != "Convert")
        return;
    const int row = RowOfEncoder(Sender);
    if (row >= 0) {
        if (TerminateInfo.Finished) {
            ListModel->SetValue(row, "texteta.text", "Done");
            // Set outright, as the last progress report may have stopped short of 100.
            ListModel->SetValue(row, "p1.value", 100);
        } else {
            // A failed or broken-off conversion: the row is not left on "Converting".
            qCWarning(lcConversion).noquote() << "Conversion failed:" << TerminateInfo.ExceptionMsg;
            ListModel->SetValue(row, "texteta.text", "Failed");
        }
    }
    // Compared first, so that the end of one encoder does not clear the entry of another that has
    // taken its place.
    if (FQueueEncoder == Sender)
        FQueueEncoder = nullptr;
    ContinueQueue();
    emit QueueStepped();
}
