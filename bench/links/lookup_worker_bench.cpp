// The lookup worker, in the window (offscreen) against the local test server. Each figure is taken
// in alternating pairs beside the bare tool runs it replaces, in the same run, and the medians are
// compared; the machine's load is printed before and after each part.
//  1. Paste to row (the titled row in the list) beside one bare run of the paste's query.
//     Goal: at most 0.5 times, aiming at 0.15.
//  2. 20 page addresses from a file until all 20 rows have their titles, beside 20 bare runs of the
//     paste's query one after another. Goal: at most 0.1 times.
//  3. The worker's memory (resident set) after 10 lookups and after 1,000, with its periodic
//     restart turned off. Goal: within 20 MB.
//   Run: build/bench/links/lookup_worker_bench [pairs] [lookups for part 3]
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/frmmain.h"
#include "app/startup.h"
#include "app/widgets.h"
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "links/intake.h"
#include "links/linkadder.h"
#include "platform/process.h"
#include "support/local_server.h"
#include "tool/commands.h"
#include "tool/lookuprun.h"
#include "tool/lookupworker.h"

using namespace vantelo;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Keeps the first three fields, so "0.52 0.58 0.59 1/467 12345" becomes "0.52 0.58 0.59". Where
// the file can't be opened, as on macOS, the answer is a question mark.
QString loadText()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

// Takes a copy because it sorts, which leaves the caller's figures in the order they were
// measured. An even count averages the middle two: 4, 1, 3, 2 gives 2.5. An empty vector gives 0,
// before n / 2 - 1 could wrap round below zero.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString list(const std::vector<double>& v)
{
    QStringList parts;
    for (double x : v)
        parts << QString::number(x, 'f', 2);
    return parts.join(u' ');
}

