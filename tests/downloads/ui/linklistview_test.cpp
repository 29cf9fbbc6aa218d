// The link list on screen (offscreen platform): painting, the "X" control, hover, dragging.
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"
#include "downloads/ui/linkrowdelegate.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vantelo;
using vantelo::TLinkListView;
using vantelo::TLinkRowDelegate;

namespace {

// Colours are compared with a little room for gradient rounding.
::testing::AssertionResult Near(const QColor& got, const QColor& want, int tolerance = 2)
{
    // Each channel is checked by itself and alpha is left out. With the default tolerance, 0xE1
    // against 0xE3 passes and 0xE1 against 0xE4 fails.
    if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
        std::abs(got.blue() - want.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.name().toStdString() << ", want "
                                         << want.name().toStdString();
}

// A shown 880x384 list of `n` rows titled "Title <n>" with their creation number under
// "order".
class LinkListViewTest : public ::testing::Test
{
protected:
    // The first `finished` entries are "Done"; the others are in `state`.
    void Fill(int n, int finished, EntryState state)
    {
        // The creation number goes into title, file name and address alike, so a row can still be
        // recognised, and its data checked piece by piece, after it has moved.
        for (int i = 0; i < n; ++i) {
            QueueEntry e;
            e.title = QStringLiteral("Title %1").arg(i);
            e.fileName = QStringLiteral("file%1.mp4").arg(i);
            e.address = QStringLiteral("https://example.test/%1").arg(i);
            // With n = 5 and finished = 2, rows 0 and 1 are Done and rows 2 to 4 get `state`.
            e.state = i < finished ? EntryState::Done : state;
            queue_.restore(e);
        }
    }

    void Show(int n, int finished = 0, EntryState state = EntryState::Waiting)
    {
        // Rows are added to whatever queue_ already holds. Show(0) therefore shows entries a test
        // has restored itself, and a second Show in one test needs the queue emptied first.
        Fill(n, finished, state);
        view_ = std::make_unique<TLinkListView>();
        view_->SetLinkModel(&model_);
        view_->resize(880, 384);
        view_->show();
        // A failed ASSERT here leaves only this helper, not the test that called it; the test body
        // goes on with the view as it is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        QApplication::processEvents();
    }

    // Mouse events and grabs go to the viewport because visualRect() gives its rectangles in
    // viewport coordinates.
    QWidget* Port() const { return view_->viewport(); }
    QRect RowRect(int row) const { return view_->visualRect(model_.index(row)); }
    QImage Grab() const { return Port()->grab().toImage(); }

    std::vector<int> Order() const
    {
        // mid(6) drops the six characters of "Title ", so "Title 12" gives 12. The result lists
        // creation numbers from the top row down: {0, 2, 1} means the last two rows have changed
        // places.
        std::vector<int> order;
        for (int i = 0; i < model_.Count(); ++i)
            order.push_back(model_.Value(i, "depth").toString().mid(6).toInt()); // "Title <n>"
        return order;
    }

    void Select(int row)
    {
        // The click goes to the title because a click on the "X" leaves the current row as it was.
        QTest::mouseClick(Port(), Qt::LeftButton, {}, TLinkRowDelegate::TitleRect(RowRect(row)).center());
        ASSERT_EQ(view_->currentIndex().row(), row);
    }

    // Presses on `from`, moves in two steps onto `to`, releases there.
    void Drag(int from, int to)
    {
        // Both points are taken before the press, so nothing the view does during the drag can
        // shift them. The first step of 8 pixels stays inside the 64 pixel row and goes towards
        // the target; the second lands on the target's centre.
        const QPoint a = RowRect(from).center();
        const QPoint b = RowRect(to).center();
        QTest::mousePress(Port(), Qt::LeftButton, {}, a);
        QTest::mouseMove(Port(), a + QPoint(0, to > from ? 8 : -8));
        QTest::mouseMove(Port(), b);
        QTest::mouseRelease(Port(), Qt::LeftButton, {}, b);
    }

    // Presses on `from` and moves straight onto `to` without releasing; returns where it is.
    QPoint StartDrag(int from, int to)
    {
        // The button is still down on return. The caller ends the gesture by releasing at the
        // returned point, after doing whatever it wants to do in mid-drag.
        const QPoint b = RowRect(to).center();
        QTest::mousePress(Port(), Qt::LeftButton, {}, RowRect(from).center());
        QTest::mouseMove(Port(), b);
        return b;
    }

    // The order of these three matters: model_ is built on queue_ and the view is given model_.
    // Members are destroyed in reverse, so the view goes first and the queue last.
    DownloadQueue queue_;
    TLinkListModel model_{&queue_};
    std::unique_ptr<TLinkListView> view_;
};

} // namespace

TEST_F(LinkListViewTest, RowsAre64HighAndFillTheWidth)
{
    // Eight rows need 8 * 64 = 512 pixels and the view is 384 high, so the scroll bar takes some
    // of the 880 pixels. That is why the row is compared with the viewport's width and not with
    // 880.
    Show(8);
    EXPECT_EQ(RowRect(0), QRect(0, 0, Port()->width(), 64));
    EXPECT_EQ(RowRect(1).top(), 64);
    // a scroll bar appears with more than six rows; the "X" stays inside the row
    EXPECT_TRUE(view_->verticalScrollBar()->isVisible());
    EXPECT_FALSE(view_->horizontalScrollBar()->isVisible());
    const QRect x = TLinkRowDelegate::InfoRect(RowRect(0));
    EXPECT_EQ(x.size(), QSize(19, 17));
    // QRect::right() is the last column inside the rectangle, and the viewport's last column is
    // width - 1, so at least one column stays free to the right of the "X".
    EXPECT_LT(x.right(), Port()->width() - 1);
}

TEST_F(LinkListViewTest, SixRowsFitWithoutScrollBar)
{
    Show(6);
    EXPECT_FALSE(view_->verticalScrollBar()->isVisible());
    EXPECT_EQ(Port()->width(), 880);
    // 6 * 64 = 384 fills the view exactly; QRect::bottom() is inclusive, hence 383.
    EXPECT_EQ(RowRect(5).bottom(), 383);
    // with the full width the "X" sits where the look puts it: 849 - 2, 5
    EXPECT_EQ(TLinkRowDelegate::InfoRect(RowRect(0)), QRect(847, 5, 19, 17));
}

TEST_F(LinkListViewTest, RowIsPaintedAsItsLookSays)
{
    Show(3);
    // A plain red picture stays red however it is scaled, so the two probes near opposite corners
    // of the frame tell only whether it fills the frame.
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    model_.SetPicture(0, red);
    QApplication::processEvents();
    const QImage img = Grab();
    // Row 1 stands for the alternate shade and row 2 for the same shade as row 0. Three rows end
    // at y = 191, so the probe at y = 300 is on the bare background.
    const int r1 = RowRect(1).top();
    const int r2 = RowRect(2).top();
    const struct
    {
        const char* what;
        QPoint at;
        QColor want;
    } cases[] = {
        {"top border", {400, 0}, QColor(0x80, 0x80, 0x80)},
        {"left border", {0, 30}, QColor(0x80, 0x80, 0x80)},
        {"gradient near the top edge", {400, 1}, QColor(0xE6, 0xE6, 0xE6)},
        {"gradient at 0.509615 from the bottom", {400, 31}, QColor(0xE1, 0xE1, 0xE1)},
        {"gradient near the bottom edge", {400, 62}, QColor(0xEB, 0xEB, 0xEB)},
        {"picture frame border", {8, 30}, QColor(0xA9, 0xA9, 0xA9)},
        {"picture frame inside", {9, 30}, QColor(Qt::white)},
        {"picture stretched into the frame", {12, 12}, QColor(Qt::red)},
        {"picture fills to its far corner", {86, 52}, QColor(Qt::red)},
        {"empty frame of a row without picture", {40, r1 + 30}, QColor(Qt::white)},
        {"alternate row is a shade darker", {400, r1 + 31}, QColor(0xDD, 0xDD, 0xDD)},
        {"no blue base layer: Rectangle2 stays hidden", {400, r2 + 31}, QColor(0xE1, 0xE1, 0xE1)},
        {"background below the rows", {400, 300}, QColor(0x69, 0x69, 0x69)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(img.pixelColor(c.at), c.want)) << c.what;
}

TEST_F(LinkListViewTest, BarValueIsClampedWhenPainted)
{
    // Converting entries take any figure the encoder reports.
    Show(4, 0, EntryState::Converting);
    // Row 0 gets the raw value and row 2 the value it should look like: 150 in row 0 must give the
    // same pixels as 100 in row 2, and -20 the same as 0.
    const struct
    {
        int value, paintedAs;
    } cases[] = {{150, 100}, {-20, 0}, {55, 55}};
    // Every call grabs the viewport afresh, so the bar is compared as it looks after the latest
    // progress has been handled.
    auto barOf = [&](int row) { return Grab().copy(TLinkRowDelegate::BarRect(RowRect(row))); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        queue_.conversionProgress(model_.RowId(0), c.value);
        queue_.conversionProgress(model_.RowId(2), c.paintedAs); // same alternation as row 0
        QApplication::processEvents();
        EXPECT_EQ(barOf(0), barOf(2));
        EXPECT_EQ(model_.Value(0, "p1.value").toInt(), c.value); // the value itself is kept
    }
    // The counter-check: 0 and 100 have to look different, or the equalities above would also hold
    // for a bar that ignores its value.
    queue_.conversionProgress(model_.RowId(0), 0);
    queue_.conversionProgress(model_.RowId(2), 100);
    QApplication::processEvents();
    EXPECT_NE(barOf(0), barOf(2));
}

TEST_F(LinkListViewTest, ClickOnTheXReportsItsRowAndNothingElseDoes)
{
    Show(5);
    QSignalSpy clicked(view_.get(), &TLinkListView::InfoClicked);
    Select(0);
    // The points in the table can be worked out once, since none of the clicks moves or removes a
    // row.
    const QRect row2 = RowRect(2);
    const struct
    {
        const char* where;
        QPoint at;
        bool reports;
    } cases[] = {
        {"title", TLinkRowDelegate::TitleRect(row2).center(), false},
        {"picture", TLinkRowDelegate::PictureRect(row2).center(), false},
        {"bar", TLinkRowDelegate::BarRect(row2).center(), false},
        {"status", TLinkRowDelegate::StatusRect(row2).center(), false},
        {"just left of the X", TLinkRowDelegate::InfoRect(row2).topLeft() - QPoint(2, -5), false},
        {"the X", TLinkRowDelegate::InfoRect(row2).center(), true},
        {"the X's corner", TLinkRowDelegate::InfoRect(row2).bottomRight(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Row 0 is made current again before each case. Otherwise the title case would leave row 2
        // current, and the check that the "X" does not select its row would fail for the wrong
        // reason.
        Select(0);
        clicked.clear();
        QTest::mouseClick(Port(), Qt::LeftButton, {}, c.at);
        if (c.reports) {
            ASSERT_EQ(clicked.count(), 1);
            // The signal carries the entry's id, not its row number, so it still names the right
            // entry if rows shift before the owner acts on it.
            EXPECT_EQ(clicked[0][0].toULongLong(), model_.RowId(2));
            EXPECT_EQ(view_->currentIndex().row(), 0); // the X does not select its row
            EXPECT_EQ(model_.Count(), 5);              // removal is the owner's business
        } else {
            EXPECT_EQ(clicked.count(), 0);
        }
    }
}

TEST_F(LinkListViewTest, PressOnTheXAndReleaseElsewhereIsNoClick)
{
    Show(3);
    QSignalSpy clicked(view_.get(), &TLinkListView::InfoClicked);
    const QRect x = TLinkRowDelegate::InfoRect(RowRect(1));
    QTest::mousePress(Port(), Qt::LeftButton, {}, x.center());
    // 60 pixels to the left is well outside the 19 pixel wide "X" but still in the same row.
    QTest::mouseMove(Port(), x.center() - QPoint(60, 0));
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, x.center() - QPoint(60, 0));
    EXPECT_EQ(clicked.count(), 0);
    // pressed on one row's X, released on another row's X
    QTest::mousePress(Port(), Qt::LeftButton, {}, x.center());
    const QPoint other = TLinkRowDelegate::InfoRect(RowRect(2)).center();
    QTest::mouseMove(Port(), other);
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, other);
    EXPECT_EQ(clicked.count(), 0);
    // Neither gesture may count as a row drag either, though the second one goes from row 1 to row
    // 2.
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));
}

