// The settings file functions against real files in a temporary folder; Python's plistlib
// serves as an independent reader of what they write.
#include "platform/plist.h"
#include "platform/plistdocument.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace testsupport;

namespace {

// Runs CreatePlist, ReadPlist, WritePlist and writeFileAtomically on real files and checks both
// the exact bytes on disk and the entries that come back. WritePlist returns true in every case
// here, even when it leaves the file alone, so a test has to judge a write by the file and not by
// the return value. Values passed to ReadPlist often start as "stale", which tells a result that
// was emptied from one that was not touched. Where layout does not matter, plistJson turns the
// file into one line of JSON to compare.
const QByteArray kEmptyFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "</dict>\n"
    "</plist>";

// The fixed start of a file, up to the opening plist tag; tests add the dictionary and the closing
// tags. The writer puts these same bytes in front whatever head the old file had.
const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Prints the file's dictionary as JSON, keys in file order; bytes and dates are tagged.
const char* kDumpJson = R"PY(
import plistlib, sys, json, base64, datetime
def enc(o):
    if isinstance(o, bytes): return {"bytes": base64.b64encode(o).decode()}
    if isinstance(o, datetime.datetime): return {"date": o.isoformat()}
    raise TypeError(type(o))
with open(sys.argv[1], 'rb') as f:
    d = plistlib.load(f, fmt=plistlib.FMT_XML)
print(json.dumps(d, default=enc, ensure_ascii=True))
)PY";

// Comparisons with the result depend on the spacing of Python's json.dumps, ", " and ": ", and on
// keys kept in file order. Trimming removes the newline that print adds, so an empty dictionary
// gives exactly "{}".
QByteArray plistJson(const QString& path)
{
    return python(kDumpJson, {path}).trimmed();
}

class PlistTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The non-ASCII folder name makes each test also check that paths are encoded properly.
        dir = tmp.path() + QString::fromUtf8("/zoë");
        ASSERT_TRUE(QDir().mkpath(dir));
        // Only the name is set. The file does not exist until a test creates it, which the test of
        // a write without a file relies on.
        path = dir + "/Settings.plist";
    }
    // Removes the folder and its contents when the fixture is destroyed, so each test starts with
    // an empty one.
    QTemporaryDir tmp;
    QString dir;
    QString path;
};

TEST_F(PlistTest, CreateWritesTheExactEmptyFile)
{
    // Pins the expected text itself, so that an accidental edit of the constant is noticed. It has
    // no newline after the closing tag, unlike a file that WritePlist has written.
    ASSERT_EQ(kEmptyFile.size(), 187);
    EXPECT_TRUE(CreatePlist(path));
    EXPECT_EQ(readAll(path), kEmptyFile);
    EXPECT_EQ(plistJson(path), "{}");
    QString value = "stale";
    ReadPlist(path, "OutputDir", value);
    EXPECT_TRUE(value.isEmpty());
}

TEST_F(PlistTest, CreateReplacesAnExistingFile)
{
    ASSERT_TRUE(CreatePlist(path));
    // Puts in an entry first, so that the comparison below shows the old content was dropped and
    // not kept or merged.
    ASSERT_TRUE(WritePlist(path, "OutputDir", "/home/x"));
    EXPECT_TRUE(CreatePlist(path));
    EXPECT_EQ(readAll(path), kEmptyFile);
    QString value;
    ReadPlist(path, "OutputDir", value);
    EXPECT_TRUE(value.isEmpty());
}

TEST_F(PlistTest, CreateInAMissingFolderRaisesAnInOutError)
{
    EXPECT_THROW(CreatePlist(dir + "/missing/Settings.plist"), EInOutError);
    // The failed call must not create the missing folder on the way.
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing"));
}

