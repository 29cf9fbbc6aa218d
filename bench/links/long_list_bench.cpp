// Long lists in the window (offscreen): 100,000 page addresses from a file, then a 20,000-entry
// playlist (an RSS feed on the local test server, listed by the packed tool). For each: the rows
// listed a second in the first and in the last two seconds of the listing, the time until every
// row is listed, and what the kept list's writes put on disk until 2.5 s later (the list file's size
// for scale). The lookups that follow each row answer nothing here (a tool that exits at once),
// so that the listing alone is measured; the playlist is still listed by the real tool, whose bare
// listing of the feed is timed after it for scale.
//   Run: build/bench/links/long_list_bench [addresses] [entries]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <limits>
#include <memory>

#include "app/frmmain.h"
#include "app/startup.h"
#include "downloads/downloadqueue.h"
#include "downloads/queuekeeper.h"
#include "links/linkadder.h"
#include "links/playlistlisting.h"
#include "platform/process.h"
#include "support/local_server.h"

using namespace vantelo;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString loadText()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

// Lookups answer nothing at once; a flat listing goes to the real tool beside it.
bool wrapTool(const QString& toolFolder)
{
    const QString tool = toolFolder + "/youtube-dl";
    const QString real = toolFolder + "/youtube-dl.real";
    if (!QFile::exists(real) && !QFile::rename(tool, real))
        return false;
    QFile::remove(tool);
    const QByteArray script = "#!/bin/sh\n"
                              "for a in \"$@\"; do [ \"$a\" = --flat-playlist ] && exec \"$(dirname \"$0\")/"
                              "youtube-dl.real\" \"$@\"; done\nexit 0\n";
    if (!writeFile(tool, script))
        return false;
    return QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
}

// Samples the number of rows while a listing runs, and gives the rates at its start and end.
struct Listing
{
    double seconds = 0;
    double firstRow = 0;  // seconds until the first row
    double startRate = 0; // rows a second over the 2 s after the first row
    double endRate = 0;   // over the last 2 s before the last row
    bool complete = false;
};

Listing watchListing(DownloadQueue& queue, int from, int rows, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    std::deque<std::pair<qint64, int>> samples{{0, queue.count() - from}};
    QTimer sampler;
    sampler.setInterval(50);
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { samples.emplace_back(clock.nsecsElapsed(), queue.count() - from); });
    sampler.start();
    Listing out;
    out.complete = QTest::qWaitFor([&] { return queue.count() - from >= rows; }, timeoutMs);
    sampler.stop();
    const qint64 end = clock.nsecsElapsed();
    samples.emplace_back(end, queue.count() - from);
    out.seconds = end / 1e9;
    constexpr qint64 kWindow = 2'000'000'000;
    auto rowsAt = [&](qint64 t) {
        int n = 0;
        for (const auto& [when, count] : samples)
            if (when <= t)
                n = count;
        return n;
    };
    // The start: the first 2 s after the first row (a listing first waits for the tool).
    qint64 first = end;
    for (const auto& [when, count] : samples)
        if (count > 0) {
            first = when;
            break;
        }
    const qint64 early = std::min(end, first + kWindow);
    out.startRate = early > first ? (rowsAt(early) - rowsAt(first)) / ((early - first) / 1e9) : 0;
    out.firstRow = first / 1e9;
    const qint64 lateFrom = std::max<qint64>(0, end - kWindow);
    out.endRate = end > lateFrom ? (samples.back().second - rowsAt(lateFrom)) / ((end - lateFrom) / 1e9) : 0;
    return out;
}

void report(const char* what, int rows, const Listing& l, const QueueKeeper& keeper, const QString& listFile)
{
    std::printf("%s: %d rows listed in %.1f s%s (first row after %.1f s); rows a second: %.0f at the start, %.0f at "
                "the end\n",
                what, rows, l.seconds, l.complete ? "" : " [not all listed]", l.firstRow, l.startRate, l.endRate);
    std::printf("  list writes: %d, %.1f MB written; list file now %.1f MB\n", keeper.saver().writes(),
                keeper.saver().bytesWritten() / 1e6, QFileInfo(listFile).size() / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    // Built outside the bundle: the window takes its resources from the bundle's program folder.
    vantelo::useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/"));
    const int addresses = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 20000;
    QTemporaryDir home1, home2, root;
    qputenv("HOME", home1.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(proxy);
    qputenv("no_proxy", "127.0.0.1,localhost");
    QApplication app(argc, argv);

    test::LocalHttpServer server(root.path());
    if (!server.ok()) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(server.error()));
        return 1;
    }
    QByteArray links;
    for (int i = 1; i <= addresses; ++i)
        links += server.url(QStringLiteral("/many/v%1.html").arg(i)).toUtf8() + '\n';
    const QString listOfLinks = QDir(root.path()).filePath("links.txt");
    writeFile(listOfLinks, links);
    QString feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Feed</title><link>" +
                   server.url("/") + "</link>\n";
    for (int i = 1; i <= entries; ++i)
        feed += QStringLiteral("<item><title>Entry %1</title><link>%2</link><guid>g%1</guid></item>\n")
                    .arg(i)
                    .arg(server.url(QStringLiteral("/list/e%1.html").arg(i)));
    feed += "</channel></rss>\n";
    writeFile(QDir(root.path()).filePath("feed.xml"), feed.toUtf8());
    std::printf("load before: %s\n", qPrintable(loadText()));

    {
        TFrmMain window;
        window.setShowHold(0);
        window.setNotice([](const QString&) {});
        window.show();
        if (!wrapTool(window.paths().appPath)) {
            std::fprintf(stderr, "the tool could not be wrapped\n");
            return 1;
        }
        window.adder().addFile(listOfLinks);
        const Listing l = watchListing(window.queue(), 0, addresses, 1800000);
        QTest::qWait(2500); // the rows listed last reach the file within a second or two
        report("links from a file", addresses, l, window.keeper(), window.paths().SupportPath + "/Queue.plist");
        window.adder().stop();
    }
    std::printf("load: %s\n", qPrintable(loadText()));

    qputenv("HOME", home2.path().toUtf8());
    {
        TFrmMain window;
        window.setShowHold(0);
        window.setNotice([](const QString&) {});
        window.adder().listing().setQuestionAt(std::numeric_limits<int>::max()); // every entry, unasked
        window.show();
        if (!wrapTool(window.paths().appPath)) {
            std::fprintf(stderr, "the tool could not be wrapped\n");
            return 1;
        }
        window.adder().addPlaylist(server.url("/feed.xml"));
        const Listing l = watchListing(window.queue(), 0, entries, 1800000);
        QTest::qWait(2500); // the rows listed last reach the file within a second or two
        report("playlist", entries, l, window.keeper(), window.paths().SupportPath + "/Queue.plist");
        window.adder().stop();
        // For scale: the tool's own listing of the feed, alone.
        QElapsedTimer bare;
        bare.start();
        RunLimits limits;
        limits.deadline = std::chrono::minutes(20);
        limits.outputCap = 64 * 1024 * 1024;
        const RunOutput listed = runToEnd({window.paths().appPath + "/youtube-dl.real", window.paths().appPath,
                                           playlistListingArguments(server.url("/feed.xml")), limits});
        std::printf("  the tool's bare listing of the feed: %lld lines in %.1f s\n",
                    static_cast<long long>(listed.out.count('\n')), bare.nsecsElapsed() / 1e9);
    }
    std::printf("load after: %s\n", qPrintable(loadText()));
    return 0;
}
