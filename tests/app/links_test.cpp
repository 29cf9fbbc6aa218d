// Many links at once through the window, with the real embedded tool against the local site:
// links and a file of links dropped on the list, and "Paste Playlist URL".
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "app/frmpreferences.h"
#include "app/launchhandoff.h"
#include "app/linkscontroller.h"
#include "app/preferencescontroller.h"
#include "app_fixture.h"
#include "downloads/ui/linklistview.h"
#include "links/clipboardwatcher.h"
#include "links/linkadder.h"
#include "tests/links/links_fixture.h"

using vantelo::test::LinkSite;

namespace {

// Runs the window against a local site. The tests drive it through drops, the clipboard or menu
// commands and then read the rows from the model.
class LinksWindowTest : public AppTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, and the site must be up before the window starts. Notices are
        // collected in a list, so a test can check both what was said and that nothing was.
        AppTest::SetUp();
        ASSERT_TRUE(FSite.ok());
        Start();
        FForm->setNotice([this](const QString& message) { FNotices << message; });
    }
    // A drop from another program onto the list, as the window system delivers it.
    void Drop(QMimeData* data)
    {
        // A list view takes its drops on the viewport, the area inside its frame, so the events go
        // there and not to the list itself.
        QWidget* port = FForm->ListBox1->viewport();
        const QPoint at = port->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &enter);
        // A drag that is not accepted on entering would get no drop from the window system, so the
        // sequence stops here.
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        ASSERT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &drop);
        EXPECT_TRUE(drop.isAccepted());
        // Drop takes over the data and frees it once the events are delivered. Whatever joins the
        // list later must have been copied out during the drop.
        delete data;
    }
    // The values of one column from the first row to the last, so a single comparison checks both
    // contents and order.
    QStringList Column(const char* key) const
    {
        QStringList out;
        for (int i = 0; i < Model().Count(); ++i)
            out << Model().Value(i, key).toString();
        return out;
    }
    // Rows appear before their titles are known, so a row count alone is too early a signal. Both
    // conditions are needed: no row is still being looked up, and the adder has no work left.
    bool LookedUp() const
    {
        for (int i = 0; i < FForm->queue().count(); ++i)
            if (FForm->queue().at(i).lookingUp)
                return false;
        return !FForm->adder().isBusy();
    }

    LinkSite FSite;
    QStringList FNotices;
};

TEST_F(LinksWindowTest, DroppedLinksAndAFileOfLinksBecomeRowsInOrderWithTitles)
{
    const QString one = FSite.addPage("one", "Dropped One");
    const QString two = FSite.addPage("two", "Dropped Two");
    const QString three = FSite.addPage("three", "From The File");
    const QString four = FSite.addPage("four", "Text Drop");

    auto* links = new QMimeData;
    links->setUrls({QUrl(one), QUrl(two)});
    Drop(links);
    ASSERT_EQ(Model().Count(), 0) << "rows join from the event loop, not inside the drop";
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 2; }));
    EXPECT_EQ(Status(0), "Looking up…");
    EXPECT_EQ(Column("depth"), QStringList({one, two})) << "listed at once under their addresses";
    EXPECT_FALSE(FForm->Panel1->isVisible()) << "the busy panel is Paste URL's alone";

    QTemporaryDir dir;
    const QString file = dir.filePath("links.txt");
    // The file names a new page and repeats "one", which is already a row, so it should add a
    // single row.
    ASSERT_TRUE(WriteFile(file, (three + "\n" + one + "\n").toUtf8()));
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(file)});
    Drop(files);
    auto* text = new QMimeData;
    text->setText("Have a look at " + four + ". It is short.\n"); // an address within words
    Drop(text);

    // Two rows from the first drop, one from the file and one from the text make four. The last
    // two drops follow each other without a wait, so their order is tested as well.
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 4 && LookedUp(); }, 180000));
    EXPECT_EQ(Column("depth"), QStringList({"Dropped One", "Dropped Two", "From The File", "Text Drop"}));
    // A file name is made of the page's title and its id: "Dropped One" on page "one" gives
    // "Dropped One-one.mp4".
    EXPECT_EQ(Column("textname.text"), QStringList({"Dropped One-one.mp4", "Dropped Two-two.mp4",
                                                    "From The File-three.mp4", "Text Drop-four.mp4"}));
    EXPECT_EQ(Status(0), "Waiting");
    EXPECT_FALSE(Model().Picture(2).isNull());
    // Five addresses were dropped and one of them was a repeat, so there is a single notice and it
    // speaks of 1 link.
    ASSERT_EQ(FNotices.size(), 1) << FNotices.join("\n").toStdString();
    EXPECT_TRUE(FNotices[0].contains("1 link")) << FNotices[0].toStdString();
}

