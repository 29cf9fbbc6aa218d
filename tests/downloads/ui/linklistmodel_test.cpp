// The link list's model over the download queue: the keyed reading of typed entries,
// identities, moves, batches and pictures.
#include "downloads/ui/linklistmodel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "downloads/downloadqueue.h"

using namespace vantelo;

namespace {

// A queue with `n` entries shown by a model; each entry names the number it was created as.
// The first `finished` entries are "Done".
struct Listed
{
    // The model holds a pointer to the queue. Members are built in declaration order and destroyed
    // in reverse, so the queue must stay declared above the model to exist before it and outlive
    // it.
    DownloadQueue queue;
    TLinkListModel model{&queue};
    // Indexed by creation number, not by row: ids[3] names the fourth entry created wherever it
    // stands now, which lets the tests write expected orders as creation numbers.
    std::vector<quint64> ids;

    explicit Listed(int n, int finished = 0)
    {
        // Every value is derived from the creation number, so a row that mixes parts of two
        // entries is noticed. Entry 3 has "Title 3", "file3.mp4", progress 30 and a picture with
        // red 60. The red value is i * 20, so a colour stays valid for at most 13 entries.
        for (int i = 0; i < n; ++i) {
            QueueEntry e;
            e.address = QStringLiteral("https://example.test/v/%1").arg(i);
            e.title = QStringLiteral("Title %1").arg(i);
            e.fileName = QStringLiteral("file%1.mp4").arg(i);
            e.progress = i * 10;
            // Finished entries form a block at the top: Listed(5, 2) has rows 0 and 1 done and
            // rows 2 to 4 waiting.
            e.state = i < finished ? EntryState::Done : EntryState::Waiting;
            ids.push_back(queue.restore(e));
            QImage pic(40, 20, QImage::Format_RGB32);
            pic.fill(QColor(i * 20, 0, 255 - i * 20));
            // Relies on the model having taken in the new row by the time restore() returns; the
            // row is looked up by identity, because a row the model does not know would leave the
            // picture unset.
            model.SetPicture(model.RowOf(ids.back()), pic);
        }
    }

    // Checks that the row now at `row` is the one created as number `created`, whole.
    void ExpectRowIs(int row, int created) const
    {
        SCOPED_TRACE(testing::Message() << "row " << row << " created as " << created);
        EXPECT_EQ(model.RowId(row), ids[created]);
        EXPECT_EQ(model.TagString(row), QStringLiteral("https://example.test/v/%1").arg(created));
        EXPECT_EQ(model.Value(row, "depth").toString(), QStringLiteral("Title %1").arg(created));
        EXPECT_EQ(model.Value(row, "textname.text").toString(), QStringLiteral("file%1.mp4").arg(created));
        EXPECT_EQ(model.Value(row, "p1.value").toInt(), created * 10);
        // The number in the part's name is fixed when the entry is created and travels with it, so
        // after a move it differs from the row's position.
        EXPECT_EQ(model.Value(row, "info.name").toString(), QStringLiteral("button%1").arg(created));
        const QImage pic = model.Picture(row);
        // Reading a pixel needs a picture. ASSERT leaves only this helper, so the calling test
        // goes on to its next row.
        ASSERT_FALSE(pic.isNull());
        // The pictures are one solid colour, so scaling to the frame leaves the centre pixel's red
        // as it was set.
        EXPECT_EQ(QColor(pic.pixel(pic.width() / 2, pic.height() / 2)).red(), created * 20);
    }
};

} // namespace

// A key is a part, optionally followed by a property. A part on its own gives its main property:
// "depth" reads the same as "DEPTH.Text", "P1" the same as "p1.Value", and "info" gives its text.
TEST(LinkListModel, KeysAreReadWithoutRegardToCaseAndOwnValuesHaveTheirProperty)
{
    Listed f(1);
    const struct
    {
        const char* key;
        QVariant value;
    } cases[] = {
        {"depth", QStringLiteral("Title 0")},
        {"DEPTH.Text", QStringLiteral("Title 0")},
        {"textETA.text", QStringLiteral("Waiting")},
        {"TextEta", QStringLiteral("Waiting")},
        {"textProgress.text", QString()},
        {"TEXTNAME", QStringLiteral("file0.mp4")},
        {"P1", 0},
        {"p1.Value", 0},
        {"rectangle2.VISIBLE", false},
        {"Info.Name", QStringLiteral("button0")},
        {"info", QStringLiteral("X")},
        {"Rectangle1.name", QStringLiteral("item0")},
        {"INFO.onclick", QStringLiteral("DoInfoClick")},
    };
    // The key is added to the failure text, since all cases share this one expectation.
    for (const auto& c : cases)
        EXPECT_EQ(f.model.Value(0, QString::fromLatin1(c.key)), c.value) << c.key;
    // keys a row does not have give nothing
    for (const char* key : {"p1.min", "somepart.someprop", "lonely"})
        EXPECT_FALSE(f.model.Value(0, QString::fromLatin1(key)).isValid()) << key;
    // The list is searched with regard to case, so this also fixes that Keys() spells its keys in
    // lower case.
    EXPECT_TRUE(f.model.Keys(0).contains("texteta.text"));
}

