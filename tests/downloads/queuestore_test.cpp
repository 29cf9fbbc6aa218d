// The kept list in a real support folder under a temporary HOME: round trips, files from other
// writers, file names and target paths, bad files set aside, and failed writes.
#include "downloads/failurereason.h"
#include "downloads/queuestore.h"
#include "keptlist_fixture.h"
#include "platform/plist.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace keptlisttest;

namespace {

// ---- round trips ----------------------------------------------------------------------------

struct RoundTripCase
{
    // Serves as the SCOPED_TRACE label, so a failing comparison inside a loop names its row.
    // Labels need not be unique: the rows added for downloaded files share one.
    const char* what;
    KeptEntry written;
    KeptEntry readBack;
};

// Two tests share this table. One saves the written column and expects the readBack column from a
// new store; the other lets Python read the same file. A new row therefore has to hold for both:
// its texts in the file must already equal readBack, while its state in the file must be the
// written one.
std::vector<RoundTripCase> roundTripCases()
{
    // The repeated piece has 23 characters, so 4000 copies make 92,000. The ampersand and angle
    // brackets recur throughout, so escaping is tested along the whole text and not just at its
    // start.
    const QString longTitle = QString("Ünïcødé & <long> title ").repeated(4000); // about 100,000 characters
    QString loneSurrogate = "ab";
    // A high surrogate with no low one after it has no valid UTF-8 form. It sits between two
    // letters so that the test can see that exactly this unit turns into U+FFFD and its neighbours
    // stay.
    loneSurrogate.insert(1, QChar(0xD800));
    QString nonCharacter = "ab";
    // U+FFFF is a single UTF-16 unit that XML 1.0 does not allow in a document, even as a
    // character reference. The row expects it to vanish and leave "ab".
    nonCharacter.insert(1, QChar(0xFFFF));

    // The order matters: the tests match rows to cases by index, so a row lost or moved while
    // saving would also show up as mismatches in the cases after it.
    std::vector<RoundTripCase> cases = {
        {"Waiting stays", row("https://a.test/1", "w", EntryState::Waiting),
         row("https://a.test/1", "w", EntryState::Waiting)},
        // A program killed while downloading: the row continues its partial files on "Download".
        {"Downloading comes back Paused", row("https://a.test/2", "d", EntryState::Downloading),
         row("https://a.test/2", "d", EntryState::Paused)},
        {"Paused stays", row("https://a.test/6", "p", EntryState::Paused),
         row("https://a.test/6", "p", EntryState::Paused)},
        // A paused row keeps its bar and amount; a row that starts again does not.
        {"Paused keeps its bar", withBar(row("https://a.test/7", "p", EntryState::Paused), 45, "5.59 MB of 12.34 MB"),
         withBar(row("https://a.test/7", "p", EntryState::Paused), 45, "5.59 MB of 12.34 MB")},
        {"Downloading keeps its bar",
         withBar(row("https://a.test/8", "d", EntryState::Downloading), 30, "3.00 MB of 10.00 MB"),
         withBar(row("https://a.test/8", "d", EntryState::Paused), 30, "3.00 MB of 10.00 MB")},
        {"Waiting starts at nothing",
         withBar(row("https://a.test/9", "w", EntryState::Waiting), 20, "2.00 MB of 10.00 MB"),
         row("https://a.test/9", "w", EntryState::Waiting)},
        {"Converting comes back Waiting", row("https://a.test/3", "c", EntryState::Converting),
         row("https://a.test/3", "c", EntryState::Waiting)},
        {"Done stays", row("https://a.test/4", "ok", EntryState::Done),
         row("https://a.test/4", "ok", EntryState::Done)},
        {"Failed stays", row("https://a.test/5", "no", EntryState::Failed),
         row("https://a.test/5", "no", EntryState::Failed)},
        {"non-ASCII", row("https://a.test/é?q=東京", "Café – 東京 🎵 Ωμέγα", EntryState::Done),
         row("https://a.test/é?q=東京", "Café – 東京 🎵 Ωμέγα", EntryState::Done)},
        {"markup characters",
         row("https://a.test/w?v=1&list=2", "a & b <c> \"d\" 'e' ]]> &amp; </string>", EntryState::Waiting),
         row("https://a.test/w?v=1&list=2", "a & b <c> \"d\" 'e' ]]> &amp; </string>", EntryState::Waiting)},
        {"very long title", row("https://a.test/long", longTitle, EntryState::Failed),
         row("https://a.test/long", longTitle, EntryState::Failed)},
        {"white space kept", row("https://a.test/ws", "  lead\tand\ntrail  ", EntryState::Waiting),
         row("https://a.test/ws", "  lead\tand\ntrail  ", EntryState::Waiting)},
        {"only spaces", row("https://a.test/sp", "   ", EntryState::Waiting),
         row("https://a.test/sp", "   ", EntryState::Waiting)},
        {"control characters dropped",
         row("https://a.test/cc",
             QString("A\x01"
                     "B\x08"
                     "C\x1b\x1f\x7f"
                     "D"),
             EntryState::Done),
         row("https://a.test/cc",
             QString("ABC\x7f"
                     "D"),
             EntryState::Done)},
        {"carriage returns become line feeds", row("https://a.test/cr", "one\r\ntwo\rthree", EntryState::Done),
         row("https://a.test/cr", "one\ntwo\nthree", EntryState::Done)},
        {"lone surrogate replaced, non-character dropped",
         row("https://a.test/s", loneSurrogate + nonCharacter, EntryState::Done),
         row("https://a.test/s", QString("a\uFFFDb") + "ab", EntryState::Done)},
        {"picture name kept", row("https://a.test/p", "p", EntryState::Waiting, "3f2a-b_c.png"),
         row("https://a.test/p", "p", EntryState::Waiting, "3f2a-b_c.png")},
        {"picture path not written", row("https://a.test/q", "q", EntryState::Waiting, "../../x"),
         row("https://a.test/q", "q", EntryState::Waiting)},
        {"empty texts", KeptEntry{"", "", "", "", EntryState::Waiting, ""},
         KeptEntry{"", "", "", "", EntryState::Waiting, ""}},
    };
    // What an unfinished download wrote comes back with its row; a finished row needs none.
    const vantelo::DownloadRecord files{true, {"137", "140"}, {"c.f140.m4a", "c.final.mp4"}};
    // Four states with the same record: Paused, Downloading and Waiting bring it back, Done loses
    // it. Downloading also changes to Paused, which shows that the change of state does not cost
    // the row its record.
    for (EntryState state : {EntryState::Paused, EntryState::Downloading, EntryState::Waiting, EntryState::Done}) {
        KeptEntry written = row("https://a.test/f", "f", state);
        written.files = files;
        KeptEntry back = row("https://a.test/f", "f", state == EntryState::Downloading ? EntryState::Paused : state);
        // For Done, the expected entry keeps the default record, in which no download has begun.
        // The Python test reads this too: it takes the expected keys from readBack, so a finished
        // row must have neither Formats nor FoundBefore in the file.
        if (state != EntryState::Done)
            back.files = files;
        cases.push_back({"files of a download", written, back});
    }
    return cases;
}

// Puts the whole table into one list, so awkward texts sit next to ordinary rows and a badly
// escaped one would damage its neighbours or make the load fail.
TEST_F(KeptListTest, EveryStateAndAwkwardTextComeBackInOrderInANewStore)
{
    const auto cases = roundTripCases();
    std::vector<KeptEntry> written;
    for (const auto& c : cases)
        written.push_back(c.written);
    // The store that saves is a temporary and is gone after this statement, so the load below can
    // get the rows from the file and not from an object's memory.
    const vantelo::Status saved = QueueStore(m_support).save(written);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();

    // The next start: a new store on the same folder.
    const auto loaded = QueueStore(m_support).load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    // The sizes must agree before the loop indexes the loaded list. An ASSERT is used because a
    // shorter list would be read past its end.
    ASSERT_EQ(loaded->size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ((*loaded)[i], cases[i].readBack) << show((*loaded)[i]) << "\nexpected " << show(cases[i].readBack);
    }
    EXPECT_EQ(supportFiles(), QStringList{"Queue.plist"}) << "no temporary file is left behind";
}

TEST_F(KeptListTest, AnEmptyListRoundTrips)
{
    // A row is saved first so that the empty list has something to displace. Without it, a save
    // that ignored empty lists would pass too, since a folder with no list also loads as empty.
    QueueStore store(m_support);
    ASSERT_TRUE(store.save({row("https://a.test/1", "x", EntryState::Done)}).ok());
    ASSERT_TRUE(store.save({}).ok());
    const auto loaded = QueueStore(m_support).load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    EXPECT_TRUE(loaded->empty());
}

// The file is a property list that another reader accepts, with the texts as written.
TEST_F(KeptListTest, TheFileIsAPropertyListThatPythonsPlistlibReads)
{
    // The same cases as in the round trip, but read by code that shares nothing with the store. A
    // mistake made alike in writing and reading would cancel out in the round trip and shows here.
    const auto cases = roundTripCases();
    std::vector<KeptEntry> written;
    for (const auto& c : cases)
        written.push_back(c.written);
    ASSERT_TRUE(QueueStore(m_support).save(written).ok());

    QProcess py;
    py.start("python3", {"-c",
                         "import plistlib, json, sys\n"
                         "with open(sys.argv[1], 'rb') as f: rows = plistlib.load(f)\n"
                         "print(json.dumps(rows))\n",
                         listPath()});
    // This is false when python3 cannot be started as well as when the minute runs out, so the
    // test needs Python 3 on the machine.
    ASSERT_TRUE(py.waitForFinished(60000));
    // An exception in plistlib ends Python with a non-zero code and a traceback on standard error,
    // which becomes the failure message.
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QJsonObject r = rows[qsizetype(i)].toObject();
        // A row whose download began keeps what its runs wrote; a paused row (and one that comes
        // back paused) keeps its bar, and its amount beside it.
        QStringList keys{"Address", "FileName", "Picture", "State", "TargetPath", "Title"};
        // Taken from readBack and not from written: the Done case was saved with a record but must
        // not have it in the file.
        const vantelo::DownloadRecord& files = cases[i].readBack.files;
        if (files.begun) {
            keys << "Formats"
                 << "FoundBefore";
            // The format ids are one string in the file, joined with plus signs: 137 and 140 are
            // stored as "137+140". The names found before are an array of strings instead.
            EXPECT_EQ(r["Formats"].toString(), files.formatIds.join('+'));
            EXPECT_EQ(r["FoundBefore"].toVariant().toStringList(), files.foundBefore);
        }
        const EntryState state = cases[i].written.state;
        // Depends on the written state, since a Downloading row is in the file under that word and
        // has its bar there. The Waiting case with 20 percent must have no Progress key, which the
        // comparison of the key lists checks.
        if (state == EntryState::Paused || state == EntryState::Downloading) {
            keys << "Progress";
            // Progress is present even for a row without a bar, as 0. Amount is different: it is
            // left out when its text is empty, so it joins the expected keys conditionally.
            EXPECT_EQ(r["Progress"].toInt(), cases[i].readBack.progress);
            if (!cases[i].written.amount.isEmpty())
                keys << "Amount";
        }
        // QJsonObject returns its keys sorted, so the expected list is sorted as well. This test
        // therefore says nothing about the order of keys in the file; the layout test does that.
        keys.sort();
        EXPECT_EQ(r.keys(), keys);
        // The texts are compared with readBack because dropped control characters and replaced
        // surrogates are already gone from the file. Picture is an expected key in each row: a
        // refused name such as "../../x" leaves an empty string there, not a missing entry.
        EXPECT_EQ(r["Address"].toString(), cases[i].readBack.address);
        EXPECT_EQ(r["Title"].toString(), cases[i].readBack.title);
        EXPECT_EQ(r["Picture"].toString(), cases[i].readBack.pictureFile);
        // The state as it was, not as it comes back.
        EXPECT_EQ(r["State"].toString(), vantelo::stateWord(cases[i].written.state));
    }
}

