// Several downloads at once: ten 12 s 1280x720 clips served by the local test server, each
// converted with the MP3 preset, in the window (offscreen). The time from "Download" to the last
// "Done" with one download at a time (download and conversion one after another) and with two at
// once, from one run. Goal: two at once take at most 0.6 times as long as one at a time.
//   Run: build/bench/downloads/simultaneous_bench
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include "app/frmmain.h"
#include "app/preferencescontroller.h"
#include "app/startup.h"
#include "app/widgets.h"
#include "downloads/downloadqueue.h"
#include "downloads/downloadsettings.h"
#include "support/local_server.h"

using namespace vantelo;

namespace {

constexpr int kClips = 10;

QString loadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

// Seconds from "Download" to the last "Done", or a negative number when a row did not end "Done".
double runQueue(const test::LocalHttpServer& server, int simultaneous)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    TFrmMain form;
    form.setShowHold(0);
    form.preferences().setDownloadPreferences({simultaneous, Quality::Best});
    form.CheckBox1->setChecked(true);
    for (int i = 1; i <= kClips; ++i)
        form.queue().add({server.url(QStringLiteral("/page%1.html").arg(i)),
                          QStringLiteral("Clip %1-clip%1.mp4").arg(i), QStringLiteral("Clip %1").arg(i)});
    QElapsedTimer clock;
    clock.start();
    form.CornerButton2Click(form.CornerButton2);
    auto settled = [&] {
        for (int i = 0; i < form.queue().count(); ++i) {
            const EntryState s = form.queue().at(i).state;
            if (s != EntryState::Done && s != EntryState::Failed)
                return false;
        }
        return true;
    };
    if (!QTest::qWaitFor(settled, 30 * 60 * 1000))
        return -1;
    const double seconds = clock.elapsed() / 1000.0;
    for (int i = 0; i < form.queue().count(); ++i)
        if (form.queue().at(i).state != EntryState::Done)
            return -1;
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    // Built outside the bundle: the window takes its resources from the bundle's program folder.
    vantelo::useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    test::LocalHttpServer server(root.path());
    if (!server.ok()) {
        std::fprintf(stderr, "local server: %s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("Making %d clips of 12 s, 1280x720 ...\n", kClips);
    for (int i = 1; i <= kClips; ++i) {
        const QString clip = root.path() + QStringLiteral("/clip%1.mp4").arg(i);
        if (!test::MakeTestVideo(clip, 12.0, QStringLiteral("1280x720"))) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(clip));
            return 1;
        }
        QFile page(root.path() + QStringLiteral("/page%1.html").arg(i));
        if (!page.open(QIODevice::WriteOnly))
            return 1;
        page.write(QStringLiteral("<html><head><title>page</title>\n<meta property=\"og:title\" content=\"Clip %1\">\n"
                                  "<meta property=\"og:video\" content=\"%2\">\n</head><body></body></html>\n")
                       .arg(i)
                       .arg(server.url(QStringLiteral("/clip%1.mp4").arg(i)))
                       .toUtf8());
    }
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    const double one = runQueue(server, 1);
    std::printf("1 at a time: %.1f s (load average %s)\n", one, qPrintable(loadAverage()));
    const double two = runQueue(server, 2);
    std::printf("2 at once:   %.1f s (load average %s)\n", two, qPrintable(loadAverage()));
    if (one <= 0 || two <= 0) {
        std::printf("a row did not end \"Done\"\n");
        return 1;
    }
    std::printf("ratio 2/1: %.2f (goal at most 0.60)\n", two / one);
    return 0;
}
