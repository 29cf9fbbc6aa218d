// Cost of the kept list with 1,000 rows that have pictures: writing the list (after every change
// of a row), reading it back with its pictures (at start-up), and keeping one picture (when a
// row is added). Run: build/bench/downloads/vantelo_queuestore_bench
#include "downloads/queuestore.h"
#include "tests/support/samplepicture.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace {

constexpr int kRows = 1000;

vantelo::KeptEntry entry(int i, const QString& picture)
{
    const QString title = QStringLiteral("Vidéo numéro %1 – a title of ordinary length & more").arg(i);
    const vantelo::EntryState states[] = {vantelo::EntryState::Done, vantelo::EntryState::Failed,
                                          vantelo::EntryState::Waiting};
    return vantelo::KeptEntry{
        QStringLiteral("https://www.example.test/watch?v=%1&list=PL42").arg(i, 11, 10, QChar('0')),
        title,
        title + ".mp4",
        "/home/someone/Documents/Vantelo/" + title + ".mp4",
        states[i % 3],
        picture};
}

// A support folder holding 1,000 kept rows with their pictures, made once.
struct Kept
{
    QTemporaryDir dir;
    vantelo::QueueStore store{dir.path()};
    std::vector<vantelo::KeptEntry> rows;

    Kept()
    {
        for (int i = 0; i < kRows; ++i)
            rows.push_back(entry(i, store.pictures().storePicture(vantelo::SamplePicture(i)).valueOr(QString())));
        (void)store.save(rows);
    }
};

Kept& kept()
{
    static Kept k;
    return k;
}

void BM_Save1000Rows(benchmark::State& state)
{
    Kept& k = kept();
    for (auto _ : state) {
        const vantelo::Status s = k.store.save(k.rows);
        if (!s)
            state.SkipWithError(s.error().toStdString().c_str());
    }
    state.counters["list_KiB"] = double(QFileInfo(k.store.filePath()).size()) / 1024;
}
BENCHMARK(BM_Save1000Rows)->Unit(benchmark::kMillisecond);

void BM_Load1000Rows(benchmark::State& state)
{
    Kept& k = kept();
    for (auto _ : state) {
        auto rows = k.store.load();
        if (!rows || rows->size() != size_t(kRows))
            state.SkipWithError("the list did not come back");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_Load1000Rows)->Unit(benchmark::kMillisecond);

// What start-up does: the list, then every row's picture.
void BM_Load1000RowsWithPictures(benchmark::State& state)
{
    Kept& k = kept();
    for (auto _ : state) {
        auto rows = k.store.load();
        int pictures = 0;
        for (const auto& r : rows.valueOr({}))
            pictures += !k.store.pictures().loadPicture(r.pictureFile).isNull();
        if (pictures != kRows)
            state.SkipWithError("pictures missing");
    }
}
BENCHMARK(BM_Load1000RowsWithPictures)->Unit(benchmark::kMillisecond);

// When a row is added: its thumbnail scaled and written.
void BM_StoreOnePicture(benchmark::State& state)
{
    QTemporaryDir dir;
    vantelo::QueueStore store(dir.path());
    const QImage img = vantelo::SamplePicture(7);
    for (auto _ : state) {
        auto name = store.pictures().storePicture(img);
        if (!name)
            state.SkipWithError(name.error().toStdString().c_str());
        benchmark::DoNotOptimize(name);
    }
    const QFileInfoList files = QDir(store.pictures().folder()).entryInfoList(QDir::Files);
    if (!files.isEmpty())
        state.counters["picture_bytes"] = double(files.first().size());
}
BENCHMARK(BM_StoreOnePicture)->Unit(benchmark::kMicrosecond);

} // namespace
