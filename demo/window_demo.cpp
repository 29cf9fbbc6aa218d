// Shows the main window with sample rows (or with the format menu open, or the Preferences dialog
// on its Downloads tab) for screenshots.
// Usage: window_demo [rows|menu|preferences]   (runs in a temporary HOME; the tool is never run)
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "app/frmmain.h"
#include "app/frmpreferences.h"
#include "app/preferencescontroller.h"
#include "app/startup.h"
#include "app/widgets.h"
#include "downloads/downloadqueue.h"
#include "tests/support/samplepicture.h"

using namespace vantelo;

namespace {

// Hands the queue a ready-made entry with the given state and progress, so a row can look half
// downloaded without a run behind it. Address and file name are derived from the title, so titles
// should differ.
void AddSampleRow(TFrmMain& form, const QString& title, const QImage& picture, EntryState state = EntryState::Waiting,
                  int progress = 0, const QString& progressText = {}, const QString& speedText = {})
{
    QueueEntry e;
    e.address = "https://example.org/watch/" + title;
    e.fileName = title + "-abc123.mp4";
    e.title = title;
    e.state = state;
    e.progress = progress;
    e.progressText = progressText;
    e.speedText = speedText;
    e.picture = picture;
    form.queue().restore(e);
}

} // namespace

int main(int argc, char** argv)
{
    // Built outside the bundle: the window takes its resources from the bundle's program folder.
    vantelo::useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/"));
    // Declared before the application and the form, so the folder is deleted only after both are
    // gone. HOME is set before either is built, so that whatever they look up under it lands in
    // the temporary folder.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    // Read after QApplication has taken its own options out of argc and argv. A word other than
    // "menu" or "preferences" simply leaves the plain rows on show.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("rows");
    TFrmMain form;
    form.setShowHold(0);
    AddSampleRow(form, "Mountain lake at dawn", SamplePicture(1), EntryState::Done, 100);
    AddSampleRow(form, "How to bake sourdough bread", SamplePicture(2), EntryState::Downloading, 45,
                 "5.55 MB of 12.34 MB", "Speed: 512.00 KB/s ETA: 00:13");
    AddSampleRow(form, "City lights timelapse", SamplePicture(3));
    form.show();
    if (mode == "menu") {
        // The menus open in steps, each from a timer started by the step before, so that a menu is
        // laid out on screen before its geometry places the next one. The presses and popups are
        // made in code, without a real mouse.
        QTimer::singleShot(500, &form, [&form] {
            form.formatbuttonMouseDown(form.formatbutton, Qt::LeftButton, {}, 10, 10);
            // Guards the first() call further down, which needs at least one action in the video
            // menu.
            if (!form.MenuVideo->actions().isEmpty()) {
                QTimer::singleShot(300, &form, [&form] {
                    form.PopupMenu1->setActiveAction(form.MenuVideo->menuAction());
                    form.MenuVideo->popup(form.PopupMenu1->geometry().topRight());
                    // The first action may be a plain entry without a submenu; then the sequence
                    // ends with the video menu open.
                    if (QMenu* group = form.MenuVideo->actions().first()->menu())
                        QTimer::singleShot(300, &form, [&form, group] {
                            form.MenuVideo->setActiveAction(group->menuAction());
                            // Puts the submenu at the right edge of the video menu, lowered to the
                            // height of the action it belongs to.
                            group->popup(form.MenuVideo->geometry().topRight() +
                                         QPoint(0, form.MenuVideo->actionGeometry(group->menuAction()).top()));
                        });
                });
            }
        });
    }
    if (mode == "preferences") {
        QTimer::singleShot(500, &form, [&form] {
            form.PreferencesClick(nullptr);
            // The dialog is asked for only after the click handler has returned, and the tab is
            // left alone when there is none. Index 1 is the second tab.
            if (TfrmPreferences* dialog = form.preferences().dialog())
                dialog->Tabs->setCurrentIndex(1);
        });
    }
    return app.exec();
}
