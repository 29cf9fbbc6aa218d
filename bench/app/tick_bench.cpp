// The user-interface thread's cost of one progress tick (parse and row update), and the delay from
// the tool's exit to the completion step of a monitored run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <time.h>

#include "bench/downloads/progress_chunks.h"
#include "downloads/downloadprogress.h"
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "platform/process.h"

using namespace vantelo;

namespace {

// The parse, then the entry's change reaching the list model (as a progress figure would).
void Tick(DownloadQueue& queue, quint64 id, TDownloadProgress& progress, const QString& text)
{
    const TRowProgress update = progress.tick(text);
    if (update.p1Value)
        queue.conversionProgress(id, *update.p1Value);
}

void RunTicks(benchmark::State& state, const QString& text)
{
    DownloadQueue queue;
    TLinkListModel model(&queue);
    QueueEntry e;
    e.state = EntryState::Converting;
    const quint64 id = queue.restore(e);
    TDownloadProgress progress;
    for (auto _ : state)
        Tick(queue, id, progress, text);
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

} // namespace

static void BM_TickTypicalLine(benchmark::State& state)
{
    RunTicks(state, "\r[download]  47.1% of    3.46MiB at  388.60KiB/s ETA 00:04");
}
BENCHMARK(BM_TickTypicalLine);

static void BM_Tick64KiBChunk(benchmark::State& state)
{
    RunTicks(state, ProgressUpdates(64 * 1024));
}
BENCHMARK(BM_Tick64KiBChunk)->Unit(benchmark::kMicrosecond);

// The child writes the monotonic clock just before it exits; the completion step notes the clock.
static void BM_ExitToCompletion(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString stampFile = dir.path() + "/exit-stamp";
    double totalMs = 0;
    for (auto _ : state) {
        qint64 completedNs = 0;
        QEventLoop loop;
        MonitoredRun run;
        QObject::connect(&run, &MonitoredRun::finished, [&] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            completedNs = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
            loop.quit();
        });
        run.start({"/usr/bin/python3",
                   dir.path(),
                   {"-c", "import time,sys; time.sleep(0.2); open(sys.argv[1],'w').write(str(time.monotonic_ns()))",
                    stampFile},
                   RunLimits{std::chrono::milliseconds(0)}});
        loop.exec();
        QFile f(stampFile);
        f.open(QIODevice::ReadOnly);
        const qint64 exitNs = f.readAll().toLongLong();
        const double ms = (completedNs - exitNs) / 1e6;
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["delay_ms"] = totalMs / state.iterations();
}
BENCHMARK(BM_ExitToCompletion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
