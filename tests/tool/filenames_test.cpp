// The name rule for saved files.
#include "downloads/queuestore.h"
#include "tool/filenames.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vantelo;

namespace {

// Checks how names for saved files and titles are shortened and made fit for disk. Tables of
// inputs go through safeFileComponent and are compared with exact results, first for separators
// and dot names, then for the byte limit, then for control and direction characters. SavedAndKept
// carries a name further: it creates a file under it, saves a row with QueueStore, loads it back
// and expects the same name and path. boundedTitle is checked on its own, since its limit counts
// UTF-16 code units where the file name limit counts UTF-8 bytes.
TEST(SafeFileComponent, StaysInsideTheOutputFolder)
{
    struct Case
    {
        QString in, out;
    };
    const Case cases[] = {
        {"My Clip-clip.mp4", "My Clip-clip.mp4"},
        {"AC/DC - Live-id.mp4", "AC_DC - Live-id.mp4"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"/abs-id.mp4", "_abs-id.mp4"},
        {".", "_"},
        {"..", "__"},
        {"", "_"},
        {"   ", "   _"},
        {QStringLiteral("nul") + QChar(0) + "x", "nul_x"},
        {"Ünïcødé 日本 -id.mp4", "Ünïcødé 日本 -id.mp4"},
        {"back\\slash:colon*?.mp4", "back\\slash:colon*?.mp4"},
        {" .. ", " .. "},
        // Long titles are shortened to whole characters before the extension.
        {QString(250, u'a') + "-id.mp4", QString(200 - 4, u'a') + ".mp4"},
        {QString(100, QChar(0x65E5)) + "-id.webm", QString(65, QChar(0x65E5)) + ".webm"},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(60) + ".mp4",
         QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(49) + ".mp4"},
    };
    for (const Case& c : cases) {
        const QString safe = safeFileComponent(c.in);
        EXPECT_EQ(safe, c.out) << c.in.toStdString();
        // These four checks repeat what the table already implies, so a row added with a wrong
        // expected value still fails if its result holds a slash, is a dot name or is blank.
        EXPECT_FALSE(safe.contains(u'/'));
        EXPECT_NE(safe, QStringLiteral("."));
        EXPECT_NE(safe, QStringLiteral(".."));
        EXPECT_FALSE(safe.trimmed().isEmpty());
    }
}

// Long names: the result is valid UTF-8 within the byte limit, cut between whole characters before
// the extension, whatever the byte width of the characters at the cut.
struct LongName
{
    const char* name;
    QString stem;
    QString ext;
    // Counted in code units because QString::left takes them: 48 emoji of four bytes each are 96
    // units here.
    qsizetype keptStem; // UTF-16 code units of the stem kept
};

// GoogleTest prints the parameter through this when a case fails; without it the output would be a
// dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const LongName& c)
{
    return os << c.name;
}

class LongNames : public ::testing::TestWithParam<LongName>
{};