TEST_F(PlistTest, FirstWriteGivesTheSystemLayout)
{
    ASSERT_TRUE(CreatePlist(path));
    EXPECT_TRUE(WritePlist(path, "OutputDir", "/home/x"));
    // The dictionary's tags stay at the margin and its entries are indented by one tab. The first
    // write also adds the final newline that the created file lacks.
    EXPECT_EQ(readAll(path), kHead + "<dict>\n\t<key>OutputDir</key>\n\t<string>/home/x</string>\n</dict>\n</plist>\n");
}

TEST_F(PlistTest, ValuesRoundTrip)
{
    // Each value has its own trap: markup characters and "]]>" need escaping, outer spaces must
    // not be trimmed, a raw carriage return would be read back as a newline by an XML parser, and
    // the last one is a character outside the basic plane, two UTF-16 units in a QString.
    const QString values[] = {
        "/home/x",
        QString::fromUtf8("/home/zoë/Vidéos"),
        QString(),
        "a & b <c> > \"d\" 'e' ]]>",
        "  spaces around  ",
        "two\nlines",
        "carriage\rreturn",
        "tab\there",
        QString::fromUtf8("/films/\xF0\x9F\x8E\xAC"),
    };
    QStringList files;
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        // The number is the count of files so far, giving Settings0.plist, Settings1.plist and so
        // on, so that the index of a file equals the index of its value.
        const QString file = dir + QString("/Settings%1.plist").arg(files.size());
        files.append(file);
        ASSERT_TRUE(CreatePlist(file));
        EXPECT_TRUE(WritePlist(file, "OutputDir", v));
        QString back = "stale";
        ReadPlist(file, "OutputDir", back);
        EXPECT_EQ(back, v);
    }
    // Another reader finds the same single entry in each file.
    const QJsonArray dicts =
        QJsonDocument::fromJson(
            python("import plistlib, sys, json\n"
                   "print(json.dumps([plistlib.load(open(p, 'rb'), fmt=plistlib.FMT_XML) for p in sys.argv[1:]]))",
                   files))
            .array();
    // Needed before the loop: if Python failed or its output did not parse, the array would be
    // empty and the loop would check nothing.
    ASSERT_EQ(dicts.size(), files.size());
    for (qsizetype i = 0; i < dicts.size(); ++i) {
        const QJsonObject d = dicts[i].toObject();
        EXPECT_EQ(d.keys(), QStringList{"OutputDir"});
        EXPECT_EQ(d.value("OutputDir").toString(), values[i]);
    }
    ASSERT_TRUE(CreatePlist(path));
    ASSERT_TRUE(WritePlist(path, "OutputDir", QString()));
    // An empty string is written as an opening and a closing tag, while an empty array is
    // shortened to a single tag.
    EXPECT_TRUE(readAll(path).contains("\t<string></string>\n"));
}

TEST_F(PlistTest, WriteWithoutAFileCreatesNothing)
{
    EXPECT_TRUE(WritePlist(path, "OutputDir", "/home/x"));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Lists hidden entries too, so a temporary file with a leading dot would not go unnoticed.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QString value = "stale";
    ReadPlist(path, "OutputDir", value);
    EXPECT_TRUE(value.isEmpty());
}