// Compares bytes, so a change in indentation, key order or line ends fails here even where
// property-list readers would not notice it.
TEST_F(KeptListTest, TheLayoutIsTheSettingsFilesLayout)
{
    ASSERT_TRUE(QueueStore(m_support).save({row("https://a.test/1", "One", EntryState::Done, "p.png")}).ok());
    const QByteArray bytes = readBytes(listPath());

    // Same prolog, document type and root element as the settings file.
    ASSERT_TRUE(CreatePlist(m_support + "/Settings.plist"));
    // The first three lines of a freshly made settings file are taken as the prolog. Comparing
    // with that file instead of a fixed text makes the test fail when one of the two writers
    // changes without the other.
    const QList<QByteArray> settingsLines = readBytes(m_support + "/Settings.plist").split('\n');
    const QByteArray prolog = settingsLines[0] + '\n' + settingsLines[1] + '\n' + settingsLines[2] + '\n';
    EXPECT_TRUE(bytes.startsWith(prolog)) << bytes.left(300).toStdString();

    // The keys stand in writing order, not sorted. This Done row has no download record, so the
    // optional entries for bar, amount, formats and found files are absent.
    const QByteArray body = "<array>\n"
                            "\t<dict>\n"
                            "\t\t<key>Address</key>\n"
                            "\t\t<string>https://a.test/1</string>\n"
                            "\t\t<key>Title</key>\n"
                            "\t\t<string>One</string>\n"
                            "\t\t<key>FileName</key>\n"
                            "\t\t<string>One.mp4</string>\n"
                            "\t\t<key>TargetPath</key>\n"
                            "\t\t<string>/home/u/Documents/Vantelo/One.mp4</string>\n"
                            "\t\t<key>State</key>\n"
                            "\t\t<string>Done</string>\n"
                            "\t\t<key>Picture</key>\n"
                            "\t\t<string>p.png</string>\n"
                            "\t</dict>\n"
                            "</array>\n"
                            "</plist>\n";
    // Compares everything after the prolog up to the end of the file, so extra bytes after the
    // closing tag fail as well.
    EXPECT_EQ(bytes.mid(prolog.size()).toStdString(), body.toStdString());
}

