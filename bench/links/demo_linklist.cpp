// A window with the link list filled with sample rows in the window theme.
//   demo_linklist            shows it
//   demo_linklist out.png    saves a picture of it (hovering row 2) and quits
#include "app/looks.h"
#include "links/linklistmodel.h"
#include "links/linklistview.h"
#include "links/linkrowdelegate.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace vantelo;

namespace {

// Paints a diagonal gradient with a triangle over it. Both hues come from the row number, so the
// rows are easy to tell apart: row 3 gets 159 and 291. The remainder keeps each hue within the 0
// to 359 that fromHsv accepts.
QImage SampleThumbnail(int i)
{
    QImage img(320, 180, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 320, 180);
    g.setColorAt(0, QColor::fromHsv(i * 53 % 360, 150, 230));
    g.setColorAt(1, QColor::fromHsv(i * 97 % 360, 200, 90));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(135, 55), QPoint(195, 90), QPoint(135, 125)}));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vantelo"));
    window.setWindowIcon(AppIcon());
    window.setStyleSheet(WindowStyleSheet());
    window.setFixedSize(880, 500);

    auto* model = new TLinkListModel(&window);
    const struct
    {
        const char* title;
        const char* status;
        const char* amount;
        int progress;
    } rows[] = {
        {"A walk through the old harbour at dawn", "Done", "", 100},
        {"Building a wooden boat, part 3", "Speed: 742.1 KB/s ETA: 00:41", "12.40MiB", 47},
        {"Lecture: numerical methods for ODEs (full course, recorded live in the great hall)", "Converting", "", 63},
        {"Guitar lesson 12", "Failed", "", 100},
        {"Cooking with cast iron", "Waiting", "", 0},
        {"Timelapse of the northern lights", "Waiting", "", 0},
        {"Seventh row, below the fold", "Waiting", "", 0},
    };
    int i = 0;
    for (const auto& r : rows) {
        // Everything for one row is set between BeginBatch and EndBatch, so the two must stay
        // paired in each turn, whatever is skipped in between.
        model->BeginBatch();
        const int row = model->AppendRow();
        if (i != 4) // one row without a picture: an empty frame
            model->SetPicture(row, SampleThumbnail(i));
        model->SetValue(row, "texteta.text", QString::fromUtf8(r.status));
        model->SetValue(row, "textname.text", QStringLiteral("video%1.mp4").arg(i));
        model->SetTagString(row, QStringLiteral("https://example.test/watch?v=%1").arg(i));
        model->SetValue(row, "info.name", QStringLiteral("button%1").arg(row));
        model->SetValue(row, "Rectangle1.name", QStringLiteral("item%1").arg(row));
        model->SetValue(row, "Rectangle2.visible", false);
        model->SetValue(row, "depth", QString::fromUtf8(r.title));
        model->SetValue(row, "textProgress.text", QString::fromUtf8(r.amount));
        model->SetValue(row, "p1.value", r.progress);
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
    // The list starts where the 57 pixel bar ends and reaches down to 441, which leaves 59 pixels
    // of the window free beneath it.
    list->setGeometry(0, 57, 880, 384);

    // Made after the list, so it stacks above it as a later sibling. It is centred in the window:
    // (880 - 300) / 2 = 290 across and (500 - 60) / 2 = 220 down.
    auto* panel = new QFrame(&window);
    panel->setGeometry(290, 220, 300, 60);
    auto* label = new QLabel(QStringLiteral("Please wait..."), panel);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, 0, 300, 60);
    ApplyListPanelStyle(panel);

    // The removal is queued, so the row goes from the event loop and not while the list is still
    // emitting the signal. The id is captured instead of a row number because rows may shift
    // before the call runs; RowOf finds the place at that moment.
    QObject::connect(list, &TLinkListView::InfoClicked, list, [model](quint64 id) {
        QMetaObject::invokeMethod(
            model, [model, id] { model->RemoveRowAt(model->RowOf(id)); }, Qt::QueuedConnection);
    });

    window.show();
    if (argc > 1) {
        const QString out = QString::fromLocal8Bit(argv[1]);
        // The 200 ms give the window some turns of the event loop to show itself first. Locals can
        // be captured by reference because app.exec keeps main's frame alive until quit.
        QTimer::singleShot(200, &window, [&, out] {
            list->RowDelegate()->SetHoverRow(model->RowId(2));
            // update only schedules a repaint, so the events are processed before the grab.
            list->viewport()->update();
            QApplication::processEvents();
            window.grab().save(out);
            QApplication::quit();
        });
    }
    return app.exec();
}
