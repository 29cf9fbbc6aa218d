// The link intake, the batch lookup and the playlist listing asking the lookup worker: with the
// real packed tool against the local site, one warm worker answers them all, and the rows get what
// a run of the tool of its own gives them.
#include "links/batchlookup.h"
#include "links/linkintake.h"
#include "links/playlistlisting.h"
#include "links_fixture.h"
#include "tool/commands.h"
#include "tool/lookupworker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <optional>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Builds a tool folder with the packed tool and the worker driver, warms one lookup worker and
// sends a pasted link, a batch of two rows and a playlist through it in turn. Each user of the
// worker gets the same folder and a pointer to the same worker, and reports back through signals
// that fill local variables while waitFor runs the event loop. The driver's text comes from the
// source tree; if it cannot be opened, the text is empty. The folder has to be complete before
// warmUp.
QByteArray driverSource()
{
    QFile f(VANTELO_SOURCE_DIR "/tool/lookup_worker.py");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LookupWorkerUse, PasteBatchAndPlaylistAreAnsweredByOneWarmWorker)
{
    LinkSite site;
    ASSERT_TRUE(site.ok());
    QTemporaryDir tools;
    ASSERT_TRUE(linkPackedTool(tools.path()));
    ASSERT_TRUE(installLookupWorkerDriver(tools.path(), driverSource()));
    LookupWorker worker;
    worker.setToolFolder(tools.path());
    worker.warmUp();
    ASSERT_EQ(worker.workerCount(), 1);
    // Kept for the comparison at the end: a worker that was restarted or joined by a second one
    // would change this list.
    const QList<qint64> warmed = worker.workerPids();

    LinkIntake intake;
    intake.setToolFolder(tools.path());
    intake.setLookupWorker(&worker);
    std::optional<Link> link;
    // Connected before paste, so that the answer cannot be missed.
    QObject::connect(&intake, &LinkIntake::linkReady, [&](const Link& l) { link = l; });
    ASSERT_TRUE(intake.paste(site.addPage("v1", "Page Title")));
    ASSERT_TRUE(waitFor([&] { return link.has_value(); }));
    EXPECT_EQ(link->title, "Page Title");
    // The name is the title, a dash and the video's id, which is the page's base name v1.
    EXPECT_EQ(link->fileName, "Page Title-v1.mp4");
    EXPECT_FALSE(link->picture.isNull());

    BatchLookup lookup;
    lookup.setToolFolder(tools.path());
    lookup.setLookupWorker(&worker);
    lookup.setMaxRuns(1);
    std::map<quint64, LookupResult> byRow;
    QObject::connect(&lookup, &BatchLookup::answered,
                     [&](quint64 row, const LookupResult& result) { byRow[row] = result; });
    lookup.add(1, site.addPage("two", "Second - Part"));
    // No such page was added, so the site answers 404, and the row must carry that as its reason
    // rather than stay unanswered.
    lookup.add(2, site.url("/missing.html"));
    ASSERT_TRUE(waitFor([&] { return byRow.size() == 2; }));
    EXPECT_EQ(byRow[1].fileName, "Second - Part-two.mp4");
    EXPECT_FALSE(byRow[1].picture.isNull());
    EXPECT_FALSE(byRow[2].found);
    EXPECT_TRUE(byRow[2].reason.contains("404")) << byRow[2].reason.toStdString();

    PlaylistListing listing;
    listing.setToolFolder(tools.path());
    listing.setLookupWorker(&worker);
    std::vector<PlaylistEntry> listed;
    std::optional<bool> listedOk;
    // Appends, because entries may arrive in more than one signal.
    QObject::connect(&listing, &PlaylistListing::entries,
                     [&](const std::vector<PlaylistEntry>& e) { listed.insert(listed.end(), e.begin(), e.end()); });
    // The optional tells a listing that is still running from one that finished with false.
    QObject::connect(&listing, &PlaylistListing::finished, [&](bool ok, const QString&) { listedOk = ok; });
    const QString a = site.addPage("a", "A"), b = site.addPage("b", "B");
    listing.start(site.addFeed("feed", {{a, "Entry A"}, {b, "Entry B"}}));
    ASSERT_TRUE(waitFor([&] { return listedOk.has_value(); }));
    EXPECT_TRUE(*listedOk);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].address, a);
    EXPECT_EQ(listed[1].title, "Entry B");

    EXPECT_EQ(worker.workerPids(), warmed) << "the warmed worker answered everything";
    QStringList left = QDir(tools.path()).entryList(QDir::Files);
    // The tool and the driver belong in the folder. Whatever else remains was left behind by a
    // lookup.
    left.removeAll(kToolName);
    left.removeAll(kLookupWorkerDriverName);
    EXPECT_EQ(left, QStringList()) << "no picture is left in the tool folder";
}

} // namespace