// The speed text replaces the state's name only while downloading and only when it is not empty.
// The same speed text left over in a converting entry is not shown.
TEST(LinkListModel, StatusFollowsTheEntryState)
{
    const struct
    {
        EntryState state;
        const char* speed;
        const char* shown;
    } cases[] = {
        {EntryState::Waiting, "", "Waiting"},
        {EntryState::Downloading, "", "Downloading"},
        {EntryState::Downloading, "Speed: 12 KB/s ETA: 00:10", "Speed: 12 KB/s ETA: 00:10"},
        {EntryState::Converting, "Speed: 12 KB/s ETA: 00:10", "Converting"},
        {EntryState::Done, "", "Done"},
        {EntryState::Failed, "", "Failed"},
    };
    for (const auto& c : cases) {
        // A new queue and model for each case keep the entry at row 0 and free of anything an
        // earlier case left behind.
        DownloadQueue queue;
        TLinkListModel model(&queue);
        QueueEntry e;
        e.state = c.state;
        e.speedText = QString::fromLatin1(c.speed);
        queue.restore(e);
        // The keyed reading and the role are two ways to the same status, so they have to agree in
        // each state.
        EXPECT_EQ(model.Value(0, "texteta.text").toString(), QString::fromLatin1(c.shown));
        EXPECT_EQ(model.index(0).data(TLinkListModel::StatusRole).toString(), QString::fromLatin1(c.shown));
    }
}

// A row still being looked up reads "Looking up…" to a screen reader, as its status shows.
TEST(LinkListModel, ARowBeingLookedUpSaysSoToScreenReaders)
{
    DownloadQueue queue;
    TLinkListModel model(&queue);
    NewLink link;
    link.address = "https://example.test/watch?v=2";
    // As the title is the address here, the spoken text begins with the address; the status
    // follows after a comma.
    link.title = link.address;
    link.lookingUp = true;
    queue.add(link);
    const QModelIndex i = model.index(0);
    EXPECT_EQ(i.data(TLinkListModel::StatusRole).toString(), QString::fromUtf8("Looking up…"));
    EXPECT_EQ(i.data(Qt::AccessibleTextRole).toString(),
              QString::fromUtf8("https://example.test/watch?v=2, Looking up…"));
}

TEST(LinkListModel, RolesShowTheEntry)
{
    DownloadQueue queue;
    TLinkListModel model(&queue);
    QueueEntry e;
    e.title = "My video";
    e.state = EntryState::Downloading;
    e.speedText = "Speed: 12 KB/s ETA: 00:10";
    e.progressText = "3.46MiB";
    e.progress = 150; // the encoder may report more than 100
    e.address = "https://example.test/watch?v=1";
    const quint64 id = queue.restore(e);
    const QModelIndex i = model.index(0);
    EXPECT_EQ(i.data(Qt::DisplayRole).toString(), "My video");
    EXPECT_EQ(i.data(TLinkListModel::TitleRole).toString(), "My video");
    EXPECT_EQ(i.data(TLinkListModel::StatusRole).toString(), "Speed: 12 KB/s ETA: 00:10");
    EXPECT_EQ(i.data(TLinkListModel::ProgressTextRole).toString(), "3.46MiB");
    EXPECT_EQ(i.data(TLinkListModel::ProgressRole).toInt(), 150); // kept, clamped only on paint
    EXPECT_EQ(model.Value(0, "p1.value").toInt(), 150);
    EXPECT_FALSE(i.data(TLinkListModel::BaseLayerRole).toBool());
    EXPECT_EQ(i.data(TLinkListModel::UrlRole).toString(), "https://example.test/watch?v=1");
    // The role carries the same identity that restore() returned, so a view can name the entry to
    // the queue without using its position.
    EXPECT_EQ(i.data(TLinkListModel::RowIdRole).toULongLong(), id);
}

