// The history against real SQLite files in a temporary folder: what an entry keeps, the pages,
// the search, "done before?", the kept list taken in once, removing and clearing, the schema's
// steps and a damaged file set aside.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "history/historydatabase.h"
#include "history/historyschema.h"
#include "history_fixture.h"

namespace {

// Runs statements on the file with a connection of the test's own; gives the first column of the
// last statement's first row.
QVariant Sql(const QString& path, const QStringList& statements)
{
    // Stays invalid when no statement gives a row, and toInt() then reads it as 0.
    QVariant out;
    {
        // The inner block ends the query and the database handle before removeDatabase, which Qt
        // requires: a connection still in use is not removed properly. The connection has a name
        // of its own, so it leaves the default connection alone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-sql"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        // A statement that fails is reported with its text, and the ones after it still run.
        for (const QString& s : statements) {
            EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
            // Statements without a result, such as CREATE or INSERT, are not stepped through and
            // leave an earlier value in place. A later statement with a row replaces it.
            if (q.isSelect() && q.next())
                out = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-sql"));
    return out;
}

// One outcome to store, with the reason that goes with it; the reason is empty except for the
// failed entry.
struct OutcomeCase
{
    const char* name;
    HistoryOutcome outcome;
    const char* reason;
};

// HistoryTest is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class HistoryEntryFieldsTest : public HistoryTest, public ::testing::WithParamInterface<OutcomeCase>
{};

} // namespace

TEST_P(HistoryEntryFieldsTest, AnEntryComesBackWithEveryField)
{
    const OutcomeCase& c = GetParam();
    // A real file of 1234 bytes, closed before the entry is added so that its full size is on
    // disk. The entry itself is given no size.
    QFile saved(Folder() + "/Clip-abc.mp4");
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write(QByteArray(1234, 'x'));
    saved.close();
    // The title mixes a dash and quotes beyond ASCII with plain double quotes, so a wrong text
    // encoding or a badly quoted statement would show in the comparison.
    HistoryEntry e =
        Entry(QStringLiteral("Clip – «quoted» \"title\""), "https://www.example.org/watch?v=abc", c.outcome, 0);
    e.site = siteOf(e.address);
    e.toolId = "abc";
    e.savedFile = saved.fileName();
    // No file is created under this name: the path has to come back as it was given, whether or
    // not the file exists.
    e.convertedFile = Folder() + "/Clip-abc.mp3";
    e.partStart = 10;
    e.partEnd = 25;
    e.started = e.ended.addSecs(-90);
    e.reason = QString::fromUtf8(c.reason);
    auto store = Open();
    // The page is asked for right after the add, without waiting in between. The test therefore
    // relies on the store handling its requests in the order they were made.
    store->add(e);
    const QList<HistoryEntry> entries = Page(*store);
    ASSERT_EQ(entries.size(), 1);
    // Whole entries are compared, so a field that gets lost fails the test without a check of its
    // own. Only two values are filled in here: the id, which the store gives out, and the size.
    HistoryEntry expected = e;
    expected.id = entries[0].id;
    expected.size = 1234; // taken from the saved file
    EXPECT_EQ(entries[0], expected);
    EXPECT_EQ(entries[0].site, "example.org");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, HistoryEntryFieldsTest,
                         ::testing::Values(OutcomeCase{"Done", HistoryOutcome::Done, ""},
                                           OutcomeCase{"Failed", HistoryOutcome::Failed, "HTTP Error 404: Not Found"},
                                           OutcomeCase{"Removed", HistoryOutcome::Removed, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// What is typed and which filter is set, with the titles that must come back in exactly this
// order.
struct SearchCase
{
    const char* name;
    const char* words;
    HistoryFilter filter;
    QStringList titles; // newest first
};

class HistorySearchTest : public HistoryTest, public ::testing::WithParamInterface<SearchCase>
{};

} // namespace

TEST_P(HistorySearchTest, FindsTheEntriesWhoseTitleOrAddressHoldsEveryWord)
{
    // The last argument is the minute at which the entry ended, so "Say "hello" to C++" is the
    // newest and the Tromsø entry the oldest. The expected lists in the table depend on these four
    // numbers.
    auto store = Open();
    store->add(Entry("Northern Lights over Tromsø", "https://video.example/watch?v=aurora1", HistoryOutcome::Done, 1));
    store->add(Entry("Cooking pasta", "https://cooking.example/v/pasta-2", HistoryOutcome::Failed, 2));
    store->add(Entry("Lights of the city", "https://video.example/watch?v=city3", HistoryOutcome::Done, 3));
    store->add(Entry("Say \"hello\" to C++", "https://talks.example/t/4", HistoryOutcome::Removed, 4));
    const SearchCase& c = GetParam();
    EXPECT_EQ(Titles(Page(*store, {QString::fromUtf8(c.words), c.filter})), c.titles);
    // Whatever was typed, the entries are all still there.
    EXPECT_EQ(Count(*store), 4);
}

// "Trom" finds Tromsø because the last word is taken as a prefix. "lights OR pasta" finds nothing,
// as no entry holds all three words; read as an operator, OR would give three entries. "lights"
// with the Failed filter is empty too, because both entries with that word are Done.
INSTANTIATE_TEST_SUITE_P(
    Words, HistorySearchTest,
    ::testing::Values(
        SearchCase{"NothingTypedGivesAllNewestFirst",
                   "",
                   HistoryFilter::All,
                   {"Say \"hello\" to C++", "Lights of the city", "Cooking pasta", "Northern Lights over Tromsø"}},
        SearchCase{
            "AWordOfTheTitle", "lights", HistoryFilter::All, {"Lights of the city", "Northern Lights over Tromsø"}},
        SearchCase{"AWordBeingTyped", "Trom", HistoryFilter::All, {"Northern Lights over Tromsø"}},
        SearchCase{"EveryWordMustBeFound", "lights city", HistoryFilter::All, {"Lights of the city"}},
        SearchCase{"AnAddress", "https://cooking.example/v/pasta-2", HistoryFilter::All, {"Cooking pasta"}},
        SearchCase{"PartOfAnAddress",
                   "video.example",
                   HistoryFilter::All,
                   {"Lights of the city", "Northern Lights over Tromsø"}},
        SearchCase{"AQuoteInAWord", "\"hello\"", HistoryFilter::All, {"Say \"hello\" to C++"}},
        SearchCase{"SearchSyntaxIsText", "lights OR pasta", HistoryFilter::All, {}},
        SearchCase{"SqlIsText", "'); DELETE FROM entries; --", HistoryFilter::All, {}},
        SearchCase{"TheDoneFilter", "", HistoryFilter::Done, {"Lights of the city", "Northern Lights over Tromsø"}},
        SearchCase{"TheFailedFilter", "", HistoryFilter::Failed, {"Cooking pasta"}},
        SearchCase{"WordsAndFilter", "lights", HistoryFilter::Failed, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, PagesGoOnFromTheLastEntryWithoutGapsOrRepeats)
{
    auto store = Open();
    // Newest added first, also among entries that ended at the same moment.
    for (int i = 0; i < 25; ++i)
        store->add(Entry(QStringLiteral("Video %1").arg(i), QStringLiteral("https://e.example/%1").arg(i),
                         HistoryOutcome::Done, i / 3));
    QStringList seen;
    // A cursor with its default values starts at the newest entry.
    HistoryCursor after;
    for (;;) {
        const QList<HistoryEntry> page = Page(*store, {}, after, 10);
        seen += Titles(page);
        // A page that is not full is the last one. The 25 entries come as 24 to 15, 14 to 5 and 4
        // to 0, so the third page holds five and ends the loop.
        if (page.size() < 10)
            break;
        // Both the time and the id are needed to go on. The second page ends with Video 5, and
        // Video 4 ended at the same moment: with the time alone it would be left out, or Video 5
        // would be repeated.
        after = {page.last().ended.toMSecsSinceEpoch(), page.last().id};
    }
    QStringList expected;
    for (int i = 24; i >= 0; --i)
        expected << QStringLiteral("Video %1").arg(i);
    EXPECT_EQ(seen, expected);
}

// The answer is the end time of the done entry, or an invalid date when there is none.
TEST_F(HistoryTest, DoneBeforeAnswersByAddressOrBySiteAndIdForDoneEntriesOnly)
{
    auto store = Open();
    HistoryEntry done = Entry("Done", "https://www.example.org/watch?v=abc", HistoryOutcome::Done, 5);
    done.site = "example.org";
    done.toolId = "abc";
    store->add(done);
    HistoryEntry failed = Entry("Failed", "https://example.org/watch?v=zzz", HistoryOutcome::Failed, 6);
    failed.site = "example.org";
    failed.toolId = "zzz";
    store->add(failed);
    EXPECT_EQ(DoneBefore(*store, done.address), done.ended);
    // The address differs from the stored one here, so only the pair of site and id can match. The
    // next call shows that the id alone is not enough when the site is another one.
    EXPECT_EQ(DoneBefore(*store, "https://example.org/v/abc", "example.org", "abc"), done.ended);
    EXPECT_FALSE(DoneBefore(*store, "https://example.org/v/abc", "other.example", "abc").isValid());
    // Both the address and the site with id belong to a stored entry, but that one failed, so it
    // does not count as done.
    EXPECT_FALSE(DoneBefore(*store, failed.address, "example.org", "zzz").isValid());
    // A known site with an empty id is no match: otherwise a new address on a site could count as
    // done merely because the site is known.
    EXPECT_FALSE(DoneBefore(*store, "https://example.org/v/new", "example.org", "").isValid());
}

TEST_F(HistoryTest, EntriesQueuedWhenTheStoreClosesAreWritten)
{
    auto store = std::make_unique<HistoryStore>(File());
    for (int i = 0; i < 50; ++i)
        store->add(Entry(QStringLiteral("Entry %1").arg(i), "https://e.example/", HistoryOutcome::Done, i));
    // The store is destroyed right after the last add, with no wait before it. Its destructor has
    // to finish the queued writes, because the count below is read from the file through another
    // connection.
    store.reset();
    EXPECT_EQ(Sql(File(), {"SELECT count(*) FROM entries"}).toInt(), 50);
}

TEST_F(HistoryTest, TheKeptListsDoneRowsAreTakenInOnce)
{
    auto store = Open();
    const QList<HistoryEntry> kept = {Entry("One", "https://e.example/1", HistoryOutcome::Done, 1),
                                      Entry("Two", "https://e.example/2", HistoryOutcome::Done, 2)};
    // The second argument is the key under which the list is remembered as taken in. The repeated
    // call with the same key must add nothing, so two entries stay two.
    store->takeInOnce(kept, "kept-list");
    store->takeInOnce(kept, "kept-list");
    EXPECT_EQ(Titles(Page(*store)), QStringList({"Two", "One"}));
    // Ended before the next line, since the assignment would call Open() first and destroy the old
    // store only afterwards, with two stores on the file for a while. The third call then shows
    // that the key is kept in the file and not just in memory.
    store.reset();
    // Also at the next start.
    store = Open();
    store->takeInOnce(kept, "kept-list");
    EXPECT_EQ(Count(*store), 2);
}

// An entry is found by address and saved file together, and among several done ones the newest is
// taken. The other three entries each miss one of these conditions.
TEST_F(HistoryTest, AConversionAfterTheDownloadCompletesTheNewestDoneEntryOfItsFile)
{
    auto store = Open();
    HistoryEntry earlier = Entry("Clip", "https://e.example/c", HistoryOutcome::Done, 1);
    earlier.savedFile = Folder() + "/Clip.mp4";
    store->add(earlier);
    HistoryEntry failed = Entry("Clip", "https://e.example/c", HistoryOutcome::Failed, 2);
    store->add(failed);
    HistoryEntry done = earlier;
    // A copy of the first entry with the same address and file, ended 600 seconds later, at minute
    // 11. It is thus newer than the failed one of minute 2 and older than the other address at
    // minute 20.
    done.ended = earlier.ended.addSecs(600);
    store->add(done);
    HistoryEntry other = Entry("Other", "https://e.example/o", HistoryOutcome::Done, 20);
    // The same file under another address. This entry is the newest of all, so a match by file
    // name alone would pick it.
    other.savedFile = done.savedFile;
    store->add(other);
    store->setConverted(done.address, done.savedFile, Folder() + "/Clip.mp3");
    const QList<HistoryEntry> entries = Page(*store);
    ASSERT_EQ(entries.size(), 4);
    // Newest first, the page holds the other address, the repeated download, the failed entry and
    // the first download. Only index 1 may have the converted file.
    EXPECT_EQ(entries[0].convertedFile, "");
    EXPECT_EQ(entries[1].convertedFile, Folder() + "/Clip.mp3");
    EXPECT_EQ(entries[1].ended, done.ended);
    EXPECT_EQ(entries[2].convertedFile, "");
    EXPECT_EQ(entries[3].convertedFile, "");
}

TEST_F(HistoryTest, RemoveTakesTheEntriesOutOfTheSearchTooAndClearEmptiesIt)
{
    auto store = Open();
    QSignalSpy changed(store.get(), &HistoryStore::changed);
    store->add(Entry("Alpha song", "https://e.example/a", HistoryOutcome::Done, 1));
    store->add(Entry("Beta song", "https://e.example/b", HistoryOutcome::Done, 2));
    store->add(Entry("Gamma song", "https://e.example/c", HistoryOutcome::Done, 3));
    const QList<HistoryEntry> all = Page(*store);
    // The page is newest first, so index 1 is the Beta song: Gamma is at 0 and Alpha at 2.
    store->remove({all[1].id});
    EXPECT_EQ(Titles(Page(*store, {"song"})), QStringList({"Gamma song", "Alpha song"}));
    // The words have to leave the search index along with the entry, or a search would still hit
    // an entry that is gone.
    EXPECT_TRUE(Page(*store, {"beta"}).isEmpty());
    store->clear();
    EXPECT_TRUE(Page(*store).isEmpty());
    EXPECT_TRUE(Page(*store, {"song"}).isEmpty());
    // Three adds, one remove and one clear make at least five signals. It is a lower bound, so
    // further signals do not fail the test.
    EXPECT_GE(changed.size(), 5);
    store.reset();
    EXPECT_EQ(Sql(File(), {"PRAGMA integrity_check"}).toString(), "ok");
}

TEST_F(HistoryTest, AFileOfTheFirstSchemaIsBroughtUpToDateKeepingItsEntries)
{
    // A file as the first step left it, with one entry.
    QStringList first = historyMigrations().front();
    // The raw row stands for an entry written under the old schema. Its outcome 0 has to be read
    // as Done, since the search below uses that filter. The version number 1 marks the first step
    // as already run.
    first << "INSERT INTO entries (address, title, ended, outcome) VALUES ('https://e.example/1', 'Kept', 1000, 0)"
          << "PRAGMA user_version = 1";
    Sql(File(), first);
    auto store = Open();
    EXPECT_EQ(Titles(Page(*store, {"kept", HistoryFilter::Done})), QStringList({"Kept"}));
    store.reset();
    // The file has to end at the version the code itself reports, so this check needs no change
    // when a step is added. The index by outcome is looked up in SQLite's own table of objects,
    // and the journal mode can be read by a new connection because WAL is recorded in the file.
    EXPECT_EQ(Sql(File(), {"PRAGMA user_version"}).toInt(), HistoryDatabase::schemaVersion());
    EXPECT_EQ(Sql(File(), {"SELECT count(*) FROM sqlite_master WHERE name = 'entries_by_outcome'"}).toInt(), 1);
    EXPECT_EQ(Sql(File(), {"PRAGMA journal_mode"}).toString(), "wal");
}

TEST_F(HistoryTest, AFileOfANewerVersionIsToldAndLeftAlone)
{
    // A version far above the store's own, with a table the store knows nothing about.
    Sql(File(), {"CREATE TABLE future (x)", "PRAGMA user_version = 99"});
    auto store = std::make_unique<HistoryStore>(File());
    // The spy is connected after the constructor has returned, so the test relies on the notice
    // coming later, while wait() runs the event loop.
    QSignalSpy problem(store.get(), &HistoryStore::problem);
    ASSERT_TRUE(problem.wait(20000));
    store->add(Entry("Lost", "https://e.example/l", HistoryOutcome::Done, 1));
    store.reset();
    EXPECT_EQ(problem.size(), 1);
    // Still 99, even after an add and a close: the store must not put its own version number into
    // a file it cannot read.
    EXPECT_EQ(Sql(File(), {"PRAGMA user_version"}).toInt(), 99);
}

namespace {

// One way to spoil a working file. The damage is a plain function pointer, so the lambdas in the
// table cannot capture anything and get the path as their argument.
struct DamageCase
{
    const char* name;
    // Damages the history file at the path (a working one with entries is there).
    void (*damage)(const QString& path);
};

class HistoryDamageTest : public HistoryTest, public ::testing::WithParamInterface<DamageCase>
{};

} // namespace

TEST_P(HistoryDamageTest, ADamagedFileIsSetAsideAndANewOneStarted)
{
    {
        auto store = Open();
        // The titles alone come to more than 40,000 characters, so the file reaches well beyond
        // the 24,576 bytes that the second kind of damage touches. The block ends the store before
        // the file is read and changed from outside.
        for (int i = 0; i < 200; ++i)
            store->add(Entry(QStringLiteral("Entry %1 ").arg(i) + QString(200, u'x'), "https://e.example/",
                             HistoryOutcome::Done, i));
    }
    const QByteArray before = [&] {
        QFile f(File());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    GetParam().damage(File());
    QByteArray damaged;
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        damaged = f.readAll();
    }
    // Makes sure the damage really changed the file; without a change there would be nothing for
    // the store to set aside.
    ASSERT_NE(damaged, before);
    auto store = std::make_unique<HistoryStore>(File());
    QSignalSpy aside(store.get(), &HistoryStore::setAside);
    QSignalSpy problem(store.get(), &HistoryStore::problem);
    ASSERT_TRUE(aside.wait(20000));
    EXPECT_TRUE(aside.front().front().toString().contains("History.sqlite.bad"))
        << aside.front().front().toString().toStdString();
    // The damaged file is kept as it was; the new one works.
    QFile bad(File() + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    // Compared byte for byte with what was read before the store opened the file, so the store may
    // not repair or write to it before moving it away.
    EXPECT_EQ(bad.readAll(), damaged);
    store->add(Entry("New", "https://e.example/new", HistoryOutcome::Done, 1));
    // Only the new entry is there: none of the 200 old ones is carried over into the new file.
    EXPECT_EQ(Titles(Page(*store)), QStringList({"New"}));
    // Setting a file aside has a signal of its own and is not reported as a problem as well.
    EXPECT_TRUE(problem.isEmpty());
    store.reset();
    EXPECT_EQ(Sql(File(), {"PRAGMA integrity_check"}).toString(), "ok");
}

INSTANTIATE_TEST_SUITE_P(Damage, HistoryDamageTest,
                         ::testing::Values(DamageCase{"NoDatabase",
                                                      [](const QString& path) {
                                                          QFile f(path);
                                                          f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                                                          f.write("This is a text file, not a database.\n");
                                                      }},
                                           DamageCase{"PagesOverwritten",
                                                      [](const QString& path) {
                                                          // The header stays; the pages after the first two are noise.
                                                          QFile f(path);
                                                          f.open(QIODevice::ReadWrite);
                                                          // Without Truncate, the bytes outside the
                                                          // overwritten range stay. The noise covers the bytes
                                                          // from 8192 to 24,575, so the file still begins like
                                                          // a database and the damage shows only when later
                                                          // pages are read.
                                                          f.seek(8192);
                                                          f.write(QByteArray(16384, '\x5a'));
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, ASecondDamagedFileKeepsTheFirstOneSetAside)
{
    // Each pass writes its text over whatever is at the path. In the second pass that is the new
    // database the store started in the first one, so the file is damaged twice in a row.
    for (const char* text : {"first damaged file", "second damaged file"}) {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        auto store = std::make_unique<HistoryStore>(File());
        QSignalSpy aside(store.get(), &HistoryStore::setAside);
        ASSERT_TRUE(aside.wait(20000));
    }
    // The name ending in .bad belongs to the latest damaged file. When the second one is set
    // aside, the first moves on to .bad.1 and is not overwritten.
    QFile first(File() + ".bad.1"), second(File() + ".bad");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "first damaged file");
    EXPECT_EQ(second.readAll(), "second damaged file");
}

TEST_F(HistoryTest, AFolderThatCannotBeWrittenIsToldOnceAndNothingElseFails)
{
    // Not even root creates files under /proc.
    auto store = std::make_unique<HistoryStore>("/proc/vantelo-no-such-folder/History.sqlite");
    QSignalSpy problem(store.get(), &HistoryStore::problem);
    QSignalSpy opened(store.get(), &HistoryStore::opened);
    ASSERT_TRUE(opened.wait(20000));
    // The signal comes on failure too, with false as its argument, so a listener is not left
    // waiting for it.
    EXPECT_FALSE(opened.front().front().toBool());
    for (int i = 0; i < 5; ++i)
        store->add(Entry("Lost", "https://e.example/l", HistoryOutcome::Done, i));
    // Questions still get an answer, an empty page and an invalid date, although there is no file
    // behind the store.
    EXPECT_TRUE(Page(*store).isEmpty());
    EXPECT_FALSE(DoneBefore(*store, "https://e.example/l").isValid());
    // First the five adds have to be worked off, then the event loop has to deliver the signals
    // they may have caused. Only after both would a second notice be counted below.
    store->waitForQueued();
    QCoreApplication::processEvents();
    EXPECT_EQ(problem.size(), 1);
}
