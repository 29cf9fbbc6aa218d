// Many links at once through the adder into a real download queue: playlists listed by the
// packed tool from RSS feeds on the local site, and addresses from files.
#include "links/linkadder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "downloads/downloadqueue.h"
#include "links/linkfile.h"
#include "links_fixture.h"

#include <QLocale>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Runs a real adder against a real queue and records what the adder reports. The adder asks for a
// row with a ticket, the queue makes it, and the row's id goes back with that ticket; what a
// lookup finds later is filled into the row by this id. In the other direction the queue tells the
// adder of each address that joins or leaves, which is how rows added or removed directly in a
// test count when duplicates are judged.
class LinkAdderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test starts without the
        // site and the tool.
        ASSERT_TRUE(site.ok());
        ASSERT_TRUE(linkPackedTool(tools.path()));
        adder.setToolFolder(tools.path());
        QObject::connect(&adder, &LinkAdder::duplicatesSkipped, [this](int n) { skipped << n; });
        QObject::connect(&adder, &LinkAdder::problem, [this](const QString& m) { problems << m; });
        QObject::connect(&adder, &LinkAdder::playlistListed, [this](int n) { listed << n; });
        // The adder and the queue wired as the window wires them.
        QObject::connect(&adder, &LinkAdder::rowWanted, [this](quint64 ticket, const QString& a, const QString& t) {
            adder.rowListed(ticket, queue.add({a, {}, t, {}, {}, true}));
        });
        QObject::connect(&adder, &LinkAdder::rowLookedUp, [this](quint64 id, const Link& found, const QString& why) {
            queue.fillIn(id, {found.address, found.fileName, found.title, found.picture, found.toolOutput}, why);
        });
        QObject::connect(&queue, &DownloadQueue::added,
                         [this](int i, quint64) { adder.addressListed(queue.at(i).address); });
        // The address is read by index, which works only because the signal comes while the row is
        // still in the queue.
        QObject::connect(&queue, &DownloadQueue::aboutToRemove,
                         [this](int i, quint64) { adder.addressUnlisted(queue.at(i).address); });
    }
    QStringList column(const std::function<QString(const QueueEntry&)>& field) const
    {
        QStringList out;
        for (int i = 0; i < queue.count(); ++i)
            out << field(queue.at(i));
        return out;
    }
    QStringList addresses() const
    {
        return column([](const QueueEntry& e) { return e.address; });
    }
    QStringList titles() const
    {
        return column([](const QueueEntry& e) { return e.title; });
    }
    // Both checks are needed: rows may all be filled in while further addresses still wait to
    // join, and then only the adder knows there is more to come.
    bool lookupsDone() const
    {
        for (int i = 0; i < queue.count(); ++i)
            if (queue.at(i).lookingUp)
                return false;
        return !adder.isBusy();
    }
    // A feed of `count` entries pointing at pages of the local site that need not exist.
    QString feed(const QString& name, int count, QStringList* entries = nullptr, QStringList* entryTitles = nullptr)
    {
        QList<std::pair<QString, QString>> items;
        for (int i = 1; i <= count; ++i) {
            // For the name "less" the first entry is /less/v1.html, titled "Entry 1 & more". The
            // ampersand is a character that XML needs escaped, so the titles also try that.
            items.push_back(
                {site.url(QStringLiteral("/%1/v%2.html").arg(name).arg(i)), QStringLiteral("Entry %1 & more").arg(i)});
            if (entries)
                *entries << items.back().first;
            if (entryTitles)
                *entryTitles << items.back().second;
        }
        return site.addFeed(name, items);
    }

    LinkSite site;
    QTemporaryDir tools;
    DownloadQueue queue;
    LinkAdder adder;
    // One number for each report, so the size tells how often duplicates were mentioned and the
    // values how many there were.
    QList<int> skipped;
    QStringList problems;
    // One number for each listing that ended, 0 when it added nothing. A listing that fails adds a
    // 0-row entry too, so tests can wait on the size for either outcome.
    QList<int> listed;
};