TEST_F(LinksWindowTest, PastePlaylistUrlListsTheClipboardsPlaylist)
{
    ASSERT_EQ(FForm->links().MenuPastePlaylist->shortcut(), QKeySequence("Ctrl+Shift+V"));
    EXPECT_NE(MenuHolding(FForm->links().MenuPastePlaylist), nullptr);
    EXPECT_NE(MenuHolding(FForm->links().MenuAddLinksFile), nullptr);
    const QString a = FSite.addPage("pa", "Page A");
    const QString b = FSite.addPage("pb", "Page B");
    // The feed's titles differ from those of the pages on purpose: the row must show "First in
    // list", while the file name comes from the page itself, "Page A-pa.mp4".
    QGuiApplication::clipboard()->setText(FSite.addFeed("list", {{a, "First in list"}, {b, "Second in list"}}));
    FForm->links().MenuPastePlaylist->trigger();
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 2 && LookedUp(); }, 180000));
    EXPECT_EQ(Column("depth"), QStringList({"First in list", "Second in list"}));
    EXPECT_EQ(Column("textname.text"), QStringList({"Page A-pa.mp4", "Page B-pb.mp4"}));
}

// The question about a long playlist waits without an event loop of its own: the program's timers
// run and the listed rows join while it shows, and either answer goes on from where the listing
// stopped.
struct PlaylistAnswer
{
    // The name becomes part of the test's name and so has no space, unlike the button's text. The
    // titles are the rows expected once the answer has taken effect.
    const char* name;
    const char* button;
    QStringList titles;
};

class PlaylistQuestionTest : public LinksWindowTest, public ::testing::WithParamInterface<PlaylistAnswer>
{};

TEST_P(PlaylistQuestionTest, LetsTheEventLoopRunAndItsAnswerGoesOn)
{
    const PlaylistAnswer& c = GetParam();
    const QString a = FSite.addPage("qa", "Page A");
    const QString b = FSite.addPage("qb", "Page B");
    const QString d = FSite.addPage("qd", "Page D");
    QGuiApplication::clipboard()->setText(
        FSite.addFeed("three", {{a, "First in list"}, {b, "Second in list"}, {d, "Third in list"}}));
    // Lowers the limit to 2, so a feed of three entries is enough to bring up the question after
    // the second.
    FForm->adder().listing().setQuestionAt(2);

    bool heldLoop = false;
    QMessageBox* box = AskedQuestion([&] { FForm->links().MenuPastePlaylist->trigger(); }, "PlaylistQuestion",
                                     "Stop Here", heldLoop, 180000);
    // Checked before the box, because a question with its own loop would keep the trigger from
    // returning and the rest of the test would mean little.
    ASSERT_FALSE(heldLoop) << "the question ran an event loop of its own";
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("more than 2 entries")) << box->text().toStdString();
    // The listed rows join from the event loop while the question shows.
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 2; }));
    EXPECT_EQ(Column("depth"), QStringList({"First in list", "Second in list"}));
    EXPECT_TRUE(box->isVisible());

    ASSERT_TRUE(Answer(box, c.button));
    // Waits for the work to end and not for a number of rows, since that number depends on the
    // answer: three for "Add All", two for "Stop Here".
    ASSERT_TRUE(WaitFor([&] { return LookedUp(); }, 180000));
    EXPECT_EQ(Column("depth"), c.titles);
    EXPECT_EQ(VisibleBox("PlaylistQuestion"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PlaylistQuestionTest,
    ::testing::Values(PlaylistAnswer{"AddAll", "Add All", {"First in list", "Second in list", "Third in list"}},
                      PlaylistAnswer{"StopHere", "Stop Here", {"First in list", "Second in list"}}),
    [](const ::testing::TestParamInfo<PlaylistAnswer>& info) { return info.param.name; });

} // namespace

