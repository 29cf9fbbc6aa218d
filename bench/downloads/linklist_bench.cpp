// Appending 1,000 rows with 1280x720 thumbnails, and painting a list of 1,000 rows.
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"
#include "tests/support/samplepicture.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using vantelo::DownloadQueue;
using vantelo::EntryState;
using vantelo::QueueEntry;
using vantelo::TLinkListModel;

// The list's rows: the queue's entries, shown by the model.
struct ListedRows
{
    DownloadQueue queue;
    TLinkListModel model{&queue};
};
using vantelo::TLinkListView;

namespace {

constexpr int kRows = 1000;

// Models of the append benchmarks stay alive until the end, so that each run's growth of
// resident memory is memory that run took (freed memory would be reused by the next run).
std::vector<std::unique_ptr<ListedRows>>& Kept()
{
    static std::vector<std::unique_ptr<ListedRows>> kept;
    return kept;
}

// Resident memory of this process in KiB.
long RssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Eight 1280x720 frames saved as JPEG files in dir.
QStringList JpegFrames(const QTemporaryDir& dir)
{
    QStringList files;
    for (int i = 0; i < 8; ++i) {
        files << dir.filePath(QStringLiteral("thumb%1.jpg").arg(i));
        vantelo::SamplePicture(i, QSize(1280, 720)).save(files.back(), "JPG", 85);
    }
    return files;
}

void FillRow(ListedRows& rows, const QImage& picture, int i, int progress = 0, const QString& amount = {})
{
    rows.model.BeginBatch();
    QueueEntry e;
    e.address = QStringLiteral("https://www.example.test/watch?v=%1").arg(i);
    e.fileName = QStringLiteral("Some video title %1-abcdefghijk.mp4").arg(i);
    e.title = QStringLiteral("Some video title %1").arg(i);
    e.progress = progress;
    e.progressText = amount;
    const quint64 id = rows.queue.restore(e);
    if (!picture.isNull())
        rows.model.SetPicture(rows.model.RowOf(id), picture);
    rows.model.EndBatch();
}

// Thumbnails already decoded: the cost of scaling and keeping them.
void BM_Append1000RowsDecoded(benchmark::State& state)
{
    std::vector<QImage> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(vantelo::SamplePicture(i, QSize(1280, 720)));
    for (auto _ : state) {
        const long before = RssKiB();
        auto model = std::make_unique<ListedRows>();
        for (int i = 0; i < kRows; ++i)
            FillRow(*model, frames[i % frames.size()], i);
        const long after = RssKiB();
        state.counters["rss_before_KiB"] = before;
        state.counters["rss_growth_KiB"] = after - before;
        state.counters["KiB_per_row"] = double(after - before) / kRows;
        Kept().push_back(std::move(model));
    }
}
BENCHMARK(BM_Append1000RowsDecoded)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// As the window does it: each thumbnail read from a JPEG file (then scaled and kept).
void BM_Append1000RowsFromJpeg(benchmark::State& state)
{
    QTemporaryDir dir;
    const QStringList files = JpegFrames(dir);
    for (auto _ : state) {
        const long before = RssKiB();
        auto model = std::make_unique<ListedRows>();
        for (int i = 0; i < kRows; ++i)
            FillRow(*model, QImage(files[i % files.size()]), i);
        const long after = RssKiB();
        state.counters["rss_growth_KiB"] = after - before;
        state.counters["KiB_per_row"] = double(after - before) / kRows;
        Kept().push_back(std::move(model));
    }
}
BENCHMARK(BM_Append1000RowsFromJpeg)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same through LoadPicture, which decodes the file at a reduced size.
void BM_Append1000RowsLoadPicture(benchmark::State& state)
{
    QTemporaryDir dir;
    const QStringList files = JpegFrames(dir);
    for (auto _ : state) {
        const long before = RssKiB();
        auto model = std::make_unique<ListedRows>();
        for (int i = 0; i < kRows; ++i) {
            FillRow(*model, QImage(), i);
            model->model.LoadPicture(i, files[i % files.size()]);
        }
        const long after = RssKiB();
        state.counters["rss_growth_KiB"] = after - before;
        state.counters["KiB_per_row"] = double(after - before) / kRows;
        Kept().push_back(std::move(model));
    }
}
BENCHMARK(BM_Append1000RowsLoadPicture)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// One full repaint of the 880x384 list while scrolling through 1,000 rows.
void BM_PaintListOf1000(benchmark::State& state)
{
    ListedRows rows;
    const QImage frame = vantelo::SamplePicture(1, QSize(1280, 720));
    for (int i = 0; i < kRows; ++i)
        FillRow(rows, frame, i, i % 101, QStringLiteral("%1.00MiB").arg(i));
    TLinkListView view;
    view.SetLinkModel(&rows.model);
    view.resize(880, 384);
    view.show();
    QApplication::processEvents();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step++ * 997) % (bar->maximum() + 1));
        view.viewport()->render(&target);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintListOf1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Kept().clear();
    benchmark::Shutdown();
    return 0;
}
