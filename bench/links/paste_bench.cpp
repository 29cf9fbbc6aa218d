// Paste to row: the window (offscreen) takes a pasted page address of the local test server
// until its row is in the list, measured next to one bare run of the same tool query, in the
// same run. Goal: paste-to-row at most 1.2 times the bare run.
//   Run: build/bench/links/paste_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/frmmain.h"
#include "app/startup.h"
#include "app/widgets.h"
#include "downloads/ui/linklistmodel.h"
#include "links/intake.h"
#include "links/linkintake.h"
#include "platform/process.h"
#include "support/local_server.h"
#include "tool/commands.h"

using namespace vantelo;

namespace {

struct Site
{
    QTemporaryDir root;
    std::unique_ptr<test::LocalHttpServer> server;
    QString page;
};

Site& TheSite()
{
    static Site site;
    if (!site.server) {
        const QDir r(site.root.path());
        test::MakeTestVideo(r.filePath("clip.mp4"), 2.0);
        test::MakeTestPicture(r.filePath("thumb.jpg"), QStringLiteral("jpg"));
        site.server = std::make_unique<test::LocalHttpServer>(site.root.path());
        QFile f(r.filePath("index.html"));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("<!DOCTYPE html>\n<html><head><title>Bars Movie</title>\n"
                               "<meta property=\"og:title\" content=\"Bars Movie\">\n"
                               "<meta property=\"og:image\" content=\"%1\">\n"
                               "<meta property=\"og:video\" content=\"%2\">\n"
                               "</head><body></body></html>\n")
                    .arg(site.server->url("/thumb.jpg"), site.server->url("/clip.mp4"))
                    .toUtf8());
        site.page = site.server->url("/index.html");
    }
    return site;
}

std::unique_ptr<TFrmMain> window; // goes before the application object

TFrmMain& TheWindow()
{
    if (!window) {
        window = std::make_unique<TFrmMain>();
        window->setShowHold(0);
        window->show();
    }
    return *window;
}

void BM_BareQuery(benchmark::State& state)
{
    const QString page = TheSite().page;
    TFrmMain& w = TheWindow();
    for (auto _ : state) {
        const QString stem = CreateTempFileName();
        QElapsedTimer t;
        t.start();
        RunLimits limits;
        limits.deadline = std::chrono::seconds(60); // as the intake's own query
        const RunOutput out = runToEnd({kToolName, w.paths().appPath, intakeQueryArguments(page, stem), limits});
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        removeThumbnailFiles(QDir(w.paths().appPath), stem);
        if (!out.text().contains("Bars Movie"))
            state.SkipWithError("the query gave no name");
    }
}

void BM_PasteToRow(benchmark::State& state)
{
    const QString page = TheSite().page;
    TFrmMain& w = TheWindow();
    for (auto _ : state) {
        const int before = w.ListModel->Count();
        QGuiApplication::clipboard()->setText(page);
        QElapsedTimer t;
        t.start();
        w.CornerButton1->click();
        // A row that did not come is told below.
        static_cast<void>(QTest::qWaitFor([&] { return w.ListModel->Count() > before; }, 120000));
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (w.ListModel->Value(before, "depth").toString() != "Bars Movie")
            state.SkipWithError("the row has another title");
    }
}

} // namespace

// Both in the same program run, one after the other.
BENCHMARK(BM_BareQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_PasteToRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

int main(int argc, char** argv)
{
    // Built outside the bundle: the window takes its resources from the bundle's program folder.
    vantelo::useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(proxy);
    qputenv("no_proxy", "127.0.0.1,localhost");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    return 0;
}