TEST_P(LongNames, AreCutBetweenWholeCharactersKeepingTheExtension)
{
    const LongName& c = GetParam();
    const QString safe = safeFileComponent(c.stem + c.ext);
    const QByteArray bytes = safe.toUtf8();
    EXPECT_LE(bytes.size(), kMaxFileNameBytes);
    // A surrogate pair cut in half has no UTF-8 form, so it would not survive the trip to bytes
    // and back.
    EXPECT_EQ(QString::fromUtf8(bytes), safe) << "not valid UTF-8";
    EXPECT_TRUE(safe.endsWith(c.ext));
    // The limit covers stem and extension together. With ".mp4" 196 of the 200 bytes are left for
    // the stem, so 193 letters and a four-byte emoji make 197 and the emoji goes whole, leaving
    // 193.
    EXPECT_EQ(safe, c.stem.left(c.keptStem) + c.ext);
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x8E\xAC"); // 4 bytes, two UTF-16 code units
const QString kCjk = QString(QChar(0x65E5));                  // 3 bytes
const QString kUmlaut = QString(QChar(0xFC));                 // 2 bytes

// The three rows named AcrossTheCut each put a wide character one byte past the room left, at 197
// against 196. With ".webm" the room is 195 bytes, which takes 48 emoji (192 bytes) and leaves
// three bytes unused. GoogleTest accepts just letters, digits and underscores in the generated
// names, hence the plain words.
INSTANTIATE_TEST_SUITE_P(
    Names, LongNames,
    ::testing::Values(LongName{"ExactlyAtTheLimit", QString(196, u'a'), ".mp4", 196},
                      LongName{"OneByteOver", QString(197, u'a'), ".mp4", 196},
                      LongName{"TwoByteCharacterAcrossTheCut", QString(195, u'a') + kUmlaut.repeated(3), ".mp4", 195},
                      LongName{"ThreeByteCharacterAcrossTheCut", QString(194, u'a') + kCjk.repeated(2), ".mp4", 194},
                      LongName{"FourByteCharacterAcrossTheCut", QString(193, u'a') + kEmoji.repeated(2), ".mp4", 193},
                      LongName{"FourByteCharactersOnly", kEmoji.repeated(60), ".webm", 2 * 48},
                      LongName{"NoExtension", QString(300, u'b'), "", 200},
                      LongName{"MillionCharacterTitle", QString(1000000, u'x') + "-id", ".mp4", 196},
                      LongName{"MillionCharacterTitleOfPairs", kEmoji.repeated(500000), ".mkv", 2 * 49}),
    [](const ::testing::TestParamInfo<LongName>& info) { return std::string(info.param.name); });

TEST(BoundedTitle, KeepsShortTitlesAndCutsLongOnesBetweenWholeCharacters)
{
    EXPECT_EQ(boundedTitle(QStringLiteral("My Clip")), QStringLiteral("My Clip"));
    const QString exact(kMaxTitleLength, u't');
    EXPECT_EQ(boundedTitle(exact), exact);
    // The cut adds no ellipsis or other mark: a million letters give exactly the title that fills
    // the bound.
    EXPECT_EQ(boundedTitle(QString(1000000, u't')), exact);
    // A pair of code units across the bound is dropped whole.
    const QString pairs = QString(kMaxTitleLength - 1, u't') + kEmoji.repeated(3);
    // The first half of the emoji would take the last free unit and its second half would fall
    // outside, so the result is one unit shorter than the bound.
    EXPECT_EQ(boundedTitle(pairs), QString(kMaxTitleLength - 1, u't'));
}

// A name from the rule is saved on disk and kept in the list; after the list is read back the row
// names the same file, whatever the page's title held.
struct OddTitle
{
    const char* name;
    QString fileName; // as the tool gave it
};

std::ostream& operator<<(std::ostream& os, const OddTitle& c)
{
    return os << c.name;
}

class SavedAndKept : public ::testing::TestWithParam<OddTitle>
{};

TEST_P(SavedAndKept, NameOnDiskAndInTheListAreTheSame)
{
    // Two folders keep the store's own files out of the output folder, whose listing below must
    // hold the one saved file.
    QTemporaryDir support, output;
    ASSERT_TRUE(support.isValid() && output.isValid());
    const QString name = safeFileComponent(GetParam().fileName);
    const QString path = output.path() + "/" + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    file.close();
    // Reading the folder back shows the name as the file system holds it, which catches a
    // character that changes when the name is encoded for disk.
    ASSERT_EQ(QDir(output.path()).entryList(QDir::Files), QStringList{name});

    KeptEntry row;
    row.address = QStringLiteral("http://127.0.0.1/page");
    row.title = QStringLiteral("Title");
    row.fileName = name;
    row.targetPath = path;
    row.state = EntryState::Done;
    const QueueStore store(support.path());
    ASSERT_TRUE(store.save({row}).ok());
    const auto kept = store.load();
    ASSERT_TRUE(kept.ok());
    // This has to stop the test on a mismatch, because the lines below index the first row.
    ASSERT_EQ(kept.value().size(), 1u);
    EXPECT_EQ(kept.value()[0].fileName, name);
    EXPECT_EQ(kept.value()[0].targetPath, path);
    // Equal strings are not enough: the path read from the list must still lead to the file
    // created above.
    EXPECT_TRUE(QFileInfo(kept.value()[0].targetPath).isFile());
}

// Each row puts characters into the title that are hard to keep in a file name or a text list,
// such as line breaks, C1 controls, direction marks and half a surrogate pair. The rows give no
// expected name, as the test compares the cleaned name with itself after the trip.
INSTANTIATE_TEST_SUITE_P(
    Titles, SavedAndKept,
    ::testing::Values(OddTitle{"EscapeSequence", QStringLiteral("\x1b[31mRed\x1b[0m Clip-id.mp4")},
                      OddTitle{"Tab", QStringLiteral("Two\tColumns-id.mp4")},
                      OddTitle{"LineBreaks", QStringLiteral("One\rTwo\nThree\r\nFour-id.mp4")},
                      OddTitle{"BellAndDelete", QStringLiteral("Bell\x07 and delete\x7f-id.mp4")},
                      OddTitle{"C1Controls", QString("Next") + QChar(0x85) + "line" + QChar(0x9B) + "-id.mp4"},
                      OddTitle{"RightToLeftOverride", QString("holiday") + QChar(0x202E) + "4pm.exe-id.mp4"},
                      OddTitle{"DirectionIsolates", QString("a") + QChar(0x2067) + "b" + QChar(0x2069) + "-id.mp4"},
                      OddTitle{"LoneSurrogate", QString("half") + QChar(0xD83C) + "-id.mp4"},
                      OddTitle{"NonCharacter", QString("odd") + QChar(0xFFFE) + "-id.mp4"}),
    [](const ::testing::TestParamInfo<OddTitle>& info) { return std::string(info.param.name); });

TEST(SafeFileComponent, ReplacesControlAndDirectionCharacters)
{
    // The escape character alone becomes an underscore; the rest of the sequence is printable text
    // and stays.
    EXPECT_EQ(safeFileComponent(QStringLiteral("\x1b[31mRed-id.mp4")), QStringLiteral("_[31mRed-id.mp4"));
    // With the override left in, the tail would be displayed backwards and the name would read as
    // "photoexe.mp4" while still ending in ".exe".
    EXPECT_EQ(safeFileComponent(QString("photo") + QChar(0x202E) + "4pm.exe"), QStringLiteral("photo_4pm.exe"));
    EXPECT_EQ(safeFileComponent(QStringLiteral("a\tb\nc")), QStringLiteral("a_b_c"));
    // Half a surrogate pair becomes U+FFFD, not the underscore used for control characters.
    EXPECT_EQ(safeFileComponent(QString("x") + QChar(0xDC00)), QString("x") + QChar(QChar::ReplacementCharacter));
    // Letters of every script and the joiners that emoji need stay as they are.
    const QString kept = QString::fromUtf8("Ünïcødé 日本 עברית \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9-id.mp4");
    // The two emoji are joined by U+200D. It is an invisible format character like the direction
    // marks, so a rule that replaced that whole group would split the pair.
    EXPECT_EQ(safeFileComponent(kept), kept);
}

} // namespace