// A list written by another property-list writer: other key order, empty-element strings,
// an entry of a later version, comments, CDATA, missing optional entries.
TEST_F(KeptListTest, AListInAnotherWritersLayoutIsRead)
{
    writeBytes(listPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
                           "<plist version=\"1.0\"><array>\r\n"
                           "  <!-- two rows -->\r\n"
                           "  <dict><key>State</key><string>Converting</string>"
                           "<key>Progress</key><integer>42</integer>"
                           "<key>Address</key><string>https://b.test/1</string>"
                           "<key>Title</key><string><![CDATA[x < y & z]]></string>"
                           "<key>Picture</key><string/></dict>\r\n"
                           "  <dict><key>Address</key><string>https://b.test/2</string>"
                           "<key>State</key><string>Failed</string></dict>\r\n"
                           "</array></plist>");
    const auto loaded = QueueStore(m_support).load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    ASSERT_EQ(loaded->size(), 2u);
    // The 42 in the file does not survive: Converting comes back as Waiting, and a waiting row
    // starts with an empty bar. CDATA content arrives as plain text, and the empty Picture element
    // as an empty string.
    EXPECT_EQ((*loaded)[0], (KeptEntry{"https://b.test/1", "x < y & z", "", "", EntryState::Waiting, ""}));
    // Address and State are enough for a row; the entries missing here become empty texts. Leaving
    // out either of those two makes the whole file bad, as the bad file cases show.
    EXPECT_EQ((*loaded)[1], (KeptEntry{"https://b.test/2", "", "", "", EntryState::Failed, ""}));
}