TEST_F(PlistTest, OtherEntriesOfEveryTypeSurviveAWrite)
{
    // Has Python write the file, so the entries do not come from the code under test.
    // sort_keys=False keeps the order given here, which the later comparisons depend on. OutputDir
    // stands next to last, so a write that moved it to the end would show.
    python(R"PY(
import plistlib, sys, datetime
d = {"Name": "a & b <c> \u00e9", "Count": 42, "Negative": -7, "Big": 2**62, "Ratio": 0.1,
     "On": True, "Off": False, "When": datetime.datetime(2021, 5, 6, 7, 8, 9),
     "Blob": bytes(range(256)), "EmptyBlob": b"", "List": [1, "two", [3.5], {"k": "v"}, False],
     "Nested": {"a": {"b": []}, "e": {}}, "EmptyList": [], "OutputDir": "old", "After": "z"}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(d, f, sort_keys=False)
)PY",
           {path});
    const QByteArray before = plistJson(path);
    // The replace below does nothing when its text is not found, so this makes sure there is
    // something to replace.
    ASSERT_TRUE(before.contains("\"OutputDir\": \"old\""));

    EXPECT_TRUE(WritePlist(path, "OutputDir", "new"));
    QByteArray expected = before;
    expected.replace("\"OutputDir\": \"old\"", "\"OutputDir\": \"new\"");
    EXPECT_EQ(plistJson(path), expected);

    // A new key goes to the end; everything before it stays as it was.
    EXPECT_TRUE(WritePlist(path, "Zed", "last"));
    QByteArray withZed = expected;
    // Takes off the closing brace so that the new entry can be added as text: {"After": "z"} would
    // become {"After": "z", "Zed": "last"}.
    withZed.chop(1);
    withZed += ", \"Zed\": \"last\"}";
    EXPECT_EQ(plistJson(path), withZed);

    const QByteArray text = readAll(path);
    EXPECT_TRUE(text.startsWith(kHead + "<dict>\n\t<key>Name</key>\n"));
    EXPECT_TRUE(text.endsWith("\t<key>Zed</key>\n\t<string>last</string>\n</dict>\n</plist>\n"));
    EXPECT_FALSE(text.contains("\n ")) << "indentation is by tabs only";
}

TEST_F(PlistTest, HandWrittenLayoutIsReindentedWithTabs)
{
    // Mixes what a person might type: CRLF line ends, a comment, no DOCTYPE, several elements on a
    // line, broken base64 and CDATA. All of it is valid, so it must be accepted and not left alone
    // like the broken files further down.
    writeAll(
        path,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!-- written by hand -->\r\n"
        "<plist version=\"1.0\"><dict>\r\n"
        "  <key>List</key>  <array><integer> 1 </integer><dict><key>t</key><true/></dict><array></array></array>\r\n"
        "  <key>OutputDir</key><integer>5</integer>\r\n"
        "  <key>Blob</key><data>\r\n   AAEC\r\n   Aw==\r\n  </data>\r\n"
        "  <key>Text</key><string><![CDATA[x<y]]></string>\r\n"
        "</dict></plist>");
    EXPECT_TRUE(WritePlist(path, "OutputDir", "/home/x"));
    // What changes is layout: the comment goes, base64 is joined into one line at the indentation
    // of its tag, and CDATA becomes escaped text. What stays is content: " 1 " keeps its spaces
    // and OutputDir its place, though its integer is replaced by a string.
    EXPECT_EQ(readAll(path), kHead + "<dict>\n"
                                     "\t<key>List</key>\n"
                                     "\t<array>\n"
                                     "\t\t<integer> 1 </integer>\n"
                                     "\t\t<dict>\n"
                                     "\t\t\t<key>t</key>\n"
                                     "\t\t\t<true/>\n"
                                     "\t\t</dict>\n"
                                     "\t\t<array/>\n"
                                     "\t</array>\n"
                                     "\t<key>OutputDir</key>\n"
                                     "\t<string>/home/x</string>\n"
                                     "\t<key>Blob</key>\n"
                                     "\t<data>\n"
                                     "\tAAECAw==\n"
                                     "\t</data>\n"
                                     "\t<key>Text</key>\n"
                                     "\t<string>x&lt;y</string>\n"
                                     "</dict>\n"
                                     "</plist>\n");
    // The other reader confirms that the new layout changed no value except the one written.
    EXPECT_EQ(plistJson(path), "{\"List\": [1, {\"t\": true}, []], \"OutputDir\": \"/home/x\", "
                               "\"Blob\": {\"bytes\": \"AAECAw==\"}, \"Text\": \"x<y\"}");
}

