// Start-up time to the end of the creation handler, on a first start (fresh HOME: folders, settings
// file and the 2.7 MB tool are made), on a second start (everything is there), and on a start
// with a kept list of 1,000 rows with pictures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "app/frmmain.h"
#include "app/startup.h"
#include "downloads/downloadqueue.h"
#include "downloads/queuestore.h"

static void BM_FirstStart(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        state.ResumeTiming();
        auto form = std::make_unique<TFrmMain>();
        benchmark::DoNotOptimize(form->paths().outputdir);
        state.PauseTiming();
        form.reset();
        home.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_SecondStart(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    {
        TFrmMain first;
    }
    for (auto _ : state) {
        TFrmMain form;
        benchmark::DoNotOptimize(form.paths().outputdir);
    }
}
BENCHMARK(BM_SecondStart)->Unit(benchmark::kMillisecond)->Iterations(10);

// Start-up with a kept list of 1,000 rows, each with its picture: the list is read, the rows
// restored into the queue and their pictures loaded into the list.
static void BM_StartWithKeptList(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QString support;
    {
        TFrmMain first;
        support = first.paths().SupportPath;
    }
    const vantelo::QueueStore store(support);
    std::vector<vantelo::KeptEntry> rows;
    for (int i = 0; i < 1000; ++i) {
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i % 360, 160, 200));
        const QString name = QStringLiteral("Clip number %1 with a title of some length-id%1.mp4").arg(i);
        const auto state = i < 600 ? vantelo::EntryState::Done
                                   : (i < 650 ? vantelo::EntryState::Failed : vantelo::EntryState::Waiting);
        rows.push_back({QStringLiteral("https://video.example/watch?v=%1&list=x").arg(i),
                        QStringLiteral("Clip number %1 with a title of some length").arg(i), name, support + "/" + name,
                        state, store.pictures().storePicture(picture).valueOr({})});
    }
    if (!store.save(rows)) {
        state.SkipWithError("the list could not be written");
        return;
    }
    for (auto _ : state) {
        TFrmMain form;
        if (form.queue().count() != 1000)
            state.SkipWithError("the list did not come back");
    }
}
BENCHMARK(BM_StartWithKeptList)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    // Built outside the bundle: the window takes its resources from the bundle's program folder.
    vantelo::useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