// The bar of a paused row as the list keeps it: an integer beside the state; a list of an earlier
// version without one, or with a value that is no bar, reads as an empty bar.
TEST_F(KeptListTest, APausedRowsBarIsAnIntegerAndOddValuesReadAsEmpty)
{
    ASSERT_TRUE(QueueStore(m_support)
                    .save({withBar(row("https://a.test/1", "p", EntryState::Paused), 45, "5.59 MB of 12.34 MB")})
                    .ok());
    const QByteArray written = readBytes(listPath());
    // Looks at the raw bytes because loading alone could not tell an integer from another element
    // that happens to read as 45. It also fixes Amount directly after Progress.
    EXPECT_TRUE(written.contains("<key>Progress</key>\n\t\t<integer>45</integer>\n\t\t<key>Amount</key>\n\t\t"
                                 "<string>5.59 MB of 12.34 MB</string>"))
        << written.toStdString();

    struct Case
    {
        const char* what;
        QByteArray value; // the Progress entry's element; empty for none
        int bar;
    };
    // Fractions are cut and not rounded, so 45.7 gives 45. Numbers outside the bar are moved to
    // its nearest end: 250 gives 100 and -3 gives 0. A wrong type or an unreadable integer gives
    // 0, even for the string "45".
    const Case cases[] = {
        {"no entry (an earlier version)", "", 0},
        {"integer", "<integer>45</integer>", 45},
        {"real", "<real>45.7</real>", 45},
        {"above 100", "<integer>250</integer>", 100},
        {"below 0", "<integer>-3</integer>", 0},
        {"text", "<string>45</string>", 0},
        {"not a number", "<integer>lots</integer>", 0},
    };
    QByteArray rows;
    for (const Case& c : cases)
        rows += dictOf("<key>Address</key><string>https://a.test/" + QByteArray(c.what).toPercentEncoding() +
                       "</string><key>State</key><string>Paused</string>" +
                       (c.value.isEmpty() ? QByteArray() : "<key>Progress</key>" + c.value));
    writeBytes(listPath(), listOf(rows));
    const auto loaded = QueueStore(m_support).load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    // An odd bar must cost neither its row nor the list. This is milder than for Title or State,
    // where a value of the wrong type sets the whole file aside.
    ASSERT_EQ(loaded->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ((*loaded)[i].state, EntryState::Paused);
        EXPECT_EQ((*loaded)[i].progress, cases[i].bar);
    }
}

// A program killed while it wrote the list can leave the new list's temporary file (the list's
// name and six letters or digits) beside the old one; the next start removes it, with or without
// a list to read, and leaves every other file alone.
TEST_F(KeptListTest, ATemporaryListLeftByAKillIsRemovedAtTheNextStart)
{
    const std::vector<KeptEntry> old = {row("https://a.test/1", "one", EntryState::Done)};
    // The second pass has no list to read, which is an early way out of loading. The clean-up has
    // to happen on that path too.
    for (const bool withList : {true, false}) {
        SCOPED_TRACE(withList ? "with a list" : "before the first list");
        // Clears what the first pass left, so that its list is not still there when the second
        // pass wants none.
        for (const QString& name : supportFiles())
            ASSERT_TRUE(QFile::remove(m_support + "/" + name));
        if (withList)
            ASSERT_TRUE(QueueStore(m_support).save(old).ok());
        // Near misses for the pattern of six letters or digits. "notes" and "bad12" have five
        // characters, and "bad.12" has six but one is a dot, so a check of the length alone would
        // delete a set-aside list.
        const QStringList others = {"Queue.plist.bad",   "Queue.plist.bad.12", "Queue.plist.bad.pictures",
                                    "Queue.plist.notes", "Queue.plist.bad12",  "Settings.plist"};
        for (const QString& name : others)
            writeBytes(m_support + "/" + name, "someone else's");
        writeBytes(listPath() + ".Ab12Cd", "<?xml version=");
        // The second leftover is empty, as after a kill before the first write. Removal must go by
        // the name, since neither leftover has content that could be recognised as a list.
        writeBytes(listPath() + ".zZ09aa", "");

        const auto loaded = QueueStore(m_support).load();
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        EXPECT_EQ(*loaded, withList ? old : std::vector<KeptEntry>());
        QStringList left = others;
        if (withList)
            left << "Queue.plist";
        left.sort();
        EXPECT_EQ(supportFiles(), left);
    }
}

TEST_F(KeptListTest, NoFileIsAnEmptyListAndCreatesNothing)
{
    const auto loaded = QueueStore(m_support).load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    EXPECT_TRUE(loaded->empty());
    // Loading must not write an empty list or leave another file behind; a folder without a list
    // stays as it was.
    EXPECT_TRUE(supportFiles().isEmpty());
}

// ---- file names and target paths ---------------------------------------------------------------

struct PlaceCase
{
    // Used three times: as the trace label, as the row's title and, percent-encoded, in its
    // address. It goes into the XML unescaped, so it must not contain markup characters.
    const char* what;
    QString fileName;
    QString targetPath;
    // Set for the refused cases and left out for the accepted ones, whose reason must be empty.
    QString quoted = {}; // what the reason names
};