TEST_F(LinkListViewTest, DoubleClickOnTheXRemovesOneRow)
{
    Show(4);
    int removed = 0;
    // the owner removes the row once the click is handled, as the window does
    QObject::connect(view_.get(), &TLinkListView::InfoClicked, view_.get(), [&](quint64 id) {
        // The queued call runs from the event loop after the mouse handler has returned, so the
        // row is not taken away while the view is still handling the click. `id` is captured by
        // value because the slot's parameter is gone by then.
        QMetaObject::invokeMethod(
            view_.get(),
            [&, id] {
                queue_.remove(id);
                ++removed;
            },
            Qt::QueuedConnection);
    });
    // This point stays fixed. When row 0 is removed, the next row moves up and its "X" lies under
    // the same point.
    const QPoint x = TLinkRowDelegate::InfoRect(RowRect(0)).center();
    // The events a double click brings, with their times; the removal of the first click
    // runs between them, so the second press lands on the next row's "X".
    quint64 t = 100000;
    // Events are built by hand so that their timestamps, not the speed of the test, decide what is
    // a double click. A release reports no button as still held. processEvents() then runs the
    // queued removal before the next event is sent.
    auto send = [&](QEvent::Type type, quint64 at) {
        QMouseEvent e(type, QPointF(x), Port()->mapToGlobal(QPointF(x)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        e.setTimestamp(at);
        QApplication::sendEvent(Port(), &e);
        QApplication::processEvents();
    };
    // The first press and release remove title 0. The second press, the double click and its
    // release then fall on title 1's "X" and must report nothing, which leaves {1, 2, 3}.
    send(QEvent::MouseButtonPress, t);
    send(QEvent::MouseButtonRelease, t + 60);
    send(QEvent::MouseButtonPress, t + 150);
    send(QEvent::MouseButtonDblClick, t + 150);
    send(QEvent::MouseButtonRelease, t + 200);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3}));
    // a later click is a click again
    t += 200 + QApplication::doubleClickInterval() + 100;
    // The last release was at 200 after the old t, so this press comes the double click interval
    // plus 100 ms after it and has to count as a new click.
    send(QEvent::MouseButtonPress, t);
    send(QEvent::MouseButtonRelease, t + 60);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(Order(), (std::vector<int>{2, 3}));
}

