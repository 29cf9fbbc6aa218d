// Reading a file of links: which lines are addresses, and bounded reading of files that are
// large or not text at all.
#include "links/linkfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantelo;

namespace {

// Runs the address reading over known input and compares the resulting lists exactly, order and
// duplicates included. The cases sit in tables: a row's name becomes the test's name through the
// lambda at the table's end, and PrintTo puts it into gtest's messages. The file tests put their
// bytes in a temporary folder, close the file and hand its path to readLinkFile, whose result
// carries either the addresses with a count of unread bytes or an error text. The text tests call
// addressesInLine and linksInText directly. The fixture classes hold no state, so the tests do not
// depend on each other's order.
struct FileCase
{
    const char* name;
    QByteArray content;
    QStringList addresses;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FileCase.
// Without it a failing case is printed as the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkFileTable : public ::testing::TestWithParam<FileCase>
{};

TEST_P(LinkFileTable, TakesTheAddressLinesInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("links.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().content);
    // QFile buffers its writes. Closing flushes them, so that readLinkFile, which opens the path
    // on its own, sees the whole content.
    f.close();
    const Result<LinkFileContent> read = readLinkFile(path);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->addresses, GetParam().addresses);
    // The largest content here is 1 MiB, below the reading bound, so even skipped lines count as
    // read.
    EXPECT_EQ(read->unreadBytes, 0);
}

// The prefix is 18 characters, so the result is n + 18 long. longLine(kMaxAddressLength - 18) is
// therefore an address of exactly the greatest length allowed, and longLine(kMaxAddressLength) is
// 18 over it.
QByteArray longLine(qsizetype n)
{
    return "https://a.example/" + QByteArray(n, 'x');
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. bounded(256)
// yields 0 to 255, which means NUL bytes and line breaks turn up in the data too.
QByteArray binary(qsizetype n)
{
    QByteArray b(n, '\0');
    QRandomGenerator gen(7);
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

// An address over the limit is dropped alone: the one after it on the same line still counts. A
// NUL spoils its own line but not the next. That case passes an explicit length because the
// constructor would otherwise stop at the NUL: 18 bytes of prefix, 3 for NUL, x and line break,
// and 19 for the second address make 40, so the content ends without a line break. Duplicates on
// separate lines both stay, unlike duplicates within one line, which addressesInLine reports once.
INSTANTIATE_TEST_SUITE_P(
    Lines, LinkFileTable,
    ::testing::Values(FileCase{"blank", "\n  \n\t\nhttps://a.example/1\n\n", {"https://a.example/1"}},
                      FileCase{"trimmed_and_crlf",
                               "  https://a.example/1  \r\nhttps://a.example/2\r\n",
                               {"https://a.example/1", "https://a.example/2"}},
                      FileCase{"duplicate_kept_for_the_list_to_judge",
                               "https://a.example/1\nhttps://a.example/1\n",
                               {"https://a.example/1", "https://a.example/1"}},
                      FileCase{"non_link",
                               "hello\nwww.example.com\n# notes\nhttps://a.example/1\nftp://b.example/f",
                               {"https://a.example/1", "ftp://b.example/f"}},
                      FileCase{"two_addresses_on_a_line",
                               "https://a.example/1 https://a.example/2\n",
                               {"https://a.example/1", "https://a.example/2"}},
                      FileCase{"address_in_words", "see https://a.example/1 more\n", {"https://a.example/1"}},
                      FileCase{"address_longer_than_any_skipped",
                               "x " + longLine(kMaxAddressLength) + " https://a.example/2\n",
                               {"https://a.example/2"}},
                      FileCase{"very_long_line_skipped",
                               longLine(200000) + "\nhttps://a.example/after\n",
                               {"https://a.example/after"}},
                      FileCase{"longest_address_kept",
                               longLine(kMaxAddressLength - 18) + "\n",
                               {QString::fromLatin1(longLine(kMaxAddressLength - 18))}},
                      FileCase{"nul_in_line",
                               QByteArray("https://a.example/\0x\nhttps://a.example/2\n", 40),
                               {"https://a.example/2"}},
                      FileCase{"binary", binary(1 << 20), {}},
                      FileCase{"no_final_line_break", "https://a.example/last", {"https://a.example/last"}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The addresses stand on the first and the last line, so a reader that gave up anywhere in the
// filler would lose the second one.
TEST(LinkFile, TenMegabyteFileIsReadThroughToItsEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("https://a.example/first\n");
    // 1023 letters and a line break make 1024 bytes; 10 * 1024 such lines are 10 MiB. The filler
    // has no scheme and so adds no address.
    const QByteArray filler = QByteArray(1023, 'z') + '\n';
    for (int i = 0; i < 10 * 1024; ++i)
        f.write(filler);
    f.write("https://a.example/last\n");
    f.close();
    const Result<LinkFileContent> read = readLinkFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->addresses, QStringList({"https://a.example/first", "https://a.example/last"}));
    EXPECT_EQ(read->unreadBytes, 0);
}

// Bytes past kMaxLinkFileBytes must be neither searched nor silently forgotten: the caller learns
// their number from unreadBytes.
TEST(LinkFile, FileBeyondTheBoundIsReadOnlyUpToIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("https://a.example/first\n");
    ASSERT_TRUE(f.resize(kMaxLinkFileBytes + 1024 * 1024)); // a hole of NUL bytes
    // Puts a valid address 1000 bytes past the bound, where it must not be found. The 26 bytes
    // written there lie inside the 1 MiB added by the resize, so the file does not grow and the
    // unread count stays exactly 1024 * 1024.
    ASSERT_TRUE(f.seek(kMaxLinkFileBytes + 1000));
    f.write("\nhttps://a.example/beyond\n");
    f.close();
    const Result<LinkFileContent> read = readLinkFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->addresses, QStringList({"https://a.example/first"}));
    EXPECT_EQ(read->unreadBytes, 1024 * 1024);
}

TEST(LinkFile, MissingFileFailsWithAMessage)
{
    const Result<LinkFileContent> read = readLinkFile("/nonexistent/links.txt");
    ASSERT_FALSE(read.ok());
    // The message has to name the path, so that the user can tell which file was meant.
    EXPECT_TRUE(read.error().contains("/nonexistent/links.txt"));
}

// A line cut by the bound is not an address: the stump ("http://127.0.") would be a row of its
// own. A line that ends right at the bound is whole.
struct BoundCase
{
    const char* name;
    QByteArray atBound; // the bytes that end exactly at kMaxLinkFileBytes
    QByteArray beyond;  // what follows
    // Starts with the address that the test itself writes on the first line, then holds what the
    // line at the bound gives, if anything.
    QStringList addresses;
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkFileBound : public ::testing::TestWithParam<BoundCase>
{};

// Lays the file out as one address, filler lines, a shorter padding line, then atBound and beyond.
// The padding puts the bound exactly between the last two, whatever the value of
// kMaxLinkFileBytes.
TEST_P(LinkFileBound, TheCutLineIsDroppedAndTheRestIsCounted)
{
    const BoundCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("https://a.example/first\n");
    const QByteArray filler = QByteArray(1023, 'z') + '\n';
    // Stops once less than a whole filler line fits in front of atBound, which leaves a gap of 0
    // to 1023 bytes.
    while (f.size() + filler.size() <= kMaxLinkFileBytes - c.atBound.size())
        f.write(filler);
    // Fills the gap and ends it with a line break, so that atBound starts a line of its own: a gap
    // of 300 bytes takes 299 letters and the break. The gap must be at least one byte, since the
    // break is written in any case; the size check below stops the test otherwise.
    f.write(QByteArray(kMaxLinkFileBytes - c.atBound.size() - f.size() - 1, 'z') + '\n');
    f.write(c.atBound);
    ASSERT_EQ(f.size(), kMaxLinkFileBytes);
    f.write(c.beyond);
    f.close();
    const Result<LinkFileContent> read = readLinkFile(path);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->addresses, c.addresses);
    // Only bytes past the bound count as unread, not the dropped start of the cut line. For
    // cut_in_the_address that is the 11 bytes of beyond, not 13 + 11 = 24.
    EXPECT_EQ(read->unreadBytes, c.beyond.size());
}

// The last three cases have the same bytes before the bound and differ only in what follows, so
// the reader can tell a whole line from a cut one only by looking past the bound. A complete
// address is still dropped when its line goes on. The line break that proves a line whole stays in
// the unread count: line_break_follows expects all 30 bytes of beyond.
INSTANTIATE_TEST_SUITE_P(
    Bound, LinkFileBound,
    ::testing::Values(
        BoundCase{"cut_in_the_address", "http://127.0.", "0.1/v.html\n", {"https://a.example/first"}},
        BoundCase{"cut_after_the_address", "http://127.0.0.1/v.html", " and more words\n", {"https://a.example/first"}},
        BoundCase{"line_break_follows",
                  "http://127.0.0.1/v.html",
                  "\nhttp://127.0.0.1/beyond.html\n",
                  {"https://a.example/first", "http://127.0.0.1/v.html"}},
        BoundCase{"ends_at_the_bound",
                  "http://127.0.0.1/v.html",
                  "",
                  {"https://a.example/first", "http://127.0.0.1/v.html"}}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// What is not a regular file is not read: a named pipe would wait for a writer for ever (under a
// deadline here), a device would give bytes without end.
struct NotFileCase
{
    const char* name;
    // An empty path means that the thing could not be made; the test stops on it before any
    // reading.
    std::function<QString(const QString& dir)> make; // returns its path
};

void PrintTo(const NotFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkFileNotAFile : public ::testing::TestWithParam<NotFileCase>
{};

TEST_P(LinkFileNotAFile, FailsAtOnceSayingWhy)
{
    QTemporaryDir dir;
    const QString path = GetParam().make(dir.path());
    ASSERT_FALSE(path.isEmpty());
    // launch::async forces a thread of its own; a deferred call would run only in get() and the
    // deadline would mean nothing. The future's destructor waits for the thread, so a stuck reader
    // has to be freed before the test can return.
    auto reading = std::async(std::launch::async, [&] { return readLinkFile(path); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Frees the reader that waits for a writer, so that the test ends.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK, opening a pipe for writing fails at once if nobody is reading, hence
        // the check. When it succeeds, the waiting open returns, and the close gives that reader
        // its end of file.
        if (fd >= 0)
            ::close(fd);
        reading.wait();
        FAIL() << "reading " << path.toStdString() << " waited for a writer";
    }
    const Result<LinkFileContent> read = reading.get();
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().contains(path)) << read.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(NonRegular, LinkFileNotAFile,
                         ::testing::Values(NotFileCase{"named_pipe",
                                                       [](const QString& dir) {
                                                           // The pipe is made in the temporary folder under an
                                                           // ordinary file name, so only its type can give it
                                                           // away.
                                                           const QString path = dir + "/links.txt";
                                                           return ::mkfifo(QFile::encodeName(path), 0600) == 0
                                                                      ? path
                                                                      : QString();
                                                       }},
                                           NotFileCase{"device", [](const QString&) { return QString("/dev/zero"); }},
                                           NotFileCase{"folder", [](const QString& dir) { return dir; }}),
                         [](const ::testing::TestParamInfo<NotFileCase>& info) {
                             return std::string(info.param.name);
                         });

// Every http(s) address in a line of text, in order and once, without what closes the sentence
// or the bracket around it.
struct LineCase
{
    const char* name;
    // Taken as UTF-8 by the test.
    const char* line;
    QStringList addresses;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddressesInLine : public ::testing::TestWithParam<LineCase>
{};

TEST_P(AddressesInLine, FindsEachAddress)
{
    EXPECT_EQ(addressesInLine(QString::fromUtf8(GetParam().line)), GetParam().addresses);
}

// An address ends at white space, quotes and angle brackets, and then loses closing punctuation. A
// closing parenthesis goes only if it has no partner inside the address: from Clip_(2019)) the
// last one is dropped and the pair stays. http and https are found anywhere in the line in either
// case, but not in the middle of a word and not without a host. Another scheme such as ftp counts
// only when it is the whole line apart from surrounding blanks.
INSTANTIATE_TEST_SUITE_P(
    Text, AddressesInLine,
    ::testing::Values(
        LineCase{"alone", "https://a.example/v?x=1&y=2#t", {"https://a.example/v?x=1&y=2#t"}},
        LineCase{"in_words", "see http://x/y more", {"http://x/y"}},
        LineCase{"two", "http://a.example/1 and https://b.example/2", {"http://a.example/1", "https://b.example/2"}},
        LineCase{"address_inside_an_address_is_part_of_it",
                 "https://a.example/r?to=https://b.example/2",
                 {"https://a.example/r?to=https://b.example/2"}},
        LineCase{"duplicate_once", "https://a.example/1 https://a.example/1", {"https://a.example/1"}},
        LineCase{"end_of_sentence",
                 "Watch https://a.example/1. Then https://a.example/2!",
                 {"https://a.example/1", "https://a.example/2"}},
        LineCase{"punctuation",
                 "https://a.example/1, https://a.example/2; https://a.example/3: ok?",
                 {"https://a.example/1", "https://a.example/2", "https://a.example/3"}},
        LineCase{"in_parentheses", "(see https://a.example/1)", {"https://a.example/1"}},
        LineCase{
            "parentheses_of_its_own", "https://en.example/wiki/Clip_(2019)", {"https://en.example/wiki/Clip_(2019)"}},
        LineCase{
            "its_own_in_parentheses", "(https://en.example/wiki/Clip_(2019))", {"https://en.example/wiki/Clip_(2019)"}},
        LineCase{"markdown", "[clip](https://a.example/1)", {"https://a.example/1"}},
        LineCase{"angle_brackets", "<https://a.example/1>", {"https://a.example/1"}},
        LineCase{
            "quoted", "'https://a.example/1' \"https://a.example/2\"", {"https://a.example/1", "https://a.example/2"}},
        LineCase{"html", "<a href=\"https://a.example/1\">https://a.example/1</a>", {"https://a.example/1"}},
        LineCase{"square_brackets", "[https://a.example/1]", {"https://a.example/1"}},
        LineCase{"upper_case_scheme", "HTTPS://A.EXAMPLE/1", {"HTTPS://A.EXAMPLE/1"}},
        LineCase{"part_of_a_word", "see xhttp://a.example/1", {}},
        LineCase{"scheme_alone", "http:// and https:///", {}},
        LineCase{"other_scheme_alone_kept_whole", "  ftp://b.example/f ", {"ftp://b.example/f"}},
        LineCase{"other_scheme_in_words", "get ftp://b.example/f now", {}},
        LineCase{"no_address", "www.example.com and words", {}},
        LineCase{"tab_separated", "1\thttps://a.example/1\tTitle", {"https://a.example/1"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Dropped text may mix lines that are addresses with sentences that contain them. The result
// follows the order of the text, and blank lines, plain words and CRLF endings add nothing to it.
TEST(LinkFile, LinksInDroppedText)
{
    EXPECT_EQ(
        linksInText("Look: \nhttps://a.example/1\r\n\nplain words\n  https://a.example/2  \n"
                    "see https://a.example/3, then https://a.example/4."),
        QStringList({"https://a.example/1", "https://a.example/2", "https://a.example/3", "https://a.example/4"}));
}

} // namespace