// A row whose file name is not a plain name, or whose target path is not that name inside a
// folder, comes back "Failed" with the reason and without the name and path, so that neither a
// download nor the clean-up after one can reach outside the output folder.
TEST_F(KeptListTest, ARowThatNamesAPlaceOutsideItsFolderComesBackFailedWithTheReason)
{
    // Where the name itself is unfit, the reason quotes the name; where the name is plain or
    // empty, it quotes the target. For "clip.mp4" with target "/out/clip.mp4/.." the text contains
    // the name, but the last part of the path is "..", so the target is refused.
    const PlaceCase refused[] = {
        {"parent folder in the name", "../escape.mp4", "", "../escape.mp4"},
        {"deeper parent folders", "../../../../tmp/escape.mp4", "", "../../../../tmp/escape.mp4"},
        {"a path as the name", "sub/escape.mp4", "/out/sub/escape.mp4", "sub/escape.mp4"},
        {"an absolute path as the name", "/tmp/escape.mp4", "/tmp/escape.mp4", "/tmp/escape.mp4"},
        {"dot", ".", "/out/.", "."},
        {"dot dot", "..", "/out/..", ".."},
        {"target in another name", "clip.mp4", "/home/u/.bashrc", "/home/u/.bashrc"},
        {"target of the bare folder", "clip.mp4", "/out/", "/out/"},
        {"target is the name alone", "clip.mp4", "clip.mp4", "clip.mp4"},
        {"target with a parent folder after the name", "clip.mp4", "/out/clip.mp4/..", "/out/clip.mp4/.."},
        {"unnamed row with a file as target", "", "/etc/passwd", "/etc/passwd"},
    };
    // The limits of the rule, so that it does not refuse too much. Dots are harmless unless the
    // name is just "." or "..", and a backslash is an ordinary character here. An empty name fits
    // the target "/out/", since folder plus nothing is that path, while "clip.mp4" with the same
    // target is refused.
    const PlaceCase accepted[] = {
        {"name and its target", "clip.mp4", "/out/clip.mp4"},
        {"not started yet", "clip.mp4", ""},
        {"unnamed row that failed", "", "/out/"},
        {"unnamed and not started", "", ""},
        {"dots inside a name", "a..b...mp4", "/out/a..b...mp4"},
        {"a name that starts with dots", "..clip", "/out/..clip"},
        {"a name with a backslash", "a\\b.mp4", "/out/a\\b.mp4"},
        {"a folder with a trailing slash", "clip.mp4", "/out//clip.mp4"},
    };
    QByteArray rows;
    // Builds the rows as text instead of saving entries, so the file holds exactly the names under
    // test, whatever saving might do to them.
    const auto addRow = [&](const PlaceCase& c, const char* state) {
        rows +=
            dictOf("<key>Address</key><string>https://a.test/" + QByteArray(c.what).toPercentEncoding() +
                   "</string><key>Title</key><string>" + QByteArray(c.what) + "</string><key>FileName</key><string>" +
                   c.fileName.toUtf8() + "</string><key>TargetPath</key><string>" + c.targetPath.toUtf8() +
                   "</string><key>State</key><string>" + state + "</string>");
    };
    for (const PlaceCase& c : refused)
        for (const char* state : {"Waiting", "Downloading", "Done"})
            addRow(c, state);
    for (const PlaceCase& c : accepted)
        addRow(c, "Waiting");
    writeBytes(listPath(), listOf(rows));

    QueueStore store(m_support);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    // 11 refused cases in three states and 8 accepted ones make 41 rows. Refusing a row must not
    // drop it or set the file aside.
    ASSERT_EQ(loaded->size(), std::size(refused) * 3 + std::size(accepted));
    size_t i = 0;
    for (const PlaceCase& c : refused) {
        // The index runs on with the inner loop, in the order in which the rows were added: three
        // rows per refused case, then the accepted ones from index 33.
        for (int n = 0; n < 3; ++n, ++i) {
            SCOPED_TRACE(c.what);
            const KeptEntry& e = (*loaded)[i];
            EXPECT_EQ(e.title, c.what);
            EXPECT_EQ(e.state, EntryState::Failed);
            EXPECT_TRUE(e.fileName.isEmpty()) << e.fileName.toStdString();
            EXPECT_TRUE(e.targetPath.isEmpty()) << e.targetPath.toStdString();
            EXPECT_TRUE(e.reason.contains("\"" + c.quoted + "\"")) << e.reason.toStdString();
        }
    }
    for (const PlaceCase& c : accepted) {
        SCOPED_TRACE(c.what);
        const KeptEntry& e = (*loaded)[i++];
        EXPECT_EQ(e.state, EntryState::Waiting);
        EXPECT_EQ(e.fileName, c.fileName);
        EXPECT_EQ(e.targetPath, c.targetPath);
        EXPECT_TRUE(e.reason.isEmpty()) << e.reason.toStdString();
    }

    // The reason is kept with the row.
    ASSERT_TRUE(store.save(*loaded).ok());
    // The refused rows were saved with empty name and path, which the rule accepts, so the second
    // load has nothing new to object to. They must still be Failed with the first reason.
    EXPECT_EQ(QueueStore(m_support).load().valueOr({}), *loaded);
}