TEST_F(PlistTest, ValuesOfOtherTypesRead)
{
    struct Row
    {
        const char* element;
        const char* expected;
    };
    // Strings, numbers and booleans read as their text; dates, data, arrays and dictionaries read
    // as empty. Inside CDATA or a comment "&#0;" is plain text and not a character reference, so
    // those two files are valid, whereas the same reference in ordinary text makes a file invalid.
    const Row rows[] = {
        {"<string>text</string>", "text"},
        {"<string><![CDATA[a&#0;b]]></string>", "a&#0;b"},
        {"<string>a<!-- &#0; -->b&#9;c&#13;d</string>", "ab\tc\rd"},
        {"<integer>42</integer>", "42"},
        {"<integer>-7</integer>", "-7"},
        {"<real>1.5</real>", "1.5"},
        {"<true/>", "true"},
        {"<false/>", "false"},
        {"<date>2021-05-06T07:08:09Z</date>", ""},
        {"<data>AAEC</data>", ""},
        {"<array><string>x</string></array>", ""},
        {"<dict><key>a</key><string>x</string></dict>", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element);
        writeAll(path, kHead + "<dict>\n\t<key>OutputDir</key>\n\t" + row.element + "\n</dict>\n</plist>\n");
        QString value = "stale";
        ReadPlist(path, "OutputDir", value);
        EXPECT_EQ(value, QString::fromUtf8(row.expected));
        // value still holds the text of the rows that gave one, so this shows that a missing key
        // clears it.
        ReadPlist(path, "Missing", value);
        EXPECT_TRUE(value.isEmpty());
    }
}

TEST_F(PlistTest, RepeatedKeyReadsTheLastAndIsWrittenOnce)
{
    writeAll(path, kHead + "<dict><key>OutputDir</key><string>first</string><key>Other</key><string>o</string>"
                           "<key>OutputDir</key><string>second</string></dict></plist>");
    QString value;
    ReadPlist(path, "OutputDir", value);
    EXPECT_EQ(value, "second");
    EXPECT_TRUE(WritePlist(path, "OutputDir", "third"));
    // OutputDir still comes before Other, the place of its first occurrence, and "second" must not
    // come back from the later one.
    EXPECT_EQ(plistJson(path), "{\"OutputDir\": \"third\", \"Other\": \"o\"}");
}

TEST_F(PlistTest, InvalidFilesReadEmptyAndAreLeftAlone)
{
    // Each entry breaks one rule: not XML, a root that is no dictionary, a key without a value or
    // a value without a key, content after the dictionary, loose text, an unknown element, a file
    // cut short, no plist element, bad UTF-8, or a control character that XML forbids, raw or as a
    // reference. In the last one the fault lies in another key, yet OutputDir reads empty too: a
    // file is taken whole or not at all.
    const QByteArray files[] = {
        "",
        "not xml at all",
        QByteArray("bplist00\xd1\x01\x02", 11),
        kHead + "<array><string>x</string></array></plist>",
        kHead + "<dict><key>OutputDir</key></dict></plist>",
        kHead + "<dict><key>OutputDir</key><string>x</string><string>y</string></dict></plist>",
        kHead + "<dict><key>OutputDir</key><string>x</string></dict><dict/></plist>",
        kHead + "<dict><key>OutputDir</key><string>x</string>loose text</dict></plist>",
        kHead + "<dict><key>OutputDir</key><number>1</number></dict></plist>",
        kHead + "<dict><key>OutputDir</key><string>x</string>",
        "<dict><key>OutputDir</key><string>x</string></dict>",
        kHead + "<dict><key>OutputDir</key><string>\xff\xfe</string></dict></plist>",
        kHead + "<dict><key>OutputDir</key><string>/home/x&#0;/y</string></dict></plist>",
        kHead + "<dict><key>OutputDir</key><string>/home/x&#x00;/y</string></dict></plist>",
        kHead + "<dict><key>OutputDir</key><string>/home/x&#0000000000000;/y</string></dict></plist>",
        kHead + "<dict><key>OutputDir</key><string>/home/x&#1;/y</string></dict></plist>",
        kHead + "<dict><key>OutputDir</key><string>/home/x\x01/y</string></dict></plist>",
        kHead +
            "<dict><key>Other</key><string>&#27;</string><key>OutputDir</key><string>/home/x</string></dict></plist>",
    };
    for (const QByteArray& content : files) {
        SCOPED_TRACE(content.toStdString());
        writeAll(path, content);
        QString value = "stale";
        ReadPlist(path, "OutputDir", value);
        EXPECT_TRUE(value.isEmpty());
        EXPECT_TRUE(WritePlist(path, "OutputDir", "/home/x"));
        // Compares every byte, since writing a fresh dictionary here would destroy whatever the
        // user could still rescue by hand.
        EXPECT_EQ(readAll(path), content);
    }
}

