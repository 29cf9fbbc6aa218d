// Reading a file of links: which lines are addresses, and bounded reading of files that are
// large or not text at all.
#include "links/linkfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace vantelo;

namespace {

struct FileCase
{
    const char* name;
    QByteArray content;
    QStringList addresses;
};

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
    f.close();
    const Result<QStringList> read = readLinkFile(path);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(*read, GetParam().addresses);
}

QByteArray longLine(qsizetype n)
{
    return "https://a.example/" + QByteArray(n, 'x');
}

QByteArray binary(qsizetype n)
{
    QByteArray b(n, '\0');
    QRandomGenerator gen(7);
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LinkFileTable,
    ::testing::Values(
        FileCase{"blank", "\n  \n\t\nhttps://a.example/1\n\n", {"https://a.example/1"}},
        FileCase{"trimmed_and_crlf",
                 "  https://a.example/1  \r\nhttps://a.example/2\r\n",
                 {"https://a.example/1", "https://a.example/2"}},
        FileCase{"duplicate_kept_for_the_list_to_judge",
                 "https://a.example/1\nhttps://a.example/1\n",
                 {"https://a.example/1", "https://a.example/1"}},
        FileCase{"non_link",
                 "hello\nwww.example.com\n# notes\nhttps://a.example/1\nftp://b.example/f",
                 {"https://a.example/1", "ftp://b.example/f"}},
        FileCase{"two_addresses_on_a_line_are_no_address", "https://a.example/1 https://a.example/2\n", {}},
        FileCase{
            "very_long_line_skipped", longLine(200000) + "\nhttps://a.example/after\n", {"https://a.example/after"}},
        FileCase{"longest_address_kept",
                 longLine(kMaxAddressLength - 18) + "\n",
                 {QString::fromLatin1(longLine(kMaxAddressLength - 18))}},
        FileCase{
            "nul_in_line", QByteArray("https://a.example/\0x\nhttps://a.example/2\n", 40), {"https://a.example/2"}},
        FileCase{"binary", binary(1 << 20), {}},
        FileCase{"no_final_line_break", "https://a.example/last", {"https://a.example/last"}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(LinkFile, TenMegabyteFileIsReadThroughToItsEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("https://a.example/first\n");
    const QByteArray filler = QByteArray(1023, 'z') + '\n';
    for (int i = 0; i < 10 * 1024; ++i)
        f.write(filler);
    f.write("https://a.example/last\n");
    f.close();
    const Result<QStringList> read = readLinkFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, QStringList({"https://a.example/first", "https://a.example/last"}));
}

TEST(LinkFile, FileBeyondTheBoundIsReadOnlyUpToIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("https://a.example/first\n");
    ASSERT_TRUE(f.resize(kMaxLinkFileBytes + 1024 * 1024)); // a hole of NUL bytes
    ASSERT_TRUE(f.seek(kMaxLinkFileBytes + 1000));
    f.write("\nhttps://a.example/beyond\n");
    f.close();
    const Result<QStringList> read = readLinkFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, QStringList({"https://a.example/first"}));
}

TEST(LinkFile, MissingFileFailsWithAMessage)
{
    const Result<QStringList> read = readLinkFile("/nonexistent/links.txt");
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().contains("/nonexistent/links.txt"));
}

TEST(LinkFile, LinksInDroppedText)
{
    EXPECT_EQ(linksInText("Look: \nhttps://a.example/1\r\n\nplain words\n  https://a.example/2  "),
              QStringList({"https://a.example/1", "https://a.example/2"}));
}

} // namespace