// ---- huge texts ------------------------------------------------------------------------------

// A list from an earlier version (or edited by hand) may hold any amount of the tool's output or a
// reason of any length: the row keeps as much as a new row keeps, and the next save writes no more.
struct HugeTextCase
{
    // The key in the file and also the test's name suffix, so it must consist of characters that
    // GoogleTest allows in names: letters, digits and underscores.
    const char* key;
    // A pointer to the member that belongs to the key, which lets one test body check all three
    // fields.
    QString KeptEntry::*field;
    bool keepsTheEnd; // output keeps its newest lines; a reason its beginning
};

class HugeTextTest : public KeptListTest, public ::testing::WithParamInterface<HugeTextCase>
{};

TEST_P(HugeTextTest, IsBoundedWhenReadAndNotWrittenAgainWhole)
{
    const HugeTextCase& c = GetParam();
    const QByteArray line = "[download]  12.5% of 3.00MiB at 1.00MiB/s ETA 00:02 and some more words here\n";
    // A line has 77 bytes, so 108,942 copies come to just under 8 MiB. The first and last lines
    // differ from the rest, which shows which end of the text was kept.
    const QByteArray huge = "the first line\n" + line.repeated(8 * 1024 * 1024 / line.size()) + "the last line";
    writeBytes(listPath(),
               listOf(dictOf("<key>Address</key><string>https://a.test/1</string><key>State</key><string>Failed"
                             "</string><key>" +
                             QByteArray(c.key) + "</key><string>" + huge + "</string>")));
    QueueStore store(m_support);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    ASSERT_EQ(loaded->size(), 1u);
    const QString kept = (*loaded)[0].*c.field;
    EXPECT_LE(kept.size(), vantelo::kToolOutputLimit);
    // The lower bound keeps the test honest: an empty text would also respect the limit. At least
    // half of the allowance has to be used.
    EXPECT_GT(kept.size(), vantelo::kToolOutputLimit / 2);
    if (c.keepsTheEnd) {
        EXPECT_TRUE(kept.endsWith("the last line"));
        // Cutting at a fixed number of characters would usually land inside a line. A start with
        // "[download]" means that the cut moved to a line start, and also that "the first line" is
        // gone.
        EXPECT_TRUE(kept.startsWith("[download]")) << "it starts on a whole line";
    } else {
        EXPECT_TRUE(kept.startsWith("the first line"));
    }
    ASSERT_TRUE(store.save(*loaded).ok());
    // The text is plain ASCII, one byte per character, so the kept part needs at most the limit
    // itself. The rest is generous room for the markup, still far below the 8 MiB that were read.
    EXPECT_LT(QFileInfo(listPath()).size(), 2 * vantelo::kToolOutputLimit + 4096);
}

// The generator names the tests after their keys, for example ToolOutput, instead of 0, 1 and 2,
// so a failure shows which field it concerns.
INSTANTIATE_TEST_SUITE_P(Keys, HugeTextTest,
                         ::testing::Values(HugeTextCase{"ToolOutput", &KeptEntry::toolOutput, true},
                                           HugeTextCase{"LookupOutput", &KeptEntry::lookupOutput, true},
                                           HugeTextCase{"Reason", &KeptEntry::reason, false}),
                         [](const auto& info) { return std::string(info.param.key); });

// ---- bad files ------------------------------------------------------------------------------

struct BadFileCase
{
    const char* what;
    QByteArray bytes;
};

// Takes a list that the store wrote itself, so that the truncated cases are cut from real output.
// The other cases are written out by hand.
std::vector<BadFileCase> badFileCases(const QByteArray& goodList)
{
    // These two entries are enough for a good row. The cases build on them, so that the one thing
    // added or left out is what makes the file bad.
    const QByteArray address = "<key>Address</key><string>https://a.test/1</string>";
    const QByteArray state = "<key>State</key><string>Done</string>";
    // The cases range from bytes that are not XML, through well-formed XML of another shape, to
    // rows with a missing or wrong entry. The binary case gives its length, 16, because the data
    // contains zero bytes at which a plain string would end.
    return {
        {"empty file", ""},
        {"truncated", goodList.left(goodList.size() / 2)},
        {"cut before the last line", goodList.left(goodList.lastIndexOf("</plist>"))},
        {"not XML", "Waiting https://a.test/1\n"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"not UTF-8", listOf(dictOf(address + state + "<key>Title</key><string>caf\xe9</string>"))},
        {"another XML document", "<html><body><p>Waiting</p></body></html>"},
        {"the settings file", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>OutputDir</key>\n"
                              "\t<string>/tmp</string>\n</dict>\n</plist>\n"},
        {"a second root element", listOf(dictOf(address + state)) + "<array/>"},
        {"two arrays", listOf(dictOf(address + state)).replace("</plist>", "<array/></plist>")},
        {"array of strings", listOf("<string>https://a.test/1</string>")},
        {"array of arrays", listOf("<array>" + dictOf(address + state) + "</array>")},
        {"text between rows", listOf(dictOf(address + state) + "stray")},
        {"row without Address", listOf(dictOf(state + "<key>Title</key><string>t</string>"))},
        {"row without State", listOf(dictOf(address))},
        {"unknown state", listOf(dictOf(address + "<key>State</key><string>Stopped</string>"))},
        {"state in other case", listOf(dictOf(address + "<key>State</key><string>done</string>"))},
        {"state not a string", listOf(dictOf(address + "<key>State</key><integer>3</integer>"))},
        {"title not a string", listOf(dictOf(address + state + "<key>Title</key><dict/>"))},
        {"key without value", listOf(dictOf(address + state + "<key>Title</key>"))},
        {"value without key", listOf(dictOf(address + state + "<string>loose</string><string>x</string>"))},
        {"a character reference to U+0000",
         listOf(dictOf(address + state + "<key>Title</key><string>cut&#0;here</string>"))},
        {"a hexadecimal reference to U+0000",
         listOf(dictOf(address + state + "<key>Title</key><string>cut&#x0;here</string>"))},
        {"a control character", listOf(dictOf(address + state + "<key>Title</key><string>a&#27;b</string>"))},
    };
}

