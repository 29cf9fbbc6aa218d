// Batched lookups: answers matched to rows by address, with the stand-in tool (which answers in
// reverse order and leaves some addresses out) and with the packed tool against the local site.
#include "links/batchlookup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include "links_fixture.h"

using namespace vantelo;
using namespace vantelo::test;

namespace {

// The answers by the row number that was given to add(). A second answer for the same row would
// replace the first. The highest number of runs is filled in only by the test that measures it.
struct Answers
{
    QMap<quint64, LookupResult> byRow;
    int mostRuns = 0;
};

// The answers are captured by reference, so the object must stay alive as long as the lookup may
// still send some.
void collect(BatchLookup& lookup, Answers& answers)
{
    QObject::connect(&lookup, &BatchLookup::answered,
                     [&](quint64 id, const LookupResult& r) { answers.byRow.insert(id, r); });
}

TEST(BatchLookup, AnswersMatchedByAddressNotOrderAndMissingOnesGetAReason)
{
    QTemporaryDir tools;
    ASSERT_TRUE(installStandIn(tools.path()));
    BatchLookup lookup;
    lookup.setToolFolder(tools.path());
    lookup.setMaxRuns(1);
    Answers answers;
    collect(lookup, answers);
    // One run: the stand-in prints its answers last address first, fails "fail" and omits "omit".
    lookup.add(1, "stub://ok/alpha");
    lookup.add(2, "stub://fail/beta");
    lookup.add(3, "stub://ok/gamma");
    lookup.add(4, "stub://omit/delta");
    lookup.add(5, "stub://ok/epsilon");
    // Five answers are needed, so the omitted address must get one as well. If it were silently
    // dropped, the wait would run out.
    ASSERT_TRUE(waitFor([&] { return answers.byRow.size() == 5; }));

    // Rows 2 and 4 are left out here because they have no title; they are checked on their own
    // below. An answer matched by its place in the reversed output would give row 1 the title
    // epsilon.
    const QMap<quint64, QString> titles{{1, "alpha"}, {3, "gamma"}, {5, "epsilon"}};
    for (auto it = titles.begin(); it != titles.end(); ++it) {
        const LookupResult& r = answers.byRow[it.key()];
        EXPECT_TRUE(r.found) << it.value().toStdString();
        EXPECT_EQ(r.title, it.value());
        EXPECT_EQ(r.fileName, it.value() + "-" + it.value() + ".mp4");
        EXPECT_FALSE(r.picture.isNull()) << "the picture named after the run and the id " << it.value().toStdString();
        EXPECT_TRUE(r.reason.isEmpty());
    }
    EXPECT_FALSE(answers.byRow[2].found);
    EXPECT_TRUE(answers.byRow[2].fileName.isEmpty());
    EXPECT_TRUE(answers.byRow[2].reason.contains("404")) << answers.byRow[2].reason.toStdString();
    EXPECT_FALSE(answers.byRow[4].found);
    EXPECT_FALSE(answers.byRow[4].reason.isEmpty());
    // No picture is left behind in the tool folder.
    EXPECT_EQ(QDir(tools.path()).entryList({"{*"}, QDir::Files), QStringList());
}

TEST(BatchLookup, ManyAddressesShareAFewRunsAndNeverMoreThanTwoAtOnce)
{
    QTemporaryDir tools;
    ASSERT_TRUE(installStandIn(tools.path()));
    BatchLookup lookup;
    lookup.setToolFolder(tools.path());
    // Twenty addresses at eight to a run need at least three runs, so the limit on runs at the
    // same time comes into play.
    lookup.setBatchSize(8);
    Answers answers;
    QObject::connect(&lookup, &BatchLookup::answered, [&](quint64 id, const LookupResult& r) {
        answers.byRow.insert(id, r);
        // The count is sampled at every answer and after every add, and the highest value is kept.
        answers.mostRuns = std::max(answers.mostRuns, lookup.runningCount());
    });
    for (quint64 i = 1; i <= 20; ++i) {
        lookup.add(i, QStringLiteral("stub://ok/v%1").arg(i));
        answers.mostRuns = std::max(answers.mostRuns, lookup.runningCount());
    }
    ASSERT_TRUE(waitFor([&] { return answers.byRow.size() == 20; }));
    for (quint64 i = 1; i <= 20; ++i)
        EXPECT_EQ(answers.byRow[i].title, QStringLiteral("v%1").arg(i));
    // No limit was set in this test, so two is the lookup's own default.
    EXPECT_LE(answers.mostRuns, 2);
    QFile log(QDir(tools.path()).filePath("calls.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log has one line per run; trimming drops the last line break, which would otherwise
    // count as one more. The check asks only for fewer than 20 calls, since a run may start before
    // eight addresses are there.
    const QList<QByteArray> calls = log.readAll().trimmed().split('\n');
    EXPECT_LT(calls.size(), 20) << "addresses are asked several to a run";
}

TEST(BatchLookup, PackedToolAnswersPagesOfTheLocalSiteAndAMissingPage)
{
    LinkSite site;
    ASSERT_TRUE(site.ok());
    const QString one = site.addPage("one", "First Clip", 75);
    const QString two = site.addPage("two", "Second - Part");
    QTemporaryDir tools;
    ASSERT_TRUE(linkPackedTool(tools.path()));
    BatchLookup lookup;
    lookup.setToolFolder(tools.path());
    lookup.setMaxRuns(1);
    Answers answers;
    collect(lookup, answers);
    // The rows are added in another order than the pages were made, with the missing page between
    // them, so its failure must not shift the answers of its neighbours.
    lookup.add(1, two);
    lookup.add(2, site.url("/missing.html"));
    lookup.add(3, one);
    ASSERT_TRUE(waitFor([&] { return answers.byRow.size() == 3; }));
    EXPECT_EQ(answers.byRow[1].title, "Second - Part");
    EXPECT_EQ(answers.byRow[1].fileName, "Second - Part-two.mp4");
    EXPECT_FALSE(answers.byRow[1].picture.isNull());
    EXPECT_EQ(answers.byRow[3].title, "First Clip");
    EXPECT_FALSE(answers.byRow[3].picture.isNull());
    // The length where the page gives it.
    EXPECT_EQ(answers.byRow[3].length, 75);
    // The second page was added without a length, and -1 stands for an unknown one.
    EXPECT_EQ(answers.byRow[1].length, -1);
    EXPECT_FALSE(answers.byRow[2].found);
    EXPECT_TRUE(answers.byRow[2].reason.contains("404")) << answers.byRow[2].reason.toStdString();
    QStringList left = QDir(tools.path()).entryList(QDir::Files);
    // The tool itself belongs in the folder; whatever else remains is a leftover of the lookup.
    left.removeAll("youtube-dl");
    EXPECT_EQ(left, QStringList()) << "no picture is left in the tool folder";
}

} // namespace
