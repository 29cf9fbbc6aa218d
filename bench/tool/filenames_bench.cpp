// Cost of the name rule on titles of growing length: the shortening to the file-system limit.
#include "tool/filenames.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

void BM_LongAsciiTitle(benchmark::State& state)
{
    const QString name = QString(state.range(0), u'x') + QStringLiteral("-id.mp4");
    for (auto _ : state)
        benchmark::DoNotOptimize(vantelo::safeFileComponent(name));
}
BENCHMARK(BM_LongAsciiTitle)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_LongCjkTitle(benchmark::State& state)
{
    const QString name = QString(state.range(0), QChar(0x65E5)) + QStringLiteral("-id.webm");
    for (auto _ : state)
        benchmark::DoNotOptimize(vantelo::safeFileComponent(name));
}
BENCHMARK(BM_LongCjkTitle)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

} // namespace