// One bad row is enough to set the file aside; the good rows around it are not loaded alone. They
// are not lost, since the file stays complete under its new name.
TEST_F(KeptListTest, ABadFileIsSetAsideWholeAndTheListStartsEmpty)
{
    QueueStore store(m_support);
    ASSERT_TRUE(store
                    .save({row("https://a.test/1", "one", EntryState::Done),
                           row("https://a.test/2", "two", EntryState::Waiting)})
                    .ok());
    const QByteArray goodList = readBytes(listPath());

    for (const auto& c : badFileCases(goodList)) {
        SCOPED_TRACE(c.what);
        // Without this, the file from the case before would still hold the plain ".bad" name and
        // be moved to a numbered one, and such files would pile up from case to case.
        QFile::remove(listPath() + ".bad");
        writeBytes(listPath(), c.bytes);

        const auto loaded = QueueStore(m_support).load();
        ASSERT_FALSE(loaded.ok());
        // The message has to name the new place, since that is where the old rows can still be
        // found.
        EXPECT_TRUE(loaded.error().contains(listPath() + ".bad")) << loaded.error().toStdString();
        EXPECT_FALSE(QFileInfo::exists(listPath()));
        EXPECT_EQ(readBytes(listPath() + ".bad"), c.bytes) << "the file is kept as it was";

        // Told once: the next start finds no list.
        const auto again = QueueStore(m_support).load();
        ASSERT_TRUE(again.ok()) << again.error().toStdString();
        EXPECT_TRUE(again->empty());
    }
}

TEST_F(KeptListTest, EarlierBadFilesAreKeptUnderNumbers)
{
    QueueStore store(m_support);
    for (const QByteArray bytes : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        writeBytes(listPath(), bytes);
        ASSERT_FALSE(store.load().ok());
    }
    // The newest bad file has the plain name, and the one it displaces gets the next number.
    // "second" pushes "first" to .bad.1 and "third" pushes "second" to .bad.2, so higher numbers
    // are newer.
    EXPECT_EQ(readBytes(listPath() + ".bad"), "third");
    EXPECT_EQ(readBytes(listPath() + ".bad.1"), "first");
    EXPECT_EQ(readBytes(listPath() + ".bad.2"), "second");

    // A good list after them is read and leaves them alone.
    ASSERT_TRUE(store.save({row("https://a.test/1", "one", EntryState::Failed)}).ok());
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->size(), 1u);
    EXPECT_EQ(supportFiles(),
              (QStringList{"Queue.plist", "Queue.plist.bad", "Queue.plist.bad.1", "Queue.plist.bad.2"}));
}

// Bytes this process has read from files and pipes so far (Linux).
qint64 bytesRead()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // The rchar figure counts what read calls delivered, whether or not a disk was involved. The
    // zeros of a file without disk blocks count too, which the test below relies on.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Set-aside lists are not read when the list is loaded and its unused pictures removed, however
// many and large they are; setting another one aside keeps the newest few only.
TEST_F(KeptListTest, SetAsideListsAreFewAndNotReadAtStart)
{
    // Ten files of 16 MiB. The limit checked below is a quarter of one file, 4 MiB, so reading a
    // single one would already exceed it, while the small list and the reads of the counter stay
    // far under it.
    constexpr qint64 kLarge = 16 * 1024 * 1024;
    for (int n = 1; n <= 10; ++n) {
        QFile f(listPath() + ".bad." + QString::number(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kLarge)); // a large list that takes no room on the disk
    }
    QueueStore store(m_support);
    const std::vector<KeptEntry> kept = {row("https://a.test/1", "one", EntryState::Done)};
    ASSERT_TRUE(store.save(kept).ok());

    const qint64 before = bytesRead();
    // Stops when the counter is not available: a value of -1 would make the difference below
    // meaningless.
    ASSERT_GE(before, 0);
    const auto loaded = QueueStore(m_support).load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    EXPECT_EQ(*loaded, kept);
    // Clearing pictures is measured together with loading, because deciding which pictures are in
    // use is another reason to look into the set-aside lists.
    store.removeUnusedPictures(*loaded);
    EXPECT_LT(bytesRead() - before, kLarge / 4);

    // With .bad.1 to .bad.10 present, "first" takes the free plain name. The next three then push
    // their forerunners to .bad.11, .bad.12 and .bad.13, counting on from the highest number.
    for (const QByteArray bytes :
         {QByteArray("first"), QByteArray("second"), QByteArray("third"), QByteArray("fourth")}) {
        writeBytes(listPath(), bytes);
        ASSERT_FALSE(store.load().ok());
    }
    // Three set-aside lists remain: the plain one and the two highest numbers. "first" under 11
    // has gone with the ten old ones. The numbers must be compared as numbers, since as text "9"
    // would sort after "13" and count as newer.
    EXPECT_EQ(supportFiles(), (QStringList{"Queue.plist.bad", "Queue.plist.bad.12", "Queue.plist.bad.13"}));
    EXPECT_EQ(readBytes(listPath() + ".bad"), "fourth");
    EXPECT_EQ(readBytes(listPath() + ".bad.12"), "second");
    EXPECT_EQ(readBytes(listPath() + ".bad.13"), "third");
}

