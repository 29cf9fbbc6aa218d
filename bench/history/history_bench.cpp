// The history with 100,000 entries: opening the file (the worker's check and schema step), the
// history window up to its first page, each character typed into its search up to the filtered
// page, the cost of adding an entry on the calling thread, and the program's start-up with a
// history of 100,000 entries beside a start without one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/frmmain.h"
#include "app/startup.h"
#include "history/historydatabase.h"
#include "history/historystore.h"
#include "history/ui/frmhistory.h"
#include "history/ui/historymodel.h"

using namespace vantelo;

namespace {

constexpr int kEntries = 100000;

// A history of 100,000 entries with titles of common words, made once per program run.
const QString& bigHistory()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    path = HistoryStore::fileIn(dir.path());
    static const char* words[] = {"northern", "lights",     "cooking", "pasta",   "city",   "walk",    "music",
                                  "live",     "concert",    "travel",  "guide",   "review", "trailer", "news",
                                  "football", "highlights", "lecture", "physics", "garden", "tour"};
    QList<HistoryEntry> entries;
    entries.reserve(kEntries);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    for (int i = 0; i < kEntries; ++i) {
        HistoryEntry e;
        e.title = QStringLiteral("%1 %2 %3 part %4")
                      .arg(QLatin1String(words[i % 20]), QLatin1String(words[(i / 20) % 20]),
                           QLatin1String(words[(i / 400) % 20]))
                      .arg(i);
        e.address = QStringLiteral("https://video.example/watch?v=v%1").arg(i);
        e.site = QStringLiteral("video.example");
        e.toolId = QStringLiteral("v%1").arg(i);
        e.savedFile = QStringLiteral("/home/user/Documents/Vantelo/%1-v%2.mp4").arg(e.title).arg(i);
        e.size = 1000000 + i;
        e.ended = start.addSecs(i * 300);
        e.started = e.ended.addSecs(-60);
        e.outcome = i % 10 == 0 ? HistoryOutcome::Failed : HistoryOutcome::Done;
        entries << e;
    }
    HistoryDatabase db(path, QStringLiteral("bench-fill"));
    if (!db.open() || !db.takeInOnce(entries, QStringLiteral("bench")))
        qFatal("the history could not be filled");
    return path;
}

// A store on the big history, once its file is open.
std::unique_ptr<HistoryStore> openBig()
{
    auto store = std::make_unique<HistoryStore>(bigHistory());
    store->waitForQueued();
    QCoreApplication::processEvents();
    return store;
}

bool waitLoaded(HistoryModel& model)
{
    return QTest::qWaitFor([&] { return model.isLoaded(); }, 20000);
}

} // namespace

static void BM_OpenHistoryFile(benchmark::State& state)
{
    bigHistory();
    for (auto _ : state) {
        HistoryStore store(bigHistory());
        store.waitForQueued();
    }
}
BENCHMARK(BM_OpenHistoryFile)->Unit(benchmark::kMillisecond)->Iterations(10);

// From the command to the first page in the table.
static void BM_HistoryWindowOpens(benchmark::State& state)
{
    auto store = openBig();
    for (auto _ : state) {
        TfrmHistory window(*store);
        window.show();
        if (!waitLoaded(*window.Model) || window.Model->rowCount() != HistoryModel::kPageSize)
            state.SkipWithError("no first page");
    }
}
BENCHMARK(BM_HistoryWindowOpens)->Unit(benchmark::kMillisecond)->Iterations(10);

// Each character typed, up to its filtered page (one iteration a character; the word is typed
// again from the start once it is complete).
static void BM_TypedCharacterFilters(benchmark::State& state)
{
    auto store = openBig();
    TfrmHistory window(*store);
    window.show();
    waitLoaded(*window.Model);
    const QString typed = QStringLiteral("lights tour 12");
    qsizetype at = 0;
    double slowest = 0;
    for (auto _ : state) {
        if (at == typed.size()) {
            window.EditSearch->clear();
            waitLoaded(*window.Model);
            at = 0;
        }
        QElapsedTimer timer;
        timer.start();
        window.EditSearch->insert(QString(typed[at++]));
        if (!waitLoaded(*window.Model))
            state.SkipWithError("no page");
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["slowest_ms"] = slowest * 1000;
}
BENCHMARK(BM_TypedCharacterFilters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(42);

// What adding an entry costs the thread that adds it (the write itself is the worker's).
static void BM_AddEntryOnTheCallingThread(benchmark::State& state)
{
    auto store = openBig();
    HistoryEntry e;
    e.title = QStringLiteral("A new download");
    e.address = QStringLiteral("https://video.example/watch?v=new");
    e.outcome = HistoryOutcome::Done;
    for (auto _ : state)
        store->add(e);
    // After the timed loop: the writes themselves are the worker's.
    store->waitForQueued();
}
BENCHMARK(BM_AddEntryOnTheCallingThread)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The program's start-up (to the end of the creation handler) with and without a history.
static void startUp(benchmark::State& state, bool withHistory)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QString support;
    {
        TFrmMain first;
        support = first.paths().SupportPath;
    }
    QFile::remove(HistoryStore::fileIn(support));
    if (withHistory && !QFile::copy(bigHistory(), HistoryStore::fileIn(support))) {
        state.SkipWithError("the history could not be copied");
        return;
    }
    for (auto _ : state) {
        auto form = std::make_unique<TFrmMain>();
        benchmark::DoNotOptimize(form->paths().outputdir);
        // Closing waits for the history's worker (its check of the file): not start-up.
        state.PauseTiming();
        form.reset();
        if (!withHistory)
            QFile::remove(HistoryStore::fileIn(support));
        state.ResumeTiming();
    }
}

static void BM_StartWithoutHistory(benchmark::State& state)
{
    startUp(state, false);
}
BENCHMARK(BM_StartWithoutHistory)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_StartWithHistoryOf100000(benchmark::State& state)
{
    startUp(state, true);
}
BENCHMARK(BM_StartWithHistoryOf100000)->Unit(benchmark::kMillisecond)->Iterations(10);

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