// A conversion's progress shows in the row as a download's does: the bar and how far it is, with
// the time left once the encoder's pace is known.
TEST(LinkListModel, AConversionShowsItsProgressAndTimeLeft)
{
    DownloadQueue queue;
    TLinkListModel model(&queue);
    QueueEntry e;
    e.title = "clip";
    e.state = EntryState::Converting;
    const quint64 id = queue.restore(e);
    // Before the first report the status has no percentage. That differs from a reported 0, which
    // reads "Converting 0 %".
    EXPECT_EQ(model.Value(0, "texteta.text").toString(), "Converting");
    const struct
    {
        // A secondsLeft of -1 means the time is not known and leaves out that part of the status.
        // Hours appear only when needed: 75 seconds read 1:15, while 3725 = 3600 + 2 * 60 + 5 read
        // 1:02:05.
        int percent, secondsLeft;
        const char* status;
    } cases[] = {
        {0, -1, "Converting 0 %"},
        {42, 13, "Converting 42 %, 0:13 left"},
        {60, 75, "Converting 60 %, 1:15 left"},
        {10, 3725, "Converting 10 %, 1:02:05 left"},
        {103, 0, "Converting 100 %, 0:00 left"}, // the encoder may report more than 100
    };
    // The cases run on one entry in turn. The step from 60 down to 10 shows that a lower report is
    // taken as it comes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        queue.conversionProgress(id, c.percent, c.secondsLeft);
        EXPECT_EQ(model.Value(0, "texteta.text").toString(), c.status);
        EXPECT_EQ(model.index(0).data(TLinkListModel::StatusRole).toString(), c.status);
        // Only the text is capped: a report of 103 reads "100 %" in the status, but the value
        // stays 103.
        EXPECT_EQ(model.Value(0, "p1.value").toInt(), c.percent);
    }
    // A successful end sets the value to exactly 100, here down from the 103 of the last report.
    queue.conversionEnded(id, true);
    EXPECT_EQ(model.Value(0, "texteta.text").toString(), "Done");
    EXPECT_EQ(model.Value(0, "p1.value").toInt(), 100);
}

TEST(LinkListModel, QueueChangesReachTheViewAsModelSignals)
{
    DownloadQueue queue;
    TLinkListModel model(&queue);
    // The tester follows the model's signals and checks after each that rows and indexes still
    // agree; in this mode it logs what it finds as warnings.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const quint64 a = queue.add({"a://1", "a-1.mp4", "a"});
    const quint64 b = queue.add({"b://1", "b-1.mp4", "b"});
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(model.Count(), 2);
    queue.conversionProgress(b, 10); // not converting: nothing changes
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(queue.remove(a));
    ASSERT_EQ(removed.count(), 1);
    // The arguments of rowsRemoved are parent, first and last, so index 1 is the first removed
    // row.
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(model.RowOf(b), 0);
}

TEST(LinkListModel, PositionsOutsideTheListGiveNothingAndTakeNothing)
{
    Listed f(3);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    // Row 3 is the position just past the end of three rows, the closest one that must be refused.
    for (int row : {-1, 3, 100, -100}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(f.model.Value(row, "depth").isValid());
        // 0 stands for "no row", which works because no entry is given the identity 0.
        EXPECT_EQ(f.model.RowId(row), 0u);
        EXPECT_TRUE(f.model.TagString(row).isNull());
        EXPECT_TRUE(f.model.Picture(row).isNull());
        f.model.SetPicture(row, QImage(10, 10, QImage::Format_RGB32));
        EXPECT_FALSE(f.model.MoveRow(row, 0));
        // The destination is checked as well as the source, so a valid row cannot be moved out of
        // the list.
        EXPECT_FALSE(f.model.MoveRow(0, row));
    }
    // SetPicture returns nothing, so the missing signal is what shows that it ignored these
    // positions.
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(f.model.Count(), 3);
    for (int i = 0; i < 3; ++i)
        f.ExpectRowIs(i, i);
}