TEST_F(KeptListTest, AFolderInThePlaceOfTheListIsSetAsideAndSavingWorksAgain)
{
    ASSERT_TRUE(QDir().mkdir(listPath()));
    // The file inside shows afterwards that the folder was moved with its contents and not emptied
    // or replaced.
    writeBytes(listPath() + "/inside", "kept");
    QueueStore store(m_support);

    const auto loaded = store.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(readBytes(listPath() + ".bad/inside"), "kept");
    // Saving works because loading has freed the path. Without a load first, saving onto the
    // folder fails, as the next test shows.
    EXPECT_TRUE(store.save({row("https://a.test/1", "one", EntryState::Waiting)}).ok());
    EXPECT_EQ(store.load()->size(), 1u);
}

// ---- failed writes --------------------------------------------------------------------------

TEST_F(KeptListTest, AFailedWriteSaysWhyAndLeavesWhatIsThere)
{
    ASSERT_TRUE(QDir().mkdir(listPath()));
    writeBytes(listPath() + "/inside", "kept");

    // Saves without loading first. Setting things aside is the job of loading, so here the folder
    // stays in the way and the save has to report that instead of moving it.
    const vantelo::Status saved = QueueStore(m_support).save({row("https://a.test/1", "one", EntryState::Waiting)});
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().contains(listPath())) << saved.error().toStdString();
    EXPECT_EQ(readBytes(listPath() + "/inside"), "kept");
    // The one entry left is the folder itself, which still carries the list's name.
    EXPECT_EQ(supportFiles(), QStringList{"Queue.plist"}) << "no temporary file is left behind";
}

// The file size limit of the process stands in for a full disk: the write fails part-way or at
// once, and the kept list is the old one.
struct FullDiskCase
{
    const char* what;
    // Decides whether the new list outgrows the write buffer, and so whether the failure comes in
    // the middle of writing or at the final flush.
    int moreRows;         // rows added to the old list of two
    // Zero makes the very first byte fail. 64 bytes are less than the XML declaration and document
    // type need together.
    rlim_t fileSizeLimit; // bytes a file may grow to
};

TEST_F(KeptListTest, AWriteOntoAFullDiskFailsAndKeepsTheOldList)
{
    // Errors can surface at different moments: while rows are being written, or not until the
    // buffer goes out at the end. A save that checked just its write calls would report success in
    // the second case.
    const FullDiskCase cases[] = {
        {"a list larger than the write buffer stops half-way", 200, 8 * 1024},
        {"a small list fails only when the buffer is flushed", 3, 64},
        {"not one byte fits", 3, 0},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.what);
        QueueStore store(m_support);
        const std::vector<KeptEntry> old = {row("https://a.test/1", "one", EntryState::Done),
                                            row("https://a.test/2", "two", EntryState::Waiting)};
        ASSERT_TRUE(store.save(old).ok());

        std::vector<KeptEntry> bigger = old;
        for (int i = 0; i < c.moreRows; ++i)
            bigger.push_back(row("https://a.test/more/" + QString::number(i), "more", EntryState::Waiting));

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error instead, as it would on a full disk.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Lowers the soft limit and leaves the hard one, because a process without privileges
        // could not raise a lowered hard limit again.
        small.rlim_cur = c.fileSizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked after the limit is back. An ASSERT that returned from
        // here would leave the small limit in force for the tests that follow, and a failure
        // message written to a file could hit it too.
        const vantelo::Status result = store.save(bigger);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().contains(listPath())) << result.error().toStdString();
        const auto loaded = QueueStore(m_support).load();
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        // The old list must be there whole, not merely readable: a half-written new list over it
        // would lose rows that were already kept.
        EXPECT_EQ(*loaded, old);
        EXPECT_EQ(supportFiles(), QStringList{"Queue.plist"}) << "no temporary file is left behind";
    }
}

// The store does not create its folder. Saving reports the failure with a reason, while loading
// treats the missing folder like a missing list: no rows and no error.
TEST_F(KeptListTest, AMissingSupportFolderIsAFailedWriteAndAnEmptyList)
{
    QueueStore store(m_support + "/missing");
    const vantelo::Status saved = store.save({row("https://a.test/1", "one", EntryState::Waiting)});
    EXPECT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().isEmpty());
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE(loaded->empty());
    EXPECT_FALSE(QFileInfo::exists(m_support + "/missing"));
}

} // namespace