namespace {

// Copies text as another program would: the clipboard's contents change.
void Copy(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace

TEST_F(LinksWindowTest, WatchingTheClipboardAddsACopiedAddressOnceAndNothingWhileOff)
{
    const QString one = FSite.addPage("one", "One");
    const QString two = FSite.addPage("two", "Two");
    ClipboardWatcher& watcher = FForm->links().clipboardWatcher();

    // Off by default: the clipboard is not even listened to.
    EXPECT_FALSE(watcher.isWatching());
    Copy(one);
    // Checked both straight after the copy and after the pending events have run, so neither an
    // immediate nor a queued reaction goes unnoticed.
    EXPECT_FALSE(FForm->adder().isBusy());
    QCoreApplication::processEvents();
    EXPECT_EQ(Model().Count(), 0);

    // Turned on in Preferences: kept in the settings file.
    FForm->preferences().open();
    ASSERT_NE(FForm->preferences().dialog(), nullptr);
    FForm->preferences().dialog()->CheckWatchClipboard->setChecked(true);
    FForm->preferences().dialog()->accept();
    EXPECT_TRUE(watcher.isWatching());
    // Reads the file itself and not the program's settings, which shows that accepting the dialog
    // has already written the choice to disk.
    QFile settings(SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("<key>WatchClipboard</key>\n\t<true/>"));
    // The clipboard still holds the first address at this point. Only a change made after watching
    // began may add a row.
    EXPECT_EQ(Model().Count(), 0) << "what the clipboard held before is not taken";

    // The spaces and the line break around the address must be stripped, as the row's address is
    // later compared with the bare one.
    Copy("  " + one + "\n");
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 1; }));
    // The copies to be ignored come before the new address. Once "two" has become the second row,
    // the words, the file address and the repeat have had their turn and added nothing.
    Copy("some words, not an address");
    Copy("file:///etc/passwd");
    Copy(one); // again: once per address
    Copy(two);
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 2 && !FForm->adder().isBusy(); }));
    EXPECT_EQ(Column("depth").size(), 2);
    EXPECT_EQ(FForm->queue().at(0).address, one);
    EXPECT_EQ(FForm->queue().at(1).address, two);

    // Off again: a new address is not taken.
    FForm->preferences().change([](AppSettings& s) { s.watchClipboard = false; });
    EXPECT_FALSE(watcher.isWatching());
    Copy(FSite.addPage("three", "Three"));
    EXPECT_FALSE(FForm->adder().isBusy());
    QCoreApplication::processEvents();
    EXPECT_EQ(Model().Count(), 2);
    // Copies that are passed over must be passed over silently: the user did not ask for them to
    // be added.
    EXPECT_TRUE(FNotices.isEmpty()) << FNotices.join("\n").toStdString();
}

// On macOS the system hands a vantelo:// link (or an address) opened with the program to the
// application as a file-open event; it goes the way of a later start's words.
TEST_F(LinksWindowTest, ALinkOpenedWithTheProgramJoinsTheListFromTheEventLoop)
{
    const QString one = FSite.addPage("one", "One");
    const QString two = FSite.addPage("two", "Two");
    LaunchHandoff handoff(*FForm);
    // Installed on the application object, because that is where file-open events are sent.
    qApp->installEventFilter(&handoff);
    // The link carries two addresses, encoded so that their own characters do not break up the
    // query. The second one is a local file, and the final count of two rows shows that it is not
    // taken.
    QFileOpenEvent link(
        QUrl("vantelo://add?url=" + QUrl::toPercentEncoding(one) + "&url=file%3A%2F%2F%2Fetc%2Fpasswd"));
    QCoreApplication::sendEvent(qApp, &link);
    EXPECT_EQ(Model().Count(), 0) << "rows join from the event loop, not inside the event";
    QFileOpenEvent address{QUrl(two)};
    QCoreApplication::sendEvent(qApp, &address);
    QFileOpenEvent file{QUrl::fromLocalFile("/etc/passwd")};
    // sendEvent returns what the receiver or its filter answered, so false means that the handoff
    // did not claim the event.
    EXPECT_FALSE(QCoreApplication::sendEvent(qApp, &file)) << "a local file is left to others";
    ASSERT_TRUE(WaitFor([&] { return Model().Count() == 2; }));
    EXPECT_EQ(FForm->queue().at(0).address, one);
    EXPECT_EQ(FForm->queue().at(1).address, two);
    // The application object outlives this test while the handoff does not, so the filter is taken
    // off before the handoff goes out of scope.
    qApp->removeEventFilter(&handoff);
}