TEST(LinkListModel, IdentitiesStayWithTheirRowsAndAreNeverReused)
{
    Listed f(5);
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    for (size_t i = 0; i < f.ids.size(); ++i) {
        EXPECT_NE(f.ids[i], 0u);
        for (size_t j = i + 1; j < f.ids.size(); ++j)
            EXPECT_NE(f.ids[i], f.ids[j]);
    }
    f.queue.remove(f.ids[1]); // rows: 0 2 3 4
    EXPECT_EQ(f.model.RowOf(f.ids[1]), -1);
    EXPECT_EQ(f.model.RowOf(f.ids[0]), 0);
    EXPECT_EQ(f.model.RowOf(f.ids[2]), 1);
    EXPECT_EQ(f.model.RowOf(f.ids[4]), 3);
    ASSERT_TRUE(f.model.MoveRow(3, 0)); // rows: 4 0 2 3
    EXPECT_EQ(f.model.RowOf(f.ids[4]), 0);
    EXPECT_EQ(f.model.RowOf(f.ids[0]), 1);
    EXPECT_EQ(f.model.RowOf(f.ids[3]), 3);
    // The removed entry stands in row 3 and the new one lands in the same row, so anything still
    // kept by position would turn up in the new row.
    f.queue.remove(f.ids[3]); // the last one goes; a new row must not take its identity
    const quint64 fresh = f.queue.add({"x://y", "", ""});
    for (quint64 old : f.ids)
        EXPECT_NE(fresh, old);
    EXPECT_EQ(f.model.RowOf(fresh), 3);
    // Row 3 had a picture until the removal; the new entry must not inherit it.
    EXPECT_TRUE(f.model.Picture(3).isNull()); // pictures are kept by identity
    // 0 and an identity that was never given out both answer -1, as a removed one does.
    EXPECT_EQ(f.model.RowOf(0), -1);
    EXPECT_EQ(f.model.RowOf(987654), -1);
}

TEST(LinkListModel, MoveRowKeepsEveryRowWhole)
{
    const struct
    {
        int from, to;
        // The destination is where the row ends up, counted after it was taken out: moving 1 to 3
        // gives 0 2 3 1 4, with the moved row at position 3.
        std::vector<int> order; // rows by their creation number after the move
    } cases[] = {
        {0, 4, {1, 2, 3, 4, 0}}, {4, 0, {4, 0, 1, 2, 3}}, {1, 3, {0, 2, 3, 1, 4}}, {3, 1, {0, 3, 1, 2, 4}},
        {2, 3, {0, 1, 3, 2, 4}}, {3, 2, {0, 1, 3, 2, 4}}, {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << c.from << " -> " << c.to);
        Listed f(5);
        QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy moved(&f.model, &QAbstractItemModel::rowsMoved);
        EXPECT_TRUE(f.model.MoveRow(c.from, c.to));
        // A move onto itself succeeds but is not announced, since Qt does not allow a row move
        // whose source and destination are the same.
        EXPECT_EQ(moved.count(), c.from == c.to ? 0 : 1);
        ASSERT_EQ(f.model.Count(), 5);
        for (int row = 0; row < 5; ++row) {
            f.ExpectRowIs(row, c.order[row]);
            // RowOf has to be the inverse of the new order, so a lookup left stale by the move
            // shows here.
            EXPECT_EQ(f.model.RowOf(f.ids[c.order[row]]), row);
        }
    }
}

TEST(LinkListModel, QtMoveRowsCountsTheDestinationBeforeTheMove)
{
    Listed f(4);
    // Qt's destination is "insert in front of": row 0 in front of row 3 lands at 2.
    EXPECT_TRUE(f.model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    // The rows are now 1 2 0 3. MoveRow would be given 2 for this move, as it counts the final
    // position.
    f.ExpectRowIs(2, 0);
    EXPECT_TRUE(f.model.moveRows(QModelIndex(), 3, 1, QModelIndex(), 0));
    f.ExpectRowIs(0, 3);
    // Destination 4 is the end of the list and valid for Qt, so it is the count of 2 that is
    // refused here. In the next line the count is fine and destination 5 lies past the end.
    EXPECT_FALSE(f.model.moveRows(QModelIndex(), 0, 2, QModelIndex(), 4)); // one row at a time
    EXPECT_FALSE(f.model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 5));
}

TEST(LinkListModel, MovesAcrossTheFinishedBoundaryAreRefusedAndNothingChanges)
{
    // rows 0 and 1 are finished, the rest still to do: no move across that boundary
    Listed f(5, 2);
    QSignalSpy moved(&f.model, &QAbstractItemModel::rowsMoved);
    EXPECT_FALSE(f.model.MoveRow(0, 3));
    EXPECT_FALSE(f.model.MoveRow(4, 1));
    // CanMoveRow answers by the same rule without moving anything, so it can be asked beforehand.
    EXPECT_FALSE(f.model.CanMoveRow(2, 1));
    EXPECT_EQ(moved.count(), 0);
    for (int i = 0; i < 5; ++i)
        f.ExpectRowIs(i, i);
    // Moves inside either block stay allowed: this one gives 0 1 4 2 3, and the next swaps the two
    // finished rows.
    EXPECT_TRUE(f.model.MoveRow(4, 2));
    f.ExpectRowIs(2, 4);
    EXPECT_TRUE(f.model.MoveRow(1, 0));
    f.ExpectRowIs(0, 1);
}