TEST_F(LinkListViewTest, XIsDrawnPressedWhileHeld)
{
    Show(3);
    const QRect x = TLinkRowDelegate::InfoRect(RowRect(1));
    // The pointer is put on the "X" before the first picture so that the row is hovered in both.
    // The press is then the only difference between `up` and `down`.
    QTest::mouseMove(Port(), x.center());
    const QImage up = Grab().copy(x);
    QTest::mousePress(Port(), Qt::LeftButton, {}, x.center());
    const QImage down = Grab().copy(x);
    EXPECT_NE(up, down);
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, x.center());
    EXPECT_EQ(Grab().copy(x), up);
}

TEST_F(LinkListViewTest, HoveredRowShowsTheBlueLayer)
{
    Show(5);
    const QColor blue(0xB0, 0xC4, 0xDE);
    // The probe is 5 pixels below the row's top edge at x = 400 and grabs anew each time, so it
    // sees the hover state left by the last mouse move.
    auto probe = [&](int row) { return Grab().pixelColor(400, RowRect(row).top() + 5); };
    EXPECT_FALSE(Near(probe(1), blue));
    QTest::mouseMove(Port(), RowRect(1).center());
    EXPECT_TRUE(Near(probe(1), blue));
    EXPECT_FALSE(Near(probe(0), blue));
    EXPECT_FALSE(Near(probe(2), blue));
    QTest::mouseMove(Port(), RowRect(3).center());
    EXPECT_FALSE(Near(probe(1), blue));
    EXPECT_TRUE(Near(probe(3), blue));
    // leaving the list clears it
    QEvent leave(QEvent::Leave);
    // The leave event is sent by hand because the simulated pointer has not gone anywhere: its
    // last position is still on row 3.
    QApplication::sendEvent(Port(), &leave);
    EXPECT_FALSE(Near(probe(3), blue));
}

