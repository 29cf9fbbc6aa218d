// Many links at once, in the window (offscreen) against the local test server, each side measured
// in the same run:
//  1. 20 page addresses from a file until all 20 rows have their titles, beside 20 single
//     lookups one after another (the paste's query). Goal: at most 0.3 times.
//  2. a 200-entry playlist (an RSS feed) until all 200 rows are listed, beside one bare
//     flat-listing run of the tool. Goal: at most 1.2 times; and the event loop's longest
//     stall meanwhile (a zero-time timer) at most 50 ms.
//   Run: build/bench/links/many_links_bench
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app/frmmain.h"
#include "app/startup.h"
#include "downloads/downloadqueue.h"
#include "links/intake.h"
#include "links/linkadder.h"
#include "links/playlistlisting.h"
#include "platform/process.h"
#include "support/local_server.h"
#include "tool/commands.h"

using namespace vantelo;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The longest gap between two turns of the event loop while it is watched.
class StallWatch : public QObject
{
public:
    // A timer with no interval fires on each pass of the event loop, so the time between two ticks
    // shows how long the loop was held up. Ticks at 3, 5 and 60 ms make the longest gap 55 ms.
    StallWatch()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    // Can be called again for each stretch to be measured: the old maximum is dropped, and m_last
    // is 0 because the clock restarts there. Ticks need a running event loop, which qWaitFor and
    // qWait provide.
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // Stops the ticks, which would otherwise keep the loop spinning, and turns nanoseconds into
    // milliseconds.
    double stopMs()
    {
        m_timer.stop();
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// On Linux the line starts with the load over 1, 5 and 15 minutes; the process counts after them
// are cut off. Systems without the file give a question mark.
QString loadText()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

} // namespace

// Runs both comparisons in one process, on one window. It returns 1 only when the test media or
// the server can't be set up; a missed goal or a timeout is printed and the program goes on.
int main(int argc, char** argv)
{
    // Built outside the bundle: the window takes its resources from the bundle's program folder.
    vantelo::useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    // Must be in the environment before QApplication is constructed, which is when Qt chooses its
    // platform.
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
        // The first arg call fills %1, then the call with two strings fills %2 and %3 in one pass,
        // so a percent sign in the first address can't be taken for a place marker.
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
    QString feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Feed</title><link>" +
                   server.url("/") + "</link>\n";
    // Both %1 marks take the number and %2 takes the address: entry 7 is titled Entry 7, has the
    // guid g7 and links to /list/e7.html.
    for (int i = 1; i <= 200; ++i)
        feed += QStringLiteral("<item><title>Entry %1</title><link>%2</link><guid>g%1</guid></item>\n")
                    .arg(i)
                    .arg(server.url(QStringLiteral("/list/e%1.html").arg(i)));
    feed += "</channel></rss>\n";
    writeFile(r.filePath("feed.xml"), feed.toUtf8());
    const QString feedUrl = server.url("/feed.xml");

    auto window = std::make_unique<TFrmMain>();
    window->setShowHold(0);
    window->setNotice([](const QString&) {});
    window->show();
    const QString tools = window->paths().appPath;
    DownloadQueue& queue = window->queue();
    auto clearList = [&] {
        while (queue.count() > 0)
            queue.remove(queue.at(0).id);
    };
    std::printf("load before: %s\n", qPrintable(loadText()));

    // 1. Twenty pages.
    QElapsedTimer t;
    t.start();
    for (const QString& page : pages) {
        const QString stem = CreateTempFileName();
        RunLimits limits;
        limits.deadline = std::chrono::seconds(60);
        const RunOutput out = runToEnd({kToolName, tools, intakeQueryArguments(page, stem), limits});
        removeThumbnailFiles(QDir(tools), stem);
        if (!out.text().contains("Clip "))
            std::fprintf(stderr, "a single lookup gave no name\n");
    }
    const double singles = t.nsecsElapsed() / 1e9;
    // The count must be exactly 20 before a row is read, which keeps at(i) in range. The rows must
    // also stand in file order, with page v1 first and titled Clip 1.
    auto titled = [&] {
        if (queue.count() != 20)
            return false;
        for (int i = 0; i < 20; ++i)
            if (queue.at(i).lookingUp || queue.at(i).title != QStringLiteral("Clip %1").arg(i + 1))
                return false;
        return true;
    };
    StallWatch stalls;
    stalls.start();
    t.restart();
    window->adder().addFile(listFile);
    const bool allTitled = QTest::qWaitFor(titled, 300000);
    // Read as soon as the wait ends, whether the rows were all titled or the 300 s ran out; the
    // second case is marked in the printed line.
    const double batched = t.nsecsElapsed() / 1e9;
    const double stall1 = stalls.stopMs();
    std::printf("20 pages: file to titled rows %.2f s, 20 single lookups %.2f s, ratio %.2f (goal <= 0.3)%s; "
                "longest stall %.1f ms\n",
                batched, singles, batched / singles, allTitled ? "" : " [not all titled]", stall1);
    std::printf("load: %s\n", qPrintable(loadText()));
    // The adder may still be busy when the last title is in. The list is emptied only after this
    // wait, because part 2 counts its rows from zero.
    if (!QTest::qWaitFor([&] { return !window->adder().isBusy(); }, 300000))
        std::fprintf(stderr, "the lookups of the 20 pages did not end\n");
    clearList();

    // The event loop with nothing to do, for scale: on a shared machine the process itself waits
    // for a core now and then.
    stalls.start();
    QTest::qWait(3000);
    std::printf("idle event loop, 3 s: longest stall %.1f ms\n", stalls.stopMs());

    // 2. The 200-entry playlist.
    t.restart();
    RunLimits limits;
    limits.deadline = std::chrono::minutes(5);
    const RunOutput bare = runToEnd({kToolName, tools, playlistListingArguments(feedUrl), limits});
    const double bareListing = t.nsecsElapsed() / 1e9;
    // The listing is expected to print one line for each entry, so 200 line ends stand for the
    // whole feed. Another count is reported, and the time is used anyway.
    if (bare.out.count('\n') != 200)
        std::fprintf(stderr, "the bare listing gave %lld lines\n", static_cast<long long>(bare.out.count('\n')));
    stalls.start();
    t.restart();
    window->adder().addPlaylist(feedUrl);
    // Relies on the list being empty at the start: one row left over would end the wait with only
    // 199 entries listed.
    const bool allListed = QTest::qWaitFor([&] { return queue.count() == 200; }, 300000);
    const double listing = t.nsecsElapsed() / 1e9;
    const double stall2 = stalls.stopMs();
    std::printf("200-entry playlist: rows listed %.2f s, bare listing run %.2f s, ratio %.2f (goal <= 1.2)%s; "
                "longest stall while listing %.1f ms (goal <= 50)\n",
                listing, bareListing, listing / bareListing, allListed ? "" : " [not all listed]", stall2);
    // The watch starts afresh here, so the stall printed next belongs to the background lookups
    // and not to the listing before them.
    stalls.start();
    t.restart();
    const bool allLookedUp = QTest::qWaitFor([&] { return !window->adder().isBusy(); }, 600000);
    std::printf("then the 200 background lookups: %.2f s%s, longest stall %.1f ms\n", t.nsecsElapsed() / 1e9,
                allLookedUp ? "" : " [not all ended]", stalls.stopMs());
    std::printf("load after: %s\n", qPrintable(loadText()));
    // Destroys the window while the application, the server and the temporary folders still exist.
    // queue and clearList refer into it and can't be used from here on.
    window.reset();
    return 0;
}