TEST(LinkListModel, BatchAnnouncesChangesOnceWhenItEnds)
{
    Listed f(3);
    // The spy is made after the fixture has set its pictures, so its count starts at zero.
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.model.BeginBatch();
    f.model.BeginBatch(); // nested
    f.model.SetPicture(1, QImage(4, 4, QImage::Format_RGB32));
    f.model.SetPicture(2, QImage(4, 4, QImage::Format_RGB32));
    f.model.EndBatch();
    // Batches are counted: the inner end leaves the outer batch open, and nothing is announced
    // yet.
    EXPECT_EQ(changed.count(), 0);
    f.model.EndBatch();
    ASSERT_EQ(changed.count(), 1);
    // Both changes are merged into one range, whose first and last rows are the signal's first two
    // arguments.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
    f.model.EndBatch(); // unbalanced: ignored
    // If the surplus EndBatch had pushed the count below zero, this change would not be announced
    // at once as it is outside a batch.
    f.model.SetPicture(0, QImage());
    EXPECT_EQ(changed.count(), 2);
}

TEST(LinkListModel, BatchSurvivesRowsLeavingInsideIt)
{
    Listed f(4);
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // every announced range must name rows that exist when it is announced
    std::vector<std::pair<int, int>> announced;
    // The rows are checked inside the handler, because a range that is valid when announced may no
    // longer be so after a later removal.
    QObject::connect(&f.model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        EXPECT_TRUE(a.isValid() && b.isValid());
        EXPECT_LT(b.row(), f.model.Count());
        announced.emplace_back(a.row(), b.row());
    });
    const QImage pic(4, 4, QImage::Format_RGB32);
    f.model.BeginBatch();
    f.model.SetPicture(3, pic);
    f.queue.remove(f.ids[3]);
    f.model.SetPicture(0, pic);
    ASSERT_TRUE(f.model.MoveRow(0, 2));
    f.model.SetPicture(1, pic);
    f.model.EndBatch();
    // Pending changes are announced before the rows shift: row 3 before its removal, row 0 before
    // the move to 2, and row 1 when the batch ends. Held back until the end, the first would name
    // a row that is gone.
    EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{3, 3}, {0, 0}, {1, 1}}));
    EXPECT_EQ(f.model.RowOf(f.ids[0]), 2);
}

