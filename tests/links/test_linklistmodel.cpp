// The link list's rows: keyed values, identities, moves, batches and pictures.
#include "links/linklistmodel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using vantelo::TLinkListModel;

namespace {

// A model with `n` rows, each filled with values that name the row it was created as.
struct FilledModel
{
    TLinkListModel model;
    // ids[i] is the identity of the row created as number i. It is not updated when rows move or
    // leave, so tests can look up where a row went.
    std::vector<quint64> ids;

    // Each value is derived from i, so a value that ends up in the wrong row shows up. Row 3, for
    // example, has the title "Title 3", progress 30 and a picture with red 60.
    explicit FilledModel(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int row = model.AppendRow();
            ids.push_back(model.RowId(row));
            model.SetTagString(row, QStringLiteral("https://example.test/v/%1").arg(i));
            model.SetValue(row, QStringLiteral("depth"), QStringLiteral("Title %1").arg(i));
            model.SetValue(row, QStringLiteral("textname.text"), QStringLiteral("file%1.mp4").arg(i));
            model.SetValue(row, QStringLiteral("texteta.text"), QStringLiteral("Waiting"));
            model.SetValue(row, QStringLiteral("p1.value"), i * 10);
            model.SetValue(row, QStringLiteral("info.name"), QStringLiteral("button%1").arg(i));
            QImage pic(40, 20, QImage::Format_RGB32);
            // Red identifies the row: number 4 gets red 80 and blue 175. A colour channel ends at
            // 255, so n may be at most 13 (12 * 20 = 240).
            pic.fill(QColor(i * 20, 0, 255 - i * 20));
            model.SetPicture(row, pic);
        }
    }

    // Checks that the row now at `row` is the one created as number `created`, whole.
    void ExpectRowIs(int row, int created) const
    {
        // Adds both numbers to each failure below, since this helper is called in loops and the
        // line alone would not tell which row failed.
        SCOPED_TRACE(testing::Message() << "row " << row << " created as " << created);
        EXPECT_EQ(model.RowId(row), ids[created]);
        EXPECT_EQ(model.TagString(row), QStringLiteral("https://example.test/v/%1").arg(created));
        EXPECT_EQ(model.Value(row, "depth").toString(), QStringLiteral("Title %1").arg(created));
        EXPECT_EQ(model.Value(row, "textname.text").toString(), QStringLiteral("file%1.mp4").arg(created));
        EXPECT_EQ(model.Value(row, "p1.value").toInt(), created * 10);
        EXPECT_EQ(model.Value(row, "info.name").toString(), QStringLiteral("button%1").arg(created));
        const QImage pic = model.Picture(row);
        // ASSERT leaves only this helper, not the test that called it. It guards the pixel read
        // below, which needs a picture.
        ASSERT_FALSE(pic.isNull());
        // The picture has one colour throughout, so resizing to the frame keeps it and the centre
        // pixel can be compared exactly.
        EXPECT_EQ(QColor(pic.pixel(pic.width() / 2, pic.height() / 2)).red(), created * 20);
    }
};

} // namespace

// A key is a part, optionally followed by a property. A bare part stands for that part's own
// property: text for depth, texteta, textprogress and textname, value for p1. So "depth" and
// "depth.text" must reach the same value, whichever was written, in any mix of upper and lower
// case.
TEST(LinkListModel, KeysAreCaseInsensitiveAndOwnValuesHaveTheirProperty)
{
    // written under the first key, read back under the second
    const struct
    {
        const char* write;
        const char* read;
        QVariant value;
    } cases[] = {
        {"depth", "depth.text", QStringLiteral("A title")},
        {"DEPTH.Text", "depth", QStringLiteral("Another title")},
        {"textETA.text", "texteta.text", QStringLiteral("Waiting")},
        {"texteta", "TextEta.TEXT", QStringLiteral("Done")},
        {"textProgress.text", "textprogress", QStringLiteral("1.2MiB")},
        {"textname.text", "TEXTNAME", QStringLiteral("a-b.mp4")},
        {"p1.value", "P1", 42},
        {"p1", "p1.Value", 17},
        {"Rectangle2.visible", "rectangle2.VISIBLE", false},
        {"info.name", "Info.Name", QStringLiteral("button0")},
        {"Rectangle1.name", "rectangle1.name", QStringLiteral("item0")},
        {"info.OnClick", "INFO.onclick", QStringLiteral("DoInfoClick")},
        // unknown parts and properties are kept as they are
        {"somepart.someprop", "SomePart.SomeProp", 3.5},
        {"lonely", "LONELY", QStringLiteral("own value of an unknown part")},
    };
    for (const auto& c : cases) {
        // A new model for each case, so that no value written by an earlier case can satisfy this
        // one.
        TLinkListModel model;
        const int row = model.AppendRow();
        model.SetValue(row, QString::fromLatin1(c.write), c.value);
        EXPECT_EQ(model.Value(row, QString::fromLatin1(c.read)), c.value) << c.write << " -> " << c.read;
    }
}