TEST_F(LinkListViewTest, DraggingTheSelectedRowMovesItAndKeepsAllData)
{
    const struct
    {
        // `to` is the row the entry ends up in, counted after the move. For 1 -> 4, title 1 is
        // taken out, titles 2, 3 and 4 move up by one, and title 1 becomes row 4: {0, 2, 3, 4, 1,
        // 5}.
        int from, to;
        std::vector<int> order;
    } cases[] = {
        {1, 4, {0, 2, 3, 4, 1, 5}},
        {4, 0, {4, 0, 1, 2, 3, 5}},
        {5, 4, {0, 1, 2, 3, 5, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // All cases share one fixture, so the queue is emptied here; without this, Show(6) would
        // append to the rows of the case before.
        while (queue_.count() > 0)
            queue_.remove(queue_.at(0).id);
        view_.reset();
        Show(6);
        QImage pic(80, 40, QImage::Format_RGB32);
        pic.fill(Qt::green);
        model_.SetPicture(c.from, pic);
        // The id is read before the drag, because afterwards row c.from holds a different entry.
        const quint64 id = model_.RowId(c.from);
        QSignalSpy dragged(view_.get(), &TLinkListView::RowDragged);
        Select(c.from);
        Drag(c.from, c.to);
        EXPECT_FALSE(view_->IsDragging());
        EXPECT_EQ(Order(), c.order);
        // One signal for the whole gesture, even though the pointer passes over other rows on the
        // way.
        ASSERT_EQ(dragged.count(), 1);
        EXPECT_EQ(dragged[0][0].toInt(), c.from);
        EXPECT_EQ(dragged[0][1].toInt(), c.to);
        // the moved row took everything with it and stays selected
        EXPECT_EQ(model_.RowOf(id), c.to);
        EXPECT_EQ(model_.Value(c.to, "depth").toString(), QStringLiteral("Title %1").arg(c.from));
        EXPECT_EQ(model_.Value(c.to, "textname").toString(), QStringLiteral("file%1.mp4").arg(c.from));
        EXPECT_EQ(model_.TagString(c.to), QStringLiteral("https://example.test/%1").arg(c.from));
        EXPECT_FALSE(model_.Picture(c.to).isNull());
        EXPECT_EQ(view_->currentIndex().row(), c.to);
        EXPECT_TRUE(view_->selectionModel()->isSelected(model_.index(c.to)));
    }
}

TEST_F(LinkListViewTest, DragFromAnUnselectedRowOnlySelects)
{
    Show(5);
    Select(0);
    Drag(1, 3);
    // Had the drag moved the row, the order would be {0, 2, 3, 1, 4}.
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(LinkListViewTest, DragRefusedByCanMoveChangesNothing)
{
    Show(5, 2); // rows 0 and 1 are finished
    Select(3);
    // Row 3 is waiting and row 0 is finished, so this would carry an entry across the border
    // between the two groups.
    Drag(3, 0);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));
    // Title 3 is still in row 3 and still selected after the refusal, so it can be dragged again
    // without another click.
    Drag(3, 4); // within the same side it is allowed
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 4, 3}));
}