TEST_F(PlistTest, ValueThatXmlCannotCarryLeavesTheFileAlone)
{
    ASSERT_TRUE(CreatePlist(path));
    ASSERT_TRUE(WritePlist(path, "OutputDir", "/home/x"));
    const QByteArray before = readAll(path);
    EXPECT_TRUE(WritePlist(path, "OutputDir", QString("/home/\x01x")));
    // A high surrogate without its partner stands for no character and has no valid UTF-8 form.
    // XML 1.0 also has no way to write U+0001 from the line before, not even as a reference.
    EXPECT_TRUE(WritePlist(path, "OutputDir", QString(QChar(0xD800)) + "x"));
    EXPECT_EQ(readAll(path), before);
    QString value;
    ReadPlist(path, "OutputDir", value);
    EXPECT_EQ(value, "/home/x");
}

// The file size limit of the process stands in for a full disk: the write fails when its buffer
// is flushed (the file is small), and the file keeps its old entries.
TEST_F(PlistTest, AWriteOntoAFullDiskLeavesTheOldFile)
{
    ASSERT_TRUE(CreatePlist(path));
    ASSERT_TRUE(WritePlist(path, "OutputDir", "/home/old"));
    ASSERT_TRUE(WritePlist(path, "Other", "kept"));
    const QByteArray before = readAll(path);

    // With 0 the first byte already fails; with 64 a part fits before the write fails. Both are
    // smaller than the file, whose head alone is longer than 64 bytes.
    for (const rlim_t limit : {rlim_t(0), rlim_t(64)}) {
        SCOPED_TRACE(limit);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process. When it is ignored, the write returns the error
        // EFBIG, which the code can handle like any other failure.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. An ordinary user can raise it again up to the hard
        // limit, but could not raise a lowered hard limit.
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool result = WritePlist(path, "OutputDir", "/home/new");
        // Limit and handler belong to the whole process, so both are restored before the first
        // check; otherwise the test's own output to a file could fail as well.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_TRUE(result);
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"Settings.plist"})
            << "no temporary file is left behind";
        QString value;
        ReadPlist(path, "OutputDir", value);
        EXPECT_EQ(value, "/home/old");
    }
}

// A write that fails says the system's reason (a file-size limit here: "File too large"; a full
// disk: "No space left on device"), not "Unknown error".
TEST_F(PlistTest, AFailedWriteSaysTheSystemsReason)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 4096 bytes against a limit of 16, so the write cannot succeed.
    const auto written = vantelo::writeFileAtomically(dir + "/big.plist", QByteArray(4096, 'x'));
    // Restored before the ASSERT below, which leaves the function on failure and would otherwise
    // keep the limit for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(written);
    // Compares with strerror instead of a fixed English text, so the check holds in any locale.
    EXPECT_EQ(written.error(), QString::fromLocal8Bit(strerror(EFBIG)));
    // Neither a partial nor an empty file may appear under the target name.
    EXPECT_FALSE(QFileInfo::exists(dir + "/big.plist"));
}

} // namespace