TEST(LinkListModel, DistinctPropertiesOfOnePartAreKeptApart)
{
    TLinkListModel model;
    const int row = model.AppendRow();
    model.SetValue(row, "info.name", "button0");
    // The bare key writes info.text and must leave info.name, set just before, alone.
    model.SetValue(row, "info", "X");
    model.SetValue(row, "p1.value", 30);
    model.SetValue(row, "p1.max", 100);
    EXPECT_EQ(model.Value(row, "info.name").toString(), "button0");
    EXPECT_EQ(model.Value(row, "info.text").toString(), "X");
    EXPECT_EQ(model.Value(row, "p1").toInt(), 30);
    EXPECT_EQ(model.Value(row, "p1.max").toInt(), 100);
    // A property that was never set reads as an invalid QVariant, not as 0.
    EXPECT_FALSE(model.Value(row, "p1.min").isValid());
}

// Values written by key must be visible to views through the roles, without a second copy that
// could differ.
TEST(LinkListModel, RolesShowTheKeptValues)
{
    TLinkListModel model;
    const int row = model.AppendRow();
    model.SetValue(row, "depth", "My video");
    model.SetValue(row, "textETA.text", "Speed: 12 KB/s ETA: 00:10");
    model.SetValue(row, "textprogress.text", "3.46MiB");
    model.SetValue(row, "p1.value", 150); // the encoder may report more than 100
    model.SetValue(row, "Rectangle2.visible", true);
    model.SetTagString(row, "https://example.test/watch?v=1");
    const QModelIndex i = model.index(row);
    EXPECT_EQ(i.data(Qt::DisplayRole).toString(), "My video");
    EXPECT_EQ(i.data(TLinkListModel::TitleRole).toString(), "My video");
    EXPECT_EQ(i.data(TLinkListModel::StatusRole).toString(), "Speed: 12 KB/s ETA: 00:10");
    EXPECT_EQ(i.data(TLinkListModel::ProgressTextRole).toString(), "3.46MiB");
    EXPECT_EQ(i.data(TLinkListModel::ProgressRole).toInt(), 150); // kept, clamped only on paint
    EXPECT_EQ(model.Value(row, "p1.value").toInt(), 150);
    EXPECT_TRUE(i.data(TLinkListModel::BaseLayerRole).toBool());
    EXPECT_EQ(i.data(TLinkListModel::UrlRole).toString(), "https://example.test/watch?v=1");
    // The identity is 64 bits wide; toInt could cut it short.
    EXPECT_EQ(i.data(TLinkListModel::RowIdRole).toULongLong(), model.RowId(row));
}

