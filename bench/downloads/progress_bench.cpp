// Cost of one progress tick (TDownloadProgress::tick: the parse and the row's values) on the tool's
// output, from the first tick of a download.
#include "bench/downloads/progress_chunks.h"
#include "downloads/downloadprogress.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QString>

namespace {

void run(benchmark::State& state, const QString& text)
{
    const QLocale locale = QLocale::c();
    for (auto _ : state) {
        vantelo::TDownloadProgress progress;
        auto row = progress.tick(text, locale);
        benchmark::DoNotOptimize(row);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}

void BM_TypicalLine(benchmark::State& state)
{
    run(state, QStringLiteral("\r[download]  47.1% of    3.46MiB at  388.60KiB/s ETA 00:04"));
}
BENCHMARK(BM_TypicalLine);

// 64 KiB of updates between two reads: only the newest update is read.
void BM_Chunk64KiBOfUpdates(benchmark::State& state)
{
    run(state, ProgressUpdates(64 * 1024));
}
BENCHMARK(BM_Chunk64KiBOfUpdates);

// 64 KiB with no update at all (a long message): every line is looked at.
void BM_Chunk64KiBNoMatch(benchmark::State& state)
{
    QString text;
    while (text.size() < 64 * 1024)
        text += QStringLiteral("[generic] Extracting information from a page without progress, line after line\n");
    run(state, text);
}
BENCHMARK(BM_Chunk64KiBNoMatch);

// A long digit run before a unit that does not fit, on one line.
void BM_DigitRun(benchmark::State& state)
{
    run(state, QString(state.range(0), QChar(u'7')) + QStringLiteral("xKiB"));
}
BENCHMARK(BM_DigitRun)->Arg(1024)->Arg(8 * 1024)->Arg(32 * 1024)->Unit(benchmark::kMillisecond);

} // namespace
