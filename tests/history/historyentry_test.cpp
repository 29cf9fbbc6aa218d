// The texts made from entries: the CSV export (quoting, formulas kept as text) and the search
// words, the site and the id of an address and file name.
#include <QFile>

#include "history_fixture.h"

namespace {

// One row of input and expected output, shared by both suites below. The name is appended to the
// test's name, so within a table it must be unique and hold only letters, digits or underscores.
struct TextCase
{
    const char* name;
    const char* in;
    const char* out;
};

// Two fixtures for one row type, because a table is bound to its fixture: with a single class, the
// CSV rows would run through the search test as well.
class CsvFieldTest : public ::testing::TestWithParam<TextCase>
{};
class FtsQueryTest : public ::testing::TestWithParam<TextCase>
{};

} // namespace

TEST_P(CsvFieldTest, AFieldIsQuotedWhereItMustBeAndNeverBecomesAFormula)
{
    // Comparing a std::string with the expected characters compares their contents; two char
    // pointers would only be compared by address.
    EXPECT_EQ(csvField(QString::fromUtf8(GetParam().in)).toStdString(), GetParam().out);
}

// The apostrophe goes in before the quoting, so it ends up inside the quotes: =1,2 becomes '=1,2
// and then, because of the comma, "'=1,2". Only the first character decides about the apostrophe,
// so a=b passes unchanged. A leading tab gets the apostrophe but no quotes, while a leading space
// gets quotes but no apostrophe.
INSTANTIATE_TEST_SUITE_P(Fields, CsvFieldTest,
                         ::testing::Values(TextCase{"Plain", "Northern lights", "Northern lights"},
                                           TextCase{"Comma", "Lights, camera", "\"Lights, camera\""},
                                           TextCase{"Quote", "Say \"hi\"", "\"Say \"\"hi\"\"\""},
                                           TextCase{"LineBreak", "two\nlines", "\"two\nlines\""},
                                           TextCase{"OuterSpace", " padded", "\" padded\""},
                                           TextCase{"Equals", "=HYPERLINK(\"http://x\")",
                                                    "\"'=HYPERLINK(\"\"http://x\"\")\""},
                                           TextCase{"Plus", "+1 555", "'+1 555"}, TextCase{"Minus", "-2+3", "'-2+3"},
                                           TextCase{"At", "@SUM(A1)", "'@SUM(A1)"}, TextCase{"Tab", "\tcmd", "'\tcmd"},
                                           TextCase{"FormulaWithComma", "=1,2", "\"'=1,2\""},
                                           TextCase{"SignInside", "a=b", "a=b"}, TextCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(FtsQueryTest, TheUsersWordsAreQuotedAndTheLastOneIsAPrefix)
{
    EXPECT_EQ(ftsQuery(QString::fromUtf8(GetParam().in)).toStdString(), GetParam().out);
}

// The star stands outside the closing quote, which is what makes the last word a prefix in
// SQLite's full-text syntax. Quoting turns OR into an ordinary word, and a quote within a word is
// doubled: say"hi becomes "say""hi"*. Blanks alone give an empty text, not an empty pair of
// quotes.
INSTANTIATE_TEST_SUITE_P(Words, FtsQueryTest,
                         ::testing::Values(TextCase{"None", "  ", ""}, TextCase{"One", "light", "\"light\"*"},
                                           TextCase{"Two", " northern  light ", "\"northern\" \"light\"*"},
                                           TextCase{"Operators", "a OR b", "\"a\" \"OR\" \"b\"*"},
                                           TextCase{"Quote", "say\"hi", "\"say\"\"hi\"*"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryTexts, SiteAndIdOfAnAddressAndAFileName)
{
    EXPECT_EQ(siteOf("https://www.Example.org/watch?v=1"), "example.org");
    EXPECT_EQ(siteOf("https://video.example/x"), "video.example");
    EXPECT_EQ(siteOf("no address"), "");
    // The id is what stands between the last dash and the extension: A-b-c_9.webm gives c_9, not
    // b-c_9. Without a dash, or with nothing after it, the id is empty.
    EXPECT_EQ(toolIdOfFileName("Bars Movie-movie.mp4"), "movie");
    EXPECT_EQ(toolIdOfFileName("A-b-c_9.webm"), "c_9");
    EXPECT_EQ(toolIdOfFileName("noid.mp4"), "");
    EXPECT_EQ(toolIdOfFileName("trailing-.mp4"), "");
}

TEST_F(HistoryTest, TheExportHasAHeaderAndOneQuotedLinePerMatchingEntryNewestFirst)
{
    auto store = Open();
    HistoryEntry a = Entry("=cmd|' /C calc'!A0", "https://e.example/1", HistoryOutcome::Done, 1);
    a.size = 2048;
    store->add(a);
    HistoryEntry b = Entry("Lights, camera", "https://e.example/2", HistoryOutcome::Failed, 2);
    b.reason = "HTTP Error 404";
    store->add(b);
    const QString path = Folder() + "/history.csv";
    bool answered = false;
    // Starts as a failure, so only the answer from the export can make the check below succeed.
    Status written = fail("no answer");
    store->exportCsv(path, {}, store.get(), [&](const Status& s) {
        written = s;
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    ASSERT_TRUE(written.ok()) << written.error().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The entry of minute 2 comes before that of minute 1 although it was added later. Every line
    // keeps all twelve columns, with unset fields left empty, and ends in CR LF. The formula title
    // holds neither a comma nor a double quote, so it gets the apostrophe alone.
    EXPECT_EQ(f.readAll().toStdString(),
              "Title,Address,Site,Id,Outcome,Started,Ended,Size,Part,Saved file,Converted file,Reason\r\n"
              "\"Lights, camera\",https://e.example/2,,,Failed,,2026-03-01T12:02:00Z,,,,,HTTP Error 404\r\n"
              "'=cmd|' /C calc'!A0,https://e.example/1,,,Done,,2026-03-01T12:01:00Z,2048,,,,\r\n");
}

TEST_F(HistoryTest, AnExportThatCannotBeWrittenSaysSoAndLeavesNoFile)
{
    auto store = Open();
    store->add(Entry("One", "https://e.example/1", HistoryOutcome::Done, 1));
    bool answered = false;
    Status written;
    // Nothing creates the folder "missing", so the file cannot be opened. The callback still has
    // to come, with the failure in it, or the wait below runs out.
    store->exportCsv(Folder() + "/missing/history.csv", {}, store.get(), [&](const Status& s) {
        written = s;
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    EXPECT_FALSE(written.ok());
    EXPECT_FALSE(QFile::exists(Folder() + "/missing/history.csv"));
}