TEST(LinkListModel, PositionsOutsideTheListGiveNothingAndTakeNothing)
{
    FilledModel f(3);
    // The spies are made after the model is filled, so they count only what the calls below cause.
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    // -1 and 3 are the nearest positions outside a list of three rows.
    for (int row : {-1, 3, 100, -100}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(f.model.Value(row, "depth").isValid());
        // 0 means "no row", which is why no row may have it as its identity.
        EXPECT_EQ(f.model.RowId(row), 0u);
        EXPECT_TRUE(f.model.TagString(row).isNull());
        EXPECT_TRUE(f.model.Picture(row).isNull());
        f.model.SetValue(row, "depth", "lost");
        f.model.SetTagString(row, "lost");
        f.model.SetPicture(row, QImage(10, 10, QImage::Format_RGB32));
        f.model.RemoveRowAt(row);
        // Row 0 exists, so each of the two calls has just one bad position: first the source, then
        // the destination.
        EXPECT_FALSE(f.model.MoveRow(row, 0));
        EXPECT_FALSE(f.model.MoveRow(0, row));
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_EQ(f.model.Count(), 3);
    for (int i = 0; i < 3; ++i)
        f.ExpectRowIs(i, i);
}

// Identities let a caller find its row again after others have moved or left. A reused one would
// lead a late answer for a removed row to a new row.
TEST(LinkListModel, IdentitiesStayWithTheirRowsAndAreNeverReused)
{
    FilledModel f(5);
    // Checks the model's signals and indexes while the test changes it. In Warning mode it logs
    // what it finds instead of failing the test.
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // all distinct and non-zero
    for (size_t i = 0; i < f.ids.size(); ++i) {
        EXPECT_NE(f.ids[i], 0u);
        for (size_t j = i + 1; j < f.ids.size(); ++j)
            EXPECT_NE(f.ids[i], f.ids[j]);
    }
    // The numbers in these comments are creation numbers: position 1 now holds the row created as
    // number 2.
    f.model.RemoveRowAt(1); // rows: 0 2 3 4
    EXPECT_EQ(f.model.RowOf(f.ids[1]), -1);
    EXPECT_EQ(f.model.RowOf(f.ids[0]), 0);
    EXPECT_EQ(f.model.RowOf(f.ids[2]), 1);
    EXPECT_EQ(f.model.RowOf(f.ids[4]), 3);
    // The destination is the position the row has afterwards, so the last row lands in front and
    // the others shift down by one.
    ASSERT_TRUE(f.model.MoveRow(3, 0)); // rows: 4 0 2 3
    EXPECT_EQ(f.model.RowOf(f.ids[4]), 0);
    EXPECT_EQ(f.model.RowOf(f.ids[0]), 1);
    EXPECT_EQ(f.model.RowOf(f.ids[3]), 3);
    f.model.RemoveRowAt(3); // the last one goes; a new row must not take its identity
    const int fresh = f.model.AppendRow();
    // Compares with all five old identities, including those of the two removed rows.
    for (quint64 old : f.ids)
        EXPECT_NE(f.model.RowId(fresh), old);
    EXPECT_EQ(f.model.RowOf(f.model.RowId(fresh)), fresh);
    EXPECT_EQ(f.model.RowOf(0), -1);
    // An identity that was not handed out is answered like a removed one.
    EXPECT_EQ(f.model.RowOf(987654), -1);
}

// Values, identity and picture must travel together, in both directions, between neighbours and
// from end to end.
TEST(LinkListModel, MoveRowKeepsEveryRowWhole)
{
    const struct
    {
        // Both are positions in the list; to is counted after the row has been taken out. For 1 ->
        // 3, taking row 1 out of 0 1 2 3 4 leaves 0 2 3 4, and putting it back at position 3 gives
        // 0 2 3 1 4.
        int from, to;
        std::vector<int> order; // rows by their creation number after the move
    } cases[] = {
        {0, 4, {1, 2, 3, 4, 0}}, {4, 0, {4, 0, 1, 2, 3}}, {1, 3, {0, 2, 3, 1, 4}}, {3, 1, {0, 3, 1, 2, 4}},
        {2, 3, {0, 1, 3, 2, 4}}, {3, 2, {0, 1, 3, 2, 4}}, {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << c.from << " -> " << c.to);
        FilledModel f(5);
        QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy moved(&f.model, &QAbstractItemModel::rowsMoved);
        EXPECT_TRUE(f.model.MoveRow(c.from, c.to));
        // Moving a row onto itself succeeds but sends no signal: Qt does not allow beginMoveRows
        // with a destination that changes nothing.
        EXPECT_EQ(moved.count(), c.from == c.to ? 0 : 1);
        ASSERT_EQ(f.model.Count(), 5);
        for (int row = 0; row < 5; ++row) {
            f.ExpectRowIs(row, c.order[row]);
            // The lookup by identity has to follow the move as well, not just the row's values.
            EXPECT_EQ(f.model.RowOf(f.ids[c.order[row]]), row);
        }
    }
}

TEST(LinkListModel, QtMoveRowsCountsTheDestinationBeforeTheMove)
{
    FilledModel f(4);
    // Qt's destination is "insert in front of": row 0 in front of row 3 lands at 2.
    EXPECT_TRUE(f.model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    f.ExpectRowIs(2, 0);
    // The rows now stand as 1 2 0 3. Moving upwards, Qt's destination and the final position are
    // the same, so number 3 lands at 0.
    EXPECT_TRUE(f.model.moveRows(QModelIndex(), 3, 1, QModelIndex(), 0));
    f.ExpectRowIs(0, 3);
    EXPECT_FALSE(f.model.moveRows(QModelIndex(), 0, 2, QModelIndex(), 4)); // one row at a time
    // With four rows, 4 is the last valid destination, behind the final row; 5 is outside. The
    // call above uses 4, so it is refused for its count of two alone.
    EXPECT_FALSE(f.model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 5));
}

TEST(LinkListModel, CanMoveRefusesAndNothingChanges)
{
    FilledModel f(5);
    std::vector<std::pair<int, int>> asked;
    // rows 0 and 1 are finished, the rest still to do: no move across that boundary
    f.model.CanMove = [&](int from, int to) {
        // Records each question, so the test can check what was asked as well as what was
        // answered.
        asked.emplace_back(from, to);
        // Allowed when both positions are on the same side of the boundary: 0 -> 3 compares true
        // with false and is refused, 4 -> 2 compares false with false and goes ahead.
        return (from < 2) == (to < 2);
    };
    QSignalSpy moved(&f.model, &QAbstractItemModel::rowsMoved);
    EXPECT_FALSE(f.model.MoveRow(0, 3));
    EXPECT_FALSE(f.model.MoveRow(4, 1));
    EXPECT_EQ(moved.count(), 0);
    for (int i = 0; i < 5; ++i)
        f.ExpectRowIs(i, i);
    EXPECT_TRUE(f.model.MoveRow(4, 2));
    f.ExpectRowIs(2, 4);
    // The hook is asked once per move, refused or not, with the same positions that MoveRow was
    // given.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 3}, {4, 1}, {4, 2}}));
}

// Changes made between BeginBatch and EndBatch are stored at once, but views hear of them in a
// single signal covering the lowest to the highest changed row.
TEST(LinkListModel, BatchAnnouncesChangesOnceWhenItEnds)
{
    FilledModel f(3);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.model.BeginBatch();
    f.model.BeginBatch(); // nested
    f.model.SetValue(1, "texteta.text", "Waiting");
    f.model.SetValue(1, "depth", "New title");
    f.model.SetTagString(2, "https://example.test/other");
    // Closes only the inner batch; the outer one still holds the signal back.
    f.model.EndBatch();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(f.model.Value(1, "depth").toString(), "New title"); // readable at once
    f.model.EndBatch();
    ASSERT_EQ(changed.count(), 1);
    // Two changes in row 1 and one in row 2 become the single range 1 to 2.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
    // An extra EndBatch must not upset the nesting count. The next change shows this: it is
    // announced immediately, as the second signal.
    f.model.EndBatch(); // unbalanced: ignored
    f.model.SetValue(0, "depth", "x");
    EXPECT_EQ(changed.count(), 2);
}

// A range collected in a batch holds row positions, and these stop being right once a row is
// removed or moved. The pending range therefore has to be announced before the rows change.
TEST(LinkListModel, BatchSurvivesRowsLeavingInsideIt)
{
    FilledModel f(4);
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // every announced range must name rows that exist when it is announced
    std::vector<std::pair<int, int>> announced;
    QObject::connect(&f.model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        EXPECT_TRUE(a.isValid() && b.isValid());
        // Runs inside the signal, so the range is checked against the row count at that moment and
        // not at the end of the test.
        EXPECT_LT(b.row(), f.model.Count());
        announced.emplace_back(a.row(), b.row());
    });
    f.model.BeginBatch();
    f.model.SetValue(3, "depth", "changed");
    f.model.RemoveRowAt(3);
    f.model.SetValue(0, "depth", "changed too");
    // The rows are now 1 2 0 by creation number, so the value written to row 0 is found at row 2
    // below.
    ASSERT_TRUE(f.model.MoveRow(0, 2));
    f.model.SetValue(1, "depth", "and this");
    f.model.EndBatch();
    // {3, 3} goes out before the removal, {0, 0} before the move, and {1, 1} when the batch ends.
    // One merged range at the end would have named row 3, which is gone by then.
    EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{3, 3}, {0, 0}, {1, 1}}));
    EXPECT_EQ(f.model.Value(2, "depth").toString(), "changed too");
}