// One bare run of the paste's query, in seconds.
double bareRun(const QString& tools, const QString& page)
{
    const QString stem = CreateTempFileName();
    QElapsedTimer t;
    t.start();
    RunLimits limits;
    limits.deadline = std::chrono::seconds(60);
    const RunOutput out = runToEnd({kToolName, tools, intakeQueryArguments(page, stem), limits});
    // The clock is read before the thumbnail files are removed, so the clean-up isn't counted.
    const double s = t.nsecsElapsed() / 1e9;
    removeThumbnailFiles(QDir(tools), stem);
    // Each test page is titled Clip and a number, so output without it means the query failed.
    // That is only reported; the time still counts.
    if (!out.text().contains("Clip "))
        std::fprintf(stderr, "a bare run gave no name\n");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // At least one pair, since paste.front() below needs an element. atoi gives 0 for text that is
    // no number, which becomes 1 here.
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    // At least 20 lookups, so that the reading after the tenth is taken whatever the argument.
    const int manyLookups = argc > 2 ? std::max(20, atoi(argv[2])) : 1000;
    vantelo::useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/"));
    QTemporaryDir home;
    // The environment is prepared before QApplication and the window exist: Qt picks its platform
    // while QApplication is constructed, and the window then starts with the temporary home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(proxy);
    qputenv("no_proxy", "127.0.0.1,localhost");
    QApplication app(argc, argv);

    QTemporaryDir root;
    const QDir r(root.path());
    if (!test::MakeTestVideo(r.filePath("clip.mp4"), 1.0) || !test::MakeTestPicture(r.filePath("thumb.jpg"), "jpg")) {
        std::fprintf(stderr, "no test media\n");
        return 1;
    }
    test::LocalHttpServer server(root.path());
    if (!server.ok()) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(server.error()));
        return 1;
    }
    QStringList pages;
    for (int i = 1; i <= 20; ++i) {
        const QString name = QStringLiteral("v%1").arg(i);
        QFile::link(r.filePath("clip.mp4"), r.filePath(name + ".mp4"));
        writeFile(r.filePath(name + ".html"),
                  QStringLiteral("<html><head><title>p</title>\n<meta property=\"og:title\" content=\"Clip %1\">\n"
                                 "<meta property=\"og:image\" content=\"%2\">\n<meta property=\"og:video\" "
                                 "content=\"%3\">\n</head><body></body></html>\n")
                      .arg(i)
                      .arg(server.url("/thumb.jpg"), server.url("/" + name + ".mp4"))
                      .toUtf8());
        pages << server.url("/" + name + ".html");
    }
    const QString listFile = r.filePath("links.txt");
    writeFile(listFile, (pages.join('\n') + '\n').toUtf8());

    // Held by pointer so that it can be destroyed before part 3. queue, worker and clearList refer
    // into it and must not be used after the reset.
    auto window = std::make_unique<TFrmMain>();
    window->setShowHold(0);
    window->setNotice([](const QString&) {});
    window->show();
    const QString tools = window->paths().appPath;
    DownloadQueue& queue = window->queue();
    LookupWorker& worker = window->lookupWorker();
    auto clearList = [&] {
        while (queue.count() > 0)
            queue.remove(queue.at(0).id);
    };
    // The worker warms once the window shows; the first paste comes after that.
    if (!QTest::qWaitFor([&] { return worker.workerCount() > 0 && !worker.isBusy(); }, 120000))
        std::fprintf(stderr, "no lookup worker runs: the figures below are runs of their own\n");

    // 1. Paste to row, beside a bare run.
    std::printf("load before: %s\n", qPrintable(loadText()));
    std::vector<double> bare, paste;
    for (int i = 0; i < pairs; ++i) {
        // Pages repeat after 20 pairs, and the title check below uses the same remainder: with i
        // at 20, page v1 is pasted and Clip 1 expected.
        const QString page = pages[i % pages.size()];
        bare.push_back(bareRun(tools, page));
        // The count before the paste is also the index at which the new row is expected, and the
        // title check reads that row.
        const int before = window->ListModel->Count();
        QGuiApplication::clipboard()->setText(page);
        QElapsedTimer t;
        t.start();
        // The clipboard is filled before the clock starts, so the figure covers the click up to
        // the new row. qWaitFor runs the event loop meanwhile; a wait that times out is reported
        // and still enters the figures.
        window->CornerButton1->click();
        if (!QTest::qWaitFor([&] { return window->ListModel->Count() > before; }, 120000))
            std::fprintf(stderr, "no row came\n");
        paste.push_back(t.nsecsElapsed() / 1e9);
        if (window->ListModel->Value(before, "depth").toString() != QStringLiteral("Clip %1").arg(i % 20 + 1))
            std::fprintf(stderr, "the row has another title\n");
    }
    std::printf("paste to row: median %.3f s [%s]; bare run: median %.3f s [%s]; ratio %.2f (goal <= 0.5, aim 0.15)\n",
                median(paste), qPrintable(list(paste)), median(bare), qPrintable(list(bare)),
                median(paste) / median(bare));
    std::printf("first paste after start-up: %.3f s\n", paste.front());
    std::printf("load: %s\n", qPrintable(loadText()));
    clearList();

    // 2. Twenty addresses from a file, beside twenty bare runs.
    std::vector<double> fileRuns, twentyBare;
    // Each round costs twenty bare runs, so this part does about half as many: 7 pairs give 3
    // rounds, and 1 pair still gives 1.
    const int filePairs = std::max(1, pairs / 2);
    for (int i = 0; i < filePairs; ++i) {
        double sum = 0;
        for (const QString& page : pages)
            sum += bareRun(tools, page);
        twentyBare.push_back(sum);
        // True once the list holds exactly the 20 pages in file order, each with its own title and
        // no lookup in progress.
        auto titled = [&] {
            if (queue.count() != 20)
                return false;
            for (int k = 0; k < 20; ++k)
                if (queue.at(k).lookingUp || queue.at(k).title != QStringLiteral("Clip %1").arg(k + 1))
                    return false;
            return true;
        };
        QElapsedTimer t;
        t.start();
        window->adder().addFile(listFile);
        if (!QTest::qWaitFor(titled, 300000))
            std::fprintf(stderr, "not all 20 rows were titled\n");
        fileRuns.push_back(t.nsecsElapsed() / 1e9);
        // The titles can be complete while the adder is still busy. Waiting here keeps the rest of
        // its work out of the next round's bare runs and away from the rows that clearList
        // removes.
        if (!QTest::qWaitFor([&] { return !window->adder().isBusy(); }, 300000))
            std::fprintf(stderr, "the lookups of the file did not end\n");
        clearList();
    }
    std::printf("20 addresses from a file to titled rows: median %.2f s [%s]; 20 bare runs: median %.2f s [%s]; "
                "ratio %.3f (goal <= 0.1)\n",
                median(fileRuns), qPrintable(list(fileRuns)), median(twentyBare), qPrintable(list(twentyBare)),
                median(fileRuns) / median(twentyBare));
    std::printf("load: %s\n", qPrintable(loadText()));
    window.reset();

    // 3. Memory over many lookups, with the periodic restart off.
    LookupWorker alone;
    alone.setToolFolder(tools);
    // A replaced worker would start with fresh memory and hide the growth, so restarts after a
    // number of requests are off. The pid check in the loop reports a replacement that happens all
    // the same.
    alone.setRequestsPerWorker(0);
    alone.setMemoryBound(0);
    // With a single worker, index 0 stands for the same process in workerPids and residentBytes.
    alone.setMaxWorkers(1);
    qint64 after10 = -1;
    qint64 pid = -1;
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= manyLookups; ++i) {
        const QString stem = CreateTempFileName();
        LookupRun run(&alone);
        bool done = false;
        // Connected before start, so that an end signalled during start isn't missed. The
        // connection goes with run at the end of each turn.
        QObject::connect(&run, &LookupRun::finished, [&] { done = true; });
        run.start({kToolName, tools, intakeQueryArguments(pages[i % 20], stem), {}});
        if (!QTest::qWaitFor([&] { return done; }, 120000))
            std::fprintf(stderr, "lookup %d did not end\n", i);
        removeThumbnailFiles(QDir(tools), stem);
        if (!run.answeredByWorker() || run.result().exitStatus != 0)
            std::fprintf(stderr, "lookup %d: not answered by the worker (status %d)\n", i, run.result().exitStatus);
        // The first known pid is kept for comparison. value(0, -1) gives -1 while no worker is
        // listed, so the next turn tries again.
        if (pid < 0)
            pid = alone.workerPids().value(0, -1);
        else if (alone.workerPids().value(0, -1) != pid)
            std::fprintf(stderr, "lookup %d: the worker was replaced\n", i);
        if (i == 10)
            after10 = alone.residentBytes(0);
        if (i == 10 || i % 100 == 0)
            std::printf("  after %d lookups: %.1f MB resident\n", i, alone.residentBytes(0) / 1e6);
    }
    const qint64 afterAll = alone.residentBytes(0);
    std::printf("worker memory: after 10 lookups %.1f MB, after %d lookups %.1f MB, growth %.1f MB (goal <= 20); "
                "%.3f s a lookup on average\n",
                after10 / 1e6, manyLookups, afterAll / 1e6, (afterAll - after10) / 1e6,
                t.nsecsElapsed() / 1e9 / manyLookups);
    std::printf("load after: %s\n", qPrintable(loadText()));
    // Missed goals and failed lookups show only in the printed text; the status is 1 only when the
    // test media or the server can't be set up.
    return 0;
}
