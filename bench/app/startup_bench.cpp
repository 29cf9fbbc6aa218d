// Start-up time to the end of the creation handler, on a first start (fresh HOME: folders, settings
// file and the 2.7 MB tool are made) and on a second start (everything is there).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "app/frmmain.h"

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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