// The frame is 76 by 42 in device-independent pixels. Pictures are stretched to it without keeping
// their proportions, and enlarged if they are smaller.
TEST(LinkListModel, PictureIsKeptAtTheFrameSize)
{
    TLinkListModel model;
    const int row = model.AppendRow();
    // left half red, right half blue: stretched, each half keeps its side
    QImage big(1280, 720, QImage::Format_RGB32);
    big.fill(Qt::blue);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 640; ++x)
            big.setPixel(x, y, qRgb(255, 0, 0));
    model.SetPicture(row, big);
    const QImage kept = model.Picture(row);
    ASSERT_FALSE(kept.isNull());
    // On a screen with ratio 2 the kept picture has up to 152 by 84 real pixels, so the limits
    // below are scaled by the ratio.
    const qreal dpr = kept.devicePixelRatio();
    EXPECT_LE(kept.width(), qRound(76 * dpr));
    EXPECT_LE(kept.height(), qRound(42 * dpr));
    EXPECT_EQ(kept.deviceIndependentSize().toSize(), QSize(76, 42)); // fills the frame
    // The colour change falls in the middle, at 38 of 76 for ratio 1. Five pixels from either edge
    // is far enough from it that smoothing cannot mix the colours.
    EXPECT_EQ(QColor(kept.pixel(5, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(kept.pixel(kept.width() - 5, 20)), QColor(Qt::blue));

    // a tiny picture is stretched up to the frame too
    model.SetPicture(row, QImage(8, 8, QImage::Format_RGB32));
    EXPECT_EQ(model.Picture(row).deviceIndependentSize().toSize(), QSize(76, 42));

    // A null picture clears the row's picture, and the role then gives an invalid value rather
    // than an empty image.
    model.SetPicture(row, QImage());
    EXPECT_TRUE(model.Picture(row).isNull());
    EXPECT_FALSE(model.index(row).data(TLinkListModel::PictureRole).isValid());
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
        // "-" means that no file is written at all, which is different from the empty file of the
        // case before.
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
            // Fails here if Qt has no writer for the format; WebP support comes from a separate
            // image plugin.
            ASSERT_TRUE(big.save(file, c.format));
        } else if (c.bytes != "-") {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        TLinkListModel model;
        const int row = model.AppendRow();
        // The row gets a picture first, so that a failed load which clears it can be told from one
        // that leaves it alone.
        QImage before(10, 10, QImage::Format_RGB32);
        before.fill(Qt::green);
        model.SetPicture(row, before);
        EXPECT_EQ(model.LoadPicture(row, file), c.loads);
        const QImage kept = model.Picture(row);
        ASSERT_FALSE(kept.isNull());
        // Holds in both outcomes: the loaded picture and the earlier green one are each kept at
        // the frame size.
        EXPECT_EQ(kept.deviceIndependentSize().toSize(), QSize(76, 42));
        const QColor mid = kept.pixelColor(38, 21);
        // JPEG and WebP may lose some colour accuracy, hence the tolerance of 8 around the red of
        // 200 in the source picture.
        if (c.loads)
            EXPECT_NEAR(mid.red(), 200, 8);
        else
            EXPECT_EQ(mid, QColor(Qt::green)); // a failed load leaves the row as it was
    }
    TLinkListModel model;
    // The first case above wrote a.jpg and it loads, so only the empty model can make this call
    // fail.
    EXPECT_FALSE(model.LoadPicture(0, dir.filePath("a.jpg"))); // no such row
}