TEST_F(LinkListViewTest, EscapeCancelsADrag)
{
    Show(5);
    Select(1);
    const QPoint b = StartDrag(1, 3);
    ASSERT_TRUE(view_->IsDragging());
    EXPECT_EQ(view_->DropTarget(), 3);
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_FALSE(view_->IsDragging());
    // The button comes up over row 3, the former drop target; a cancelled drag must not drop
    // there.
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, b);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(LinkListViewTest, RemovingTheDraggedRowEndsTheDrag)
{
    Show(5);
    Select(1);
    const QPoint b = StartDrag(1, 3);
    ASSERT_TRUE(view_->IsDragging());
    // The entry is removed through the queue while the button is down, so the view learns of it
    // only by way of the model. The later release must not move whichever row now lies under the
    // pointer.
    queue_.remove(model_.RowId(1));
    EXPECT_FALSE(view_->IsDragging());
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, b);
    EXPECT_EQ(Order(), (std::vector<int>{0, 2, 3, 4}));
}

namespace {

// How many pixels of a horizontal band have exactly this colour.
int CountColour(const QImage& img, int top, int bottom, const QColor& colour)
{
    int n = 0;
    // The band includes `bottom`, which suits QRect::bottom(), and is cut to the image, so a
    // caller may pass the viewport's height. The match is exact: smoothed edges of letters do not
    // count.
    for (int y = std::max(0, top); y <= std::min(bottom, img.height() - 1); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == colour;
    return n;
}

} // namespace

TEST_F(LinkListViewTest, EmptyListSaysWhatToDoUntilTheFirstRow)
{
    Show(0);
    const QColor text = view_->palette().color(QPalette::Text);
    const int middle = Port()->height() / 2;
    EXPECT_GT(CountColour(Grab(), middle - 10, middle + 10, text), 20) << "no hint in the list's text colour";
    // Fill is called without Show, so the row arrives in a view that is already on screen and has
    // to drop its hint by itself.
    Fill(1, 0, EntryState::Waiting);
    QApplication::processEvents();
    // The viewport is 384 high, so the band runs from 182 to 202 and row 0 ends at 63. If the row
    // reached into the band, its own text could be counted as the hint.
    ASSERT_LT(RowRect(0).bottom(), middle - 10);
    EXPECT_EQ(CountColour(Grab(), middle - 10, middle + 10, text), 0) << "the hint stays with a row";
}

TEST_F(LinkListViewTest, FocusMarkShowsWhenTheKeyboardBringsTheFocus)
{
    Show(2);
    const QColor mark(0x2F, 0x6F, 0xC0);
    view_->setCurrentIndex(model_.index(1, 0));
    // Focus is dropped first so that setFocus() really brings a focus change with the Tab reason;
    // a view that already has the focus would get none.
    view_->clearFocus();
    view_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_->hasFocus(); }, 5000));
    EXPECT_TRUE(view_->FocusMarked());
    // The current row is framed; the other row is not.
    EXPECT_GT(CountColour(Grab(), RowRect(1).top(), RowRect(1).bottom(), mark), 100);
    EXPECT_EQ(CountColour(Grab(), RowRect(0).top(), RowRect(0).bottom(), mark), 0);
    // A click puts the mouse in charge: no mark; a key brings it back.
    Select(0);
    EXPECT_FALSE(view_->FocusMarked());
    EXPECT_EQ(CountColour(Grab(), 0, Port()->height(), mark), 0);
    // The click made row 0 current, so Down leads to row 1 and the frame is looked for there.
    QTest::keyClick(view_.get(), Qt::Key_Down);
    EXPECT_TRUE(view_->FocusMarked());
    EXPECT_GT(CountColour(Grab(), RowRect(1).top(), RowRect(1).bottom(), mark), 100);
}