TEST(LinkListModel, PictureIsKeptAtTheFrameSize)
{
    Listed f(1);
    TLinkListModel& model = f.model;
    const int row = 0;
    // left half red, right half blue: stretched, each half keeps its side
    QImage big(1280, 720, QImage::Format_RGB32);
    big.fill(Qt::blue);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 640; ++x)
            big.setPixel(x, y, qRgb(255, 0, 0));
    model.SetPicture(row, big);
    const QImage kept = model.Picture(row);
    ASSERT_FALSE(kept.isNull());
    const qreal dpr = kept.devicePixelRatio();
    // The frame is 76 x 42 in device independent units, so the pixel size may grow with the ratio:
    // at a ratio of 2 up to 152 x 84.
    EXPECT_LE(kept.width(), qRound(76 * dpr));
    EXPECT_LE(kept.height(), qRound(42 * dpr));
    EXPECT_EQ(kept.deviceIndependentSize().toSize(), QSize(76, 42)); // fills the frame
    // The samples lie near the outer edges, away from the middle, where smooth scaling may blend
    // red and blue.
    EXPECT_EQ(QColor(kept.pixel(5, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(kept.pixel(kept.width() - 5, 20)), QColor(Qt::blue));

    // a tiny picture is stretched up to the frame too
    model.SetPicture(row, QImage(8, 8, QImage::Format_RGB32));
    // A square picture fills the wide frame as well, so the aspect is not kept here.
    EXPECT_EQ(model.Picture(row).deviceIndependentSize().toSize(), QSize(76, 42));

    model.SetPicture(row, QImage());
    EXPECT_TRUE(model.Picture(row).isNull());
    // The role gives an invalid value for a row without a picture, not an empty image, so a
    // delegate can test for it directly.
    EXPECT_FALSE(model.index(row).data(TLinkListModel::PictureRole).isValid());
}

// The entry holds the row's picture (a large one reduced to fit 160 x 90, its aspect kept); the
// model shows its own copy at the frame size from the moment the row joins, whether the row is
// added, restored, or already in the queue when the model is made.
TEST(LinkListModel, AnEntrysPictureIsShownFromTheMomentItsRowJoins)
{
    const struct
    {
        const char* how;
        QSize size;
        // 1280 x 720 is divided by 8 to give 160 x 90. For 400 x 400 the height is the limit,
        // giving 90 x 90, and 40 x 30 already fits and is not enlarged.
        QSize kept; // the entry's picture
    } cases[] = {
        {"added", {1280, 720}, {160, 90}},
        {"restored", {1280, 720}, {160, 90}},
        {"restored small", {40, 30}, {40, 30}},
        {"before the model", {400, 400}, {90, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // left half red, right half blue
        QImage picture(c.size, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width() / 2; ++x)
                picture.setPixel(x, y, qRgb(255, 0, 0));
        DownloadQueue queue;
        // Declared after the queue so that it is destroyed first, although in one case it is
        // created only once the queue has its row.
        std::unique_ptr<TLinkListModel> model;
        // Wrapped in QByteArray to compare the characters; comparing two plain char pointers would
        // compare addresses.
        if (QByteArray(c.how) != "before the model")
            model = std::make_unique<TLinkListModel>(&queue);
        quint64 id = 0;
        if (QByteArray(c.how) == "added") {
            id = queue.add(
                {QStringLiteral("https://example.test/a"), QStringLiteral("a.mp4"), QStringLiteral("a"), picture});
        } else {
            QueueEntry e;
            e.title = QStringLiteral("r");
            e.picture = picture;
            id = queue.restore(e);
        }
        // No signal will announce the existing row to this model, so it has to read the queue's
        // rows and their pictures when it is constructed.
        if (!model)
            model = std::make_unique<TLinkListModel>(&queue);
        EXPECT_EQ(queue.find(id)->picture.size(), c.kept);
        const QImage shown = model->Picture(model->RowOf(id));
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(76, 42));
        EXPECT_EQ(QColor(shown.pixel(5, 20)), QColor(Qt::red));
        EXPECT_EQ(QColor(shown.pixel(shown.width() - 5, 20)), QColor(Qt::blue));
    }
}

TEST(LinkListModel, LoadPictureReadsFilesAtTheFrameSize)
{
    QTemporaryDir dir;
    QImage big(1280, 720, QImage::Format_RGB32);
    big.fill(QColor(200, 30, 30));
    const struct
    {
        const char* name;
        const char* format; // nullptr: write the bytes below instead
        // "-" marks a file that is not created at all, whereas empty bytes still create a file of
        // length zero.
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"a.jpg", "JPG", {}, true},
        {"b.png", "PNG", {}, true},
        {"c.webp", "WEBP", {}, true},
        {"notapicture.jpg", nullptr, QByteArray("<html>404</html>"), false},
        {"empty.png", nullptr, QByteArray(), false},
        {"missing.jpg", nullptr, QByteArray("-"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        if (c.format) {
            // Writing WebP needs Qt's image format plugin; without it the test stops here, before
            // the loading is tried.
            ASSERT_TRUE(big.save(file, c.format));
        } else if (c.bytes != "-") {
            // The file is closed at the end of this block, so its bytes are on disk before
            // LoadPicture opens it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        Listed f(1);
        TLinkListModel& model = f.model;
        const int row = 0;
        QImage before(10, 10, QImage::Format_RGB32);
        before.fill(Qt::green);
        // The row starts out green, so a failed load can be told both from a successful one and
        // from one that cleared the picture.
        model.SetPicture(row, before);
        EXPECT_EQ(model.LoadPicture(row, file), c.loads);
        const QImage kept = model.Picture(row);
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(kept.deviceIndependentSize().toSize(), QSize(76, 42));
        const QColor mid = kept.pixelColor(38, 21);
        if (c.loads)
            EXPECT_NEAR(mid.red(), 200, 8);
        else
            EXPECT_EQ(mid, QColor(Qt::green)); // a failed load leaves the row as it was
    }
    Listed none(0);
    // The first case wrote a.jpg and it loads, so only the missing row can make this fail.
    EXPECT_FALSE(none.model.LoadPicture(0, dir.filePath("a.jpg"))); // no such row
}