TEST_F(LinkAdderTest, PlaylistEntriesBecomeRowsInOrderWithTheirTitlesThenNamesAndPictures)
{
    const QString a = site.addPage("a", "Clip A");
    const QString b = site.addPage("b", "Clip B");
    const QString c = site.addPage("c", "Clip C");
    // The order b, a, c differs from the order the pages were made in, and the listed titles
    // differ from the pages' own, so a mix-up of either shows.
    const QString list = site.addFeed("list", {{b, "Listed B"}, {a, "Listed A"}, {c, "Listed C"}});
    ASSERT_TRUE(adder.addPlaylist(list));
    ASSERT_TRUE(waitFor([&] { return !listed.isEmpty(); }));
    EXPECT_EQ(listed, QList<int>{3});
    // Waited for separately, since the listing's report does not promise that its rows have all
    // joined.
    ASSERT_TRUE(waitFor([&] { return queue.count() == 3; }));
    EXPECT_EQ(addresses(), QStringList({b, a, c}));
    EXPECT_EQ(titles(), QStringList({"Listed B", "Listed A", "Listed C"}));
    ASSERT_TRUE(waitFor([&] { return lookupsDone(); }));
    EXPECT_EQ(titles(), QStringList({"Listed B", "Listed A", "Listed C"})) << "the listing's titles stay";
    EXPECT_EQ(column([](const QueueEntry& e) { return e.fileName; }),
              QStringList({"Clip B-b.mp4", "Clip A-a.mp4", "Clip C-c.mp4"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(queue.at(i).picture.isNull()) << i;
    EXPECT_TRUE(problems.isEmpty());

    // The same playlist again adds nothing and says once how many it passed over.
    ASSERT_TRUE(adder.addPlaylist(list));
    ASSERT_TRUE(waitFor([&] { return listed.size() == 2; }));
    EXPECT_EQ(listed.last(), 0);
    EXPECT_EQ(queue.count(), 3);
    EXPECT_EQ(skipped, QList<int>{3});
}

TEST_F(LinkAdderTest, OverFiveHundredEntriesAsksBeforeAddingMore)
{
    struct Case
    {
        bool more;
        int rows;
    };
    for (const Case& c : {Case{false, 500}, Case{true, 503}}) {
        SCOPED_TRACE(c.more);
        // The queue outlives a round of the loop, so it is emptied row by row, which also tells
        // the adder that the addresses are gone.
        queue.stopAll();
        while (queue.count() > 0)
            queue.remove(queue.at(0).id);
        QStringList entries;
        // Each round has its own feed name and so its own addresses; none can be passed over as a
        // duplicate of the round before.
        const QString list = feed(c.more ? "more" : "less", 503, &entries);
        QList<int> asked;
        auto connection = QObject::connect(&adder, &LinkAdder::manyEntries, [&](int n) {
            asked << n;
            // Queued, so the answer arrives after the signal has returned and not from inside it,
            // as a user's answer would. The flag is copied because the call runs later.
            QMetaObject::invokeMethod(
                &adder, [&, more = c.more] { adder.answerQuestion(more); }, Qt::QueuedConnection);
        });
        // Without this the wait below could be met by the previous round's report.
        listed.clear();
        ASSERT_TRUE(adder.addPlaylist(list));
        ASSERT_TRUE(waitFor([&] { return !listed.isEmpty() && queue.count() == c.rows; }));
        // The handler writes to this round's local list, so it must not stay connected into the
        // next round.
        QObject::disconnect(connection);
        // Asked once, with the 500 reached and not the 503 in the feed. A no leaves 500 rows, a
        // yes adds the last three.
        EXPECT_EQ(asked, QList<int>{500});
        EXPECT_EQ(addresses(), entries.mid(0, c.rows));
        // Lookups for hundreds of rows may still be running; the next round should not start among
        // them.
        adder.stop();
    }
}

TEST_F(LinkAdderTest, EmptyPlaylistAddsNoRowAndFailingListingSaysWhy)
{
    const QString empty = site.addFeed("empty", {});
    ASSERT_TRUE(adder.addPlaylist(empty));
    ASSERT_TRUE(waitFor([&] { return !listed.isEmpty(); }));
    EXPECT_EQ(listed, QList<int>{0});
    EXPECT_EQ(queue.count(), 0);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();

    ASSERT_TRUE(adder.addPlaylist(site.url("/no-such-list.xml")));
    // The failed listing is reported as ended as well, so the second report marks the point where
    // its problem can be checked.
    ASSERT_TRUE(waitFor([&] { return listed.size() == 2; }));
    EXPECT_EQ(queue.count(), 0);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("404")) << problems[0].toStdString();
}

TEST_F(LinkAdderTest, SingleVideoAddressIsHandedToThePasteWay)
{
    const QString page = site.addPage("single", "Only One");
    QSignalSpy single(&adder, &LinkAdder::singleVideo);
    ASSERT_TRUE(adder.addPlaylist(page));
    ASSERT_TRUE(waitFor([&] { return single.count() == 1; }));
    EXPECT_EQ(single.at(0).at(0).toString(), page);
    EXPECT_EQ(queue.count(), 0);
    // A single video is no listing at all, unlike an empty playlist, which reports 0.
    EXPECT_TRUE(listed.isEmpty());
}

TEST_F(LinkAdderTest, AddressesAreListedAtOnceLookedUpAndFailuresKeepTheirAddress)
{
    const QString a = site.addPage("fa", "From File A");
    const QString b = site.addPage("fb", "From File B");
    const QString missing = site.url("/gone.html");
    QTemporaryDir dir;
    const QString file = dir.filePath("links.txt");
    // Six lines: the blank one and the one that is no link give neither a row nor a duplicate, and
    // the repeated first address is the one duplicate, which leaves three rows.
    ASSERT_TRUE(writeBytes(file, (a + "\n\nnot a link\n" + missing + "\n" + b + "\n" + a + "\n").toUtf8()));
    adder.addFile(file);
    ASSERT_TRUE(waitFor([&] { return queue.count() == 3; }));
    EXPECT_EQ(addresses(), QStringList({a, missing, b}));
    EXPECT_EQ(skipped, QList<int>{1}) << "the duplicate line is said once";
    ASSERT_TRUE(waitFor([&] { return lookupsDone(); }));
    // With no title found, the missing page's row shows its address instead.
    EXPECT_EQ(titles(), QStringList({"From File A", missing, "From File B"}));
    EXPECT_EQ(queue.at(1).state, EntryState::Waiting) << "its download is still attempted";
    EXPECT_TRUE(queue.at(1).reason.contains("404")) << queue.at(1).reason.toStdString();
    EXPECT_TRUE(queue.at(1).fileName.isEmpty());
}

// A row removed while other addresses are still joining the list may be added again at once;
// one still in the list, or still waiting to join it, may not.
TEST_F(LinkAdderTest, ARemovedRowsAddressMayJoinAgainWhileOthersAreJoining)
{
    const QString kept = site.url("/kept.html");
    const QString removed = site.url("/removed.html");
    // These two rows go straight into the queue, so the adder knows them only through the queue's
    // added signal.
    queue.add({kept, {}, kept});
    const quint64 removedId = queue.add({removed, {}, removed});
    QStringList joining;
    for (int i = 0; i < 50; ++i)
        joining << site.url(QStringLiteral("/joining%1.html").arg(i));
    adder.addAddresses(joining);
    // The rest of the test means something only if the additions below come while these are still
    // joining.
    ASSERT_TRUE(adder.isBusy()) << "the addresses have not all joined yet";
    ASSERT_TRUE(queue.remove(removedId));
    adder.addAddresses({removed, kept, joining.first()});
    // The kept row, the 50 joining ones and the removed address added again make 52.
    ASSERT_TRUE(waitFor([&] { return queue.count() == 52; }));
    EXPECT_EQ(addresses().count(removed), 1);
    EXPECT_EQ(addresses().count(kept), 1);
    EXPECT_EQ(skipped, QList<int>{2}) << "the kept row's address and a joining one are passed over";
    adder.stop();
}

TEST_F(LinkAdderTest, UnreadableFileIsAProblemNotARow)
{
    adder.addFile(tools.filePath("no-such-file.txt"));
    ASSERT_TRUE(waitFor([&] { return !problems.isEmpty(); }));
    EXPECT_EQ(queue.count(), 0);
}

// A named pipe given as a file of links neither holds up the additions after it nor the stop:
// each runs under a deadline, and the pipe's other end is opened to free a reader that waits.
class LinkAdderPipeTest : public LinkAdderTest
{
protected:
    void SetUp() override
    {
        LinkAdderTest::SetUp();
        pipe = dir.filePath("links.txt");
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    }
    // Runs even when an assertion ended the test early, so a reader still waiting on the pipe is
    // let go before the adder is destroyed.
    void TearDown() override { freeReader(); }
    void freeReader() const
    {
        // Opening for writing without blocking succeeds only if a reader has the pipe open or
        // waits to open it; closing again then gives that reader end of file. With no reader the
        // open fails at once, so calling this at any time, or twice, does no harm.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    QTemporaryDir dir;
    QString pipe;
};

TEST_F(LinkAdderPipeTest, LaterAdditionsDoNotWaitBehindIt)
{
    const QString after = site.url("/after.html");
    adder.addFile(pipe);
    adder.addAddresses({after});
    // Kept in a variable so that the reader is freed before a failed assertion can leave the test.
    const bool joined = waitFor([&] { return queue.count() == 1; }, 10000);
    freeReader();
    ASSERT_TRUE(joined) << "the address after the pipe waited behind it";
    EXPECT_EQ(addresses(), QStringList{after});
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(pipe)) << problems[0].toStdString();
}

TEST_F(LinkAdderPipeTest, StopEndsWhileItIsRead)
{
    adder.addFile(pipe);
    // Stops on this thread, as the window does; a watchdog frees a stop that waits on the pipe.
    std::promise<void> stopped;
    // Needs no lock: only the watchdog writes it, and it is read after the join.
    bool freed = false;
    std::thread watchdog([&, ended = stopped.get_future()] {
        // A stop that returns in time makes the future ready and the pipe is left alone. After ten
        // seconds the watchdog opens the pipe, so a hanging stop becomes a failed check and not a
        // hanging test.
        if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            freed = true;
            freeReader();
        }
    });
    adder.stop();
    stopped.set_value();
    watchdog.join();
    EXPECT_FALSE(freed) << "stop waited for a reader that waits on the pipe";
}

TEST_F(LinkAdderTest, FileBeyondTheBoundSaysHowMuchWasNotRead)
{
    const QString a = site.url("/a.html");
    QTemporaryDir dir;
    const QString file = dir.filePath("huge.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((a + "\n").toUtf8());
    // The size is the bound plus 3 MiB, so exactly 3 MiB lie past the bound however long the first
    // line is, and the NUL bytes must not turn into rows.
    ASSERT_TRUE(f.resize(kMaxLinkFileBytes + 3 * 1024 * 1024)); // a hole of NUL bytes
    f.close();
    adder.addFile(file);
    ASSERT_TRUE(waitFor([&] { return queue.count() == 1 && !problems.isEmpty(); }, 60000));
    EXPECT_EQ(addresses(), QStringList{a});
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(file)) << problems[0].toStdString();
    // The expected text is formatted with the default locale, so the message has to use the same
    // one to match.
    EXPECT_TRUE(problems[0].contains(QLocale().formattedDataSize(3 * 1024 * 1024))) << problems[0].toStdString();
}

} // namespace