// A failed row's reason runs from the amount's place up to the status word, and a reason or a title
// too long for its place is cut after a whole word; the row's tooltip has both whole.
TEST_F(LinkListViewTest, LongReasonsAndTitlesUseTheRoomAndAreCutAfterAWholeWord)
{
    QueueEntry e;
    e.title = "Ein sehr langer Titel " + QString("mit vielen Wörtern ").repeated(12) + "am Ende";
    e.address = "https://example.test/long";
    e.state = EntryState::Failed;
    e.reason = "Die Seite wurde nicht gefunden (HTTP 404): die Adresse ist vielleicht veraltet oder falsch "
               "geschrieben, bitte prüfen Sie sie im Browser";
    queue_.restore(e);
    Show(0);
    const QImage img = Grab();
    const QRect row = RowRect(0);
    // Red reason text beyond the amount's place, where there is room before the status word.
    const QRect amount = TLinkRowDelegate::ProgressTextRect(row);
    bool redBeyond = false;
    // The scan starts just right of the amount's rectangle and stops 80 pixels before the right
    // end of the status rectangle. The colour limits are loose so that smoothed letter edges count
    // as red too.
    for (int x = amount.right() + 1; x < TLinkRowDelegate::StatusRect(row).right() - 80 && !redBeyond; ++x)
        for (int y = amount.top(); y <= amount.bottom() && !redBeyond; ++y) {
            const QColor c = img.pixelColor(x, y);
            redBeyond = c.red() > 120 && c.green() < 110 && c.blue() < 110;
        }
    EXPECT_TRUE(redBeyond) << "the reason stops at the amount's place";

    const QString tip = model_.index(0).data(Qt::ToolTipRole).toString();
    // The reason comes first, then the title, each on a line of its own and uncut; what follows
    // the title is not checked here.
    EXPECT_TRUE(tip.startsWith(e.reason + "\n" + e.title + "\n")) << tip.toStdString();

    // The cut: whole words and an ellipsis, the longest that fits; inside a word only when the
    // first word alone does not fit.
    const QFontMetrics fm(view_->font());
    const QString ellipsis(QChar(0x2026));
    struct Case
    {
        const char* what;
        QString text;
        int width;
    };
    const Case cases[] = {
        {"reason", e.reason, 300},
        {"title", e.title, 500},
        {"one long word", QString("Donaudampfschifffahrtsgesellschaftskapitän"), 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = TLinkRowDelegate::ElidedText(c.text, fm, c.width);
        ASSERT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
        EXPECT_LE(fm.horizontalAdvance(shown), c.width);
        // The ellipsis is a single character, so chopped(1) leaves exactly the part taken from the
        // original text.
        const QString head = shown.chopped(1);
        ASSERT_TRUE(c.text.startsWith(head)) << shown.toStdString();
        if (c.text.contains(' ')) {
            // head.size() is the index of the first character cut off. For "mit vielen Wörtern"
            // shown as "mit vielen…" the head has 10 characters, and the character at 10 is the
            // space.
            EXPECT_TRUE(c.text.at(head.size()).isSpace()) << "cut inside a word: " << shown.toStdString();
            // The next word would not have fitted.
            const qsizetype next = c.text.indexOf(' ', head.size() + 1);
            // The search starts after the space at the cut, so left(next) is the head plus one
            // more word. If no space follows, indexOf() gives -1 and left(-1) returns the whole
            // text, which is right for the last word.
            EXPECT_GT(fm.horizontalAdvance(c.text.left(next) + ellipsis), c.width) << shown.toStdString();
        }
    }
    // A text that fits comes back unchanged, without an ellipsis.
    EXPECT_EQ(TLinkRowDelegate::ElidedText("Kurz", fm, 300), "Kurz");
}
