// A window with the link list filled with sample rows in the window theme.
//   list_demo            shows it
//   list_demo out.png    saves a picture of it (hovering row 2) and quits
#include "app/looks.h"
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"
#include "downloads/ui/linkrowdelegate.h"
#include "tests/support/samplepicture.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace vantelo;

// Queue, model, list and panel are children of the window, which frees them. The window is
// declared after the application object and so is destroyed before it, as Qt requires of widgets.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vantelo"));
    window.setWindowIcon(appIcon());
    window.setStyleSheet(windowStyleSheet());
    window.setFixedSize(880, 500);

    auto* queue = new DownloadQueue(&window);
    auto* model = new TLinkListModel(queue, &window);
    // One sample for each state shown, plus a title too long for a row and enough rows to need
    // scrolling.
    const struct
    {
        const char* title;
        EntryState state;
        const char* speed;
        const char* amount;
        int progress;
    } rows[] = {
        {"A walk through the old harbour at dawn", EntryState::Done, "", "", 100},
        {"Building a wooden boat, part 3", EntryState::Downloading, "Speed: 742.1 KB/s ETA: 00:41", "12.40MiB", 47},
        {"Lecture: numerical methods for ODEs (full course, recorded live in the great hall)", EntryState::Converting,
         "", "", 63},
        {"Guitar lesson 12", EntryState::Failed, "", "", 100},
        {"Cooking with cast iron", EntryState::Waiting, "", "", 0},
        {"Timelapse of the northern lights", EntryState::Waiting, "", "", 0},
        {"Seventh row, below the fold", EntryState::Waiting, "", "", 0},
    };
    int i = 0;
    // Each row gets a batch of its own, opened before the entry is restored and closed after it.
    // The index i makes file names and addresses differ from row to row.
    for (const auto& r : rows) {
        model->BeginBatch();
        QueueEntry e;
        e.title = QString::fromUtf8(r.title);
        e.state = r.state;
        e.speedText = QString::fromUtf8(r.speed);
        e.fileName = QStringLiteral("video%1.mp4").arg(i);
        e.address = QStringLiteral("https://example.test/watch?v=%1").arg(i);
        e.progressText = QString::fromUtf8(r.amount);
        e.progress = r.progress;
        if (i != 4) // one row without a picture: an empty frame
            e.picture = SamplePicture(i);
        queue->restore(e);
        model->EndBatch();
        ++i;
    }

    auto* top = new QWidget(&window);
    top->setObjectName(QStringLiteral("ToolBar1"));
    top->setAttribute(Qt::WA_StyledBackground, true);
    top->setGeometry(0, 0, 880, 57);
    auto* list = new TLinkListView(&window);
    list->setObjectName(QStringLiteral("ListBox1"));
    list->SetLinkModel(model);
    // The list starts right below the 57 pixel bar and ends at 57 + 384 = 441, which leaves 59
    // pixels of the window free beneath it.
    list->setGeometry(0, 57, 880, 384);

    auto* panel = new QFrame(&window);
    // Centred in the window: (880 - 300) / 2 = 290 and (500 - 60) / 2 = 220. The panel is created
    // after the list, so it is stacked above it.
    panel->setGeometry(290, 220, 300, 60);
    auto* label = new QLabel(QStringLiteral("Please wait..."), panel);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, 0, 300, 60);
    applyListPanelStyle(panel);

    QObject::connect(list, &TLinkListView::InfoClicked, list, [queue](quint64 id) {
        // The removal is queued, so it runs from the event loop after the list has finished
        // handling the click, not while the list is still working with the row that would vanish.
        QMetaObject::invokeMethod(
            queue, [queue, id] { queue->remove(id); }, Qt::QueuedConnection);
    });

    window.show();
    if (argc > 1) {
        const QString out = QString::fromLocal8Bit(argv[1]);
        // The delay counts from here but fires only inside app.exec(), so the window has had time
        // to appear. Capturing the locals by reference works because main stays in exec()
        // meanwhile; out is copied since its block ends before that.
        QTimer::singleShot(200, &window, [&, out] {
            list->RowDelegate()->SetHoverRow(model->RowId(2));
            // update() only schedules a repaint; processEvents() then carries it out, so the hover
            // look is in place before the picture is taken.
            list->viewport()->update();
            QApplication::processEvents();
            window.grab().save(out);
            QApplication::quit();
        });
    }
    return app.exec();
}
